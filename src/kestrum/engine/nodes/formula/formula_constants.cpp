// Dataset constants and USERSTATS terms of formulae, resolved at set-up against the statistics
// of a dataset's regions, and the region and band look-ups they share with the formula node.

#include "formula_constants.h"

#include "dsinput.h"
#include "init_alg.h"
#include "layers.h"
#include "pe_context.h"

#include "kestrum/engine/class_stats.h"
#include "kestrum/engine/samples_and_bands.h"
#include "kestrum/formula/expr.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"
#include "kestrum/rectify/matrix.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using kestrum::engine::Abort;

namespace {

// A resolver's message; the entry point wraps it into the fatal algorithm error.
struct Refusal {
    // An owned copy, so the message outlives the dataset that is released while the exception
    // unwinds.
    std::string text;
};

// Ends the current look-up from any depth. get_dataset_constant and get_userstats catch the
// Refusal, so the helpers must be called beneath one of them.
[[noreturn]] void refuse(const std::string &text) {
    throw Refusal{text};
}

// The dataset a term names: the layer's own header, or one read here (freed with the record).
class TermDataset {
  public:
    // A null spec selects the layer's own header. A numbered spec picks from the formula's dataset
    // arguments, counted from 1, so number 1 reads dataset_args[0].
    TermDataset(const DatasetSpec *spec, const DatasetHeader *own, const Formula &formula) {
        header_ = own;
        if (spec != nullptr) {
            const char *name = spec->name;
            if (spec->kind == SPEC_NUMBER) {
                if (spec->number < 1 || spec->number > formula.nr_dataset_args)
                    refuse("Bad dataset number");
                name = formula.dataset_args[spec->number - 1].path;
            }
            if (eg_dshdr_standard(&read_, nullptr, name ? name : "") != 0)
                refuse(KSS_error_text());
            header_ = read_;
        }
        if (header_ == nullptr || header_->DataType != DataType_Raster)
            refuse("Not a raster dataset");
    }
    ~TermDataset() {
        if (read_ != nullptr)
            ef_dshdr(read_);
    }
    // A copy would free the same header a second time.
    TermDataset(const TermDataset &) = delete;
    TermDataset &operator=(const TermDataset &) = delete;
    const DatasetHeader *header() const { return header_; }
    // term_band uses this to decide whether a band index of the layer applies directly or has to
    // be translated.
    bool own() const { return read_ == nullptr; }

  private:
    const DatasetHeader *header_ = nullptr;
    DatasetHeader *read_ = nullptr;
};

// The region, by default "All", with its statistics.
const RegionInfo *term_region(const Formula &formula, const DatasetHeader *h,
                              const RegionSpec *spec) {
    // Each way of failing has its own message, and a region that is returned is never null and has
    // its Stats record. Single arrays within that record can still be missing, so callers check
    // those themselves.
    if (h->rasterinfo.regions == nullptr)
        refuse("No regions have been defined");
    const RegionInfo *r = nullptr;
    if (spec == nullptr) {
        RegionInfo *all = nullptr;
        if (KSS_find_region(&all, h, "All") == 0)
            r = all;
    } else {
        r = find_region(&formula, h, spec);
    }
    if (r == nullptr)
        refuse("Cannot find region");
    if (r->stats == nullptr)
        refuse("Statistics have not been calculated");
    return r;
}

// The band index of a band specification in the term's dataset (-1 when none).
int32_t term_band(const BandSpecNode *b, const TermDataset &d, const streaminfo *layer,
                  int32_t sigma_input) {
    switch (b->kind) {
    case BANDSPEC_NAME:
        return find_band_index(d.header(), b->name ? b->name : "");
    case BANDSPEC_BAND:
        // Numbers count from 1 and the index from 0. The range is not checked here; callers reject
        // an index below 0 or beyond the bands.
        return b->number - 1;
    default: {
        // The placeholder stands for whichever input the caller is currently working on.
        // get_userstats passes 0 for it, which find_bindex_from_inum turns into -1, so a
        // placeholder there is refused as a band that cannot be found.
        const int32_t n = b->number == INPUT_PLACEHOLDER ? sigma_input : b->number;
        const int32_t band = find_bindex_from_inum(n, layer);
        if (d.own() || band < 0)
            return band;
        // The input's band in the layer's dataset, found by its description in the other one.
        const DatasetHeader *own = layer->ds_input ? layer->ds_input->header : nullptr;
        // Band order may differ between datasets, so the index is carried over by way of the
        // description, which is freed here after the look-up.
        char *description = own ? find_band_desc(own, band) : nullptr;
        const int32_t found = description ? find_band_index(d.header(), description) : -1;
        safe_free(description);
        return found;
    }
    }
}

std::string band_text(const BandSpecNode *b) {
    char text[256];
    // Works on a copy cut off from its successors, so the message names just the failing band and
    // the caller's list stays intact.
    BandSpecNode alone = *b;
    alone.next = nullptr;
    bandspec_to_output_string(text, sizeof text, &alone);
    return text;
}

// The band indexes of a band list: every band without one.
std::vector<int32_t> term_bandlist(const BandSpecNode *list, const TermDataset &d,
                                   const streaminfo *layer, int32_t sigma_input) {
    // The result keeps the order of the list, which matters later because eigenvectors are
    // addressed by position in it.
    const int32_t bands = d.header()->rasterinfo.NrOfBands;
    std::vector<int32_t> out;
    if (list == nullptr) {
        for (int32_t b = 0; b < bands; ++b)
            out.push_back(b);
        return out;
    }
    int32_t count = 0;
    for (const BandSpecNode *b = list; b != nullptr; b = b->next)
        ++count;
    if (count > bands)
        refuse("Too many bands in list");
    for (const BandSpecNode *b = list; b != nullptr; b = b->next) {
        const int32_t index = term_band(b, d, layer, sigma_input);
        if (index < 0 || index >= bands)
            refuse("Cannot find " + band_text(b));
        out.push_back(index);
    }
    return out;
}

// A matrix owned here: a copy's row pointers or a correlation matrix.
struct Matrix {
    // Stays null when the covariance matrix is used, since that one belongs to the statistics and
    // must not be freed here.
    double **rows = nullptr;
    ~Matrix() { ef_stats_matrix(rows); }
};

// The eigen-decomposition of the matrix restricted to the listed bands.
struct Eigen {
    double *values = nullptr;
    double **vectors = nullptr;
    // The number of vectors to free; it has to be set before the decomposition fills the pointers.
    int32_t n = 0;
    ~Eigen() {
        for (int32_t i = 0; vectors != nullptr && i < n; ++i)
            safe_free(vectors[i]);
        safe_free(vectors);
        safe_free(values);
    }
};

// These types work on the correlation matrix; their neighbours 10, 12, 14, 24 and 26 run through
// the same code with the covariance matrix.
bool uses_correlation(int32_t code) {
    return code == 11 || code == 13 || code == 15 || code == 25 || code == 27;
}

// Resolves a term in stages, each needing more than the one before: raster sizes from the header
// alone, then single statistics of a region's band, then matrix entries, and last determinants and
// eigenvalues over a band list. Each stage returns as soon as it can, so a size term works in a
// dataset without regions. The layer must not be null, as its stream supplies the formula.
double dataset_constant(const ExprDsConst &dc, const DatasetHeader *own, const streaminfo *layer,
                        int32_t sigma_input) {
    const Formula &formula = layer->stream->formula;
    TermDataset d(dc.dataset, own, formula);
    const DatasetHeader *h = d.header();
    const RasterInfo &ri = h->rasterinfo;
    switch (dc.type) {
    case 1:
        return ri.NrOfBands;
    case 2:
        return ri.NrOfLines;
    case 3:
        return ri.NrOfCellsPerLine;
    case 18:
    case 19: {
        const DatasetHeader *real = h;
        // Follows the chain of headers to the innermost one and stops at a header that refers to
        // itself, which would otherwise loop forever. The result is the last index, so 1000 cells
        // give 999.
        while (real->rasterinfo.dshdr != nullptr && real->rasterinfo.dshdr != real)
            real = real->rasterinfo.dshdr;
        return dc.type == 18 ? real->rasterinfo.NrOfCellsPerLine - 1.0
                             : real->rasterinfo.NrOfLines - 1.0;
    }
    default:
        break;
    }
    const Stats *st = term_region(formula, h, dc.region)->stats;
    // Without a band the first one is taken. It is checked even for types that do not use it, such
    // as the determinants.
    const int32_t band = dc.band ? term_band(dc.band, d, layer, sigma_input) : 0;
    // The statistics may cover fewer bands than the raster has, so the index must fit both.
    if (band < 0 || band >= ri.NrOfBands || band >= st->NumberOfBands)
        refuse("Cannot find band");
    // Generic because the statistics arrays may differ in element type; an array that was not
    // calculated is refused instead of read.
    const auto pick = [&](const auto *values) {
        if (values == nullptr)
            refuse("Statistic has not been calculated");
        return static_cast<double>(values[band]);
    };
    switch (dc.type) {
    case 4:
        return pick(st->NumberOfNullCells);
    case 5:
        return pick(st->NumberOfNonNullCells);
    case 6:
        return pick(st->MinimumValue);
    case 7:
        return pick(st->MaximumValue);
    case 8:
        return pick(st->MeanValue);
    case 9:
        return pick(st->MedianValue);
    default:
        break;
    }
    if (st->CovarianceMatrix == nullptr)
        refuse("Statistic has not been calculated");
    // Leaves 10 to 17 and 24 to 27, which the switch and the tests below divide among themselves.
    if (dc.type < 10 || dc.type > 27 || (dc.type >= 18 && dc.type <= 23))
        refuse("Unknown dataset constant");
    // The matrix has the size of the statistics' band count, not the raster's, so the indexes
    // below are checked against n.
    const int32_t n = st->NumberOfBands;
    Matrix correlation;
    double **m = st->CovarianceMatrix;
    if (uses_correlation(dc.type)) {
        setup_correlation_matrix(&correlation.rows, st->CovarianceMatrix, n);
        m = correlation.rows;
    }
    const int32_t component = dc.integer;
    switch (dc.type) {
    case 10:
    case 11:
        // Here the component is simply a second band, counted from 1, that selects the matrix
        // column.
        if (component < 1 || component > n || component > ri.NrOfBands)
            refuse("Bad component number");
        return m[band][component - 1];
    case 16: {
        // Rescales the variance from a divisor of cells - 1 to one of cells. With 5 cells and a
        // variance of 10 this gives the root of 8, about 2.83, where type 17 gives the root of 10,
        // about 3.16. A region without valid cells yields 0.
        const double cells = pick(st->NumberOfNonNullCells);
        return cells > 0 ? std::sqrt((cells - 1) * m[band][band] / cells) : 0.0;
    }
    case 17:
        return std::sqrt(m[band][band]);
    default:
        break;
    }
    const std::vector<int32_t> list = term_bandlist(dc.bands, d, layer, sigma_input);
    const auto count = static_cast<int32_t>(list.size());
    // term_bandlist has only checked the indexes against the raster's bands, which may exceed the
    // size of the matrix.
    for (int32_t b : list)
        if (b >= n)
            refuse("Statistic has not been calculated");
    // A determinant depends on the list alone, so it is returned before the band is looked up in
    // it.
    if (dc.type == 24 || dc.type == 25)
        return KSM_submatrix_determinant(count, m, list.data(), list.data(), 0);
    // Converts the band index to its position in the list, because the decomposition covers only
    // the listed bands. For the list 2, 0, 3 and band 3, p is 2.
    int32_t p = -1;
    for (int32_t i = 0; i < count; ++i)
        if (list[static_cast<size_t>(i)] == band)
            p = i;
    if (p < 0)
        refuse("Desired band not in band list");
    Eigen e;
    // Set before the call so that the destructor knows the number of vectors even when the
    // decomposition fails.
    e.n = count;
    if (calc_evec(&e.values, &e.vectors, count, list.data(), m) == nullptr)
        refuse("Cannot calculate the eigenvectors");
    if (dc.type == 12 || dc.type == 13)
        return e.values[p];
    // The limit is the length of the list, as there are only that many components. The eigenvalues
    // above are chosen by p and need no component.
    if (component < 1 || component > count)
        refuse("Bad component number");
    if (dc.type == 14 || dc.type == 15)
        return e.vectors[p][component - 1];
    // Types 26 and 27 read the same vectors as 14 and 15 with row and column exchanged.
    return e.vectors[component - 1][p];
}

} // namespace

extern "C" {

// Returns a name given directly, or the one that belongs to a region number. Null means there is
// no spec or no argument with that number.
const char *rname_from_rspec(const Formula *formula, const RegionSpec *spec) {
    if (spec == nullptr)
        return nullptr;
    if (spec->kind == SPEC_NAME)
        return spec->name;
    // Region arguments carry their own numbers, so they are searched by number and not indexed by
    // position as dataset arguments are.
    for (int32_t i = 0; formula != nullptr && i < formula->nr_region_args; ++i)
        if (formula->region_args[i].RegionNumber == spec->number)
            return formula->region_args[i].RegionName;
    return nullptr;
}

// Returns null for every failure, whether the header is no raster, the spec has no name or the
// region does not exist. It does not refuse, so it can also be called outside the resolvers here.
RegionInfo *find_region(const Formula *formula, const DatasetHeader *header,
                        const RegionSpec *spec) {
    if (header == nullptr || header->DataType != DataType_Raster)
        return nullptr;
    const char *name = rname_from_rspec(formula, spec);
    RegionInfo *r = nullptr;
    if (name == nullptr || KSS_find_region(&r, header, name) != 0)
        return nullptr;
    return r;
}

// Maps an input number, counted from 1, to a band index, counted from 0, or to -1 when there is no
// such input.
int32_t find_bindex_from_inum(int32_t n, const streaminfo *layer) {
    if (layer == nullptr || n < 1 || n > layer->input_count)
        return -1;
    const char *band = layer->inputs[n - 1].band;
    // The band is stored as text counted from 1, so "3" becomes 2. Text without a leading number
    // reads as 0 and becomes -1, the same as a missing band.
    return band ? static_cast<int32_t>(std::atoi(band)) - 1 : -1;
}

// Returns the constant or does not return at all: a refusal is reported with the term's text and
// then turned into Abort. sigma_input is the input number that replaces a placeholder in the
// term's band specifications.
double get_dataset_constant(pe_context *c, const ExprNode *term, const DatasetHeader *header,
                            const streaminfo *layer, int32_t sigma_input) {
    try {
        return dataset_constant(term->u.dsconst, header, layer, sigma_input);
    } catch (const Refusal &r) {
        char text[512];
        dc_to_output_string(text, sizeof text, &term->u.dsconst);
        alg_error_vprintf(c, "Dataset constant error: %s - %s", text, r.text.c_str());
        throw Abort{};
    }
}

// Resolves dataset, region and bands with the same helpers as the constants and hands them to
// setup_kssstats. An empty band list means every band of the raster.
ClassStats *get_userstats(pe_context *c, const ExprNode *term, const DatasetHeader *header,
                          const streaminfo *layer) {
    const ExprUserStats &us = term->u.userstats;
    try {
        const Formula &formula = layer->stream->formula;
        TermDataset d(us.dataset, header, formula);
        const RegionInfo *r = term_region(formula, d.header(), us.region);
        const std::vector<int32_t> bands = term_bandlist(us.bands, d, layer, 0);
        // The list was checked against the raster only; each band must also be covered by the
        // region's statistics.
        for (int32_t b : bands)
            if (b >= r->stats->NumberOfBands)
                refuse("Cannot find band");
        return setup_kssstats(d.header(), r->RegionName, r->stats, bands.data(),
                              static_cast<int32_t>(bands.size()), nullptr);
    } catch (const Refusal &r) {
        char text[512];
        ustats_to_output_string(text, sizeof text, &us);
        alg_error_vprintf(c, "User Statistics error: %s - %s", text, r.text.c_str());
        throw Abort{};
    }
}

} // extern "C"
