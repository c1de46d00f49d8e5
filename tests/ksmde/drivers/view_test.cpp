// Views of the fixture drawn by roam_memory at 32 bits and judged by GDAL: windows on extents at
// several scales against gdal_translate -srcwin -outsize -r nearest of the same area, a window
// roamed past the data's edges (the picture scrolled by the driver) against GDAL's reading of the
// fixture, with the background or the driver's hatch beside it, and moved by its sliders; long
// roams over a raster larger than the tile grid against GDAL's cuts; a finished zoom drag against
// a fresh window on the extents that the drag left, also when an overview's drag zooms it;
// geolinked windows showing the same ground; a window resized at its scale.

#include "ksmde/canvas.h"
#include "ksmde/roam.h"

#include "kestrum/records/algorithm.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace {

using kestrum_test::data_path;

Dscoord pt(double x, double y) {
    Dscoord c{};
    c.x = x;
    c.y = y;
    return c;
}

// GDAL's reading of the fixture's ENVI twin (or of another raster) with further gdal_translate
// options.
QImage gdal(const std::string &options, const std::string &raster = data_path("ksmde/rgb")) {
    kestrum_test::TempDir dir;
    const std::string ppm = dir.file("ref.ppm");
    int status = -1;
    const std::string out = kestrum_test::command_output(
        "gdal_translate -q -of PNM " + options + " '" + raster + "' '" + ppm + "'", status);
    EXPECT_EQ(status, 0) << out;
    QImage image;
    if (status == 0)
        image.load(QString::fromStdString(ppm), "PPM");
    return image.convertToFormat(QImage::Format_RGB32);
}

// Polls until nothing is queued, spooled or busy and the tiles of the window are drawn.
void settle(KSMroam_info *r) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        KSMroam_poll(r);
        KSMroam_lock(r);
        bool busy = r->raster_busy || r->finished.count > 0 || r->dropped.count > 0;
        for (int p = 0; p < 3; p++)
            busy = busy || r->queues[p].count > 0;
        for (tilenode *t = r->grid.first; t != nullptr && !busy; t = t->next)
            busy = KSMroam_get_tile_state(reinterpret_cast<KSMroam_tile *>(t)) == ROAM_TILE_SPOOLED;
        KSMroam_unlock(r);
        if (!busy)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 3; i++)
        KSMroam_poll(r);
}

// A window of width x height on the fixture's algorithm with the given corners.
struct View {
    Algorithm *alg = nullptr;
    QImage image;
    KSMcanvas canvas{};
    KSMroam_info *r = nullptr;
    View(int width, int height, Dscoord tl, Dscoord br,
         const std::string &algorithm = data_path("ksmde/rgb.alg"))
        : image(width, height, QImage::Format_RGB32) {
        image.fill(0xFF123456);
        canvas = KSMcanvas{"roam_memory", 32, 3, &image, 0, 0, 0, 0, nullptr, nullptr};
        EXPECT_EQ(eg_algorithm(&alg, algorithm.c_str()), 0);
        alg->TopLeftCorner = tl;
        alg->BottomRightCorner = br;
        r = KSMroam_create_info(&canvas, 0, 0, 0, 0, width, height, alg);
        EXPECT_NE(r, nullptr);
        if (r != nullptr)
            settle(r);
    }
    ~View() {
        KSMroam_destroy_info(r);
        ef_algorithm(alg);
    }
    QRgb background() const {
        return qRgb(alg->BackGroundColour[0], alg->BackGroundColour[1], alg->BackGroundColour[2]);
    }
};

// Counts the pixels that differ and reports the first few.
int differences(const QImage &got, const std::function<QRgb(int, int)> &want) {
    int wrong = 0;
    for (int y = 0; y < got.height(); y++)
        for (int x = 0; x < got.width(); x++)
            if (got.pixel(x, y) != want(x, y) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got.pixel(x, y)
                              << " instead of " << want(x, y);
    return wrong;
}

// A window at 1:1 whose top-left pixel shows dataset cell (vx, vy): the data as GDAL reads it
// and, beside the data, the background or the driver's grey-on-black hatch.
int data_differences(const View &v, const QImage &ref, int vx, int vy) {
    const QRgb bg = v.background();
    return differences(v.image, [&](int x, int y) {
        const int cx = x + vx, cy = y + vy;
        if (cx >= 0 && cy >= 0 && cx < ref.width() && cy < ref.height())
            return ref.pixel(cx, cy);
        const QRgb p = v.image.pixel(x, y);
        return p == bg || p == qRgb(128, 128, 128) || p == qRgb(0, 0, 0) ? p : bg;
    });
}

// Every view is drawn by an RGB window and by a real-time window (which keeps each tile's values
// and makes its pixels through the colour transform).
class Views : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam())
            KSMroam_enable(ROAM_FEATURE_REALTIME);
        else
            KSMroam_disable(ROAM_FEATURE_REALTIME);
    }
    void TearDown() override { KSMroam_disable(ROAM_FEATURE_REALTIME); }
};

INSTANTIATE_TEST_SUITE_P(Windows, Views, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return i.param ? "Realtime" : "Rgb";
                         });

TEST_P(Views, ExtentsShowWhatGdalNearestGivesOfTheArea) {
    struct Case {
        const char *name;
        double x, y, w, h; // the area in dataset cells, for a window of 160 x 120 pixels
    };
    const Case cases[] = {
        {"one to one inside the data", 37, 21, 160, 120},
        {"magnified twice", 100, 60, 80, 60},
        {"magnified four times at the far corner", 280, 226, 40, 30},
        {"reduced to a half", 0, 0, 320, 240},
        {"magnified by 1.25", 40, 32, 128, 96},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        View v(160, 120, pt(k.x, k.y), pt(k.x + k.w, k.y + k.h));
        ASSERT_NE(v.r, nullptr);
        char options[128];
        snprintf(options, sizeof options, "-srcwin %g %g %g %g -outsize 160 120 -r nearest", k.x,
                 k.y, k.w, k.h);
        const QImage ref = gdal(options);
        ASSERT_EQ(ref.size(), QSize(160, 120));
        EXPECT_EQ(differences(v.image, [&](int x, int y) { return ref.pixel(x, y); }), 0);
    }
    // Reduced to a half with the whole data inside the window, 20 and 16 pixels from its edges.
    View v(200, 160, pt(-40, -32), pt(360, 288));
    ASSERT_NE(v.r, nullptr);
    const QImage ref = gdal("-outsize 160 128 -r nearest");
    ASSERT_EQ(ref.size(), QSize(160, 128));
    EXPECT_EQ(data_differences(v, ref, -20, -16), 0);
}

// Each drag moves the picture by (dx, dy) pixels; between the steps of one drag the window is
// polled once, as the main program's timer would.
TEST_P(Views, RoamingPastTheEdgesShowsTheDataAndNothingStaleBesideIt) {
    struct Drag {
        const char *name;
        int dx, dy;
        int steps;
    };
    const Drag drags[] = {
        {"the data's top comes into view", 0, 40, 1},
        {"and its left edge", 90, 5, 3},
        {"up and left across most of the data", -230, -170, 4},
        {"the bottom-right corner into the middle", -130, -120, 2},
        {"wholly off the data", -200, -10, 1},
        {"back to the start", 470, 255, 5},
    };
    const QImage ref = gdal("");
    ASSERT_EQ(ref.size(), QSize(320, 256));
    int vx = 50, vy = 10; // dataset cell at the window's top-left
    View v(160, 120, pt(vx, vy), pt(vx + 160, vy + 120));
    ASSERT_NE(v.r, nullptr);
    for (const Drag &d : drags) {
        SCOPED_TRACE(d.name);
        KSMroam_start_roam(v.r, 0, 0);
        for (int i = 1; i <= d.steps; i++) {
            KSMroam_do_roam(v.r, d.dx * i / d.steps, d.dy * i / d.steps);
            KSMroam_poll(v.r);
        }
        KSMroam_end_roam(v.r, d.dx, d.dy);
        vx -= d.dx;
        vy -= d.dy;
        settle(v.r);
        EXPECT_NEAR(v.alg->TopLeftCorner.x, vx, 1e-9);
        EXPECT_NEAR(v.alg->TopLeftCorner.y, vy, 1e-9);
        EXPECT_EQ(data_differences(v, ref, vx, vy), 0);
    }
    // The sliders: at 1:1 a slider's position is the dataset cell at the window's edge, also left
    // of and above the data; moving them moves the view.
    const struct {
        int dx, dy; // slider moves
    } slides[] = {{25, -15}, {-100, -40}, {60, 70}};
    for (const auto &m : slides) {
        SCOPED_TRACE(std::to_string(m.dx) + "," + std::to_string(m.dy));
        int h_min, h_max, h_pos, h_size, v_min, v_max, v_pos, v_size;
        KSMroam_recalc_sliders(v.r, &h_min, &h_max, &h_pos, &h_size, &v_min, &v_max, &v_pos,
                               &v_size);
        EXPECT_EQ(h_pos, vx);
        EXPECT_EQ(v_pos, vy);
        EXPECT_EQ(h_size, 160);
        EXPECT_EQ(h_min, std::min(vx, 0));
        EXPECT_EQ(v_max, std::max(vy + 120, 256));
        KSMroam_start_sliders(v.r);
        KSMroam_do_sliders(v.r, h_pos + m.dx, v_pos + m.dy);
        KSMroam_end_sliders(v.r, h_pos + m.dx, v_pos + m.dy);
        vx += m.dx;
        vy += m.dy;
        settle(v.r);
        EXPECT_EQ(data_differences(v, ref, vx, vy), 0);
    }
}

TEST_P(Views, FinishedZoomDragShowsWhatAFreshWindowOnItsExtentsShows) {
    struct Zoom {
        const char *name;
        int from, to; // pointer y at the start and at the end
    };
    const Zoom zooms[] = {
        {"in", 50, 90},
        {"out", 90, 30},
    };
    View v(160, 120, pt(60, 40), pt(220, 160));
    ASSERT_NE(v.r, nullptr);
    for (const Zoom &z : zooms) {
        SCOPED_TRACE(z.name);
        KSMroam_start_zoom(v.r, 80, z.from);
        for (int y = z.from; y != z.to; y += z.to > z.from ? 10 : -10) {
            KSMroam_do_zoom(v.r, 80, y);
            KSMroam_poll(v.r);
        }
        KSMroam_do_zoom(v.r, 80, z.to);
        KSMroam_end_zoom(v.r, 80, z.to);
        settle(v.r);
        View fresh(160, 120, v.alg->TopLeftCorner, v.alg->BottomRightCorner);
        ASSERT_NE(fresh.r, nullptr);
        EXPECT_EQ(differences(v.image, [&](int x, int y) { return fresh.image.pixel(x, y); }), 0);
    }
}

// Two windows side by side on the screen in screen geolinking: after a roam of the first both
// show the ground under them, the second partly beyond the data's right edge.
TEST_P(Views, ScreenLinkedWindowsShowTheGroundUnderThem) {
    const QImage ref = gdal("");
    ASSERT_EQ(ref.size(), QSize(320, 256));
    View a(160, 120, pt(0, 0), pt(160, 120));
    View b(160, 120, pt(0, 0), pt(160, 120));
    ASSERT_NE(a.r, nullptr);
    ASSERT_NE(b.r, nullptr);
    KSMroam_setrect(b.r, 160, 0, 0, 0, 160, 120);
    KSMroam_set_geopos_mode(a.r, ROAM_GEOLINK_SCREEN);
    KSMroam_set_geopos_mode(b.r, ROAM_GEOLINK_SCREEN);
    KSMroam_start_roam(a.r, 0, 0);
    KSMroam_do_roam(a.r, -17, -9);
    KSMroam_poll(a.r);
    KSMroam_poll(b.r);
    KSMroam_do_roam(a.r, -30, -20);
    KSMroam_end_roam(a.r, -30, -20);
    settle(a.r);
    settle(b.r);
    EXPECT_NEAR(b.alg->TopLeftCorner.x, 190, 1e-9);
    EXPECT_NEAR(b.alg->TopLeftCorner.y, 20, 1e-9);
    EXPECT_EQ(data_differences(a, ref, 30, 20), 0);
    EXPECT_EQ(data_differences(b, ref, 190, 20), 0);
}

// Two windows in window geolinking: a zoom drag in the first, then a roam, leave the second on
// the same extents and showing the same picture.
TEST_P(Views, WindowLinkedWindowsFollowAZoomAndARoam) {
    View a(160, 120, pt(20, 30), pt(180, 150));
    View b(160, 120, pt(100, 100), pt(260, 220));
    ASSERT_NE(a.r, nullptr);
    ASSERT_NE(b.r, nullptr);
    KSMroam_set_geopos_mode(a.r, ROAM_GEOLINK_WINDOW);
    KSMroam_set_geopos_mode(b.r, ROAM_GEOLINK_WINDOW);
    KSMroam_start_zoom(a.r, 80, 60);
    KSMroam_do_zoom(a.r, 80, 75);
    KSMroam_poll(a.r);
    KSMroam_do_zoom(a.r, 80, 130);
    KSMroam_end_zoom(a.r, 80, 130);
    KSMroam_start_roam(a.r, 0, 0);
    KSMroam_do_roam(a.r, 23, -41);
    KSMroam_end_roam(a.r, 23, -41);
    settle(a.r);
    settle(b.r);
    EXPECT_NEAR(b.alg->TopLeftCorner.x, a.alg->TopLeftCorner.x, 1e-9);
    EXPECT_NEAR(b.alg->TopLeftCorner.y, a.alg->TopLeftCorner.y, 1e-9);
    EXPECT_NEAR(b.alg->BottomRightCorner.x, a.alg->BottomRightCorner.x, 1e-9);
    EXPECT_NEAR(b.alg->BottomRightCorner.y, a.alg->BottomRightCorner.y, 1e-9);
    EXPECT_EQ(differences(b.image, [&](int x, int y) { return a.image.pixel(x, y); }), 0);
}

// A raster much larger than the tile grid (ENVI for GDAL, with its own header and algorithm),
// roamed in many steps with a poll after each, so that the grid shifts and rebuilds while blocks
// are out and tiles are cancelled in flight: every view shows GDAL's cut of the area.
TEST_P(Views, LongRoamsOverALargeRasterLeaveNoStaleTiles) {
    constexpr int kCells = 1500, kLines = 1100;
    kestrum_test::TempDir dir;
    std::string data(static_cast<size_t>(kCells) * kLines * 3, '\0');
    for (int l = 0; l < kLines; l++)
        for (int b = 0; b < 3; b++)
            for (int c = 0; c < kCells; c++)
                data[(static_cast<size_t>(l) * 3 + b) * kCells + c] =
                    static_cast<char>((c * (b + 3) + l * (7 - 2 * b) + (c / 64) * 40) & 0xFF);
    kestrum_test::write_file(dir.file("big"), data);
    kestrum_test::write_file(dir.file("big.hdr"),
                             "ENVI\nsamples = " + std::to_string(kCells) +
                                 "\nlines = " + std::to_string(kLines) +
                                 "\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\n"
                                 "data type = 1\ninterleave = bil\nbyte order = 0\n");
    std::string kss = kestrum_test::read_file(data_path("ksmde/rgb.kss"));
    kss.replace(kss.find("256"), 3, std::to_string(kLines));
    kss.replace(kss.find("320"), 3, std::to_string(kCells));
    kestrum_test::write_file(dir.file("big.kss"), kss);
    std::string alg = kestrum_test::read_file(data_path("ksmde/rgb.alg"));
    for (size_t at; (at = alg.find("\"rgb.kss\"")) != std::string::npos;)
        alg.replace(at, 9, "\"" + dir.file("big.kss") + "\"");
    kestrum_test::write_file(dir.file("big.alg"), alg);

    int vx = 0, vy = 0;
    View v(160, 120, pt(vx, vy), pt(vx + 160, vy + 120), dir.file("big.alg"));
    ASSERT_NE(v.r, nullptr);
    const struct {
        int dx, dy, steps;
    } drags[] = {{-700, -500, 25}, {310, 190, 9}, {-640, -300, 16}};
    for (const auto &d : drags) {
        SCOPED_TRACE(std::to_string(d.dx) + "," + std::to_string(d.dy));
        KSMroam_start_roam(v.r, 0, 0);
        for (int i = 1; i <= d.steps; i++) {
            KSMroam_do_roam(v.r, d.dx * i / d.steps, d.dy * i / d.steps);
            KSMroam_poll(v.r);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            KSMroam_poll(v.r);
        }
        KSMroam_end_roam(v.r, d.dx, d.dy);
        vx -= d.dx;
        vy -= d.dy;
        settle(v.r);
        const QImage ref =
            gdal("-srcwin " + std::to_string(vx) + " " + std::to_string(vy) + " 160 120",
                 dir.file("big"));
        ASSERT_EQ(ref.size(), QSize(160, 120));
        EXPECT_EQ(differences(v.image, [&](int x, int y) { return ref.pixel(x, y); }), 0);
    }
    EXPECT_GT(v.r->grid.first->column, 0) << "the grid did not shift with the view";
    // A jump of many windows at the same scale: a pure roam that shifts the grid past itself.
    vx = 1300;
    vy = 950;
    const Dscoord tl = pt(vx, vy), br = pt(vx + 160, vy + 120);
    KSMroam_update_extents(v.r, &tl, &br);
    settle(v.r);
    const QImage ref = gdal("-srcwin 1300 950 160 120", dir.file("big"));
    EXPECT_EQ(differences(v.image, [&](int x, int y) { return ref.pixel(x, y); }), 0);
}

// A window that grows keeps its scale and shows more of the data; one that shrinks shows less.
TEST_P(Views, AResizedWindowShowsTheDataAtItsScale) {
    const QImage ref = gdal("");
    ASSERT_EQ(ref.size(), QSize(320, 256));
    View v(240, 180, pt(30, 20), pt(270, 200)); // the canvas can hold the largest size
    ASSERT_NE(v.r, nullptr);
    KSMroam_setrect(v.r, 0, 0, 0, 0, 120, 90);
    settle(v.r);
    const struct { int width, height; } sizes[] = {{240, 180}, {200, 100}, {120, 90}};
    for (const auto &k : sizes) {
        SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
        v.image.fill(0xFF123456);
        KSMroam_setrect(v.r, 0, 0, 0, 0, k.width, k.height);
        settle(v.r);
        EXPECT_NEAR(v.alg->TopLeftCorner.x, 30, 1e-9);
        EXPECT_NEAR(v.alg->TopLeftCorner.y, 20, 1e-9);
        EXPECT_EQ(differences(v.image.copy(0, 0, k.width, k.height),
                              [&](int x, int y) { return ref.pixel(x + 30, y + 20); }),
                  0);
    }
}

// A zoom drag in an overview in overview zooming zooms its detail window as a drag of its own
// would: the detail ends on the same extents, and shows what a fresh window on them shows.
TEST_P(Views, AnOverviewZoomZoomsItsDetailWindow) {
    View overview(160, 128, pt(0, 0), pt(320, 256));
    View detail(160, 120, pt(60, 40), pt(220, 160));
    View alone(160, 120, pt(60, 40), pt(220, 160));
    ASSERT_NE(overview.r, nullptr);
    ASSERT_NE(detail.r, nullptr);
    ASSERT_NE(alone.r, nullptr);
    KSMroam_set_geopos_mode(overview.r, ROAM_GEOLINK_OVERVIEW_ZOOM);
    KSMroam_set_geopos_mode(alone.r, ROAM_GEOLINK_WINDOW); // not a detail window
    for (KSMroam_info *r : {overview.r, alone.r}) {
        KSMroam_start_zoom(r, 80, 50);
        KSMroam_do_zoom(r, 80, 70);
        KSMroam_do_zoom(r, 80, 95);
        KSMroam_end_zoom(r, 80, 95);
    }
    settle(detail.r);
    settle(alone.r);
    EXPECT_EQ(overview.r->grid_scale, 1.0);
    EXPECT_NEAR(detail.alg->TopLeftCorner.x, alone.alg->TopLeftCorner.x, 1e-9);
    EXPECT_NEAR(detail.alg->TopLeftCorner.y, alone.alg->TopLeftCorner.y, 1e-9);
    EXPECT_NEAR(detail.alg->BottomRightCorner.x, alone.alg->BottomRightCorner.x, 1e-9);
    EXPECT_NEAR(detail.alg->BottomRightCorner.y, alone.alg->BottomRightCorner.y, 1e-9);
    EXPECT_LT(detail.alg->BottomRightCorner.x - detail.alg->TopLeftCorner.x, 160 / 1.5);
    EXPECT_EQ(differences(detail.image, [&](int x, int y) { return alone.image.pixel(x, y); }), 0);
}

} // namespace
