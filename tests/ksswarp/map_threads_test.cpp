// Map-to-map rectification resampled by worker threads while the positions are computed in the
// calling thread: the same output, to the byte, as the line-by-line engine on one thread, under
// every sampling, in the fast and the exact mode, with nulls in the input and cells off it, where
// the workers compute the positions as well and where the calling thread does.

#include "warp_test_util.h"

#include "test_support.h"

#include "kestrum/platform/cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// A 230 x 170 two-band grid of 32-bit reals in UTM 55 north near the zone's east edge, with a
// null block, so that UTM 56 sees it turned and cells of the output fall off it.
// The header of a grid of 30 m cells in UTM 55 north, its top-left corner at 690000 E,
// 5000000 N, with the null value.
DatasetHeader *utm55_header(const std::string &path, int cells, int lines, int bands, int cell_type,
                            double null_value) {
    DatasetHeader *h = warp_test::raster_header(path, cells, lines, bands, cell_type);
    ef_coordspace_contents(&h->coordspace);
    h->coordspace.datum = strsave("WGS84");
    h->coordspace.projection = strsave("NUTM55");
    h->coordspace.units = strsave("METERS");
    h->coordspace.coordinate_type = CoordSys_EN;
    h->rasterinfo.cellinfo.Xdimension = 30.0;
    h->rasterinfo.cellinfo.Ydimension = 30.0;
    h->rasterinfo.RegistrationCoord = {690000.0, 5000000.0, 0.0};
    h->rasterinfo.null_value_set = 1;
    h->rasterinfo.NullCellValue = null_value;
    return h;
}

std::string utm55_grid(const kestrum_test::TempDir &dir) {
    const std::string path = dir.file("utm55.kss");
    DatasetHeader *h = utm55_header(path, 230, 170, 2, CellType_IEEE4ByteReal, -9.0);
    warp_test::write_dataset(h, path, [](int x, int y, int b) {
        if (x >= 40 && x < 55 && y >= 60 && y < 70)
            return -9.0;
        return 0.25 + (x * 37 + y * 11 + b * 5) % 1000 + 0.001 * x * y;
    });
    ef_dshdr(h);
    return path;
}

struct ThreadCeiling {
    explicit ThreadCeiling(unsigned n) { ksswarp::set_map_to_map_threads(n); }
    ~ThreadCeiling() { ksswarp::set_map_to_map_threads(0); }
};

// The data file and the header of a run's output, the header without the time it was written and
// with the output's name as "out".
std::string output_of(const kestrum_test::TempDir &dir, const std::string &name) {
    std::string text = kestrum_test::read_file(dir.file(name + ".kss"));
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name))
        text.replace(at, name.size(), "out");
    const size_t stamp = text.find("LastUpdated");
    if (stamp != std::string::npos)
        text.erase(stamp, text.find('\n', stamp) - stamp);
    return kestrum_test::read_file(dir.file(name)) + text;
}

// The words of a map-to-map run of `grid` into the output `name` in `dir`: `options` first, then
// -z when `exact`.
std::vector<std::string> map_words(std::vector<std::string> options, bool exact,
                                   const std::string &grid, const kestrum_test::TempDir &dir,
                                   const std::string &name) {
    options.insert(options.begin(), {"-v", "-tmap"});
    if (exact)
        options.push_back("-z");
    options.push_back(grid);
    options.push_back(dir.file(name + ".kss"));
    return options;
}

TEST(KsswarpMapThreads, WorkerThreadsWriteTheSameOutputAsOneThread) {
    kestrum_test::TempDir dir;
    kestrum_test::EnvGuard pause("KSSWARP_FAIL_PAUSE", "0");
    const std::string grid = utm55_grid(dir);
    // UTM 56 and latitude/longitude, whose transverse Mercator the workers carry positions
    // through themselves; Mercator, whose positions are computed in the calling thread.
    const std::vector<std::vector<std::string>> targets = {
        {"-pNUTM56"}, {"-pGEODETIC", "-cLL", "-w0.000006", "-h0.000005"}, {"-pMERCATOR"}};
    for (const std::vector<std::string> &target : targets)
        for (const char *sampling : {"-snearest", "-sbilinear", "-scubic"})
            for (bool exact : {false, true}) {
                SCOPED_TRACE(target[0] + " " + sampling + (exact ? " exact" : " fast"));
                std::string outputs[2];
                for (unsigned threads : {1u, 4u}) {
                    ThreadCeiling ceiling(threads);
                    const std::string name = "out" + std::to_string(threads);
                    std::vector<std::string> options = {sampling};
                    options.insert(options.end(), target.begin(), target.end());
                    const auto words = map_words(options, exact, grid, dir, name);
                    ksswarp::WarpRun run;
                    ASSERT_EQ(warp_test::run_words(run, words).status, 0);
                    // The input is held whole, which is when the workers resample.
                    ASSERT_FALSE(run.cache.whole.empty());
                    ASSERT_GT(run.out_lines, 2 * run.out.strip_lines);
                    ASSERT_FALSE(kestrum_test::read_file(dir.file(name)).empty());
                    outputs[threads == 1 ? 0 : 1] = output_of(dir, name);
                }
                EXPECT_TRUE(outputs[0] == outputs[1]);
            }
}

// An output of many strips: the threads take the lines of later strips while earlier ones are
// still being done or written, into strip buffers that each take several strips in turn. With
// fewer threads than processors the calling thread only writes; with as many (at most 16), it
// takes lines between its writes.
TEST(KsswarpMapThreads, ManyStripsUnderWayWriteTheSameOutputAsOneThread) {
    kestrum_test::TempDir dir;
    kestrum_test::EnvGuard pause("KSSWARP_FAIL_PAUSE", "0");
    const std::string grid = dir.file("tall.kss");
    DatasetHeader *h = utm55_header(grid, 90, 1300, 1, CellType_Unsigned8BitInteger, 0.0);
    warp_test::write_dataset(h, grid, [](int x, int y, int) { return 1 + (x * 7 + y * 3) % 250; });
    ef_dshdr(h);
    for (const char *sampling : {"-snearest", "-sbilinear"})
        for (bool exact : {false, true}) {
            SCOPED_TRACE(std::string(sampling) + (exact ? " exact" : " fast"));
            std::string outputs[4];
            const unsigned counts[4] = {1u, 2u, 4u,
                                        std::min(kestrum::cpu::usable_processors(), 16u)};
            for (int k = 0; k < 4; ++k) {
                ThreadCeiling ceiling(counts[k]);
                const std::string name = "tall" + std::to_string(counts[k]);
                const auto words = map_words({"-pNUTM56", sampling}, exact, grid, dir, name);
                ksswarp::WarpRun run;
                ASSERT_EQ(warp_test::run_words(run, words).status, 0);
                // More strips than two for each of four threads.
                ASSERT_GT(run.out_lines, 8 * run.out.strip_lines);
                outputs[k] = output_of(dir, name);
            }
            for (int k = 1; k < 4; ++k)
                EXPECT_TRUE(outputs[k] == outputs[0]) << counts[k] << " threads";
        }
}

// Output cells beyond the pole, whose transformation fails: a strip in which a thread met one is
// done again by the calling thread, which reports them. In the exact mode
// those cells are null and the output is one thread's; the fast mode stops the run on them, as on
// one thread.
TEST(KsswarpMapThreads, StripsWithFailedTransformationsAreDoneAgain) {
    kestrum_test::TempDir dir;
    kestrum_test::EnvGuard pause("KSSWARP_FAIL_PAUSE", "0");
    const std::string grid = utm55_grid(dir);
    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "exact" : "fast");
        std::string outputs[2];
        for (unsigned threads : {1u, 4u}) {
            ThreadCeiling ceiling(threads);
            const std::string name = "pole" + std::to_string(threads);
            const auto words = map_words({"-pNUTM56", "-snearest", "-j100000", "-k10050000",
                                          "-l400000", "-m4900000", "-w3000", "-h30000"},
                                         exact, grid, dir, name);
            ksswarp::WarpRun run;
            const int status = warp_test::run_words(run, words).status;
            if (!exact) {
                EXPECT_NE(status, 0);
                continue;
            }
            ASSERT_EQ(status, 0);
            ASSERT_GT(run.out_lines, 2 * run.out.strip_lines);
            outputs[threads == 1 ? 0 : 1] = output_of(dir, name);
        }
        if (exact) {
            ASSERT_FALSE(outputs[0].empty());
            EXPECT_TRUE(outputs[0] == outputs[1]);
        }
    }
}

// The compressed and the GeoTIFF outputs take the strips the workers fill in turn from two sets
// of buffers, as the native one does.
TEST(KsswarpMapThreads, TranslatedOutputsAreTheSameFromWorkerThreads) {
    kestrum_test::TempDir dir;
    kestrum_test::EnvGuard pause("KSSWARP_FAIL_PAUSE", "0");
    const std::string grid = utm55_grid(dir);
    for (const char *type : {".kwv", ".tif"}) {
        SCOPED_TRACE(type);
        std::string data[2];
        for (unsigned threads : {1u, 4u}) {
            ThreadCeiling ceiling(threads);
            const std::string out = dir.file("out" + std::to_string(threads) + type);
            ksswarp::WarpRun run;
            ASSERT_EQ(
                warp_test::run_words(run, {"-v", "-tmap", "-pNUTM56", "-sbilinear", grid, out})
                    .status,
                0);
            data[threads == 1 ? 0 : 1] = kestrum_test::read_file(out);
        }
        ASSERT_FALSE(data[0].empty());
        EXPECT_TRUE(data[0] == data[1]);
    }
}

// Held whole, the input is resampled by the workers' cell loops on one thread as on several;
// read through the tile cache, by the line-by-line engine. Every output kind and sampling, in
// the fast mode (and the exact one into the native kind), has the same bytes both ways.
TEST(KsswarpMapThreads, EveryOutputAndSamplingIsTheLineByLineEnginesOnAnyThreads) {
    kestrum_test::TempDir dir;
    kestrum_test::EnvGuard pause("KSSWARP_FAIL_PAUSE", "0");
    const std::string grid = utm55_grid(dir);
    // Below the input's 230 x 170 x 2 reals, the run reads it through the tile cache.
    const std::string tiles_budget = "0 " + std::to_string(230 * 170 * 2 * 4 - 1);
    for (const char *type : {".kss", ".tif", ".kwv"})
        for (const char *sampling : {"-snearest", "-sbilinear", "-scubic"})
            for (bool exact : {false, true}) {
                if (exact && std::string(type) != ".kss")
                    continue;
                SCOPED_TRACE(std::string(type) + " " + sampling + (exact ? " exact" : " fast"));
                // Through the tile cache on one thread, then held whole on 1, 2 and 4.
                const unsigned threads[] = {1u, 1u, 2u, 4u};
                std::string outputs[4];
                for (int k = 0; k < 4; ++k) {
                    ThreadCeiling ceiling(threads[k]);
                    std::optional<kestrum_test::EnvGuard> budget;
                    if (k == 0)
                        budget.emplace("KSSWARP_MEMORY", tiles_budget.c_str());
                    const std::string name = "every" + std::to_string(k);
                    auto words = map_words({"-pNUTM56", sampling}, exact, grid, dir, name);
                    words.back() = dir.file(name + type);
                    ksswarp::WarpRun run;
                    ASSERT_EQ(warp_test::run_words(run, words).status, 0);
                    ASSERT_EQ(run.cache.whole.empty(), k == 0);
                    outputs[k] = std::string(type) == ".kss"
                                     ? output_of(dir, name)
                                     : kestrum_test::read_file(dir.file(name + type));
                    ASSERT_FALSE(outputs[k].empty());
                }
                for (int k = 1; k < 4; ++k)
                    EXPECT_TRUE(outputs[k] == outputs[0]) << threads[k] << " threads";
            }
}

// Nearest-neighbour cells are taken from the whole input a band at a time; through the tile
// cache they are taken cell by cell. Both give the same bytes for every cell type, with the
// input's nulls, cells equal to the output null (which take its substitute) and negative values.
TEST(KsswarpMapThreads, NearestCellsOfEveryTypeAreTheTileCachesCells) {
    kestrum_test::TempDir dir;
    kestrum_test::EnvGuard pause("KSSWARP_FAIL_PAUSE", "0");
    constexpr int kCells = 600, kLines = 400, kBands = 2;
    const int types[] = {CellType_Unsigned8BitInteger,  CellType_Signed8BitInteger,
                         CellType_Unsigned16BitInteger, CellType_Signed16BitInteger,
                         CellType_Unsigned32BitInteger, CellType_Signed32BitInteger,
                         CellType_IEEE4ByteReal,        CellType_IEEE8ByteReal};
    for (const int type : types) {
        SCOPED_TRACE(type);
        const std::string grid = dir.file("grid" + std::to_string(type) + ".kss");
        DatasetHeader *h = utm55_header(grid, kCells, kLines, kBands, type, 3.0);
        const bool is_signed = type == CellType_Signed8BitInteger ||
                               type == CellType_Signed16BitInteger ||
                               type == CellType_Signed32BitInteger ||
                               type == CellType_IEEE4ByteReal || type == CellType_IEEE8ByteReal;
        warp_test::write_dataset(h, grid, [&](int x, int y, int b) {
            // Nulls (3) and the output null (7) every few cells, negatives where signed.
            const int k = (x * 7 + y * 3 + b) % 23;
            const double v = k == 0   ? 3.0
                             : k == 1 ? 7.0
                                      : (is_signed && k % 2 ? -1.0 : 1.0) *
                                            (10 + (x * 13 + y * 5 + b * 11) % 100);
            if (k < 2)
                return v;
            return type == CellType_IEEE4ByteReal   ? v + 0.25
                   : type == CellType_IEEE8ByteReal ? v + 0.125
                                                    : v;
        });
        const size_t data_size = static_cast<size_t>(celltypesize(type)) * kCells * kLines * kBands;
        ASSERT_EQ(kestrum_test::read_file(h->DataFile).size(), data_size);
        ef_dshdr(h);
        // Below the input's size, the run reads it through the tile cache.
        const std::string tiles_budget = "0 " + std::to_string(data_size - 1);
        std::string outputs[3];
        for (int mode = 0; mode < 3; ++mode) {
            ThreadCeiling ceiling(mode == 0 ? 4u : 1u);
            std::optional<kestrum_test::EnvGuard> budget;
            if (mode == 2)
                budget.emplace("KSSWARP_MEMORY", tiles_budget.c_str());
            const std::string name = "n" + std::to_string(type) + "_" + std::to_string(mode);
            ksswarp::WarpRun run;
            ASSERT_EQ(warp_test::run_words(run, {"-v", "-tmap", "-pNUTM56", "-snearest", "-n7",
                                                 grid, dir.file(name + ".kss")})
                          .status,
                      0);
            EXPECT_EQ(run.cache.whole.empty(), mode == 2) << mode;
            outputs[mode] = kestrum_test::read_file(dir.file(name));
        }
        ASSERT_FALSE(outputs[2].empty());
        EXPECT_TRUE(outputs[0] == outputs[2]);
        EXPECT_TRUE(outputs[1] == outputs[2]);
    }
}

} // namespace
