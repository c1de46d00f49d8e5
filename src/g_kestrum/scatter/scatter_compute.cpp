// The scattergram's picture: its own algorithm over the input, read through the engine at the
// size of the drawing area, binned into a frequency grid and coloured through a look-up table.
#include "scatter_internal.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/cpu_features.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/transform.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <strings.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SCATTER_BIN_AVX2 1
#endif

namespace {

// Shared by every window; reused while the grid keeps its size.
struct Buffers {
    int nx = 0, ny = 0;
    // At most w x h cells each.
    std::vector<uint32_t> counts;
    std::vector<int> region_map, class_map;
    // The plain pass counts in bytes, a table held mostly in the processor's first cache: the
    // low eight bits of each count, and the bins whose byte went past 255 once for each time.
    std::vector<uint8_t> low_counts;
    std::vector<uint32_t> wrapped;
    bool marked = false; // the maps hold marks of the last computation
    // The plain pass's list of the bins of the plotted pairs, two bytes a bin when every bin
    // number fits.
    std::vector<uint16_t> plotted_narrow;
    std::vector<uint32_t> plotted_wide;
    // The picture's working tables: colour by count, colour by bin of a row, bin column by
    // pixel (then the first bin of each group of sixteen pixels) and each pixel's offset from it.
    std::vector<uint32_t> by_count, colours, lanes;
    std::vector<int> columns;
} buffers;

const char kInRegion[] = "x_axis_inregion";

bool described(const Stream *l, const char *text) {
    return l && l->Description && std::strcmp(l->Description, text) == 0;
}

const char *band_of(const Stream *l) {
    return l && l->formula.nr_args > 0 && l->formula.args[0].BandNumber
               ? l->formula.args[0].BandNumber
               : "";
}

void set_text(char **field, const char *text) {
    free(*field);
    *field = strsave(text);
}

void set_band(Stream *l, int input, const std::string &band) {
    if (l && l->formula.nr_args >= input) {
        FormulaArg &arg = l->formula.args[input - 1];
        set_text(&arg.BandNumber, band.c_str());
        // The band is named by number only.
        set_text(&arg.bandid.Value, "");
    }
}

Stream *x_axis_layer(Algorithm *a) {
    Stream *l = a && a->surfaces ? a->surfaces->streams : nullptr;
    return described(l, kInRegion) ? l->next : l;
}

} // namespace

void scatter_unlink_layer(Surface *s, Stream *l) {
    if (l->previous)
        l->previous->next = l->next;
    else
        s->streams = l->next;
    if (l->next)
        l->next->previous = l->previous;
    l->next = l->previous = nullptr;
}

void scatter_append_layer(Surface *s, Stream *l) {
    Stream **at = &s->streams;
    Stream *last = nullptr;
    while (*at) {
        last = *at;
        at = &(*at)->next;
    }
    l->previous = last;
    l->next = nullptr;
    *at = l;
}

namespace {

int count_layers(const Algorithm *a) {
    int n = 0;
    for (const Stream *l = a && a->surfaces ? a->surfaces->streams : nullptr; l; l = l->next)
        n++;
    return n;
}

// The position of the first layer, other than the class layer, reading the band; a copy of the
// x-axis layer reading it is appended when there is none.
int layer_for_band(ScatterInfo *si, const std::string &band) {
    Surface *s = si->p_algorithm->surfaces;
    int i = 0;
    for (Stream *l = s->streams; l; l = l->next, i++)
        if (!described(l, kInRegion) && strcasecmp(band_of(l), band.c_str()) == 0)
            return i;
    Stream *copy = nullptr;
    if (cp_stream(&copy, x_axis_layer(si->p_algorithm)) != 0 || !copy)
        return 0;
    set_band(copy, 1, band);
    set_text(&copy->Description, band.c_str());
    scatter_append_layer(s, copy);
    si->num_layers = count_layers(si->p_algorithm);
    return si->num_layers - 1;
}

} // namespace

ScatterInfo::ScatterInfo() {
    actual_limits = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
}

namespace {

void free_records(ScatterInfo *si) {
    if (si->p_dshdr)
        ef_dshdr(si->p_dshdr);
    if (si->p_ellipse_dshdr)
        ef_dshdr(si->p_ellipse_dshdr);
    if (si->p_lut)
        ef_lut(si->p_lut);
    if (si->p_algorithm)
        ef_algorithm(si->p_algorithm);
    si->p_dshdr = si->p_ellipse_dshdr = nullptr;
    si->p_lut = nullptr;
    si->p_algorithm = nullptr;
}

} // namespace

ScatterInfo::~ScatterInfo() {
    free_records(this);
}

void scatter_info_free(ScatterInfo *si) {
    scatter_window_count--;
    for (std::string *s :
         {&si->dataset_name, &si->ellipse_dataset_name, &si->out_dataset_name,
          &si->out_algorithm_name, &si->out_vector_name, &si->lut_name, &si->x_band, &si->y_band})
        std::string().swap(*s);
    std::vector<uint32_t>().swap(si->p_pixels);
    std::vector<std::string>().swap(si->p_class_names);
    std::vector<ScatterRegion>().swap(si->p_sf);
    std::vector<uint8_t>().swap(si->p_class_colours);
    // The kit frees the view and the image with the dialog.
    si->p_view = nullptr;
    si->p_image = nullptr;
    free_records(si);
}

int scatter_build_algorithm(ScatterInfo *si, std::string *error) {
    if (!si)
        return 1;
    if (si->p_algorithm)
        ef_algorithm(si->p_algorithm);
    si->p_algorithm = nullptr;
    si->num_layers = 2;
    if (df_algorithm(&si->p_algorithm) != 0 || !si->p_algorithm || !si->p_dshdr) {
        *error = "Could not build the scattergram algorithm";
        return 1;
    }
    Stream *l = si->p_algorithm->surfaces->streams;
    set_text(&l->Dataset, si->dataset_name.c_str());
    if (l->dshdr)
        ef_dshdr(l->dshdr);
    l->dshdr = nullptr;
    cp_dshdr(&l->dshdr, si->p_dshdr);
    if (scatter_build_axis_layers(si->p_algorithm, error) != 0)
        return 1;
    scatter_set_axis_bands(si);
    return 0;
}

int scatter_build_axis_layers(Algorithm *a, std::string *error) {
    Stream *l = a->surfaces->streams;
    const DatasetHeader *h = l->dshdr;
    if (!h) {
        *error = "Algorithm topleft coordinate is NULL";
        return 1;
    }
    ef_coordspace_contents(&a->coordspace);
    cp_coordspace_noalloc(&a->coordspace, &h->coordspace);
    if (cvt_cell_to_coord(h, 0, 0, &a->TopLeftCorner) != 0) {
        *error = "Algorithm topleft coordinate is NULL";
        return 1;
    }
    if (cvt_cell_to_coord(h, h->rasterinfo.NrOfCellsPerLine, h->rasterinfo.NrOfLines,
                          &a->BottomRightCorner) != 0) {
        *error = "Algorithm bottomright coordinate is NULL";
        return 1;
    }
    a->AdjustedBottomRight = a->BottomRightCorner;
    // Without a null value in the header no cell value is null: a value that an input of any
    // cell type cannot hold stands for it.
    a->NullValue = h->rasterinfo.null_value_set ? h->rasterinfo.NullCellValue : -FLT_MAX;
    a->OutputType = CellType_IEEE8ByteReal;
    a->DoCompilation = 0;
    a->DotsPerInchAcross = a->DotsPerInchDown = 96;
    l->TurnedOff = 0;
    ef_transform(l->transforms);
    l->transforms = nullptr;
    Stream *y = nullptr;
    if (cp_stream(&y, l) != 0 || !y) {
        *error = "Could not copy the axis layer";
        return 1;
    }
    set_text(&l->Description, "x_axis");
    set_text(&y->Description, "y_axis");
    y->next = l->next;
    if (y->next)
        y->next->previous = y;
    l->next = y;
    y->previous = l;
    a->current_surface = a->surfaces;
    a->current_layer = l;
    return 0;
}

void scatter_set_axis_bands(ScatterInfo *si) {
    Algorithm *a = si->p_algorithm;
    Stream *x = x_axis_layer(a);
    Stream *y = x ? x->next : nullptr;
    if (!x || !y)
        return;
    set_band(x, 1, si->x_band);
    set_band(y, 1, si->y_band);
    for (Stream *l = y->next; l;) {
        Stream *next = l->next;
        if (strcasecmp(band_of(l), si->x_band.c_str()) == 0 ||
            strcasecmp(band_of(l), si->y_band.c_str()) == 0) {
            scatter_unlink_layer(a->surfaces, l);
            ef_stream(l);
        }
        l = next;
    }
    si->num_layers = count_layers(a);
    scatter_map_region_bands(si, si->p_sf.data(), si->p_sf.size());
}

void scatter_map_region_bands(ScatterInfo *si, ScatterRegion *regions, size_t count) {
    if (!si->p_algorithm)
        return;
    for (ScatterRegion *r = regions; r < regions + count; r++) {
        r->x_layer = layer_for_band(si, r->x_band_name);
        r->y_layer = layer_for_band(si, r->y_band_name);
    }
}

void scatter_recompute_ranges(ScatterInfo *si) {
    const ScatterLimits &l = si->input_limits;
    si->x_range = l.x_max - l.x_min + 1 > 0 ? l.x_max - l.x_min + 1 : 0;
    si->y_range = l.y_max - l.y_min + 1 > 0 ? l.y_max - l.y_min + 1 : 0;
}

namespace {

struct Grid {
    int nx, ny;
    double sx, sy, px, py;
};

Grid grid_for(const ScatterInfo *si, int w, int h) {
    Grid g{};
    const bool x_units = si->integer_bins && si->x_range < w;
    const bool y_units = si->integer_bins && si->y_range < h;
    g.nx = x_units ? static_cast<int>(si->x_range) : w;
    g.ny = y_units ? static_cast<int>(si->y_range) : h;
    g.sx = x_units ? 1 : w / si->x_range;
    g.sy = y_units ? 1 : h / si->y_range;
    g.px = x_units ? static_cast<double>(g.nx) / w : 1;
    g.py = y_units ? static_cast<double>(g.ny) / h : 1;
    return g;
}

bool buffers_for(int nx, int ny) {
    const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    if (nx == buffers.nx && ny == buffers.ny && buffers.counts.size() == n) {
        std::fill(buffers.counts.begin(), buffers.counts.end(), 0u);
        if (buffers.marked) {
            std::fill(buffers.region_map.begin(), buffers.region_map.end(), 0);
            std::fill(buffers.class_map.begin(), buffers.class_map.end(), 0);
            buffers.marked = false;
        }
        return true;
    }
    buffers = Buffers{};
    try {
        buffers.counts.assign(n, 0u);
        buffers.region_map.assign(n, 0);
        buffers.class_map.assign(n, 0);
        buffers.low_counts.assign(n, 0);
    } catch (const std::bad_alloc &) {
        buffers = Buffers{};
        return false;
    }
    buffers.nx = nx, buffers.ny = ny;
    return true;
}

// A value scaled to a bin: truncated toward zero; values that no bin can hold go far outside.
// A scale of 1 (as a single-precision number) is not multiplied by.
struct BinScale {
    double low, scale;
    bool unit;
    BinScale(double l, double s) : low(l), scale(s), unit(static_cast<float>(s) == 1.0f) {}
    // The factor that gives the same scaled values (a product with 1 is exact).
    double factor() const { return unit ? 1.0 : scale; }
    int operator()(double v) const {
        const double b = unit ? v - low : (v - low) * scale;
        if (!(b > -1e9 && b < 1e9))
            return -1000000000;
        return static_cast<int>(b);
    }
};

// The actual limits take in every non-null value, plotted or not (a value that is not a number
// changes nothing).
void take_in(ScatterLimits &a, double x, double y) {
    a.x_min = x < a.x_min ? x : a.x_min;
    a.x_max = x > a.x_max ? x : a.x_max;
    a.y_min = y < a.y_min ? y : a.y_min;
    a.y_max = y > a.y_max ? y : a.y_max;
}

// Counts the cells of one line and marks the bins of regions and classes.
void bin_line(ScatterInfo *si, const double *lines, int w, const Grid &g, const BinScale &bx_of,
              const BinScale &by_of, float null, ScatterLimits &actual) {
    const int xi = si->num_classes > 0 ? 1 : 0;
    const double *xs = lines + static_cast<size_t>(xi) * w;
    const double *ys = xs + w;
    const double *classes = si->num_classes > 0 ? lines : nullptr;
    const int regions = static_cast<int>(si->p_sf.size());
    uint32_t *counts = buffers.counts.data();
    const unsigned nx = static_cast<unsigned>(g.nx), ny = static_cast<unsigned>(g.ny);
    ScatterLimits a = actual;
    for (int c = 0; c < w; c++) {
        const double x = xs[c], y = ys[c];
        if (static_cast<float>(x) == null || static_cast<float>(y) == null)
            continue;
        const int bx = bx_of(x), by = by_of(y);
        take_in(a, x, y);
        if (static_cast<unsigned>(bx) >= nx || static_cast<unsigned>(by) >= ny)
            continue;
        const size_t bin = static_cast<size_t>(ny - 1 - static_cast<unsigned>(by)) * nx +
                           static_cast<unsigned>(bx);
        ++counts[bin];
        {
            for (int i = 0; i < regions; i++) {
                const ScatterRegion &reg = si->p_sf[static_cast<size_t>(i)];
                const double vx = lines[static_cast<size_t>(reg.x_layer) * w + c];
                const double vy = lines[static_cast<size_t>(reg.y_layer) * w + c];
                if (static_cast<float>(vx) == null || static_cast<float>(vy) == null)
                    break;
                if (reg.box.x_low < vx && vx < reg.box.x_high && reg.box.y_low < vy &&
                    vy < reg.box.y_high)
                    buffers.region_map[bin] = i + 1;
            }
            if (classes) {
                const double v = classes[c];
                if (v > 0 && static_cast<float>(v) != null && v < 2147483647.0)
                    buffers.class_map[bin] = static_cast<int>(v);
            }
        }
    }
    actual = a;
}

#if defined(SCATTER_BIN_AVX2)
bool have_avx2() {
    return kestrum::cpu::has(kestrum::cpu::Feature::avx2);
}

bool have_avx512() {
    return kestrum::cpu::has(kestrum::cpu::Feature::avx512f) &&
           kestrum::cpu::has(kestrum::cpu::Feature::avx512vl);
}

#endif

// The cell pairs of the lines without regions or classes: each pair that a bin holds (not null,
// inside the grid) appends its bin number to a list, and counts in the actual limits; the list is
// counted once every line has been read, while the counts stay in the processor's cache. Same
// counts and limits as bin_line.
struct PlainBins {
    double lx, fx, ly, fy; // scaled value = (v - low) * factor
    double nx, ny;         // a scaled value b is in the grid when -1 < b < n (it truncates to
                           // 0 ... n - 1)
    uint32_t cells_x, top_row;
    float null;
    // The vector passes the processor offers, asked once for a computation.
    bool avx2, avx512;
};

PlainBins plain_bins(const Grid &g, const BinScale &bx_of, const BinScale &by_of, float null) {
    PlainBins p{};
    p.lx = bx_of.low, p.fx = bx_of.factor(), p.ly = by_of.low, p.fy = by_of.factor();
    p.nx = g.nx, p.ny = g.ny;
    p.cells_x = static_cast<uint32_t>(g.nx), p.top_row = static_cast<uint32_t>(g.ny - 1);
    p.null = null;
#if defined(SCATTER_BIN_AVX2)
    p.avx512 = have_avx512();
    p.avx2 = have_avx2();
#endif
    return p;
}

// Bins of cells from..w-1 appended at `out`, limits taken in; returns the new end of the list.
template <class B>
B *plain_pass(const PlainBins &p, const double *xs, const double *ys, int from, int w, B *out,
              ScatterLimits &a) {
    double x_min = a.x_min, x_max = a.x_max, y_min = a.y_min, y_max = a.y_max;
    for (int c = from; c < w; c++) {
        const double x = xs[c], y = ys[c];
        const bool ok = static_cast<float>(x) != p.null && static_cast<float>(y) != p.null;
        x_min = ok && x < x_min ? x : x_min;
        x_max = ok && x > x_max ? x : x_max;
        y_min = ok && y < y_min ? y : y_min;
        y_max = ok && y > y_max ? y : y_max;
        const double bx = (x - p.lx) * p.fx, by = (y - p.ly) * p.fy;
        const bool in = ok && bx > -1 && bx < p.nx && by > -1 && by < p.ny;
        const auto column = static_cast<uint32_t>(static_cast<int>(in ? bx : 0));
        const auto row = static_cast<uint32_t>(static_cast<int>(in ? by : 0));
        *out = static_cast<B>((p.top_row - row) * p.cells_x + column);
        out += in ? 1 : 0;
    }
    a = {x_min, x_max, y_min, y_max};
    return out;
}

#if defined(SCATTER_BIN_AVX2)
// The limit a line gives where the lanes found `best` (smaller or larger than the running
// limit): the first value of the line equal to it, as the one-by-one pass takes (only zeros of
// both signs compare equal and differ).
double first_equal(const PlainBins &p, const double *xs, const double *ys, const double *vs, int w,
                   double best) {
    if (best != 0)
        return best;
    for (int c = 0; c < w; c++)
        if (static_cast<float>(xs[c]) != p.null && static_cast<float>(ys[c]) != p.null &&
            vs[c] == 0)
            return vs[c];
    return best;
}

// Takes the least and greatest x and y that a pass over n pairs found (x_min, x_max, y_min,
// y_max) into the limits, each new limit from the first pair that holds it.
void take_pass_limits(const double (&m)[4], const PlainBins &p, const double *xs, const double *ys,
                      int n, ScatterLimits &a) {
    if (m[0] < a.x_min)
        a.x_min = first_equal(p, xs, ys, xs, n, m[0]);
    if (m[1] > a.x_max)
        a.x_max = first_equal(p, xs, ys, xs, n, m[1]);
    if (m[2] < a.y_min)
        a.y_min = first_equal(p, xs, ys, ys, n, m[2]);
    if (m[3] > a.y_max)
        a.y_max = first_equal(p, xs, ys, ys, n, m[3]);
}

// Folds the lanes' least and greatest x and y (rows x_min, x_max, y_min, y_max) into the limits.
template <int L>
void fold_limits(const double (&lanes)[4][L], const PlainBins &p, const double *xs,
                 const double *ys, int n, ScatterLimits &a) {
    double m[4] = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
    for (int i = 0; i < L; i++) {
        m[0] = lanes[0][i] < m[0] ? lanes[0][i] : m[0];
        m[1] = lanes[1][i] > m[1] ? lanes[1][i] : m[1];
        m[2] = lanes[2][i] < m[2] ? lanes[2][i] : m[2];
        m[3] = lanes[3][i] > m[3] ? lanes[3][i] : m[3];
    }
    take_pass_limits(m, p, xs, ys, n, a);
}

// Four pairs at a time; the rest are left to plain_pass. Sets *done to the cells done.
template <class B>
__attribute__((target("avx2"))) B *plain_pass_avx2(const PlainBins &p, const double *xs,
                                                   const double *ys, int w, B *out,
                                                   ScatterLimits &a, int *done) {
    const int n = w & ~3;
    *done = n;
    if (n == 0)
        return out;
    const __m128 null = _mm_set1_ps(p.null);
    const __m256d lx = _mm256_set1_pd(p.lx), fx = _mm256_set1_pd(p.fx);
    const __m256d ly = _mm256_set1_pd(p.ly), fy = _mm256_set1_pd(p.fy);
    const __m256d nan = _mm256_set1_pd(std::numeric_limits<double>::quiet_NaN());
    const __m128i nx = _mm_set1_epi32(static_cast<int>(p.cells_x));
    const __m128i ny = _mm_set1_epi32(static_cast<int>(p.top_row) + 1);
    const __m128i minus_one = _mm_set1_epi32(-1);
    const __m128i top_row = _mm_set1_epi32(static_cast<int>(p.top_row));
    __m256d x_min = _mm256_set1_pd(DBL_MAX), x_max = _mm256_set1_pd(-DBL_MAX);
    __m256d y_min = x_min, y_max = x_max;
    for (int c = 0; c < n; c += 4) {
        const __m256d x = _mm256_loadu_pd(xs + c), y = _mm256_loadu_pd(ys + c);
        const __m128 okx = _mm_cmp_ps(_mm256_cvtpd_ps(x), null, _CMP_NEQ_UQ);
        const __m128 oky = _mm_cmp_ps(_mm256_cvtpd_ps(y), null, _CMP_NEQ_UQ);
        const __m128i ok32 = _mm_castps_si128(_mm_and_ps(okx, oky));
        const __m256d ok = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(ok32));
        // A null pair's values become NaN and never win: min(a, b) is a < b ? a : b, as the
        // one-by-one pass takes (b when either is not a number or both are zeros).
        const __m256d xv = _mm256_blendv_pd(nan, x, ok), yv = _mm256_blendv_pd(nan, y, ok);
        x_min = _mm256_min_pd(xv, x_min);
        x_max = _mm256_max_pd(xv, x_max);
        y_min = _mm256_min_pd(yv, y_min);
        y_max = _mm256_max_pd(yv, y_max);
        // A scaled value b is in the grid when it truncates to 0 ... n - 1 (-1 < b < n); one
        // that no 32-bit integer holds, or not a number, truncates to INT32_MIN.
        const __m128i column = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(x, lx), fx));
        const __m128i row = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(y, ly), fy));
        __m128i in32 = _mm_and_si128(ok32, _mm_cmpgt_epi32(column, minus_one));
        in32 = _mm_and_si128(in32, _mm_cmpgt_epi32(nx, column));
        in32 = _mm_and_si128(in32, _mm_cmpgt_epi32(row, minus_one));
        in32 = _mm_and_si128(in32, _mm_cmpgt_epi32(ny, row));
        const __m128i bin = _mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(top_row, row), nx), column);
        alignas(16) uint32_t bins[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(bins), bin);
        const int in = _mm_movemask_ps(_mm_castsi128_ps(in32));
        for (int i = 0; i < 4; i++) {
            *out = static_cast<B>(bins[i]);
            out += in >> i & 1;
        }
    }
    double lanes[4][4];
    _mm256_storeu_pd(lanes[0], x_min);
    _mm256_storeu_pd(lanes[1], x_max);
    _mm256_storeu_pd(lanes[2], y_min);
    _mm256_storeu_pd(lanes[3], y_max);
    fold_limits(lanes, p, xs, ys, n, a);
    return out;
}

// The least and the greatest of eight lanes (none is a number that is not a number).
__attribute__((target("avx2,avx512f"))) double lanes_min(__m512d v) {
    const __m256d h = _mm256_min_pd(_mm512_maskz_extractf64x4_pd(0xf, v, 0),
                                    _mm512_maskz_extractf64x4_pd(0xf, v, 1));
    const __m128d q = _mm_min_pd(_mm256_castpd256_pd128(h), _mm256_extractf128_pd(h, 1));
    return _mm_cvtsd_f64(_mm_min_sd(q, _mm_unpackhi_pd(q, q)));
}

__attribute__((target("avx2,avx512f"))) double lanes_max(__m512d v) {
    const __m256d h = _mm256_max_pd(_mm512_maskz_extractf64x4_pd(0xf, v, 0),
                                    _mm512_maskz_extractf64x4_pd(0xf, v, 1));
    const __m128d q = _mm_max_pd(_mm256_castpd256_pd128(h), _mm256_extractf128_pd(h, 1));
    return _mm_cvtsd_f64(_mm_max_sd(q, _mm_unpackhi_pd(q, q)));
}

// The same as plain_pass_avx2, eight pairs at a time; the bins of the pairs inside the grid are
// packed together and stored at once (eight places are written, the list's end moves past those
// packed).
template <class B, bool Unit>
__attribute__((target("avx2,avx512f,avx512vl"))) B *
plain_pass_avx512(const PlainBins &p, const double *xs, const double *ys, int w, B *out,
                  ScatterLimits &a, int *done) {
    const int n = w & ~7;
    *done = n;
    if (n == 0)
        return out;
    const __m256 null = _mm256_set1_ps(p.null);
    const __m512d lx = _mm512_set1_pd(p.lx), fx = _mm512_set1_pd(p.fx);
    const __m512d ly = _mm512_set1_pd(p.ly), fy = _mm512_set1_pd(p.fy);
    const __m256i nx = _mm256_set1_epi32(static_cast<int>(p.cells_x));
    const __m256i ny = _mm256_set1_epi32(static_cast<int>(p.top_row) + 1);
    const __m256i top_row = _mm256_set1_epi32(static_cast<int>(p.top_row));
    __m512d x_min = _mm512_set1_pd(DBL_MAX), x_max = _mm512_set1_pd(-DBL_MAX);
    __m512d y_min = x_min, y_max = x_max;
    for (int c = 0; c < n; c += 8) {
        const __m512d x = _mm512_loadu_pd(xs + c), y = _mm512_loadu_pd(ys + c);
        const __mmask8 ok = _mm256_cmp_ps_mask(_mm512_maskz_cvtpd_ps(0xff, x), null, _CMP_NEQ_UQ) &
                            _mm256_cmp_ps_mask(_mm512_maskz_cvtpd_ps(0xff, y), null, _CMP_NEQ_UQ);
        // A null pair leaves the limits as they are; min(a, b) is a < b ? a : b.
        x_min = _mm512_mask_min_pd(x_min, ok, x, x_min);
        x_max = _mm512_mask_max_pd(x_max, ok, x, x_max);
        y_min = _mm512_mask_min_pd(y_min, ok, y, y_min);
        y_max = _mm512_mask_max_pd(y_max, ok, y, y_max);
        // A factor of 1 leaves the difference as it is.
        const __m512d dx = _mm512_sub_pd(x, lx), dy = _mm512_sub_pd(y, ly);
        const __m256i column = _mm512_maskz_cvttpd_epi32(0xff, Unit ? dx : _mm512_mul_pd(dx, fx));
        const __m256i row = _mm512_maskz_cvttpd_epi32(0xff, Unit ? dy : _mm512_mul_pd(dy, fy));
        // Below n as an unsigned number: 0 ... n - 1 (a negative number, or the INT32_MIN of a
        // scaled value that no 32-bit integer holds, is far above).
        const __mmask8 in =
            ok & _mm256_cmplt_epu32_mask(column, nx) & _mm256_cmplt_epu32_mask(row, ny);
        const __m256i bin =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(top_row, row), nx), column);
        // Eight pairs in the grid are stored as they are, without the slower compress.
        const __m256i packed = in == 0xff ? bin : _mm256_maskz_compress_epi32(in, bin);
        if constexpr (sizeof(B) == 2)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_cvtepi32_epi16(packed));
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), packed);
        out += __builtin_popcount(in);
    }
    const double m[4] = {lanes_min(x_min), lanes_max(x_max), lanes_min(y_min), lanes_max(y_max)};
    take_pass_limits(m, p, xs, ys, n, a);
    return out;
}

// The largest count and the smallest, of counts 0 .. n - 1.
__attribute__((target("avx2"))) void count_range_avx2(const uint32_t *counts, size_t n,
                                                      uint32_t *largest, uint32_t *smallest) {
    __m256i hi = _mm256_setzero_si256(), lo = _mm256_set1_epi32(-1);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(counts + i));
        hi = _mm256_max_epu32(hi, v);
        lo = _mm256_min_epu32(lo, v);
    }
    alignas(32) uint32_t h[8], l[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(h), hi);
    _mm256_store_si256(reinterpret_cast<__m256i *>(l), lo);
    for (int k = 0; k < 8; k++) {
        *largest = h[k] > *largest ? h[k] : *largest;
        *smallest = l[k] < *smallest ? l[k] : *smallest;
    }
    for (; i < n; i++) {
        *largest = counts[i] > *largest ? counts[i] : *largest;
        *smallest = counts[i] < *smallest ? counts[i] : *smallest;
    }
}

// The byte counts 0 .. n - 1 widened into `counts`, thirty-two at a time, with the largest byte
// and the smallest one; returns the counts done.
__attribute__((target("avx2"))) size_t widen_counts_avx2(const uint8_t *low, size_t n,
                                                         uint32_t *counts, uint8_t *largest,
                                                         uint8_t *smallest) {
    __m256i hi = _mm256_setzero_si256(), lo = _mm256_set1_epi8(-1);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(low + i));
        hi = _mm256_max_epu8(hi, v);
        lo = _mm256_min_epu8(lo, v);
        for (int k = 0; k < 4; k++)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(counts + i + 8 * k),
                                _mm256_cvtepu8_epi32(_mm_loadl_epi64(
                                    reinterpret_cast<const __m128i *>(low + i + 8 * k))));
    }
    alignas(32) uint8_t h[32], l[32];
    _mm256_store_si256(reinterpret_cast<__m256i *>(h), hi);
    _mm256_store_si256(reinterpret_cast<__m256i *>(l), lo);
    for (int k = 0; k < 32; k++) {
        *largest = h[k] > *largest ? h[k] : *largest;
        *smallest = l[k] < *smallest ? l[k] : *smallest;
    }
    return i;
}
#endif

// The largest count, and the smallest one below 255 (255 when none is), of the counts.
void count_range(uint32_t *largest, uint32_t *smallest) {
    *largest = 0, *smallest = 255;
    const uint32_t *counts = buffers.counts.data();
    const size_t n = buffers.counts.size();
    size_t i = 0;
#if defined(SCATTER_BIN_AVX2)
    if (have_avx2()) {
        count_range_avx2(counts, n, largest, smallest);
        i = n;
    }
#endif
    for (; i < n; i++) {
        *largest = counts[i] > *largest ? counts[i] : *largest;
        *smallest = counts[i] < *smallest ? counts[i] : *smallest;
    }
}

// The counts of the byte table: each bin's byte plus 256 for each time it went past 255; the
// largest count and the smallest one below 255 as count_range gives them.
void widen_counts(uint32_t *largest, uint32_t *smallest) {
    const uint8_t *low = buffers.low_counts.data();
    uint32_t *counts = buffers.counts.data();
    const size_t n = buffers.counts.size();
    uint8_t hi = 0, lo = 255;
    size_t i = 0;
#if defined(SCATTER_BIN_AVX2)
    if (have_avx2())
        i = widen_counts_avx2(low, n, counts, &hi, &lo);
#endif
    for (; i < n; i++) {
        counts[i] = low[i];
        hi = low[i] > hi ? low[i] : hi;
        lo = low[i] < lo ? low[i] : lo;
    }
    if (buffers.wrapped.empty()) {
        *largest = hi, *smallest = lo;
        return;
    }
    for (const uint32_t bin : buffers.wrapped)
        counts[bin] += 256;
    count_range(largest, smallest);
}

// Room past the end of a list of plotted bins for a vector pass's full stores.
constexpr size_t kListSlack = 8;

// One line's pairs appended to the list; returns its new end.
template <class B>
B *bin_plain_line(const PlainBins &p, const double *xs, const double *ys, int w, B *out,
                  ScatterLimits &actual) {
    int from = 0;
#if defined(SCATTER_BIN_AVX2)
    if (p.avx512)
        out = p.fx == 1 && p.fy == 1
                  ? plain_pass_avx512<B, true>(p, xs, ys, w, out, actual, &from)
                  : plain_pass_avx512<B, false>(p, xs, ys, w, out, actual, &from);
    else if (p.avx2)
        out = plain_pass_avx2(p, xs, ys, w, out, actual, &from);
#endif
    return plain_pass(p, xs, ys, from, w, out, actual);
}

// Counts the listed bins in the byte table, four independent increments at a time; a byte that
// goes past 255 notes its bin.
template <class B> void count_list(const B *from, const B *to) {
    uint8_t *low = buffers.low_counts.data();
    std::vector<uint32_t> &wrapped = buffers.wrapped;
    const B *b = from;
    for (; b + 4 <= to; b += 4)
        for (int k = 0; k < 4; k++)
            if (__builtin_expect(++low[b[k]] == 0, 0))
                wrapped.push_back(b[k]);
    for (; b < to; b++)
        if (__builtin_expect(++low[*b] == 0, 0))
            wrapped.push_back(*b);
}

// The plotted bins of a computation: the whole computation's pairs when memory allows (they are
// counted at the end), else one line's (counted after each line).
template <class B> struct PlotList {
    std::vector<B> &list;
    bool per_line = false;
    B *end = nullptr;
    PlotList(std::vector<B> &storage, size_t cells, int w) : list(storage) {
        try {
            list.resize(cells + kListSlack);
        } catch (const std::bad_alloc &) {
            std::vector<B>().swap(list);
            list.resize(static_cast<size_t>(w) + kListSlack);
            per_line = true;
        }
        end = list.data();
    }
    void line(const PlainBins &p, const double *xs, const double *ys, int w,
              ScatterLimits &actual) {
        end = bin_plain_line(p, xs, ys, w, end, actual);
        if (per_line)
            count();
    }
    void count() {
        count_list(list.data(), static_cast<const B *>(end));
        end = list.data();
    }
};

// Reads h lines of w cells, bins them into the nx x ny grid (sx, sy: bins per data unit) and
// keeps the largest and smallest count and the actual limits: 0, or 1 with *error set.
template <class B>
int read_lines_and_bin(ScatterInfo *si, int h, int w, const Grid &g, std::string *error,
                       std::vector<B> &storage) {
    const int layers = si->num_layers;
    std::vector<double> lines(static_cast<size_t>(layers) * static_cast<size_t>(w));
    std::vector<void *> pointers(static_cast<size_t>(layers));
    for (int i = 0; i < layers; i++)
        pointers[static_cast<size_t>(i)] = lines.data() + static_cast<size_t>(i) * w;
    const float null = static_cast<float>(si->p_algorithm->NullValue);
    ScatterLimits actual{DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
    const BinScale bx_of(si->input_limits.x_min, g.sx), by_of(si->input_limits.y_min, g.sy);
    const PlainBins plain = plain_bins(g, bx_of, by_of, null);
    const int xi = si->num_classes > 0 ? 1 : 0;
    const bool marks = !si->p_sf.empty() || si->num_classes > 0;
    PlotList<B> plotted(storage, marks ? 0 : static_cast<size_t>(w) * static_cast<size_t>(h), w);
    // The plain pass counts in the byte table and widens it into the counts at the end. Each
    // wrap of a byte takes 256 cells: the list of wrapped bins never grows past its room.
    buffers.wrapped.clear();
    if (!marks) {
        std::fill(buffers.low_counts.begin(), buffers.low_counts.end(), uint8_t{0});
        try {
            buffers.wrapped.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) / 256 + 1);
        } catch (const std::bad_alloc &) {
            *error = "calloc() failure for scattergram";
            return 1;
        }
    }
    for (int line = 0; line < h; line++) {
        const int r = vds_read(si->p_vds, pointers.data(), nullptr, 0);
        if (r == -1) {
            *error = "Unexpected EOF reading from virtual dataset";
            return 1;
        }
        if (r != 0) {
            *error = "Error reading from virtual dataset";
            return 1;
        }
        if (!marks) {
            const double *xs = lines.data() + static_cast<size_t>(xi) * w;
            plotted.line(plain, xs, xs + w, w, actual);
        } else {
            buffers.marked = true;
            bin_line(si, lines.data(), w, g, bx_of, by_of, null, actual);
        }
    }
    uint32_t largest = 0, smallest = 255;
    if (!marks) {
        plotted.count();
        widen_counts(&largest, &smallest);
    } else {
        count_range(&largest, &smallest);
    }
    si->max_freq = largest;
    si->min_freq = smallest;
    si->actual_limits = actual;
    return 0;
}

int scatter_read_and_bin(ScatterInfo *si, int h, int w, const Grid &g, std::string *error) {
    if (static_cast<size_t>(g.nx) * static_cast<size_t>(g.ny) <= 65536) {
        std::vector<uint32_t>().swap(buffers.plotted_wide);
        return read_lines_and_bin(si, h, w, g, error, buffers.plotted_narrow);
    }
    std::vector<uint16_t>().swap(buffers.plotted_narrow);
    return read_lines_and_bin(si, h, w, g, error, buffers.plotted_wide);
}

uint32_t colour_word(const uint8_t *rgb) {
    return static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
}

// The colour word of a bin holding `count` cells outside every class and region.
uint32_t count_colour(const ScatterInfo *si, double count, double k) {
    double v = count - si->min_freq;
    if (si->log_scale)
        v = std::log(v);
    v *= k;
    if (v > 0 && v < 1)
        v = 1;
    uint8_t rgb[3];
    const LookUpTable *lut = si->p_lut;
    if (lut && lut->NrEntries > 0 && lut->entries) {
        // Zero, minus infinity and anything not finite take the first entry.
        int index = 0;
        if (std::isfinite(v) && v > 0)
            index = static_cast<int>(v < 256.0 ? v : std::fmod(v, 256.0)) % lut->NrEntries;
        const LutEntry &le = lut->entries[index];
        rgb[0] = static_cast<uint8_t>(le.red >> 8);
        rgb[1] = static_cast<uint8_t>(le.green >> 8);
        rgb[2] = static_cast<uint8_t>(le.blue >> 8);
    } else {
        rgb[0] = si->scatter_colour[0], rgb[1] = si->scatter_colour[1];
        rgb[2] = si->scatter_colour[2];
    }
    return colour_word(rgb);
}

// Colour words by count, worked out on first use (counts of up to 65535 cells).
constexpr uint32_t kNoColour = 0xffffffffu;

// The colour word of a bin.
uint32_t bin_colour(const ScatterInfo *si, size_t bin, double k, std::vector<uint32_t> &by_count) {
    const uint32_t count = buffers.counts[bin];
    if (count == 0)
        return 0xffffff;
    const int e = buffers.class_map[bin], reg = buffers.region_map[bin];
    if (e > 0 && e <= si->num_classes)
        return colour_word(si->p_class_colours.data() + static_cast<size_t>(e - 1) * 3);
    if (reg > 0 && reg <= static_cast<int>(si->p_sf.size()))
        return colour_word(si->p_sf[static_cast<size_t>(reg - 1)].colour);
    if (count >= by_count.size())
        return count_colour(si, count, k);
    uint32_t &c = by_count[count];
    if (c == kNoColour)
        c = count_colour(si, count, k);
    return c;
}

#if defined(SCATTER_BIN_AVX2)
// Colours of counts from the table by count, sixteen at a time; a count whose colour is not yet
// in the table has it worked out. Returns the counts done.
__attribute__((target("avx512f"))) size_t colour_by_count_avx512(const ScatterInfo *si,
                                                                 const uint32_t *counts, size_t n,
                                                                 double k, uint32_t *table,
                                                                 uint32_t *out) {
    const __m512i none = _mm512_set1_epi32(static_cast<int>(kNoColour));
    size_t bin = 0;
    for (; bin + 16 <= n; bin += 16) {
        const __m512i at = _mm512_loadu_si512(counts + bin);
        __m512i c = _mm512_mask_i32gather_epi32(none, 0xffff, at, table, 4);
        if (_mm512_cmpeq_epi32_mask(c, none) != 0) {
            for (size_t j = bin; j < bin + 16; j++)
                if (table[counts[j]] == kNoColour)
                    table[counts[j]] = count_colour(si, counts[j], k);
            c = _mm512_mask_i32gather_epi32(none, 0xffff, at, table, 4);
        }
        _mm512_storeu_si512(out + bin, c);
    }
    return bin;
}
#endif

// The colours of the n bins from `first` on into `out`: each count's colour is worked out once
// (the table by_count, white for 0, holds every count up to the largest when it is not empty).
void colour_bins(const ScatterInfo *si, size_t first, size_t n, double k,
                 std::vector<uint32_t> &by_count, bool vector, uint32_t *out) {
    const uint32_t *counts = buffers.counts.data() + first;
    if (!buffers.marked && !by_count.empty()) {
        uint32_t *table = by_count.data();
        size_t bin = 0;
#if defined(SCATTER_BIN_AVX2)
        if (vector)
            bin = colour_by_count_avx512(si, counts, n, k, table, out);
#else
        (void)vector;
#endif
        for (; bin < n; bin++) {
            const uint32_t count = counts[bin];
            uint32_t c = table[count];
            if (c == kNoColour)
                c = table[count] = count_colour(si, count, k);
            out[bin] = c;
        }
        return;
    }
    for (size_t bin = 0; bin < n; bin++)
        out[bin] = bin_colour(si, first + bin, k, by_count);
}

// A row of bin colours spread over a row of w pixels: pixel c takes colour columns[c]. Bins are
// never narrower than pixels, so sixteen neighbouring pixels take colours from at most sixteen
// neighbouring bins: each group of sixteen is one shuffle of the sixteen colours from the first
// one's bin on (`starts` and `lanes` hold each group's first bin and its pixels' offsets from
// it). The colour row has sixteen readable entries past its bins.
struct Spread {
    const int *columns;
    const int *starts;
    const uint32_t *lanes;
    int groups;
    bool vector; // the processor offers the shuffle
};

#if defined(SCATTER_BIN_AVX2)
// Into `rows` pixel rows from `out` on, each of w pixels (all the same).
__attribute__((target("avx512f"))) int spread_avx512(const Spread &s, const uint32_t *colours,
                                                     uint32_t *out, int w, int rows) {
    for (int k = 0; k < s.groups; k++) {
        const __m512i v = _mm512_loadu_si512(colours + s.starts[k]);
        const __m512i at = _mm512_loadu_si512(s.lanes + 16 * k);
        const __m512i pixels = _mm512_maskz_permutexvar_epi32(0xffff, at, v);
        for (int r = 0; r < rows; r++)
            _mm512_storeu_si512(out + static_cast<size_t>(r) * w + 16 * k, pixels);
    }
    return 16 * s.groups;
}
#endif

// The bin colours spread over `rows` rows of w pixels from `out` on.
void spread_rows(const Spread &s, const uint32_t *colours, int w, int rows, uint32_t *out) {
    int from = 0;
#if defined(SCATTER_BIN_AVX2)
    if (s.vector)
        from = spread_avx512(s, colours, out, w, rows);
#endif
    for (int r = 0; r < rows; r++)
        for (int c = from; c < w; c++)
            out[static_cast<size_t>(r) * w + c] = colours[s.columns[c]];
}

// Every pixel takes the colour of its bin; each bin's colour is worked out once. 0, or 1 when
// the working tables cannot be had (no pixel is then coloured).
int scatter_fill_pixels(ScatterInfo *si, int h, int w, const Grid &g) {
    const bool unit_x = static_cast<float>(g.px) == 1.0f, unit_y = static_cast<float>(g.py) == 1.0f;
    const size_t n_bins = buffers.counts.size();
    // One bin a pixel: the bins' colours are the picture.
    const bool in_place = unit_x && unit_y && g.nx == w && g.ny == h;
    const int groups = w / 16;
    // The vector passes the processor offers, asked once for the picture.
    bool vector = false;
#if defined(SCATTER_BIN_AVX2)
    vector = have_avx512();
#endif
    std::vector<uint32_t> &by_count = buffers.by_count;
    std::vector<uint32_t> &colours = buffers.colours;
    std::vector<int> &columns = buffers.columns;
    std::vector<uint32_t> &lanes = buffers.lanes;
    try {
        by_count.assign(si->max_freq < 65536 ? static_cast<size_t>(si->max_freq) + 1 : 0,
                        kNoColour);
        if (!in_place) {
            colours.resize(static_cast<size_t>(g.nx) + 16);
            columns.resize(static_cast<size_t>(w) + static_cast<size_t>(groups));
            lanes.resize(16 * static_cast<size_t>(groups));
        }
    } catch (const std::bad_alloc &) {
        return 1;
    }
    const double mn = si->min_freq, mx = si->max_freq;
    double k;
    const bool same = static_cast<float>(mx) == static_cast<float>(mn);
    if (si->log_scale)
        k = 255 / std::log(same ? mx : mx - mn);
    else
        k = 255 / (same ? mx : mx - mn);
    if (!by_count.empty())
        by_count[0] = 0xffffff;
    if (in_place) {
        colour_bins(si, 0, n_bins, k, by_count, vector, si->p_pixels.data());
        return 0;
    }
    for (int c = 0; c < w; c++)
        columns[static_cast<size_t>(c)] = unit_x ? c : static_cast<int>(c * g.px);
    int *starts = columns.data() + w;
    for (int k16 = 0; k16 < groups; k16++) {
        starts[k16] = columns[16 * static_cast<size_t>(k16)];
        for (int j = 0; j < 16; j++)
            lanes[16 * static_cast<size_t>(k16) + j] =
                static_cast<uint32_t>(columns[16 * static_cast<size_t>(k16) + j] - starts[k16]);
    }
    const Spread spread{columns.data(), starts, lanes.data(), groups, vector};
    std::fill(colours.begin() + g.nx, colours.end(), 0xffffffu);
    // A row of bins several pixels high is coloured and spread once for all its pixel rows.
    for (int r = 0; r < h;) {
        const int row = unit_y ? r : static_cast<int>(r * g.py);
        int rows = 1;
        while (!unit_y && r + rows < h && static_cast<int>((r + rows) * g.py) == row)
            rows++;
        colour_bins(si, static_cast<size_t>(row) * g.nx, static_cast<size_t>(g.nx), k, by_count,
                    vector, colours.data());
        spread_rows(spread, colours.data(), w, rows,
                    si->p_pixels.data() + static_cast<size_t>(r) * w);
        r += rows;
    }
    return 0;
}

} // namespace

int scatter_compute_pixels(ScatterInfo *si, int w, int h, std::string *error) {
    if (!si->p_algorithm || w <= 0 || h <= 0) {
        *error = "Internal error - no display structure.\n";
        return 1;
    }
    si->view_width = w;
    Algorithm *a = si->p_algorithm;
    a->OutputWidth = a->CanvasWidth = w;
    a->OutputHeight = a->CanvasHeight = h;
    const Grid g = grid_for(si, w, h);
    if (g.nx <= 0 || g.ny <= 0 || !buffers_for(g.nx, g.ny)) {
        *error = "calloc() failure for scattergram";
        return 1;
    }
    // Recomputations read the same input again: its lines are kept between them.
    kestrum::engine::RasterBlockReuse reuse;
    char *text = nullptr;
    si->p_vds = vds_open_alg_tods(a, &text, nullptr, nullptr);
    if (!si->p_vds) {
        *error = std::string("Could not open alg from vds\n") + (text ? text : "");
        free(text);
        return 1;
    }
    free(text);
    si->pixels_height = h;
    if (scatter_read_and_bin(si, h, w, g, error) != 0) {
        vds_close(&si->p_vds);
        si->p_pixels.assign(static_cast<size_t>(w) * h, 0xffffff);
        return 1;
    }
    vds_close(&si->p_vds);
    // Every pixel is written.
    si->p_pixels.resize(static_cast<size_t>(w) * h);
    if (scatter_fill_pixels(si, h, w, g) != 0) {
        *error = "Internal error: Could not fill display buffer";
        return 1;
    }
    return 0;
}

void scatter_bin_grid(int *nx, int *ny) {
    *nx = buffers.nx;
    *ny = buffers.ny;
}

double scatter_bin_count(int row, int column) {
    if (row < 0 || column < 0 || row >= buffers.ny || column >= buffers.nx)
        return 0;
    return buffers.counts[static_cast<size_t>(row) * buffers.nx + column];
}

namespace {

// One side of a view rectangle in data values.
void pixels_to_values(double p1, double p2, double range, double low, int size, int integer_bins,
                      double *a, double *b) {
    const double s = range / size;
    if (s < 1 && integer_bins) {
        double v[2] = {ksm_anint(p1 * s), ksm_anint(p2 * s)};
        for (double &x : v) {
            if (static_cast<float>(x) == 0.0f)
                x -= 0.01 * s;
            else if (static_cast<float>(x) == static_cast<float>(size * s))
                x += 0.01 * s;
            x = x * (range - 1) / range + low;
        }
        *a = v[0], *b = v[1];
    } else {
        *a = p1 * s + low;
        *b = p2 * s + low;
    }
}

short to_short(double v) {
    if (!(v > -32768.0 && v < 32768.0))
        return v > 0 ? 32767 : -32768;
    return static_cast<short>(v);
}

} // namespace

void scatter_pixels_to_box(ScatterBox *box, double x1, double x2, double y1, double y2, double rx,
                           double ry, double x_min, double y_min, int w, int h, int integer_bins) {
    double a = 0, b = 0, c = 0, d = 0;
    pixels_to_values(x1, x2, rx, x_min, w, integer_bins, &a, &b);
    pixels_to_values(y1, y2, ry, y_min, h, integer_bins, &c, &d);
    box->x_low = std::min(a, b), box->x_high = std::max(a, b);
    box->y_low = std::min(c, d), box->y_high = std::max(c, d);
}

ScatterRect scatter_box_to_pixels(const ScatterBox &box, int w, int h, double x_low, double y_low,
                                  double x_range, double y_range, int integer_flag) {
    double xs = w / (x_range - 1), ys = h / (y_range - 1);
    double v[4];
    if (!integer_flag) {
        if (x_range < w)
            xs = w / x_range;
        if (y_range < h)
            ys = h / y_range;
    }
    v[0] = (box.x_low - x_low) * xs;
    v[1] = (box.y_low - y_low) * ys;
    v[2] = (box.x_high - box.x_low) * xs;
    v[3] = (box.y_high - box.y_low) * ys;
    if (integer_flag)
        for (double &x : v)
            x = ksm_anint(x);
    ScatterRect r;
    r.x = to_short(v[0]), r.y = to_short(v[1]), r.w = to_short(v[2]), r.h = to_short(v[3]);
    return r;
}

ScatterRect scatter_region_rect(const ScatterInfo *si, const ScatterBox &box) {
    int x = 0, y = 0, w = 0, h = 0;
    scatter_view_area(&x, &y, &w, &h, si);
    return scatter_box_to_pixels(box, w, h, si->input_limits.x_min, si->input_limits.y_min,
                                 si->x_range, si->y_range, si->integer_bins);
}

bool scatter_is_axis_pair(const ScatterInfo *si, const std::string &x_band,
                          const std::string &y_band) {
    return strcasecmp(si->x_band.c_str(), x_band.c_str()) == 0 &&
           strcasecmp(si->y_band.c_str(), y_band.c_str()) == 0;
}

int scatter_box_outside_limits(const ScatterInfo *si) {
    const ScatterLimits &l = si->input_limits;
    const ScatterBox &b = si->work_box;
    return l.x_min > b.x_low || l.y_min > b.y_low || l.x_max < b.x_high || l.y_max < b.y_high;
}

void scatter_widen_limits(ScatterInfo *si) {
    ScatterLimits &l = si->input_limits;
    const ScatterBox &b = si->work_box;
    l.x_min = std::min(l.x_min, b.x_low);
    l.y_min = std::min(l.y_min, b.y_low);
    l.x_max = std::max(l.x_max, b.x_high);
    l.y_max = std::max(l.y_max, b.y_high);
    scatter_recompute_ranges(si);
}
