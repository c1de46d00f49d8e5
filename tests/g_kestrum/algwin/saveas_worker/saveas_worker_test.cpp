// The Save As Dataset worker's start, stop and close-and-wait on its own thread, with the GUI
// thread's side (posted events, notices, the image window's list of jobs) stood in for by this
// test: its thread plays the GUI thread and runs the posted events as the toolkit would. Built
// with ThreadSanitizer by scripts/tsan_stress.sh.
#include "run_control.h"
#include "save.h"
#include "save_job.h"

#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

// ---- the GUI thread's side ----

namespace {

std::mutex g_lock;             // the posted events and the notices
std::deque<vevent *> g_posted; // posted by any thread, run by the test's thread
std::vector<std::string> g_notices;
std::set<const SaveAsStruct *> g_windows; // the jobs of open image windows (GUI thread only)
std::vector<int> g_shown;                 // percents shown by the progress callback
std::mutex g_hold_lock;                   // the job whose worker is held, and where
std::condition_variable g_hold_moved;
const SaveAsStruct *g_hold_job = nullptr;
int g_hold_percent = 0;

// Lets a held worker go on.
void release_hold() {
    {
        std::lock_guard<std::mutex> lock(g_hold_lock);
        g_hold_job = nullptr;
    }
    g_hold_moved.notify_all();
}

std::string format(const char *f, va_list ap) {
    char text[8192];
    vsnprintf(text, sizeof text, f, ap);
    return text;
}

void notice(const std::string &text) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_notices.push_back(text);
}

// Runs every event posted so far, as the GUI thread's loop does.
void run_posted() {
    for (;;) {
        vevent *ev = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            if (g_posted.empty())
                return;
            ev = g_posted.front();
            g_posted.pop_front();
        }
        if (ev->handler)
            ev->handler(ev);
        delete ev;
    }
}

std::vector<std::string> notices() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_notices;
}

} // namespace

vevent *g_create_mtclient() {
    return new vevent;
}
void g_post_mtclient(vevent *ev) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_posted.push_back(ev);
    }
    // A held job's worker waits here, once it has reached the percent it is held at, until the
    // test lets it go on.
    std::unique_lock<std::mutex> hold(g_hold_lock);
    g_hold_moved.wait(hold, [] { return !g_hold_job || g_hold_job->percent < g_hold_percent; });
}
void veventSetHandler(vevent *ev, veventHandler handler) {
    ev->handler = handler;
}
void veventSetClientData(vevent *ev, void *data) {
    ev->clientData = data;
}
void *veventGetClientData(const vevent *ev) {
    return ev->clientData;
}
void g_pop_warning(vwindow *, const char *f, ...) {
    va_list ap;
    va_start(ap, f);
    notice(format(f, ap));
    va_end(ap);
}
void g_thread_pop_warning(vwindow *, const char *f, ...) {
    va_list ap;
    va_start(ap, f);
    notice(format(f, ap));
    va_end(ap);
}
// A report of success, marked as shown with the information icon.
void g_thread_pop_info(vwindow *, const char *f, ...) {
    va_list ap;
    va_start(ap, f);
    notice("information: " + format(f, ap));
    va_end(ap);
}
void g_getyn(vwindow *, const char *, g_answer_func callback, void *data) {
    callback(1, data);
}
// The jobs here have no progress dialog.
void vdialogOpen(vdialog *) {}
void vwindowClose(vwindow *) {}
void vwindowRaise(vwindow *) {}
void vwindowUniconify(vwindow *) {}
vbool vwindowIsIconified(const vwindow *) {
    return 0;
}
void g_set_title_icon(vwindow *) {}
void g_progress_set_label(vdialog *, const char *) {}
// The image window's part, as the shell does it: the job of a closed window is not touched.
bool save_ds_job_is_live(const SaveAsStruct *job) {
    return g_windows.count(job) != 0;
}
void save_ds_progress_cb(void *data) {
    auto *job = static_cast<SaveAsStruct *>(data);
    if (!save_ds_job_is_live(job))
        return;
    g_shown.push_back(job->percent);
    if (job->percent >= 100)
        job->running = 0;
}
void alg_setup_for_output_default(Algorithm *a) {
    a->CalcHistograms = 1;
    a->CanvasTopLeft = a->TopLeftCorner;
    a->CanvasBottomRight = a->BottomRightCorner;
    a->Colour24Flag = 1;
}

namespace {

constexpr int kSide = 512;

// A three-band U8 dataset (band b of cell (l, c): l + 3c + 50b) and the algorithm of its three
// bands as Red, Green and Blue layers.
std::string write_algorithm(const std::string &dir) {
    const std::string data = dir + "/rgb";
    {
        std::ofstream out(data, std::ios::binary);
        std::vector<char> line(kSide);
        for (int l = 0; l < kSide; ++l)
            for (int b = 0; b < 3; ++b) {
                for (int c = 0; c < kSide; ++c)
                    line[size_t(c)] = static_cast<char>((l + 3 * c + 50 * b) & 255);
                out.write(line.data(), kSide);
            }
    }
    const std::string side = std::to_string(kSide);
    std::ofstream(data + ".kss")
        << "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
           "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
           "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
           "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
           "\t\tCellInfo Begin\n\t\t\tXdimension\t= 1\n\t\t\tYdimension\t= 1\n"
           "\t\tCellInfo End\n\t\tNrOfLines\t= "
        << side << "\n\t\tNrOfCellsPerLine\t= " << side
        << "\n\t\tNrOfBands\t= 3\n\tRasterInfo End\nDatasetHeader End\n";
    std::string alg = "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tCoordinateSpace Begin\n"
                      "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
                      "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n"
                      "\t\tMetersY\t= 0\n\tTopLeftCorner End\n\tBottomRightCorner Begin\n"
                      "\t\tMetersX\t= " +
                      side + "\n\t\tMetersY\t= " + side +
                      "\n\tBottomRightCorner End\n\tSurface Begin\n\t\tColorMode\t= RGB\n";
    const char *types[] = {"Red", "Green", "Blue"};
    for (int b = 0; b < 3; ++b)
        alg += std::string("\t\tStream Begin\n\t\t\tType\t= ") + types[b] +
               "\n\t\t\tDataset\t= \"" + data +
               ".kss\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
               "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
               "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= " +
               std::to_string(b + 1) +
               "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n";
    alg += "\tSurface End\nAlgorithm End\n";
    const std::string path = dir + "/rgb.alg";
    std::ofstream(path) << alg;
    return path;
}

class SaveAsWorker : public ::testing::Test {
  protected:
    kestrum_test::TempDir dir;
    std::string alg;

    static void SetUpTestSuite() {
        ksm_thread_init();
        PE_initialise("g_kestrum_saveas_worker_test");
    }
    void SetUp() override {
        alg = write_algorithm(dir.path());
        std::lock_guard<std::mutex> lock(g_lock);
        g_notices.clear();
        g_shown.clear();
    }
    void TearDown() override {
        release_hold();
        run_posted();
        if (HasFailure())
            for (const auto &n : notices())
                std::fprintf(stderr, "notice: %s\n", n.c_str());
        g_windows.clear();
    }

    // A window's job for a data-values save of the algorithm to `name`, started.
    SaveAsStruct *start(const std::string &name) {
        auto *job = new SaveAsStruct{};
        Algorithm *a = nullptr;
        EXPECT_EQ(eg_algorithm_with_transients(&a, alg.c_str()), 0);
        a->CanvasWidth = a->CanvasHeight = kSide; // the window's canvas
        job->info.algorithm = a;
        job->info.output_file = strdup(name.c_str());
        job->info.width = job->info.height = kSide;
        job->info.cell_type = cell_type;
        job->info.output_mode = 3;
        job->info.cell_width = job->info.cell_height = 1;
        job->info.x_resolution = job->info.y_resolution = 96;
        job->info.delete_output_transforms = 1;
        job->running = 1;
        g_windows.insert(job);
        if (hold_at >= 0) {
            std::lock_guard<std::mutex> lock(g_hold_lock);
            g_hold_job = job, g_hold_percent = hold_at;
        }
        save_as_dataset_start(a, job);
        return job;
    }
    int hold_at = -1; // a percent the next started job's worker is held at, or -1
    int32_t cell_type = CellType_Unsigned8BitInteger; // of the next started job's output
    // What destroying the job's window does: the window leaves the list, its job is stopped
    // and waited for, then freed.
    static void close_window(SaveAsStruct *job) {
        g_windows.erase(job);
        save_as_dataset_stop(job);
        save_as_dataset_wait(job);
        free(job->info.output_file);
        delete job;
    }
    // Runs posted events until the job has shown at least `percent` or has ended.
    static void run_until(const SaveAsStruct *job, int percent) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (job->running && job->percent < percent && std::chrono::steady_clock::now() < end) {
            run_posted();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        run_posted();
    }
    static bool said(const std::string &text) {
        for (const auto &n : notices())
            if (n.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(SaveAsWorker, CompletesWithEveryLineAndShowsEachPercentOnce) {
    const std::string out = dir.file("out.kss");
    SaveAsStruct *job = start(out);
    run_until(job, 101);
    save_as_dataset_wait(job);
    run_posted();
    EXPECT_FALSE(job->running);
    EXPECT_EQ(job->info.algorithm, nullptr); // the worker freed its copy
    EXPECT_TRUE(said("information: Save As Dataset \"" + out + "\" Complete"));
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back(), 100);
    // One event for each new percent of the 512 lines and one for the end; the percents shown
    // (read when the event runs) never go back.
    EXPECT_LE(g_shown.size(), 102u);
    for (size_t i = 1; i < g_shown.size(); ++i)
        EXPECT_LE(g_shown[i - 1], g_shown[i]);
    // The layers in dataset order: Blue, Green, Red.
    const std::string ours = kestrum_test::read_file(dir.file("out"));
    const std::string source = kestrum_test::read_file(dir.file("rgb"));
    ASSERT_EQ(ours.size(), source.size());
    for (size_t l = 0; l < size_t(kSide); ++l)
        for (size_t b = 0; b < 3; ++b)
            ASSERT_EQ(
                ours.compare((l * 3 + b) * kSide, kSide, source, (l * 3 + 2 - b) * kSide, kSide), 0)
                << "line " << l << " band " << b;
    close_window(job);
}

// A pseudocolour surface shows its pseudocolour layer only: the Green and Blue layers that the
// algorithm tree marks invalid there are not written.
TEST_F(SaveAsWorker, WritesOnlyTheLayersTheSurfacesColourModeShows) {
    std::string text = kestrum_test::read_file(alg);
    for (const auto &[from, to] :
         {std::pair<std::string, std::string>{"ColorMode\t= RGB", "ColorMode\t= PSEUDO"},
          {"Type\t= Red", "Type\t= Pseudo"}}) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    std::ofstream(alg) << text;
    const std::string out = dir.file("pseudo.kss");
    SaveAsStruct *job = start(out);
    run_until(job, 101);
    save_as_dataset_wait(job);
    run_posted();
    EXPECT_TRUE(said("Save As Dataset \"" + out + "\" Complete"));
    EXPECT_NE(kestrum_test::read_file(out).find("NrOfBands\t= 1\n"), std::string::npos);
    // The one band: band 1 of the source.
    const std::string ours = kestrum_test::read_file(dir.file("pseudo"));
    const std::string source = kestrum_test::read_file(dir.file("rgb"));
    ASSERT_EQ(ours.size(), source.size() / 3);
    for (size_t l = 0; l < size_t(kSide); ++l)
        ASSERT_EQ(ours.compare(l * kSide, kSide, source, l * 3 * kSide, kSide), 0) << "line " << l;
    close_window(job);
}

// A 3 x 3 filter has no value for the one-cell border: the data values written there hold a
// null value that the header declares, though none was chosen; the other cells are the data.
TEST_F(SaveAsWorker, TheCellsAFilterHasNoValueForHoldTheDeclaredNull) {
    std::string text = kestrum_test::read_file(alg);
    for (const auto &[from, to] :
         {std::pair<std::string, std::string>{"ColorMode\t= RGB", "ColorMode\t= PSEUDO"},
          {"Type\t= Red", "Type\t= Pseudo"},
          {"Formula End\n", "Formula End\n\t\t\tKernel Begin\n\t\t\t\tType\t= Convolution\n"
                            "\t\t\t\tRows\t= 3\n\t\t\t\tColumns\t= 3\n"
                            "\t\t\t\tArray\t= {0 0 0 0 1 0 0 0 0}\n\t\t\t\tScaleFactor\t= 1\n"
                            "\t\t\tKernel End\n"}}) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    std::ofstream(alg) << text;
    const std::string out = dir.file("filtered.kss");
    cell_type = CellType_IEEE8ByteReal;
    SaveAsStruct *job = start(out);
    run_until(job, 101);
    save_as_dataset_wait(job);
    run_posted();
    ASSERT_TRUE(said("Save As Dataset \"" + out + "\" Complete"));
    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, out.c_str()), 0) << KSS_error_text();
    EXPECT_EQ(h->rasterinfo.null_value_set, 1);
    const double null_value = h->rasterinfo.NullCellValue;
    EXPECT_EQ(null_value, -DBL_MAX);
    ef_dshdr(h);
    const std::string ours = kestrum_test::read_file(dir.file("filtered"));
    const std::string source = kestrum_test::read_file(dir.file("rgb"));
    ASSERT_EQ(ours.size(), source.size() / 3 * sizeof(double));
    int nulls = 0, differ = 0;
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            double v;
            memcpy(&v, ours.data() + (size_t(y) * kSide + x) * sizeof v, sizeof v);
            if (x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1)
                nulls += v == null_value;
            else
                differ += v != static_cast<unsigned char>(source[size_t(y) * 3 * kSide + x]);
        }
    EXPECT_EQ(nulls, 4 * kSide - 4);
    EXPECT_EQ(differ, 0);
    close_window(job);
}

TEST_F(SaveAsWorker, StopMidSaveWarnsAndNeverCompletes) {
    const std::string out = dir.file("stopped.kss");
    hold_at = 5; // the worker waits there, so the save is stopped mid-way whatever the load
    SaveAsStruct *job = start(out);
    run_until(job, 5);
    ASSERT_TRUE(job->running) << "the save ended before it could be stopped";
    save_as_dataset_stop(job);
    EXPECT_FALSE(job->running);
    release_hold();
    save_as_dataset_wait(job);
    run_posted();
    EXPECT_TRUE(said("Warning:  Stopped while writing to \"" + out +
                     "\".\nThis may be a partially written dataset\n"));
    EXPECT_FALSE(said("Complete"));
    EXPECT_EQ(job->info.algorithm, nullptr);
    close_window(job);
}

// The window closes while its worker writes, at once after the start and at points along the
// save; the worker's events posted meanwhile reach a job no window has.
TEST_F(SaveAsWorker, ClosingTheWindowMidSaveStopsAndAwaitsTheWorker) {
    for (int percent : {0, 1, 10, 40}) {
        const std::string out = dir.file("closed" + std::to_string(percent) + ".kss");
        SaveAsStruct *job = start(out);
        if (percent > 0)
            run_until(job, percent);
        close_window(job);
        run_posted();
        // Stopped or (had the worker run ahead of this thread) complete, never both.
        EXPECT_NE(said("Stopped while writing to \"" + out + "\""),
                  said("\"" + out + "\" Complete"))
            << percent;
    }
}

// Two windows save at once, one closed while the other completes.
TEST_F(SaveAsWorker, TwoWindowsSaveAtOnce) {
    hold_at = 3; // the first worker waits there, so its window closes mid-save whatever the load
    SaveAsStruct *first = start(dir.file("first.kss"));
    hold_at = -1;
    SaveAsStruct *second = start(dir.file("second.kss"));
    run_until(first, 3);
    ASSERT_TRUE(first->running) << "the first save ended before its window closed";
    // Stopped as closing the window stops it, before its held worker goes on.
    save_as_dataset_stop(first);
    release_hold();
    close_window(first);
    run_until(second, 101);
    save_as_dataset_wait(second);
    run_posted();
    EXPECT_TRUE(said("\"" + dir.file("second.kss") + "\" Complete"));
    EXPECT_FALSE(said("\"" + dir.file("first.kss") + "\" Complete"));
    close_window(second);
}

} // namespace
