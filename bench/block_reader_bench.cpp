// Reading a large dataset-header-like text through the record readers: a raster with a long
// control-point list (the height form), regions with long polygon lists and statistics with long
// per-band lists, about 5 MB in all, read from memory with eg_from_buffer.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/records/rasterinfo.h"
#include "records/dshdr_read_state.h"

// The spaces the record tests read their texts in.
#include "records_test_util.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

// Builds one large text in memory with make_header, then parses it again and again inside the
// benchmark loop. BM_ReadRasterHeader hands the text to eg_from_buffer together with read_raster,
// which turns the void pointer back into the RasterInfo being filled. The read version is set and
// the text built before the loop, so neither is timed. A pass starts with a zeroed record and ends
// by releasing its contents.
std::string make_header(size_t target_bytes) {
    std::string t = "RasterInfo Begin\n\tCellType = Unsigned16BitInteger\n\tNrOfLines = 8000\n"
                    "\tNrOfCellsPerLine = 9000\n\tNrOfBands = 1\n"
                    "\tWarpControl Begin\n\t\tWarpType = Polynomial\n\t\tWarpOrder = 2\n"
                    "\t\tCoordinateSpace Begin\n\t\t\tDatum = \"WGS84\"\n"
                    "\t\t\tProjection = \"NUTM55\"\n\t\t\tCoordinateType = EN\n"
                    "\t\tCoordinateSpace End\n\t\tControlPoints = {\n";
    char line[200];
    // The target includes the opening lines already in t. For 5 << 20 = 5242880 bytes the control
    // points stop once the text reaches 2359296 bytes.
    const size_t points_bytes = target_bytes * 45 / 100;
    for (int i = 0; t.size() < points_bytes; ++i) {
        std::snprintf(line, sizeof line,
                      "\t\t\t\"gcp %d\"\tYes\tNo\t%.6f\t%.6f\t%.4f\t%.4f\t%.6f\n", i + 1,
                      i * 0.37 + 0.125, i * 0.21 + 0.5, 500000.0 + i * 11.125, 6000000.0 - i * 7.25,
                      100.0 + i % 50);
        t += line;
    }
    t += "\t\t}\n\tWarpControl End\n";
    // The size is tested only before a region begins, so the last region is always finished and
    // the text ends somewhat beyond target_bytes.
    for (int region = 0; t.size() < target_bytes; ++region) {
        std::snprintf(line, sizeof line, "\tRegionInfo Begin\n\t\tRegionName = \"r%d\"\n", region);
        t += line;
        t += "\t\tSubRegion = {\n";
        for (int p = 0; p < 4000; ++p) {
            std::snprintf(line, sizeof line, "\t\t\t%.4f\t%.4f\n", p * 1.5 + region, p * 0.75);
            t += line;
        }
        t += "\t\t}\n\t\tStats Begin\n\t\t\tNumberOfBands = 256\n";
        for (const char *list :
             {"NumberOfNonNullCells", "MinimumValue", "MaximumValue", "MeanValue", "MedianValue"}) {
            t += std::string("\t\t\t") + list + " = {";
            for (int b = 0; b < 256; ++b) {
                // Starts a new line at every tenth value, so 256 values take 26 lines. The modulus
                // keeps values within the declared unsigned 16-bit range: b = 9 in region 0 gives
                // 71271 % 65536 = 5735.
                std::snprintf(line, sizeof line, "%s%d", b % 10 == 0 ? "\n\t\t\t\t" : "\t",
                              (b * 7919 + region) % 65536);
                t += line;
            }
            t += "\n\t\t\t}\n";
        }
        t += "\t\tStats End\n\tRegionInfo End\n";
    }
    return t + "RasterInfo End\n";
}

int read_raster(void *record, const char *path) {
    return eg_rasterinfo_spec_noalloc(static_cast<RasterInfo *>(record), path,
                                      &records_test::utm55_space);
}

void BM_ReadRasterHeader(benchmark::State &state) {
    KSS_set_dshdr_read_version("7.1");
    const std::string text = make_header(5u << 20);
    for (auto _ : state) {
        RasterInfo info{};
        int rc = eg_from_buffer(text.c_str(), read_raster, &info);
        // SkipWithError does not leave the loop body, so the release below still runs for a failed
        // read.
        if (rc != 0)
            state.SkipWithError("the header did not read");
        benchmark::DoNotOptimize(info.warp_control);
        ef_rasterinfo_contents(&info);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadRasterHeader)->Unit(benchmark::kMillisecond);

} // namespace
