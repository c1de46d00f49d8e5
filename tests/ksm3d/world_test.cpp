// The surface in the world: its grid header, corners and margins, samples read at world and model
// positions, the model transform, the eye placed on the terrain, the mesher's rows, the speed
// statistics taken from the preferences, and what a view hands OpenGL (lights, materials, the
// bitmap font, a resize).
#include "ksm3d_internal.h"
#include "surface.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/convtype.h"
#include "wgl/wgl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = M_PI / 180, kLon = 146.5, kLat = -37.2, kStep = 0.001;

// A raw algorithm of one height surface whose data fill `data` of the `side` samples a side: each
// sample 1 m, so cell positions and world positions agree. Or the same over latitude and
// longitude in "GEODETIC", samples of 0.001 degrees from (146.5, -37.2), positions in radians.
struct World {
    KSM3d_view *view = nullptr;
    Algorithm *algorithm = nullptr;
    World(int side, int data, bool geodetic = false) {
        static int device;
        view = KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, 64, 32, 1, 0, nullptr);
        ea_algorithm(&algorithm);
        algorithm->coordspace.coordinate_type = CoordSys_RAW;
        algorithm->TopLeftCorner = {0, 0, 0};
        algorithm->AdjustedBottomRight = {static_cast<double>(side), static_cast<double>(side), 0};
        if (geodetic) {
            CoordSpace &cs = algorithm->coordspace;
            safe_free(cs.datum);
            cs.datum = strsave("WGS84");
            safe_free(cs.projection);
            cs.projection = strsave("GEODETIC");
            cs.coordinate_type = CoordSys_LL;
            algorithm->TopLeftCorner = at(0, 0);
            algorithm->AdjustedBottomRight = at(side, side);
        }
        algorithm->OutputWidth = algorithm->OutputHeight = side;
        algorithm->CanvasWidth = algorithm->CanvasHeight = data;
        ea_surface(&algorithm->surfaces);
        ea_stream(&algorithm->surfaces->streams);
        algorithm->surfaces->streams->Type = Stream_Height;
        algorithm->surfaces->ZScale = 100;
        algorithm->surfaces->ZOffset = 0;
        ksm3d_number_surfaces(algorithm);
        KSM3d_surfbufs buffers;
        buffers.grid_side = side;
        ksm3d_create_mri(nullptr, nullptr, nullptr, algorithm, 0, &buffers, nullptr, nullptr, view,
                         nullptr);
    }
    ~World() {
        KSM3d_destroy_grafix(view);
        ef_algorithm(algorithm);
    }
    mri *surface() const { return ksm3d_surface(view); }
    // The radians of a cell position of the latitude-longitude world.
    static Dscoord at(double cx, double cy) {
        return {(kLon + cx * kStep) * kDeg, (kLat - cy * kStep) * kDeg, 0};
    }
    // Every line of the data: the height x + 1000 y, coloured where x < coloured.
    void fill(int side, int data, int coloured) {
        std::vector<uint32_t> colour(static_cast<size_t>(side));
        std::vector<float> heights(static_cast<size_t>(side));
        for (int line = 0; line < side; ++line) {
            std::vector<RasterLineSeg> runs(2);
            for (int x = 0; x < side; ++x) {
                colour[x] = 0x102030;
                heights[x] = static_cast<float>(x + 1000 * line);
            }
            runs[0] = {nullptr, 0, coloured - 1};
            runs[1] = {nullptr, 0, data - 1};
            RasterLineSeg *lists[2] = {line < data && coloured > 0 ? &runs[0] : nullptr,
                                       line < data ? &runs[1] : nullptr};
            uint32_t *c[1] = {colour.data()};
            float *h[1] = {heights.data()};
            ksm3d_line_to_tiles(view, algorithm, c, h, lists, side, line);
        }
    }
};

TEST(World, GridHeaderCornersAndSamples) {
    World w(255, 200);
    mri *m = w.surface();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->grid_header, nullptr);
    EXPECT_EQ(m->grid_header->rasterinfo.NrOfCellsPerLine, 255);
    EXPECT_DOUBLE_EQ(m->grid_header->rasterinfo.cellinfo.Xdimension, 1);
    // Corner samples' centres, the data's, the extents between them, the margins.
    EXPECT_DOUBLE_EQ(m->grid_corners[2].x, 254.5);
    EXPECT_DOUBLE_EQ(m->grid_corners[2].y, 254.5);
    EXPECT_DOUBLE_EQ(m->data_corners[2].x, 199.5);
    EXPECT_DOUBLE_EQ(m->extent_width, 254);
    EXPECT_DOUBLE_EQ(m->margin_across, 55.0 / 255);
    EXPECT_DOUBLE_EQ(m->origin[0], 0.5);
    const mri_tile *t = m->surfaces[0].tiles->right; // tile (1, 0)
    EXPECT_DOUBLE_EQ(t->corners[0].x, 127.5);
    EXPECT_DOUBLE_EQ(t->image->corners[0].x, 126.5);
    EXPECT_DOUBLE_EQ(t->width, 127);
    EXPECT_DOUBLE_EQ(t->height, 127); // raw positions grow downwards: the extent is negative
    EXPECT_DOUBLE_EQ(m->surfaces[0].centre.x, 127.5);

    w.fill(255, 200, 150);
    EXPECT_TRUE(m->ready);
    struct Case {
        double x, y;
        float height;
        uint32_t rgba;
    } cases[] = {
        {10.5, 3.5, 3010, 0xFF302010u}, // colour and height
        {127.2, 0.9, 127, 0xFF302010u}, // the next tile's shared first column
        {170.5, 20.5, 20170, 0},        // height without colour
        {210.5, 20.5, 0, 0},            // margin
        {254.5, 20.5, 0, 0},            // the grid's last column: no tile reaches it
        {-0.5, 3.5, 0, 0},              // outside
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(ksm3d_z_value_xycoord(w.view, c.x, c.y, 1), c.height) << c.x << " " << c.y;
        EXPECT_EQ(ksm3d_rgba_value_xycoord(w.view, c.x, c.y, 1), c.rgba) << c.x << " " << c.y;
    }
    // The same samples at the same cells of a latitude-longitude world, the grid's cells in
    // degrees.
    World g(255, 200, true);
    ASSERT_NE(g.surface()->grid_header, nullptr);
    EXPECT_NEAR(g.surface()->grid_header->rasterinfo.cellinfo.Xdimension, kStep, 1e-12);
    g.fill(255, 200, 150);
    for (const Case &c : cases) {
        const Dscoord p = World::at(c.x, c.y);
        EXPECT_FLOAT_EQ(ksm3d_z_value_xycoord(g.view, p.x, p.y, 1), c.height) << c.x << " " << c.y;
        EXPECT_EQ(ksm3d_rgba_value_xycoord(g.view, p.x, p.y, 1), c.rgba) << c.x << " " << c.y;
    }
    EXPECT_FLOAT_EQ(ksm3d_z_value_xycoord(w.view, 10.5, 3.5, 2), 0); // no such surface
    // The mesh of the plane x + 1000 y, between sample centres.
    EXPECT_NEAR(ksm3d_z_value_xycoord_mesh(w.view, 10.75, 3.9, 1), 10.25 + 3400, 1e-2);

    // Model positions: -50 is the data's first sample, the margin shifts them, beyond 50 clamps.
    double cx = 0, cy = 0;
    ksm3d_xy100_to_cell(m, -50, 50, &cx, &cy);
    EXPECT_DOUBLE_EQ(cx, 254 * (55.0 / 255 * 0.5) + 0.5);
    EXPECT_DOUBLE_EQ(cy, 254 * (1 - 55.0 / 255 * 0.5) + 0.5);
    EXPECT_FLOAT_EQ(ksm3d_z_value_xy100(w.view, 80, -80, 1),
                    ksm3d_z_value_xy100(w.view, 50, -50, 1));
    EXPECT_EQ(ksm3d_rgba_value_xy100(w.view, -50, 0, 1) >> 24, 255u);
}

TEST(World, ModelTransformAndEyeOnTheTerrain) {
    World w(255, 200);
    w.fill(255, 200, 150);
    mri *m = w.surface();
    sinfo &s = m->surfaces[0];
    // The scale set-up: heights 0 .. 199199, raw space.
    EXPECT_FLOAT_EQ(s.min_height, 0);
    EXPECT_FLOAT_EQ(s.max_height, 199199);
    EXPECT_DOUBLE_EQ(s.base_factor, 85.0 / 199199);
    s.zscale = 50, s.zoffset = 7;
    double t[16];
    ksm3d_sinfo_transform(m, &s, t);
    auto apply = [&t](double x, double y, double z, double *out) {
        for (int r = 0; r < 3; ++r)
            out[r] = t[r] * x + t[4 + r] * y + t[8 + r] * z + t[12 + r];
    };
    double p[3];
    apply(m->origin[0], m->origin[1], 1000, p);
    EXPECT_NEAR(p[0], -50 + 50 * m->margin_across, 1e-9);
    EXPECT_NEAR(p[1], 50 - 50 * m->margin_down, 1e-9);
    EXPECT_NEAR(p[2], (1000 * 0.5 + 7) * s.base_factor, 1e-9);
    apply(m->origin[0] + m->extent_width, m->origin[1], 0, p);
    EXPECT_NEAR(p[0], 50 + 50 * m->margin_across, 1e-9);
    // Pushed on an identity model-view it is what OpenGL holds, and popped again.
    ksm3d_make_current(w.view);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ksm3d_push_sinfo_matrix(m, &s);
    ksm3d_push_sinfo_matrix(m, &s); // a second push does nothing
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(s.right_modelview[i], t[i], 1e-6 * (1 + std::fabs(t[i])))
            << i; // GL holds floats
    ksm3d_pop_sinfo_matrix(&s);
    double now[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, now);
    EXPECT_DOUBLE_EQ(now[0], 1);
    EXPECT_FALSE(s.matrix_pushed);
    s.zscale = NAN; // a NaN scale flattens the heights
    ksm3d_sinfo_transform(m, &s, t);
    EXPECT_NEAR(t[10], s.base_factor * 0.000001, 1e-15);

    // The eye: on colour the height under it, elsewhere the middle height.
    KSM3d_view_state *st = w.view->view;
    s.zscale_requested = 100, s.zoffset_requested = 0;
    double cx = 0, cy = 0;
    st->eye[0] = -40, st->eye[1] = 10;
    ksm3d_xy100_to_cell(m, -40, 10, &cx, &cy);
    ksm3d_resurface(w.view, 0);
    const double under = static_cast<int>(cx) + 1000.0 * static_cast<int>(cy);
    EXPECT_NEAR(st->eye[2], under * s.base_factor * 1.25, 1e-4);
    st->eye[0] = 30; // the data's columns beyond 150 have no colour
    ksm3d_resurface(w.view, 1);
    EXPECT_NEAR(st->eye[2], 199199 / 2.0 * s.base_factor * 1.25, 1e-4);
    // An eye that would not be over the terrain as drawn goes a quarter of the automatic relief
    // (8.5) above it: without an offset the ground lies unshifted, without a scale (no heights)
    // flat, and an offset that raises the ground would leave the eye under it.
    const double middle = 199199 / 2.0 * s.base_factor;
    const struct {
        double zscale, zoffset, eye;
    } over[] = {{100, NAN, middle + 8.5 / 4},
                {NAN, 0, middle * 0.000001 + 8.5 / 4},
                {100, 100000, middle + 100000 * s.base_factor + 8.5 / 4}};
    for (const auto &c : over) {
        s.zscale_requested = c.zscale, s.zoffset_requested = c.zoffset;
        ksm3d_resurface(w.view, 1);
        EXPECT_NEAR(st->eye[2], c.eye, 1e-4) << c.zscale << " " << c.zoffset;
    }
    st->eye[2] = 5;
    ksm3d_resurface(w.view, 9); // no such surface: unchanged
    EXPECT_EQ(st->eye[2], 5);
}

TEST(World, MesherRowsTakeNeighboursOrExtrapolate) {
    World w(13, 13);
    mri *m = w.surface();
    ASSERT_EQ(m->tile_size, 13);
    // One tile of 13: its left and right skirts are extrapolated, the rows come from the tile.
    w.fill(13, 13, 0);
    const mri_tile *t = m->surfaces[0].tiles;
    const int count = 4;
    const uint16_t offsets[count + 2] = {0, 0, 4, 8, 12, 12};
    float ring[(count + 2) * 4] = {};
    ksm3d_calc_center_vals(t, ring, 0, 1, offsets, count, 13, 4.0);
    EXPECT_FLOAT_EQ(ring[1 * 4 + 0], 0);
    EXPECT_FLOAT_EQ(ring[4 * 4 + 0], 12);
    EXPECT_FLOAT_EQ(ring[0 * 4 + 0], -4);                              // 2 x 0 - 4
    EXPECT_FLOAT_EQ(ring[5 * 4 + 0], 16);                              // 2 x 12 - 8
    EXPECT_FLOAT_EQ(ring[2 * 4 + 1], 4 + 4000);                        // row 4
    ksm3d_calc_top_vals(t, ring, 2, 0, 1, offsets, count, 4, 13, 4.0); // no tile above
    EXPECT_FLOAT_EQ(ring[2 * 4 + 2], 2 * 4 - 4004);
    ksm3d_calc_bot_vals(t, 0, ring, 0, 1, 3, offsets, count, 4, 13, 4.0); // row 0 + 2
    EXPECT_FLOAT_EQ(ring[3 * 4 + 3], 8 + 8000);
    ksm3d_calc_bot_vals(t, 2, ring, 0, 1, 3, offsets, count, 4, 13, 4.0); // last: no tile below
    EXPECT_FLOAT_EQ(ring[3 * 4 + 3], 2 * 4008 - 8);
}

std::vector<std::string> loaded;
double load(const char *key, double fallback) {
    loaded.emplace_back(key);
    return fallback - static_cast<double>(loaded.size()); // negative: the magnitude is kept
}

TEST(World, StatisticsSeedEverySurfaceFromOneReading) {
    KSM3d_register_callback(9, reinterpret_cast<void *>(&load));
    {
        World a(16, 16);
        World b(16, 16);
        ASSERT_EQ(loaded.size(), 12u);
        EXPECT_EQ(loaded[0], "KSM3D_WIRE_CTIME");
        EXPECT_EQ(loaded[3], "KSM3D_WIRE_TCOUNT_PER_FRAME");
        EXPECT_EQ(loaded[4], "KSM3D_POLY_CTIME");
        EXPECT_EQ(loaded[11], "KSM3D_TEXT_TCOUNT_PER_FRAME");
        for (const World *w : {&a, &b}) {
            const mri *m = w->surface();
            EXPECT_DOUBLE_EQ(m->timings[0], 1);   // wire constant time
            EXPECT_DOUBLE_EQ(m->timings[1], 5);   // shaded constant time
            EXPECT_DOUBLE_EQ(m->timings[3], 2);   // wire time per triangle
            EXPECT_DOUBLE_EQ(m->timings[11], 12); // textured budget
            EXPECT_TRUE(m->budget_given[2] && m->averages_given[0]);
        }
        a.surface()->autolevel_at_start = 1;
        EXPECT_EQ(ksm3d_count_nr_info_regen(), 1);
    }
    EXPECT_EQ(ksm3d_count_nr_info_regen(), 0);
    KSM3d_register_callback(9, nullptr);
}

TEST(ViewContext, LightsMaterialsFontAndResize) {
    static int device;
    KSM3d_view *v =
        KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, 80, 40, 1, 0, nullptr);
    ASSERT_NE(v, nullptr);
    ksm3d_make_current(v);
    KSM3d_view_state *s = v->view;
    s->lights[3].enabled = 1;
    s->lights[3].diffuse[1] = 0.25f;
    defLight(s, -1);
    bindLight(s, -1);
    float diffuse[4] = {};
    glGetLightfv(GL_LIGHT3, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[1], 0.25f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    s->material_shininess = 40;
    defMaterial(v);
    float shine = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shine);
    EXPECT_FLOAT_EQ(shine, 40);

    // The font: 255 lists from 100 for characters 0 .. 254; list 355 belongs to someone else.
    glNewList(355, GL_COMPILE);
    glEndList();
    ksm3d_print_string_bitfont_2d(v, 2, 2, "Kestrum");
    EXPECT_EQ(v->font_base, 100);
    EXPECT_TRUE(glIsList(100 + 'K'));
    EXPECT_TRUE(glIsList(354));
    ksm3d_bitfont_destroy(v);
    EXPECT_EQ(v->font_base, 0);
    EXPECT_FALSE(glIsList(100 + 'K'));
    EXPECT_TRUE(glIsList(355));
    glDeleteLists(355, 1);

    // The draw mode: the same one does nothing.
    ksm3d_set_dmode(v, 7);
    EXPECT_EQ(ksm3d_get_dmode(v), 7);
    EXPECT_EQ(ksm3d_get_dmode(nullptr), 0);

    ksm3d_gfx_resize(v, 5, 6, 0, 0, 120, 30);
    int width = 0, height = 0;
    wgl::size(v->context, &width, &height);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 30);
    EXPECT_DOUBLE_EQ(v->aspect, 4);
    EXPECT_EQ(v->window_x, 5);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 120);
    KSM3d_destroy_grafix(v);
}

} // namespace
