// A view's processing thread: the callbacks of a start and its completion, a restart while lines
// arrive (only the newest job's completion acts), a stop while the thread waits for the GUI
// thread, a view destroyed while its thread runs, and a start without active layers.
#include "ksm3d_internal.h"
#include "surface.h"

#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::mutex queue_lock;
std::vector<std::pair<void (*)(void *), void *>> queue;
std::set<KSM3d_view *> live;
std::vector<std::string> events;

void post(void (*f)(void *), void *data) {
    std::lock_guard<std::mutex> hold(queue_lock);
    queue.emplace_back(f, data);
}
uint8_t is_window(KSM3d_view *v) {
    return live.count(v) != 0;
}
template <int Id> void on_view(KSM3d_view *) {
    events.push_back(std::to_string(Id));
}

// Runs posted functions until no thread runs and none is queued.
void pump(KSM3d_view *view) {
    for (;;) {
        std::vector<std::pair<void (*)(void *), void *>> now;
        {
            std::lock_guard<std::mutex> hold(queue_lock);
            now.swap(queue);
        }
        for (auto &[f, d] : now)
            f(d);
        if (now.empty() && (!view || (!view->processing_running && !view->job)))
            break;
    }
}

// A 300 x 300 float dataset and an algorithm of it as heights, read back.
Algorithm *write_algorithm(const kestrum_test::TempDir &dir, bool turned_off) {
    std::vector<float> data(300 * 300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<float>(i % 300);
    std::ofstream(dir.file("h"), std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()),
               static_cast<std::streamsize>(data.size() * 4));
    const std::string space = "\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\tProjection\t= "
                              "\"RAW\"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n";
    std::ofstream(dir.file("h.kss"))
        << "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n\tDataType\t= "
           "Raster\n\tByteOrder\t= LSBFirst\n"
        << space
        << "\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n\t\tCellInfo Begin\n\t\t\t"
           "Xdimension\t= 1\n\t\t\tYdimension\t= 1\n\t\tCellInfo End\n\t\tNrOfLines\t= 300\n"
           "\t\tNrOfCellsPerLine\t= 300\n\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n";
    std::ofstream(dir.file("h.alg"))
        << "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"h\"\n"
        << space
        << "\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End\n"
           "\tBottomRightCorner Begin\n\t\tMetersX\t= 300\n\t\tMetersY\t= 300\n"
           "\tBottomRightCorner End\n\tSurface Begin\n\t\tName\t= \"h\"\n\t\tColorMode\t= PSEUDO\n"
           "\t\tStream Begin\n\t\t\tType\t= Height\n"
        << (turned_off ? "\t\t\tTurnedOff\t= Yes\n" : "") << "\t\t\tDataset\t= \""
        << dir.file("h.kss")
        << "\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n"
           "\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n\t\t\t\tFormulaArg Begin\n"
           "\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n"
           "\t\t\tFormula End\n\t\tStream End\n\tSurface End\nAlgorithm End\n";
    Algorithm *a = nullptr;
    EXPECT_EQ(eg_algorithm_with_transients(&a, dir.file("h.alg").c_str()), 0);
    a->OutputWidth = a->OutputHeight = a->CanvasWidth = a->CanvasHeight = 255;
    a->DotsPerInchAcross = a->DotsPerInchDown = 72;
    a->ViewMode = ViewMode_Perspective3D;
    a->CanvasTopLeft = a->TopLeftCorner;
    a->CanvasBottomRight = a->AdjustedBottomRight = a->BottomRightCorner;
    return a;
}

class Processing : public ::testing::Test {
  protected:
    void SetUp() override {
        KSM3d_register_callback(7, reinterpret_cast<void *>(&post));
        KSM3d_register_callback(8, reinterpret_cast<void *>(&is_window));
        KSM3d_register_callback(3, reinterpret_cast<void *>(&on_view<3>));
        KSM3d_register_callback(4, reinterpret_cast<void *>(&on_view<4>));
        KSM3d_register_callback(5, reinterpret_cast<void *>(&on_view<5>));
        KSM3d_register_callback(6, reinterpret_cast<void *>(&on_view<6>));
        static int device;
        view = KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, 16, 16, 1, 0, nullptr);
        live.insert(view);
        algorithm = write_algorithm(dir, false);
        view->algorithm = algorithm;
        view->host_rect[2] = 255;
        events.clear();
    }
    void TearDown() override {
        if (view) {
            live.erase(view);
            KSM3d_destroy_grafix(view);
        }
        pump(nullptr);
        ef_algorithm(algorithm);
        for (int id = 2; id <= 8; ++id)
            KSM3d_register_callback(id, nullptr);
    }
    kestrum_test::TempDir dir;
    KSM3d_view *view = nullptr;
    Algorithm *algorithm = nullptr;
};

TEST_F(Processing, ARunFillsTheSurfaceAndReportsOnceEach) {
    char *error = nullptr;
    ASSERT_EQ(ksm3d_proc_alg_go(view, &error), 0) << (error ? error : "");
    pump(view);
    EXPECT_EQ(events, (std::vector<std::string>{"4", "3", "5", "6"}));
    mri *m = ksm3d_surface(view);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->ready);
    EXPECT_EQ(view->job, nullptr);
    EXPECT_EQ(view->autolevel, 1);
    // Heights 0 to 299 across: the range of the surface.
    EXPECT_GE(m->surfaces[0].max_height, 290);
    EXPECT_LE(m->surfaces[0].min_height, 2);
}

TEST_F(Processing, ARestartLeavesOnlyTheNewestCompletionActing) {
    char *error = nullptr;
    ASSERT_EQ(ksm3d_proc_alg_go(view, &error), 0);
    ASSERT_EQ(ksm3d_proc_alg_go(view, &error), 0); // stops the first, then starts again
    ASSERT_EQ(ksm3d_proc_alg_go(view, &error), 0);
    pump(view);
    EXPECT_EQ(std::count(events.begin(), events.end(), "4"), 3);
    EXPECT_EQ(std::count(events.begin(), events.end(), "3"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "5"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "6"), 1);
    EXPECT_EQ(events.back(), "6");
    EXPECT_TRUE(ksm3d_surface(view)->ready);
}

// The thread's progress waits for the GUI thread (as a worker waits for the pool of cross-thread
// events to be refilled): the stop lets the GUI thread's events through while it waits, so the
// thread goes on, sees the stop and ends.
std::atomic<bool> progress_waits{false}, events_let_through{false};
// Waits until the flag is set, for so many seconds at most.
void wait_until(const std::atomic<bool> &flag, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!flag && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void let_events_through() {
    events_let_through = true;
}
void progress_waiting_for_gui(KSM3d_view *, uint8_t) {
    progress_waits = true;
    wait_until(events_let_through, 10);
}

TEST_F(Processing, AStopLetsThroughTheEventsThatTheThreadWaitsFor) {
    progress_waits = events_let_through = false;
    const ksm_gui_events_hook before = ksm_set_gui_events_hook(&let_events_through);
    KSM3d_register_callback(2, reinterpret_cast<void *>(&progress_waiting_for_gui));
    char *error = nullptr;
    ASSERT_EQ(ksm3d_proc_alg_go(view, &error), 0) << (error ? error : "");
    wait_until(progress_waits, 30);
    ASSERT_TRUE(progress_waits);
    const auto stop = std::chrono::steady_clock::now();
    ksm3d_proc_alg_stop(view);
    EXPECT_TRUE(events_let_through);
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(5));
    EXPECT_FALSE(view->processing_running);
    pump(view);
    ksm_set_gui_events_hook(before);
}

// A level-of-detail pass holds the current tile's images between its steps, and the thread
// that fills the tiles waits on them: the stop gives the pass up and lets the images go, so the
// thread goes on, sees the stop and ends.
std::atomic<bool> images_held{false};
void progress_waiting_for_the_held_images(KSM3d_view *, uint8_t) {
    progress_waits = true;
    wait_until(images_held, 10);
}

TEST_F(Processing, AStopGivesUpALevelOfDetailPassHoldingTileImages) {
    progress_waits = images_held = false;
    KSM3d_register_callback(2, reinterpret_cast<void *>(&progress_waiting_for_the_held_images));
    char *error = nullptr;
    ASSERT_EQ(ksm3d_proc_alg_go(view, &error), 0) << (error ? error : "");
    wait_until(progress_waits, 30);
    ASSERT_TRUE(progress_waits);
    mri *m = ksm3d_surface(view);
    ASSERT_TRUE(m && m->surface_count > 0 && m->surfaces[0].tiles);
    mri_tile *t = m->surfaces[0].tiles;
    lod_lock_tile_images(t, 0);
    m->current_tile = t;
    images_held = true;
    // The thread goes on to its next line, into the held images.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A stop that waited for ever would leave the test hanging: the watchdog ends it.
    std::atomic<bool> stopped{false};
    std::thread watchdog([&stopped] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stopped && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!stopped) {
            fprintf(stderr, "the stop waits for the thread that waits for the tile images\n");
            std::_Exit(1);
        }
    });
    ksm3d_proc_alg_stop(view);
    stopped = true;
    watchdog.join();
    EXPECT_FALSE(view->processing_running);
    EXPECT_EQ(m->abandoned, 1);
    EXPECT_EQ(t->images_locked, 0);
    m->current_tile = nullptr;
    m->abandoned = 0;
    pump(view);
}

// A thread the system does not start: the start fails with the system's reason after the text.
TEST_F(Processing, AThreadThatCannotStartIsReportedWithTheSystemsText) {
    const auto before = ksm3d_start_processing_thread;
    ksm3d_start_processing_thread = [](std::function<void()>) -> std::thread {
        throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
    };
    char *error = nullptr;
    EXPECT_EQ(ksm3d_proc_alg_go(view, &error), 1);
    ksm3d_start_processing_thread = before;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(std::string(error), std::string("3D PE INIT: Thread spawn failed.  \nLast system "
                                              "error = ") +
                                      strerror(EAGAIN));
    free(error);
    EXPECT_FALSE(view->processing_running);
    EXPECT_EQ(view->job, nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"3"});
}

TEST_F(Processing, AViewDestroyedWhileItsThreadRunsIsLeftAlone) {
    char *error = nullptr;
    ASSERT_EQ(ksm3d_proc_alg_go(view, &error), 0);
    live.erase(view);
    KSM3d_destroy_grafix(view); // stops the thread; its completion is still queued
    view = nullptr;
    pump(nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"4"});
}

TEST_F(Processing, NoActiveLayerDoesNotStart) {
    kestrum_test::TempDir other;
    Algorithm *off = write_algorithm(other, true);
    view->algorithm = off;
    char *error = nullptr;
    EXPECT_EQ(ksm3d_proc_alg_go(view, &error), 1);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Process Error - No active layer\nThere are no valid layers enabled");
    free(error);
    EXPECT_TRUE(events.empty());
    view->algorithm = algorithm;
    ef_algorithm(off);
    view->algorithm = nullptr;
    EXPECT_EQ(ksm3d_proc_alg_go(view, &error), 1);
    EXPECT_STREQ(error, "RealTime PE INIT: Algorithm not found.\n");
    free(error);
    view->algorithm = algorithm;
}

// The algorithm's grid sizes come from a display's configuration: without one there are none,
// and the view and the out-arguments keep their values.
TEST_F(Processing, GridSizesNeedAConfiguration) {
    KSM3d_config config{};
    config.max_texture_size = 16384;
    int width = -1, height = -1, tiles = -1;
    ASSERT_EQ(ksm3d_calc_max_alg_size(algorithm, &config, view, &width, &height, &tiles), 1);
    const int t = ksm3d_tile_size(&config);
    EXPECT_EQ(width, tiles * (t - 1) + 1);
    EXPECT_EQ(height, width);
    EXPECT_EQ(view->max_grid_width, width);
    const int requested = 1;
    ASSERT_EQ(ksm3d_calc_alg_size(algorithm, &config, view, &width, &height, &requested), 1);
    EXPECT_EQ(width, t);
    view->max_grid_width = view->max_grid_height = 0;
    width = height = tiles = -1;
    EXPECT_EQ(ksm3d_calc_max_alg_size(algorithm, nullptr, view, &width, &height, &tiles), 0);
    EXPECT_EQ(ksm3d_calc_alg_size(algorithm, nullptr, view, &width, &height, &requested), 0);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    EXPECT_EQ(tiles, -1);
    EXPECT_EQ(view->max_grid_width, 0);
}

} // namespace
