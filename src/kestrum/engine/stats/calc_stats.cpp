// Statistics of a raster dataset by region: two passes over the cells of every region still
// without statistics (the first for counts, extremes and means, the second for histograms, from
// which the medians come, and the covariance sums), sums kept as lists of partial sums so that
// none overflows.

#include "kestrum/engine/calc_stats.h"

#include "kestrum/engine/mmvds.h"
#include "kestrum/engine/rlseg.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/util/convtype.h"

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Class numbers a class region may have: the table of class accumulators is indexed by them.
constexpr int32_t kMaxClassNumber = 65535;

// A sum kept as a list of partial sums: the finished ones and the current one. A value that
// would take the current sum past the largest finite double starts a new partial sum.
struct PartialSums {
    double current = 0.0;
    std::vector<double> done;
    void add(double v) {
        const double s = current + v;
        if (std::fabs(s) > DBL_MAX && current != 0.0 && std::fabs(current) <= DBL_MAX) {
            done.push_back(current);
            current = v;
        } else {
            current = s;
        }
    }
    // The sum over the partial sums of (partial sum / divisor).
    double over(double divisor) const {
        double total = 0.0;
        for (double d : done)
            total += d / divisor;
        return total + current / divisor;
    }
};

struct BandAccum {
    PartialSums sum;
    int64_t non_null = 0, nulls = 0;
    double minimum = DBL_MAX, maximum = -DBL_MAX, mean = 0.0, range = 1.0;
    std::array<int64_t, 256> histogram{};
};

// One region's working record.
struct RegionAccum {
    RegionInfo *region = nullptr;
    int32_t bands = 0;
    std::vector<BandAccum> band;
    std::vector<PartialSums> pair_sums; // row-major, i <= j only
    std::vector<double> deviation;      // pass 2: the cell's value minus the mean, per band
    double cov_cells = 0.0;
    LineSegInfo *rows = nullptr; // polygon regions: the scan-converted rows
    RegionAccum(RegionInfo *r, int32_t b)
        : region(r), bands(b), band(static_cast<size_t>(b)),
          pair_sums(static_cast<size_t>(b) * static_cast<size_t>(b)),
          deviation(static_cast<size_t>(b)) {}
    ~RegionAccum() { free_lineseg_info(&rows); }
    RegionAccum(const RegionAccum &) = delete;
    RegionAccum &operator=(const RegionAccum &) = delete;
};

// Which values of the data dataset count: with a null value, those inside the cell type's bounds
// that differ from it in single precision; without one, all.
struct Validity {
    bool has_null = false;
    double lo = -DBL_MAX, hi = DBL_MAX;
    float null_value = 0.0f;
    bool valid(double v) const {
        return !has_null || !(v < lo || v > hi || static_cast<float>(v) == null_value);
    }
};

Validity validity_of(const DatasetHeader *d) {
    Validity v;
    const RasterInfo &r = d->rasterinfo;
    get_celltype_max_min(r.CellType, &v.hi, &v.lo);
    v.has_null = r.null_value_set != 0;
    double null_value = r.NullCellValue;
    if (r.CellType == CellType_IEEE4ByteReal)
        null_value = std::fmin(std::fmax(null_value, -FLT_MAX), FLT_MAX);
    v.null_value = static_cast<float>(null_value);
    return v;
}

// A value rounded to the cell type: integers half away from zero and converted as the type
// converts (wrapping), reals to their precision; any other type as unsigned bytes.
double round_to_type(double value, int32_t cell_type) {
    switch (cell_type) {
    case CellType_IEEE4ByteReal:
        return static_cast<float>(value);
    case CellType_IEEE8ByteReal:
        return value;
    default:
        break;
    }
    const double r = std::round(value);
    const auto whole = std::isfinite(r) && std::fabs(r) < 9.2e18 ? static_cast<int64_t>(r) : 0;
    switch (cell_type) {
    case CellType_Unsigned16BitInteger:
        return static_cast<uint16_t>(whole);
    case CellType_Unsigned32BitInteger:
        return static_cast<uint32_t>(whole);
    case CellType_Signed8BitInteger:
        return static_cast<int8_t>(whole);
    case CellType_Signed16BitInteger:
        return static_cast<int16_t>(whole);
    case CellType_Signed32BitInteger:
        return static_cast<int32_t>(whole);
    default:
        return static_cast<uint8_t>(whole);
    }
}

int32_t saturated(int64_t n) {
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Progress of one call: whole percentages, each reported once.
struct Progress {
    CalcStatsProgressFn fn = nullptr;
    int32_t last = -1;
    void report(double value) {
        const auto p = static_cast<int32_t>(std::trunc(value));
        if (fn != nullptr && p != last) {
            last = p;
            fn(p);
        }
    }
};

// A pair of an accumulator and the segments of one of its rows.
struct RowPart {
    RegionAccum *accum;
    RasterLineSeg *segments;
};

// The passes over one data dataset for a set of accumulators.
class Passes {
  public:
    Passes(DatasetHeader *data, DatasetHeader *labels, int32_t rate, Progress &progress,
           double offset, double weight)
        : d_(data), l_(labels), rate_(rate), progress_(progress), offset_(offset), weight_(weight),
          bands_(data->rasterinfo.NrOfBands), valid_(validity_of(data)) {}

    int run(std::vector<std::unique_ptr<RegionAccum>> &polygons,
            std::vector<RegionAccum *> &classes) {
        if (int rc = area(polygons, !classes.empty()))
            return rc;
        rows_.assign(static_cast<size_t>(nrows_), {});
        for (auto &a : polygons)
            if (int rc = clip_rows(*a))
                return rc;
        classes_ = &classes;
        for (int pass = 1; pass <= 2; ++pass) {
            if (int rc = read_pass(pass))
                return rc;
            if (pass == 1) {
                for (auto &a : polygons)
                    pass1_end(*a);
                for (RegionAccum *a : classes)
                    if (a != nullptr)
                        pass1_end(*a);
            }
        }
        return 0;
    }

  private:
    // The rows and cells to read: the union of the polygons' extents within the dataset, or the
    // whole label dataset with class regions.
    int area(const std::vector<std::unique_ptr<RegionAccum>> &polygons, bool with_classes) {
        const RasterInfo &r = d_->rasterinfo;
        if (with_classes) {
            if (l_ == nullptr)
                return kss_error::cannot_read_file("No Source Dataset for Class labels");
            first_row_ = first_col_ = 0;
            nrows_ = l_->rasterinfo.NrOfLines;
            ncols_ = l_->rasterinfo.NrOfCellsPerLine;
        } else {
            double lo_x = DBL_MAX, hi_x = -DBL_MAX, lo_y = DBL_MAX, hi_y = -DBL_MAX;
            for (const auto &a : polygons) {
                double x0, x1, y0, y1;
                region_cell_extents(a->region, &x0, &x1, &y0, &y1);
                lo_x = std::fmin(lo_x, x0), hi_x = std::fmax(hi_x, x1);
                lo_y = std::fmin(lo_y, y0), hi_y = std::fmax(hi_y, y1);
            }
            lo_x = std::fmax(lo_x, 0.0), lo_y = std::fmax(lo_y, 0.0);
            hi_x = std::fmin(hi_x, r.NrOfCellsPerLine), hi_y = std::fmin(hi_y, r.NrOfLines);
            first_col_ = static_cast<int32_t>(std::floor(lo_x));
            first_row_ = static_cast<int32_t>(std::floor(lo_y));
            ncols_ = hi_x > lo_x ? static_cast<int32_t>(std::ceil(hi_x)) - first_col_ : 0;
            nrows_ = hi_y > lo_y ? static_cast<int32_t>(std::ceil(hi_y)) - first_row_ : 0;
        }
        if (nrows_ <= 0)
            return kss_error::lines_outside_dataset();
        if (ncols_ <= 0)
            return kss_error::cells_outside_dataset();
        return 0;
    }

    // The region's rows within the dataset, clamped to its cells, columns relative to the area.
    int clip_rows(RegionAccum &a) {
        if (int rc = get_lineseg_info(d_, a.region, &a.rows))
            return rc;
        const int32_t last_cell = d_->rasterinfo.NrOfCellsPerLine - 1;
        for (LineSegInfo *row = a.rows; row != nullptr; row = row->next) {
            const int32_t index = row->line - first_row_;
            if (row->line < 0 || row->line >= d_->rasterinfo.NrOfLines || index < 0 ||
                index >= nrows_)
                continue;
            RasterLineSeg **link = &row->segments;
            while (*link != nullptr) {
                RasterLineSeg *s = *link;
                if (s->end_cell < 0 || s->start_cell > last_cell) {
                    *link = s->next;
                    s->next = nullptr;
                    free_rlseg(&s);
                    continue;
                }
                s->start_cell = std::max(s->start_cell, 0) - first_col_;
                s->end_cell = std::min(s->end_cell, last_cell) - first_col_;
                link = &s->next;
            }
            if (row->segments != nullptr)
                rows_[static_cast<size_t>(index)].push_back({&a, row->segments});
        }
        return 0;
    }

    int read_pass(int pass) {
        std::vector<int32_t> band_list(static_cast<size_t>(bands_));
        for (int32_t b = 0; b < bands_; ++b)
            band_list[static_cast<size_t>(b)] = b;
        MmVDataset *data = nullptr, *labels = nullptr;
        if (int rc = vds_mmopen(&data, d_, first_row_, nrows_, first_col_, ncols_, band_list.data(),
                                bands_, CellType_IEEE8ByteReal))
            return rc;
        const int32_t first_band = 0;
        if (!classes_->empty()) {
            if (int rc = vds_mmopen(&labels, l_, 0, nrows_, 0, ncols_, &first_band, 1,
                                    CellType_IEEE8ByteReal)) {
                vds_mmclose(&data);
                return rc;
            }
        }
        std::vector<std::vector<double>> lines(static_cast<size_t>(bands_),
                                               std::vector<double>(static_cast<size_t>(ncols_)));
        std::vector<void *> pointers(static_cast<size_t>(bands_));
        for (size_t b = 0; b < lines.size(); ++b)
            pointers[b] = lines[b].data();
        std::vector<double> label_line(static_cast<size_t>(ncols_));
        void *label_pointer = label_line.data();
        int rc = 0;
        for (int32_t row = 0; row < nrows_ && rc == 0; row += rate_) {
            rc = vds_mmread(data, pointers.data(), nullptr, row, 0);
            if (rc == 0)
                for (const RowPart &part : rows_[static_cast<size_t>(row)])
                    for (const RasterLineSeg *s = part.segments; s != nullptr; s = s->next)
                        visit(pass, *part.accum, lines, s->start_cell, s->end_cell);
            if (rc == 0 && labels != nullptr) {
                rc = vds_mmread(labels, &label_pointer, nullptr, row, 0);
                for (int32_t cell = 0; rc == 0 && cell < ncols_; cell += rate_)
                    if (RegionAccum *a = class_accum(label_line[static_cast<size_t>(cell)]))
                        visit(pass, *a, lines, cell, cell);
            }
            progress_.report((row + 1.0) / nrows_ * weight_ * 50 + (pass - 1) * weight_ * 50 +
                             offset_);
        }
        vds_mmclose(&data);
        vds_mmclose(&labels);
        return rc;
    }

    RegionAccum *class_accum(double label) const {
        if (!(label >= 0 && label < static_cast<double>(classes_->size())) ||
            label != std::floor(label))
            return nullptr;
        return (*classes_)[static_cast<size_t>(label)];
    }

    // The cells first, first + r, ... up to last of a row, for one accumulator.
    void visit(int pass, RegionAccum &a, const std::vector<std::vector<double>> &lines,
               int32_t first, int32_t last) {
        if (pass == 1)
            pass1(a, lines, first, last);
        else
            pass2(a, lines, first, last);
    }

    // Each sampled cell of each band's line from first to last, with the band's sums.
    template <class Visit>
    void each_cell(RegionAccum &a, const std::vector<std::vector<double>> &lines, int32_t first,
                   int32_t last, Visit visit) {
        for (int32_t b = 0; b < bands_; ++b) {
            const double *line = lines[static_cast<size_t>(b)].data();
            BandAccum &k = a.band[static_cast<size_t>(b)];
            for (int32_t cell = first; cell <= last; cell += rate_)
                visit(k, line[cell]);
        }
    }

    void pass1(RegionAccum &a, const std::vector<std::vector<double>> &lines, int32_t first,
               int32_t last) {
        each_cell(a, lines, first, last, [this](BandAccum &k, double v) {
            if (!valid_.valid(v)) {
                ++k.nulls;
                return;
            }
            if (k.non_null++ == 0) {
                k.minimum = k.maximum = v;
            } else {
                k.minimum = v < k.minimum ? v : k.minimum;
                k.maximum = v > k.maximum ? v : k.maximum;
            }
            k.sum.add(v);
        });
    }

    static void pass1_end(RegionAccum &a) {
        for (BandAccum &k : a.band) {
            if (k.non_null == 0) {
                k.minimum = k.maximum = k.mean = 0.0;
            } else {
                k.mean = k.sum.over(static_cast<double>(k.non_null));
            }
            k.range = k.maximum - k.minimum;
            if (k.range == 0.0)
                k.range = 1.0;
        }
    }

    void pass2(RegionAccum &a, const std::vector<std::vector<double>> &lines, int32_t first,
               int32_t last) {
        each_cell(a, lines, first, last, [this](BandAccum &k, double v) {
            if (!valid_.valid(v))
                return;
            // Bin 256 counts in bin 255; a bin that is not a number (a range beyond the
            // doubles, a value that is not a number) counts in bin 0.
            const double bin = std::trunc((v - k.minimum) / k.range * 256);
            ++k.histogram[bin >= 255 ? 255 : bin > 0 ? static_cast<size_t>(bin) : 0];
        });
        // The covariance sums over the cells where every band is valid.
        const auto n = static_cast<size_t>(bands_);
        for (int32_t cell = first; cell <= last; cell += rate_) {
            bool all_valid = true;
            for (size_t i = 0; i < n; ++i) {
                const double v = lines[i][static_cast<size_t>(cell)];
                all_valid = all_valid && valid_.valid(v);
                a.deviation[i] = v - a.band[i].mean;
            }
            if (valid_.has_null && !all_valid)
                continue;
            for (size_t i = 0; i < n; ++i) {
                const double di = a.deviation[i];
                PartialSums *row = &a.pair_sums[i * n];
                for (size_t j = i; j < n; ++j)
                    row[j].add(a.deviation[j] * di);
            }
            a.cov_cells += 1.0;
        }
    }

    DatasetHeader *d_;
    DatasetHeader *l_;
    int32_t rate_;
    Progress &progress_;
    double offset_, weight_;
    int32_t bands_;
    Validity valid_;
    int32_t first_row_ = 0, first_col_ = 0, nrows_ = 0, ncols_ = 0;
    std::vector<std::vector<RowPart>> rows_;
    const std::vector<RegionAccum *> *classes_ = nullptr;
};

// The statistics record of a finished accumulator.
Stats *final_stats(const RegionAccum &a, int32_t rate, int32_t cell_type) {
    Stats *s = nullptr;
    ea_msstats_spec(&s, a.bands);
    s->SubsampleRate = rate;
    const auto n = static_cast<size_t>(a.bands);
    const int64_t scale = static_cast<int64_t>(rate) * rate;
    for (size_t i = 0; i < n; ++i) {
        const BandAccum &k = a.band[i];
        int64_t running = 0;
        size_t bin = 0;
        const int64_t half = (k.non_null + 1) / 2;
        for (; bin < 255; ++bin) {
            running += k.histogram[bin];
            if (running >= half)
                break;
        }
        // The lower edge of the bin reached (the minimum itself for bin 0, whatever the range).
        const double edge =
            bin == 0 ? k.minimum : static_cast<double>(bin) / 256 * k.range + k.minimum;
        s->MedianValue[i] = round_to_type(edge, cell_type);
        s->MinimumValue[i] = k.minimum;
        s->MaximumValue[i] = k.maximum;
        s->MeanValue[i] = k.mean;
        s->NumberOfNonNullCells[i] = saturated(k.non_null * (rate > 1 ? scale : 1));
        s->NumberOfNullCells[i] = saturated(k.nulls * (rate > 1 ? scale : 1));
        for (size_t j = i; j < n; ++j) {
            const double c =
                a.cov_cells <= 1.0 ? 0.0 : a.pair_sums[i * n + j].over(a.cov_cells - 1.0);
            s->CovarianceMatrix[i][j] = s->CovarianceMatrix[j][i] = c;
        }
    }
    return s;
}

bool is_set(const char *text) {
    return text != nullptr && *text != '\0';
}

bool same_name(const char *a, const char *b) {
    return KSS_strcasecmp(a ? a : "", b ? b : "") == 0;
}

// The dataset a region's statistics are computed from: its own source, else the header's (empty
// for the header's own data).
const char *source_of(const DatasetHeader *h, const RegionInfo *r) {
    if (is_set(r->SourceDataset) && !same_name(r->RegionName, "All"))
        return r->SourceDataset;
    return is_set(h->SourceDataset) ? h->SourceDataset : "";
}

bool balance_wizard(const RegionInfo *r) {
    return r->RegionName != nullptr && std::strncmp(r->RegionName, "Balance Wizard", 14) == 0;
}

bool wants_stats(const RegionInfo *r) {
    if (r->stats != nullptr)
        return false;
    if (r->Type == Region_Class)
        return !balance_wizard(r) && r->ClassNumber >= 0 && r->ClassNumber <= kMaxClassNumber;
    return r->Type == Region_Polygon;
}

// One pass over one source: the regions of that source still without statistics.
int calcstats_source(DatasetHeader *h, const char *source, int32_t rate, Progress &progress,
                     double offset, double weight) {
    std::vector<std::unique_ptr<RegionAccum>> polygons, classes;
    std::vector<RegionAccum *> class_table;
    const bool own = !is_set(source);
    DatasetHeader *data = h;
    std::vector<RegionInfo *> wanted;
    for (RegionInfo *r = h->rasterinfo.regions; r != nullptr; r = r->next)
        if (wants_stats(r) && same_name(source_of(h, r), source))
            wanted.push_back(r);
    if (wanted.empty())
        return 0;
    if (!own) {
        char *directory = KSM_get_dirname(h->Name);
        int rc = eg_dshdr_standard(&data, directory, source);
        safe_free(directory);
        if (rc != 0)
            return rc;
        if (data->DataType != DataType_Raster) {
            ef_dshdr(data);
            return kss_error::raster_dataset_required();
        }
    }
    const int32_t b = data->rasterinfo.NrOfBands;
    for (RegionInfo *r : wanted) {
        if (r->Type == Region_Polygon) {
            polygons.push_back(std::make_unique<RegionAccum>(r, b));
        } else {
            classes.push_back(std::make_unique<RegionAccum>(r, b));
            const auto at = static_cast<size_t>(r->ClassNumber);
            if (class_table.size() <= at)
                class_table.resize(at + 1, nullptr);
            class_table[at] = classes.back().get();
        }
    }
    Passes passes(data, own ? nullptr : h, rate, progress, offset, weight);
    const int rc = passes.run(polygons, class_table);
    if (rc == 0) {
        const int32_t cell_type = data->rasterinfo.CellType;
        for (auto *list : {&polygons, &classes})
            for (auto &a : *list)
                a->region->stats = final_stats(*a, rate, cell_type);
    }
    if (data != h)
        ef_dshdr(data);
    return rc;
}

} // namespace

extern "C" {

int calc_stats(DatasetHeader *header, int32_t force) {
    return calc_stats_subsamp(header, force, 1, nullptr);
}

int calc_stats_subsamp(DatasetHeader *header, int32_t force, int32_t rate,
                       CalcStatsProgressFn progress) {
    if (header == nullptr)
        return kss_error::null_dataset_header();
    if (header->DataType != DataType_Raster)
        return kss_error::raster_dataset_required();
    if (rate < 1)
        rate = 1;
    if (force)
        for (RegionInfo *r = header->rasterinfo.regions; r != nullptr; r = r->next) {
            ef_msstats(r->stats);
            r->stats = nullptr;
        }
    // The distinct sources of the regions that need statistics, the header's own first.
    std::vector<const char *> sources;
    for (RegionInfo *r = header->rasterinfo.regions; r != nullptr; r = r->next) {
        if (!wants_stats(r))
            continue;
        const char *s = source_of(header, r);
        bool known = false;
        for (const char *k : sources)
            known = known || same_name(k, s);
        if (!known && same_name(s, header->SourceDataset))
            sources.insert(sources.begin(), s);
        else if (!known)
            sources.push_back(s);
    }
    Progress p;
    p.fn = progress;
    const double n = sources.empty() ? 1.0 : static_cast<double>(sources.size());
    for (size_t k = 0; k < sources.size(); ++k) {
        const double offset = 100.0 * static_cast<double>(k) / n;
        if (int rc = calcstats_source(header, sources[k], rate, p, offset, 1.0 / n))
            return rc;
        p.report(offset + 100.0 / n);
    }
    return 0;
}

} // extern "C"
