#pragma once
// GDAL as the anchor of a benchmark: registered once, with a block cache of its own size rather
// than GDAL's default share of the machine's memory, at which GDAL spends its time managing
// blocks it never reuses. 64 MiB is at least as large as the engine's buffers in every
// benchmark here.

#include <gdal.h>

namespace kestrum_bench {

constexpr GIntBig kGdalCacheBytes = GIntBig{64} << 20;

inline void start_gdal_anchor() {
    GDALAllRegister();
    GDALSetCacheMax64(kGdalCacheBytes);
}

} // namespace kestrum_bench
