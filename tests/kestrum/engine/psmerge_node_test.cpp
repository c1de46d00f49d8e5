// Dynamic-link layers drawn by the link manager: the arguments and link lines the manager gets,
// its mask and colour lines painted over the raster or alone, its failures as the reader sees
// them, and no manager left running or unreaped after the close. The manager is a stand-in
// program (tests/tools/fake_linkmgr) found as "ksm_linkmgr" in a KSMBIN of its own.

#include "engine/nodes/later_nodes.h"
#include "engine/nodes/merge/merge_nodes.h"
#include "kestrum/engine/link_layers.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include "layer_groups.h"
#include "linked_algorithm.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::EnvGuard;
using kestrum_test::LayerGroups;
using kestrum_test::Segs;
using kestrum_test::TempDir;

constexpr int U8 = CellType_Unsigned8BitInteger;
constexpr int U32 = CellType_Unsigned32BitInteger;

std::vector<std::string> log_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::istringstream in(kestrum_test::read_file(path));
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Whether a process is gone and reaped (a zombie still answers kill 0).
bool gone(int pid) {
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

int logged_pid(const std::string &log) {
    const std::vector<std::string> lines = log_lines(log);
    return lines.empty() ? 0 : std::atoi(lines[0].c_str() + 4);
}

// KSMBIN with the stand-in manager and its log, for one test.
class LinkManager : public ::testing::Test {
  protected:
    TempDir tmp;
    std::string log = tmp.file("manager.log");
    EnvGuard ksmbin{"KSMBIN", kestrum_test::linkmgr_bin_dir().c_str()};
    EnvGuard log_env{"KSM_FAKE_LINKMGR_LOG", log.c_str()};
    EnvGuard mode{"KSM_FAKE_LINKMGR_MODE", nullptr};
    EnvGuard keep{"KSM_LINKMGR_DBFILE", nullptr};
};

// ---- The manager's arguments and link lines ----

int desired_type_from_algorithm(Algorithm *a, Stream *l) {
    l->DesiredCoordinateType = a->coordspace.coordinate_type;
    return 0;
}

struct Link {
    Stream stream{};
    uint16_t colours[3] = {0x1234, 0x5678, 0x9abc};
    uint8_t colours8[1] = {42};
    uint8_t colours24[3] = {7, 8, 9};
    Link(const char *program, const char *dataset, const char *extent, int type) {
        stream.Type = Stream_DynamicLink;
        stream.FilterProgramName = const_cast<char *>(program);
        stream.Dataset = const_cast<char *>(dataset);
        stream.FileExtent = const_cast<char *>(extent);
        stream.LinkType = type;
        stream.colour_count = 1;
        stream.colours = colours;
        stream.colours8 = colours8;
        stream.colours24 = colours24;
    }
};

// The node built by hand over a context of three link layers, its manager started by the set-up
// passes and ended by the node's close.
TEST_F(LinkManager, ArgumentsAndLinkLines) {
    // The installation's KSMBIN is taken once per process: the manager's is this test's own.
    kestrum_test::in_fresh_process([&] {
        struct Case {
            const char *what;
            int cell_type;
            bool dataset_surface, to_ms_rgbh;
            const char *depth, *colour;
            bool vector_layer_sent;
            const char *xwindow;
        } cases[] = {
            {"24-bit window", U32, false, false, "24", "7:8:9", true, ":0"},
            {"8-bit window", U8, false, false, "8", "42", true, ":0"},
            {"dataset band", U8, true, false, "8", "1", true, "(empty)"},
            {"3-D renderer", U32, false, true, "24", "18:86:154", false, ":0"},
        };
        const PeLinkLayerSetupFn before = PE_register_link_layer_setup(desired_type_from_algorithm);
        EnvGuard xwindow("KSM_XWINDOW", ":0");
        for (const Case &k : cases) {
            SCOPED_TRACE(k.what);
            LayerGroups t(4);
            Algorithm &a = t.algorithm();
            a.coordspace = CoordSpace{const_cast<char *>("WGS84"),
                                      const_cast<char *>("SUTM55"),
                                      CoordSys_EN,
                                      const_cast<char *>("METERS"),
                                      0.25,
                                      1};
            a.Name = const_cast<char *>("/maps/with blank.alg");
            a.CanvasTopLeft = {320000.5, 5900000, 0};
            a.CanvasBottomRight = {330000, 5890000.25, 0};
            a.CanvasWidth = 10;
            a.CanvasHeight = 20;
            a.XOffset = 2;
            a.YOffset = 3;
            a.DotsPerInchAcross = 72.5;
            a.DotsPerInchDown = 96;
            a.Colour24Flag = k.cell_type == U32 ? 1 : 0;
            t.context()->out_lines = 2;
            t.context()->to_ms_rgbh = k.to_ms_rgbh ? 1 : 0;
            t.surface()->ColorMode = k.dataset_surface ? ColorMode_DATASET : ColorMode_RGB;
            const std::string map_file = tmp.file("town plan.map");
            kestrum_test::write_file(map_file, "");
            const std::string map_text = map_file + " $$ALG";
            Link map("ksmps_map", map_text.c_str(), ".map $$ALG", LinkType_TrueColour);
            Link grid("ksmps_grid", "grid $alg\t5  $$ALGx", nullptr, LinkType_Monocolour);
            Link vectors("KSMPS_KSVEC", "C:\\data\\roads \\\"x\\\\y", "", LinkType_Monocolour);
            map.stream.PostScriptFilename = const_cast<char *>("/tmp/map.ps");
            streamgroup *links = nullptr;
            {
                streaminfo *l[3];
                int i = 0;
                for (Link *link : {&map, &grid, &vectors}) {
                    l[i] = t.layer(0, Stream_DynamicLink, U8, {});
                    l[i]->stream = &link->stream;
                    ++i;
                }
                links =
                    t.group(0, Stream_DynamicLink, {l[0], l[1], l[2]}, t.context()->link_groups);
            }
            funcnode *node = nullptr;
            setup_psmergenode(&node, t.context(), ProcessVectors_AfterRasterOkay, k.cell_type, 0,
                              nullptr, nullptr, nullptr, links);
            ASSERT_EQ(t.context()->error_count, 0) << t.context()->messages;
            ASSERT_NE(node, nullptr);
            ASSERT_EQ(t.context()->delete_count, 1); // the algorithm file, deleted at close
            const std::string alg = t.context()->delete_paths[0];
            EXPECT_NE(alg.find("/ksmpe"), std::string::npos) << alg;
            t.sink(node, 1, k.cell_type);
            ASSERT_EQ(t.context()->error_count, 0) << t.context()->messages;
            // Both lines of the strip: the drawn cells in the link's colour, and only they valid.
            int rgb[3] = {0, 0, 0};
            std::sscanf(k.colour, "%d:%d:%d", &rgb[0], &rgb[1], &rgb[2]);
            const double colour = k.cell_type == U32 ? rgb[0] << 16 | rgb[1] << 8 | rgb[2] : rgb[0];
            for (int y = 0; y < 2; ++y) {
                int result = 0;
                std::pair<std::vector<double>, Segs> got;
                ASSERT_EQ(kestrum::engine::guarded(
                              t.context(), [&] { return got = t.next(), 0; }, &result),
                          0);
                Segs want;
                for (int x = 0; x < 4; ++x)
                    if ((x + y + 2 + 3) % 3 == 0) {
                        want.emplace_back(x, x);
                        EXPECT_EQ(got.first[static_cast<size_t>(x)], colour) << x << "," << y;
                    }
                EXPECT_EQ(got.second, want) << y;
            }
            node->close_fn(node);
            std::vector<std::string> want = {"[WGS84]",
                                             "[SUTM55]",
                                             "[EN]",
                                             "[METERS]",
                                             "[0.25]",
                                             "[320000.5]",
                                             "[5900000]",
                                             "[330000]",
                                             "[5890000.25]",
                                             "[10]",
                                             "[20]",
                                             "[4]",
                                             "[2]",
                                             "[2]",
                                             "[3]",
                                             "[72.5]",
                                             "[96]",
                                             std::string("[") + k.depth + "]",
                                             "[/maps/with blank.alg]",
                                             "[" + std::to_string(getpid()) + "]",
                                             std::string("\"ksmps_map\" TRUECOLOUR ") + k.colour +
                                                 " \"EN\" \"\\\"" + map_file + "\\\"\\\"" + alg +
                                                 "\\\"\" /tmp/map.ps",
                                             std::string("\"ksmps_grid\" MONOCOLOUR ") + k.colour +
                                                 " \"EN\" \"grid " + alg + " 5 $$ALGx\" \"\""};
            if (k.vector_layer_sent)
                want.push_back(std::string("\"KSMPS_KSVEC\" MONOCOLOUR ") + k.colour +
                               " \"EN\" \"C:/data/roads \\\\\\\"x\\\\\\\\y\" \"\"");
            want.push_back(std::string("KSM_XWINDOW ") + k.xwindow);
            std::vector<std::string> got = log_lines(log);
            ASSERT_FALSE(got.empty());
            EXPECT_TRUE(gone(std::atoi(got[0].c_str() + 4)));
            got.erase(got.begin());
            EXPECT_EQ(got, want);
            unlink(alg.c_str());
            safe_free(t.context()->delete_paths[0]);
            safe_free(t.context()->delete_paths);
        }
        PE_register_link_layer_setup(before);
    });
}

TEST_F(LinkManager, SetUpRefusals) {
    // The installation's KSMBIN is taken once per process, and the installation has a
    // manager: the case without one needs a process whose KSMBIN is its own.
    kestrum_test::in_fresh_process([&] {
        const PeLinkLayerSetupFn before = PE_register_link_layer_setup(desired_type_from_algorithm);
        TempDir empty;
        struct Case {
            const char *what;
            int vector_mode;
            int coordinate_type;
            const char *ksmbin;
            const char *want;
        } cases[] = {
            {"vector mode", 0, CoordSys_EN, nullptr,
             "Internal Error:\nFile: psmergenode\nLine: 159\nUnknown process vector flag\n"},
            {"coordinate type", 2, CoordSys_None, nullptr,
             "Internal Error:\nFile: psmergenode\nLine: 1039\nUnknown coordinate type\n"},
            {"no manager", 2, CoordSys_EN, empty.path().c_str(),
             "Unable to start dynamic link manager\nProgram \"ksm_linkmgr\" not found in "},
        };
        for (const Case &k : cases) {
            SCOPED_TRACE(k.what);
            EnvGuard bin("KSMBIN",
                         k.ksmbin != nullptr ? k.ksmbin : kestrum_test::linkmgr_bin_dir().c_str());
            LayerGroups t(4);
            t.algorithm().coordspace.coordinate_type = k.coordinate_type;
            Link grid("ksmps_grid", "grid", nullptr, LinkType_Monocolour);
            streaminfo *l = t.layer(0, Stream_DynamicLink, U8, {});
            l->stream = &grid.stream;
            streamgroup *links = t.group(0, Stream_DynamicLink, {l}, t.context()->link_groups);
            funcnode *node = nullptr;
            int result = 0;
            kestrum::engine::guarded(
                t.context(),
                [&] {
                    setup_psmergenode(&node, t.context(), k.vector_mode, U8, 0, nullptr, nullptr,
                                      nullptr, links);
                    t.sink(node, 1, U8);
                    return 0;
                },
                &result);
            EXPECT_EQ(std::string(t.context()->messages).rfind(k.want, 0), 0u)
                << t.context()->messages;
            if (node != nullptr)
                node->close_fn(node);
        }
        PE_register_link_layer_setup(before);
    });
}

// The algorithm files in the user's private temporary directory.
int algorithm_files() {
    char *probe = KSM_tempname(nullptr, "probe");
    const std::string dir =
        probe ? std::string(probe).substr(0, std::string(probe).rfind('/')) : "";
    if (probe != nullptr)
        unlink(probe);
    safe_free(probe);
    int count = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            count += std::strncmp(e->d_name, "ksmpe", 5) == 0 ? 1 : 0;
        closedir(d);
    }
    return count;
}

// KSM_LINKMGR_DBFILE keeps the algorithm file that the links name, for looking into afterwards.
TEST_F(LinkManager, AlgorithmFileKeptOnRequest) {
    const PeLinkLayerSetupFn before = PE_register_link_layer_setup(desired_type_from_algorithm);
    EnvGuard ksmtmp("KSMTMP", tmp.path().c_str()); // the algorithm files go below the test's own
    EnvGuard runtime("XDG_RUNTIME_DIR", nullptr);
    for (const char *keep_file : {static_cast<const char *>(nullptr), "1"}) {
        EnvGuard dbfile("KSM_LINKMGR_DBFILE", keep_file);
        LayerGroups t(4);
        t.algorithm().coordspace.coordinate_type = CoordSys_RAW;
        Link grid("ksmps_grid", "grid $ALG", nullptr, LinkType_Monocolour);
        streaminfo *l = t.layer(0, Stream_DynamicLink, U8, {});
        l->stream = &grid.stream;
        streamgroup *links = t.group(0, Stream_DynamicLink, {l}, t.context()->link_groups);
        funcnode *node = nullptr;
        setup_psmergenode(&node, t.context(), ProcessVectors_AfterRasterOkay, U8, 0, nullptr,
                          nullptr, nullptr, links);
        ASSERT_NE(node, nullptr) << t.context()->messages;
        EXPECT_EQ(t.context()->delete_count, keep_file != nullptr ? 0 : 1);
        EXPECT_EQ(algorithm_files(), 1);
        for (int i = 0; i < t.context()->delete_count; ++i) {
            unlink(t.context()->delete_paths[i]);
            safe_free(t.context()->delete_paths[i]);
        }
        safe_free(t.context()->delete_paths);
    }
    PE_register_link_layer_setup(before);
}

// ---- Whole opens: an RGB surface with a red layer over a dataset and a link layer ----

Algorithm *link_algorithm(const TempDir &dir, int process_vectors) {
    Algorithm *a = kestrum_test::link_algorithm(dir.path(), process_vectors);
    EXPECT_NE(a, nullptr) << KSS_error_text();
    return a;
}

constexpr uint32_t kDrawn = 0xaabbcc;

bool drawn(int x, int y) {
    return (x + y) % 3 == 0;
}
bool raster_valid(int x, int y) {
    return (x + y) % 4 != 0;
}
uint32_t raster_pixel(int x, int y) {
    return static_cast<uint32_t>(10 * y + x) << 16;
}

Segs cells_where(int y, bool (*a)(int, int), bool (*b)(int, int)) {
    Segs out;
    for (int x = 0; x < 6; ++x)
        if (a(x, y) || (b != nullptr && b(x, y))) {
            if (!out.empty() && out.back().second == x - 1)
                out.back().second = x;
            else
                out.emplace_back(x, x);
        }
    return out;
}

class LinkedAlgorithm : public LinkManager {
  protected:
    void SetUp() override {
        EnvGuard machine("KSM_MACHINE_TYPE", "linux");
        ASSERT_EQ(PE_initialise("psmerge_test"), 0);
    }
    VDataset *open(Algorithm *a) {
        char *error = nullptr;
        VDataset *vds = vds_open_alg_towin(a, &error, 16, 8, 0, nullptr, nullptr);
        EXPECT_NE(vds, nullptr) << (error ? error : "");
        safe_free(error);
        return vds;
    }
};

TEST_F(LinkedAlgorithm, MergeWithRasterOverlaysTheDrawnCells) {
    // The installation's KSMBIN is taken once per process: the manager's is this test's own.
    kestrum_test::in_fresh_process([&] {
        Algorithm *a = link_algorithm(tmp, ProcessVectors_MergeWithRaster);
        ASSERT_NE(a, nullptr);
        VDataset *vds = open(a);
        ASSERT_NE(vds, nullptr);
        uint32_t line[6];
        void *buffers[] = {line};
        RasterLineSeg *segs[1] = {};
        for (int y = 0; y < 4; ++y) {
            SCOPED_TRACE(y);
            ASSERT_EQ(vds_read(vds, buffers, segs, 0), 0) << vds_error_text(vds);
            EXPECT_EQ(kestrum_test::segs_of(segs[0]), cells_where(y, drawn, raster_valid));
            for (int x = 0; x < 6; ++x) {
                if (drawn(x, y))
                    EXPECT_EQ(line[x] & 0xffffffu, kDrawn) << x;
                else if (raster_valid(x, y))
                    EXPECT_EQ(line[x] & 0xffffffu, raster_pixel(x, y)) << x;
            }
        }
        EXPECT_EQ(vds_read(vds, buffers, segs, 0), -1);
        const int pid = logged_pid(log);
        vds_close(&vds);
        EXPECT_TRUE(gone(pid));
        ef_algorithm(a);
    });
}

TEST_F(LinkedAlgorithm, AfterRasterOkayKeepsOnlyTheDrawnCells) {
    // The installation's KSMBIN is taken once per process: the manager's is this test's own.
    kestrum_test::in_fresh_process([&] {
        Algorithm *a = link_algorithm(tmp, ProcessVectors_AfterRasterOkay);
        ASSERT_NE(a, nullptr);
        VDataset *vds = open(a);
        ASSERT_NE(vds, nullptr);
        uint32_t raster[6], vector[6];
        void *raster_buffers[] = {raster};
        void *vector_buffers[] = {vector};
        RasterLineSeg *raster_segs[1] = {}, *vector_segs[1] = {};
        for (int y = 0; y < 4; ++y) {
            SCOPED_TRACE(y);
            ASSERT_EQ(vds_read(vds, raster_buffers, raster_segs, 0), 0) << vds_error_text(vds);
            ASSERT_EQ(vds_read(vds, vector_buffers, vector_segs, 1), 0) << vds_error_text(vds);
            EXPECT_EQ(kestrum_test::segs_of(raster_segs[0]), cells_where(y, raster_valid, nullptr));
            EXPECT_EQ(kestrum_test::segs_of(vector_segs[0]), cells_where(y, drawn, nullptr));
            for (int x = 0; x < 6; ++x)
                if (drawn(x, y))
                    EXPECT_EQ(vector[x] & 0xffffffu, kDrawn) << x;
        }
        const int pid = logged_pid(log);
        vds_close(&vds);
        EXPECT_TRUE(gone(pid));
        ef_algorithm(a);
    });
}

// How the manager ends, as the reader sees it; in every case no manager remains after the close.
TEST_F(LinkedAlgorithm, ManagerEnds) {
    // The installation's KSMBIN is taken once per process: the manager's is this test's own.
    kestrum_test::in_fresh_process([&] {
        struct Case {
            const char *mode;
            std::vector<const char *>
                error; // parts of the first read's error; none: lines are read
        } cases[] = {
            {"end", {"Read 0 bytes from PostScript conversion program"}},
            {"fail",
             {"Link Manager exited with status: 3\nno PostScript interpreter\n",
              "Read 0 bytes from PostScript conversion program"}},
            {"chatty", {}}, // much on its error stream blocks neither side
            {"hang", {}},   // lines drawn, then ended at close
        };
        for (const Case &k : cases) {
            SCOPED_TRACE(k.mode);
            EnvGuard mode_env("KSM_FAKE_LINKMGR_MODE", k.mode);
            unlink(log.c_str());
            Algorithm *a = link_algorithm(tmp, ProcessVectors_MergeWithRaster);
            ASSERT_NE(a, nullptr);
            VDataset *vds = open(a);
            ASSERT_NE(vds, nullptr);
            uint32_t line[6];
            void *buffers[] = {line};
            if (k.error.empty()) {
                for (int y = 0; y < 4; ++y)
                    ASSERT_EQ(vds_read(vds, buffers, nullptr, 0), 0) << vds_error_text(vds);
            } else {
                ASSERT_EQ(vds_read(vds, buffers, nullptr, 0), 1);
                const std::string text = vds_error_text(vds);
                size_t at = 0;
                for (const char *part : k.error) {
                    at = text.find(part, at);
                    EXPECT_NE(at, std::string::npos) << part << " in " << text;
                }
            }
            const int pid = logged_pid(log);
            vds_close(&vds);
            EXPECT_TRUE(gone(pid)) << pid;
            ef_algorithm(a);
        }
    });
}

} // namespace
