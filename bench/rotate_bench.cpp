// Quarter-turn rotation of a 4096 x 4096 image of 4-byte cells (64 MiB) streamed through
// ksm_rotate_open/ksm_rotate_read, in memory (one tile) and through tiles of 512 cells in mapped
// temporary files, against two anchors in the same process: memcpy of the same bytes, the physical
// limit of reading the image once and writing it once, and a plain quarter-turning copy in
// blocks of 64 x 64 cells, what the same turn costs without the streaming. Prints each anchor's
// time / rotation time per mode.

#include "kestrum/engine/rotate.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kSide = 4096;

const std::vector<uint32_t> &image() {
    static std::vector<uint32_t> cells = [] {
        std::vector<uint32_t> v(static_cast<size_t>(kSide) * kSide);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<uint32_t>(i * 2654435761u);
        return v;
    }();
    return cells;
}

struct Feed {
    int32_t line = 0;
};

int32_t feed(void *arg, void *buffer, int32_t cells) {
    auto *f = static_cast<Feed *>(arg);
    std::memcpy(buffer, &image()[static_cast<size_t>(f->line++) * kSide], sizeof(uint32_t) * cells);
    return cells;
}

void rotate(benchmark::State &state, int32_t tile) {
    std::vector<uint32_t> out(static_cast<size_t>(kSide) * kSide);
    for (auto _ : state) {
        Feed f;
        KsmRotate *h = nullptr;
        if (ksm_rotate_open(&h, kSide, kSide, 4, feed, &f, tile, nullptr, nullptr, 0, 0) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        for (int32_t n = 0; n < kSide; ++n)
            ksm_rotate_read(h, &out[static_cast<size_t>(n) * kSide], kSide);
        ksm_rotate_close(h);
        benchmark::DoNotOptimize(out.data());
    }
    // Spot check: output line 0 is the last input column.
    if (out[5] != image()[static_cast<size_t>(5) * kSide + kSide - 1])
        state.SkipWithError("wrong rotation");
}

void BM_RotateInMemory(benchmark::State &state) {
    rotate(state, kSide);
}
void BM_RotateTiles(benchmark::State &state) {
    rotate(state, 512);
}
void BM_Memcpy(benchmark::State &state) {
    std::vector<uint32_t> out(static_cast<size_t>(kSide) * kSide);
    for (auto _ : state) {
        std::memcpy(out.data(), image().data(), out.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(out.data());
    }
}

// The same quarter turn as one copy in square blocks: output line n is input column side-1-n.
void BM_TurningCopy(benchmark::State &state) {
    constexpr int32_t kBlock = 64;
    std::vector<uint32_t> out(static_cast<size_t>(kSide) * kSide);
    const uint32_t *in = image().data();
    for (auto _ : state) {
        for (int32_t n0 = 0; n0 < kSide; n0 += kBlock)
            for (int32_t i0 = 0; i0 < kSide; i0 += kBlock)
                for (int32_t n = n0; n < n0 + kBlock; ++n)
                    for (int32_t i = i0; i < i0 + kBlock; ++i)
                        out[static_cast<size_t>(n) * kSide + i] =
                            in[static_cast<size_t>(i) * kSide + (kSide - 1 - n)];
        benchmark::DoNotOptimize(out.data());
    }
    if (out[5] != image()[static_cast<size_t>(5) * kSide + kSide - 1])
        state.SkipWithError("wrong turn");
}

BENCHMARK(BM_RotateInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateTiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurningCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // The tiles go to the private temporary directory; the open asks for KSMTMP.
    if (getenv("KSMTMP") == nullptr)
        setenv("KSMTMP", "/tmp", 0);
    image();
    benchmark::Initialize(&argc, argv);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double anchor = reporter.time_of("BM_Memcpy");
    const double turning = reporter.time_of("BM_TurningCopy");
    for (const char *mode : {"BM_RotateInMemory", "BM_RotateTiles"}) {
        const double ours = reporter.time_of(mode);
        if (ours > 0 && anchor > 0)
            std::printf("%s: memcpy time / rotation time = %.3f\n", mode, anchor / ours);
        if (ours > 0 && turning > 0)
            std::printf("%s: turning copy time / rotation time = %.3f\n", mode, turning / ours);
    }
    return 0;
}
