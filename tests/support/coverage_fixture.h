#pragma once
// The coverage that make_coverage.py writes independently of the library, its expected values,
// and helpers of the coverage tests: running the script and GDAL's ogrinfo.
#include "kestrum/arcinfo/arc_coverage.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace arcinfo_test {

struct Vertex {
    double x, y;
};

// make_coverage.py's coverage "roads".
inline const double kTicXY[][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};

// Writes the coverage into workspace `ws` (naming "ext"/"plain", order "big"/"little", precision
// "single"/"double").
inline void make_coverage(const std::string &ws, const char *naming, const char *order,
                          const char *precision) {
    int status = 0;
    const std::string script =
        std::string(getenv("KESTRUM_SOURCE_DIR")) + "/tests/support/make_coverage.py";
    kestrum_test::command_output("python3 '" + script + "' '" + ws + "' " + naming + " " + order +
                                     " " + precision + " 2>&1",
                                 status);
    if (status != 0)
        throw std::runtime_error("make_coverage.py failed");
}

// ogrinfo's report of a coverage or file with the lines that change between runs or machines
// (the opening line, coordinate systems) left out.
inline std::string ogrinfo(const std::string &path, const std::string &options = "-ro -al") {
    int status = 0;
    std::string out = kestrum_test::command_output(
        "ogrinfo " + options + " '" + path +
            "' 2>&1 | grep -v -e '^INFO: Open' -e '^ *[A-Z]*\\[' "
            "-e '^    ' -e '^Layer SRS WKT' -e '^Data axis' -e '^PROJCRS' -e 'using driver'",
        status);
    return out;
}

inline std::string text_of(const ArcInfoField &f, int k) {
    return f.values[k].text ? f.values[k].text : "";
}

// Every value of make_coverage.py's coverage.
inline void expect_fixture(const ArcCoverage *c) {
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->tic_count, 4);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(c->tics[k].id, k);
        EXPECT_EQ(c->tics[k].x, kTicXY[k - 1][0]);
        EXPECT_EQ(c->tics[k].y, kTicXY[k - 1][1]);
    }
    EXPECT_EQ(c->xmin, 0);
    EXPECT_EQ(c->ymax, 100);
    EXPECT_EQ(c->xmax, 100);
    EXPECT_EQ(c->ymin, 0);

    ASSERT_EQ(c->arc_count, 3);
    const ArcArc &a3 = c->arcs[3];
    EXPECT_EQ(a3.id, 7);
    EXPECT_EQ(a3.fnode, 5);
    EXPECT_EQ(a3.tnode, 6);
    ASSERT_EQ(a3.vertex_count, 3);
    EXPECT_EQ(a3.vertices[0], 50.25);
    EXPECT_EQ(a3.vertices[1], 60.5);
    EXPECT_EQ(a3.vertices[5], 10);
    EXPECT_EQ(a3.xmin, 50.25);
    EXPECT_EQ(a3.ymin, 10);
    EXPECT_EQ(a3.xmax, 90);
    EXPECT_EQ(a3.ymax, 80);
    EXPECT_EQ(c->arcs[1].lpoly, 2);
    EXPECT_EQ(c->arcs[1].rpoly, 1);
    EXPECT_EQ(c->arcs[2].vertices[3], 30.5);

    ASSERT_TRUE(c->arc_attributes);
    ASSERT_EQ(c->aat_item_count, 9);
    EXPECT_EQ(c->aat_record_length, 40);
    EXPECT_STREQ(c->aat_items[7].name, "NAME");
    EXPECT_EQ(text_of(c->aat_items[7], 1), "Ring");
    EXPECT_EQ(text_of(c->aat_items[7], 2), "Short road");
    EXPECT_EQ(c->aat_items[7].values[3].text, nullptr);
    EXPECT_EQ(c->aat_items[8].values[2].integer, -12);
    EXPECT_EQ(c->aat_items[8].values[3].integer, 300);
    EXPECT_FLOAT_EQ(static_cast<float>(c->aat_items[4].values[2].real), 22.9f);
    EXPECT_EQ(c->aat_items[6].values[3].integer, 7);

    ASSERT_EQ(c->pal_count, 2);
    ASSERT_EQ(c->cnt_count, 2);
    EXPECT_TRUE(c->pal_attributes);
    EXPECT_FALSE(c->lab_attributes);
    EXPECT_EQ(c->polygons[1].arc_count, 1);
    EXPECT_EQ(c->polygons[1].arcs[0], -1);
    EXPECT_EQ(c->polygons[2].arcs[0], 1);
    EXPECT_EQ(c->polygons[2].arcs[1], 3);
    EXPECT_EQ(c->polygons[2].arcs[2], 4);
    EXPECT_EQ(c->polygons[2].xmax, 100);
    EXPECT_EQ(c->centroids[2].x, 50);
    ASSERT_EQ(c->centroids[2].label_count, 1);
    EXPECT_EQ(c->centroids[2].labels[0], 1);
    EXPECT_EQ(c->centroids[1].label_count, 0);
    EXPECT_EQ(c->pat_items[0].values[1].real, -10000);
    EXPECT_EQ(text_of(c->pat_items[4], 2), "forest");
    EXPECT_EQ(c->pat_items[5].values[2].real, 2.75);

    ASSERT_EQ(c->lab_count, 2);
    EXPECT_EQ(c->labels[2].id, 2);
    EXPECT_EQ(c->labels[2].polygon, 2);
    EXPECT_EQ(c->labels[2].x, 25.5);
    EXPECT_EQ(c->labels[2].y, 75.25);

    ASSERT_EQ(c->tol_count, 2);
    EXPECT_EQ(c->tolerances[1].kind, 1);
    EXPECT_FLOAT_EQ(static_cast<float>(c->tolerances[1].value), 0.002f);
    EXPECT_EQ(c->tolerances[2].value, 10);

    ASSERT_EQ(c->prj_count, 3);
    EXPECT_EQ(std::string(c->prj_lines[2].bytes, static_cast<size_t>(c->prj_lines[2].length)),
              "Zone          11\n");

    ASSERT_EQ(c->txt_count, 2);
    const ArcText &t1 = c->texts[1], &t2 = c->texts[2];
    EXPECT_STREQ(t1.chars, "Hello");
    EXPECT_EQ(t1.placement_count, 2);
    EXPECT_EQ(t1.placement[1][0], 30);
    EXPECT_EQ(t1.height, 2.5);
    EXPECT_STREQ(t2.chars, "Yo world!");
    EXPECT_EQ(t2.char_count, 9);
    EXPECT_EQ(t2.value_a, 2);
    EXPECT_EQ(t2.value_b, 1.5);
    EXPECT_EQ(t2.value_c, 3);
    EXPECT_EQ(t2.leader_count, 1);
    EXPECT_EQ(t2.leader[0][1], 55);
    EXPECT_EQ(t2.placement[0][0], 60);
}

} // namespace arcinfo_test

namespace arcinfo_test {

// Every file under a directory (relative path -> content), to show that nothing changed.
std::map<std::string, std::string> snapshot(const std::string &dir);

// The lines of one layer of an ogrinfo report.
std::string ogr_layer(const std::string &report, const std::string &layer);

// The coordinates of every "LINESTRING (...)", "POINT (...)" or "POLYGON ((...))" of a report,
// in order.
std::vector<double> ogr_coordinates(const std::string &report);

// A saved coverage keeps its polygons in "pff"/"pfx", GDAL reads them only from "pal"/"pax": a
// copy of the workspace `ws` at `view` with the two files of `cover` (naming suffix `suffix`)
// under those names. Returns the copy's coverage directory.
std::string gdal_view(const std::string &ws, const std::string &view, const std::string &cover,
                      const std::string &suffix = "");

} // namespace arcinfo_test
