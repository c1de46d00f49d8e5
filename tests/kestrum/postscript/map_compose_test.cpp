// Map compositions: collecting map objects, item order, PostScript libraries once per map,
// parameter definitions, the bounding box and line path, unknown generate types, a whole
// composition rendered by Ghostscript, and algorithm images against GDAL's PNM.

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/map_compose.h"
#include "kestrum/postscript/vector_draw.h"
#include "kestrum/records/dlinkparam.h"
#include "map_page.h"
#include "proj_tools.h"
#include "ps_render.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ps_test::kBottom;
using ps_test::kImageLeft;
using ps_test::kImageTop;
using ps_test::kLeft;
using ps_test::kRight;
using ps_test::kTop;
using ps_test::MapPage;
using ps_test::write_image_algorithm;
using ps_test::write_image_dataset;

struct Param {
    const char *name;
    int type;
    const char *value;
    double number = 0;
};

// A legend rule built in memory, freed with the library's own free.
LegendRule *make_rule(const std::vector<Param> &params, const std::vector<int> &generate,
                      const std::vector<const char *> &libs = {},
                      const std::vector<const char *> &execs = {}) {
    LegendRule *r = nullptr;
    ea_legendrule(&r);
    r->nr_params = static_cast<int>(params.size());
    r->params =
        static_cast<UserParameter *>(calloc_or_null(params.size() + 1, sizeof(UserParameter)));
    for (size_t i = 0; i < params.size(); ++i) {
        r->params[i].Name = strsave(params[i].name);
        r->params[i].Type = params[i].type;
        r->params[i].Default = strsave(params[i].value);
        r->params[i].value = params[i].number;
    }
    r->nr_generate = static_cast<int>(generate.size());
    r->generate = static_cast<int32_t *>(calloc_or_null(generate.size() + 1, sizeof(int32_t)));
    for (size_t i = 0; i < generate.size(); ++i)
        r->generate[i] = generate[i];
    auto names = [](const std::vector<const char *> &v, int32_t &count, char **&out) {
        count = static_cast<int>(v.size());
        out = static_cast<char **>(calloc_or_null(v.size() + 1, sizeof(char *)));
        for (size_t i = 0; i < v.size(); ++i)
            out[i] = strsave(v[i]);
    };
    names(libs, r->nr_pslib, r->pslib);
    names(execs, r->nr_psexec, r->psexec);
    return r;
}

VectorObject *map_box(double x1, double y1, double x2, double y2, const char *text = nullptr) {
    VectorObject *o = nullptr;
    vs_map_box(&o, CoordSys_EN, x1, y1, x2, y2);
    if (text != nullptr)
        v_set_attrib(o, text, 0);
    return o;
}

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string legendps(const std::string &name) {
    return kestrum_test::read_file(std::string(getenv("KESTRUM")) + "/legendps/" + name);
}

TEST(MapItems, ProcessFirstItemsLeadAndLibrariesAreCopiedOncePerMap) {
    MapPage page;
    psinfo *ps = &page.out.ps;
    // Two items naming the same library and exec file; the second is to be drawn first.
    VectorObject *a = map_box(501000, 6009000, 502000, 6008000);
    VectorObject *b = map_box(505000, 6005000, 506000, 6004000);
    LegendRule *ra = make_rule({}, {2}, {"ksmlegend.ps"}, {"algimage.ps"});
    LegendRule *rb = make_rule({}, {1, 2}, {"ksmlegend.ps"}, {"algimage.ps"});
    ps->items = static_cast<LegendRule **>(calloc_or_null(2, sizeof(LegendRule *)));
    ps->item_objects = static_cast<VectorObject **>(calloc_or_null(2, sizeof(VectorObject *)));
    ps->items[0] = ra;
    ps->item_objects[0] = a;
    ps->items[1] = rb;
    ps->item_objects[1] = b;
    ps->item_count = 2;
    ASSERT_EQ(process_map(ps, kLeft, kTop, kRight, kBottom, nullptr), 0) << KSS_error_text();
    const std::string text = page.out.text();
    const std::string lib = legendps("ksmlegend.ps"), exec = legendps("algimage.ps");
    ASSERT_FALSE(lib.empty());
    EXPECT_EQ(count_of(text, lib), 1u);
    EXPECT_EQ(count_of(text, exec), 2u);
    EXPECT_LT(text.find(lib), text.find("GS\n"));
    // b (device 500..600 across) before a (100..200).
    const size_t first_b = text.find("/KSM_BBOX_BLX 500 def"),
                 first_a = text.find("/KSM_BBOX_BLX 100 def");
    ASSERT_NE(first_a, std::string::npos);
    ASSERT_NE(first_b, std::string::npos);
    EXPECT_LT(first_b, first_a);
    EXPECT_EQ(ps->include_count, 0); // forgotten after the map
    EXPECT_EQ(count_of(text, "GS\n"), 2u);
    EXPECT_EQ(count_of(text, "GR\n"), 2u);
}

TEST(MapItems, UserParametersBecomeDefinitions) {
    struct Case {
        Param param;
        const char *written; // empty: an error
    } cases[] = {
        {{" Clip ", UserParam_YesNo, " yes "}, "/Clip true def\n"},
        {{"Frame", UserParam_YesNo, "TRUE"}, "/Frame true def\n"},
        {{"Frame", UserParam_YesNo, "no"}, "/Frame false def\n"},
        {{"Title", UserParam_String, "a(b)c\\d"}, "/Title (a\\(b\\)c\\\\d) def\n"},
        {{"Units", UserParam_List, "Miles"}, "/Units (Miles) def\n"},
        {{"N", UserParam_Number, "2.5", 2.5}, "/N 2.50000000000000000 def\n"},
        {{"Color", UserParam_Color, "255,128"}, "/Color { 1.000000 0.501961 0.000000 } def\n"},
        {{"Color", UserParam_Color, "0 \t255, 51"}, "/Color { 0.000000 1.000000 0.200000 } def\n"},
        {{"Font", UserParam_Font, "Times-Roman"}, "/Font /Times-Roman def\n"},
        {{"Font", UserParam_Font, "Times) exec (x"}, ""},
        {{"Font", UserParam_Font, ""}, ""},
        {{"Raw", UserParam_None, "{ 1 2 add }"}, "/Raw { 1 2 add } def\n"},
    };
    for (const Case &c : cases) {
        MapPage page;
        UserParameter p{};
        p.Name = const_cast<char *>(c.param.name);
        p.Type = c.param.type;
        p.Default = const_cast<char *>(c.param.value);
        p.value = c.param.number;
        const int rc = output_map_user_param(&page.out.ps, &p);
        if (c.written[0] == '\0') {
            EXPECT_EQ(rc, 12) << c.param.value;
            EXPECT_EQ(page.out.text(), "") << c.param.value;
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(page.out.text(), c.written);
        }
    }
}

TEST(MapItems, DynamicLinkItemsClipOnlyWhenAsked) {
    struct Case {
        std::vector<Param> params;
        const char *clip;
        bool default_clip;
    } cases[] = {
        {{}, nullptr, true},
        {{{"Clip", UserParam_YesNo, "Yes"}}, "/Clip true def\n", false},
        {{{"clip", UserParam_YesNo, "No"}}, "/clip false def\n", false},
        {{{"Clip", UserParam_String, "Yes"}}, "/Clip (Yes) def\n", true},
    };
    for (const Case &c : cases) {
        MapPage page;
        LegendRule *rule = make_rule(c.params, {11});
        VectorObject *o = map_box(501000, 6009000, 502000, 6008000);
        // Without a dynamic-link parameter the link itself fails after its set-up.
        EXPECT_EQ(process_map_item(&page.out.ps, rule, o, kLeft, kTop, kRight, kBottom, nullptr),
                  12);
        EXPECT_STREQ(KSS_error_text(),
                     "Internal error: \"No dynamic link parameters for a dynamic link map item\"");
        const std::string text = page.out.text();
        if (c.clip != nullptr)
            EXPECT_NE(text.find(c.clip), std::string::npos) << text;
        EXPECT_EQ(text.find("/Clip false def\n") != std::string::npos, c.default_clip) << text;
        EXPECT_NE(text.find("%% in gen_dlink\n"), std::string::npos);
        EXPECT_EQ(text.find("GR\n"), std::string::npos); // the failed item stays open
        ef_legendrule(rule);
        vf_obj(o);
    }
}

TEST(MapItems, GenerateTypesWithoutGeneratorsFail) {
    for (int type : {0, 10, 14, 15, 18}) {
        MapPage page;
        LegendRule *rule = make_rule({}, {type});
        VectorObject *o = map_box(501000, 6009000, 502000, 6008000);
        EXPECT_EQ(process_map_item(&page.out.ps, rule, o, kLeft, kTop, kRight, kBottom, nullptr),
                  12);
        EXPECT_EQ(std::string(KSS_error_text()),
                  "Internal error: \"Unknown generate type: " + std::to_string(type) + "\"");
        ef_legendrule(rule);
        vf_obj(o);
    }
}

TEST(MapItems, BoundingBoxOfMapAndPageRelativeItems) {
    MapPage page;
    VectorObject *o = map_box(501000.5, 6009000, 503000, 6007999.9);
    ASSERT_EQ(gen_bbox(&page.out.ps, nullptr, o), 0);
    EXPECT_EQ(page.out.text(), "/KSM_BBOX_BLX 100 def\n/KSM_BBOX_BLY 799 def\n"
                               "/KSM_BBOX_TRX 300 def\n/KSM_BBOX_TRY 900 def\n");
    vf_obj(o);
    // Page positions: fractions of the algorithm's page.
    MapPage page2;
    o = map_box(0.25, 0.75, 0.5, 0.5);
    o->page_flag = 1;
    int blx, bly, trx, try_;
    ASSERT_EQ(get_map_item_bbox(&page2.out.ps, o, &blx, &bly, &trx, &try_), 0) << KSS_error_text();
    EXPECT_NEAR(blx, 250, 1);
    EXPECT_NEAR(trx, 500, 1);
    EXPECT_NEAR(bly, 500, 1);
    EXPECT_NEAR(try_, 750, 1);
    vf_obj(o);
}

TEST(MapItems, LinePathBuildsTheOutlineWithoutStroking) {
    MapPage page;
    setenv("KSM_OVERLAY_COLOR", "000000", 1);
    VectorObject *o = map_box(501000, 6009000, 502000, 6008000);
    ASSERT_EQ(gen_linepath(&page.out.ps, nullptr, o), 0) << KSS_error_text();
    const std::string text = page.out.text();
    EXPECT_EQ(text.rfind("/KSM_LINEPATH {\n/ST {null pop} def     %% do nothing\n", 0), 0u);
    EXPECT_NE(text.find("100 900 MT"), std::string::npos) << text;
    const std::string tail = "/ST { stroke } def} def\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    vf_obj(o);
}

TEST(MapItems, BlankMapObjectsWaitAndNamedOnesBecomeItems) {
    MapPage page;
    psinfo *ps = &page.out.ps;
    VectorObject *blank = map_box(1, 2, 3, 4, "  ");
    ASSERT_EQ(put_obj_in_map(ps, &blank, CoordSys_EN, 1, 2, 3, 4), 0);
    EXPECT_EQ(blank, nullptr);
    ASSERT_EQ(ps->deferred_count, 1);
    EXPECT_EQ(ps->deferred_kinds[0], CoordSys_EN);
    EXPECT_EQ(ps->deferred_boxes[0].right, 3);
    VectorObject *named = map_box(1, 2, 3, 4, "Name = \"Legends/NorthArrow\"\n");
    ASSERT_EQ(put_obj_in_map(ps, &named, CoordSys_EN, 1, 2, 3, 4), 0) << KSS_error_text();
    EXPECT_EQ(named, nullptr);
    ASSERT_EQ(ps->item_count, 1);
    EXPECT_EQ(ps->items[0]->nr_generate, 2);
    // A name that no rule has: the error, and the object stays the caller's.
    VectorObject *unknown = map_box(1, 2, 3, 4, "Name = \"NoSuchRule\"\n");
    EXPECT_NE(put_obj_in_map(ps, &unknown, CoordSys_EN, 1, 2, 3, 4), 0);
    EXPECT_NE(unknown, nullptr);
    EXPECT_EQ(ps->item_count, 1);
    vf_obj(unknown);
}

TEST(MapItems, IncludeFilesAreBareNamesOfTheInstallation) {
    MapPage page;
    for (const char *name : {"../config/ksvecmacro.ksm", "/etc/passwd", "nosuch.ps", ""}) {
        EXPECT_EQ(output_map_psfile(&page.out.ps, name), 1) << name;
    }
    EXPECT_EQ(page.out.text(), "");
    EXPECT_EQ(output_map_psfile(&page.out.ps, "northarrow.ps"), 0);
    EXPECT_EQ(page.out.text(), legendps("northarrow.ps"));
}

// The hexadecimal picture of the first colour image in the text.
std::string image_hex(const std::string &text) {
    const std::string start = "false 3\ncolorimage\n";
    const size_t at = text.find(start);
    if (at == std::string::npos)
        return "";
    const size_t from = at + start.size(), end = text.find("grestore\n", from);
    return end == std::string::npos ? "" : text.substr(from, end - from);
}

// A whole composition on the 10 km page: scale bar, north arrow, EN and LL grids and the image
// of an algorithm, rendered by the engine.
TEST(MapComposition, ItemsRenderUnderGhostscript) {
    MapPage page;
    psinfo *ps = &page.out.ps;
    setenv("KSM_OVERLAY_COLOR", "000000", 1);
    kestrum_test::TempDir dir;
    write_image_dataset(dir.file("rgb"));
    write_image_algorithm(dir.file("rgb.alg"), dir.file("rgb.kss"));
    const std::string image =
        "Name = \"Images/AlgorithmImage\"\nAlgorithmName = \"" + dir.file("rgb.alg") + "\"\n";
    const char *texts[] = {
        "Name = \"Legends/ScaleBar\"\nNumberOfDivisions = \"3\"\n",
        "Name = \"Legends/NorthArrow\"\n",
        "Name = \"Grids/ENLineGrid\"\nGridSpacingX = \"2,000 m\"\nGridSpacingY = \"2,000 m\"\n",
        "Name = \"Grids/LatLongTickGrid\"\nGridSpacingX = \"1 minute\"\nGridSpacingY = \"1 "
        "minute\"\n",
        image.c_str(),
    };
    // The image item spans device 300..303 across and 497..500 up: four cells each way.
    const double boxes[][4] = {{500000, 6001000, 510000, 6000000},
                               {508000, 6010000, 510000, 6008000},
                               {kLeft, kTop, kRight, kBottom},
                               {kLeft, kTop, kRight, kBottom},
                               {kImageLeft, kImageTop, kImageLeft + 30, kImageTop - 30}};
    for (size_t i = 0; i < 5; ++i) {
        VectorObject *o = map_box(boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3], texts[i]);
        ASSERT_EQ(put_obj_in_map(ps, &o, CoordSys_EN, kLeft, kTop, kRight, kBottom), 0)
            << KSS_error_text();
    }
    ASSERT_EQ(PDumpStart(ps), 0);
    ASSERT_EQ(process_map(ps, kLeft, kTop, kRight, kBottom, nullptr), 0) << KSS_error_text();
    ASSERT_EQ(PDumpEnd(ps), 0);
    const std::string text = page.out.text();

    // Three divisions of the 10 km bar: 3000 m each, 300 device units apart.
    EXPECT_NE(text.find("/KSM_SCALEBAR_KM_NR_DIV 3 def\n"), std::string::npos);
    std::istringstream km(ps_test::definition(text, "KSM_SCALEBAR_KM_INFO").substr(24));
    std::vector<int> xs;
    int x, y;
    while (km >> x >> y)
        xs.push_back(x);
    ASSERT_EQ(xs.size(), 4u);
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_EQ(xs[i] - xs[i - 1], 300);
    EXPECT_NE(text.find("/KSM_NORTHARROW_ROTATION 0.000000 def\n"), std::string::npos);

    // LL ticks converted back to degrees lie on whole minutes, within one device unit (10 m).
    const size_t ll = text.find("/KSM_GRID_TYPE (LLTickGrid) def");
    ASSERT_NE(ll, std::string::npos);
    const auto arrays = ps_test::tick_arrays(text.substr(ll));
    std::vector<kestrum_test::Point3> en;
    for (const auto &array : arrays)
        for (const std::string &e : array) {
            std::istringstream in(e);
            int dx, dy;
            in >> dx >> dy;
            en.push_back({kLeft + dx * 10.0, kBottom + dy * 10.0, 0});
        }
    ps_test::expect_on_whole_minutes(en);
    if (HasFatalFailure())
        return;

    // The engine's picture of the algorithm is GDAL's PNM of the bands, 255 written as 254.
    EXPECT_NE(text.find("/picstr 12 string def\ngsave\n4 4 scale\n4 4 8\n"), std::string::npos);
    int rc = -1;
    const std::string gdal = kestrum_test::command_output(
        "gdal_translate -q -of PNM -b 1 -b 2 -b 3 " + kestrum_test::shell_quote(dir.file("rgb")) +
            " " + kestrum_test::shell_quote(dir.file("rgb.ppm")) + " 2>&1",
        rc);
    ASSERT_EQ(rc, 0) << gdal;
    const std::string ppm = kestrum_test::read_file(dir.file("rgb.ppm"));
    ASSERT_GE(ppm.size(), 48u);
    std::string expected;
    std::vector<uint8_t> cells;
    for (unsigned char c : ppm.substr(ppm.size() - 48)) {
        char two[3];
        snprintf(two, sizeof two, "%02x", c == 255 ? 254 : c);
        expected += two;
        cells.push_back(c == 255 ? 254 : c);
    }
    EXPECT_EQ(image_hex(text), expected);

    const ps_test::Picture pic = ps_test::render(text, 1000, 1000);
    ASSERT_EQ(pic.status, 0) << pic.output;
    EXPECT_EQ(pic.output.find("Error"), std::string::npos) << pic.output;
    EXPECT_TRUE(pic.dark(200, 600)); // the grid line x = 502000
    EXPECT_TRUE(pic.dark(600, 400)); // the grid line y = 6004000
    // Each cell of the image is one device pixel, the first line at the top.
    for (int line = 0; line < 4; ++line)
        for (int cell = 0; cell < 4; ++cell) {
            const uint8_t *p = pic.at(300 + cell, 500 - line);
            const uint8_t *want = &cells[static_cast<size_t>(line * 4 + cell) * 3];
            EXPECT_EQ(std::vector<int>(p, p + 3), std::vector<int>(want, want + 3))
                << line << " " << cell;
        }
}

} // namespace
