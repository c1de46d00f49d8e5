// Default class colours from statistics (see ksmguig/classedit.h): a class's mean in a band,
// placed on the scale of the whole image's mean +- 2.5 population standard deviations.
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/region_list.h"
#include "ksmguig/classedit.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

// The component for band b (0-based) of class statistics c within the image statistics a.
uint16_t component(const Stats &c, const Stats &a, int b) {
    const double n = a.NumberOfNonNullCells[b];
    if (!(n > 0))
        return 0;
    const double s = std::sqrt((n - 1) * a.CovarianceMatrix[b][b] / n);
    double v = (2.5 * s + (c.MeanValue[b] - a.MeanValue[b])) / (5 * s);
    if (std::isnan(v)) // s is 0 (or the statistics are not numbers)
        v = 0;
    v = std::clamp(v, 0.0, 1.0);
    return static_cast<uint16_t>(std::floor(v * 65535 + 0.5));
}

bool has_bands(const Stats *s, int bands) {
    return s->NumberOfBands >= bands && s->NumberOfNonNullCells && s->MeanValue &&
           s->CovarianceMatrix;
}

} // namespace

void generate_default_colours(DatasetHeader *header, int red_band, int green_band, int blue_band,
                              char **message) {
    *message = nullptr;
    if (!header)
        return;
    DatasetHeader *read = nullptr;
    const DatasetHeader *stats_header = header;
    if (header->SourceDataset && *header->SourceDataset) {
        if (eg_dshdr_standard(&read, "", header->SourceDataset) != 0 || !read) {
            construct_errmsg(message, "%s", KSS_error_text());
            return;
        }
        stats_header = read;
    }
    RegionInfo *all = nullptr;
    if (KSS_find_region(&all, stats_header, "All") != 0 || !all) {
        construct_errmsg(message, "%s", KSS_error_text());
    } else if (!all->stats) {
        construct_errmsg(message, "Stats not calculated for %s",
                         stats_header->Name ? stats_header->Name : "");
    } else {
        const int bands[3] = {red_band, green_band, blue_band};
        const int need = std::max({red_band, green_band, blue_band});
        const Stats &a = *all->stats;
        for (RegionInfo *r = header->rasterinfo.regions; r; r = r->next) {
            if (r->RegionName && strcasecmp(r->RegionName, "All") == 0)
                continue;
            if (!r->stats) {
                construct_errmsg(message, "Stats not calculated");
                break;
            }
            if (r->stats->NumberOfBands < need) {
                construct_errmsg(message, "Stats are for %d bands (need %d)",
                                 r->stats->NumberOfBands, need);
                break;
            }
            // "All" with fewer bands than asked for is refused the same way rather than read
            // beyond its arrays.
            if (!has_bands(&a, need) || !has_bands(r->stats, need) || need < 1 ||
                std::min({red_band, green_band, blue_band}) < 1) {
                construct_errmsg(message, "Stats are for %d bands (need %d)", a.NumberOfBands,
                                 need);
                break;
            }
            uint16_t *out[3] = {&r->colour.Red, &r->colour.Green, &r->colour.Blue};
            for (int k = 0; k < 3; ++k)
                *out[k] = component(*r->stats, a, bands[k] - 1);
        }
    }
    if (read)
        ef_dshdr(read);
}
