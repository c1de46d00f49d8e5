// The map-to-map engine: every output cell's centre carried from the output coordinate system
// into the input's by the geodetic library, exactly or through the line approximator, and
// turned into an input cell position.

#include "line_approx.h"
#include "strip_blocks.h"
#include "warp_kernels.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/dshdr.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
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
    cpu_set_t set;
    unsigned cpus = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cpus = static_cast<unsigned>(CPU_COUNT(&set));
    cpus = std::min(cpus, 16u);
    if (g_thread_ceiling > 0)
        cpus = std::min(cpus, g_thread_ceiling);
    return cpus < 1 ? 1 : cpus;
}

// Workers that take the lines of one strip, a few at a time, while the calling thread goes on:
// it computes the next strip's positions through the geodetic library or writes the last strip.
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
    // The calling thread takes lines of the strip it started as the workers do, until none is
    // left to take; `wait` then waits only for those still being done.
    void help() {
        const int finished = take(generation_, job_, context_, lines_);
        std::lock_guard<std::mutex> hold(mutex_);
        left_ -= finished;
        if (left_ == 0)
            done_.notify_all();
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

    const int takers_; // the workers and the calling thread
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

// Lines r0 .. r1 - 1 of a strip, columns c0 .. c1 - 1, resampled from their positions: every
// band of every cell, as the line-by-line engine does for the same positions.
void resample_rows(const StripJob &job, Sampler &sampler, int r0, int r1, int c0, int c1) {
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
    const StripPositions &p = *job.positions;
    // The input positions of a run of cells, then the cells of every band from them.
    constexpr int kRun = 256;
    double xs[kRun], ys[kRun];
    const double corner_x = job.corner.x, corner_y = job.corner.y;
    const double cos_t = job.cos_t, sin_t = job.sin_t, sx = job.sx, sy = job.sy;
    const bool nearest = sampler.nearest_whole();
    std::ptrdiff_t offsets[kRun];
    const double high_x = sampler.cells, high_y = sampler.lines;
    const std::ptrdiff_t line_bytes = static_cast<std::ptrdiff_t>(run.cache.whole_line_bytes);
    const std::ptrdiff_t cell = sampler.cell_bytes;
    const unsigned char *const first_band = nearest ? run.cache.whole[0] : nullptr;
    for (int row = r0; row < r1; ++row) {
        const size_t base = static_cast<size_t>(row) * n;
        for (int b = 0; b < run.in_bands; ++b)
            cur[b] = (*job.out)[static_cast<size_t>(b)] + base * cb;
        for (int k0 = c0; k0 < c1; k0 += kRun) {
            const int m = std::min(kRun, c1 - k0);
            const size_t at = base + static_cast<size_t>(k0);
            const double *mx = &p.mx[at], *my = &p.my[at];
            const unsigned char *mapped = &p.mapped[at];
            if (nearest) {
                // Straight to each cell's offset in the input, with store_exact's outside test.
                for (int k = 0; k < m; ++k) {
                    const double du = mx[k] - corner_x, dv = corner_y - my[k];
                    const double x = (du * cos_t + dv * sin_t) * sx;
                    const double y = (dv * cos_t - du * sin_t) * sy;
                    offsets[k] =
                        mapped[k] ? whole_cell_offset(x, y, high_x, high_y, line_bytes, cell) : -1;
                }
                // The cells lie along lines of the input that the hardware does not foresee:
                // asked for a run ahead, they are read from memory side by side.
                for (int k = 0; k < m; ++k)
                    if (offsets[k] >= 0)
                        __builtin_prefetch(first_band + offsets[k]);
                sampler.store_nearest_cells(cur, k0, offsets, m);
                continue;
            }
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

// A worker's lines of a strip resampled from the positions computed before, block by block, so
// that the input cells that one block's lines read stay in the worker's caches from one line to
// the next.
void resample_strip_lines(void *context, int r0, int count) {
    const StripJob &job = *static_cast<const StripJob *>(context);
    Sampler sampler(*job.run);
    const int r1 = r0 + count;
    for (int c0 = 0; c0 < job.run->out_cells; c0 += job.block)
        resample_rows(job, sampler, r0, r1, c0, std::min(c0 + job.block, job.run->out_cells));
}

// The transformation the workers carry positions through, and whether one of theirs failed.
thread_local const kestrum::geo::SharedTransformation *t_shared = nullptr;
thread_local bool t_failed = false;

int shared_point(double *x, double *y, double *z, double *x_out, double *y_out, double *z_out) {
    const int rc = kestrum::geo::shared_transform(t_shared, *x, *y, *z, x_out, y_out, z_out);
    if (rc != 0)
        t_failed = true;
    return rc;
}

// A strip whose positions the workers compute as well, each line on its own: the approximator
// takes every line of a block from the block's first and last columns alone, so a line computed
// apart has the positions it has in the block.
struct SharedStripJob {
    StripJob resample;
    StripPositions *positions;
    const kestrum::geo::SharedTransformation *shared;
    bool fast;
    int first_line;
    double origin_x, origin_y, cw, ch, tol;
    std::vector<unsigned char> *failed; // one a line of the strip
};

// A worker's lines of a strip, block by block: their positions, then their cells; lines with a
// failed transformation are left to be done again in the calling thread, which reports it.
void shared_strip_lines(void *context, int r0, int count) {
    const SharedStripJob &job = *static_cast<const SharedStripJob *>(context);
    WarpRun &run = *job.resample.run;
    t_shared = job.shared;
    t_failed = false;
    StripPositions &p = *job.positions;
    Sampler sampler(run);
    const size_t n = static_cast<size_t>(run.out_cells);
    const int r1 = r0 + count;
    LineApproximator approx;
    approx.set_geometry(job.origin_x, job.origin_y, job.cw, job.ch);
    approx.approx_set_transform(shared_point);
    bool ok = true;
    for (int c0 = 0; c0 < run.out_cells && ok; c0 += job.resample.block) {
        const int c1 = std::min(c0 + job.resample.block, run.out_cells);
        for (int row = r0; row < r1 && ok; ++row) {
            const int l = job.first_line + row;
            const size_t at = static_cast<size_t>(row) * n + static_cast<size_t>(c0);
            if (job.fast) {
                approx.approx_set_window(c0, c1 - 1, l, l);
                ok = approx.approx_next_line(&p.mx[at], &p.my[at], job.tol) == 0;
                std::fill_n(p.mapped.begin() + static_cast<std::ptrdiff_t>(at), c1 - c0, 1);
                continue;
            }
            const double Y = job.origin_y - (l + 0.5) * job.ch;
            for (int c = c0; c < c1 && ok; ++c) {
                double X = job.origin_x + (c + 0.5) * job.cw, z = 0, mz = 0;
                double mx = 0, my = 0;
                ok = kestrum::geo::shared_transform(job.shared, X, Y, z, &mx, &my, &mz) == 0;
                const size_t k = at + static_cast<size_t>(c - c0);
                p.mx[k] = mx;
                p.my[k] = my;
                p.mapped[k] = 1;
            }
        }
        ok = ok && !t_failed;
        if (ok)
            resample_rows(job.resample, sampler, r0, r1, c0, c1);
    }
    if (!ok)
        (*job.failed)[static_cast<size_t>(r0)] = 1;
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
    const bool fast = run.fast_transform != 0;

    // With the whole input held, the cells are read where they lie and nothing of the run changes
    // while they are resampled: a strip's lines are then resampled by worker threads while the
    // next strip's positions are computed here.
    const unsigned threads = run.cache.whole.empty() ? 1 : resampling_threads();
    if (threads > 1) {
        const size_t n = static_cast<size_t>(run.out_cells);
        StripPositions strips[2];
        for (StripPositions &p : strips) {
            p.mx.assign(static_cast<size_t>(B) * n, 0.0);
            p.my.assign(static_cast<size_t>(B) * n, 0.0);
            p.mapped.assign(static_cast<size_t>(B) * n, 0);
        }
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
        // positions too, and the calling thread takes lines with them once it has written the
        // last strip: one thread fewer is started, so that the threads are as many as the
        // processors and none waits for a processor at a strip's end. A strip in which one
        // failed is done again here as below, with the library's messages in their order.
        const kestrum::geo::SharedTransformation *shared = kestrum::geo::shared_transformation();
        StripWorkers workers(shared ? threads - 1 : threads);
        if (shared) {
            std::vector<unsigned char> failed(static_cast<size_t>(B), 0);
            SharedStripJob line_job{
                job, &strips[0], shared, fast,   0, run.out_origin_x, run.out_origin_y,
                cw,  ch,         tol,    &failed};
            line_job.resample.positions = &strips[0];
            // Two sets of strip buffers: the workers fill one while the other is written. The
            // output's own set is put back however the run ends.
            const std::vector<unsigned char *> own = run.out.strip;
            struct PutBack {
                WarpRun &run;
                const std::vector<unsigned char *> &own;
                ~PutBack() { run.out.strip = own; }
            } put_back{run, own};
            const size_t strip_bytes =
                static_cast<size_t>(B) * n * static_cast<size_t>(run.in_cell_bytes);
            std::vector<std::vector<unsigned char>> spare(own.size(),
                                                          std::vector<unsigned char>(strip_bytes));
            std::vector<unsigned char *> sets[2] = {own, {}};
            for (std::vector<unsigned char> &buffer : spare)
                sets[1].push_back(buffer.data());
            int pending = -1, pending_end = 0, which = 0;
            for (int l0 = 0; l0 < run.out_lines; l0 += B) {
                const int l1 = std::min(l0 + B, run.out_lines);
                std::fill(failed.begin(), failed.end(), 0);
                line_job.first_line = l0;
                line_job.resample.out = &sets[which];
                workers.run_strip(shared_strip_lines, &line_job, l1 - l0);
                if (pending >= 0) {
                    run.out.strip = sets[which ^ 1];
                    const int rc = finish(pending, pending_end);
                    if (rc != 0) {
                        workers.wait();
                        return 1;
                    }
                }
                workers.help();
                workers.wait();
                if (std::find(failed.begin(), failed.end(), 1) != failed.end()) {
                    if (positions(l0, l1, strips[0]) != 0)
                        return 1;
                    workers.run_strip(resample_strip_lines, &line_job.resample, l1 - l0);
                    workers.wait();
                }
                pending = l0;
                pending_end = l1;
                which ^= 1;
            }
            if (pending >= 0) {
                run.out.strip = sets[which ^ 1];
                if (finish(pending, pending_end) != 0)
                    return 1;
            }
            return 0;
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
