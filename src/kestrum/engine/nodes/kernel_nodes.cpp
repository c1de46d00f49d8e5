// FN_KERNEL, FN_SHADE, FN_RTSHADE and FN_RTSHADE16: one machinery of a window ring of input lines
// converted to doubles, whose output cells are valid only where every cell of their window is.

#include "kernel_nodes.h"

#include "dsinput.h"
#include "init_alg.h"
#include "layers.h"
#include "node_support.h"
#include "pe_state.h"
#include "usercode.h"

#include "kestrum/engine/pe_rlseg.h"
#include "kestrum/geo/directions.h"
#include "kestrum/platform/cpu_features.h"
#include "kestrum/platform/dynlib.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/convtype.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

using namespace kestrum::engine;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct KernelNode;
// The entry points of a user kernel library "N": N_init (called once at set-up; an error text
// left in *error ends the set-up), N (once per valid cell, with one pointer per window row at the
// cell's leftmost neighbour) and N_final (once at finish).
typedef int (*UserKernelInit)(int rows, int cols, const char *parameters, Algorithm *algorithm,
                              Stream *layer, void **user_data, char **error);
typedef double (*UserKernelMain)(int rows, int cols, double **window, void **user_data);
typedef void (*UserKernelFinal)(void **user_data);
// Fills output cells first..last of one segment from the window (row 0 the earliest line).
typedef void (*SegmentFn)(const KernelNode *k, int32_t first, int32_t last,
                          const double *const *window, void *out);

struct KernelNode {
    funcnode *node;
    pe_context *context;
    uint8_t first_line;
    int32_t rows, cols, half;
    int32_t cells;
    double **coefficients; // rows x cols
    double **ring;         // rows lines of doubles
    RasterLineSeg **ring_segs;
    // Whole coefficients whose magnitudes sum to at most 2^24 over a line of floats: `whole_limit`
    // the largest magnitude of a cell whose sums stay exact in single precision (0: none), the
    // window ring's lines also as floats, whether every valid cell of each is whole and within
    // the limit, and whether those of the window being worked all are.
    double whole_limit;
    float **float_ring;
    uint8_t *ring_whole;
    uint8_t *ring_doubles;  // whether the ring's line of doubles holds the line (a whole line's
                            // doubles are made only for a window that is not all whole)
    uint8_t doubles_always; // for the threshold kernel, which reads the window's centre
    const float **float_window;
    uint8_t whole_window;
    int32_t oldest;
    const double **window;
    SegmentFn segment_fn;
    SegmentFn convolve_fn; // the convolution's path, for the threshold kernel
    int32_t out_type;
    double scale, threshold;
    int32_t centre_row, centre_col;
    int32_t azimuth_levels, elevation_levels;
    uint8_t palette[256];
    Vector3d sun;
    int32_t byte_order;
    // User kernels.
    char *parameters;
    UserKernelMain user_main;
    UserKernelFinal user_final;
    double **user_rows;
    void *user_data;
    void *library;
};

// Out is double, or float where the node's parent would convert its doubles to floats: each cell
// is then rounded here as the conversion would round it.
template <class Out>
void convolve(const KernelNode *k, int32_t first, int32_t last, const double *const *w, void *out) {
    Out *o = static_cast<Out *>(out);
    for (int32_t x = first; x <= last; ++x) {
        double s = 0.0;
        for (int32_t i = 0; i < k->rows; ++i) {
            const double *row = w[i] + x - k->half;
            const double *c = k->coefficients[i];
            for (int32_t j = 0; j < k->cols; ++j)
                s += c[j] * row[j];
        }
        o[x] = static_cast<Out>(s / k->scale);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// s + p with s as the first operand, as the plain loop's `s += p` has it: where both are NaN the
// processor keeps the first one's, and compilers take the two orders for the same and may swap
// them (to read p from memory, say), which would change the sign or payload of a NaN cell.
__attribute__((target("avx2"))) inline __m256d add_onto(__m256d s, __m256d p) {
    __m256d sum;
    asm("vaddpd %2, %1, %0" : "=x"(sum) : "x"(s), "x"(p));
    return sum;
}

// Four output cells in a register `s`: each cell's products added in the plain loop's order (row
// by row, column by column, onto 0), every product and sum rounded on its own as there.
__attribute__((target("avx2"))) inline __m256d window_sum(const KernelNode *k, int32_t x,
                                                          const double *const *w) {
    __m256d s = _mm256_setzero_pd();
    for (int32_t i = 0; i < k->rows; ++i) {
        const double *row = w[i] + x - k->half;
        const double *c = k->coefficients[i];
        for (int32_t j = 0; j < k->cols; ++j)
            s = add_onto(s, _mm256_mul_pd(_mm256_set1_pd(c[j]), _mm256_loadu_pd(row + j)));
    }
    return s;
}

// Thirty-two output cells in eight registers, each summed as window_sum sums its four: a cell's
// sum is a chain of additions that cannot be reordered, so many cells' chains are under way at
// once.
__attribute__((target("avx2"))) inline void window_sums32(const KernelNode *k, int32_t x,
                                                          const double *const *w, __m256d *s) {
    for (int v = 0; v < 8; ++v)
        s[v] = _mm256_setzero_pd();
    const int32_t rows = k->rows, cols = k->cols;
    for (int32_t i = 0; i < rows; ++i) {
        const double *row = w[i] + x - k->half;
        const double *c = k->coefficients[i];
        for (int32_t j = 0; j < cols; ++j) {
            const __m256d cj = _mm256_set1_pd(c[j]);
            for (int v = 0; v < 8; ++v)
                s[v] = add_onto(s[v], _mm256_mul_pd(cj, _mm256_loadu_pd(row + j + 4 * v)));
        }
    }
}

// A window sum divided by the scale factor, or multiplied by its reciprocal where that is exact.
__attribute__((target("avx2"))) inline __m256d scaled(__m256d sum, bool power_of_two, __m256d scale,
                                                      __m256d reciprocal) {
    return power_of_two ? _mm256_mul_pd(sum, reciprocal) : _mm256_div_pd(sum, scale);
}

// Four cells stored as doubles, or rounded to floats as a conversion of each rounds it.
__attribute__((target("avx2"))) inline void store4(double *o, __m256d v) {
    _mm256_storeu_pd(o, v);
}
__attribute__((target("avx2"))) inline void store4(float *o, __m256d v) {
    _mm_storeu_ps(o, _mm256_cvtpd_ps(v));
}

// Thirty-two output cells of a window of whole cells in single precision, eight to a register:
// with whole coefficients whose magnitudes sum to C and cells of magnitude at most 2^24 / C,
// every product and partial sum is a whole number of magnitude at most 2^24, exact in single
// precision as in double, in any order, so the sums are the plain loop's. They are scaled in
// double precision as there.
template <class Out>
__attribute__((target("avx2"))) void whole_sums32(const KernelNode *k, int32_t x, Out *o, bool unit,
                                                  bool power_of_two, __m256d scale,
                                                  __m256d reciprocal) {
    __m256 s[4];
    for (int v = 0; v < 4; ++v)
        s[v] = _mm256_setzero_ps();
    for (int32_t i = 0; i < k->rows; ++i) {
        const float *row = k->float_window[i] + x - k->half;
        const double *c = k->coefficients[i];
        for (int32_t j = 0; j < k->cols; ++j) {
            const __m256 cj = _mm256_set1_ps(static_cast<float>(c[j]));
            for (int v = 0; v < 4; ++v)
                s[v] = _mm256_add_ps(s[v], _mm256_mul_ps(cj, _mm256_loadu_ps(row + j + 8 * v)));
        }
    }
    for (int v = 0; v < 4; ++v) {
        const __m256d halves[2] = {_mm256_cvtps_pd(_mm256_castps256_ps128(s[v])),
                                   _mm256_cvtps_pd(_mm256_extractf128_ps(s[v], 1))};
        for (int h = 0; h < 2; ++h)
            store4(o + x + 8 * v + 4 * h,
                   unit ? halves[h] : scaled(halves[h], power_of_two, scale, reciprocal));
    }
}

// The convolution thirty-two and four cells at a time where the processor has AVX2, the division
// by the scale factor too: the same to the bit as the plain loop, which does the cells left over.
// A scale factor that is a power of two divides as its reciprocal multiplies, exactly (both round
// the same exact quotient once), and one of 1 leaves the sums as they are.
template <class Out>
__attribute__((target("avx2"))) void convolve_avx2(const KernelNode *k, int32_t first, int32_t last,
                                                   const double *const *w, void *out) {
    Out *o = static_cast<Out *>(out);
    int exponent = 0;
    const bool power_of_two =
        std::fabs(std::frexp(k->scale, &exponent)) == 0.5 && exponent > -1021 && exponent < 1023;
    const __m256d scale = _mm256_set1_pd(k->scale);
    const __m256d reciprocal = _mm256_set1_pd(power_of_two ? 1.0 / k->scale : 1.0);
    const bool unit = k->scale == 1.0;
    int32_t x = first;
    if (k->whole_window) {
        for (; x + 31 <= last; x += 32)
            whole_sums32(k, x, o, unit, power_of_two, scale, reciprocal);
        // The cells left over one at a time, as exact in single precision.
        const double r = power_of_two ? 1.0 / k->scale : 1.0;
        for (; x <= last; ++x) {
            float sum = 0.0f;
            for (int32_t i = 0; i < k->rows; ++i) {
                const float *row = k->float_window[i] + x - k->half;
                for (int32_t j = 0; j < k->cols; ++j)
                    sum += static_cast<float>(k->coefficients[i][j]) * row[j];
            }
            const double d = sum;
            o[x] = static_cast<Out>(unit ? d : power_of_two ? d * r : d / k->scale);
        }
        return;
    }
    for (; x + 31 <= last; x += 32) {
        __m256d s[8];
        window_sums32(k, x, w, s);
        for (int v = 0; v < 8; ++v)
            store4(o + x + 4 * v, unit ? s[v] : scaled(s[v], power_of_two, scale, reciprocal));
    }
    for (; x + 3 <= last; x += 4)
        store4(o + x, scaled(window_sum(k, x, w), power_of_two, scale, reciprocal));
    if (x <= last)
        convolve<Out>(k, x, last, w, out);
}

// Cells first .. last of a line of floats into the window ring's line of doubles (as the
// conversion of cell types gives them) and its line of floats; whether each is a whole number of
// magnitude at most `limit`.
__attribute__((target("avx2"))) bool take_floats(const float *in, float *floats, int32_t first,
                                                 int32_t last, float limit) {
    const __m256 bound = _mm256_set1_ps(limit), sign = _mm256_set1_ps(-0.0f);
    __m256 ok = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    int32_t x = first;
    for (; x + 7 <= last; x += 8) {
        const __m256 f = _mm256_loadu_ps(in + x);
        _mm256_storeu_ps(floats + x, f);
        const __m256 whole = _mm256_cmp_ps(
            _mm256_round_ps(f, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), f, _CMP_EQ_OQ);
        ok = _mm256_and_ps(
            ok, _mm256_and_ps(whole, _mm256_cmp_ps(_mm256_andnot_ps(sign, f), bound, _CMP_LE_OQ)));
    }
    bool fits = _mm256_movemask_ps(ok) == 0xff;
    for (; x <= last; ++x) {
        floats[x] = in[x];
        fits = fits && std::trunc(in[x]) == in[x] && std::fabs(in[x]) <= limit;
    }
    return fits;
}
#define KESTRUM_KERNEL_AVX2 1
#endif

// The convolution on the widest path the processor allows at set-up.
template <class Out = double> SegmentFn convolution_fn() {
#if defined(KESTRUM_KERNEL_AVX2)
    if (kestrum::cpu::has(kestrum::cpu::Feature::avx2))
        return convolve_avx2<Out>;
#endif
    return convolve<Out>;
}

void threshold(const KernelNode *k, int32_t first, int32_t last, const double *const *w,
               void *out) {
    k->convolve_fn(k, first, last, w, out);
    double *o = static_cast<double *>(out);
    for (int32_t x = first; x <= last; ++x) {
        const double centre = w[k->centre_row][x - k->half + k->centre_col];
        if (!(std::fabs(o[x] - centre) < k->threshold))
            o[x] = centre;
    }
}

// The unit normal of the 3 x 3 window around cell x, with its two gradients.
Vector3d normal_at(const double *const *w, int32_t x, double *gx, double *gy) {
    *gx = w[1][x + 1] - w[1][x - 1];
    *gy = w[0][x] - w[2][x];
    const double h = std::sqrt(*gx * *gx + *gy * *gy + 9.0);
    return Vector3d{-*gx / h, -*gy / h, 3.0 / h};
}

double azimuth_of(const Vector3d &n, double gx, double gy) {
    double a;
    if (gx != 0.0)
        a = std::atan2(n.y, n.x);
    else if (gy > 0.0)
        a = 3.0 * kPi / 2.0;
    else if (gy < 0.0)
        a = kPi / 2.0;
    else
        a = 0.0;
    return a < 0.0 ? a + 2.0 * kPi : a;
}

void shade(const KernelNode *k, int32_t first, int32_t last, const double *const *w, void *out) {
    uint8_t *o = static_cast<uint8_t *>(out);
    for (int32_t x = first; x <= last; ++x) {
        double gx, gy;
        const Vector3d n = normal_at(w, x, &gx, &gy);
        const double i = k->sun.z * n.z + (k->sun.x * n.x + k->sun.y * n.y);
        o[x] = i < 0.0 ? 0 : static_cast<uint8_t>(std::min(i * 256.0, 255.0));
    }
}

void rtshade(const KernelNode *k, int32_t first, int32_t last, const double *const *w, void *out) {
    uint8_t *o = static_cast<uint8_t *>(out);
    const int32_t a = k->azimuth_levels, e = k->elevation_levels;
    for (int32_t x = first; x <= last; ++x) {
        double gx, gy;
        const Vector3d n = normal_at(w, x, &gx, &gy);
        const double az = azimuth_of(n, gx, gy);
        // asin(z) by a four-term series.
        const double z = n.z, q = z * z;
        const double m = (((0.1190476 * q + 0.2) * q * 0.75 + 0.3333333) * q * 0.5 + 1.0) * z;
        const int64_t index = static_cast<int64_t>((a - 1) * az / (2.0 * kPi)) +
                              a * static_cast<int64_t>(2.0 * m * (e - 1) / kPi);
        o[x] = k->palette[((index % 256) + 256) % 256];
    }
}

void rtshade16(const KernelNode *k, int32_t first, int32_t last, const double *const *w,
               void *out) {
    uint8_t *o = static_cast<uint8_t *>(out);
    (void)k;
    for (int32_t x = first; x <= last; ++x) {
        double gx, gy;
        const Vector3d n = normal_at(w, x, &gx, &gy);
        const double az = azimuth_of(n, gx, gy);
        const double el = std::asin(n.z);
        // Truncated, as integer conversion does; the elevation byte comes first in memory.
        o[2 * x] = static_cast<uint8_t>(std::min(el * 162.33804195373324, 255.0));
        o[2 * x + 1] = static_cast<uint8_t>(std::min(az * 40.58451048843331, 255.0));
    }
}

void user_kernel(const KernelNode *k, int32_t first, int32_t last, const double *const *w,
                 void *out) {
    auto *u = const_cast<KernelNode *>(k);
    double *o = static_cast<double *>(out);
    for (int32_t i = 0; i < k->rows; ++i)
        u->user_rows[i] = const_cast<double *>(w[i]) + first - k->half;
    for (int32_t x = first; x <= last; ++x) {
        o[x] = k->user_main(k->rows, k->cols, u->user_rows, &u->user_data);
        for (int32_t i = 0; i < k->rows; ++i)
            ++u->user_rows[i];
    }
}

int kernel_finish(funcnode *n) {
    auto *k = data_of<KernelNode>(n);
    if (k->user_final)
        k->user_final(&k->user_data);
    k->user_final = nullptr;
    if (k->library)
        ksm_dlclose(k->library);
    k->library = nullptr;
    return 0;
}

// Loads the user kernel's library from the user-code directories and runs its N_init; false
// after a fatal set-up error.
bool load_user_kernel(KernelNode *k, pe_context *c, streaminfo *layer, const Kernel *kernel) {
    std::string search = kernel_usercode_path();
    if (const char *kestrum = getenv("KESTRUM"))
        search += std::string(";") + kestrum + "/usercode/kernel";
    std::string path;
    if (!find_usercode_library(search.c_str(), kernel->UserCodeFileName, path)) {
        alg_error_vprintf(c, "Cannot find usercode kernel object file: %s",
                          kernel->UserCodeFileName);
        return false;
    }
    UserSymbol *table = setup_k_or_f_symtab(c, nullptr, kernel->UserFunctionName);
    char error[1024] = "";
    if (link_usercode_dl(c, &k->library, path.c_str(), table, error, sizeof error) != 0) {
        alg_error_fatal(c, error);
        return false;
    }
    if (table[1].address == nullptr) {
        ksm_dlclose(k->library);
        k->library = nullptr;
        alg_error_vprintf(c, "Could not find symbol %s in %s", table[1].name, path.c_str());
        return false;
    }
    k->user_main = reinterpret_cast<UserKernelMain>(table[1].address);
    k->user_final = reinterpret_cast<UserKernelFinal>(table[2].address);
    k->user_rows = static_cast<double **>(pe_malloc(c, sizeof(double *) * k->rows));
    k->parameters = pe_strsave(c, kernel->UserCodeParameters ? kernel->UserCodeParameters : "");
    if (auto init = reinterpret_cast<UserKernelInit>(table[0].address)) {
        char *text = nullptr;
        init(k->rows, k->cols, k->parameters, c->algorithm, layer ? layer->stream : nullptr,
             &k->user_data, &text);
        if (text != nullptr) {
            std::string message = text;
            k->user_final = nullptr;
            ksm_dlclose(k->library);
            k->library = nullptr;
            alg_error_fatal(c, message.c_str());
            return false;
        }
    }
    return true;
}

int kernel_init(funcnode *n) {
    auto *k = data_of<KernelNode>(n);
    // A convolution whose parent converts its lines to floats rounds its cells to floats itself,
    // and the conversion, given floats, takes itself out.
    if (k->segment_fn == k->convolve_fn && k->convolve_fn != nullptr &&
        k->out_type == CellType_IEEE8ByteReal &&
        tconv_target(n->parent) == CellType_IEEE4ByteReal) {
        k->out_type = CellType_IEEE4ByteReal;
        k->segment_fn = convolution_fn<float>();
    }
    setup_bufinfo(n->output, k->out_type);
    return 0;
}

// The window ring: rows lines of doubles of the input's line length.
int kernel_buffers(funcnode *n) {
    auto *k = data_of<KernelNode>(n);
    pe_context *c = k->context;
    k->cells = in_buf(n)->cells;
    k->ring = static_cast<double **>(pe_malloc(c, sizeof(double *) * k->rows));
    k->ring_segs = static_cast<RasterLineSeg **>(pe_malloc(c, sizeof(RasterLineSeg *) * k->rows));
    for (int32_t i = 0; i < k->rows; ++i)
        k->ring[i] = static_cast<double *>(pe_malloc(c, sizeof(double) * std::max(k->cells, 1)));
#if defined(KESTRUM_KERNEL_AVX2)
    if (k->whole_limit > 0 && in_buf(n)->cell_type == CellType_IEEE4ByteReal &&
        k->convolve_fn == convolve_avx2<double>) {
        k->float_ring = static_cast<float **>(pe_malloc(c, sizeof(float *) * k->rows));
        k->float_window = static_cast<const float **>(pe_malloc(c, sizeof(float *) * k->rows));
        k->ring_whole = static_cast<uint8_t *>(pe_malloc(c, static_cast<size_t>(k->rows)));
        k->ring_doubles = static_cast<uint8_t *>(pe_malloc(c, static_cast<size_t>(k->rows)));
        k->doubles_always = k->segment_fn == threshold ? 1 : 0;
        for (int32_t i = 0; i < k->rows; ++i)
            k->float_ring[i] =
                static_cast<float *>(pe_malloc(c, sizeof(float) * std::max(k->cells, 1)));
    }
#endif
    k->oldest = 0;
    k->first_line = 1;
    return 0;
}

int push_line(funcnode *n) {
    auto *k = data_of<KernelNode>(n);
    if (int rc = run_input(n))
        return rc;
    LineRec *in = in_buf(n)->lines[0];
    const int32_t slot = k->oldest;
    k->oldest = (k->oldest + 1) % k->rows;
    pe_free_rlsegs(k->context, &k->ring_segs[slot]);
    // Only the valid cells: no window that takes in another one gives a valid cell.
#if defined(KESTRUM_KERNEL_AVX2)
    if (k->float_ring != nullptr) {
        bool whole = true;
        for (const RasterLineSeg *g = in->segs; g != nullptr; g = g->next)
            if (g->start_cell >= 0 && g->end_cell >= g->start_cell)
                whole =
                    take_floats(static_cast<const float *>(in->data), k->float_ring[slot],
                                g->start_cell, g->end_cell, static_cast<float>(k->whole_limit)) &&
                    whole;
        k->ring_whole[slot] = whole ? 1 : 0;
        k->ring_doubles[slot] = !whole || k->doubles_always;
        if (k->ring_doubles[slot])
            convtype(in->segs, in->data, CellType_IEEE4ByteReal, k->ring[slot],
                     CellType_IEEE8ByteReal);
    } else
#endif
        convtype(in->segs, in->data, in_buf(n)->cell_type, k->ring[slot], CellType_IEEE8ByteReal);
    k->ring_segs[slot] = in->segs;
    in->segs = nullptr;
    return 0;
}

int kernel_line(funcnode *n, void *, void *, void *) {
    auto *k = data_of<KernelNode>(n);
    pe_context *c = k->context;
    const int32_t pulls = k->first_line ? k->rows : 1;
    for (int32_t i = 0; i < pulls; ++i)
        if (int rc = push_line(n))
            return rc;
    k->first_line = 0;
    // Row 0 is the earliest line read.
    k->whole_window = k->float_ring != nullptr ? 1 : 0;
    for (int32_t i = 0; i < k->rows; ++i) {
        const int32_t slot = (k->oldest + i) % k->rows;
        k->window[i] = k->ring[slot];
        if (k->float_ring != nullptr) {
            k->float_window[i] = k->float_ring[slot];
            k->whole_window &= k->ring_whole[slot];
        }
    }
    // A window not all whole is summed in doubles: the lines that have none yet get theirs.
    if (k->float_ring != nullptr && !k->whole_window)
        for (int32_t i = 0; i < k->rows; ++i) {
            const int32_t slot = (k->oldest + i) % k->rows;
            if (!k->ring_doubles[slot]) {
                convtype(k->ring_segs[slot], k->float_ring[slot], CellType_IEEE4ByteReal,
                         k->ring[slot], CellType_IEEE8ByteReal);
                k->ring_doubles[slot] = 1;
            }
        }
    RasterLineSeg *valid = dup_rlsegs(c, k->ring_segs[k->oldest]);
    for (int32_t i = 1; i < k->rows; ++i) {
        RasterLineSeg *both = pe_and_rlsegs(c, valid, k->ring_segs[(k->oldest + i) % k->rows]);
        pe_free_rlsegs(c, &valid);
        valid = both;
    }
    // A cell is valid only when its whole window is.
    RasterLineSeg *shrunk = nullptr, **tail = &shrunk;
    for (const RasterLineSeg *s = valid; s != nullptr; s = s->next) {
        const int32_t first = s->start_cell + k->half, last = s->end_cell - k->half;
        if (first <= last) {
            *tail = pe_create_rlseg(c, first, last);
            tail = &(*tail)->next;
        }
    }
    pe_free_rlsegs(c, &valid);
    LineRec *out = out_line(n);
    give_segments(c, out, shrunk);
    for (const RasterLineSeg *s = out->segs; s != nullptr; s = s->next)
        k->segment_fn(k, s->start_cell, s->end_cell, k->window, out->data);
    return 0;
}

int32_t line_length(pe_context *c, const streaminfo *layer) {
    return layer != nullptr && layer->work_cells > 0 ? layer->work_cells : c->out_cells;
}

KernelNode *make_node(funcnode **slot, pe_context *c, streaminfo *layer, int32_t kind, int32_t rows,
                      int32_t cols, int32_t out_type, SegmentFn fn) {
    auto *k =
        node_over<KernelNode>(slot, c, kind, 1, line_length(c, layer), BT_PARENT_AUTO_ALLOCATE);
    // An input node's line stays in its ring until the next line is read, after the window has
    // taken it in: the node hands over the ring's line instead of copying it here.
    if (funcnode *input = k->node->inputs[0].node; input != nullptr && input->kind == FN_INPUT)
        in_buf(k->node)->buffer_type = BT_BUFFER_SETUP_BY_PARENT;
    k->rows = rows;
    k->cols = cols;
    k->half = cols / 2;
    k->out_type = out_type;
    k->segment_fn = fn;
    k->window = static_cast<const double **>(pe_malloc(c, sizeof(double *) * rows));
    k->node->init_fn = kernel_init;
    k->node->post_init_fn = kernel_buffers;
    k->node->line_fn = kernel_line;
    return k;
}

} // namespace

extern "C" {

void setup_kernelnode(funcnode **slot, pe_context *c, streaminfo *layer, Kernel *kernel) {
    if (kernel->Type != Kernel_Convolution && kernel->Type != Kernel_Threshold &&
        kernel->Type != Kernel_User) {
        alg_error_fatal(c, "Unsupported kernel type");
        return;
    }
    if (kernel->Type == Kernel_Threshold && kernel->Threshold == 0.0) {
        alg_error_fatal(c, "Threshold kernel: threshold = 0.0");
        return;
    }
    if (kernel->Type == Kernel_User) {
        if (kernel->UserCodeFileName == nullptr || *kernel->UserCodeFileName == '\0') {
            alg_error_fatal(c, "No object file specified in user kernel.");
            return;
        }
        if (kernel->InterfaceType != KernelInterface_C) {
            alg_error_fatal(c, "Unsupported kernel type");
            return;
        }
        if (dont_use_libdl()) {
            alg_error_fatal(
                c, "Internal error: compile_link_and_load() not supported on this platform");
            return;
        }
    }
    if (kernel->Type != Kernel_User && kernel->ScaleFactor == 0.0) {
        alg_error_fatal(c, "Kernel scalefactor is zero");
        return;
    }
    // A kernel must have an odd size of at least one, and its coefficients.
    if (kernel->Rows < 1 || kernel->Columns < 1 || kernel->Rows % 2 == 0 ||
        kernel->Columns % 2 == 0 || (kernel->Type != Kernel_User && kernel->Array == nullptr)) {
        alg_error_vprintf(c, "Bad size for kernel \"%s\"\n(rows and columns must be odd)",
                          kernel->Name ? kernel->Name : "");
        return;
    }
    if (kernel->Type == Kernel_User) {
        funcnode *below = *slot;
        KernelNode *k = make_node(slot, c, layer, FN_KERNEL, kernel->Rows, kernel->Columns,
                                  CellType_IEEE8ByteReal, user_kernel);
        k->node->close_fn = kernel_finish;
        if (!load_user_kernel(k, c, layer, kernel))
            *slot = below;
        return;
    }
    const SegmentFn convolution = convolution_fn();
    KernelNode *k =
        make_node(slot, c, layer, FN_KERNEL, kernel->Rows, kernel->Columns, CellType_IEEE8ByteReal,
                  kernel->Type == Kernel_Convolution ? convolution : threshold);
    k->convolve_fn = convolution;
    k->scale = kernel->ScaleFactor;
    k->threshold = kernel->Threshold;
    k->centre_row = kernel->Rows / 2;
    k->centre_col = kernel->Columns / 2;
    k->coefficients = static_cast<double **>(pe_malloc(c, sizeof(double *) * kernel->Rows));
    double magnitudes = 0.0;
    bool whole = true;
    for (int32_t i = 0; i < kernel->Rows; ++i) {
        k->coefficients[i] = static_cast<double *>(pe_malloc(c, sizeof(double) * kernel->Columns));
        std::memcpy(k->coefficients[i], kernel->Array + static_cast<size_t>(i) * kernel->Columns,
                    sizeof(double) * kernel->Columns);
        for (int32_t j = 0; j < kernel->Columns; ++j) {
            const double v = k->coefficients[i][j];
            whole = whole && std::trunc(v) == v && std::fabs(v) <= 0x1p24;
            magnitudes += std::fabs(whole ? v : 0.0);
        }
    }
    // Sums in single precision are exact only when they round to nearest, as double ones then do.
    if (whole && magnitudes >= 1.0 && magnitudes <= 0x1p24 && std::fegetround() == FE_TONEAREST)
        k->whole_limit = std::floor(0x1p24 / magnitudes);
}

void setup_shadenode(funcnode **slot, pe_context *c, streaminfo *layer) {
    KernelNode *k = make_node(slot, c, layer, FN_SHADE, 3, 3, CellType_Unsigned8BitInteger, shade);
    const Stream *s = layer ? layer->stream : nullptr;
    double az = 0.0, el = 0.0;
    geog_az_el_to_geom(s ? s->SunAzimuth : 0.0, s ? s->SunAngle : 90.0, &az, &el);
    k->sun = polar3d_to_vector3d(Polar3d{az, el});
}

void setup_rtsnode(funcnode **slot, pe_context *c, streaminfo *layer) {
    KernelNode *k =
        make_node(slot, c, layer, FN_RTSHADE, 3, 3, CellType_Unsigned8BitInteger, rtshade);
    const Algorithm *a = c->algorithm;
    const int32_t reserved = a && a->ReservedColours ? std::max(a->reserved_colour_count, 0) : 0;
    const int32_t levels = std::max(256 - reserved, 4);
    k->elevation_levels = static_cast<int32_t>(std::sqrt(levels / 4.0));
    k->azimuth_levels = levels / k->elevation_levels;
    // Entry i is the i-th palette index that is not reserved (for ascending reserved values).
    for (int32_t i = 0; i < 256; ++i) {
        int32_t count = 0;
        for (int32_t r = 0; r < reserved; ++r)
            if (i + count >= a->ReservedColours[r])
                ++count;
        k->palette[i] = static_cast<uint8_t>(i + count);
    }
}

void setup_rts16node(funcnode **slot, pe_context *c, streaminfo *layer) {
    KernelNode *k =
        make_node(slot, c, layer, FN_RTSHADE16, 3, 3, CellType_Unsigned16BitInteger, rtshade16);
    k->byte_order = byteorder();
}

} // extern "C"
