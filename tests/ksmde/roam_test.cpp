// Moving a window's view: a roam drag against GDAL's reading of the fixture cut with netpbm,
// tiles kept across the roam, a zoom drag undone through the zoom history, the history ring,
// refused zoom steps, geolinked windows and the coordinate conversions against gdaltransform.

#include "test_driver.h"

#include "engine_internal.h"

#include "kestrum/records/algorithm.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kestrum_test::data_path;
using kestrum_test::TempDir;

Dscoord pt(double x, double y) {
    Dscoord c{};
    c.x = x;
    c.y = y;
    return c;
}

std::vector<std::pair<int, int>> g_geolink_calls; // (window number, mode)
KSMroam_info *g_windows[2];

void on_geolink(KSMroam_info *r, int mode) {
    g_geolink_calls.push_back({r == g_windows[0] ? 0 : r == g_windows[1] ? 1 : -1, mode});
}

std::vector<long> g_errors; // codes * 100 + number
void on_error(int code, KSMroam_info *, const char *, long number) {
    g_errors.push_back(code * 100L + number);
}

class Roam : public ::testing::Test {
  protected:
    void SetUp() override {
        ksmde_test::define_test_driver();
        KSMroam_register_callback(ROAMCB_GEOLINK, reinterpret_cast<KSMroam_callback>(on_geolink));
        KSMroam_register_callback(ROAMCB_ERROR, reinterpret_cast<KSMroam_callback>(on_error));
        g_geolink_calls.clear();
        g_errors.clear();
        g_windows[0] = g_windows[1] = nullptr;
    }
    void TearDown() override {
        for (KSMroam_info *r : windows)
            KSMroam_destroy_info(r);
        for (Algorithm *a : algs)
            ef_algorithm(a);
        ksmde_test::clear_callbacks();
    }
    // A window on rgb.alg showing the dataset cells from (x0, y0) to (x1, y1).
    KSMroam_info *open(ksmde_test::TestCanvas &c, double x0, double y0, double x1, double y1) {
        Algorithm *alg = nullptr;
        EXPECT_EQ(eg_algorithm(&alg, data_path("ksmde/rgb.alg").c_str()), 0);
        alg->TopLeftCorner = pt(x0, y0);
        alg->BottomRightCorner = pt(x1, y1);
        algs.push_back(alg);
        KSMroam_info *r =
            KSMroam_create_info(&c.canvas, 0, 0, 0, 0, c.image.width(), c.image.height(), alg);
        if (r != nullptr)
            windows.push_back(r);
        return r;
    }
    // Polls until nothing is queued, nothing is busy and the picture has stopped changing. The
    // queues and the tiles' states are the worker's too: they are read under the window's lock.
    static void settle(KSMroam_info *r) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            KSMroam_poll(r);
            KSMroam_lock(r);
            const bool queued = r->queues[ROAM_PRIORITY_VISIBLE].count > 0 ||
                                r->finished.count > 0 || r->dropped.count > 0;
            bool pending = false;
            for (tilenode *t = r->grid.first; t != nullptr; t = t->next)
                pending = pending || KSMroam_get_tile_state(reinterpret_cast<KSMroam_tile *>(t)) ==
                                         ROAM_TILE_SPOOLED;
            const bool near = r->queues[ROAM_PRIORITY_NEAR].count > 0;
            KSMroam_unlock(r);
            if (!queued && !r->raster_busy && (!pending || !near))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int i = 0; i < 5; i++)
            KSMroam_poll(r);
    }
    // GDAL's reading of the whole fixture as PPM, cut with netpbm when a window is given.
    static std::string reference(const TempDir &dir, const std::string &cut) {
        const std::string ref = dir.file("ref.ppm");
        int status = -1;
        kestrum_test::command_output(
            "gdal_translate -q -of PNM '" + data_path("ksmde/rgb") + "' '" + ref + "'", status);
        EXPECT_EQ(status, 0);
        if (cut.empty())
            return kestrum_test::read_file(ref);
        const std::string out = dir.file("cut.ppm");
        kestrum_test::command_output("pamcut " + cut + " '" + ref + "' > '" + out + "'", status);
        EXPECT_EQ(status, 0);
        return kestrum_test::read_file(out);
    }
    std::vector<KSMroam_info *> windows;
    std::vector<Algorithm *> algs;
};

// Queue id of every drawn tile by its grid position.
std::map<std::pair<int, int>, uint32_t> drawn_tiles(KSMroam_info *r) {
    std::map<std::pair<int, int>, uint32_t> out;
    KSMroam_lock(r);
    for (tilenode *t = r->grid.first; t != nullptr; t = t->next) {
        auto *tile = reinterpret_cast<KSMroam_tile *>(t);
        if (KSMroam_get_tile_state(tile) == ROAM_TILE_DRAWN)
            out[{t->column, t->row}] = tile->queue_id;
    }
    KSMroam_unlock(r);
    return out;
}

TEST_F(Roam, DragShowsTheCutOfGdalsPictureAndKeepsEveryDrawnTile) {
    ksmde_test::TestCanvas c(192, 160);
    KSMroam_info *r = open(c, 0, 0, 192, 160);
    ASSERT_NE(r, nullptr);
    settle(r);
    TempDir dir;
    ASSERT_TRUE(ksmde_test::ppm_of(c.image) == reference(dir, "-left 0 -top 0 -width 192 "
                                                              "-height 160"));
    const auto before = drawn_tiles(r);
    const uint32_t generation = r->generation;

    KSMroam_start_roam(r, 100, 100);
    KSMroam_do_roam(r, 70, 80); // two steps of one drag
    KSMroam_do_roam(r, 36, 68);
    KSMroam_end_roam(r, 36, 68);
    EXPECT_EQ(r->offset.x, -64);
    EXPECT_EQ(r->offset.y, -32);
    EXPECT_EQ(r->generation, generation + 2);
    EXPECT_EQ(r->drag_kind, ROAM_DRAG_NONE);
    settle(r);
    EXPECT_TRUE(ksmde_test::ppm_of(c.image) ==
                reference(dir, "-left 64 -top 32 -width 192 -height 160"))
        << "the roamed picture differs from pamcut of GDAL's";
    // A tile drawn before the roam and still in the grid was not queued again.
    const auto after = drawn_tiles(r);
    int kept = 0;
    for (const auto &[position, id] : before) {
        auto it = after.find(position);
        if (it == after.end())
            continue;
        kept++;
        EXPECT_EQ(it->second, id) << "tile " << position.first << "," << position.second
                                  << " was rendered again";
    }
    EXPECT_GE(kept, 4);
    // The view extents follow: the window now starts at dataset cell (64, 32).
    EXPECT_NEAR(r->alg->TopLeftCorner.x, 64, 1e-9);
    EXPECT_NEAR(r->alg->TopLeftCorner.y, 32, 1e-9);

    // A step that leaves the offset where it is changes nothing.
    KSMroam_start_roam(r, 0, 0);
    const uint32_t g2 = r->generation;
    KSMroam_do_roam(r, 0, 0);
    EXPECT_EQ(r->generation, g2);
    KSMroam_end_roam(r, 0, 0);
}

TEST_F(Roam, ZoomDragIsUndoneExactlyByTheZoomHistory) {
    ksmde_test::TestCanvas c(320, 256);
    KSMroam_info *r = open(c, 0, 0, 320, 256);
    ASSERT_NE(r, nullptr);
    settle(r);
    const std::string first = ksmde_test::ppm_of(c.image);
    const Dscoord tl = r->alg->TopLeftCorner, br = r->alg->BottomRightCorner;

    KSMroam_start_zoom(r, 50, 100);
    KSMroam_do_zoom(r, 50, 120);
    EXPECT_NEAR(r->grid_scale, std::pow(1.01, 20), 1e-12);
    EXPECT_EQ(r->zoom_factor, r->grid_scale);
    KSMroam_do_zoom(r, 50, 130);
    KSMroam_end_zoom(r, 50, 130);
    EXPECT_EQ(r->grid_scale, 1.0);
    EXPECT_EQ(r->zoom_factor, 1.0);
    settle(r);
    // Zoomed in by 1.01^30 about the centre: the view is smaller than the dataset.
    const double w = r->alg->AdjustedBottomRight.x - r->alg->TopLeftCorner.x;
    EXPECT_NEAR(w, 320 / std::pow(1.01, 30), 1.0);
    EXPECT_FALSE(ksmde_test::ppm_of(c.image) == first);

    EXPECT_EQ(KSMroam_get_zoom_history(r), 0);
    settle(r);
    EXPECT_EQ(r->alg->TopLeftCorner.x, tl.x);
    EXPECT_EQ(r->alg->TopLeftCorner.y, tl.y);
    EXPECT_EQ(r->alg->BottomRightCorner.x, br.x);
    EXPECT_EQ(r->alg->BottomRightCorner.y, br.y);
    EXPECT_TRUE(ksmde_test::ppm_of(c.image) == first) << "the first picture did not come back";
    EXPECT_EQ(KSMroam_get_zoom_history(r), -1);
}

TEST_F(Roam, ZoomStepsAreBoundedAndHistoryRingHoldsFortyNine) {
    ksmde_test::TestCanvas c(128, 128);
    KSMroam_info *r = open(c, 0, 0, 128, 128);
    ASSERT_NE(r, nullptr);
    // A zoom far upwards stops at the smallest scale.
    KSMroam_start_zoom(r, 0, 100000);
    KSMroam_do_zoom(r, 0, 0);
    EXPECT_EQ(r->grid_scale, 1e-5);
    // A step whose limits would pass 2^28 - 1 is refused.
    const KSMroam_rect limits = r->abs_limits;
    r->abs_limits.right = 1000;
    KSMroam_do_zoom(r, 0, 1500);
    EXPECT_NEAR(r->grid_scale / (1e-5 * std::pow(1.01, 1500)), 1.0, 1e-9) << "step refused";
    const double kept = r->grid_scale;
    KSMroam_do_zoom(r, 0, 3500); // 1000 x 1.01^2000 times more passes the bound
    EXPECT_EQ(r->grid_scale, kept);
    EXPECT_EQ(r->zoom_anchor.y, 1500);
    r->abs_limits = limits;
    KSMroam_end_zoom(r, 0, 0);

    // A fresh ring: nothing to get.
    r->history_index = r->history_oldest = 0;
    EXPECT_EQ(KSMroam_get_zoom_history(r), -1);
    for (int i = 0; i < 50; i++) {
        r->alg->TopLeftCorner = pt(i, 0);
        r->alg->BottomRightCorner = pt(i + 64, 64);
        KSMroam_put_zoom_history(r);
    }
    for (int i = 49; i >= 1; i--) {
        ASSERT_EQ(KSMroam_get_zoom_history(r), 0) << i;
        EXPECT_EQ(r->alg->TopLeftCorner.x, i);
    }
    EXPECT_EQ(KSMroam_get_zoom_history(r), -1);
    EXPECT_EQ(KSMroam_get_zoom_history(nullptr), -1);
}

TEST_F(Roam, VirtualAreaGrowsOnTheSideComingIntoViewWithinItsBorder) {
    ksmde_test::TestCanvas c(128, 128);
    KSMroam_info *r = open(c, 0, 0, 128, 128);
    ASSERT_NE(r, nullptr);
    const KSMroam_global_info *g = KSMroam_get_global_info();
    const KSMroam_zone start = r->varea;
    r->roam_step = {5, -5};
    KSMroam_update_varea(r, 1);
    EXPECT_EQ(r->varea.left, start.left - 64);
    EXPECT_EQ(r->varea.bottom, start.bottom + 64);
    EXPECT_EQ(r->varea.right, start.right);
    EXPECT_EQ(r->varea.top, start.top);
    for (int i = 0; i < 100; i++)
        KSMroam_update_varea(r, 1);
    EXPECT_EQ(r->varea.left, -g->max_varea_border);
    EXPECT_EQ(r->varea.bottom, 128 + g->max_varea_border);
    // Without the grow flag nothing grows.
    r->roam_step = {-5, 5};
    KSMroam_update_varea(r, 0);
    EXPECT_EQ(r->varea.right, start.right);
    EXPECT_EQ(r->varea.top, start.top);
    // The image rectangle stays inside the datasets' limits.
    EXPECT_GE(r->image_rect.left, r->abs_limits.left);
    EXPECT_LE(r->image_rect.right, r->abs_limits.right);
}

// Extents a thousandth of a cell wide, a million cells beside the data across or down: there the
// data lies beyond the display positions' reach (2^29 window pixels), and the grid is fitted over
// the view alone. Along the other axis the view lies inside the data and the grid still grows to
// the outer zone and its margin.
TEST_F(Roam, TilesCoverOnlyTheViewWhenTheDataLiesOutOfReach) {
    struct Case {
        const char *name;
        double x, y; // top-left of the view, cells
        bool far_across;
    };
    const Case cases[] = {
        {"data to the right", -1e6, 100, true},
        {"data below", 100, -1e6, false},
    };
    ksmde_test::TestCanvas c(128, 128);
    KSMroam_info *r = open(c, 0, 0, 128, 128);
    ASSERT_NE(r, nullptr);
    const int needed = (128 + 1024) / 64; // strips that span the outer zone and its margin
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        r->alg->TopLeftCorner = pt(k.x, k.y);
        r->alg->BottomRightCorner = pt(k.x + 1e-3, k.y + 1e-3);
        KSMroam_update_algorithm(r, r->alg);
        const int beside = k.far_across ? r->grid.columns : r->grid.rows;
        const int inside = k.far_across ? r->grid.rows : r->grid.columns;
        EXPECT_EQ(beside, 1);
        EXPECT_GE(inside, needed);
        EXPECT_LE(inside, needed + 2);
    }
}

TEST_F(Roam, MovesAndResizesOfTheWindowRederiveTheExtentsByMode) {
    struct Case {
        const char *name;
        int mode;
        bool automatic;
        int x, y, width, height;
        double tlx, tly, brx, bry;
    };
    const Case cases[] = {
        {"pure move in mode 1 keeps the view", 1, false, 40, 30, 128, 128, 0, 0, 128, 128},
        {"resize in mode 1 keeps the scale", 1, false, 0, 0, 192, 160, 0, 0, 192, 160},
        {"move in mode 3 shows what lies under the window", 3, false, 40, 30, 128, 128, 40, 30, 168,
         158},
        {"automatic resize fits the old view", 1, true, 0, 0, 256, 256, 0, 0, 128, 128},
    };
    for (const Case &k : cases) {
        ksmde_test::TestCanvas c(256, 256);
        KSMroam_info *r = open(c, 0, 0, 128, 128);
        ASSERT_NE(r, nullptr) << k.name;
        r->width = r->height = 128;
        KSMroam_setrect(r, 0, 0, 0, 0, 128, 128);
        KSMroam_update_extents(r, &r->alg->TopLeftCorner, &r->alg->BottomRightCorner);
        r->geolink = k.mode;
        if (k.automatic)
            KSMroam_setrect_auto(r, k.x, k.y, 0, 0, k.width, k.height);
        else
            KSMroam_setrect(r, k.x, k.y, 0, 0, k.width, k.height);
        EXPECT_EQ(r->width, k.width) << k.name;
        EXPECT_EQ(r->screen_pos.x, k.x) << k.name;
        EXPECT_NEAR(r->alg->TopLeftCorner.x, k.tlx, 1e-6) << k.name;
        EXPECT_NEAR(r->alg->TopLeftCorner.y, k.tly, 1e-6) << k.name;
        EXPECT_NEAR(r->alg->BottomRightCorner.x, k.brx, 1e-6) << k.name;
        EXPECT_NEAR(r->alg->BottomRightCorner.y, k.bry, 1e-6) << k.name;
    }
}

TEST_F(Roam, WindowsInModeTwoEndWithEqualCorners) {
    ksmde_test::TestCanvas a(160, 128), b(160, 128);
    KSMroam_info *r = open(a, 0, 0, 160, 128);
    KSMroam_info *s = open(b, 100, 50, 260, 178);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(s, nullptr);
    g_windows[0] = r;
    g_windows[1] = s;
    KSMroam_set_geopos_mode(r, ROAM_GEOLINK_WINDOW);
    EXPECT_EQ(r->alg->TopLeftCorner.x, 0) << "no other window in mode 2 yet";
    KSMroam_set_geopos_mode(s, ROAM_GEOLINK_WINDOW);
    EXPECT_NEAR(s->alg->TopLeftCorner.x, 0, 1e-9) << "the window linked last takes the view";
    settle(r);
    settle(s);

    KSMroam_start_roam(r, 0, 0);
    KSMroam_do_roam(r, -30, -20);
    KSMroam_do_roam(r, -41, -13);
    KSMroam_end_roam(r, -41, -13);
    EXPECT_EQ(s->drag_kind, ROAM_DRAG_NONE);
    settle(r);
    settle(s);
    EXPECT_NEAR(r->alg->TopLeftCorner.x, 41, 1e-9);
    EXPECT_NEAR(r->alg->TopLeftCorner.y, 13, 1e-9);
    EXPECT_EQ(s->alg->TopLeftCorner.x, r->alg->TopLeftCorner.x);
    EXPECT_EQ(s->alg->TopLeftCorner.y, r->alg->TopLeftCorner.y);
    EXPECT_EQ(s->alg->BottomRightCorner.x, r->alg->BottomRightCorner.x);
    EXPECT_EQ(s->alg->BottomRightCorner.y, r->alg->BottomRightCorner.y);
    EXPECT_TRUE(ksmde_test::ppm_of(a.image) == ksmde_test::ppm_of(b.image));
    ASSERT_FALSE(g_geolink_calls.empty());
    EXPECT_EQ(g_geolink_calls.back(), (std::pair<int, int>{0, ROAM_GEOLINK_WINDOW}));

    // A window left unlinked is not moved.
    KSMroam_set_geopos_mode(s, ROAM_GEOLINK_NONE);
    const Dscoord keep = s->alg->TopLeftCorner;
    KSMroam_start_roam(r, 0, 0);
    KSMroam_do_roam(r, 10, 10);
    KSMroam_end_roam(r, 10, 10);
    EXPECT_EQ(s->alg->TopLeftCorner.x, keep.x);

    // An unknown mode is reported with its number.
    KSMroam_set_geopos_mode(r, 9);
    EXPECT_EQ(g_errors, (std::vector<long>{ROAM_FAIL_GEOLINK_MODE * 100L + 9}));
    EXPECT_EQ(KSMroam_get_geopos_mode(nullptr), ROAM_GEOLINK_NONE);
}

TEST_F(Roam, WindowsInModeThreeShowOneWorldAcrossTheScreen) {
    ksmde_test::TestCanvas a(128, 128), b(128, 128);
    KSMroam_info *r = open(a, 0, 0, 128, 128);
    KSMroam_info *s = open(b, 0, 0, 128, 128);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(s, nullptr);
    KSMroam_setrect(s, 128, 0, 0, 0, 128, 128); // the second window lies right of the first
    KSMroam_set_geopos_mode(r, ROAM_GEOLINK_SCREEN);
    KSMroam_set_geopos_mode(s, ROAM_GEOLINK_SCREEN);
    EXPECT_NEAR(s->alg->TopLeftCorner.x, 128, 1e-9) << "it shows what lies under it";
    EXPECT_NEAR(s->alg->TopLeftCorner.y, 0, 1e-9);

    KSMroam_start_roam(r, 0, 0);
    KSMroam_do_roam(r, -20, -10);
    KSMroam_end_roam(r, -20, -10);
    EXPECT_NEAR(r->alg->TopLeftCorner.x, 20, 1e-9);
    EXPECT_NEAR(s->alg->TopLeftCorner.x, 148, 1e-9) << "the linked window moved as far";
    EXPECT_NEAR(s->alg->TopLeftCorner.y, 10, 1e-9);
    EXPECT_EQ(s->drag_kind, ROAM_DRAG_NONE);
}

TEST_F(Roam, OverviewDragCentresTheDetailWindowsOnThePointer) {
    ksmde_test::TestCanvas a(128, 128), b(64, 64);
    KSMroam_info *o = open(a, 0, 0, 128, 128);
    KSMroam_info *d = open(b, 0, 0, 64, 64);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(d, nullptr);
    g_windows[0] = o;
    g_windows[1] = d;
    KSMroam_set_geopos_mode(o, ROAM_GEOLINK_OVERVIEW_ROAM);
    KSMroam_start_roam(o, 0, 0);
    EXPECT_EQ(o->drag_kind, ROAM_DRAG_NONE) << "the overview itself never moves";
    KSMroam_do_roam(o, 100, 80);
    EXPECT_EQ(o->offset.x, 0);
    EXPECT_NEAR(d->alg->TopLeftCorner.x, 100 - 32, 1e-9);
    EXPECT_NEAR(d->alg->TopLeftCorner.y, 80 - 32, 1e-9);
    EXPECT_EQ(d->drag_kind, ROAM_DRAG_ROAM);
    KSMroam_end_roam(o, 100, 80);
    EXPECT_EQ(d->drag_kind, ROAM_DRAG_NONE);
    ASSERT_FALSE(g_geolink_calls.empty());
    EXPECT_EQ(g_geolink_calls.front(), (std::pair<int, int>{0, ROAM_GEOLINK_OVERVIEW_ROAM}));

    // Without a window in mode 1 a drag moves nothing and is still reported.
    KSMroam_set_geopos_mode(d, ROAM_GEOLINK_WINDOW);
    const Dscoord keep = d->alg->TopLeftCorner;
    g_geolink_calls.clear();
    KSMroam_start_roam(o, 0, 0);
    KSMroam_do_roam(o, 20, 20);
    KSMroam_end_roam(o, 20, 20);
    EXPECT_EQ(d->alg->TopLeftCorner.x, keep.x);
    EXPECT_EQ(g_geolink_calls, (std::vector<std::pair<int, int>>{{0, ROAM_GEOLINK_OVERVIEW_ROAM}}));
}

TEST_F(Roam, CoordinateToPixelAgreesWithGdaltransform) {
    ksmde_test::TestCanvas c(200, 150);
    KSMroam_info *r = open(c, 30.5, 20.25, 130.5, 95.25); // two pixels a cell
    ASSERT_NE(r, nullptr);
    KSMroam_start_roam(r, 0, 0);
    KSMroam_do_roam(r, -17, 9);
    KSMroam_end_roam(r, -17, 9);
    const Dscoord tl = r->alg->TopLeftCorner, br = r->alg->AdjustedBottomRight;
    // GDAL's pixel grid over the same view: a raster of the window's size on those corners.
    TempDir dir;
    int status = -1;
    char ullr[160];
    snprintf(ullr, sizeof ullr, "%.17g %.17g %.17g %.17g", tl.x, tl.y, br.x, br.y);
    kestrum_test::command_output("gdal_translate -q -of GTiff -outsize 200 150 -a_ullr " +
                                     std::string(ullr) + " '" + data_path("ksmde/rgb") + "' '" +
                                     dir.file("view.tif") + "'",
                                 status);
    ASSERT_EQ(status, 0);
    const std::vector<Dscoord> points = {pt(tl.x, tl.y), pt(40, 30), pt(41.3, 77.7),
                                         pt(99.99, 50.01), pt(br.x - 0.01, br.y - 0.01)};
    std::string input;
    for (const Dscoord &p : points) {
        char line[80];
        snprintf(line, sizeof line, "%.17g %.17g\n", p.x, p.y);
        input += line;
    }
    kestrum_test::write_file(dir.file("points.txt"), input);
    const std::string out = kestrum_test::command_output(
        "gdaltransform -i '" + dir.file("view.tif") + "' < '" + dir.file("points.txt") + "'",
        status);
    ASSERT_EQ(status, 0);
    std::istringstream lines(out);
    for (const Dscoord &p : points) {
        double gx = 0, gy = 0, gz = 0;
        ASSERT_TRUE(lines >> gx >> gy >> gz) << out;
        int px = -9, py = -9;
        ASSERT_EQ(KSMroam_coord_to_pixel(r, &p, &px, &py), 0);
        EXPECT_LE(std::fabs(px - gx), 0.5) << p.x << "," << p.y;
        EXPECT_LE(std::fabs(py - gy), 0.5) << p.x << "," << p.y;
        // The screen position adds the window's place; the way back lands in the same pixel.
        int sx = 0, sy = 0;
        ASSERT_EQ(KSMroam_coord_to_screen(r, &p, &sx, &sy), 0);
        Dscoord back{};
        ASSERT_EQ(KSMroam_screen_to_coord(r, sx, sy, &back), 0);
        EXPECT_LE(std::fabs(back.x - p.x), 0.5 + 1e-9);
        EXPECT_LE(std::fabs(back.y - p.y), 0.5 + 1e-9);
    }
    // Corners on one cell column or row: every conversion fails instead of dividing by zero.
    const Dscoord keep = r->alg->AdjustedBottomRight;
    for (int axis = 0; axis < 2; axis++) {
        r->alg->AdjustedBottomRight = keep;
        (axis == 0 ? r->alg->AdjustedBottomRight.x : r->alg->AdjustedBottomRight.y) =
            axis == 0 ? r->alg->TopLeftCorner.x : r->alg->TopLeftCorner.y;
        int x = 0, y = 0;
        Dscoord d{};
        EXPECT_EQ(KSMroam_coord_to_pixel(r, &tl, &x, &y), -1) << axis;
        EXPECT_EQ(KSMroam_coord_to_screen(r, &tl, &x, &y), -1) << axis;
        EXPECT_EQ(KSMroam_screen_to_coord(r, 5, 5, &d), -1) << axis;
    }
    r->alg->AdjustedBottomRight = keep;
    int x = 0, y = 0;
    EXPECT_EQ(KSMroam_coord_to_pixel(nullptr, &tl, &x, &y), -1);
}

} // namespace
