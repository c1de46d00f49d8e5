// The map-to-map engine: every output cell's centre carried from the output coordinate system
// into the input's by the geodetic library, exactly or through the line approximator, and
// turned into an input cell position.

#include "line_approx.h"
#include "strip_blocks.h"
#include "warp_kernels.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/cpu_features.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/dshdr.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KSSWARP_MAP_AVX2 1
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ksswarp {

namespace {

// The geodetic systems of the last set-up, and the run whose messages the library's go to.
int g_source_id = 0, g_target_id = 0;
const WarpRun *g_message_run = nullptr;

// The geodetic library's messages: class P (warnings on its arguments) is dropped; the others
// are recorded as a failed transformation, as every conversion of the library records them,
// and shown while a map-to-map run is under way.
int geodetic_message(const char *message) {
    if (message == nullptr || message[0] == 'P' || message[0] == 'p')
        return 0;
    kss_error::geodetic_transform_error(message);
    if (g_message_run)
        warp_message(*g_message_run, message);
    return 0;
}

int setup_inverse_geodetic(const WarpRun &run) {
    gdt_install_error(geodetic_message);
    if (g_source_id > 0)
        gdt_delete_coord_sys(&g_source_id);
    if (g_target_id > 0)
        gdt_delete_coord_sys(&g_target_id);
    const CoordSpace &in = run.from_header->coordspace;
    g_source_id = gdt_crelock_coord_sys(run.to_space.datum, run.to_space.projection, "natural");
    g_target_id = gdt_crelock_coord_sys(in.datum, in.projection, "natural");
    gdt_set_source(&g_source_id);
    gdt_set_target(&g_target_id);
    int mode = 1;
    gdt_mod_trans_mode(&mode);
    return 0;
}

struct GdtLock {
    GdtLock() { ksm_mutex_begin(&KSM_GLOBAL_GDT_MUTEX); }
    ~GdtLock() { ksm_mutex_end(&KSM_GLOBAL_GDT_MUTEX); }
};

struct MessageRun {
    explicit MessageRun(const WarpRun &run) { g_message_run = &run; }
    ~MessageRun() { g_message_run = nullptr; }
};

unsigned g_thread_ceiling = 0;

// The threads that resample: those the process may run on (at most 16), at most the ceiling a
// caller set.
unsigned resampling_threads() {
    unsigned cpus = std::min(kestrum::cpu::usable_processors(), 16u);
    if (g_thread_ceiling > 0)
        cpus = std::min(cpus, g_thread_ceiling);
    return cpus < 1 ? 1 : cpus;
}

// Workers that take the lines of one strip, a few at a time, while the calling thread goes on:
// it computes the next strip's positions through the geodetic library and writes the last strip
// (where the transformation cannot be carried from several threads; LinePipeline otherwise).
// `run_strip` returns at once and `wait` until every line is done. A take is a share of the
// lines left, so that the takes grow smaller towards the strip's end and the threads end it
// together.
class StripWorkers {
  public:
    // Lines first .. first + count - 1 of the strip.
    using LineJob = void (*)(void *context, int first, int count);

    explicit StripWorkers(unsigned count) : takers_(static_cast<int>(count) + 1) {
        for (unsigned k = 0; k < count; ++k)
            threads_.emplace_back([this] { work(); });
    }
    ~StripWorkers() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }
    void run_strip(LineJob job, void *context, int lines) {
        std::lock_guard<std::mutex> hold(mutex_);
        job_ = job;
        context_ = context;
        lines_ = lines;
        left_ = lines;
        ++generation_;
        next_.store(claim_start(generation_));
        wake_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> hold(mutex_);
        done_.wait(hold, [this] { return left_ == 0; });
    }

  private:
    void work() {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            wake_.wait(hold, [&] { return ending_ || generation_ != seen; });
            if (ending_)
                return;
            seen = generation_;
            const LineJob job = job_;
            void *const context = context_;
            const int lines = lines_;
            hold.unlock();
            const int finished = take(seen, job, context, lines);
            hold.lock();
            left_ -= finished;
            if (left_ == 0)
                done_.notify_all();
        }
    }

    // Does the lines of the strip of `generation` that can still be claimed; their number.
    int take(uint64_t generation, LineJob job, void *context, int lines) {
        int finished = 0;
        for (;;) {
            int count = 0;
            const int first = claim(generation, lines, &count);
            if (first < 0)
                break;
            job(context, first, count);
            finished += count;
        }
        return finished;
    }

    // Lines are claimed a few at a time from a counter that also holds the strip's generation, so
    // that a worker still finishing an earlier strip can never take (and lose) a line of the next:
    // the generation in the upper half, the next line in the lower.
    static uint64_t claim_start(uint64_t generation) { return (generation & 0xffffffffu) << 32; }
    // The first line of a take of the strip of `generation` and its number of lines, or -1 when
    // it has none left (or is no longer the current strip).
    int claim(uint64_t generation, int lines, int *count) {
        uint64_t v = next_.load();
        for (;;) {
            if ((v >> 32) != (generation & 0xffffffffu))
                return -1;
            const int first = static_cast<int>(v & 0xffffffffu);
            if (first >= lines)
                return -1;
            const int n = std::max(1, (lines - first) / (2 * takers_));
            if (next_.compare_exchange_weak(v, v + static_cast<uint64_t>(n))) {
                *count = n;
                return first;
            }
        }
    }

    const int takers_; // the workers and one more, for the share of a take
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    bool ending_ = false;
    uint64_t generation_ = 0;
    LineJob job_ = nullptr;
    void *context_ = nullptr;
    int lines_ = 0;
    int left_ = 0;
    std::atomic<uint64_t> next_{0};
};

// The cells of a strip: each output cell's position in the input's coordinates, whether the
// geodetic library mapped it, and what turns it into an input cell position.
struct StripPositions {
    std::vector<double> mx, my;
    std::vector<unsigned char> mapped;
};

struct StripJob {
    WarpRun *run;
    const StripPositions *positions;
    Dscoord corner;
    double cos_t, sin_t, sx, sy;
    const std::vector<unsigned char *> *out; // the strip's band buffers
    int block;                               // the side of a block, in cells
};

// How a position in the input's coordinates becomes the offset of its nearest cell in a band
// held whole.
struct NearestGeometry {
    double corner_x, corner_y, cos_t, sin_t, sx, sy;
    double high_x, high_y; // the input's cells and lines
    std::ptrdiff_t line_bytes, cell;
    // The band whose cells are asked of memory as their offsets are found (none when null): the
    // cells side by side lie in the same memory lines, so the fast forms ask for one cell in
    // four (or eight) straight from their registers.
    const unsigned char *ahead;
};

// The offsets of m cells from their positions (-1: not mapped or outside the input), as
// whole_cell_offset gives them.
void nearest_offsets(const NearestGeometry &g, const double *mx, const double *my,
                     const unsigned char *mapped, int m, std::ptrdiff_t *offsets) {
    for (int k = 0; k < m; ++k) {
        const double du = mx[k] - g.corner_x, dv = g.corner_y - my[k];
        const double x = (du * g.cos_t + dv * g.sin_t) * g.sx;
        const double y = (dv * g.cos_t - du * g.sin_t) * g.sy;
        offsets[k] =
            mapped[k] ? whole_cell_offset(x, y, g.high_x, g.high_y, g.line_bytes, g.cell) : -1;
        if (g.ahead && offsets[k] >= 0)
            __builtin_prefetch(g.ahead + offsets[k]);
    }
}

#if defined(KSSWARP_MAP_AVX2)
// The same four cells at a time, where the processor has AVX2 and a line's and a cell's bytes fit
// 32 bits: the same operations in the same order, so the same offsets. An input that is not
// turned (`Upright`: the cosine 1, the sine 0) leaves out the turn: a finite offset along one axis
// adds a zero to the other's, which changes neither its value nor the cell (at most a zero's sign),
// and one that is not finite makes its own axis's position outside, turned or not.
template <bool Upright>
__attribute__((target("avx2"))) void
nearest_offsets_avx2(const NearestGeometry &g, const double *mx, const double *my,
                     const unsigned char *mapped, int m, std::ptrdiff_t *offsets) {
    const __m256d cx = _mm256_set1_pd(g.corner_x), cy = _mm256_set1_pd(g.corner_y);
    const __m256d ct = _mm256_set1_pd(g.cos_t), st = _mm256_set1_pd(g.sin_t);
    const __m256d sx = _mm256_set1_pd(g.sx), sy = _mm256_set1_pd(g.sy);
    const __m256d hx = _mm256_set1_pd(g.high_x), hy = _mm256_set1_pd(g.high_y);
    const __m256d zero = _mm256_setzero_pd();
    const __m256i line_bytes = _mm256_set1_epi64x(g.line_bytes), cell = _mm256_set1_epi64x(g.cell);
    const __m256i none = _mm256_set1_epi64x(-1);
    int k = 0;
    for (; k + 4 <= m; k += 4) {
        const __m256d du = _mm256_sub_pd(_mm256_loadu_pd(mx + k), cx);
        const __m256d dv = _mm256_sub_pd(cy, _mm256_loadu_pd(my + k));
        const __m256d x =
            Upright
                ? _mm256_mul_pd(du, sx)
                : _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(du, ct), _mm256_mul_pd(dv, st)), sx);
        const __m256d y =
            Upright
                ? _mm256_mul_pd(dv, sy)
                : _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(dv, ct), _mm256_mul_pd(du, st)), sy);
        int32_t flags;
        std::memcpy(&flags, mapped + k, sizeof flags);
        const __m256i is_mapped = _mm256_cmpgt_epi64(_mm256_cvtepu8_epi64(_mm_cvtsi32_si128(flags)),
                                                     _mm256_setzero_si256());
        // Ordered comparisons: a position that is not a number is outside.
        const __m256d inside = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(y, zero, _CMP_GE_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(x, hx, _CMP_LT_OQ), _mm256_cmp_pd(y, hy, _CMP_LT_OQ)));
        const __m256i take = _mm256_and_si256(_mm256_castpd_si256(inside), is_mapped);
        // Positions outside are zeroed before they are truncated, as they are not used.
        const __m128i ix = _mm256_cvttpd_epi32(_mm256_and_pd(x, inside));
        const __m128i iy = _mm256_cvttpd_epi32(_mm256_and_pd(y, inside));
        const __m256i at = _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(iy), line_bytes),
                                            _mm256_mul_epi32(_mm256_cvtepi32_epi64(ix), cell));
        const __m256i o = _mm256_blendv_epi8(none, at, take);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(offsets + k), o);
        // A cell outside asks for the byte before the band, which is never used.
        if (g.ahead)
            __builtin_prefetch(g.ahead + _mm_cvtsi128_si64(_mm256_castsi256_si128(o)));
    }
    if (k < m)
        nearest_offsets(g, mx + k, my + k, mapped + k, m - k, offsets + k);
}

// Eight cells at a time where the processor has AVX-512, the operations and their order those of
// the plain code, none of them fused (AVX-512 offers fused multiply-adds, which round once); an
// input that is not turned as in the AVX2 form.
#if defined(__clang__)
#define KSSWARP_AVX512 __attribute__((target("avx512f,avx512dq")))
#else
#define KSSWARP_AVX512 __attribute__((target("avx512f,avx512dq"), optimize("fp-contract=off")))
#endif
template <bool Upright>
KSSWARP_AVX512 void nearest_offsets_avx512(const NearestGeometry &g, const double *mx,
                                           const double *my, const unsigned char *mapped, int m,
                                           std::ptrdiff_t *offsets) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
    const __m512d cx = _mm512_set1_pd(g.corner_x), cy = _mm512_set1_pd(g.corner_y);
    const __m512d ct = _mm512_set1_pd(g.cos_t), st = _mm512_set1_pd(g.sin_t);
    const __m512d sx = _mm512_set1_pd(g.sx), sy = _mm512_set1_pd(g.sy);
    const __m512d hx = _mm512_set1_pd(g.high_x), hy = _mm512_set1_pd(g.high_y);
    const __m512d zero = _mm512_setzero_pd();
    const __m512i line_bytes = _mm512_set1_epi64(g.line_bytes), cell = _mm512_set1_epi64(g.cell);
    const __m512i none = _mm512_set1_epi64(-1);
    int k = 0;
    for (; k + 8 <= m; k += 8) {
        const __m512d du = _mm512_sub_pd(_mm512_loadu_pd(mx + k), cx);
        const __m512d dv = _mm512_sub_pd(cy, _mm512_loadu_pd(my + k));
        const __m512d x =
            Upright
                ? _mm512_mul_pd(du, sx)
                : _mm512_mul_pd(_mm512_add_pd(_mm512_mul_pd(du, ct), _mm512_mul_pd(dv, st)), sx);
        const __m512d y =
            Upright
                ? _mm512_mul_pd(dv, sy)
                : _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(dv, ct), _mm512_mul_pd(du, st)), sy);
        uint64_t flags;
        std::memcpy(&flags, mapped + k, sizeof flags);
        const __mmask8 is_mapped = _mm512_test_epi64_mask(
            _mm512_maskz_cvtepu8_epi64(0xff, _mm_cvtsi64_si128(static_cast<long long>(flags))),
            _mm512_set1_epi64(0xff));
        // Ordered comparisons: a position that is not a number is outside.
        const __mmask8 take = is_mapped & _mm512_cmp_pd_mask(x, zero, _CMP_GE_OQ) &
                              _mm512_cmp_pd_mask(y, zero, _CMP_GE_OQ) &
                              _mm512_cmp_pd_mask(x, hx, _CMP_LT_OQ) &
                              _mm512_cmp_pd_mask(y, hy, _CMP_LT_OQ);
        // Positions outside are not truncated but zeroed, as they are not used (the zeroing forms
        // throughout, as the others leave lanes undefined that compilers warn of).
        const __m256i ix = _mm512_maskz_cvttpd_epi32(take, x);
        const __m256i iy = _mm512_maskz_cvttpd_epi32(take, y);
        const __m512i at =
            _mm512_add_epi64(_mm512_mullo_epi64(_mm512_maskz_cvtepi32_epi64(0xff, iy), line_bytes),
                             _mm512_mullo_epi64(_mm512_maskz_cvtepi32_epi64(0xff, ix), cell));
        const __m512i o = _mm512_mask_mov_epi64(none, take, at);
        _mm512_storeu_si512(offsets + k, o);
        if (g.ahead) {
            __builtin_prefetch(g.ahead +
                               _mm_cvtsi128_si64(_mm512_maskz_extracti64x2_epi64(3, o, 0)));
            __builtin_prefetch(g.ahead +
                               _mm_cvtsi128_si64(_mm512_maskz_extracti64x2_epi64(3, o, 2)));
        }
    }
    if (k < m)
        nearest_offsets(g, mx + k, my + k, mapped + k, m - k, offsets + k);
}
#endif

// Where the positions of a strip's cells are: that of line `row`, column c at
// (row - first_row) x stride + c - first_column.
struct PositionView {
    const double *mx, *my;
    const unsigned char *mapped;
    size_t stride;
    int first_row, first_column;
};

PositionView whole_strip(const StripPositions &p, size_t cells) {
    return {p.mx.data(), p.my.data(), p.mapped.data(), cells, 0, 0};
}

// Lines r0 .. r1 - 1 of a strip, columns c0 .. c1 - 1, resampled from their positions: every
// band of every cell, as the line-by-line engine does for the same positions (NearestBlocks for
// nearest-neighbour sampling from an input held whole).
void resample_rows(const StripJob &job, const PositionView &p, Sampler &sampler, int r0, int r1,
                   int c0, int c1) {
    WarpRun &run = *job.run;
    const size_t n = static_cast<size_t>(run.out_cells);
    const size_t cb = static_cast<size_t>(run.in_cell_bytes);
    unsigned char *cursors[64];
    std::vector<unsigned char *> many;
    unsigned char **cur = cursors;
    if (run.in_bands > 64) {
        many.resize(static_cast<size_t>(run.in_bands));
        cur = many.data();
    }
    // The input positions of a run of cells, then the cells of every band from them.
    constexpr int kRun = 256;
    double xs[kRun], ys[kRun];
    const double corner_x = job.corner.x, corner_y = job.corner.y;
    const double cos_t = job.cos_t, sin_t = job.sin_t, sx = job.sx, sy = job.sy;
    for (int row = r0; row < r1; ++row) {
        const size_t base = static_cast<size_t>(row) * n;
        for (int b = 0; b < run.in_bands; ++b)
            cur[b] = (*job.out)[static_cast<size_t>(b)] + base * cb;
        for (int k0 = c0; k0 < c1; k0 += kRun) {
            const int m = std::min(kRun, c1 - k0);
            const size_t at = static_cast<size_t>(row - p.first_row) * p.stride +
                              static_cast<size_t>(k0 - p.first_column);
            const double *mx = p.mx + at, *my = p.my + at;
            const unsigned char *mapped = p.mapped + at;
            for (int k = 0; k < m; ++k) {
                const double du = mx[k] - corner_x, dv = corner_y - my[k];
                const double x = (du * cos_t + dv * sin_t) * sx;
                const double y = (dv * cos_t - du * sin_t) * sy;
                xs[k] = mapped[k] ? x : -1.0;
                ys[k] = mapped[k] ? y : -1.0;
            }
            sampler.store_cells_exact(cur, k0, xs, ys, m);
        }
    }
}

// Nearest-neighbour blocks resampled one behind: a block's offsets are found and its input cells
// asked of memory when it is added, and the cells of the block added before it are then stored.
// The cells lie along input lines that the hardware does not foresee, so a block's cells arrive
// while the next block's positions are worked out instead of while its own cells wait for them.
// The offsets and cells are those resample_rows gives.
class NearestBlocks {
  public:
    NearestBlocks(const StripJob &job, Sampler &sampler) : job_(job), sampler_(sampler) {
        const WarpRun &run = *job.run;
        geometry_ = {job.corner.x,
                     job.corner.y,
                     job.cos_t,
                     job.sin_t,
                     job.sx,
                     job.sy,
                     static_cast<double>(sampler.cells),
                     static_cast<double>(sampler.lines),
                     static_cast<std::ptrdiff_t>(run.cache.whole_line_bytes),
                     sampler.cell_bytes,
                     run.cache.whole.empty() ? nullptr : run.cache.whole[0]};
        offsets_of_ = nearest_offsets;
#if defined(KSSWARP_MAP_AVX2)
        const bool upright = job.cos_t == 1.0 && job.sin_t == 0.0;
        if (geometry_.line_bytes <= INT32_MAX && kestrum::cpu::has(kestrum::cpu::Feature::avx2))
            offsets_of_ = upright ? nearest_offsets_avx2<true> : nearest_offsets_avx2<false>;
        // Products of 64 bits: any line's bytes.
        if (kestrum::cpu::has(kestrum::cpu::Feature::avx512f) && __builtin_cpu_supports("avx512dq"))
            offsets_of_ = upright ? nearest_offsets_avx512<true> : nearest_offsets_avx512<false>;
#endif
    }
    NearestBlocks(const NearestBlocks &) = delete;
    NearestBlocks &operator=(const NearestBlocks &) = delete;

    // Lines r0 .. r1 - 1, columns c0 .. c1 - 1 into the strip buffers `out`; the block before
    // is stored.
    void add(const PositionView &p, const std::vector<unsigned char *> *out, int r0, int r1, int c0,
             int c1) {
        Block &b = blocks_[next_];
        b = {out, r0, r1, c0, c1};
        const size_t m = static_cast<size_t>(c1 - c0);
        std::vector<std::ptrdiff_t> &offsets = offsets_[next_];
        if (offsets.size() < static_cast<size_t>(r1 - r0) * m)
            offsets.resize(static_cast<size_t>(r1 - r0) * m);
        for (int row = r0; row < r1; ++row) {
            const size_t at = static_cast<size_t>(row - p.first_row) * p.stride +
                              static_cast<size_t>(c0 - p.first_column);
            std::ptrdiff_t *const o = offsets.data() + static_cast<size_t>(row - r0) * m;
            // The cells are asked of memory as their offsets are found, a block ahead of their
            // use.
            offsets_of_(geometry_, p.mx + at, p.my + at, p.mapped + at, static_cast<int>(m), o);
        }
        next_ ^= 1;
        if (pending_)
            store(next_);
        pending_ = true;
    }
    // Stores the block added last.
    void finish() {
        if (pending_)
            store(next_ ^ 1);
        pending_ = false;
    }

  private:
    struct Block {
        const std::vector<unsigned char *> *out;
        int r0, r1, c0, c1;
    };
    void store(int which) {
        const Block &b = blocks_[which];
        const WarpRun &run = *job_.run;
        const size_t n = static_cast<size_t>(run.out_cells);
        const size_t cb = static_cast<size_t>(run.in_cell_bytes);
        const size_t m = static_cast<size_t>(b.c1 - b.c0);
        cursors_.resize(static_cast<size_t>(run.in_bands));
        for (int row = b.r0; row < b.r1; ++row) {
            const size_t base = static_cast<size_t>(row) * n;
            for (int band = 0; band < run.in_bands; ++band)
                cursors_[static_cast<size_t>(band)] =
                    (*b.out)[static_cast<size_t>(band)] + base * cb;
            sampler_.store_nearest_cells(
                cursors_.data(), b.c0, offsets_[which].data() + static_cast<size_t>(row - b.r0) * m,
                static_cast<int>(m));
        }
    }

    const StripJob &job_;
    Sampler &sampler_;
    NearestGeometry geometry_{};
    void (*offsets_of_)(const NearestGeometry &, const double *, const double *,
                        const unsigned char *, int, std::ptrdiff_t *) = nullptr;
    Block blocks_[2]{};
    std::vector<std::ptrdiff_t> offsets_[2];
    std::vector<unsigned char *> cursors_;
    int next_ = 0;
    bool pending_ = false;
};

// A worker's lines of a strip resampled from the positions computed before, block by block, so
// that the input cells that one block's lines read stay in the worker's caches from one line to
// the next.
void resample_strip_lines(void *context, int r0, int count) {
    const StripJob &job = *static_cast<const StripJob *>(context);
    Sampler sampler(*job.run);
    const int r1 = r0 + count;
    const PositionView view = whole_strip(*job.positions, static_cast<size_t>(job.run->out_cells));
    if (sampler.nearest_whole()) {
        NearestBlocks blocks(job, sampler);
        for (int c0 = 0; c0 < job.run->out_cells; c0 += job.block)
            blocks.add(view, job.out, r0, r1, c0, std::min(c0 + job.block, job.run->out_cells));
        blocks.finish();
        return;
    }
    for (int c0 = 0; c0 < job.run->out_cells; c0 += job.block)
        resample_rows(job, view, sampler, r0, r1, c0, std::min(c0 + job.block, job.run->out_cells));
}

// The transformation the workers carry positions through, and whether one of theirs failed.
// The points of a line share what the transformation works out for its northing.
thread_local const kestrum::geo::SharedTransformation *t_shared = nullptr;
// A take keeps those of each of its lines (t_line is the current line's): it goes through its
// lines once for each block.
thread_local std::vector<kestrum::geo::LineTerms> t_lines;
thread_local kestrum::geo::LineTerms *t_line = nullptr;
thread_local bool t_failed = false;

int shared_point(double *x, double *y, double *z, double *x_out, double *y_out, double *z_out) {
    const int rc =
        kestrum::geo::shared_transform(t_shared, t_line, *x, *y, *z, x_out, y_out, z_out);
    if (rc != 0)
        t_failed = true;
    return rc;
}

bool shared_estimate_points(const double x[2], double y, double x_out[2], double y_out[2],
                            double *bound) {
    return kestrum::geo::shared_estimate(t_shared, t_line, x, y, x_out, y_out, bound);
}

// The estimates of the calling thread's approximator, which transforms through the geodetic
// library: those of its current transformation where it may be shared (none otherwise).
const kestrum::geo::SharedTransformation *g_estimated = nullptr;
kestrum::geo::LineTerms g_estimated_line;

bool current_estimate_points(const double x[2], double y, double x_out[2], double y_out[2],
                             double *bound) {
    return kestrum::geo::shared_estimate(g_estimated, &g_estimated_line, x, y, x_out, y_out, bound);
}

// The output's lines taken a few at a time by the workers (and the calling thread, where it
// takes lines too), strip after strip, each strip into one of several sets of strip buffers,
// while the calling thread writes the finished strips in order. A strip's lines can be taken once
// the strip whose set it reuses has been written; no thread waits for the others at a strip's end,
// so one that loses its processor for a while holds up only the writing of its strip. A take is a
// share of the strip's lines left, so that the takes grow smaller towards its end.
class LinePipeline {
  public:
    // Lines first .. first + count - 1 of strip `strip` (counted from the strip's first line);
    // false when they could not be done.
    using Take = bool (*)(void *context, int strip, int first, int count);

    // `caller_takes`: the calling thread takes lines while it waits for a strip, else it only
    // waits for them.
    LinePipeline(unsigned workers, bool caller_takes, int lines, int strip_lines, int sets,
                 Take take, void *context)
        : lines_(lines), strip_lines_(strip_lines), sets_(sets),
          takers_(static_cast<int>(workers) + (caller_takes ? 1 : 0)), caller_takes_(caller_takes),
          take_(take), context_(context),
          done_(static_cast<size_t>((lines + strip_lines - 1) / strip_lines), 0),
          failed_(done_.size(), 0) {
        for (unsigned k = 0; k < workers; ++k)
            threads_.emplace_back([this] { work(); });
    }
    // Workers still doing a take finish it first.
    ~LinePipeline() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }
    LinePipeline(const LinePipeline &) = delete;
    LinePipeline &operator=(const LinePipeline &) = delete;

    // Takes lines (or waits) until every line of `strip` is done; whether a take of it failed.
    bool complete(int strip) {
        std::unique_lock<std::mutex> hold(mutex_);
        while (done_[static_cast<size_t>(strip)] < size_of(strip))
            if (!caller_takes_ || !take_some(hold))
                finished_.wait(hold);
        return failed_[static_cast<size_t>(strip)] != 0;
    }
    // The strip is written: its set of buffers can take the lines of a later strip.
    void written(int strip) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            written_ = strip + 1;
        }
        wake_.notify_all();
    }

  private:
    int size_of(int strip) const { return std::min(strip_lines_, lines_ - strip * strip_lines_); }

    void work() {
        std::unique_lock<std::mutex> hold(mutex_);
        while (!ending_ && next_ < lines_)
            if (!take_some(hold))
                wake_.wait(hold);
    }

    // One take, the lock released while it is done; false when no line can be taken now.
    bool take_some(std::unique_lock<std::mutex> &hold) {
        if (next_ >= lines_)
            return false;
        const int strip = next_ / strip_lines_;
        if (strip >= written_ + sets_)
            return false;
        const int first = next_ - strip * strip_lines_;
        const int count = std::max(1, (size_of(strip) - first) / (2 * takers_));
        next_ += count;
        hold.unlock();
        const bool ok = take_(context_, strip, first, count);
        hold.lock();
        int &done = done_[static_cast<size_t>(strip)];
        done += count;
        if (!ok)
            failed_[static_cast<size_t>(strip)] = 1;
        if (done == size_of(strip))
            finished_.notify_all();
        return true;
    }

    const int lines_, strip_lines_, sets_, takers_;
    const bool caller_takes_;
    const Take take_;
    void *const context_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::vector<std::thread> threads_;
    bool ending_ = false;
    int next_ = 0;    // the first line not taken
    int written_ = 0; // the strips written
    std::vector<int> done_;
    std::vector<unsigned char> failed_;
};

// Lines whose positions the workers compute as well, each line on its own: the approximator
// takes every line of a block from the block's first and last columns alone, so a line computed
// apart has the positions it has in the block.
struct SharedLinesJob {
    StripJob resample;
    const std::vector<unsigned char *> *sets; // the strip buffers, a set for each strip in turn
    int set_count;
    const kestrum::geo::SharedTransformation *shared;
    bool fast;
    double origin_x, origin_y, cw, ch, tol;
};

// The positions of one block of a take, in the thread that computes and resamples them.
thread_local std::vector<double> t_block_x, t_block_y;
thread_local std::vector<unsigned char> t_block_mapped;

// A take of a strip's lines, block by block: their positions, then their cells; false after a
// failed transformation (the strip is then done again in the calling thread, which reports it).
bool shared_lines(void *context, int strip, int r0, int count) {
    const SharedLinesJob &job = *static_cast<const SharedLinesJob *>(context);
    WarpRun &run = *job.resample.run;
    t_shared = job.shared;
    t_lines.assign(static_cast<size_t>(count), kestrum::geo::LineTerms{});
    t_failed = false;
    const int B = job.resample.block;
    const size_t block_cells = static_cast<size_t>(count) * static_cast<size_t>(B);
    if (t_block_x.size() < block_cells) {
        t_block_x.resize(block_cells);
        t_block_y.resize(block_cells);
        t_block_mapped.resize(block_cells);
    }
    StripJob resample = job.resample;
    resample.out = &job.sets[strip % job.set_count];
    Sampler sampler(run);
    const bool nearest = sampler.nearest_whole();
    NearestBlocks blocks(resample, sampler);
    const int r1 = r0 + count;
    const int first_line = strip * B;
    LineApproximator approx;
    approx.set_geometry(job.origin_x, job.origin_y, job.cw, job.ch);
    approx.approx_set_transform(shared_point);
    approx.approx_set_estimate(shared_estimate_points);
    bool ok = true;
    for (int c0 = 0; c0 < run.out_cells && ok; c0 += B) {
        const int c1 = std::min(c0 + B, run.out_cells);
        const PositionView view{t_block_x.data(),
                                t_block_y.data(),
                                t_block_mapped.data(),
                                static_cast<size_t>(B),
                                r0,
                                c0};
        for (int row = r0; row < r1 && ok; ++row) {
            const int l = first_line + row;
            t_line = &t_lines[static_cast<size_t>(row - r0)];
            const size_t at = static_cast<size_t>(row - r0) * static_cast<size_t>(B);
            double *const mx = t_block_x.data() + at, *const my = t_block_y.data() + at;
            unsigned char *const mapped = t_block_mapped.data() + at;
            if (job.fast) {
                approx.approx_set_window(c0, c1 - 1, l, l);
                ok = approx.approx_next_line(mx, my, job.tol) == 0;
                std::fill_n(mapped, c1 - c0, 1);
                continue;
            }
            const double Y = job.origin_y - (l + 0.5) * job.ch;
            for (int c = c0; c < c1 && ok; ++c) {
                double X = job.origin_x + (c + 0.5) * job.cw, z = 0, mz = 0;
                const size_t k = static_cast<size_t>(c - c0);
                ok = kestrum::geo::shared_transform(job.shared, t_line, X, Y, z, &mx[k], &my[k],
                                                    &mz) == 0;
                mapped[k] = 1;
            }
        }
        ok = ok && !t_failed;
        if (ok && nearest)
            blocks.add(view, resample.out, r0, r1, c0, c1);
        else if (ok)
            resample_rows(resample, view, sampler, r0, r1, c0, c1);
    }
    if (ok)
        blocks.finish();
    return ok;
}

} // namespace

void set_map_to_map_threads(unsigned ceiling) {
    g_thread_ceiling = ceiling;
}

int warp_map_to_map(WarpRun &run) {
    const DatasetHeader *from = run.from_header;
    Dscoord corner{};
    if (int rc = cvt_cell_to_nonLL_coord(from, 0.0, 0.0, &corner)) {
        show_failure(run, rc);
        return rc;
    }
    const double f = from->coordspace.unit_factor;
    const CellInfo &cell = from->rasterinfo.cellinfo;
    const bool scaled = f != 0.0 && f != 1.0;
    const double sx = (scaled ? f : 1.0) / cell.Xdimension;
    const double sy = (scaled ? f : 1.0) / cell.Ydimension;
    // A turned input: the offset from its corner is turned back onto its cell axes.
    const double turn = from->coordspace.rotation;
    const double cos_t = turn == 0.0 ? 1.0 : std::cos(turn);
    const double sin_t = turn == 0.0 ? 0.0 : std::sin(turn);
    const double tol = run.tolerance / 100.0 *
                       (run.in_cell_width < run.in_cell_height ? run.cell_width : run.cell_height);
    GdtLock lock;
    MessageRun messages(run);
    setup_inverse_geodetic(run);
    const int B = run.out.strip_lines;
    std::vector<double> xs(static_cast<size_t>(B)), ys(static_cast<size_t>(B));
    LineApproximator approx;
    // The cells are those the output header describes: the output cell size from the top-left
    // corner (the extents divided by the cell count would stretch the data against the header
    // by up to half a cell), in the units of the output coordinates.
    double cw = 0, ch = 0;
    cell_size_in_space(run, &run.to_space, &cw, &ch);
    approx.set_geometry(run.out_origin_x, run.out_origin_y, cw, ch);
    approx.approx_set_transform(gdt_transform);
    g_estimated = kestrum::geo::shared_transformation();
    g_estimated_line = {};
    if (g_estimated)
        approx.approx_set_estimate(current_estimate_points);
    const bool fast = run.fast_transform != 0;

    // With the whole input held, the cells are read where they lie and nothing of the run changes
    // while they are resampled: a strip's lines are then resampled by worker threads while the
    // next strip's positions are computed here, or strip after strip here on one processor.
    if (!run.cache.whole.empty()) {
        const unsigned threads = resampling_threads();
        const size_t n = static_cast<size_t>(run.out_cells);
        StripPositions strips[2]; // sized where they are used
        // The positions of lines [l0, l1), block by block and line by line as the approximator
        // takes them: 0, or 1 after the failure's message.
        auto positions = [&](int l0, int l1, StripPositions &p) -> int {
            for (int c0 = 0; c0 < run.out_cells; c0 += B) {
                const int c1 = std::min(c0 + B, run.out_cells);
                approx.approx_set_window(c0, c1 - 1, l0, l1 - 1);
                for (int l = l0; l < l1; ++l) {
                    const size_t at = static_cast<size_t>(l - l0) * n + static_cast<size_t>(c0);
                    if (fast) {
                        if (l != approx.approx_current_line()) {
                            char text[200];
                            std::snprintf(text, sizeof text,
                                          "line number out of sequence \ncurrent_line = '%d', "
                                          "wrp_next = '%d'",
                                          l, approx.approx_current_line());
                            warp_message(run, text);
                            return 1;
                        }
                        if (approx.approx_next_line(&p.mx[at], &p.my[at], tol) != 0) {
                            warp_message(run, "ERROR in transformation");
                            return 1;
                        }
                        std::fill_n(p.mapped.begin() + static_cast<std::ptrdiff_t>(at), c1 - c0, 1);
                        continue;
                    }
                    const double Y = run.out_origin_y - (l + 0.5) * ch;
                    for (int c = c0; c < c1; ++c) {
                        double mx = 0, my = 0;
                        double X = run.out_origin_x + (c + 0.5) * cw, yy = Y, z = 0, mz = 0;
                        const bool mapped = gdt_transform(&X, &yy, &z, &mx, &my, &mz) == 0;
                        const size_t k = at + static_cast<size_t>(c - c0);
                        p.mx[k] = mx;
                        p.my[k] = my;
                        p.mapped[k] = mapped ? 1 : 0;
                    }
                }
            }
            return 0;
        };
        const double total =
            static_cast<double>(run.out_cells) * static_cast<double>(run.out_lines);
        double progress = 0;
        // The progress of a strip's lines, in the order of the blocks, and the strip written.
        auto finish = [&](int l0, int l1) -> int {
            for (int c0 = 0; c0 < run.out_cells; c0 += B) {
                const int c1 = std::min(c0 + B, run.out_cells);
                const double step = (c1 - c0) * 100.0 / total;
                for (int l = l0; l < l1; ++l) {
                    progress += step;
                    report_progress(run, static_cast<int>(progress));
                }
            }
            return write_strip(run, l1 - l0);
        };
        StripJob job{&run, nullptr, corner, cos_t, sin_t, sx, sy, &run.out.strip, B};
        // Where the transformation may be carried from several threads, the workers compute the
        // positions too. Where the process may run on more processors than the threads, the
        // calling thread only writes the strips, on a processor of its own, so that the threads
        // that compute never wait for a write; otherwise it takes lines with them between the
        // strips it writes, and one thread fewer is started, so that the threads are as many as
        // the processors.
        // A strip in which one failed is done again here, with the library's messages in their
        // order.
        const kestrum::geo::SharedTransformation *shared = kestrum::geo::shared_transformation();
        // Lines [l0, l1) done here from their positions into the strip buffers `out`: 0, or 1
        // after the failure's message.
        auto redo = [&](int l0, int l1, const std::vector<unsigned char *> &out) -> int {
            StripPositions &p = strips[0];
            if (p.mx.empty()) {
                p.mx.assign(static_cast<size_t>(B) * n, 0.0);
                p.my.assign(static_cast<size_t>(B) * n, 0.0);
                p.mapped.assign(static_cast<size_t>(B) * n, 0);
            }
            if (positions(l0, l1, p) != 0)
                return 1;
            StripJob again = job;
            again.positions = &p;
            again.out = &out;
            resample_strip_lines(&again, 0, l1 - l0);
            return 0;
        };
        if (threads == 1) {
            // The workers' loops, strip after strip: the positions and cells of a whole strip
            // block by block, computed again apart from the cells when the transformation
            // carried from several threads failed, with the library's messages in their order.
            SharedLinesJob line_job{
                job, &run.out.strip, 1, shared, fast, run.out_origin_x, run.out_origin_y, cw, ch,
                tol};
            for (int l0 = 0; l0 < run.out_lines; l0 += B) {
                const int l1 = std::min(l0 + B, run.out_lines);
                if ((!shared || !shared_lines(&line_job, l0 / B, 0, l1 - l0)) &&
                    redo(l0, l1, run.out.strip) != 0)
                    return 1;
                if (finish(l0, l1) != 0)
                    return 1;
            }
            return 0;
        }
        if (shared) {
            // Sets of strip buffers for the strips under way, two for each thread and up to about
            // 64 MiB of them: the output's own set, put back however the run ends, and spares.
            const std::vector<unsigned char *> own = run.out.strip;
            struct PutBack {
                WarpRun &run;
                const std::vector<unsigned char *> &own;
                ~PutBack() { run.out.strip = own; }
            } put_back{run, own};
            const size_t strip_bytes =
                static_cast<size_t>(B) * n * static_cast<size_t>(run.in_cell_bytes);
            const size_t set_bytes = std::max<size_t>(1, strip_bytes * own.size());
            const int strip_count = (run.out_lines + B - 1) / B;
            const int set_count = static_cast<int>(
                std::clamp<size_t>(std::min<size_t>(2 * threads, (size_t{64} << 20) / set_bytes), 2,
                                   static_cast<size_t>(std::max(strip_count, 2))));
            std::vector<std::unique_ptr<unsigned char[]>> spare;
            std::vector<std::vector<unsigned char *>> sets(static_cast<size_t>(set_count), own);
            for (int k = 1; k < set_count; ++k)
                for (unsigned char *&buffer : sets[static_cast<size_t>(k)]) {
                    spare.emplace_back(new unsigned char[strip_bytes]);
                    buffer = spare.back().get();
                }
            SharedLinesJob line_job{
                job, sets.data(), set_count, shared, fast, run.out_origin_x, run.out_origin_y,
                cw,  ch,          tol};
            // The buffers outlive the workers, which may still be finishing a take when a run
            // stops.
            const bool writer_apart = threads < kestrum::cpu::usable_processors();
            LinePipeline pipeline(writer_apart ? threads : threads - 1, !writer_apart,
                                  run.out_lines, B, set_count, shared_lines, &line_job);
            for (int strip = 0; strip < strip_count; ++strip) {
                const int l0 = strip * B, l1 = std::min(l0 + B, run.out_lines);
                const std::vector<unsigned char *> &set =
                    sets[static_cast<size_t>(strip % set_count)];
                if (pipeline.complete(strip) && redo(l0, l1, set) != 0)
                    return 1;
                run.out.strip = set;
                if (finish(l0, l1) != 0)
                    return 1;
                pipeline.written(strip);
            }
            return 0;
        }
        StripWorkers workers(threads);
        for (StripPositions &p : strips) {
            p.mx.assign(static_cast<size_t>(B) * n, 0.0);
            p.my.assign(static_cast<size_t>(B) * n, 0.0);
            p.mapped.assign(static_cast<size_t>(B) * n, 0);
        }
        int pending = -1, pending_end = 0, which = 0;
        for (int l0 = 0; l0 < run.out_lines; l0 += B) {
            const int l1 = std::min(l0 + B, run.out_lines);
            const int failed = positions(l0, l1, strips[which]);
            if (pending >= 0) {
                workers.wait();
                if (finish(pending, pending_end) != 0)
                    return 1;
                pending = -1;
            }
            if (failed)
                return 1;
            job.positions = &strips[which];
            workers.run_strip(resample_strip_lines, &job, l1 - l0);
            pending = l0;
            pending_end = l1;
            which ^= 1;
        }
        if (pending >= 0) {
            workers.wait();
            if (finish(pending, pending_end) != 0)
                return 1;
        }
        return 0;
    }

    Sampler sampler(run);
    std::vector<double> in_x(static_cast<size_t>(B)), in_y(static_cast<size_t>(B));

    auto block = [&](int l0, int l1, int c0, int c1) {
        approx.approx_set_window(c0, c1 - 1, l0, l1 - 1);
        return 0;
    };
    auto line = [&](int l, int c0, int c1, unsigned char **cursors) -> int {
        if (fast) {
            if (l != approx.approx_current_line()) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "line number out of sequence \ncurrent_line = '%d', wrp_next = '%d'",
                              l, approx.approx_current_line());
                warp_message(run, text);
                return 1;
            }
            if (approx.approx_next_line(xs.data(), ys.data(), tol) != 0) {
                warp_message(run, "ERROR in transformation");
                return 1;
            }
        }
        const double Y = run.out_origin_y - (l + 0.5) * ch;
        // The input positions of the block's cells, then the cells of every band from them.
        for (int c = c0; c < c1; ++c) {
            const size_t k = static_cast<size_t>(c - c0);
            double mx = 0, my = 0;
            bool mapped = true;
            if (fast) {
                mx = xs[k];
                my = ys[k];
            } else {
                double X = run.out_origin_x + (c + 0.5) * cw, yy = Y, z = 0, mz = 0;
                mapped = gdt_transform(&X, &yy, &z, &mx, &my, &mz) == 0;
            }
            const double du = mx - corner.x, dv = corner.y - my;
            in_x[k] = mapped ? (du * cos_t + dv * sin_t) * sx : -1.0;
            in_y[k] = mapped ? (dv * cos_t - du * sin_t) * sy : -1.0;
        }
        sampler.store_cells_exact(cursors, 0, in_x.data(), in_y.data(), c1 - c0);
        return 0;
    };
    return for_each_block(run, block, line) != 0 ? 1 : 0;
}

} // namespace ksswarp
