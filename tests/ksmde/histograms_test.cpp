// Histograms of a window's view: with the deadline clock held by the test, the histograms copied
// into the algorithm against gdalinfo -hist of the same window of the dataset, a roam before the
// deadline cancelling the pass, and failures of the pass reported by the poll without stopping
// the window.

#include "test_driver.h"

#include "engine_internal.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using kestrum_test::data_path;
using kestrum_test::TempDir;

std::atomic<uint32_t> g_now{1000};
uint32_t test_clock() {
    return g_now.load();
}

int g_state_changes = 0;
void on_state(KSMroam_info *) {
    g_state_changes++;
}

struct Failure {
    int code;
    std::string text;
};
std::vector<Failure> g_failures;
void on_error(int code, KSMroam_info *, const char *text, long) {
    g_failures.push_back({code, text != nullptr ? text : ""});
}

Dscoord pt(double x, double y) {
    Dscoord c{};
    c.x = x;
    c.y = y;
    return c;
}

// gdalinfo's 256 buckets of each band of a window of the fixture.
std::vector<std::vector<int>> gdal_histograms(const TempDir &dir, int x, int y, int w, int h) {
    int status = -1;
    const std::string cut = dir.file("window.tif");
    kestrum_test::command_output("gdal_translate -q -of GTiff -srcwin " + std::to_string(x) + " " +
                                     std::to_string(y) + " " + std::to_string(w) + " " +
                                     std::to_string(h) + " '" + data_path("ksmde/rgb") + "' '" +
                                     cut + "'",
                                 status);
    EXPECT_EQ(status, 0);
    const std::string out = kestrum_test::command_output("gdalinfo -hist '" + cut + "'", status);
    EXPECT_EQ(status, 0);
    std::vector<std::vector<int>> bands;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("256 buckets from -0.5 to 255.5") == std::string::npos)
            continue;
        std::getline(lines, line);
        std::istringstream counts(line);
        std::vector<int> band;
        int n;
        while (counts >> n)
            band.push_back(n);
        bands.push_back(band);
    }
    return bands;
}

class Histograms : public ::testing::Test {
  protected:
    void SetUp() override {
        ksmde_test::define_test_driver();
        ksmde_set_clock(test_clock);
        g_now = 1000;
        KSMroam_enable(ROAM_FEATURE_HISTOGRAMS);
        KSMroam_register_callback(ROAMCB_STATE_CHANGED,
                                  reinterpret_cast<KSMroam_callback>(on_state));
        KSMroam_register_callback(ROAMCB_ERROR, reinterpret_cast<KSMroam_callback>(on_error));
        g_state_changes = 0;
        g_failures.clear();
    }
    void TearDown() override {
        ksmde_hold_workers(false); // a window's end waits for its worker to clear the deadline
        for (KSMroam_info *r : windows)
            KSMroam_destroy_info(r);
        for (Algorithm *a : algs)
            ef_algorithm(a);
        ksmde_test::clear_callbacks();
        KSMroam_disable(ROAM_FEATURE_HISTOGRAMS);
        ksmde_set_clock(nullptr);
    }
    Algorithm *read(const std::string &name) {
        Algorithm *alg = nullptr;
        EXPECT_EQ(eg_algorithm(&alg, data_path("ksmde/" + name).c_str()), 0);
        algs.push_back(alg);
        return alg;
    }
    KSMroam_info *open(ksmde_test::TestCanvas &c, const std::string &name, double x0, double y0) {
        Algorithm *alg = read(name);
        alg->TopLeftCorner = pt(x0, y0);
        alg->BottomRightCorner = pt(x0 + c.image.width(), y0 + c.image.height());
        KSMroam_info *r =
            KSMroam_create_info(&c.canvas, 0, 0, 0, 0, c.image.width(), c.image.height(), alg);
        if (r != nullptr)
            windows.push_back(r);
        return r;
    }
    // Polls until `done` holds, or for `ms` milliseconds when it never does.
    template <typename Done> static bool poll_until(KSMroam_info *r, Done done, int ms = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            KSMroam_poll(r);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    static bool idle(KSMroam_info *r) {
        KSMroam_lock(r);
        const bool queued = r->queues[ROAM_PRIORITY_VISIBLE].count > 0;
        KSMroam_unlock(r);
        return !queued && !r->raster_busy && r->hist_deadline != 0;
    }
    std::vector<KSMroam_info *> windows;
    std::vector<Algorithm *> algs;
};

TEST_F(Histograms, CopiedIntoTheAlgorithmEqualGdalinfoOfTheWindowAfterARoam) {
    ksmde_test::TestCanvas c(192, 160);
    KSMroam_info *r = open(c, "rgb.alg", 0, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(poll_until(r, [&] { return idle(r); })) << "no deadline after the picture";
    const uint32_t first_deadline = r->hist_deadline;
    EXPECT_EQ(first_deadline, 501000u);

    // A roam before the deadline cancels the pass; the clock then passes the old deadline while
    // the roamed picture is drawn, and the pass of the old view never runs.
    KSMroam_start_roam(r, 100, 100);
    KSMroam_do_roam(r, 36, 68);
    EXPECT_EQ(r->hist_deadline, 0u) << "the roam left the histogram pass due";
    g_now = first_deadline + 100000;
    KSMroam_end_roam(r, 36, 68);
    ASSERT_TRUE(poll_until(r, [&] { return idle(r); }));
    poll_until(
        r, [] { return g_state_changes > 0; }, 300);
    EXPECT_EQ(g_state_changes, 0) << "histograms of the view before the roam arrived";
    EXPECT_EQ(r->hist_deadline, g_now.load() + 500000u);

    g_now = g_now.load() + 600000;
    ASSERT_TRUE(poll_until(r, [] { return g_state_changes > 0; })) << "no histograms came";
    EXPECT_EQ(g_state_changes, 1);
    EXPECT_TRUE(g_failures.empty());

    TempDir dir;
    const auto want = gdal_histograms(dir, 64, 32, 192, 160);
    ASSERT_EQ(want.size(), 3u);
    int band = 0;
    for (Stream *l = r->alg->surfaces->streams; l != nullptr; l = l->next, band++) {
        ASSERT_LT(band, 3);
        ASSERT_NE(l->transforms, nullptr);
        const Histogram *h = l->transforms->histogram;
        ASSERT_NE(h, nullptr) << "layer " << band << " got no histogram";
        std::vector<int> got(h->Bins, h->Bins + KSM_HISTOGRAM_BINS);
        EXPECT_EQ(got, want[band]) << "band " << band + 1;
        EXPECT_EQ(h->NrOfCells, 192 * 160) << "band " << band + 1;
    }
    EXPECT_EQ(band, 3);
}

TEST_F(Histograms, FailuresOfThePassAreReportedByThePollAndTheWindowGoesOn) {
    ksmde_hold_workers(true);    // the test runs the pass itself
    PE_initialise("ksmde_test"); // as a held worker's start would have done
    ksmde_test::TestCanvas c(128, 128);
    KSMroam_info *r = open(c, "rgb.alg", 0, 0);
    ASSERT_NE(r, nullptr);
    struct Case {
        const char *alg; // null: no copy of the algorithm
        int code;        // 0: nothing reported
        const char *text;
    };
    const Case cases[] = {
        {nullptr, ROAM_FAIL_HISTOGRAM, "NULL pointer in realtime info stucture"},
        {"rgb_missing.alg", ROAM_FAIL_HISTOGRAM, "no_such_dataset"},
        {"rgb_off.alg", 0, ""},
    };
    for (const Case &k : cases) {
        g_failures.clear();
        ksmde_test::TestCanvas d(128, 128);
        KSMroam_info *w = r;
        Algorithm *copy = nullptr;
        if (k.alg != nullptr) {
            w = open(d, k.alg, 0, 0);
            ASSERT_NE(w, nullptr) << k.alg;
            cp_algorithm(&copy, w->worker_alg);
        }
        w->hist_deadline = 1; // due
        w->stop_request = 0;
        EXPECT_EQ(KSMroam_calc_histograms(w, copy), 1) << (k.alg ? k.alg : "null");
        EXPECT_TRUE(g_failures.empty()) << "reported from the pass itself";
        KSMroam_poll(w);
        if (k.code == 0)
            EXPECT_TRUE(g_failures.empty()) << k.alg << ": " << g_failures[0].text;
        else {
            ASSERT_EQ(g_failures.size(), 1u) << (k.alg ? k.alg : "null");
            EXPECT_EQ(g_failures[0].code, k.code);
            EXPECT_NE(g_failures[0].text.find(k.text), std::string::npos) << g_failures[0].text;
        }
        KSMroam_poll(w);
        EXPECT_LE(g_failures.size(), 1u) << "reported twice";
        EXPECT_EQ(w->error_reported, 0) << "the window was stopped";
        if (copy != nullptr)
            ef_algorithm(copy);
    }
    // With processing stopped by the user the pass covers at most 100 x 100 cells.
    Algorithm *copy = nullptr;
    cp_algorithm(&copy, r->worker_alg);
    r->processing_stopped = 1;
    r->hist_deadline = 1;
    r->stop_request = 0;
    EXPECT_EQ(KSMroam_calc_histograms(r, copy), 0);
    ASSERT_NE(r->hist_ready, nullptr);
    EXPECT_EQ(r->hist_ready->NrOfCells, 100 * 100);
    r->processing_stopped = 0;
    ef_algorithm(copy);

    // A pass abandoned because the deadline was cleared leaves no list, freeing one not taken.
    copy = nullptr;
    cp_algorithm(&copy, r->alg);
    r->hist_deadline = 0;
    EXPECT_EQ(KSMroam_calc_histograms(r, copy), 0);
    EXPECT_EQ(r->hist_ready, nullptr);
    ef_algorithm(copy);
}

} // namespace
