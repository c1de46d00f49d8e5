// Virtual datasets: set-up errors returned one a line, engine start-up, the 3-D renderer hand-off,
// the caller's algorithm as the opens leave it, reads through a root node, read errors and files
// deleted at close.

#include "engine/graph/init_alg.h"
#include "engine/graph/pe_context.h"
#include "engine/graph/pe_state.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "raw_space.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool g_opened = false; // an open has run in this process (the dump choice is made once)

// An algorithm over a raw space with one surface and one layer of the given type.
Algorithm *make_algorithm(int colour_mode = ColorMode_PSEUDO, int layer_type = Stream_Pseudo) {
    Algorithm *a = kestrum_test::raw_algorithm();
    a->DotsPerInchAcross = a->DotsPerInchDown = 72;
    auto *s = static_cast<Surface *>(malloc_or_die(sizeof(Surface)));
    s->ColorMode = colour_mode;
    auto *l = static_cast<Stream *>(malloc_or_die(sizeof(Stream)));
    l->Type = layer_type;
    l->Dataset = strsave("/nowhere/data.kss");
    s->streams = l;
    a->surfaces = s;
    return a;
}

std::vector<std::string> g_progress;
void note_progress(void *, const char *text) {
    g_progress.emplace_back(text);
}

// Opens for a window; the set-up messages on failure.
std::string open_error(Algorithm *a) {
    g_opened = true;
    char *error = nullptr;
    VDataset *vds = vds_open_alg_towin(a, &error, 16, 8, 0, note_progress, nullptr);
    EXPECT_EQ(vds, nullptr);
    vds_close(&vds);
    return kestrum_test::take(error).value_or("(no error)");
}

TEST(VirtualDatasets, SetUpErrorsComeBackOneALine) {
    // The engine before and at its start-up, which earlier tests of a whole run have made; the
    // user-code paths from the installation and the environment alone.
    kestrum_test::in_fresh_process([] {
        kestrum_test::EnvGuard no_formula_path("KSM_FORMULA_UCPATH", nullptr);
        ASSERT_FALSE(kestrum::engine::engine_initialised());
        Algorithm *a = make_algorithm();
        g_progress.clear();
        EXPECT_EQ(open_error(a), "PE_initialise() has not been called\n");
        EXPECT_EQ(g_progress, (std::vector<std::string>{"Initialising 4"}));
        {
            kestrum_test::EnvGuard no_kestrum("KESTRUM", nullptr);
            EXPECT_EQ(PE_initialise("vds_test"), 28);
            EXPECT_STREQ(KSS_error_text(), "Environment variable \"KESTRUM\" not set");
            EXPECT_FALSE(kestrum::engine::engine_initialised());
        }
        {
            kestrum_test::EnvGuard machine("KSM_MACHINE_TYPE", "linux");
            kestrum_test::EnvGuard kernels("KSM_KERNEL_UCPATH", "/opt/kernels");
            EXPECT_EQ(PE_initialise("vds_test"), 0);
            EXPECT_EQ(PE_initialise("again"), 0);
            const std::string kestrum = getenv("KESTRUM");
            EXPECT_EQ(std::string(kestrum::engine::kernel_usercode_path()),
                      kestrum + "/usercode/kernel/c;" + kestrum +
                          "/usercode/kernel/c/linux;/opt/kernels");
            EXPECT_EQ(std::string(kestrum::engine::formula_usercode_path()),
                      kestrum + "/usercode/formula;" + kestrum + "/usercode/formula/linux");
        }
        ef_algorithm(a);
    });
}

class OpenedEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        kestrum_test::EnvGuard machine("KSM_MACHINE_TYPE", "linux");
        ASSERT_EQ(PE_initialise("vds_test"), 0);
    }
};

TEST_F(OpenedEngine, AlgorithmErrors) {
    struct Case {
        const char *what;
        void (*change)(Algorithm *);
        const char *want;
        const char *ending = ""; // of an internal error, after its line number
    } cases[] = {
        {"no width", [](Algorithm *a) { a->OutputWidth = 0; }, "Image window has 0 width\n"},
        {"no height", [](Algorithm *a) { a->OutputHeight = 0; }, "Image window has 0 height\n"},
        {"no canvas", [](Algorithm *a) { a->CanvasWidth = 0; }, "Image canvas has 0 width\n"},
        {"no canvas lines", [](Algorithm *a) { a->CanvasHeight = 0; },
         "Image canvas has 0 height\n"},
        {"no dots", [](Algorithm *a) { a->DotsPerInchDown = 0; },
         "Internal Error:\nFile: init_alg\nLine: ", "\ny dots per inch is 0.0\n"},
        {"no dots across", [](Algorithm *a) { a->DotsPerInchAcross = 0; },
         "Internal Error:\nFile: init_alg\nLine: ", "\nx dots per inch is 0.0\n"},
        {"corners",
         [](Algorithm *a) {
             a->BottomRightCorner = {-5, -5, 0};
         },
         "Image top left coordinate > bottom right coordinate\n"},
        {"all off", [](Algorithm *a) { a->surfaces->streams->TurnedOff = 1; },
         "All overlays are turned off\n"},
        {"surface off", [](Algorithm *a) { a->surfaces->TurnedOff = 1; },
         "All overlays are turned off\n"},
        {"layer type", [](Algorithm *a) { a->surfaces->streams->Type = 99; },
         "Internal Error:\nFile: layer_setup\nLine: ", "\nUnknown stream type\n"},
    };
    for (const Case &c : cases) {
        Algorithm *a = make_algorithm();
        c.change(a);
        const std::string error = open_error(a);
        EXPECT_EQ(error.rfind(c.want, 0), 0u) << c.what << ": " << error;
        const std::string ending = c.ending;
        EXPECT_EQ(error.substr(error.size() - std::min(error.size(), ending.size())), ending)
            << c.what << ": " << error;
        EXPECT_LE(error.size(), 1023u);
        ef_algorithm(a);
    }
}

// A layer being annotated does not take part but keeps the set-up going, to the output type.
TEST_F(OpenedEngine, DatasetOutputNeedsACellType) {
    Algorithm *a = make_algorithm(ColorMode_RGB, Stream_Red);
    a->surfaces->streams->BeingAnnotated = 1;
    a->DotsPerInchAcross = 0; // not needed for a dataset
    a->OutputType = 0;
    char *error = nullptr;
    g_opened = true;
    VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr);
    EXPECT_EQ(vds, nullptr);
    EXPECT_EQ(kestrum_test::take(error).value_or(""),
              "Output data type not specified or invalid\n");
    EXPECT_EQ(a->surfaces->ColorMode, ColorMode_RGB); // restored after the failed open
    ef_algorithm(a);
}

// The set-up of a layer whose header is cached on it: the output grid takes the smaller of the
// window and the canvas, and dots per inch are not needed when a surface makes a dataset.
TEST_F(OpenedEngine, OutputGridOfTheSetUp) {
    struct Case {
        const char *what;
        int mode, canvas_width, canvas_height;
        double dpi;
        int cells, lines;
    } cases[] = {
        {"canvas narrower", ColorMode_PSEUDO, 60, 50, 72, 60, 50},
        {"canvas shorter", ColorMode_PSEUDO, 100, 20, 72, 100, 20},
        {"dataset without dots per inch", ColorMode_DATASET, 100, 50, 0, 100, 50},
    };
    for (const Case &t : cases) {
        Algorithm *a = make_algorithm(t.mode, Stream_Pseudo);
        a->CanvasWidth = t.canvas_width;
        a->CanvasHeight = t.canvas_height;
        a->DotsPerInchAcross = a->DotsPerInchDown = t.dpi;
        a->OutputType = CellType_Unsigned8BitInteger;
        Stream *l = a->surfaces->streams;
        l->formula.text = strsave("7");
        df_raster_dshdr(&l->dshdr, "/nowhere/data", 100, 50, 1, CellType_Unsigned8BitInteger);
        l->dshdr->ByteOrder = ByteOrder_LSBFirst;
        pe_context c{};
        c.algorithm = a;
        c.progress = note_progress;
        g_progress.clear();
        g_opened = true;
        init_alg(&c, a);
        const std::string messages = c.messages;
        EXPECT_EQ(messages.find("dots per inch"), std::string::npos) << t.what << ": " << messages;
        EXPECT_EQ(c.out_cells, t.cells) << t.what;
        EXPECT_EQ(c.out_lines, t.lines) << t.what;
        ASSERT_NE(c.out_header, nullptr) << t.what;
        EXPECT_EQ(c.out_header->rasterinfo.NrOfCellsPerLine, t.cells) << t.what;
        EXPECT_DOUBLE_EQ(c.out_header->rasterinfo.cellinfo.Xdimension, 100.0 / t.cells) << t.what;
        EXPECT_DOUBLE_EQ(c.out_header->rasterinfo.cellinfo.Ydimension, 50.0 / t.lines) << t.what;
        // The set-up goes through, reporting after each of its steps (the vector tree's too,
        // though there is none).
        EXPECT_EQ(messages, "") << t.what;
        std::vector<std::string> steps;
        for (int i = 4; i <= 16; ++i)
            steps.push_back("Initialising " + std::to_string(i));
        EXPECT_EQ(g_progress, steps) << t.what;
        close_engine_context(&c);
        kestrum::engine::release_segments(&c);
        kestrum::engine::release_pool(&c);
        ef_algorithm(a);
    }
}

// Windows of a dataset that carries an algorithm open a copy of it; the caller's stays as it was.
TEST_F(OpenedEngine, WindowsOfDatasetsThatCarryAnAlgorithm) {
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, "/nowhere/data", 100, 50, 1, CellType_Unsigned8BitInteger);
    h->ByteOrder = ByteOrder_LSBFirst;
    char *error = nullptr;
    g_opened = true;
    EXPECT_EQ(vds_vopen(h, 0, 10, 0, 10, nullptr, 1, &error), nullptr);
    EXPECT_NE(kestrum_test::take(error).value_or("").find("carries no algorithm"),
              std::string::npos);
    h->algorithm = make_algorithm(ColorMode_DATASET);
    EXPECT_EQ(vds_vopen(h, 0, 0, 0, 10, nullptr, 1, &error), nullptr);
    EXPECT_EQ(kestrum_test::take(error).value_or(""), "Algorithm internally corrupt");
    EXPECT_EQ(vds_vopen(h, 0, 10, 0, 10, nullptr, 0, &error), nullptr); // no band kept
    EXPECT_EQ(kestrum_test::take(error).value_or(""), "All overlays are turned off\n");
    char one[] = "1";
    char *bands[] = {one};
    EXPECT_EQ(vds_open(h, 0, 10, 0, 10, bands, 1, &error), nullptr); // its layer has no dataset
    const std::string text = kestrum_test::take(error).value_or("");
    EXPECT_NE(text, "");
    EXPECT_EQ(text.find("All overlays"), std::string::npos) << text;
    EXPECT_EQ(h->algorithm->surfaces->streams->TurnedOff, 0);
    EXPECT_EQ(h->algorithm->OutputWidth, 100);
    ef_dshdr(h);
}

TEST_F(OpenedEngine, MessagesStopAt1023Characters) {
    pe_context c{};
    const std::string line(300, 'x');
    for (int i = 0; i < 5; ++i) {
        int result = 0;
        EXPECT_EQ(kestrum::engine::guarded(
                      &c, [&] { return alg_error_fatal(&c, line.c_str()), 0; }, &result),
                  1);
    }
    EXPECT_EQ(std::strlen(c.messages), 1023u);
    EXPECT_EQ(c.error_count, 5);
    EXPECT_EQ(c.guard, 0);
    // Outside a set-up an algorithm error only records an internal error.
    alg_error_fatal(&c, "late");
    EXPECT_EQ(KSS_error.code, 12);
}

// The caller's algorithm keeps its view mode through vds_open_alg_ms_rgbh, which leaves vectors
// merged with the raster.
TEST_F(OpenedEngine, OpensLeaveTheCallersAlgorithmAsTheySay) {
    Algorithm *a = make_algorithm();
    a->ViewMode = ViewMode_Perspective3D;
    a->ProcessVectors = ProcessVectors_None;
    char *error = nullptr;
    g_opened = true;
    EXPECT_EQ(vds_open_alg_ms_rgbh(a, &error), nullptr);
    safe_free(error);
    EXPECT_EQ(a->ViewMode, ViewMode_Perspective3D);
    EXPECT_EQ(a->ProcessVectors, ProcessVectors_MergeWithRaster);
    VDataset *none = nullptr;
    vds_close(&none);
    EXPECT_EQ(none, nullptr);
    ef_algorithm(a);
}

struct Renderer {
    static inline int open_result = 0, reads = 0, closes = 0;
    static inline const char *open_text = nullptr;
    static int open(Algorithm *, char **error, VdsProgressFn, void *) {
        if (open_text)
            *error = strsave(open_text);
        return open_result;
    }
    static int read(int handle, char **error, void **, RasterLineSeg **, int32_t) {
        ++reads;
        if (reads > 2) {
            *error = strsave("renderer out of lines");
            return handle;
        }
        return 0;
    }
    static void close(int) { ++closes; }
};

TEST_F(OpenedEngine, ThreeDimensionalViewsGoToTheRegisteredRenderer) {
    pe_init_3d_func_ptrs(Renderer::open, Renderer::read, Renderer::close);
    Algorithm *a = make_algorithm();
    a->OutputWidth = 0;
    a->ViewMode = ViewMode_Flythrough;
    char *error = nullptr;
    g_opened = true;
    Renderer::open_result = 0; // declined: the 2-D engine takes it
    EXPECT_EQ(vds_open_alg_rgbh(a, &error), nullptr);
    EXPECT_EQ(kestrum_test::take(error).value_or(""), "Image window has 0 width\n");
    // Declined with a reason: the open fails with it, and no flat picture is drawn instead.
    Renderer::open_text = "Failed to create context, exiting. (0x0 0x0 0x0 12289)\n";
    EXPECT_EQ(vds_open_alg_rgbh(a, &error), nullptr);
    EXPECT_EQ(kestrum_test::take(error).value_or(""), Renderer::open_text);
    EXPECT_EQ(vds_open_alg_rgbh(a, nullptr), nullptr);
    Renderer::open_text = nullptr;
    Renderer::open_result = 7;
    VDataset *vds = vds_open_alg_rgbh(a, &error);
    ASSERT_NE(vds, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(vds_read(vds, nullptr, nullptr, 0), 0);
    EXPECT_EQ(vds_read(vds, nullptr, nullptr, 0), 0);
    EXPECT_EQ(vds_read(vds, nullptr, nullptr, 0), 7);
    EXPECT_STREQ(vds_error_text(vds), "renderer out of lines");
    vds_close(&vds);
    EXPECT_EQ(Renderer::closes, 1);
    a->ViewMode = ViewMode_Planimetric2D; // a 2-D view never goes to the renderer
    EXPECT_EQ(vds_open_alg_rgbh(a, &error), nullptr);
    safe_free(error);
    pe_init_3d_func_ptrs(nullptr, nullptr, nullptr);
    ef_algorithm(a);
}

// A handle built by hand around a root node: lines until the output height, then -1 for good;
// a processing error ends the read with its text; registered files go at close.
struct Root {
    static inline int lines = 0;
    static int line(funcnode *n, void *buffers, void *, void *) {
        auto *c = static_cast<pe_context *>(n->data);
        if (lines == 2)
            vds_processing_error(c, "bad line %d of %s", lines, "the test");
        if (lines >= 4)
            return -1;
        static_cast<int *>(static_cast<void **>(buffers)[0])[0] = lines++;
        return 0;
    }
};

TEST_F(OpenedEngine, ReadsThroughTheRootAndErrorsOfARead) {
    auto *vds = static_cast<VDataset *>(malloc_or_die(sizeof(VDataset)));
    auto *c = static_cast<pe_context *>(malloc_or_die(sizeof(pe_context)));
    vds->context = c;
    c->vds = vds;
    funcnode *root = alloc_funcnode(c, 0);
    root->line_fn = Root::line;
    root->data = c;
    c->raster_root = root;
    kestrum_test::TempDir dir;
    const std::string doomed = dir.file("doomed");
    kestrum_test::write_file(doomed, "x");
    register_file_to_delete_on_close(c, doomed.c_str());
    register_file_to_delete_on_close(c, dir.file("never made").c_str());

    int value = -1;
    void *buffers[] = {&value};
    Root::lines = 0;
    EXPECT_EQ(vds_read(vds, buffers, nullptr, 0), 0);
    EXPECT_EQ(vds_read(vds, buffers, nullptr, 0), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(vds_read(vds, buffers, nullptr, 0), 1);
    EXPECT_STREQ(vds_error_text(vds), "bad line 2 of the test");
    EXPECT_EQ(c->guard, 0); // disarmed after the read
    Root::lines = 3;
    EXPECT_EQ(vds_read(vds, buffers, nullptr, 0), 0);
    EXPECT_EQ(vds_read(vds, buffers, nullptr, 0), -1);
    EXPECT_EQ(vds_read(vds, buffers, nullptr, 0), -1);
    EXPECT_EQ(vds_read(vds, buffers, nullptr, 1), -1); // no vector tree

    // An abort with no read in progress is an internal error, not a jump.
    vds_abort_read(c);
    EXPECT_EQ(KSS_error.code, 12);

    std::string err = kestrum_test::capture_library_errors([&] { vds_close(&vds); });
    EXPECT_EQ(vds, nullptr);
    EXPECT_NE(access(doomed.c_str(), F_OK), 0);
    EXPECT_EQ(err, ""); // a file that does not exist is no warning
}

TEST(VdsThreeD, OutputSizeCountsTheLinesBetweenTheCorners) {
    // 3-D output of an algorithm over 0.05 degrees of latitude in "GEODETIC" cells of 0.001
    // degrees (corners in radians), and over 500 m of northings in cells of 10 m: 50 lines each.
    constexpr double deg = 3.141592653589793 / 180;
    struct Case {
        const char *projection;
        int type;
        double x, top, bottom, cell;
    } cases[] = {
        {"SUTM55", CoordSys_EN, 500000, 6000000, 5999500, 10},
        {"GEODETIC", CoordSys_LL, 146.5 * deg, -37.2 * deg, -37.25 * deg, 0.001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.projection);
        DatasetHeader *h = nullptr;
        df_raster_dshdr(&h, "", 100, 50, 1, CellType_IEEE8ByteReal);
        safe_free(h->coordspace.datum);
        h->coordspace.datum = strsave("WGS84");
        safe_free(h->coordspace.projection);
        h->coordspace.projection = strsave(c.projection);
        h->coordspace.coordinate_type = c.type;
        h->rasterinfo.RegistrationCoord = {c.x, c.top, 0};
        h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = c.cell;
        Algorithm *a = nullptr;
        ea_algorithm(&a);
        a->ViewMode = ViewMode_Perspective3D;
        a->threed.WindowAspectRatio = 1.5;
        a->TopLeftCorner = {c.x, c.top, 0};
        a->BottomRightCorner = {c.x, c.bottom, 0};
        double size = 0, lines = 0;
        ASSERT_EQ(vds_calc_3d_alg_output_size(a, h, &size, &lines), 0);
        EXPECT_NEAR(lines, 50, 1e-6);
        EXPECT_NEAR(size, 75, 1e-6);
        ef_algorithm(a);
        ef_dshdr(h);
    }
}

} // namespace
