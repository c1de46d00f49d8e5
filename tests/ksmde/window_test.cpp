// A window drawn end to end through the test driver: the picture against GDAL's reading of the
// fixture's ENVI twin, the order of the busy callbacks, a missing dataset, a view with every
// layer turned off, and a window drawn and zoomed by the polls the engine asks for alone.

#include "test_driver.h"

#include "engine_internal.h"

#include "kestrum/records/algorithm.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using kestrum_test::data_path;
using kestrum_test::TempDir;

struct Event {
    int id;
    int code;
    std::string text;
};
std::vector<Event> g_events;

void on_start(KSMroam_info *) {
    g_events.push_back({0, 0, ""});
}
void on_done(KSMroam_info *) {
    g_events.push_back({1, 0, ""});
}
void *on_find(KSMroam_info *) {
    g_events.push_back({8, 0, ""});
    return nullptr;
}
void on_error(int code, KSMroam_info *, const char *text, long) {
    g_events.push_back({7, code, text != nullptr ? text : ""});
}

// The polls the engine has asked for (from the worker's thread too) and not yet had.
std::atomic<int> g_polls_wanted{0};
void on_poll_wanted(KSMroam_info *) {
    g_polls_wanted.fetch_add(1);
}

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        ksmde_test::define_test_driver();
        KSMroam_register_callback(ROAMCB_RASTER_START,
                                  reinterpret_cast<KSMroam_callback>(on_start));
        KSMroam_register_callback(ROAMCB_RASTER_DONE, reinterpret_cast<KSMroam_callback>(on_done));
        KSMroam_register_callback(ROAMCB_FIND_WINDOW, reinterpret_cast<KSMroam_callback>(on_find));
        KSMroam_register_callback(ROAMCB_ERROR, reinterpret_cast<KSMroam_callback>(on_error));
        g_events.clear();
    }
    void TearDown() override {
        ksmde_test::clear_callbacks();
        if (alg != nullptr)
            ef_algorithm(alg);
    }
    KSMroam_info *open(const std::string &name, ksmde_test::TestCanvas &c) {
        if (alg != nullptr)
            ef_algorithm(alg);
        alg = nullptr;
        EXPECT_EQ(eg_algorithm(&alg, data_path("ksmde/" + name).c_str()), 0);
        return KSMroam_create_info(&c.canvas, 0, 0, 0, 0, c.image.width(), c.image.height(), alg);
    }
    // Polls until the window has left its busy state (or a minute has passed).
    static void poll_to_idle(KSMroam_info *r) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool seen_busy = r->raster_busy;
        while (std::chrono::steady_clock::now() < end) {
            KSMroam_poll(r);
            seen_busy = seen_busy || r->raster_busy;
            if (seen_busy && !r->raster_busy)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::string seen;
        for (const Event &e : g_events)
            seen += std::to_string(e.id) + ":" + std::to_string(e.code) + ":" + e.text + " ";
        ADD_FAILURE() << "the window never became idle; callbacks " << seen;
    }
    // GDAL's picture of the fixture's ENVI twin "rgb", as a PPM file's bytes (empty when GDAL
    // failed).
    static std::string gdal_picture() {
        TempDir dir;
        const std::string ref = dir.file("ref.ppm");
        int status = -1;
        kestrum_test::command_output(
            "gdal_translate -q -of PNM '" + data_path("ksmde/rgb") + "' '" + ref + "'", status);
        return status == 0 ? kestrum_test::read_file(ref) : std::string();
    }
    std::vector<int> ids() const {
        std::vector<int> out;
        for (const Event &e : g_events)
            out.push_back(e.id);
        return out;
    }
    Algorithm *alg = nullptr;
};

TEST_F(Window, DrawsTheDatasetAsGdalReadsItsTwin) {
    ksmde_test::TestCanvas c(320, 256);
    KSMroam_info *r = open("rgb.alg", c);
    ASSERT_NE(r, nullptr);
    poll_to_idle(r);
    EXPECT_EQ(ids(), (std::vector<int>{0, 8, 1}));
    const std::string got = ksmde_test::ppm_of(c.image);
    const std::string want = gdal_picture();
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the picture differs from GDAL's";
    // Every tile was drawn once: nothing is drawn again while nothing changes.
    const int drawn = ksmde_test::g_calls["draw_tile"];
    KSMroam_poll(r);
    EXPECT_EQ(ksmde_test::g_calls["draw_tile"], drawn);
    EXPECT_TRUE(KSMroam_destroy_info(r));
}

TEST_F(Window, MissingDatasetIsReportedOnceAndStopsQueueing) {
    ksmde_test::TestCanvas c(320, 256);
    KSMroam_info *r = open("rgb_missing.alg", c);
    ASSERT_NE(r, nullptr);
    poll_to_idle(r);
    for (int i = 0; i < 50; i++) { // the error arrives; later polls report nothing more
        KSMroam_poll(r);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int errors = 0;
    for (const Event &e : g_events)
        if (e.id == 7) {
            errors++;
            EXPECT_EQ(e.code, ROAM_FAIL_ALG_OPEN);
            EXPECT_NE(e.text.find("no_such_dataset"), std::string::npos) << e.text;
        }
    EXPECT_EQ(errors, 1);
    // After the report the window starts no more work.
    size_t at = 0;
    while (at < g_events.size() && g_events[at].id != 7)
        at++;
    for (size_t i = at; i < g_events.size(); i++)
        EXPECT_NE(g_events[i].id, 0) << i;
    KSMroam_lock(r);
    EXPECT_EQ(r->queues[ROAM_PRIORITY_VISIBLE].count, 0);
    KSMroam_unlock(r);
    KSMroam_destroy_info(r);
}

TEST_F(Window, AllLayersOffShowsTheBackgroundWithoutError) {
    ksmde_test::TestCanvas c(320, 256);
    KSMroam_info *r = open("rgb_off.alg", c);
    ASSERT_NE(r, nullptr);
    poll_to_idle(r);
    for (const Event &e : g_events)
        EXPECT_NE(e.id, 7) << e.text;
    const QRgb bg =
        qRgb(alg->BackGroundColour[0], alg->BackGroundColour[1], alg->BackGroundColour[2]);
    for (int y = 0; y < 256; y += 17)
        for (int x = 0; x < 320; x += 13)
            ASSERT_EQ(c.image.pixel(x, y), bg) << x << "," << y;
    KSMroam_destroy_info(r);
}

// A view with nothing to draw comes to rest in every space: north up in a map space, in latitude
// and longitude, and in a map space upside down (the top-left y below the bottom-right y), which
// the processing refuses once and the window then stays at rest.
TEST_F(Window, ViewWithEveryLayerOffSettlesInEverySpace) {
    struct Case {
        const char *name;
        int type;
        const char *datum, *projection, *units;
        Dscoord top_left, bottom_right;
        const char *error; // the one error reported, or none
    };
    const double deg = 3.14159265358979323846 / 180.0;
    const Case cases[] = {
        {"EN", CoordSys_EN, "WGS84", "SUTM25", "METERS", {0, 1000, 0}, {1000, 0, 0}, nullptr},
        {"LL",
         CoordSys_LL,
         "WGS84",
         "GEODETIC",
         "natural",
         {-35 * deg, -7 * deg, 0},
         {-34 * deg, -8 * deg, 0},
         nullptr},
        {"EN upside down",
         CoordSys_EN,
         "WGS84",
         "SUTM25",
         "METERS",
         {0, 0, 0},
         {1000, 1000, 0},
         "Image top left coordinate > bottom right coordinate\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        g_events.clear();
        ksmde_test::TestCanvas c(320, 256);
        if (alg != nullptr)
            ef_algorithm(alg);
        alg = nullptr;
        ASSERT_EQ(eg_algorithm(&alg, data_path("ksmde/rgb_off.alg").c_str()), 0);
        std::free(alg->coordspace.datum);
        std::free(alg->coordspace.projection);
        std::free(alg->coordspace.units);
        alg->coordspace.datum = strdup(k.datum);
        alg->coordspace.projection = strdup(k.projection);
        alg->coordspace.units = strdup(k.units);
        alg->coordspace.coordinate_type = k.type;
        alg->TopLeftCorner = k.top_left;
        alg->BottomRightCorner = k.bottom_right;
        alg->AdjustedBottomRight = k.bottom_right;
        KSMroam_info *r =
            KSMroam_create_info(&c.canvas, 0, 0, 0, 0, c.image.width(), c.image.height(), alg);
        ASSERT_NE(r, nullptr);
        poll_to_idle(r);
        for (int i = 0; i < 100; i++) { // nothing starts again while nothing changes
            KSMroam_poll(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(r->raster_busy);
        int starts = 0, errors = 0;
        for (const Event &e : g_events) {
            starts += e.id == 0 ? 1 : 0;
            if (e.id == 7) {
                errors++;
                EXPECT_STREQ(e.text.c_str(), k.error != nullptr ? k.error : "");
            }
        }
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(errors, k.error != nullptr ? 1 : 0);
        EXPECT_EQ(c.image.pixel(160, 128), qRgb(alg->BackGroundColour[0], alg->BackGroundColour[1],
                                                alg->BackGroundColour[2]));
        KSMroam_destroy_info(r);
    }
}

// With no timer at all, the polls the engine asks for draw the whole picture, and after a zoom
// the zoomed one: a view changed on the GUI thread asks for the poll that queues its tiles, the
// worker that ends on the change's stop asks for the one that queues them again, and the worker
// that finishes tiles for the one that draws them. Polls after that draw nothing more.
TEST_F(Window, PollsTheEngineAsksForDrawTheWholePictureAndAZoom) {
    KSMroam_set_poll_wanted_hook(&on_poll_wanted);
    ksmde_test::TestCanvas c(320, 256);
    KSMroam_info *r = open("rgb.alg", c);
    ASSERT_NE(r, nullptr);
    // Polls each time one is asked for, until the window is at rest; false when it is busy and
    // none has been asked for in 10 s.
    auto poll_when_asked = [r] {
        for (;;) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (g_polls_wanted.exchange(0) == 0) {
                if (std::chrono::steady_clock::now() > end)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            KSMroam_poll(r);
            if (!r->raster_busy)
                return true;
        }
    };
    g_polls_wanted = 0;
    KSMroam_poll(r); // the window's first tick
    ASSERT_TRUE(poll_when_asked()) << "the picture waits for a poll no one asked for";
    const std::string whole = ksmde_test::ppm_of(c.image);
    const std::string want = gdal_picture();
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(whole == want) << "the picture differs from GDAL's";
    // Zoomed in on the middle half.
    const Dscoord tl = r->alg->TopLeftCorner, br = r->alg->BottomRightCorner;
    const double w = br.x - tl.x, h = br.y - tl.y;
    const Dscoord ztl{tl.x + w / 4, tl.y + h / 4, 0}, zbr{br.x - w / 4, br.y - h / 4, 0};
    g_polls_wanted = 0;
    KSMroam_update_extents(r, &ztl, &zbr);
    EXPECT_GT(g_polls_wanted.load(), 0) << "the changed view asks for no poll";
    ASSERT_TRUE(poll_when_asked()) << "the zoomed picture waits for a poll no one asked for";
    const std::string zoomed = ksmde_test::ppm_of(c.image);
    EXPECT_FALSE(zoomed == whole);
    const int drawn = ksmde_test::g_calls["draw_tile"];
    for (int i = 0; i < 20; i++) {
        KSMroam_poll(r);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(ksmde_test::g_calls["draw_tile"], drawn) << "a later poll drew more of the zoom";
    EXPECT_TRUE(ksmde_test::ppm_of(c.image) == zoomed);
    KSMroam_destroy_info(r);
    KSMroam_set_poll_wanted_hook(nullptr);
}

TEST_F(Window, DriverThatCannotStartGivesNoWindow) {
    ksmde_test::TestCanvas c(64, 64, "roam_test_fails");
    EXPECT_EQ(open("rgb.alg", c), nullptr);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].code, ROAM_FAIL_INIT_DRIVER);
    EXPECT_NE(g_events[0].text.find("/lib/linux/roam_test_fails"), std::string::npos)
        << g_events[0].text;
    ksmde_test::TestCanvas d(64, 64);
    d.canvas.depth = -1; // the test driver's open_device fails
    EXPECT_EQ(open("rgb.alg", d), nullptr);
    EXPECT_EQ(g_events.back().code, ROAM_FAIL_INIT_WINDOW);
}

} // namespace
