// Scan conversion of region polygons: the cells that gdal_rasterize burns for the same polygons
// wherever no cell centre lies on an edge, and the edge cases of the segment lists.

#include "kestrum/engine/rlseg.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Ring = std::vector<std::pair<double, double>>;

// A region of the given polygons (owned by the test; freed with ef_regioninfo).
RegionInfo *make_region(const std::vector<Ring> &rings, const char *name = "test") {
    auto *r = static_cast<RegionInfo *>(malloc_or_die(sizeof(RegionInfo)));
    r->RegionName = name ? strsave(name) : nullptr;
    SubRegion **tail = &r->subregions;
    for (const Ring &ring : rings) {
        auto *s = static_cast<SubRegion *>(malloc_or_die(sizeof(SubRegion)));
        RegionPoint **p = &s->points;
        for (auto [x, y] : ring) {
            *p = static_cast<RegionPoint *>(malloc_or_die(sizeof(RegionPoint)));
            (*p)->x = x;
            (*p)->y = y;
            p = &(*p)->next;
        }
        *tail = s;
        tail = &s->next;
    }
    return r;
}

DatasetHeader grid(int cells, int lines) {
    DatasetHeader h{};
    h.DataType = DataType_Raster;
    h.rasterinfo.NrOfCellsPerLine = cells;
    h.rasterinfo.NrOfLines = lines;
    return h;
}

// The burned cells as a mask of lines x cells.
std::vector<unsigned char> mask_of(const RegionInfo *region, int cells, int lines, int *rc) {
    DatasetHeader h = grid(cells, lines);
    LineSegInfo *info = nullptr;
    *rc = get_lineseg_info(&h, region, &info);
    std::vector<unsigned char> mask(static_cast<size_t>(cells) * lines, 0);
    int previous = -1;
    for (LineSegInfo *l = info; l != nullptr; l = l->next) {
        EXPECT_GT(l->line, previous); // ascending, each line once, never empty
        previous = l->line;
        EXPECT_NE(l->segments, nullptr);
        int last = -2;
        for (RasterLineSeg *s = l->segments; s != nullptr; s = s->next) {
            EXPECT_LE(s->start_cell, s->end_cell);
            EXPECT_GT(s->start_cell, last);
            EXPECT_GE(s->start_cell, 0);
            EXPECT_LT(s->end_cell, cells);
            last = s->end_cell;
            for (int c = s->start_cell; c <= s->end_cell; ++c)
                mask[static_cast<size_t>(l->line) * cells + c] = 1;
        }
    }
    free_lineseg_info(&info);
    EXPECT_EQ(info, nullptr);
    return mask;
}

double distance_to_segment(double px, double py, std::pair<double, double> a,
                           std::pair<double, double> b) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((px - a.first) * dx + (py - a.second) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.first + t * dx), py - (a.second + t * dy));
}

bool centre_on_edge(const std::vector<Ring> &rings, int cell, int line) {
    for (const Ring &r : rings)
        for (size_t i = 0; i < r.size(); ++i)
            if (distance_to_segment(cell + 0.5, line + 0.5, r[i], r[(i + 1) % r.size()]) < 1e-9)
                return true;
    return false;
}

// gdal_rasterize of the rings as one polygon (the first ring the shell, the others its holes),
// with y flipped: our line 0 is GDAL's top row.
std::vector<unsigned char> gdal_mask(const std::vector<Ring> &rings, int cells, int lines,
                                     const kestrum_test::TempDir &work) {
    std::string json = "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                       "\"properties\":{},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[";
    for (size_t k = 0; k < rings.size(); ++k) {
        json += k ? ",[" : "[";
        for (size_t i = 0; i <= rings[k].size(); ++i) {
            auto [x, y] = rings[k][i % rings[k].size()];
            char point[80];
            std::snprintf(point, sizeof point, "%s[%.17g,%.17g]", i ? "," : "", x, lines - y);
            json += point;
        }
        json += "]";
    }
    json += "]}}]}";
    kestrum_test::write_file(work.file("poly.geojson"), json);
    const std::string out = work.file("burn.bil");
    int status = 0;
    kestrum_test::command_output("gdal_rasterize -q -burn 1 -ot Byte -of ENVI -init 0 -te 0 0 " +
                                     std::to_string(cells) + " " + std::to_string(lines) + " -ts " +
                                     std::to_string(cells) + " " + std::to_string(lines) + " '" +
                                     work.file("poly.geojson") + "' '" + out + "' 2>&1",
                                 status);
    EXPECT_EQ(status, 0);
    std::string bytes = kestrum_test::read_file(out);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// A star polygon around a centre, with vertices on a grid of eighths so that some cell centres
// fall on edges and some scan lines through vertices.
Ring star(std::mt19937 &rng, double cx, double cy, double radius, int points) {
    std::uniform_real_distribution<double> r(0.3 * radius, radius);
    Ring ring;
    for (int i = 0; i < points; ++i) {
        const double a = 2 * M_PI * i / points;
        const double d = r(rng);
        ring.emplace_back(std::round((cx + d * std::cos(a)) * 8) / 8,
                          std::round((cy + d * std::sin(a)) * 8) / 8);
    }
    return ring;
}

TEST(ScanConversion, CellsEqualGdalRasterizeOffTheEdges) {
    const int cells = 41, lines = 29;
    kestrum_test::TempDir work;
    std::mt19937 rng(14);
    std::vector<std::vector<Ring>> shapes = {
        {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
        {{{2.5, 1.5}, {30.5, 3.5}, {20.5, 27.5}}},  // vertices on cell centres
        {{{-10, -3}, {60, 2}, {50, 40}, {-5, 31}}}, // beyond every side
        {{{3, 3}, {38, 3}, {38, 26}, {3, 26}}, {{10, 8}, {30, 9}, {20, 20}}}, // with a hole
        {{{1, 14.5}, {20, 0.5}, {40, 14.5}, {20, 28.5}}}, // scan lines through vertices
        // ... and through dents of both sides, where the boundary passes through the vertex
        {{{5, 2}, {30, 2}, {25, 14.5}, {30, 26}, {5, 26}, {10, 14.5}}},
        // ... with crossings on both sides of it, in both ring orders
        {{{2, 2}, {38, 2}, {38, 27}, {30, 27}, {30, 8}, {22, 8}, {17, 14.5}, {22, 27}, {2, 27}}},
        {{{2, 27}, {22, 27}, {17, 14.5}, {22, 8}, {30, 8}, {30, 27}, {38, 27}, {38, 2}, {2, 2}}},
    };
    for (int i = 0; i < 25; ++i)
        shapes.push_back({star(rng, 20, 14, 4 + i % 20, 5 + i % 11)});
    for (const auto &rings : shapes) {
        RegionInfo *region = make_region(rings);
        int rc = -1;
        std::vector<unsigned char> ours = mask_of(region, cells, lines, &rc);
        ASSERT_EQ(rc, 0);
        std::vector<unsigned char> theirs = gdal_mask(rings, cells, lines, work);
        ASSERT_EQ(theirs.size(), ours.size());
        int compared = 0, burned = 0;
        for (int l = 0; l < lines; ++l)
            for (int c = 0; c < cells; ++c) {
                if (centre_on_edge(rings, c, l))
                    continue;
                ++compared;
                const size_t k = static_cast<size_t>(l) * cells + c;
                burned += theirs[k];
                EXPECT_EQ(ours[k], theirs[k])
                    << "cell " << c << " line " << l << " of shape " << (&rings - &shapes[0]);
            }
        EXPECT_GT(compared, cells * lines / 2);
        EXPECT_GT(burned, 0);
        ef_regioninfo(region);
    }
}

TEST(ScanConversion, SegmentListCases) {
    struct Case {
        const char *what;
        std::vector<Ring> rings;
        std::vector<std::pair<int, std::pair<int, int>>> want; // line, first cell, last cell
    } cases[] = {
        {"square",
         {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
         {{0, {0, 3}}, {1, {0, 3}}, {2, {0, 3}}, {3, {0, 3}}}},
        // Sides through cell centres: both the first and the last line are inside.
        {"centres",
         {{{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}}},
         {{0, {0, 2}}, {1, {0, 2}}, {2, {0, 2}}}},
        // A staircase whose boundary passes through a horizontal step on a scan line.
        {"staircase",
         {{{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {4.5, 2.5}, {4.5, 4.5}, {0.5, 4.5}}},
         {{0, {0, 2}}, {1, {0, 2}}, {2, {0, 4}}, {3, {0, 4}}, {4, {0, 4}}}},
        // Clipped to the dataset's lines and cells.
        {"clipped", {{{-3, -2}, {5, -2}, {5, 1}, {-3, 1}}}, {{0, {0, 4}}}},
    };
    for (const Case &c : cases) {
        RegionInfo *region = make_region(c.rings);
        DatasetHeader h = grid(5, 6);
        LineSegInfo *info = nullptr;
        ASSERT_EQ(get_lineseg_info(&h, region, &info), 0) << c.what;
        std::vector<std::pair<int, std::pair<int, int>>> got;
        for (LineSegInfo *l = info; l; l = l->next)
            for (RasterLineSeg *s = l->segments; s; s = s->next)
                got.push_back({l->line, {s->start_cell, s->end_cell}});
        EXPECT_EQ(got, c.want) << c.what;
        free_lineseg_info(&info);
        ef_regioninfo(region);
    }
}

TEST(ScanConversion, BadPolygonsAreError18) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<Ring> rings;
        const char *name;
        const char *text;
    } cases[] = {
        {{{{0, 0}, {4, 4}}}, "two", "Insufficient points for definition of region \"two\""},
        {{}, nullptr, "Insufficient points for definition of region \"\""},
        {{{{0, 0}, {inf, 0}, {4, 4}}},
         "inf",
         "Insufficient points for definition of region \"inf\""},
        {{{{0, 0}, {4, 0}, {4, NAN}}},
         "nan",
         "Insufficient points for definition of region \"nan\""},
        // A later polygon with a non-finite point spoils the region too.
        {{{{0, 0}, {4, 0}, {4, 4}}, {{1, 1}, {NAN, 1}, {2, 2}}},
         "later",
         "Insufficient points for definition of region \"later\""},
    };
    for (const Case &c : cases) {
        RegionInfo *region = make_region(c.rings, c.name);
        DatasetHeader h = grid(10, 10);
        LineSegInfo *info = reinterpret_cast<LineSegInfo *>(&h);
        EXPECT_EQ(get_lineseg_info(&h, region, &info), 18) << c.text;
        EXPECT_EQ(info, nullptr);
        EXPECT_STREQ(KSS_error_text(), c.text);
        ef_regioninfo(region);
    }
}

// Vertices far outside the dataset cost no more than the dataset's own lines.
TEST(ScanConversion, HugeVerticesStayWithinTheDataset) {
    RegionInfo *region =
        make_region({{{-1e12, -1e12}, {1e12, -1e12}, {1e12, 1e12}, {-1e12, 1e12}}});
    int result = kestrum_test::run_with_memory_limit(64 << 20, [&] {
        DatasetHeader h = grid(100, 50);
        LineSegInfo *info = nullptr;
        int rc = get_lineseg_info(&h, region, &info);
        int lines = 0;
        for (LineSegInfo *l = info; l; l = l->next)
            lines += l->segments->start_cell == 0 && l->segments->end_cell == 99 ? 1 : 0;
        free_lineseg_info(&info);
        return rc == 0 ? lines : -2;
    });
    EXPECT_EQ(result, 50);
    ef_regioninfo(region);
}

TEST(ScanConversion, RegionExtents) {
    RegionInfo *region =
        make_region({{{1.5, 2.25}, {7.75, 3}, {4, 9.5}}, {{-1, 4}, {0, 4}, {0, 5}}});
    double x0, x1, y0, y1;
    region_cell_extents(region, &x0, &x1, &y0, &y1);
    EXPECT_EQ(x0, -1);
    EXPECT_EQ(x1, 7.75);
    EXPECT_EQ(y0, 2.25);
    EXPECT_EQ(y1, 9.5);
    int32_t first_line, lines, first_cell, cells;
    region_extents(region, &first_line, &lines, &first_cell, &cells);
    EXPECT_EQ(first_line, 2);
    EXPECT_EQ(lines, 8);
    EXPECT_EQ(first_cell, -1);
    EXPECT_EQ(cells, 9);
    ef_regioninfo(region);
    RegionInfo *empty = make_region({});
    region_cell_extents(empty, &x0, &x1, &y0, &y1);
    EXPECT_EQ(x0 + x1 + y0 + y1, 0);
    ef_regioninfo(empty);
}

} // namespace
