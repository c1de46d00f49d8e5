// Terrain tiles meshed at a level of detail: the selected sample columns, the triangles counted
// per level, and what the strip drawers give OpenGL (read back through feedback mode).
#include "surface.h"

#include "kestrum/engine/buffer_manager.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

KSM3d_view *open_view(int width, int height) {
    static int device;
    return KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, width, height, 1, 0,
                               nullptr);
}

TEST(Mesh, SkirtAndColumnOffsets) {
    uint16_t o[11];
    lod_setup_offsets(o, 9, 8.0);
    const uint16_t want[11] = {56, 0, 8, 16, 24, 32, 40, 48, 56, 64, 8};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(o[i], want[i]) << i;
    // A step just below a whole number still selects the whole column.
    lod_setup_offsets(o, 3, 63.99999);
    EXPECT_EQ(o[3], 128);
    EXPECT_EQ(o[2], 64);
}

// A tile image of n x n samples whose data (top byte) `has(c, r)` says.
struct Image {
    mri_tile tile;
    mri_image image;
    std::vector<unsigned> counts;
    template <typename F> Image(int n, F has) : counts(static_cast<size_t>(n)) {
        image.width = image.height = static_cast<unsigned>(n);
        image.colour = ksm_bufman_calloc(n * n * 4);
        auto *p = static_cast<uint32_t *>(image.colour->address);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                p[r * n + c] = has(c, r) ? 0xFF000000u | static_cast<uint32_t>(r * n + c) : 0;
        tile.image = &image;
        tile.triangle_counts = counts.data();
    }
    ~Image() { ksm_bufman_free(image.colour); }
    unsigned at(int v) const { return counts[static_cast<size_t>(v - 2)]; }
};

// The triangles a strip mesh at level v really has: a triangle for each three consecutive
// vertices with data of the strip order upper 0, lower 0, upper 1 ...
unsigned brute_count(const Image &im, int v) {
    const int n = static_cast<int>(im.image.width);
    const double s = (n - 1.0) / (v - 1);
    const auto *p = static_cast<const uint32_t *>(im.image.colour->address);
    unsigned total = 0;
    for (int r = 0; r + 1 < v; ++r) {
        int run = 0;
        for (int i = 0; i < v; ++i) {
            const int x = static_cast<int>(std::floor(i * s + 0.0005));
            for (int row :
                 {static_cast<int>(std::floor(r * s)), static_cast<int>(std::floor((r + 1) * s))}) {
                run = p[row * n + x] >= 0x1000000u ? run + 1 : 0;
                total += run >= 3;
            }
        }
    }
    return total;
}

TEST(Mesh, TrianglesCountedPerLevel) {
    {
        Image full(65, [](int, int) { return true; });
        lod_count_tile_triangles(nullptr, nullptr, &full.tile, full.counts.data());
        for (int v = 2; v <= 65; ++v)
            EXPECT_EQ(full.at(v), 2u * (v - 1) * (v - 1)) << v;
        EXPECT_EQ(full.at(65), 8192u);
    }
    {
        // Columns alternating between data and none: only strips of two vertices at full
        // detail, and then no level is counted.
        Image alternate(9, [](int c, int) { return c % 2 == 0; });
        alternate.counts.assign(9, 99);
        lod_count_tile_triangles(nullptr, nullptr, &alternate.tile, alternate.counts.data());
        EXPECT_EQ(brute_count(alternate, 9), 0u);
        for (int v = 2; v <= 9; ++v)
            EXPECT_EQ(alternate.at(v), 0u) << v;
    }
    {
        // Data in a disc: measured at the low levels and at full detail, estimated between.
        Image disc(65,
                   [](int c, int r) { return (c - 32) * (c - 32) + (r - 20) * (r - 20) < 900; });
        lod_count_tile_triangles(nullptr, nullptr, &disc.tile, disc.counts.data());
        EXPECT_EQ(disc.at(65), brute_count(disc, 65));
        EXPECT_EQ(disc.at(2), brute_count(disc, 2));
        for (int v = 3; v < 65; ++v) {
            const double want = brute_count(disc, v);
            EXPECT_NEAR(disc.at(v), want, 0.25 * want + 8) << v;
        }
    }
    {
        Image empty(17, [](int, int) { return false; });
        empty.counts.assign(17, 99);
        lod_count_tile_triangles(nullptr, nullptr, &empty.tile, empty.counts.data());
        for (int v = 2; v <= 17; ++v)
            EXPECT_EQ(empty.at(v), 0u);
    }
}

// Feedback of the primitives a drawer gives: per polygon its vertices (x, y, z, r, g, b, a).
struct Fed {
    std::vector<std::vector<std::array<float, 7>>> polygons;
    int lines = 0;
};
Fed feed(void (*draw)()) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    Fed out;
    for (GLint i = 0; i < n;) {
        const auto token = static_cast<GLint>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const auto count = static_cast<int>(buffer[i++]);
            std::vector<std::array<float, 7>> poly(static_cast<size_t>(count));
            for (auto &vtx : poly)
                for (float &f : vtx)
                    f = buffer[i++];
            out.polygons.push_back(poly);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            ++out.lines;
            i += 14;
        } else {
            ADD_FAILURE() << "token " << token;
            break;
        }
    }
    return out;
}

mri *fixture_m;
std::vector<uint32_t> fixture_colour;
std::vector<float> fixture_heights;
lod_strip_drawer fixture_draw;

void draw_fixture() {
    uint16_t offsets[3] = {0, 1, 2};
    fixture_m->ring[0] = 0, fixture_m->ring[1] = 1, fixture_m->ring[2] = 2, fixture_m->ring[3] = 3;
    fixture_draw(fixture_m, 0, fixture_colour.data(), 0.5f, 0, 3, offsets,
                 fixture_heights.data() + 4, 3);
}

TEST(Mesh, StripsBreakAtSamplesWithoutData) {
    KSM3d_view *v = open_view(64, 64);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(ksm3d_make_current(v));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 4, -1, 4, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    mri m;
    sinfo s;
    s.transparency = 0.5;
    m.surfaces = &s;
    m.surface_count = 1;
    fixture_m = &m;
    // Two rows of three samples; the middle upper one has no data. Red = 10 x column + row.
    fixture_colour = {0xFF000000u | 0, 0, 0xFF000000u | 20, 0xFF000000u | 1, 0xFF000000u | 11,
                      0xFF000000u | 21};
    // Heights in four slots per vertex column, skirt columns at each end.
    fixture_heights.assign(5 * 4, 0);
    for (int c = 0; c < 3; ++c) {
        fixture_heights[(c + 1) * 4 + 1] = 1.0f + c; // upper row
        fixture_heights[(c + 1) * 4 + 2] = 3.0f;     // lower row
    }
    fixture_draw = lod_strip_drawer_of(LodMesh::smooth, false);
    Fed f = feed(draw_fixture);
    // Upper 0, lower 0 | lower 1, upper 2, lower 2: one triangle.
    ASSERT_EQ(f.polygons.size(), 1u);
    ASSERT_EQ(f.polygons[0].size(), 3u);
    const auto &tri = f.polygons[0];
    // Window x of column 1 and 2, and the colours (red 11, 20, 21) and alpha 0.5.
    const float col1 = (1 + 1) / 5.0f * 64, col2 = (2 + 1) / 5.0f * 64;
    EXPECT_NEAR(tri[0][0], col1, 1e-3);
    EXPECT_NEAR(tri[1][0], col2, 1e-3);
    EXPECT_NEAR(tri[2][0], col2, 1e-3);
    EXPECT_NEAR(tri[0][3] * 255, 11, 0.01);
    EXPECT_NEAR(tri[1][3] * 255, 20, 0.01);
    EXPECT_NEAR(tri[2][3] * 255, 21, 0.01);
    EXPECT_NEAR(tri[0][6] * 255, 128, 0.01);
    // Heights: z = 2 x 0.5 x h; upper column 2 at height 3, lower rows at 3: window depth.
    const float depth_upper2 = (1 - 3.0f / 10) / 2, depth_lower = depth_upper2;
    EXPECT_NEAR(tri[1][2], depth_upper2, 1e-4);
    EXPECT_NEAR(tri[0][2], depth_lower, 1e-4);
    // The ring has moved on by one.
    EXPECT_EQ(m.ring[0], 1);
    EXPECT_EQ(m.ring[3], 0);
    // Wire frame: row 0 as strips (0) and (2): no segment; row 1 one strip of three: two; and
    // a column line at 0 and 2 (column 1 only its lower vertex: no segment).
    fixture_draw = lod_strip_drawer_of(LodMesh::wire, false);
    f = feed(draw_fixture);
    EXPECT_TRUE(f.polygons.empty());
    EXPECT_EQ(f.lines, 4);
    // Every sample with data: two triangles a column pair, lit or not.
    fixture_colour[1] = 0xFF000010u;
    fixture_draw = lod_strip_drawer_of(LodMesh::smooth, true);
    EXPECT_EQ(feed(draw_fixture).polygons.size(), 4u);
    fixture_draw = lod_strip_drawer_of(LodMesh::textured, false);
    EXPECT_EQ(feed(draw_fixture).polygons.size(), 4u);
    m.surfaces = nullptr;
    KSM3d_destroy_grafix(v);
}

} // namespace
