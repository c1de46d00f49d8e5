// Colour statistics of an algorithm's 24-bit output, gathered before the algorithm is saved into
// a format with a colour table.

#include "kestrum/engine/translator.h"

#include "kestrum/engine/vds.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <cstring>
#include <vector>

extern "C" {

// Releases the three channel histograms and clears the pointers to them. The cube and the
// structure itself stay, so the caller still owns `stats`.
void ef_raster_rgb_stats(RasterRGBStats *stats) {
    if (stats == nullptr)
        return;
    for (Histogram **h : {&stats->red, &stats->green, &stats->blue}) {
        ef_histogram(*h);
        *h = nullptr;
    }
}

int ksm_raster_get_rgb_histograms(Algorithm *algorithm, RasterRGBStats *stats) {
    if (algorithm == nullptr || stats == nullptr)
        return kss_error::raster_error("No algorithm to gather colour statistics from");
    // The cube is counted up pixel by pixel below, so it must start from zero.
    std::memset(stats->cube, 0, sizeof stats->cube);
    const int32_t lines = algorithm->OutputHeight, cells = algorithm->OutputWidth;
    Histogram *channel[3];
    for (Histogram **h : {&stats->red, &stats->green, &stats->blue}) {
        // The starting minimum of 999 and maximum of -1 lie outside 0 to 255, so the first pixel
        // replaces both. From here on a failed return also leaves the histograms in `stats`, for
        // ef_raster_rgb_stats to release.
        ea_histogram(h);
        (*h)->MinimumValue = 999.0;
        (*h)->MaximumValue = -1.0;
        (*h)->NrOfCells = lines * cells;
    }
    channel[0] = stats->red;
    channel[1] = stats->green;
    channel[2] = stats->blue;

    // The caller's algorithm is left as it is: the 24-bit output is asked of a copy.
    Algorithm *copy = nullptr;
    cp_algorithm(&copy, algorithm);
    copy->Colour24Flag = 1;
    char *error = nullptr;
    VDataset *vds = vds_open_alg_rgbh(copy, &error);
    if (vds == nullptr) {
        // The return code is made from the message before the message is freed.
        int rc = kss_error::raster_error(error ? error : "");
        safe_free(error);
        ef_algorithm(copy);
        return rc;
    }
    std::vector<uint32_t> line(static_cast<size_t>(cells > 0 ? cells : 1));
    int rc = 0;
    for (;;) {
        void *buffers[1] = {line.data()};
        int r = vds_read(vds, buffers, nullptr, 0);
        // A result of -1 ends the data normally, 0 means a line was read, and anything else is an
        // error whose text is fetched while the dataset is still open.
        if (r == -1)
            break;
        if (r != 0) {
            rc = kss_error::raster_error(vds_error_text(vds) ? vds_error_text(vds) : "");
            break;
        }
        for (uint32_t pixel : line) {
            const uint32_t c[3] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff};
            for (int k = 0; k < 3; ++k) {
                ++channel[k]->Bins[c[k]];
                if (c[k] < channel[k]->MinimumValue)
                    channel[k]->MinimumValue = c[k];
                if (c[k] > channel[k]->MaximumValue)
                    channel[k]->MaximumValue = c[k];
            }
            // Each channel is cut to 32 steps of 8 levels, with red varying slowest. Pixel
            // 0xFF8010 gives steps 31, 16 and 2, so entry 31 * 1024 + 16 * 32 + 2 = 32258.
            ++stats->cube[(c[0] / 8) * 1024 + (c[1] / 8) * 32 + c[2] / 8];
        }
    }
    vds_close(&vds);
    ef_algorithm(copy);
    return rc;
}

} // extern "C"
