// gsnt's compositing of a page into a window's shared bitmap, which map composition runs at every
// prompt: a 1920 x 1080 page that is blank, 10 % painted (a box) or wholly painted, into a 32-bit
// bitmap, against memcpy of the page's bytes in the same process, the limit of reading that
// memory once. At the end the ratio memcpy time / composite time is printed per page.

#include "shared_bitmap.h"

#include "kestrum/platform/shared_memory.h"
#include "kestrum/util/dib.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Case {
    const char *name;
    double painted; // share of the rows, each painted across a third of its width
};
const Case kCases[] = {{"blank", 0}, {"box", 0.3}, {"full", 1.01}};

std::vector<uint8_t> page_of(const Case &c) {
    std::vector<uint8_t> page(3 * size_t{kWidth} * kHeight, 255);
    for (int y = 0; y < kHeight * c.painted && y < kHeight; ++y)
        for (int x = 0; x < (c.painted > 1 ? kWidth : kWidth / 3); ++x) {
            uint8_t *p = &page[3 * (size_t{kWidth} * y + x)];
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7;
        }
    return page;
}

void BM_Composite(benchmark::State &state, const Case *c) {
    const std::string name = "DIBbench" + std::to_string(getpid()) + "_" + c->name;
    const size_t rows = dib_row_size(kWidth, 32) * size_t{kHeight};
    KsmSharedObject *object = win32_create_shared_object(name.c_str(), 40 + rows);
    auto *view = static_cast<uint8_t *>(win32_map_shared_object(object));
    KsmBitmapInfoHeader h{};
    h.biSize = 40, h.biWidth = kWidth, h.biHeight = -kHeight, h.biPlanes = 1, h.biBitCount = 32;
    memcpy(view, &h, sizeof h);
    const std::vector<uint8_t> page = page_of(*c);
    gsnt::SharedBitmap bitmap;
    if (!bitmap.open(name).empty()) {
        state.SkipWithError("bitmap not opened");
        return;
    }
    const gsnt::PageView view_of_page{page.data(), kWidth, kHeight, 3 * size_t{kWidth}};
    for (auto _ : state) {
        bitmap.composite(view_of_page);
        benchmark::ClobberMemory();
    }
    win32_close_shared_object(object, view);
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void BM_Memcpy(benchmark::State &state, const Case *c) {
    const std::vector<uint8_t> page = page_of(*c);
    std::vector<uint8_t> copy(page.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), page.data(), page.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    for (const Case &c : kCases) {
        benchmark::RegisterBenchmark((std::string("composite/") + c.name).c_str(), BM_Composite, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("memcpy/") + c.name).c_str(), BM_Memcpy, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-8s %s\n", "page", "ratio memcpy/ours");
    for (const Case &c : kCases) {
        const double ours = reporter.time_of(std::string("composite/") + c.name);
        const double anchor = reporter.time_of(std::string("memcpy/") + c.name);
        if (ours > 0 && anchor > 0)
            std::printf("%-8s ratio memcpy/ours = %.2f\n", c.name, anchor / ours);
    }
    benchmark::Shutdown();
    return 0;
}
