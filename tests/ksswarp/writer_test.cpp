// The output writer: whole runs in this process into a native dataset, into a compressed output
// whose compressor pulls the lines on its own thread, and the progress a parent is sent.

#include "kwv_output.h"
#include "warp_test_util.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using ksswarp::WarpRun;

namespace {

// A 150 x 130 scan with control points of an affine map to a UTM space.
std::string affine_scan(const kestrum_test::TempDir &dir) {
    const std::string path = dir.file("scan.kss");
    DatasetHeader *h = warp_test::raster_header(path, 150, 130, 2, CellType_Unsigned8BitInteger);
    std::vector<std::array<double, 4>> points;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {150.0, 0.0}, {0.0, 130.0}, {150.0, 130.0}})
        points.push_back({x, y, 500000 + 9.7 * x + 1.3 * y, 6000000 - 9.9 * y + 2.1 * x});
    warp_test::utm_warp_control(h, Warp_Polynomial, points);
    warp_test::write_dataset(h, path,
                             [](int x, int y, int b) { return 1 + (x * 3 + y * 7 + b) % 250; });
    ef_dshdr(h);
    return path;
}

// A compressor that pulls every line (or stops after `stop_after`) into memory.
struct FakeCompressor {
    static inline std::vector<unsigned char> pulled;
    static inline int stop_after = -1;
    static inline ksswarp::KwvPullLine pull = nullptr;
    static inline void *writer = nullptr;
    static inline WarpRun *run = nullptr;

    static void *alloc(WarpRun &r) {
        run = &r;
        return &pulled;
    }
    static int open(void *, WarpRun &, ksswarp::KwvPullLine p, void *w) {
        pull = p;
        writer = w;
        return 0;
    }
    static int run_all(void *) {
        const size_t bytes = static_cast<size_t>(run->out_cells) * run->in_cell_bytes;
        std::vector<unsigned char> line(bytes * run->in_bands);
        std::vector<unsigned char *> bands;
        for (int b = 0; b < run->in_bands; ++b)
            bands.push_back(line.data() + b * bytes);
        for (int l = 0; l < run->out_lines; ++l) {
            if (l == stop_after)
                return 1;
            if (pull(writer, bands.data()) != 0)
                return 1;
            pulled.insert(pulled.end(), line.begin(), line.end());
        }
        return 0;
    }
    static int close(void *) { return 0; }
    static const char *text(int) { return "fake compressor failed"; }
};
const ksswarp::KwvCompressor kFake{FakeCompressor::alloc, FakeCompressor::open,
                                   FakeCompressor::run_all, FakeCompressor::close,
                                   FakeCompressor::text};

struct FakeInstalled {
    FakeInstalled() {
        FakeCompressor::pulled.clear();
        ksswarp::set_kwv_compressor(&kFake);
    }
    ~FakeInstalled() { ksswarp::set_kwv_compressor(nullptr); }
};

TEST(KsswarpWriter, CompressorPullsTheSameLinesAsTheNativeOutputHolds) {
    kestrum_test::TempDir dir;
    kestrum_test::EnvGuard pause("KSSWARP_FAIL_PAUSE", "0");
    const std::string scan = affine_scan(dir);
    WarpRun native;
    ASSERT_EQ(
        warp_test::run_words(native, {"-tpoly", "-sbilinear", scan, dir.file("n.kss")}).status, 0);
    const std::string data = kestrum_test::read_file(dir.file("n"));
    FakeInstalled fake;
    WarpRun kwv;
    ASSERT_EQ(warp_test::run_words(kwv, {"-tpoly", "-sbilinear", scan, dir.file("k.kwv")}).status,
              0);
    EXPECT_EQ(std::string(FakeCompressor::pulled.begin(), FakeCompressor::pulled.end()), data);
    // Its header beside it, of 8-bit cells whatever the input's type.
    EXPECT_NE(kestrum_test::read_file(dir.file("k.kss")).find("CellType\t= Unsigned8BitInteger"),
              std::string::npos);
}

TEST(KsswarpWriter, CompressorThatStopsEndsTheRunAndLeavesNothing) {
    kestrum_test::TempDir dir;
    kestrum_test::EnvGuard pause("KSSWARP_FAIL_PAUSE", "0");
    const std::string scan = affine_scan(dir);
    FakeInstalled fake;
    FakeCompressor::stop_after = 70;
    WarpRun kwv;
    ksswarp::WarpOutcome outcome;
    kestrum_test::capture_library_errors([&] {
        outcome = warp_test::run_words(kwv, {"-tpoly", scan, dir.file("k.kwv")});
    });
    FakeCompressor::stop_after = -1;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(FakeCompressor::pulled.size(), 70u * kwv.out_cells * 2);
    EXPECT_FALSE(kestrum_test::read_file(dir.file("k.kss")).size());
}

TEST(KsswarpWriter, CompressorFailuresEndTheRunAt99AndLeaveNothing) {
    kestrum_test::TempDir dir;
    kestrum_test::EnvGuard pause("KSSWARP_FAIL_PAUSE", "0");
    const std::string scan = affine_scan(dir);
    struct Case {
        const char *what;
        int open_rc, run_rc, close_rc;
    } cases[] = {
        {"open", 12, 0, 0},
        {"run after the last line", 0, 11, 0},
        {"close", 0, 0, 11},
    };
    for (const Case &c : cases) {
        static int open_rc, run_rc, close_rc;
        open_rc = c.open_rc;
        run_rc = c.run_rc;
        close_rc = c.close_rc;
        const ksswarp::KwvCompressor failing{
            FakeCompressor::alloc,
            [](void *a, WarpRun &r, ksswarp::KwvPullLine p, void *w) {
                return open_rc ? open_rc : FakeCompressor::open(a, r, p, w);
            },
            [](void *a) { return FakeCompressor::run_all(a) ? 1 : run_rc; },
            [](void *) { return close_rc; },
            [](int code) { return code == 12 ? "the encoder refused" : "the disk is full"; }};
        FakeCompressor::pulled.clear();
        ksswarp::set_kwv_compressor(&failing);
        WarpRun run;
        ksswarp::WarpOutcome outcome;
        std::string err;
        kestrum_test::capture_library_output([&] {
            err = kestrum_test::capture_library_errors([&] {
                outcome = warp_test::run_words(run, {"-X", "p", "-tpoly", scan, dir.file("k.kwv")});
            });
        });
        ksswarp::set_kwv_compressor(nullptr);
        EXPECT_EQ(outcome.status, 1) << c.what;
        EXPECT_EQ(outcome.final_percent, 99) << c.what;
        EXPECT_NE(err.find(c.open_rc ? "the encoder refused" : "the disk is full"),
                  std::string::npos)
            << c.what << ": " << err;
        EXPECT_FALSE(kestrum_test::read_file(dir.file("k.kss")).size()) << c.what;
    }
}

TEST(KsswarpWriter, ProgressGoesToAParentInStepsOfThree) {
    WarpRun run;
    run.child_mode = 1;
    const std::string sent = kestrum_test::capture_library_output([&] {
        for (int percent : {0, 2, 3, 98, 150, 99})
            ksswarp::report_progress(run, percent);
    });
    // Frames of "COMPLETE: n\n" and a NUL, each behind its 4-byte length.
    std::vector<std::string> texts;
    for (size_t at = 0; at + 4 <= sent.size();) {
        const size_t n = (static_cast<unsigned char>(sent[at + 2]) << 8) |
                         static_cast<unsigned char>(sent[at + 3]);
        texts.push_back(sent.substr(at + 4, n));
        at += 4 + n;
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), std::string("COMPLETE: 99\n") + '\0');
    EXPECT_EQ(texts[texts.size() - 2], std::string("COMPLETE: 3\n") + '\0');
    WarpRun console;
    EXPECT_EQ(kestrum_test::capture_library_output([&] { ksswarp::report_progress(console, 3); }),
              "");
}

} // namespace
