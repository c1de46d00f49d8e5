// The print window's size arithmetic: size texts, entries back to the width, fit to page, the
// stereo page limit and the page count.
#include "output_size.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ksmhe;

namespace {

// An algorithm 1000 m wide, 8 in page width, on a 300 dpi device 2400 dots across and with no
// length limit.
SizeContext context() {
    SizeContext c;
    c.have_algorithm = true;
    c.extent_w = 1000.0;
    c.extent_h = 1000.0;
    c.page_width = 8.0;
    c.have_device = true;
    c.max_across = 2400;
    c.max_down = 0;
    c.dpi_across = c.dpi_down = 300.0;
    return c;
}

} // namespace

TEST(OutputSize, TextsOfOneWidth) {
    struct Case {
        const char *what;
        double w;
        bool millimetres, landscape;
        double extent_w;
        SizeTexts expected; // empty members are not compared
    };
    const Case cases[] = {
        {"inches", 8.0, false, false, 1000.0, {"8.00 in", "8.00 in", "100%", "", "1.000", "1.000"}},
        {"millimetres", 8.0, true, false, 1000.0, {"203.20 mm", "203.20 mm", "", "", "", ""}},
        {"half the page width", 4.0, false, false, 1000.0, {"", "", "50%", "", "", ""}},
        {"portrait scale rounds", 3.9, false, false, 1000.0, {"", "", "", "10,095", "", ""}},
        {"landscape scale truncates", 3.9, false, true, 1000.0, {"", "", "", "10,094", "", ""}},
        {"huge scale", 1.0, false, false, 1.0e12, {"", "", "", "100,000,000", "", ""}},
        {"pages across", 10.0, false, false, 1000.0, {"", "", "", "", "1.250", "1.000"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        SizeContext c = context();
        c.millimetres = k.millimetres;
        c.landscape = k.landscape;
        c.extent_w = c.extent_h = k.extent_w;
        const SizeTexts t = size_texts(c, k.w);
        const std::pair<const std::string *, const std::string *> pairs[] = {
            {&t.width, &k.expected.width},
            {&t.height, &k.expected.height},
            {&t.zoom, &k.expected.zoom},
            {&t.scale, &k.expected.scale},
            {&t.pages_across, &k.expected.pages_across},
            {&t.pages_down, &k.expected.pages_down}};
        for (auto [got, want] : pairs)
            if (!want->empty())
                EXPECT_EQ(*got, *want);
    }
}

TEST(OutputSize, LandscapeRunsTheWidthAlongThePageLength) {
    SizeContext c = context();
    c.landscape = true;
    c.extent_h = 500.0; // half as high
    c.max_down = 3000;
    const SizeTexts t = size_texts(c, 10.0);
    EXPECT_EQ(t.pages_down, "1.000");   // 10 in of 10 in
    EXPECT_EQ(t.pages_across, "0.625"); // 5 in of 8 in
    EXPECT_EQ(t.height, "5.00 in");
}

TEST(OutputSize, EntriesBackToTheWidth) {
    SizeContext c = context();
    c.extent_h = 2000.0; // twice as high as wide
    c.max_down = 3000;
    EXPECT_DOUBLE_EQ(width_from_entry(c, SizeItem::width, 4.72), 4.72);
    EXPECT_DOUBLE_EQ(width_from_entry(c, SizeItem::height, 10.0), 5.0);
    EXPECT_DOUBLE_EQ(width_from_entry(c, SizeItem::pages_across, 1.25), 10.0);
    EXPECT_DOUBLE_EQ(width_from_entry(c, SizeItem::pages_down, 1.0), 5.0);
    c.landscape = true;
    EXPECT_DOUBLE_EQ(width_from_entry(c, SizeItem::pages_across, 1.0), 4.0);
    EXPECT_DOUBLE_EQ(width_from_entry(c, SizeItem::pages_down, 1.0), 10.0);
    // Zero and negative entries give the page width, without an algorithm 8.5.
    for (SizeItem item :
         {SizeItem::width, SizeItem::height, SizeItem::pages_across, SizeItem::pages_down}) {
        EXPECT_DOUBLE_EQ(width_from_entry(c, item, 0.0), 8.0);
        EXPECT_DOUBLE_EQ(width_from_entry(c, item, -3.0), 8.0);
    }
    SizeContext none;
    EXPECT_DOUBLE_EQ(width_from_entry(none, SizeItem::width, 0.0), 8.5);
    // Zoom and scale texts.
    EXPECT_DOUBLE_EQ(width_from_zoom_text(c, "50%"), 4.0);
    EXPECT_NEAR(width_from_scale_text(c, "10095"), 3.9, 0.001);
    EXPECT_DOUBLE_EQ(width_from_scale_text(c, "0"), 8.0);
    EXPECT_DOUBLE_EQ(width_from_zoom_text(c, "abc"), 8.0);
}

TEST(OutputSize, FitToPage) {
    SizeContext c = context();
    c.max_down = 3000; // an 8 by 10 in page
    c.extent_h = 2000.0;
    EXPECT_DOUBLE_EQ(fit_to_page(c, true, 3.0), 5.0);
    c.extent_h = 500.0;
    EXPECT_DOUBLE_EQ(fit_to_page(c, true, 3.0), 8.0);
    c.landscape = true; // the page is not turned here
    EXPECT_DOUBLE_EQ(fit_to_page(c, true, 3.0), 8.0);
    // No length limit: the page width, in landscape scaled by the picture's shape.
    c.max_down = 0;
    EXPECT_DOUBLE_EQ(fit_to_page(c, true, 3.0), 16.0);
    c.landscape = false;
    EXPECT_DOUBLE_EQ(fit_to_page(c, true, 3.0), 8.0);
    // Off: the algorithm's page width, or the width kept by the device set-up's form.
    c.page_width = 6.0;
    EXPECT_DOUBLE_EQ(fit_to_page(c, false, 3.0), 6.0);
    EXPECT_DOUBLE_EQ(fit_to_page(c, false, 3.0, true), 3.0);
}

TEST(OutputSize, ItemsThePictureAllows) {
    SizeContext c = context();
    EXPECT_TRUE(zoom_available(c));
    EXPECT_TRUE(scale_available(c));
    for (int constraint : {1, 2, 3}) {
        c.page_constraint = constraint;
        EXPECT_TRUE(zoom_available(c));
        EXPECT_FALSE(scale_available(c));
    }
    c.page_constraint = 0;
    c.planimetric = false;
    EXPECT_FALSE(zoom_available(c));
    EXPECT_FALSE(scale_available(c));
}

TEST(OutputSize, StereoLimitAndPageCount) {
    SizeContext c = context();
    double w = 12.0;
    EXPECT_TRUE(stereo_page_limit(c, w));
    EXPECT_DOUBLE_EQ(w, 8.0);
    w = 8.0; // exactly one page
    EXPECT_FALSE(stereo_page_limit(c, w));
    c.single_page = true;
    w = 12.0;
    EXPECT_FALSE(stereo_page_limit(c, w));
    EXPECT_DOUBLE_EQ(w, 12.0);
    EXPECT_STREQ(kStereoLimitNotice, "Stereo output is limited to one page per image");

    c = context();
    c.max_down = 3000;
    EXPECT_EQ(page_count(c, 3000, 3000), 2);
    EXPECT_EQ(page_count(c, 2400, 3000), 1);
    EXPECT_EQ(page_count(c, 4801, 6001), 9);
    c.single_page = true;
    EXPECT_EQ(page_count(c, 4801, 6001), 1);
}

TEST(OutputSize, WindowStateThroughItsHandlers) {
    OutputSizeState s;
    std::vector<double> grids;
    s.recompute_grid = [&](double w) { grids.push_back(w); };
    // Without an algorithm nothing is shown.
    s.start(0.0, false);
    EXPECT_TRUE(s.view().texts.width.empty());
    EXPECT_FALSE(s.view().size_items);

    SizeContext c = context();
    c.max_down = 3000; // an 8 by 10 in page
    c.extent_h = 2000.0;
    s.context() = c;
    grids.clear();
    s.start(0.0, false); // no width given: the page width
    EXPECT_DOUBLE_EQ(s.width(), 8.0);
    EXPECT_TRUE(s.view().size_items);
    EXPECT_TRUE(s.view().zoom_items);
    EXPECT_TRUE(s.view().scale_items);
    EXPECT_EQ(s.view().texts.width, "8.00 in");
    EXPECT_EQ(s.view().texts.height, "16.00 in");
    EXPECT_EQ(grids, std::vector<double>{8.0});

    s.edit(SizeItem::width, 12.0 / 2.54); // "12 cm"
    EXPECT_EQ(s.view().texts.width, "4.72 in");
    s.edit(SizeItem::width, 0.0);
    EXPECT_DOUBLE_EQ(s.width(), 8.0);
    {
        OutputSizeState::Hold hold(s); // the window writing its own items
        s.edit(SizeItem::width, 3.0);
        s.edit_zoom("10%");
        s.edit_scale("500");
    }
    EXPECT_DOUBLE_EQ(s.width(), 8.0);

    // Fit to page, then a zoom entry switches it off.
    grids.clear();
    s.set_fit(true);
    EXPECT_DOUBLE_EQ(s.width(), 5.0);
    EXPECT_TRUE(s.view().page_from);
    EXPECT_EQ(grids, std::vector<double>{5.0});
    s.edit_zoom("50%");
    EXPECT_FALSE(s.fit());
    EXPECT_FALSE(s.view().page_from);
    EXPECT_DOUBLE_EQ(s.width(), 4.0);
    EXPECT_EQ(s.view().texts.zoom, "50%");
    s.set_fit(true);
    s.edit_scale("10095");
    EXPECT_FALSE(s.fit());
    EXPECT_NEAR(s.width(), 3.9, 0.001);

    // The device set-up's form keeps the width when off and recomputes no grid.
    grids.clear();
    s.fit_keeping_width(false);
    EXPECT_NEAR(s.width(), 3.9, 0.001);
    s.fit_keeping_width(true);
    EXPECT_DOUBLE_EQ(s.width(), 5.0);
    EXPECT_TRUE(grids.empty());
    s.set_fit(false); // the toggle itself: the page width
    EXPECT_DOUBLE_EQ(s.width(), 8.0);

    // A new algorithm: its page width, or with fit on the fitted width; a page constraint
    // takes the scale away, a 3-D view zoom and scale.
    c.page_width = 6.0;
    c.page_constraint = 2;
    s.open_algorithm(c);
    EXPECT_DOUBLE_EQ(s.width(), 6.0);
    EXPECT_FALSE(s.view().scale_items);
    EXPECT_TRUE(s.view().texts.scale.empty());
    EXPECT_TRUE(s.view().zoom_items);
    c.page_constraint = 0;
    c.planimetric = false;
    c.extent_h = 500.0;
    s.set_fit(true);
    s.open_algorithm(c);
    EXPECT_DOUBLE_EQ(s.width(), 8.0);
    EXPECT_FALSE(s.view().zoom_items);

    // The stereo check: 12 in on 2400 dots at 300 dpi becomes 8 in.
    s.edit(SizeItem::width, 12.0);
    EXPECT_TRUE(s.stereo_limit());
    EXPECT_EQ(s.view().texts.width, "8.00 in");
    EXPECT_FALSE(s.stereo_limit());
}
