// The IMAGINE reader of imp_erdasimg against GDAL's reading of the same file: every line of every
// layer of a 4096 x 4096 three-layer UInt16 uncompressed file, read one line at a time by each
// side (GDALDatasetRasterIO for GDAL, with a block cache as large as the reader's block rows). The
// two readings are compared before anything is timed.

#include "gdal_anchor.h"
#include "hfa_reader.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Generates a three-layer IMAGINE file with GDAL, then times two line-by-line readings of it. Both
// timed readers go through sample() for the path and buffer() for a one-line scratch area, and
// return a sum that keeps their work observable. The comparison uses two line buffers of its own
// instead, so that both versions of a line exist at once. main has to register the GDAL drivers
// before the first call of sample(), which creates the file through one of them.
constexpr int kSize = 4096;
constexpr int kBands = 3;

struct Sample {
    std::string dir, path;
};

// The file is created once, on the first call, and the same paths are returned from then on.
const Sample &sample() {
    static const Sample s = [] {
        Sample made;
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/kestrum_imagine_benchXXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        made.dir = dir;
        made.path = made.dir + "/bench.img";
        char compressed[] = "COMPRESSED=NO";
        // GDAL takes creation options as a list ended by a null pointer.
        char *options[] = {compressed, nullptr};
        GDALDatasetH ds = GDALCreate(GDALGetDriverByName("HFA"), made.path.c_str(), kSize, kSize,
                                     kBands, GDT_UInt16, options);
        std::vector<uint16_t> line(kSize);
        // GDAL numbers bands from 1. With a null ds the loop body never runs, and the check after
        // it aborts.
        for (int b = 1; b <= kBands && ds; ++b)
            for (int y = 0; y < kSize; ++y) {
                // The cast keeps the low 16 bits. For x = 3, y = 2, b = 1 the sum is 21 + 26 +
                // 1009 = 1056, and 1056 ^ 6 gives 1062.
                for (int x = 0; x < kSize; ++x)
                    line[size_t(x)] = uint16_t((x * 7 + y * 13 + b * 1009) ^ (x * y));
                if (GDALRasterIO(GDALGetRasterBand(ds, b), GF_Write, 0, y, kSize, 1, line.data(),
                                 kSize, 1, GDT_UInt16, 0, 0) != CE_None)
                    std::abort();
            }
        if (!ds)
            std::abort();
        // Closing flushes what GDAL still holds in memory, so the file is complete before anyone
        // reads it.
        GDALClose(ds);
        return made;
    }();
    return s;
}

std::vector<uint16_t> &buffer() {
    static std::vector<uint16_t> b(static_cast<size_t>(kSize));
    return b;
}

// Every line of every layer through the reader; a checksum of what was read.
uint64_t read_ours() {
    using namespace kestrum::imp::hfa;
    File file(sample().path);
    uint64_t sum = 0;
    // Walks the root's children and passes over those that are not layers.
    for (Node *n = File::child(file.root()); n; n = n->next) {
        if (n->entry.type != "Eimg_Layer")
            continue;
        LayerInfo layer = file.layer_info(*n);
        for (int y = 0; y < layer.height; ++y) {
            file.read_line(layer, y, reinterpret_cast<unsigned char *>(buffer().data()));
            // Adds one cell per line, the one on the diagonal, which keeps the summing cheap
            // beside the reading. The index fits because the image is square.
            sum += buffer()[size_t(y)];
        }
    }
    return sum;
}

uint64_t read_gdal() {
    GDALDatasetH ds = GDALOpen(sample().path.c_str(), GA_ReadOnly);
    uint64_t sum = 0;
    for (int b = 1; b <= kBands; ++b)
        for (int y = 0; y < kSize; ++y) {
            // &b serves as a band list of length one. The zero spacings ask for tightly packed
            // cells.
            if (GDALDatasetRasterIO(ds, GF_Read, 0, y, kSize, 1, buffer().data(), kSize, 1,
                                    GDT_UInt16, 1, &b, 0, 0, 0) != CE_None)
                std::abort();
            sum += buffer()[size_t(y)];
        }
    GDALClose(ds);
    return sum;
}

// Both readings equal, line for line.
bool same_reading() {
    using namespace kestrum::imp::hfa;
    File file(sample().path);
    GDALDatasetH ds = GDALOpen(sample().path.c_str(), GA_ReadOnly);
    std::vector<uint16_t> ours(kSize), theirs(kSize);
    // Counts the layers met so far and doubles as GDAL's band number, so the nth layer node is
    // compared with band n.
    int b = 0;
    bool same = ds != nullptr;
    for (Node *n = File::child(file.root()); n && same; n = n->next) {
        if (n->entry.type != "Eimg_Layer")
            continue;
        ++b;
        LayerInfo layer = file.layer_info(*n);
        for (int y = 0; y < kSize && same; ++y) {
            file.read_line(layer, y, reinterpret_cast<unsigned char *>(ours.data()));
            // The && compares the lines only after GDAL's read has succeeded; a failed read counts
            // as a mismatch and ends both loops.
            same = GDALDatasetRasterIO(ds, GF_Read, 0, y, kSize, 1, theirs.data(), kSize, 1,
                                       GDT_UInt16, 1, &b, 0, 0, 0) == CE_None &&
                   ours == theirs;
        }
    }
    if (ds)
        GDALClose(ds);
    // The count matters because a file in which no layer was found would leave same true without a
    // single line compared.
    return same && b == kBands;
}

void BM_Ours(benchmark::State &state) {
    // DoNotOptimize uses the returned sum, so the compiler cannot drop the reading as dead work.
    for (auto _ : state)
        benchmark::DoNotOptimize(read_ours());
    // Each iteration counts 4096 * 4096 * 3 * 2 = 100,663,296 bytes. The leading int64_t makes the
    // whole product 64-bit.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * kBands * 2);
}

void BM_Gdal(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(read_gdal());
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * kBands * 2);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    GDALAllRegister();
    // Creates the file ahead of the timing. The cache limit set next is 3 * 64 * 4096 * 2 =
    // 1,572,864 bytes and is in force for the comparison and the benchmarks alike.
    sample();
    // The reader holds one row of 64-line blocks per layer: GDAL gets a cache of that size.
    GDALSetCacheMax64(GIntBig{kBands} * 64 * kSize * 2);
    if (!same_reading()) {
        std::fprintf(stderr, "the reader and GDAL read different cells\n");
        return 1;
    }
    // The fixed iteration count gives both sides the same number of passes over the file.
    benchmark::RegisterBenchmark("imagine/ours", BM_Ours)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("imagine/gdal", BM_Gdal)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nreadings checked against GDALDatasetRasterIO: identical\n");
    // Guards the division against a zero time; a ratio of 2.00 would mean GDAL needed twice as
    // long.
    if (const double ours = reporter.time_of("imagine/ours"); ours > 0)
        std::printf("ratio gdal/ours = %.2f\n", reporter.time_of("imagine/gdal") / ours);
    std::filesystem::remove_all(sample().dir);
    benchmark::Shutdown();
    return 0;
}
