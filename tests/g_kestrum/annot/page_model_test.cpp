// The page set-up model through a field set of its own: typed lengths and scales, the constraint
// modes' recomputations, the notices and their choices, loading and applying.
#include "page_fields.h"
#include "page_model.h"

#include "kestrum/records/algorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(PageModelText, TypedLengthsBecomeInches) {
    struct Case {
        const char *typed;
        double inches;
    } cases[] = {{"12 cm", 12 / 2.54}, {"72pt", 1},    {"3 inches", 3}, {"2 km", 2 / 0.0000254},
                 {"5 meters", 5},      {"-3", 0},      {"254", 10},     {"10 in", 10},
                 {"1 m", 1 / 0.0254},  {"25.4 MM", 1}, {"2\"", 2},      {"abc", 0}};
    for (const Case &c : cases) {
        double v = page_parse_length(c.typed, true);
        if (v < 0)
            v = 0;
        EXPECT_NEAR(v, c.inches, 1e-9 * (1 + c.inches)) << c.typed;
    }
    // Without a unit the imperial display reads inches.
    EXPECT_DOUBLE_EQ(page_parse_length("3", false), 3);
    EXPECT_EQ(page_format_length(210 / 25.4, true), "210.00 mm");
    EXPECT_EQ(page_format_length(8.27, false), "8.27 in");
}

TEST(PageModelText, ScalesShowTheirDecimalsByMagnitude) {
    struct Case {
        double scale;
        const char *shown;
    } cases[] = {{0.5, "0.50"},       {0.3, "0.300"},  {15, "15.00"},     {100, "100.0"},
                 {25000, "25000"},    {0.1, "0.1000"}, {0.03, "0.03000"}, {0.01, "0.010000"},
                 {0.005, "0.005000"}, {0, "0.000000"}, {-2, "-2.000000"}, {20, "20.00"},
                 {403, "403.0"},      {404, "404"}};
    for (const Case &c : cases)
        EXPECT_EQ(page_format_scale(c.scale), c.shown) << c.scale;
}

class PageModelTest : public ::testing::Test {
  protected:
    FakePageFields fields;
    PageModel model{fields};
    Algorithm *alg = nullptr;

    // A RAW algorithm whose contents are gw x gh metres, loaded with a page and borders.
    void load(double gw, double gh, int mode, double W, double H, double scale = 0,
              double border = 0) {
        if (alg)
            ef_algorithm(alg);
        alg = nullptr;
        ASSERT_EQ(df_algorithm(&alg), 0);
        alg->pagesize.PageConstraint = mode;
        alg->pagesize.PageWidth = W;
        alg->pagesize.PageHeight = H;
        alg->pagesize.TopBorder = alg->pagesize.BottomBorder = border;
        alg->pagesize.LeftBorder = alg->pagesize.RightBorder = border;
        alg->pagesize.Scale = scale;
        alg->pagesize.ContentExtents.TopLeftCorner = {0, 0, 0};
        alg->pagesize.ContentExtents.BottomRightCorner = {gw, gh, 0};
        model.pagesize_load_alg(alg);
    }
    void TearDown() override {
        if (alg)
            ef_algorithm(alg);
    }
    double get(const char *field) {
        double t, b, l, r, w, h;
        model.page_get_borders(&t, &b, &l, &r);
        model.page_get_size(&w, &h);
        const std::string f = field;
        return f == "top"      ? t
               : f == "bottom" ? b
               : f == "left"   ? l
               : f == "right"  ? r
               : f == "width"  ? w
               : f == "height" ? h
                               : model.pagesize_get_scale();
    }
};

TEST_F(PageModelTest, ModeScaleFitsTheContentsAndTheBordersTakeTheRest) {
    load(2000, 1000, 3, 10, 10);
    EXPECT_NEAR(get("scale"), 2000.0 * 1000 / 10 / 25.4, 1e-6);
    double cw, ch;
    model.page_content_size(&cw, &ch);
    EXPECT_NEAR(cw, 10, 1e-9);
    EXPECT_NEAR(ch, 5, 1e-9);
    model.page_fix_borders();
    EXPECT_NEAR(get("bottom"), 5, 1e-9);
    EXPECT_NEAR(get("top"), 0, 1e-9);
    model.page_centre_vertically();
    EXPECT_NEAR(get("top"), 2.5, 1e-9);
    EXPECT_EQ(fields.texts["border_top"], "63.50 mm");
}

TEST_F(PageModelTest, StandardSizesAndMatching) {
    load(2000, 1000, 0, 10, 10);
    model.page_standard_chosen(8); // A4
    EXPECT_NEAR(get("width"), 210 / 25.4, 1e-12);
    EXPECT_EQ(fields.texts["page_width"], "210.00 mm");
    EXPECT_EQ(fields.menus["standard"], 8);
    // 215.9 x 279.4 mm is no row; 215.9 x 279.8 is US Letter.
    fields.texts["page_width"] = "215.9";
    fields.texts["page_height"] = "279.4";
    model.page_match_standard();
    EXPECT_EQ(fields.menus["standard"], PAGE_STANDARD_CUSTOM);
    fields.texts["page_height"] = "279.8";
    model.page_match_standard();
    EXPECT_EQ(fields.menus["standard"], 2);
    // Imperial display: the inch columns.
    model.metric = false;
    model.page_standard_chosen(8);
    EXPECT_DOUBLE_EQ(get("width"), 8.27);
    EXPECT_EQ(fields.texts["page_width"], "8.27 in");
}

TEST_F(PageModelTest, AnUnchangedFieldKeepsTheUnroundedValue) {
    load(2000, 1000, 0, 10, 10);
    model.page_set_width(8.2677165354);
    EXPECT_EQ(fields.texts["page_width"], "210.00 mm");
    EXPECT_DOUBLE_EQ(get("width"), 8.2677165354);
    fields.texts["page_width"] = "-3";
    EXPECT_EQ(get("width"), 0);
    EXPECT_EQ(fields.texts["page_width"], "0.00 mm");
}

// The change table, one operation in each mode.
TEST_F(PageModelTest, ChangeOperationsFollowTheirMode) {
    // Mode 0: a new page size refits the scale to the whole page.
    load(2000, 1000, 0, 10, 10);
    fields.texts["page_width"] = "20 in";
    model.page_size_changed();
    EXPECT_NEAR(get("scale"), 2000.0 * 1000 / 20 / 25.4, 1e-6);
    // Mode 1: the page follows the contents at the new scale, borders included.
    load(2000, 1000, 1, 10, 10, 10000, 1);
    fields.texts["scale"] = "20000";
    model.page_scale_changed();
    EXPECT_NEAR(get("width"), 2000 / 20000.0 * 39.37007874015748 + 2, 1e-9);
    EXPECT_NEAR(get("height"), 1000 / 20000.0 * 39.37007874015748 + 2, 1e-9);
    // Mode 1: a page size change does nothing.
    fields.texts["page_width"] = "5 in";
    model.page_size_changed();
    EXPECT_EQ(get("width"), 5);
    EXPECT_NEAR(get("scale"), 20000, 1e-9);
    // Mode 2: a scale that fits moves the contents to the top-left corner.
    load(2000, 1000, 2, 10, 10, 0);
    fields.texts["scale"] = "10000";
    model.page_scale_changed();
    double cw, ch;
    model.page_content_size(&cw, &ch);
    EXPECT_EQ(get("left"), 0);
    EXPECT_EQ(get("top"), 0);
    EXPECT_NEAR(get("right"), 10 - cw, 1e-9);
    EXPECT_NEAR(get("bottom"), 10 - ch, 1e-9);
    // Mode 3: a mode change to 1 clears the borders.
    load(2000, 1000, 3, 10, 10, 0, 1);
    model.page_mode_changed(1);
    EXPECT_EQ(get("top"), 0);
    EXPECT_EQ(get("left"), 0);
    // A zero scale is refused with its warning.
    load(2000, 1000, 2, 10, 10, 5000);
    fields.texts["scale"] = "0";
    model.page_scale_changed();
    ASSERT_FALSE(fields.warnings.empty());
    EXPECT_EQ(fields.warnings.back(), "Invalid Scale <= 0\nPlease Try Again");
    // An invalid page dimension.
    fields.texts["page_height"] = "0";
    model.page_size_changed();
    EXPECT_EQ(fields.warnings.back(),
              "An invalid page dimension has been entered, please try again.");
}

TEST_F(PageModelTest, BorderNoticeChoices) {
    // Mode 2, a top border too large for the contents: "Zero" gives top = H - ch, bottom 0;
    // "Center" splits the room.
    for (int answer : {2, 1}) {
        load(2000, 1000, 2, 10, 10, 2000 * 1000 / 10 / 25.4 / 1000 * 1000);
        double cw, ch;
        model.page_content_size(&cw, &ch);
        fields.answers = {answer};
        fields.texts["border_top"] = "9 in";
        model.border_change_notify(0);
        ASSERT_FALSE(fields.notices.empty());
        EXPECT_EQ(fields.notices.back(), "Border Specified is Too Large\nYou May Either Center "
                                         "the Contents\nor Set the Opposite Border to Zero|"
                                         "Center|Zero");
        if (answer == 2) {
            EXPECT_NEAR(get("top"), 10 - ch, 1e-9);
            EXPECT_NEAR(get("bottom"), 0, 1e-9);
        } else {
            EXPECT_NEAR(get("top"), (10 - ch) / 2, 1e-9);
            EXPECT_NEAR(get("bottom"), (10 - ch) / 2, 1e-9);
        }
    }
    // An invalid border code warns and changes nothing.
    double t = 1, b = 2, l = 3, r = 4;
    model.page_border_adjust(4, 10, 10, 1, 1, &t, &b, &l, &r);
    EXPECT_EQ(fields.warnings.back(), "page_border_adjust: passed invalid border");
    EXPECT_EQ(t + b + l + r, 10);
}

TEST_F(PageModelTest, InvalidScaleNoticeChoices) {
    // Mode 3 with a scale too large for the page: choice 1 takes the maximum scale.
    load(2000, 1000, 3, 10, 10);
    const double max = model.page_max_scale();
    model.page_set_scale(1000);
    fields.answers = {1};
    model.page_fix_borders();
    ASSERT_EQ(fields.notices.size(), 1u);
    char first[64];
    snprintf(first, sizeof first, "|1: %.2lf|2: 1000.00", max);
    EXPECT_NE(fields.notices.back().find(first), std::string::npos) << fields.notices.back();
    EXPECT_NEAR(get("scale"), max, 1e-6);
    // Choice 2 keeps the previous scale only where the mode leaves it free: mode 3 refits.
    model.page_set_scale(1000);
    fields.answers = {2};
    model.page_fix_borders();
    EXPECT_NEAR(get("scale"), max, 1e-6);
    // Within 0.1 %: the smaller of the two without a notice.
    model.page_set_scale(max * 0.9995);
    model.page_fix_borders();
    EXPECT_EQ(fields.notices.size(), 2u);
    EXPECT_NEAR(get("scale"), max * 0.9995, 1e-6);
}

TEST_F(PageModelTest, ContentsThatFitAtNoScaleAskOnce) {
    // Ground sizes beyond any scale: the maximum scale does not fit either, and choosing it
    // must not ask again and again.
    load(1e308, 1e308, 3, 10, 10);
    model.page_set_scale(1000);
    fields.answers = {1, 1, 1, 1};
    model.page_fix_borders();
    EXPECT_EQ(fields.notices.size(), 1u);
    EXPECT_TRUE(std::isfinite(model.state.scale));
    EXPECT_TRUE(std::isfinite(model.state.max_scale));
}

TEST_F(PageModelTest, ApplyWritesThePageAndItsExtents) {
    load(2000, 1000, 3, 10, 10);
    model.page_fix_borders();
    Algorithm *target = nullptr;
    ASSERT_EQ(df_algorithm(&target), 0);
    model.pagesize_apply(target);
    const PageSize &p = target->pagesize;
    EXPECT_EQ(p.PageConstraint, 3);
    EXPECT_NEAR(p.PageWidth, 10, 1e-9);
    EXPECT_NEAR(p.BottomBorder, 5, 1e-9);
    EXPECT_NEAR(p.Scale, 2000.0 * 1000 / 10 / 25.4, 1e-6);
    // RAW: y grows downwards, so the bottom border moves the page's bottom-right y down.
    EXPECT_NEAR(p.PageExtents.BottomRightCorner.y, 1000 + p.Scale * 5 / 39.37007874015748, 1e-6);
    ef_algorithm(target);
}

} // namespace

namespace {

TEST_F(PageModelTest, FitToHardcopyTakesTheDevicePage) {
    // A sheet device: 2400 x 3300 dots at 300 dpi is 8 x 11 in; mode 0 refits the scale.
    load(2000, 1000, 0, 10, 10);
    fields.has_device = true;
    fields.device.DotsPerInchAcross = fields.device.DotsPerInchDown = 300;
    fields.device.MaximumDotsAcross = 2400;
    fields.device.MaximumDotsDown = 3300;
    model.page_standard_chosen(PAGE_STANDARD_FIT_TO_HARDCOPY);
    EXPECT_DOUBLE_EQ(get("width"), 8);
    EXPECT_DOUBLE_EQ(get("height"), 11);
    EXPECT_NEAR(get("scale"), 2000 / (8 * 0.0254), 1e-6);
    // A roll device (no page length): the height follows the contents' aspect.
    load(2000, 1000, 3, 10, 10);
    fields.device.MaximumDotsDown = 0;
    model.page_fit_to_hardcopy();
    EXPECT_DOUBLE_EQ(get("width"), 8);
    EXPECT_DOUBLE_EQ(get("height"), 4);
    // Mode 1 and a missing device change nothing.
    load(2000, 1000, 1, 10, 10, 10000);
    const double page_width = get("width");
    model.page_fit_to_hardcopy();
    EXPECT_EQ(get("width"), page_width);
    load(2000, 1000, 0, 10, 10);
    fields.has_device = false;
    model.page_fit_to_hardcopy();
    EXPECT_EQ(get("width"), 10);
}

TEST_F(PageModelTest, ContentsFromTheWindowAndSnapshot) {
    // A window whose page constraint is None shows its view: the view becomes the contents.
    load(2000, 1000, 0, 10, 10, 0, 1);
    fields.has_window = true;
    fields.window_tl = {0, 0, 0};
    fields.window_br = {50, 50, 0};
    fields.view_tl = {100, 200, 0};
    fields.view_br = {600, 700, 0};
    model.page_contents_from_zoom();
    const Extents &e = model.working()->pagesize.ContentExtents;
    EXPECT_EQ(e.TopLeftCorner.x, 100);
    EXPECT_EQ(e.BottomRightCorner.y, 700);
    EXPECT_EQ(fields.texts["extents_tl_x"], "100.000");
    EXPECT_EQ(fields.texts["extents_br_y"], "700.000");
    EXPECT_EQ(get("top"), 0);
    EXPECT_EQ(get("left"), 0);
    // A window in the layout view of a constrained page keeps its own corners.
    fields.window_constraint = 3;
    fields.window_page_view = 1;
    model.page_contents_from_zoom();
    EXPECT_EQ(model.working()->pagesize.ContentExtents.BottomRightCorner.x, 50);
    // Not in mode 0: nothing; the snapshot works in any mode.
    load(2000, 1000, 2, 10, 10);
    model.page_contents_from_zoom();
    EXPECT_EQ(model.working()->pagesize.ContentExtents.BottomRightCorner.x, 2000);
    model.page_snapshot();
    EXPECT_EQ(model.working()->pagesize.ContentExtents.BottomRightCorner.x, 50);
    // Without a window nothing changes.
    fields.has_window = false;
    load(2000, 1000, 0, 10, 10);
    model.page_contents_from_zoom();
    EXPECT_EQ(model.working()->pagesize.ContentExtents.BottomRightCorner.x, 2000);
    Dscoord tl, br;
    fields.texts["extents_tl_x"] = "12.5";
    fields.texts["extents_tl_y"] = "x";
    model.pagesize_read_extents(&tl, &br);
    EXPECT_EQ(tl.x, 12.5);
    EXPECT_EQ(tl.y, 0);
}

TEST_F(PageModelTest, BackgroundColourAndPrintMode) {
    load(2000, 1000, 0, 10, 10);
    EXPECT_TRUE(fields.toggles["default_color"]);
    EXPECT_EQ(fields.colour[0], 0);
    // A light colour draws a black stipple, a dark one a white stipple.
    model.background_colour_chosen(65535, 65535, 0);
    Algorithm *w = model.working();
    EXPECT_FALSE(fields.toggles["default_color"]);
    EXPECT_EQ(w->BackGroundColourSet, 1);
    EXPECT_EQ(w->BackGroundColour[0], 255);
    EXPECT_EQ(w->BackGroundColour[2], 0);
    EXPECT_EQ(w->StippleColour24[0], 0); // (77 + 150) * 255 / 256 = 226
    model.background_colour_chosen(0, 32896,
                                   65535); // 0, 128, 255: (150 * 128 + 29 * 255) / 256 = 103
    EXPECT_EQ(w->BackGroundColour[1], 128);
    EXPECT_EQ(w->StippleColour24[1], 255);
    Algorithm *target = nullptr;
    ASSERT_EQ(df_algorithm(&target), 0);
    model.pagesize_apply(target);
    EXPECT_EQ(target->BackGroundColourSet, 1);
    EXPECT_EQ(target->BackGroundColour[2], 255);
    ef_algorithm(target);
    model.default_colour_notify();
    EXPECT_TRUE(fields.toggles["default_color"]);
    EXPECT_EQ(w->BackGroundColourSet, 0);
    EXPECT_EQ(w->BackGroundColour[1], 0);
    EXPECT_EQ(w->StippleColour24[0], 255);
    // A loaded colour shows in the chooser, bytes widened to 16 bits.
    alg->BackGroundColourSet = 1;
    alg->BackGroundColour[0] = 51;
    model.pagesize_load_alg(alg);
    EXPECT_FALSE(fields.toggles["default_color"]);
    EXPECT_EQ(fields.colour[0], 51 * 257);
    // A view change brings the window's colour in.
    Algorithm *window = nullptr;
    ASSERT_EQ(df_algorithm(&window), 0);
    window->BackGroundColour[1] = 255;
    model.page_window_background(window);
    EXPECT_EQ(model.working()->BackGroundColour[1], 255);
    EXPECT_EQ(fields.colour[1], 65535);
    ef_algorithm(window);
    model.state.scale = 5;
    model.reset_state();
    EXPECT_EQ(model.state.pc_printing, 1);
    EXPECT_EQ(model.state.scale, 20000);
}

} // namespace
