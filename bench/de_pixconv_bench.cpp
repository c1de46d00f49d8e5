// Tile conversion into device formats against memcpy of the same tiles' pixels in the same
// process (the physical limit of reading them once and writing a tile). Each iteration converts
// 1024 tiles of 64 x 64 pixels (a 2048 x 2048 window). At the end the ratio memcpy time / ours is
// printed per conversion (1 is the limit): the goal is at least 0.5 for the true- and high-colour
// formats; the 8-bit conversions, a table look-up or two per pixel and a carried error, are
// reported beside them.

#include "pixconv.h"

#include "ksmde/palette.h"
#include "ksmde/roam.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs every tile conversion over one shared picture and sets its time against a plain copy of
// that picture. The kConversions table hides the differing signatures behind one function pointer,
// so BM_Convert can drive them all with the same loop and scratch buffers. The picture and the
// 8-bit look-up tables are built once, on first use, and kept for the whole process. main
// registers the copy and the table's entries by name, then finds their times again by the same
// names.
constexpr int kTiles = 1024;

// Both benchmarks read this same buffer. The fixed seed makes the noise, and so the work of the
// conversions that depend on pixel values, the same from one run to the next.
const std::vector<uint32_t> &source() {
    static std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(static_cast<size_t>(kTiles) * ksmde::kTilePixels);
        std::mt19937 rng(1);
        // A smooth picture with noise, like imagery.
        for (size_t i = 0; i < p.size(); ++i) {
            uint32_t x = i % 2048, y = static_cast<uint32_t>(i / 2048);
            // At x = 100, y = 40 the three bytes are 12 to 19 (12 plus noise), 5 and 140. The
            // masks keep each within its own byte: at x = 2047 the noisy one can reach 262, which
            // wraps to 6.
            p[i] =
                (((x / 8 + rng() % 8) & 0xFF) << 16) | (((y / 8) & 0xFF) << 8) | ((x + y) & 0xFF);
        }
        return p;
    }();
    return pixels;
}

// The tables of a forced 8-bit device.
const ksmde::DitherTables &tables() {
    static KSMroam_device *device = [] {
        // Never freed, because the static table set below keeps pointers into the device's tables.
        auto *d = static_cast<KSMroam_device *>(calloc(1, sizeof(KSMroam_device)));
        KSMde_palette *p = KSMde_get_bestmatch_depalette(nullptr, 8, 256);
        p->count = 256;
        for (int i = 0; i < 256; ++i)
            p->entries[i].flags = KSMDE_PC_NOCOLLAPSE;
        // The palette and depth go in before the build, which is given nothing but the device.
        d->info.palette = p;
        d->table_depth = 8;
        KSMrt_build_colour_tables(d);
        // The copy has to follow the build, as the device starts out zeroed. Ordered dithering is
        // therefore timed with the same table contents as the nearest-colour look-up.
        memcpy(d->ordered_dither, d->inverse_map, 32768);
        return d;
    }();
    // The level and clamp pointers are set 1024 entries into their tables, so a negative index
    // down to -1024 still lands inside.
    static ksmde::DitherTables t{device->inverse_map,
                                 device->red,
                                 device->green,
                                 device->blue,
                                 device->level_table + 1024,
                                 device->clamp_table + 1024,
                                 device->ordered_dither};
    return t;
}

struct Conversion {
    const char *name;
    // Has to equal what run writes, since it spaces the tiles in the output: with 4096 pixels a
    // tile, tile 2 of a 3-byte format starts at byte 24576.
    int out_bytes; // per pixel
    void (*run)(const uint32_t *src, uint8_t *dst, uint32_t *down, uint32_t *right, float *a,
                float *b);
};

const Conversion kConversions[] = {
    {"bgr32", 4,
     [](const uint32_t *s, uint8_t *d, uint32_t *, uint32_t *, float *, float *) {
         ksmde::convert_to_bgr32(s, d);
     }},
    {"bgr24", 3,
     [](const uint32_t *s, uint8_t *d, uint32_t *, uint32_t *, float *, float *) {
         ksmde::convert_to_bgr24(s, d);
     }},
    {"rgb565_plain", 2,
     [](const uint32_t *s, uint8_t *d, uint32_t *, uint32_t *, float *, float *) {
         ksmde::convert_to_565_plain(s, reinterpret_cast<uint16_t *>(d));
     }},
    {"rgb565_sse2", 2,
     [](const uint32_t *s, uint8_t *d, uint32_t *, uint32_t *, float *, float *) {
         KSMroam_win32_rgb888_to_rgb565_MMX(s, reinterpret_cast<uint16_t *>(d), 64, 64);
     }},
    {"rgb555_sse2", 2,
     [](const uint32_t *s, uint8_t *d, uint32_t *, uint32_t *, float *, float *) {
         KSMroam_win32_rgb888_to_rgb555_MMX(s, reinterpret_cast<uint16_t *>(d), 64, 64);
     }},
    {"index_nearest", 1,
     [](const uint32_t *s, uint8_t *d, uint32_t *, uint32_t *, float *, float *) {
         ksmde::dither_none(s, d, tables());
     }},
    {"index_ordered", 1,
     [](const uint32_t *s, uint8_t *d, uint32_t *, uint32_t *, float *, float *) {
         ksmde::dither_ordered(s, d, tables());
     }},
    {"index_two_way", 1,
     [](const uint32_t *s, uint8_t *d, uint32_t *dn, uint32_t *r, float *, float *) {
         // The same null pair and the same scratch buffers are passed for every tile.
         ksmde::dither_two_way(s, d, tables(), {nullptr, nullptr}, dn, r);
     }},
    {"index_floyd", 1,
     [](const uint32_t *s, uint8_t *d, uint32_t *dn, uint32_t *r, float *a, float *b) {
         ksmde::dither_floyd_steinberg(s, d, tables(), {nullptr, nullptr}, dn, r, a, b);
     }},
};

void BM_Convert(benchmark::State &state, const Conversion *c) {
    const auto &src = source();
    // Sized for 4 bytes per pixel, the widest format in the table, so every conversion fits.
    std::vector<uint8_t> out(static_cast<size_t>(ksmde::kTilePixels) * 4 * kTiles);
    std::vector<uint32_t> down(ksmde::kDownWords), right(ksmde::kRightWords);
    std::vector<float> a(ksmde::kDownCells * 3), b(ksmde::kDownCells * 3);
    // Builds the tables before the timed loop; otherwise the first iteration of an indexed
    // conversion could pay for them.
    tables();
    for (auto _ : state) {
        for (int t = 0; t < kTiles; ++t)
            c->run(src.data() + static_cast<size_t>(t) * ksmde::kTilePixels,
                   out.data() + static_cast<size_t>(t) * ksmde::kTilePixels * c->out_bytes,
                   down.data(), right.data(), a.data(), b.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kTiles} * ksmde::kTilePixels);
}

// One anchor serves all the conversions. It writes 4 bytes per pixel even where a conversion
// writes 1 or 2, and goes tile by tile like BM_Convert.
void BM_Memcpy(benchmark::State &state) {
    const auto &src = source();
    std::vector<uint32_t> out(src.size());
    for (auto _ : state) {
        for (int t = 0; t < kTiles; ++t)
            memcpy(out.data() + static_cast<size_t>(t) * ksmde::kTilePixels,
                   src.data() + static_cast<size_t>(t) * ksmde::kTilePixels,
                   sizeof(uint32_t) * ksmde::kTilePixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kTiles} * ksmde::kTilePixels);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("memcpy", BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(0.3);
    // c must stay a reference: its address is used when the benchmarks run, after this loop has
    // ended, and the table's entries are still there then.
    for (const Conversion &c : kConversions)
        benchmark::RegisterBenchmark((std::string("convert/") + c.name).c_str(), BM_Convert, &c)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double anchor = reporter.time_of("memcpy");
    std::printf("\n%-16s %s\n", "conversion", "ratio memcpy/ours");
    for (const Conversion &c : kConversions) {
        const double ours = reporter.time_of(std::string("convert/") + c.name);
        // A memcpy time of 2 against 4 for a conversion prints 0.50. A pair without two positive
        // times is left out, which also avoids dividing by zero.
        if (ours > 0 && anchor > 0)
            std::printf("%-16s %.2f\n", c.name, anchor / ours);
    }
    benchmark::Shutdown();
    return 0;
}
