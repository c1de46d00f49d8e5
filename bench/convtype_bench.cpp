// Line conversion between cell types against memcpy of the same bytes in the same process, the
// physical limit of touching that memory. Each class converts 10^8 cells per iteration (100
// lines of 10^6 cells); its anchor copies, per cell, as many bytes as the wider of the two cell
// types. At the end the ratio memcpy time / convtype time is printed per class (1 is the limit):
// the goal is at least 0.5 for conversions between types of one size and 0.25 for those that
// round or clamp.

#include "kestrum/util/convtype.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kCells = 1000000;
constexpr int kLines = 100;

enum { U8 = 2, U16, U32, S8, S16, S32, F32, F64 };
const int kSize[] = {0, 0, 1, 2, 4, 1, 2, 4, 4, 8};

struct Pair {
    const char *name;
    int from, to;
    const char *kind;
};

const Pair kPairs[] = {
    {"F32_to_F32", F32, F32, "same size (copy)"},
    {"U16_to_S16", U16, S16, "same size (clamp)"},
    {"S32_to_F32", S32, F32, "same size (to real)"},
    {"F32_to_S32", F32, S32, "same size (round, clamp)"},
    {"U8_to_F64", U8, F64, "widening"},
    {"U16_to_F64", U16, F64, "widening"},
    {"F32_to_F64", F32, F64, "widening"},
    {"S16_to_U8", S16, U8, "clamp"},
    {"F64_to_U8", F64, U8, "round, clamp"},
    {"F32_to_U8", F32, U8, "round, clamp"},
    {"F64_to_S16", F64, S16, "round, clamp"},
    {"F64_to_F32", F64, F32, "narrowing real"},
};

// A line of source cells of every type: values spread over and beyond the byte range, with
// fractions, so that rounding and both clamps are exercised.
const std::vector<unsigned char> &source_line(int type) {
    static std::map<int, std::vector<unsigned char>> lines;
    auto &line = lines[type];
    if (line.empty()) {
        line.resize(static_cast<size_t>(kCells) * kSize[type]);
        for (int i = 0; i < kCells; ++i) {
            const double v = std::fmod(i * 0.37, 700.0) - 200.0;
            unsigned char *p = &line[static_cast<size_t>(i) * kSize[type]];
            const RasterLineSeg one{nullptr, 0, 0};
            convtype(&one, &v, F64, p, type);
        }
    }
    return line;
}

void BM_Convtype(benchmark::State &state, const Pair *p) {
    const auto &source = source_line(p->from);
    std::vector<unsigned char> target(static_cast<size_t>(kCells) * kSize[p->to]);
    const RasterLineSeg all{nullptr, 0, kCells - 1};
    for (auto _ : state) {
        for (int l = 0; l < kLines; ++l) {
            convtype(&all, source.data(), p->from, target.data(), p->to);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kCells} * kLines);
}

void BM_Memcpy(benchmark::State &state, const Pair *p) {
    const size_t bytes = static_cast<size_t>(kCells) * std::max(kSize[p->from], kSize[p->to]);
    std::vector<unsigned char> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        for (int l = 0; l < kLines; ++l) {
            std::memcpy(b.data(), a.data(), bytes);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(b.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kCells} * kLines);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    for (const Pair &p : kPairs) {
        benchmark::RegisterBenchmark((std::string("convtype/") + p.name).c_str(), BM_Convtype, &p)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark((std::string("memcpy/") + p.name).c_str(), BM_Memcpy, &p)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-12s %-26s %s\n", "pair", "class", "memcpy time / convtype time");
    for (const Pair &p : kPairs) {
        const double ours = reporter.time_of(std::string("convtype/") + p.name);
        const double anchor = reporter.time_of(std::string("memcpy/") + p.name);
        if (ours > 0 && anchor > 0)
            std::printf("%-12s %-26s %.2f\n", p.name, p.kind, anchor / ours);
    }
    benchmark::Shutdown();
    return 0;
}
