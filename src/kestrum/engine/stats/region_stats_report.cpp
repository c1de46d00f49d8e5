// The region statistics report: class statistics of one region or of every region, as text.
#include "kestrum/engine/band_list.h"
#include "kestrum/engine/class_stats.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

constexpr int kLabel = 18;

class Report {
  public:
    Report(KssReportOutput out, int width, int decimals)
        : out_(out), width_(width), decimals_(decimals) {}

    void print(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        char text[2048];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        out_(text);
    }

    void label(const char *text) { print("%-*.*s ", kLabel, kLabel, text); }

    // A row of integers or reals, one per band; left out when the figures are missing.
    void ints(const char *name, const int32_t *values, int32_t n) {
        if (values == nullptr)
            return;
        label(name);
        for (int32_t i = 0; i < n; ++i)
            print("%*d ", width_, values[i]);
        print("\n");
    }
    void reals(const char *name, const double *values, int32_t n) {
        if (values == nullptr)
            return;
        label(name);
        for (int32_t i = 0; i < n; ++i)
            print("%*.*f ", width_, decimals_, values[i]);
        print("\n");
    }

    // Column heads "Band%d" (band numbers) or "PC%d" (from 1), with dashes under them.
    void heads(const char *name, const int32_t *bands, int32_t n, bool components) {
        label(name);
        for (int32_t i = 0; i < n; ++i)
            print("%*s ", width_, head(bands, i, components).c_str());
        print("\n");
        label(
            std::string(std::string(name).size() < kLabel ? std::string(name).size() : kLabel, '-')
                .c_str());
        for (int32_t i = 0; i < n; ++i)
            print("%*s ", width_, std::string(head(bands, i, components).size(), '-').c_str());
        print("\n");
    }

    void matrix(const char *name, double **m, const int32_t *bands, int32_t n, bool components,
                const double *determinant) {
        if (m == nullptr)
            return;
        heads(name, bands, n, components);
        for (int32_t i = 0; i < n; ++i)
            reals(head(bands, i, false).c_str(), m[i], n);
        if (determinant) {
            label("Determinant");
            print("%*.*f \n", width_, decimals_, *determinant);
        }
    }

    void table(const ClassStats &cs) {
        const int32_t n = cs.nbands;
        print("REGION: %s\n", cs.region_name);
        heads("", cs.bands, n, false);
        ints("Null Cells", cs.null_cells, n);
        print("\n");
        ints("Non-Null Cells", cs.non_null_cells, n);
        reals("Area In Hectares", cs.hectares, n);
        reals("Area In Acres", cs.acres, n);
        print("\n");
        reals("Minimum", cs.minimum, n);
        reals("Maximum", cs.maximum, n);
        reals("Mean", cs.mean, n);
        reals("Median", cs.median, n);
        reals("Std. Dev.", cs.std_dev, n);
        reals("Std. Dev. (n-1)", cs.std_dev_1, n);
        reals("Corr. Eigenval.", cs.corr_eigenvalues, n);
        reals("Cov. Eigenval.", cs.cov_eigenvalues, n);
        print("\n\n");
        matrix("Correlation Matrix", cs.correlation, cs.bands, n, false, &cs.corr_determinant);
        matrix("Corr. Eigenvectors", cs.corr_eigenvectors, cs.bands, n, true, nullptr);
        matrix("Inv. of Corr. Ev.", cs.inv_corr_eigenvectors, cs.bands, n, true, nullptr);
        print("\n");
        matrix("Covariance Matrix", cs.covariance, cs.bands, n, false, &cs.cov_determinant);
        matrix("Cov. Eigenvectors", cs.cov_eigenvectors, cs.bands, n, true, nullptr);
        matrix("Inv. of Cov. Ev.", cs.inv_cov_eigenvectors, cs.bands, n, true, nullptr);
        print("\n");
    }

  private:
    static std::string head(const int32_t *bands, int32_t i, bool components) {
        return components ? kestrum::text::format_text("PC%d", i + 1)
                          : kestrum::text::format_text("Band%d", bands[i]);
    }

    KssReportOutput out_;
    int width_, decimals_;
};

// The number in a text when it is above 0, else the default.
int positive_or(const char *text, int fallback) {
    if (text == nullptr)
        return fallback;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    return end != text && v > 0 && v <= 1000 ? static_cast<int>(v) : fallback;
}

std::string directory_of(const char *path) {
    std::string p = path ? path : "";
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

bool fail(char **message, const std::string &text) {
    if (message)
        *message = strsave(text.c_str());
    return false;
}

void report_region(Report &r, const DatasetHeader *stats_header, const RegionInfo *region,
                   const int32_t *bands, int32_t count) {
    const char *name =
        region->RegionName && *region->RegionName ? region->RegionName : "***Unnamed";
    const Stats *stats = region->stats;
    if (stats == nullptr) {
        r.print("Stats not calculated for %s\n", name);
        return;
    }
    if (stats->NumberOfBands < count) {
        r.print("Error in Region %s - Number of bands in statistics %d does not match expected "
                "%d\n",
                name, stats->NumberOfBands, count);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (bands[i] >= stats->NumberOfBands) {
            r.print("Error in Region %s - Band %d not in Statistics\n", name, bands[i]);
            return;
        }
    }
    if (stats->CovarianceMatrix == nullptr)
        r.print("No covariance matrix for %s\n", name);
    char *message = nullptr;
    ClassStats *cs = setup_kssstats(stats_header, name, stats, bands, count, &message);
    if (message)
        r.print("%s for %s\n", message, name);
    safe_free(message);
    r.table(*cs);
    ef_kssstats(cs);
}

} // namespace

extern "C" {

bool region_statistics_report(const DatasetHeader *header, const char *region_name,
                              const char *band_list, const char *column_width, const char *decimals,
                              KssReportOutput output, char **message) {
    if (message)
        *message = nullptr;
    // One report at a time, under a lock of its own rather than csect: the report reads headers,
    // and a header read records its errors under csect while it holds the header lock, so a
    // report holding csect while it waits for the header lock could deadlock with it. Recursive
    // as csect is, for an output function that asks for a report of its own.
    static std::recursive_mutex one_report;
    std::lock_guard<std::recursive_mutex> lock(one_report);
    if (header == nullptr)
        return fail(message, "Dataset not specified");
    if (output == nullptr)
        return fail(message, "No output for the report");
    // Regions and statistics may come from a source dataset.
    DatasetHeader *source = nullptr;
    const DatasetHeader *stats_header = header;
    if (header->SourceDataset && *header->SourceDataset) {
        if (eg_dshdr_standard(&source, directory_of(header->Name).c_str(), header->SourceDataset) !=
            0)
            return fail(message, KSS_error_text());
        stats_header = source;
    }
    struct Free {
        DatasetHeader *h;
        ~Free() {
            if (h)
                ef_dshdr(h);
        }
    } free_source{source};

    const RegionInfo *only = nullptr;
    if (region_name && *region_name) {
        RegionInfo *found = nullptr;
        if (KSS_find_region(&found, stats_header, region_name) != 0)
            return fail(message, KSS_error_text());
        only = found;
    }
    int32_t *bands = nullptr;
    int32_t count = 0;
    if (!bandlist_to_bindex_array(band_list, stats_header, &bands, &count))
        return fail(message,
                    std::string("Bad band list: \"") + (band_list ? band_list : "") + "\"");
    Report r(output, positive_or(column_width, 12), positive_or(decimals, 3));
    const char *name = header->Name ? header->Name : "";
    if (source)
        r.print("STATISTICS FOR DATASET: %s (using %s classes/regions)\n",
                source->Name ? source->Name : header->SourceDataset, name);
    else
        r.print("STATISTICS FOR DATASET: %s\n", name);
    if (only) {
        report_region(r, stats_header, only, bands, count);
    } else {
        for (const RegionInfo *reg = stats_header->rasterinfo.regions; reg; reg = reg->next)
            report_region(r, stats_header, reg, bands, count);
    }
    safe_free(bands);
    return true;
}

} // extern "C"
