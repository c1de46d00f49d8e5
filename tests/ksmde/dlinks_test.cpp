// Dynamic links of a window: which layers are drawn, the file argument and argument line each
// link is sent, and the run through a stand-in link runner (tests/tools/fake_dl_runner) found
// as "dl_runner" in a KSMBIN of the test's own: the protocol, the drawing through gsnt into the
// window's shared bitmap judged against stock Ghostscript, the runner's failures, broken pipes
// and stopping a runner that ignores the end request.

#include "dlinks.h"
#include "ksmde/canvas.h"
#include "ksmde/roam.h"
#include "link_bin.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/shared_memory.h"
#include "kestrum/postscript/gs_control.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/util/dib.h"
#include "system_call_override.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::EnvGuard;
using kestrum_test::TempDir;

// What the engine told its host, in order: "start", "done", or "error <code>: <text>".
std::vector<std::string> g_events;

void on_start(KSMroam_info *) {
    g_events.push_back("start");
}
void on_done(KSMroam_info *) {
    g_events.push_back("done");
}
void on_error(int code, KSMroam_info *, const char *text, long) {
    g_events.push_back("error " + std::to_string(code) + ": " + (text ? text : ""));
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

bool exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Whether a process is gone and reaped (a zombie still answers kill 0).
bool gone(int pid) {
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

char *text(const std::string &s) {
    return strsave(s.c_str());
}

// A window over an algorithm of one surface, its layers added by the tests.
struct Window {
    KSMcanvas canvas{};
    KSMroam_info *rinfo = new KSMroam_info();
    Algorithm *alg = nullptr;
    Surface *surface = nullptr;

    Window(int width = 53, int height = 41) {
        ea_algorithm(&alg);
        ea_surface(&surface);
        alg->surfaces = surface;
        alg->coordspace.datum = text("WGS84");
        alg->coordspace.projection = text("SUTM55");
        alg->coordspace.coordinate_type = CoordSys_EN;
        alg->coordspace.units = text("METERS");
        alg->coordspace.rotation = 0.125;
        alg->extra_point[0] = Dscoord{300000.5, 6200000.25, 0};
        alg->extra_point[1] = Dscoord{301000.75, 6199000, 0};
        alg->DotsPerInchAcross = alg->DotsPerInchDown = 72;
        alg->Name = text("/data/views/my view.alg");
        canvas.id = static_cast<int32_t>(getpid());
        rinfo->window = &canvas;
        rinfo->alg = alg;
        rinfo->width = width;
        rinfo->height = height;
        rinfo->origin = KSMroam_point{0, 0};
        rinfo->runner_pid = -1;
        rinfo->runner_in = rinfo->runner_out = rinfo->runner_err = -1;
    }
    ~Window() {
        KSMroam_cleanup_gsvec(rinfo);
        ef_algorithm(alg);
        delete rinfo;
    }
    Stream *add(const char *program, const char *dataset, const char *extent, int link_type = 0) {
        Stream *l = nullptr;
        ea_stream(&l);
        l->Type = Stream_DynamicLink;
        l->FilterProgramName = program ? text(program) : nullptr;
        l->Dataset = dataset ? text(dataset) : nullptr;
        l->FileExtent = extent ? text(extent) : nullptr;
        l->LinkType = link_type;
        l->colour_count = 1;
        l->colours = static_cast<uint16_t *>(malloc_or_die(3 * sizeof(uint16_t)));
        l->colours[0] = 0xC812, l->colours[1] = 0x20FF, l->colours[2] = 0x4000;
        Stream **tail = &surface->streams;
        while (*tail != nullptr) {
            l->previous = *tail;
            tail = &(*tail)->next;
        }
        *tail = l;
        return l;
    }
    // Polls until the run ends (callback 5) or the time runs out.
    bool wait_for_links(int seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (rinfo->links_running && std::chrono::steady_clock::now() < deadline) {
            KSMroam_check_links(rinfo);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !rinfo->links_running;
    }
};

// The test KSMBIN, the runner's log, the callbacks recorded.
class Links : public ::testing::Test {
  protected:
    TempDir tmp;
    std::string log = tmp.file("runner.log");
    EnvGuard ksmbin{"KSMBIN", ksmde_test::link_bin().c_str()};
    EnvGuard log_env{"KSM_FAKE_DLRUNNER_LOG", log.c_str()};
    EnvGuard declared{"KESTRUM", kestrum_test::installation_declaring({"box_link"}).c_str()};
    // The layers' cache files, which the runner's lines name in a field split at blanks, in a
    // runtime folder of the test's own whose path holds none.
    TempDir caches{kestrum_test::blank_free_temp_base()};
    EnvGuard cache_env{"XDG_RUNTIME_DIR", caches.path().c_str()};
    EnvGuard mode{"KSM_FAKE_DLRUNNER_MODE", nullptr};

    void SetUp() override {
        g_events.clear();
        KSMroam_register_callback(ROAMCB_VECTOR_START,
                                  reinterpret_cast<KSMroam_callback>(&on_start));
        KSMroam_register_callback(ROAMCB_VECTOR_DONE, reinterpret_cast<KSMroam_callback>(&on_done));
        KSMroam_register_callback(ROAMCB_ERROR, reinterpret_cast<KSMroam_callback>(&on_error));
    }
    void TearDown() override {
        for (int id : {ROAMCB_VECTOR_START, ROAMCB_VECTOR_DONE, ROAMCB_ERROR})
            KSMroam_register_callback(id, nullptr);
    }
    std::vector<std::string> logged() { return lines_of(kestrum_test::read_file(log)); }
    int logged_pid() {
        const std::vector<std::string> l = logged();
        return l.empty() ? 0 : std::atoi(l[0].c_str() + 4);
    }
};

// ---- Layers and their arguments -----------------------------------------------------------

TEST(LinkLayers, OnlyVisibleNamedLinksAreDrawnAndEditedOnesAreCountedApart) {
    struct Case {
        const char *what;
        bool surface_off, layer_off, edited;
        int type;
        const char *dataset;
        bool have, editing;
    } cases[] = {
        {"a drawable link", false, false, false, Stream_DynamicLink, "roads.ksv", true, false},
        {"surface turned off", true, false, false, Stream_DynamicLink, "roads.ksv", false, false},
        {"layer turned off", false, true, false, Stream_DynamicLink, "roads.ksv", false, false},
        {"being edited", false, false, true, Stream_DynamicLink, "roads.ksv", false, true},
        {"edited and off", false, true, true, Stream_DynamicLink, "roads.ksv", false, false},
        {"not a link", false, false, false, Stream_Red, "roads.ksv", false, false},
        {"empty dataset", false, false, false, Stream_DynamicLink, "", false, false},
        {"no dataset", false, false, false, Stream_DynamicLink, nullptr, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        Stream *l = w.add("box_link", c.dataset, ".ksv");
        l->Type = c.type;
        l->TurnedOff = c.layer_off;
        l->BeingAnnotated = c.edited;
        w.surface->TurnedOff = c.surface_off;
        EXPECT_EQ(KSMroam_have_dlinks(w.rinfo), c.have);
        EXPECT_EQ(KSMroam_editing_dlinks(w.rinfo), c.editing);
        // Nothing to draw: no runner is started, nothing is called back.
        if (!c.have) {
            EnvGuard ksmbin("KSMBIN", "/nonexistent");
            EXPECT_FALSE(KSMroam_spool_dlinks(w.rinfo));
            EXPECT_EQ(w.rinfo->runner_pid, -1);
        }
    }
    Window none;
    none.rinfo->alg = nullptr;
    EXPECT_FALSE(KSMroam_have_dlinks(none.rinfo));
    none.rinfo->alg = none.alg;
}

TEST(LinkLayers, FileArgumentsCarryTheAlgorithmFileWrittenOncePerWindow) {
    struct Case {
        const char *text;
        int needs_alg;
        const char *expected; // "@" stands for the algorithm file's name
    } cases[] = {
        {"/d/roads.ksv", 1, "\"/d/roads.ksv\"\"@\""},
        {"/d/ROADS.KSV", 1, "\"/d/ROADS.KSV\"\"@\""},
        {"/d/sheet.map", 1, "/d/sheet.map @"},
        {"", 1, "@"},
        {"grid $$ALG 5 km", 0, "grid @ 5 km"},
        {"grid $$ALG 5 km", 1, "grid @ 5 km"},
        {"grid$$ALG", 0, "grid$$ALG"},
        {"/d/roads.ksv", 0, "/d/roads.ksv"},
        {"", 0, ""},
    };
    Window w;
    std::string alg_file;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char *got = KSMroam_link_file_arg(w.alg, &w.rinfo->link_alg_file, c.text, c.needs_alg);
        ASSERT_NE(got, nullptr);
        std::string expected = c.expected;
        if (w.rinfo->link_alg_file != nullptr) {
            if (alg_file.empty())
                alg_file = w.rinfo->link_alg_file;
            EXPECT_EQ(alg_file, w.rinfo->link_alg_file); // written once, then reused
        }
        if (const size_t at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, alg_file);
        EXPECT_EQ(kestrum_test::take(got), expected);
    }
    ASSERT_FALSE(alg_file.empty());
    // The copy is an algorithm in the user's private directory that reads back.
    Algorithm *copy = nullptr;
    ASSERT_EQ(eg_algorithm(&copy, alg_file.c_str()), 0);
    EXPECT_STREQ(copy->coordspace.projection, "SUTM55");
    ef_algorithm(copy);
    struct stat st {};
    ASSERT_EQ(stat(alg_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    KSMroam_remove_alg_tempfile(w.rinfo);
    EXPECT_FALSE(exists(alg_file));
    EXPECT_EQ(w.rinfo->link_alg_file, nullptr);
    EXPECT_EQ(KSMroam_link_file_arg(w.alg, &w.rinfo->link_alg_file, nullptr, 1), nullptr);

    // A text of 1,024 bytes or more is refused, never cut; one byte less passes.
    const std::string fits(KSMDE_LINK_ARG_SIZE - 1, 'a'), too_long(KSMDE_LINK_ARG_SIZE, 'a');
    EXPECT_EQ(
        kestrum_test::take(KSMroam_link_file_arg(w.alg, &w.rinfo->link_alg_file, fits.c_str(), 0)),
        fits);
    EXPECT_EQ(KSMroam_link_file_arg(w.alg, &w.rinfo->link_alg_file, too_long.c_str(), 0), nullptr);
}

TEST(LinkLayers, TheArgumentLineHoldsTwentyTwoFields) {
    Window w(640, 480);
    Stream *l = w.add("box_link", "/d/roads.ksv", ".ksv", 1);
    l->PostScriptFilename = text("/tmp/decps1");
    std::string line;
    ASSERT_TRUE(ksmde_link_line(w.rinfo, l, "\"/d/roads.ksv\"\"/tmp/ksmpe1\"", line));
    EXPECT_EQ(line, "TRUECOLOR box_link WGS84 SUTM55 EN METERS 0.1250000000 300000.500000 "
                    "6200000.250000 301000.750000 6199000.000000 640 480 72.000000 72.000000 "
                    "\"\"/d/roads.ksv\"\"/tmp/ksmpe1\"\" \"/data/views/my view.alg\" 200 32 64 0 "
                    "/tmp/decps1\n");
    // Empty file argument and algorithm name: a single blank each; raw and geographic spaces.
    w.alg->coordspace.coordinate_type = CoordSys_RAW;
    safe_free(w.alg->Name);
    w.alg->Name = nullptr;
    l->LinkType = 0;
    ASSERT_TRUE(ksmde_link_line(w.rinfo, l, "", line));
    EXPECT_NE(line.find("MONOCOLOR box_link WGS84 SUTM55 RAW "), std::string::npos) << line;
    EXPECT_NE(line.find(" \" \" \" \" 200 32 64 0 /tmp/decps1\n"), std::string::npos) << line;
    w.alg->coordspace.coordinate_type = CoordSys_LL;
    ASSERT_TRUE(ksmde_link_line(w.rinfo, l, "", line));
    EXPECT_NE(line.find(" LL METERS "), std::string::npos) << line;

    // A line of 4,096 bytes or more is refused, never cut (the empty argument was one blank).
    const size_t base = line.size();
    std::string arg(KSMDE_LINK_LINE_SIZE - base, 'x');
    EXPECT_TRUE(ksmde_link_line(w.rinfo, l, arg, line));
    EXPECT_EQ(line.size(), static_cast<size_t>(KSMDE_LINK_LINE_SIZE - 1));
    arg += "x";
    EXPECT_FALSE(ksmde_link_line(w.rinfo, l, arg, line));
}

int g_unlink_calls = 0;
int g_unlink_failures = 0; // how many of the next calls fail
int counted_unlink(const char *path) {
    ++g_unlink_calls;
    if (g_unlink_failures > 0) {
        --g_unlink_failures;
        errno = EBUSY;
        return -1;
    }
    return unlink(path);
}

TEST(LinkLayers, CacheFilesAreDeletedAndTheirNamesForgotten) {
    struct Case {
        const char *what;
        bool file;
        int failures;
        int calls;
        bool deleted, name_kept;
    } cases[] = {
        {"written by a run", true, 0, 1, true, false},
        {"deleted at the second try", true, 1, 2, true, false},
        {"never deletable", true, 2, 2, false, false}, // a new name at the next spool
        {"never written", false, 0, 0, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Window w;
        Stream *l = w.add("box_link", "/d/grid", nullptr);
        const std::string cache = dir.file("decps1");
        l->PostScriptFilename = text(cache);
        if (c.file)
            kestrum_test::write_file(cache, "%!\n");
        kestrum_test::SystemCallOverride calls;
        calls.calls().unlink = counted_unlink;
        g_unlink_calls = 0;
        g_unlink_failures = c.failures;
        KSMroam_clean_ps_cache(w.rinfo);
        EXPECT_EQ(g_unlink_calls, c.calls);
        EXPECT_EQ(exists(cache), c.file && !c.deleted);
        EXPECT_EQ(l->PostScriptFilename != nullptr, c.name_kept);
    }
}

// ---- The run ------------------------------------------------------------------------------

// A page rendered by stock Ghostscript: rows from the top, red, green, blue.
std::vector<uint8_t> stock_render(const std::string &postscript, int width, int height,
                                  double dpi = 72) {
    TempDir dir;
    kestrum_test::write_file(dir.file("in.ps"), postscript);
    char cmd[1024];
    snprintf(cmd, sizeof cmd,
             "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r%g -g%dx%d -sOutputFile=%s %s "
             "2>&1 && tail -c %d %s",
             dpi, width, height, kestrum_test::shell_quote(dir.file("out.ppm")).c_str(),
             kestrum_test::shell_quote(dir.file("in.ps")).c_str(), 3 * width * height,
             kestrum_test::shell_quote(dir.file("out.ppm")).c_str());
    int status = -1;
    const std::string out = kestrum_test::command_output(cmd, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.size(), static_cast<size_t>(3 * width * height));
    return std::vector<uint8_t>(out.begin(), out.end());
}

// What the runner sends its interpreter for one monochrome link of the box.
std::string link_stream(const KSMroam_info *rinfo, int red, int green, int blue, double dpi = 72) {
    TempDir dir;
    const std::string path = dir.file("stream.ps");
    KsmGsInfo info{};
    info.width = rinfo->width;
    info.height = rinfo->height;
    info.dpi_x = info.dpi_y = dpi;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(ksmgs_send_gs_preview(fd, &info), 0);
    EXPECT_EQ(ksmgs_send_link_start(fd, 0, static_cast<unsigned char>(red),
                                    static_cast<unsigned char>(green),
                                    static_cast<unsigned char>(blue)),
              0);
    const std::string box = "4 5 21 13 rectfill\n";
    EXPECT_EQ(ksmgs_write(fd, box.data(), box.size()), 0);
    EXPECT_EQ(ksmgs_send_gs_postview(fd, 1), 0);
    close(fd);
    return kestrum_test::read_file(path);
}

TEST_F(Links, TheRunnerDrawsTheLinksIntoTheSharedBitmapAndAnswers) {
    EnvGuard gshome("GSHOME", kestrum_test::installed_binary("ghostscript").c_str());
    Window w;
    const std::string dataset = tmp.file("roads.ksv");
    kestrum_test::write_file(dataset, "");
    Stream *link = w.add("box_link", dataset.c_str(), ".ksv");
    Stream *path_link = w.add("/bin/box_link", dataset.c_str(), ".ksv");
    Stream *dot_link = w.add("../bin/box_link", dataset.c_str(), ".ksv");

    // The window's bitmap, 32 bits a cell from the top, holding a picture.
    const int W = w.rinfo->width, H = w.rinfo->height;
    const std::string name = "DIB" + std::to_string(ksmde_link_window_id(w.rinfo)) + "_" +
                             std::to_string(ksmde_link_roam_id(w.rinfo));
    const size_t row = 4 * static_cast<size_t>(W), size = 40 + row * static_cast<size_t>(H);
    KsmSharedObject *object = win32_create_shared_object(name.c_str(), size);
    ASSERT_NE(object, nullptr);
    auto *view = static_cast<uint8_t *>(win32_map_shared_object(object));
    // Closed (and its name freed for the next test) also when an assertion ends the test early.
    std::unique_ptr<KsmSharedObject, std::function<void(KsmSharedObject *)>> closer(
        object, [&view](KsmSharedObject *o) { win32_close_shared_object(o, view); });
    KsmBitmapInfoHeader hd{};
    hd.biSize = 40, hd.biWidth = W, hd.biHeight = -H, hd.biPlanes = 1, hd.biBitCount = 32;
    hd.biSizeImage = static_cast<uint32_t>(row * static_cast<size_t>(H));
    memcpy(view, &hd, sizeof hd);
    for (size_t i = 40; i < size; ++i)
        view[i] = static_cast<uint8_t>((i * 37 + 11) % 251);
    const std::vector<uint8_t> before(view, view + size);

    ASSERT_TRUE(KSMroam_spool_dlinks(w.rinfo));
    EXPECT_TRUE(w.rinfo->links_running);
    ASSERT_TRUE(w.wait_for_links());
    ASSERT_NE(link->PostScriptFilename, nullptr);
    const std::string cache = link->PostScriptFilename;
    ASSERT_NE(w.rinfo->link_alg_file, nullptr);
    const std::string alg_file = w.rinfo->link_alg_file;

    // Two program names holding "/" were refused and never sent; then the run's callbacks.
    ASSERT_EQ(g_events.size(), 4u) << ::testing::PrintToString(g_events);
    EXPECT_EQ(g_events[0], "start");
    EXPECT_EQ(g_events[1].rfind("error 13: Dynamic link \"" + dataset + "\" not drawn: ", 0), 0u)
        << g_events[1];
    EXPECT_EQ(g_events[2].rfind("error 13: ", 0), 0u) << g_events[2];
    EXPECT_EQ(g_events[3], "done");
    EXPECT_EQ(path_link->PostScriptFilename, nullptr);
    EXPECT_EQ(dot_link->PostScriptFilename, nullptr);

    // The command line and exactly one link line between the two commands.
    const std::vector<std::string> l = logged();
    const std::vector<std::string> expected = {
        "[0]",
        "[" + std::to_string(getpid()) + "]",
        "[" + std::to_string(ksmde_link_roam_id(w.rinfo)) + "]",
        "[0]",
        "[41]",
        "[53]",
        "[0]",
        "[72.000000]",
        "[72.000000]",
        "[53]",
        "[41]",
        "[" + name + "]",
        "[" + std::to_string(getpid()) + "]",
        "LINK_ARGS",
        "MONOCOLOR box_link WGS84 SUTM55 EN METERS 0.1250000000 300000.500000 6200000.250000 "
        "301000.750000 6199000.000000 53 41 72.000000 72.000000 \"\"" +
            dataset + "\"\"" + alg_file + "\"\" \"/data/views/my view.alg\" 200 32 64 0 " + cache,
        "LINK_GO_BS",
    };
    ASSERT_EQ(l.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(l[i + 1], expected[i]) << i;

    // The canvas changed exactly where stock Ghostscript paints the runner's stream.
    const std::vector<uint8_t> stock = stock_render(link_stream(w.rinfo, 200, 32, 64), W, H);
    ASSERT_EQ(stock.size(), static_cast<size_t>(3 * W * H));
    EXPECT_EQ(memcmp(view, before.data(), 40), 0);
    int painted = 0, wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t at = 40 + row * static_cast<size_t>(y) + 4 * static_cast<size_t>(x);
            const uint8_t *s = &stock[3 * (static_cast<size_t>(y) * W + static_cast<size_t>(x))];
            const bool paint = s[0] != 255 || s[1] != 255 || s[2] != 255;
            painted += paint;
            const uint8_t want[3] = {paint ? s[2] : before[at], paint ? s[1] : before[at + 1],
                                     paint ? s[0] : before[at + 2]};
            wrong += memcmp(view + at, want, 3) != 0;
        }
    EXPECT_EQ(painted, 21 * 13);
    EXPECT_EQ(wrong, 0);
    closer.reset();

    // The runner wrote the cache file; stopping ends the runner, removes the cache and the
    // algorithm copy.
    const int pid = logged_pid();
    EXPECT_TRUE(exists(cache));
    KSMroam_kill_dlinks(w.rinfo);
    EXPECT_TRUE(gone(pid));
    EXPECT_FALSE(exists(cache));
    EXPECT_FALSE(exists(alg_file));
    EXPECT_EQ(link->PostScriptFilename, nullptr);
    EXPECT_EQ(w.rinfo->runner_pid, -1);
    EXPECT_FALSE(w.rinfo->runner_started);
}

// The runner stays after its batch. A second batch over the same window names the layer's cache
// file again, which the runner replays instead of running the link: the same runner, the same
// line, the cache replayed, and the window painted as the first batch painted it.
TEST_F(Links, ASecondBatchOverTheSameWindowReplaysTheCacheWithoutRunningTheLink) {
    EnvGuard gshome("GSHOME", kestrum_test::installed_binary("ghostscript").c_str());
    Window w;
    Stream *link = w.add("box_link", "/d/grid", nullptr);
    const int W = w.rinfo->width, H = w.rinfo->height;
    const std::string name = "DIB" + std::to_string(ksmde_link_window_id(w.rinfo)) + "_" +
                             std::to_string(ksmde_link_roam_id(w.rinfo));
    const size_t size = 40 + 4 * static_cast<size_t>(W) * static_cast<size_t>(H);
    KsmSharedObject *object = win32_create_shared_object(name.c_str(), size);
    ASSERT_NE(object, nullptr);
    auto *view = static_cast<uint8_t *>(win32_map_shared_object(object));
    std::unique_ptr<KsmSharedObject, std::function<void(KsmSharedObject *)>> closer(
        object, [&view](KsmSharedObject *o) { win32_close_shared_object(o, view); });
    KsmBitmapInfoHeader hd{};
    hd.biSize = 40, hd.biWidth = W, hd.biHeight = -H, hd.biPlanes = 1, hd.biBitCount = 32;
    hd.biSizeImage = static_cast<uint32_t>(size - 40);
    auto blank = [&] {
        memcpy(view, &hd, sizeof hd);
        memset(view + 40, 0x5A, size - 40);
    };

    blank();
    ASSERT_TRUE(KSMroam_spool_dlinks(w.rinfo));
    ASSERT_TRUE(w.wait_for_links());
    ASSERT_NE(link->PostScriptFilename, nullptr);
    const std::string cache = link->PostScriptFilename;
    ASSERT_TRUE(exists(cache));
    const std::vector<uint8_t> first(view, view + size);
    const std::vector<std::string> batch1 = logged();
    ASSERT_EQ(batch1.size(), 17u);
    EXPECT_EQ(std::count(batch1.begin(), batch1.end(), "replayed " + cache), 0);

    blank();
    ASSERT_TRUE(KSMroam_spool_dlinks(w.rinfo));
    ASSERT_TRUE(w.wait_for_links());
    EXPECT_EQ(g_events, (std::vector<std::string>{"start", "done", "start", "done"}));
    EXPECT_EQ(link->PostScriptFilename, cache);
    const std::vector<std::string> l = logged();
    ASSERT_EQ(l.size(), batch1.size() + 4) << ::testing::PrintToString(l);
    const std::vector<std::string> batch2(l.begin() + static_cast<long>(batch1.size()), l.end());
    EXPECT_EQ(batch2, (std::vector<std::string>{"LINK_ARGS", batch1[15], "LINK_GO_BS",
                                                "replayed " + cache}));
    EXPECT_EQ(std::count_if(l.begin(), l.end(),
                            [](const std::string &s) { return s.rfind("pid ", 0) == 0; }),
              1);
    int painted = 0; // by the first batch
    for (size_t at = 40; at < size; at += 4)
        painted += first[at] != 0x5A || first[at + 1] != 0x5A || first[at + 2] != 0x5A;
    EXPECT_EQ(painted, 21 * 13);
    EXPECT_EQ(std::vector<uint8_t>(view, view + size), first);
    closer.reset();
    KSMroam_kill_dlinks(w.rinfo);
    EXPECT_FALSE(exists(cache));
}

// A window of the fixture's picture with one link layer in a surface of its own, drawn by
// roam_memory: once the picture is complete the link runs, and the window shows the overlay
// exactly where stock Ghostscript paints it over GDAL's reading of the picture.
TEST_F(Links, AWindowDrawsItsLinksOverItsCompletePicture) {
    EnvGuard gshome("GSHOME", kestrum_test::installed_binary("ghostscript").c_str());
    const std::string data = kestrum_test::data_path("ksmde/");
    TempDir dir;
    int status = -1;
    kestrum_test::command_output(
        "gdal_translate -q -of PNM '" + data + "rgb' '" + dir.file("ref.ppm") + "'", status);
    ASSERT_EQ(status, 0);
    QImage ref;
    ASSERT_TRUE(ref.load(QString::fromStdString(dir.file("ref.ppm")), "PPM"));
    ref = ref.convertToFormat(QImage::Format_RGB32);

    Algorithm *alg = nullptr;
    ASSERT_EQ(eg_algorithm(&alg, (data + "rgb.alg").c_str()), 0);
    Surface *last = alg->surfaces;
    while (last->next != nullptr)
        last = last->next;
    Surface *overlay = nullptr;
    ea_surface(&overlay);
    overlay->previous = last;
    last->next = overlay;
    Stream *l = nullptr;
    ea_stream(&l);
    overlay->streams = l;
    l->Type = Stream_DynamicLink;
    l->FilterProgramName = text("box_link");
    l->Dataset = text("grid");
    l->colour_count = 1;
    l->colours = static_cast<uint16_t *>(malloc_or_die(3 * sizeof(uint16_t)));
    l->colours[0] = 0x1000, l->colours[1] = 0xE000, l->colours[2] = 0x3000;

    QImage image(320, 256, QImage::Format_RGB32);
    image.fill(0xFF123456);
    KSMcanvas canvas{"roam_memory", 32,     static_cast<int32_t>(getpid()), &image, 0, 0, 0, 0,
                     nullptr,       nullptr};
    KSMroam_enable(ROAM_FEATURE_DLINKS);
    KSMroam_info *r = KSMroam_create_info(&canvas, 0, 0, 0, 0, 320, 256, alg);
    ASSERT_NE(r, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (g_events.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        KSMroam_poll(r);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    KSMroam_disable(ROAM_FEATURE_DLINKS);
    ASSERT_EQ(g_events, (std::vector<std::string>{"start", "done"}));
    // The window shows its memory bitmap, overlay included, when it is repainted.
    KSMroam_refresh_image(r);
    for (int i = 0; i < 20; ++i)
        KSMroam_poll(r);

    const std::vector<std::string> logged_lines = logged();
    ASSERT_GE(logged_lines.size(), 10u);
    const double dpi = std::atof(logged_lines[8].c_str() + 1); // runner argument 8
    ASSERT_GT(dpi, 0);
    const std::vector<uint8_t> stock =
        stock_render(link_stream(r, 0x10, 0xE0, 0x30, dpi), 320, 256); // a cell a unit
    ASSERT_EQ(stock.size(), 3u * 320 * 256);
    int painted = 0, wrong = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t *p = &stock[3 * (static_cast<size_t>(y) * 320 + static_cast<size_t>(x))];
            const bool paint = p[0] != 255 || p[1] != 255 || p[2] != 255;
            painted += paint;
            const QRgb want = paint ? qRgb(p[0], p[1], p[2]) : ref.pixel(x, y);
            if (image.pixel(x, y) != want && ++wrong < 4)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << image.pixel(x, y)
                              << " for " << want;
        }
    EXPECT_GT(painted, 200);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(KSMroam_destroy_info(r));
    ef_algorithm(alg);
}

TEST_F(Links, ARunnerIgnoringTheEndRequestIsKilledAndReaped) {
    EnvGuard m("KSM_FAKE_DLRUNNER_MODE", "ignore_term");
    Window w;
    ASSERT_TRUE(KSMroam_start_link_runner(w.rinfo));
    for (int i = 0; i < 6000 && logged_pid() == 0; ++i) // the runner has set its signals up
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int pid = logged_pid();
    ASSERT_EQ(pid, w.rinfo->runner_pid);
    const auto t0 = std::chrono::steady_clock::now();
    KSMroam_kill_dlinks(w.rinfo);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::seconds(9));
    EXPECT_TRUE(gone(pid)); // killed and reaped, not left a zombie
    EXPECT_EQ(w.rinfo->runner_pid, -1);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(Links, ARunnerReapedElsewhereIsReportedAndForgotten) {
    EnvGuard m("KSM_FAKE_DLRUNNER_MODE", "ignore_term");
    Window w;
    ASSERT_TRUE(KSMroam_start_link_runner(w.rinfo));
    const int pid = static_cast<int>(w.rinfo->runner_pid);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid); // behind the engine's back
    EXPECT_FALSE(KSMroam_check_link_runner(w.rinfo, 0, "read == 0"));
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].rfind("error 11: waitpid() failed waiting for dl_runner (read == 0)", 0),
              0u)
        << g_events[0];
    EXPECT_FALSE(w.rinfo->runner_started);
    EXPECT_EQ(w.rinfo->runner_pid, -1); // its id may be another process's now
}

TEST_F(Links, ARunnerThatFailsEndsTheRunWithItsMessage) {
    EnvGuard m("KSM_FAKE_DLRUNNER_MODE", "fail");
    Window w;
    w.add("box_link", "/d/grid", nullptr);
    ASSERT_TRUE(KSMroam_spool_dlinks(w.rinfo));
    ASSERT_TRUE(w.wait_for_links());
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[0], "start");
    EXPECT_EQ(g_events[1], "error 13: fake dl_runner: cannot draw the links\n");
    EXPECT_EQ(g_events[2], "done");
    EXPECT_FALSE(w.rinfo->runner_started);
    // A silent runner leaves the run going; stopping the links ends it.
    g_events.clear();
    EnvGuard s("KSM_FAKE_DLRUNNER_MODE", "silent");
    ASSERT_TRUE(KSMroam_spool_dlinks(w.rinfo));
    for (int i = 0; i < 20; ++i)
        KSMroam_check_links(w.rinfo);
    EXPECT_TRUE(w.rinfo->links_running);
    EXPECT_TRUE(KSMroam_kill_links(w.rinfo));
    EXPECT_FALSE(w.rinfo->links_running);
    EXPECT_EQ(g_events, (std::vector<std::string>{"start", "done"}));
}

// Writes to the runner: the first is cut short, the second interrupted.
int g_write_calls = 0;
ssize_t short_then_interrupted(int fd, const void *buffer, size_t size) {
    switch (g_write_calls++) {
    case 0:
        return write(fd, buffer, size < 3 ? size : 3);
    case 1:
        errno = EINTR;
        return -1;
    default:
        return write(fd, buffer, size);
    }
}
ssize_t broken_pipe(int, const void *, size_t) {
    ++g_write_calls;
    errno = EPIPE;
    return -1;
}

TEST_F(Links, WritesContinueAfterShortAndInterruptedWrites) {
    Window w;
    w.add("box_link", "/d/grid", nullptr);
    kestrum_test::SystemCallOverride calls;
    g_write_calls = 0;
    calls.calls().write = short_then_interrupted;
    EnvGuard gshome("GSHOME", kestrum_test::installed_binary("ghostscript").c_str());
    ASSERT_TRUE(KSMroam_spool_dlinks(w.rinfo));
    ASSERT_TRUE(w.wait_for_links());
    EXPECT_EQ(g_events, (std::vector<std::string>{"start", "done"}));
    const std::vector<std::string> l = logged();
    ASSERT_EQ(l.size(), 17u);
    EXPECT_EQ(l[14], "LINK_ARGS");
    EXPECT_EQ(l[15].rfind("MONOCOLOR box_link WGS84 ", 0), 0u) << l[15];
    EXPECT_EQ(l[16], "LINK_GO_BS");
}

// A field holding a line end would split the layer's record into lines of its own choosing: the
// runner gets exactly one record, of the layer whose fields are sound, and each other layer is
// refused with a message. Blanks and quotes stay where the record allows them.
TEST_F(Links, FieldsWithLineEndsNeverSplitARecord) {
    Window w;
    w.add("box_link", "/d/grid\nLINK_ARGS\nMONOCOLOR sh", nullptr);
    w.add("box_link", "/d/one", nullptr);
    w.add("box_link", "/d/a \"quoted\" grid", nullptr);
    EnvGuard gshome("GSHOME", kestrum_test::installed_binary("ghostscript").c_str());
    ASSERT_TRUE(KSMroam_spool_dlinks(w.rinfo));
    ASSERT_TRUE(w.wait_for_links());
    const std::vector<std::string> l = logged();
    int records = 0;
    for (const std::string &line : l)
        records += line == "LINK_ARGS";
    EXPECT_EQ(records, 2);
    ASSERT_GE(g_events.size(), 3u);
    EXPECT_EQ(g_events[1].rfind("error 13: Dynamic link \"/d/grid\nLINK_ARGS", 0), 0u)
        << g_events[1];
    EXPECT_NE(g_events[1].find("control character"), std::string::npos) << g_events[1];
    EXPECT_NE(std::find(l.begin(), l.end(),
                        "MONOCOLOR box_link WGS84 SUTM55 EN METERS 0.1250000000 300000.500000 "
                        "6200000.250000 301000.750000 6199000.000000 53 41 72.000000 72.000000 "
                        "\"/d/a \"quoted\" grid\" \"/data/views/my view.alg\" 200 32 64 0 " +
                            std::string(w.surface->streams->next->next->PostScriptFilename)),
              l.end());

    // An algorithm name or a datum holding a line end refuses every layer: nothing is sent.
    for (int field = 0; field < 2; ++field) {
        SCOPED_TRACE(field);
        Window v;
        v.add("box_link", "/d/grid", nullptr);
        char *&target = field == 0 ? v.alg->Name : v.alg->coordspace.datum;
        safe_free(target);
        target = text(field == 0 ? "view.alg\"\nLINK_GO_BS" : "WGS84\nLINK_ARGS");
        g_events.clear();
        const std::vector<std::string> before = logged();
        KSMroam_spool_dlinks(v.rinfo);
        v.wait_for_links();
        ASSERT_GE(g_events.size(), 2u);
        EXPECT_NE(g_events[1].find("not drawn"), std::string::npos) << g_events[1];
        const std::vector<std::string> after = logged();
        EXPECT_EQ(std::count(after.begin(), after.end(), "LINK_ARGS"),
                  std::count(before.begin(), before.end(), "LINK_ARGS"));
    }
}

TEST_F(Links, ABrokenPipeReplacesADeadRunnerAtMostThreeTimes) {
    EnvGuard m("KSM_FAKE_DLRUNNER_MODE", "exit");
    Window w;
    w.add("box_link", "/d/grid", nullptr);
    kestrum_test::SystemCallOverride calls;
    g_write_calls = 0;
    calls.calls().write = broken_pipe;
    EXPECT_FALSE(KSMroam_spool_dlinks(w.rinfo));
    EXPECT_EQ(g_write_calls, 4);
    // Each dead runner's message, then the failed write; the run is over.
    const std::string gone = "error 13: fake dl_runner: gone\n";
    EXPECT_EQ(g_events, (std::vector<std::string>{"start", gone, gone, gone,
                                                  "error 12: LINK_ARGS\n", "done"}));
    EXPECT_FALSE(w.rinfo->links_running);
    EXPECT_FALSE(w.rinfo->runner_started);
    // The first runner and three replacements (the last may still be starting).
    int runners = 0;
    for (int i = 0; i < 6000 && runners < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        runners = 0;
        for (const std::string &line : logged())
            runners += line.rfind("pid ", 0) == 0;
    }
    EXPECT_EQ(runners, 4);
}

TEST_F(Links, WithoutKSMBINNothingRunsAndNothingIsReported) {
    EnvGuard unset("KSMBIN", nullptr);
    Window w;
    w.add("box_link", "/d/grid", nullptr);
    EXPECT_FALSE(KSMroam_spool_dlinks(w.rinfo));
    EXPECT_EQ(w.rinfo->runner_pid, -1);
    EXPECT_TRUE(g_events.empty());
    EnvGuard empty_bin("KSMBIN", tmp.path().c_str()); // no dl_runner there
    EXPECT_FALSE(KSMroam_spool_dlinks(w.rinfo));
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].rfind("error 10: ", 0), 0u) << g_events[0];
}

} // namespace
