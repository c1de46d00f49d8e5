// The worker thread of a window: it takes queued tiles in blocks, highest priority first,
// renders each block with one opening of the processing engine, fills the input images of the
// block's entries line by line and hands finished rows back through the window record. It also
// computes the view's histograms once they are due, and owns the tile input images.

#include "engine_internal.h"
#include "realtime_lines.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/system_info.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// Renders queued blocks of tiles on a thread per window and gives the results back through lists
// in the window record. A block leaves the queue in thread_proc, is drawn by process_tiles on the
// thread's private algorithm copy, and its entries end either in the finished list or, by queue id
// alone, in the dropped list. Setting stop_request makes the thread drop what is still queued,
// clear the request and end. The lists and the running flag change under the window lock, which
// must be re-entrant: KSMroam_finish_entry holds it while calling functions that take it again.
extern "C" int32_t ksm_can_use_dynamic_compiler(void);

namespace {

// Clock for the histogram deadlines and ksmde_now; the open, read and close timings call fast_time
// directly and do not follow a replacement.
uint32_t (*g_clock)(void) = fast_time;
// While set, KSMroam_setup_threads returns before it starts or wakes a worker; a thread already
// running is not affected.
std::atomic<bool> g_hold_workers{false};

// What the worker reads of the window's grid and extents, taken under the window lock.
struct GridView {
    int32_t tile_w, tile_h;
    int32_t origin_x, origin_y; // pixel position of the grid's first tile
    // Extent of the data in pixels, counted from the origin above; what lies beyond it is filled
    // with zeros.
    int32_t span_w, span_h;
    // Pixel limits on the same scale as column * tile_w; right and bottom are exclusive.
    KSMroam_rect limits;
    Dscoord abs_tl, abs_br;
    bool has_grid;
    bool no_datasets;
};

// One locked copy gives process_tiles values that belong together, so it can calculate without
// holding the lock.
GridView snapshot(KSMroam_info *rinfo) {
    GridView g{};
    KSMroam_lock(rinfo);
    g.has_grid = rinfo->grid.first != nullptr;
    // A grid without a size yet counts as 64: a width of 0 would put every column at pixel 0.
    g.tile_w = rinfo->grid.tile_width > 0 ? rinfo->grid.tile_width : 64;
    g.tile_h = rinfo->grid.tile_height > 0 ? rinfo->grid.tile_height : 64;
    if (g.has_grid) {
        g.origin_x = rinfo->grid.first->column * g.tile_w;
        g.origin_y = rinfo->grid.first->row * g.tile_h;
    }
    g.span_w = rinfo->span_width;
    g.span_h = rinfo->span_height;
    g.limits = rinfo->abs_limits;
    g.abs_tl = rinfo->abs_tl;
    g.abs_br = rinfo->abs_br;
    g.no_datasets = rinfo->no_datasets != 0;
    KSMroam_unlock(rinfo);
    return g;
}

// Wakes an idle worker early: queued work need not wait for the end of its sleep.
struct Wake {
    // Guards pending. It is taken after the window lock when waking, and without the window lock
    // when sleeping, so the two are not nested in opposite orders.
    std::mutex m;
    std::condition_variable cv;
    // Remembers a wake that arrives while the worker is busy; without it that notification would
    // be lost and the worker would sleep its full pause.
    bool pending = false;
};

// Waits up to 10 ms on NT and 100 ms elsewhere. Without a Wake record it is a plain sleep that
// nothing shortens.
void idle_sleep(KSMroam_info *rinfo) {
    const auto pause = std::chrono::microseconds(IsNTOS() ? 10000 : 100000);
    auto *w = static_cast<Wake *>(rinfo->worker_wake);
    if (w == nullptr) {
        ksm_usleep(static_cast<unsigned long>(pause.count()));
        return;
    }
    std::unique_lock<std::mutex> lock(w->m);
    // The predicate is tested before waiting, so a wake already pending returns at once, and a
    // spurious wake-up goes back to waiting. Several wakes merge into one, which is enough because
    // the worker then looks through all priorities.
    w->cv.wait_for(lock, pause, [w] { return w->pending; });
    w->pending = false;
}

// Valid only while the node is the first member of the entry. A null link stays null, which the
// walking loops use as their end.
KSMroam_genentry *entry_of(tilenode *n) {
    return reinterpret_cast<KSMroam_genentry *>(n);
}

// Makes the worker's private copy of the window's algorithm and takes the surface table's cell
// sizes with it, under the window lock: the set-up replaces both at once under that lock, so the
// lines read with the copy fit the sizes. A set-up asks the worker to stop before it replaces
// them, and a worker ends, its copy with it, once it has seen that request.
void make_copy(KSMroam_info *rinfo, Algorithm **copy, KSMrt_cell_bytes *cell_bytes) {
    // Made once per thread: later calls keep both the copy and the cell sizes taken with it, so
    // the pair stays matched.
    if (*copy != nullptr)
        return;
    KSMroam_lock(rinfo);
    // Without a window algorithm the copy stays null, and process_tiles then drops the block.
    if (rinfo->worker_alg != nullptr) {
        cp_algorithm(copy, rinfo->worker_alg);
        KSMrt_clone_transform_ids(rinfo->worker_alg, *copy);
    }
    *cell_bytes = KSMrt_take_cell_bytes(rinfo);
    KSMroam_unlock(rinfo);
    if (*copy != nullptr) {
        (*copy)->DoOptimisation = 1;
        (*copy)->DoCompilation = ksm_can_use_dynamic_compiler();
    }
}

// Drops every entry of the rows from `left` down to the block's last row (`rows` rows of
// `columns` entries).
void drop_rows(KSMroam_info *rinfo, KSMroam_genentry *left, int32_t columns, int32_t rows) {
    for (int32_t r = 0; r < rows && left != nullptr; r++) {
        // The links are read first because KSMroam_drop_entry frees the entry. The last row's down
        // link may point at an entry already freed; it is read but not followed, since `rows` ends
        // the loop.
        KSMroam_genentry *next_row = entry_of(left->node.down);
        KSMroam_genentry *e = left;
        for (int32_t c = 0; c < columns && e != nullptr; c++) {
            KSMroam_genentry *next = entry_of(e->node.right);
            KSMroam_drop_entry(rinfo, e);
            e = next;
        }
        left = next_row;
    }
}

// Drops the entries of one edge strip of a block, from `first` to `last` inclusive, walking down
// a column or right along a row.
void drop_strip(KSMroam_info *rinfo, KSMroam_genentry *first, KSMroam_genentry *last, bool column) {
    for (KSMroam_genentry *e = first; e != nullptr;) {
        // `last` is recognised before it is freed, and its own link is not followed: that would
        // lead out of the strip.
        KSMroam_genentry *next =
            e == last ? nullptr : entry_of(column ? e->node.down : e->node.right);
        KSMroam_drop_entry(rinfo, e);
        e = next;
    }
}

// Tells by the engine's wording whether a failure only means there is nothing to draw. The message
// must not be null.
bool empty_view_message(const char *message) {
    return ksmde_overlays_off(message) || strstr(message, "Image canvas has 0 width") != nullptr;
}

// Finishes every entry of the block from `left` as a tile without data.
void finish_empty_rows(KSMroam_info *rinfo, KSMroam_genentry *left, int32_t columns, int32_t rows) {
    // Entries are given away as the walk goes, so both links are read beforehand. The poll is
    // asked for once, after the last row.
    for (int32_t r = 0; r < rows && left != nullptr; r++) {
        KSMroam_genentry *next_row = entry_of(left->node.down);
        KSMroam_genentry *e = left;
        for (int32_t c = 0; c < columns && e != nullptr; c++) {
            KSMroam_genentry *next = entry_of(e->node.right);
            KSMroam_finish_empty_entry(rinfo, e);
            e = next;
        }
        left = next_row;
    }
    ksmde_cb_poll_wanted(rinfo);
}

// Takes ownership of `message`, which the caller must not free afterwards; null is stored as an
// empty text. The stop request makes the worker drop the blocks still queued and end.
void post_error(KSMroam_info *rinfo, char *message) {
    KSMroam_lock(rinfo);
    safe_free(rinfo->error_text);
    rinfo->error_text = message != nullptr ? message : strsave("");
    rinfo->error_code = ROAM_FAIL_ALG_OPEN;
    KSMroam_unlock(rinfo);
    rinfo->stop_request = 1;
}

// Opens the algorithm over its own corners at one pixel: a failure other than an empty view is
// posted as the window's error and the block dropped; otherwise its tiles are finished empty.
void probe_empty_view(KSMroam_info *rinfo, Algorithm *alg, KSMroam_genentry *tl, int32_t columns,
                      int32_t rows) {
    const Dscoord saved_canvas_tl = alg->CanvasTopLeft, saved_canvas_br = alg->CanvasBottomRight;
    const int32_t saved_x = alg->XOffset, saved_y = alg->YOffset;
    const int32_t saved[4] = {alg->OutputWidth, alg->OutputHeight, alg->CanvasWidth,
                              alg->CanvasHeight};
    alg->OutputWidth = alg->OutputHeight = alg->CanvasWidth = alg->CanvasHeight = 1;
    alg->CanvasTopLeft = alg->TopLeftCorner;
    alg->CanvasBottomRight = alg->BottomRightCorner;
    alg->XOffset = alg->YOffset = 0;
    char *message = nullptr;
    VDataset *vds = rinfo->realtime ? vds_open_alg_toppbuffers(alg, &message, nullptr, nullptr)
                                    : vds_open_alg_rgbh(alg, &message);
    vds_close(&vds);
    // Put back before either outcome, because the same algorithm copy serves the blocks that
    // follow.
    alg->CanvasTopLeft = saved_canvas_tl;
    alg->CanvasBottomRight = saved_canvas_br;
    alg->XOffset = saved_x;
    alg->YOffset = saved_y;
    alg->OutputWidth = saved[0];
    alg->OutputHeight = saved[1];
    alg->CanvasWidth = saved[2];
    alg->CanvasHeight = saved[3];
    // No message means the opening succeeded, which counts as an empty view too. On a real failure
    // post_error keeps the text; otherwise it is freed here.
    if (message != nullptr && !empty_view_message(message)) {
        post_error(rinfo, message);
        drop_rows(rinfo, tl, columns, rows);
        return;
    }
    safe_free(message);
    finish_empty_rows(rinfo, tl, columns, rows);
}

// Runs after each priority's turn in thread_proc. A deadline of 0 means no histograms are due; a
// stop request cancels a waiting deadline unless processing_stopped is set.
void histogram_step(KSMroam_info *rinfo, Algorithm **copy, KSMrt_cell_bytes *cell_bytes) {
    KSMroam_lock(rinfo);
    if (rinfo->stop_request && !rinfo->processing_stopped)
        rinfo->hist_deadline = 0;
    // A deadline whose feature went off is cleared as well: nothing else would clear it.
    if (rinfo->hist_deadline != 0 && !KSMroam_is_enabled(ROAM_FEATURE_HISTOGRAMS))
        rinfo->hist_deadline = 0;
    // Visible tiles come first: while one is queued the deadline stays set and is tested again on
    // a later round.
    if (rinfo->hist_deadline != 0 && !KSMroam_check_next_block(rinfo, ROAM_PRIORITY_VISIBLE) &&
        ksmde_deadline_passed(rinfo->hist_deadline, g_clock())) {
        // The lock is released for the calculation so that other threads can use the window record
        // meanwhile. The deadline is cleared even if no copy could be made, otherwise every round
        // would try again.
        KSMroam_unlock(rinfo);
        make_copy(rinfo, copy, cell_bytes);
        if (*copy != nullptr)
            KSMroam_calc_histograms(rinfo, *copy);
        KSMroam_lock(rinfo);
        rinfo->hist_deadline = 0;
    }
    KSMroam_unlock(rinfo);
}

// Renders one block with `alg`, whose real-time lines are sized from `cell_bytes`.
void process_tiles(KSMroam_info *rinfo, Algorithm *alg, const KSMrt_cell_bytes &cell_bytes,
                   KSMroam_genentry *tl, KSMroam_genentry *tr, KSMroam_genentry *bl,
                   KSMroam_genentry *br, int priority) {
    // Corner entries are inclusive: columns 3 to 5 make 5 - 3 + 1 = 3 columns.
    int32_t columns = tr->node.column - tl->node.column + 1;
    int32_t rows = bl->node.row - tl->node.row + 1;
    if (alg == nullptr) { // no algorithm to render: the tiles return to EMPTY
        drop_rows(rinfo, tl, columns, rows);
        return;
    }
    const GridView g = snapshot(rinfo);
    if (g.no_datasets) {
        // A view without datasets: the engine is asked why, so that a dataset it cannot open is
        // reported instead of the tiles being queued and dropped for ever.
        if (rinfo->stop_request)
            drop_rows(rinfo, tl, columns, rows);
        else
            probe_empty_view(rinfo, alg, tl, columns, rows);
        return;
    }
    // These corners and sizes are restored at the end. The canvas corners, the offsets and
    // AdjustedBottomRight are not: they keep this block's values after the return.
    const Dscoord saved_tl = alg->TopLeftCorner, saved_br = alg->BottomRightCorner;
    const int32_t saved_oh = alg->OutputHeight, saved_ow = alg->OutputWidth;
    const int32_t saved_ch = alg->CanvasHeight, saved_cw = alg->CanvasWidth;

    const int32_t width = columns * 64, height = rows * 64;
    const int32_t tlx = tl->node.column * g.tile_w, tly = tl->node.row * g.tile_h;
    // Pixels of the block that hold data. With 64-pixel tiles, an origin at 128, a block of 3
    // columns starting at 256 and a span of 300: min(192, 300 - 128) = 172, so pixels 172 to 191
    // of a line are zeroed.
    const int32_t data_w = std::max(0, std::min(width, g.span_w - (tlx - g.origin_x)));
    const int32_t data_h = std::max(0, std::min(height, g.span_h - (tly - g.origin_y)));

    // Only the canvas corners depend on the page setting; the canvas size in pixels comes from the
    // limits in both cases.
    if (alg->PageViewMode == 1 && alg->pagesize.PageConstraint != 0) {
        alg->CanvasTopLeft = alg->pagesize.PageExtents.TopLeftCorner;
        alg->CanvasBottomRight = alg->pagesize.PageExtents.BottomRightCorner;
    } else {
        alg->CanvasTopLeft = g.abs_tl;
        alg->CanvasBottomRight = g.abs_br;
    }
    alg->CanvasWidth = g.limits.right - g.limits.left;
    alg->CanvasHeight = g.limits.bottom - g.limits.top;
    alg->TopLeftCorner = tl->node.top_left;

    // Trim the columns and rows that lie beyond the data.
    while (tl != nullptr && br->node.column * g.tile_w >= g.limits.right) {
        // The left neighbours are read before the strip that holds tr and br is freed. With a
        // right limit of 300, column 5 starts at 320 and goes, while column 4 starts at 256 and
        // stays with 44 pixels in use.
        KSMroam_genentry *tr_left = entry_of(tr->node.left);
        KSMroam_genentry *br_left = entry_of(br->node.left);
        const bool leftmost = tr == tl;
        drop_strip(rinfo, tr, br, true);
        // The remaining entries still link to the freed ones, as dropping does not unlink; only
        // this count keeps later walks from following those links.
        columns--;
        if (leftmost) {
            // Everything has been freed, so the corners are cleared; the second trim and the size
            // calculation test tl for this.
            tl = bl = tr = br = nullptr;
            break;
        }
        tr = tr_left;
        br = br_left;
    }
    // Runs after the column trim, so the strip from bl to br covers only the columns that are
    // left.
    while (tl != nullptr && br->node.row * g.tile_h >= g.limits.bottom) {
        KSMroam_genentry *bl_up = entry_of(bl->node.up);
        KSMroam_genentry *br_up = entry_of(br->node.up);
        const bool topmost = bl == tl;
        drop_strip(rinfo, bl, br, false);
        rows--;
        if (topmost) {
            tl = bl = tr = br = nullptr;
            break;
        }
        bl = bl_up;
        br = br_up;
    }

    if (tl != nullptr) {
        const int32_t brx = br->node.column * g.tile_w, bry = br->node.row * g.tile_h;
        // The last tile is cut at the limit. With the block at 128, its last tile at 256 and a
        // limit of 300, right is min(320, 300) = 300 and the output 172 pixels wide.
        const int32_t right = std::min(brx + 64, g.limits.right);
        const int32_t bottom = std::min(bry + 64, g.limits.bottom);
        alg->OutputWidth = right - tlx;
        alg->OutputHeight = bottom - tly;
        KSMroam_lock(rinfo);
        // The header belongs to the window, hence the lock. Without one the algorithm keeps the
        // bottom-right corner it had.
        if (rinfo->tile_header != nullptr)
            cvt_cell_to_coord(rinfo->tile_header, right, bottom, &alg->BottomRightCorner);
        KSMroam_unlock(rinfo);
        // Zero sizes lead into the branch below that drops the block without opening the engine.
        if (right <= tlx || bottom <= tly)
            alg->OutputWidth = alg->OutputHeight = alg->CanvasWidth = alg->CanvasHeight = 0;
        alg->AdjustedBottomRight = br->node.bottom_right;
    } else
        alg->OutputWidth = alg->OutputHeight = alg->CanvasWidth = alg->CanvasHeight = 0;
    // Position of the block inside the canvas: a block at 256 with a left limit of 100 has offset
    // 156.
    alg->XOffset = tlx - g.limits.left;
    alg->YOffset = tly - g.limits.top;

    KSMroam_genentry *current = tl; // left entry of the first row not yet finished
    // Set when an entry was cancelled or visible work is waiting; the rows not yet finished are
    // then dropped at the end.
    bool given_up = false;
    if (alg->CanvasWidth < 1 || alg->CanvasHeight < 1 || alg->OutputWidth < 1 ||
        alg->OutputHeight < 1) {
        if (tl != nullptr)
            drop_rows(rinfo, tl, columns, rows);
        // Cleared because the entries are already freed; the final drop would free them a second
        // time.
        current = nullptr;
    } else if (!rinfo->stop_request) {
        char *message = nullptr;
        bool failed = false;
        uint32_t t0 = fast_time();
        VDataset *vds = rinfo->realtime ? vds_open_alg_toppbuffers(alg, &message, nullptr, nullptr)
                                        : vds_open_alg_rgbh(alg, &message);
        rinfo->open_usec += ksm_fast_time_difference(t0, fast_time());
        if (vds == nullptr) {
            failed = true;
            // An opening that fails while a stop is requested is not reported as an error; the
            // entries are simply dropped below.
            if (rinfo->stop_request) {
                safe_free(message);
                message = nullptr;
                failed = false;
            }
        } else {
            safe_free(message);
            message = nullptr;
            t0 = fast_time();
            const int32_t ow = alg->OutputWidth, oh = alg->OutputHeight;
            // Rounded up to whole tiles, because each entry copies 64 pixels: a width of 172 gives
            // 235 / 64 * 64 = 192, and the third tile reads pixels 128 to 191.
            const int32_t line_px = (ow + 63) / 64 * 64;
            std::vector<uint32_t> line(static_cast<size_t>(line_px), 0);
            // In real-time mode the packer reads the lines and fills the entries itself; `line`
            // then stays unread, since those images carry surfaces instead of rgb.
            std::unique_ptr<KSMrt_row_packer> packer;
            if (rinfo->realtime)
                packer = std::make_unique<KSMrt_row_packer>(alg, cell_bytes, ow, oh, columns);
            for (int32_t y = 0; y < oh && current != nullptr && !rinfo->stop_request; y++) {
                if (packer != nullptr) {
                    if (packer->take_line(vds, current, y, y < data_h) != 0) {
                        message = strsave(vds_error_text(vds));
                        failed = true;
                        break;
                    }
                } else if (y < data_h) {
                    void *buffers[1] = {line.data()};
                    if (vds_read(vds, buffers, nullptr, 0) > 0) {
                        // Copied because the dataset is closed before the text is used, and
                        // because post_error keeps the string it is given.
                        message = strsave(vds_error_text(vds));
                        failed = true;
                        break;
                    }
                    std::fill(line.begin() + std::min(data_w, line_px), line.end(), 0u);
                } else
                    std::fill(line.begin(), line.end(), 0u);
                KSMroam_genentry *e = current;
                for (int32_t c = 0; c < columns && e != nullptr; c++) {
                    // Checked for every entry on every line, so a cancellation takes effect within
                    // a line. One cancelled entry gives up the whole unfinished part of the block,
                    // its neighbours included.
                    if (KSMroam_entry_cancelled(rinfo, e)) {
                        given_up = true;
                        break;
                    }
                    if (e->input != nullptr && e->input->rgb != nullptr)
                        memcpy(e->input->rgb + (y % 64) * 64, line.data() + c * 64,
                               64 * sizeof(uint32_t));
                    e = entry_of(e->node.right);
                }
                // Leaves before the row can be finished, so a row interrupted on its last line is
                // dropped instead of being handed over incomplete.
                if (given_up || rinfo->stop_request)
                    break;
                // A row of tiles ends after 64 lines, or earlier at the bottom edge: with 100
                // lines, rows are finished at y = 63 and y = 99.
                if (y % 64 == 63 || y == oh - 1) {
                    // The last row's down link may point at a row trimmed above and freed, so it
                    // is not used.
                    KSMroam_genentry *next_row =
                        y == oh - 1 ? nullptr : entry_of(current->node.down);
                    e = current;
                    for (int32_t c = 0; c < columns && e != nullptr; c++) {
                        // Read before finishing: afterwards the entry belongs to the finished
                        // list, or is freed if it was cancelled.
                        KSMroam_genentry *next = entry_of(e->node.right);
                        KSMroam_finish_entry(rinfo, e);
                        e = next;
                    }
                    ksmde_cb_poll_wanted(rinfo);
                    current = next_row;
                    // Kept in step with `current`, so that a later drop or empty finish covers
                    // just the rows that remain.
                    rows--;
                    // Work outside the view yields after each row of tiles. Rows already finished
                    // are kept; the rest are dropped.
                    if (priority != ROAM_PRIORITY_VISIBLE &&
                        KSMroam_check_next_block(rinfo, ROAM_PRIORITY_VISIBLE)) {
                        given_up = true;
                        break;
                    }
                }
            }
            rinfo->read_usec += ksm_fast_time_difference(t0, fast_time());
        }
        const uint32_t t1 = fast_time();
        vds_close(&vds);
        rinfo->close_usec += ksm_fast_time_difference(t1, fast_time());
        // For an empty view the remaining rows count as finished. Any other failure hands the
        // message, which may be null, to post_error, and the remaining rows are dropped below.
        if (failed) {
            if (message != nullptr && empty_view_message(message)) {
                finish_empty_rows(rinfo, current, columns, rows);
                current = nullptr;
                safe_free(message);
            } else
                post_error(rinfo, message);
        }
    }

    alg->TopLeftCorner = saved_tl;
    alg->BottomRightCorner = saved_br;
    alg->OutputHeight = saved_oh;
    alg->OutputWidth = saved_ow;
    alg->CanvasHeight = saved_ch;
    alg->CanvasWidth = saved_cw;
    // The rows not finished: stopped, given up, or stopped before opening.
    if (current != nullptr)
        drop_rows(rinfo, current, columns, rows);
}

// Body of the worker thread. It owns the algorithm copy and frees each block record it takes; the
// entries inside pass to process_tiles or drop_rows.
void thread_proc(void *arg) {
    auto *rinfo = static_cast<KSMroam_info *>(arg);
    Algorithm *copy = nullptr;
    KSMrt_cell_bytes cell_bytes;
    bool stopped = false;
    for (;;) {
        bool found = false, restart = false;
        // The visible queue is emptied in one go, while a block of lower priority sends the search
        // back to the top, so new visible tiles wait for at most one such block.
        for (int p = ROAM_PRIORITY_VISIBLE; p >= ROAM_PRIORITY_FAR && !restart; p--) {
            while (KSMroam_block *b = KSMroam_get_next_block(rinfo, p)) {
                found = true;
                // Under a stop request blocks are still taken, but only to drop their entries, so
                // the queues run empty.
                if (rinfo->stop_request) {
                    const int32_t columns =
                        b->top_right->node.column - b->top_left->node.column + 1;
                    const int32_t rows = b->bottom_left->node.row - b->top_left->node.row + 1;
                    drop_rows(rinfo, b->top_left, columns, rows);
                } else {
                    make_copy(rinfo, &copy, &cell_bytes);
                    // Set again for every block, because histogram_step works on the same copy.
                    if (copy != nullptr) {
                        copy->ProcessVectors = 0;
                        copy->CalcHistograms = 0;
                    }
                    process_tiles(rinfo, copy, cell_bytes, b->top_left, b->top_right,
                                  b->bottom_left, b->bottom_right, p);
                }
                free(b);
                if (p != ROAM_PRIORITY_VISIBLE) {
                    restart = true;
                    break;
                }
            }
            histogram_step(rinfo, &copy, &cell_bytes);
        }
        // Acted on only after a pass that took no lower-priority block; until then the loop goes
        // on emptying the queues. Clearing the request lets the next worker start without it.
        if (!restart && rinfo->stop_request) {
            rinfo->stop_request = 0;
            stopped = true;
            break;
        }
        if (!found)
            idle_sleep(rinfo);
    }
    if (copy != nullptr)
        ef_algorithm(copy);
    // Nothing touches the window once the running flag is clear: its destruction waits for it.
    // A stop dropped what was queued (the tiles of a view that has since changed may be among
    // them): the poll that asks for them again, and starts a worker for them, is wanted at once.
    KSMroam_lock(rinfo);
    rinfo->running = 0;
    // poll_wanted is tested and set under the lock, so no second report is made while one is
    // outstanding; the callback itself runs after the lock is released.
    const bool report = stopped && rinfo->poll_wanted == 0;
    if (report)
        rinfo->poll_wanted = 1;
    KSMroam_unlock(rinfo);
    if (report)
        ksmde_cb_poll_wanted_after_end(rinfo);
}

} // namespace

void ksmde_hold_workers(bool hold) {
    g_hold_workers = hold;
}

// To be called only once the worker has ended: idle_sleep waits on this object through a plain
// pointer without holding the window lock.
void ksmde_free_worker_wake(KSMroam_info *rinfo) {
    delete static_cast<Wake *>(rinfo->worker_wake);
    rinfo->worker_wake = nullptr;
}

void ksmde_wake_worker(KSMroam_info *rinfo) {
    KSMroam_lock(rinfo);
    if (auto *w = static_cast<Wake *>(rinfo->worker_wake)) {
        std::lock_guard<std::mutex> lock(w->m);
        w->pending = true;
        w->cv.notify_one();
    }
    KSMroam_unlock(rinfo);
}

// Null brings back fast_time.
void ksmde_set_clock(uint32_t (*clock)(void)) {
    g_clock = clock != nullptr ? clock : fast_time;
}

uint32_t ksmde_now(void) {
    return g_clock();
}

// With a deadline of 4,194,303,000 and a `now` of 1,000 the difference across the wrap is 2,000,
// so it has passed. A `now` just before the deadline gives nearly a full wrap, so it has not.
// Equal values count as passed.
bool ksmde_deadline_passed(uint32_t deadline, uint32_t now) {
    // The fast clock wraps at 4,194,304,000 microseconds: a deadline has passed when `now` lies
    // less than half a wrap after it.
    return ksm_fast_time_difference(deadline, now) < 2097152000u;
}

extern "C" {

void KSMroam_setup_threads(KSMroam_info *rinfo) {
    if (g_hold_workers)
        return;
    // Held from the test of `running` to the spawn, so two callers cannot start two workers. An
    // ending worker clears the flag under the same lock.
    KSMroam_lock(rinfo);
    // Created once and kept for later workers of the window, until ksmde_free_worker_wake.
    if (rinfo->worker_wake == nullptr)
        rinfo->worker_wake = new Wake;
    if (rinfo->running) {
        auto *w = static_cast<Wake *>(rinfo->worker_wake);
        std::lock_guard<std::mutex> lock(w->m);
        w->pending = true;
        w->cv.notify_one();
    } else {
        ksm_thread_init();
        PE_initialise(progname);
        rinfo->running = 1;
        rinfo->thread = _null_thread_id;
        // A return of 0 is failure; `running` is then taken back so that a later call can try
        // again.
        if (ksm_thread_spawn(&rinfo->thread, nullptr, thread_proc, rinfo) == 0) {
            perror("Roam Thread spawn failure");
            rinfo->running = 0;
        }
    }
    KSMroam_unlock(rinfo);
}

void KSMroam_shutdown_threads(void) {}

// Renders on the caller's thread with the caller's algorithm and the current cell sizes. The
// entries are used up as in the worker: finished or dropped, and not to be touched afterwards.
void KSMroam_process_tiles(KSMroam_info *rinfo, Algorithm *alg, KSMroam_genentry *tl,
                           KSMroam_genentry *tr, KSMroam_genentry *bl, KSMroam_genentry *br,
                           int priority) {
    process_tiles(rinfo, alg, KSMrt_take_cell_bytes(rinfo), tl, tr, bl, br, priority);
}

// Real-time images get one value buffer per surface, others a single rgb buffer of 4 bytes a
// pixel.
KSMroam_input_image *KSMroam_alloc_input_image(KSMroam_info *rinfo) {
    auto *image = static_cast<KSMroam_input_image *>(KSMroam_alloc(sizeof(KSMroam_input_image), 1));
    if (rinfo->realtime) {
        image->surface_count = rinfo->surface_count;
        if (image->surface_count > 0) {
            image->surfaces = static_cast<KSMroam_surface_pixels *>(
                KSMroam_alloc(static_cast<uint32_t>(sizeof(KSMroam_surface_pixels)) *
                                  static_cast<uint32_t>(image->surface_count),
                              1));
            // Each surface takes 25 elements of the table, the first being its bytes per pixel: a
            // value of 4 gives 4 * ROAM_TILE_PIXELS + 1 bytes.
            for (int32_t i = 0; i < image->surface_count; i++)
                image->surfaces[i].values = static_cast<uint8_t *>(KSMroam_alloc(
                    static_cast<uint32_t>(rinfo->surface_table[i * 25]) * ROAM_TILE_PIXELS + 1, 0));
        }
    } else
        image->rgb = static_cast<uint32_t *>(KSMroam_alloc(ROAM_TILE_PIXELS * 4, 0));
    KSMroam_lock(rinfo);
    // Counted under the lock because the worker frees images too, through KSMroam_drop_entry.
    rinfo->input_image_count++;
    KSMroam_unlock(rinfo);
    return image;
}

void KSMroam_free_input_image(KSMroam_info *rinfo, KSMroam_input_image *image) {
    if (image == nullptr)
        return;
    for (int32_t i = 0; i < image->surface_count && image->surfaces != nullptr; i++) {
        free(image->surfaces[i].values);
        free(image->surfaces[i].runs);
    }
    free(image->surfaces);
    free(image->rgb);
    free(image);
    KSMroam_lock(rinfo);
    rinfo->input_image_count--;
    KSMroam_unlock(rinfo);
}

void KSMroam_setup_tile_input_image(KSMroam_info *rinfo, KSMroam_tile *tile) {
    // An image already present is kept along with its step, so repeated calls are harmless to the
    // tile.
    if (tile->input != nullptr)
        return;
    tile->input = KSMroam_alloc_input_image(rinfo);
    tile->step = KSMroam_is_enabled(ROAM_FEATURE_PROGRESSIVE) ? 1 : 64;
}

void KSMroam_release_tile_input_image(KSMroam_info *rinfo, KSMroam_tile *tile) {
    if (tile->input == nullptr)
        return;
    if (KSMroam_get_tile_state(tile) == ROAM_TILE_SPOOLED)
        ksm_message_box("ERROR: releasing spooled tile input!\n", "ksmde", KSM_MB_ICONERROR);
    KSMroam_free_input_image(rinfo, tile->input);
    // Cleared so that a second release does nothing and the next set-up allocates a new image.
    tile->input = nullptr;
}

bool KSMroam_entry_cancelled(KSMroam_info *rinfo, const KSMroam_genentry *entry) {
    bool found = false;
    KSMroam_lock(rinfo);
    for (int32_t i = 0; i < rinfo->cancelled.count && !found; i++)
        found = rinfo->cancelled.ids[i] == entry->queue_id;
    KSMroam_unlock(rinfo);
    return found;
}

// Ends an entry without a result: its id leaves the cancelled list and joins the dropped list,
// which is how the window learns of it. Image and entry are freed, so the caller must have read
// its links already.
void KSMroam_drop_entry(KSMroam_info *rinfo, KSMroam_genentry *entry) {
    KSMroam_lock(rinfo);
    KSMroam_id_list &c = rinfo->cancelled;
    for (int32_t i = 0; i < c.count; i++)
        if (c.ids[i] == entry->queue_id) {
            // Closes the gap: with 4 ids and a match at index 1, the 2 ids behind it move down.
            memmove(c.ids + i, c.ids + i + 1, static_cast<size_t>(c.count - i - 1) * sizeof *c.ids);
            if (--c.count == 0) {
                free(c.ids);
                c.ids = nullptr;
            }
            break;
        }
    KSMroam_free_input_image(rinfo, entry->input);
    ksmde_append_id(&rinfo->dropped, entry->queue_id);
    free(entry);
    KSMroam_unlock(rinfo);
}

// Passes ownership of the entry to the finished list. The cancel test and the append share one
// lock, so a cancellation made under it cannot fall between them.
void KSMroam_finish_entry(KSMroam_info *rinfo, KSMroam_genentry *entry) {
    KSMroam_lock(rinfo);
    if (KSMroam_entry_cancelled(rinfo, entry))
        KSMroam_drop_entry(rinfo, entry);
    else {
        KSMroam_entry_list &f = rinfo->finished;
        // Grows the list by one and raises the count, which is why the new entry goes to count -
        // 1.
        KSMroam_expand_list(reinterpret_cast<void **>(&f.items), &f.count, sizeof f.items[0]);
        f.items[f.count - 1] = entry;
    }
    KSMroam_unlock(rinfo);
}

void KSMroam_finish_empty_entry(KSMroam_info *rinfo, KSMroam_genentry *entry) {
    KSMroam_input_image *image = entry->input;
    if (image != nullptr && rinfo->realtime) {
        for (int32_t i = 0; i < image->surface_count; i++) {
            KSMroam_surface_pixels &s = image->surfaces[i];
            // An array already there is reused and must have room for the two runs written below.
            if (s.runs == nullptr)
                s.runs = static_cast<KSMroam_run *>(KSMroam_alloc(2 * sizeof(KSMroam_run), 1));
            // One run covers all pixels of the tile, followed by a run of zeros.
            s.runs[0] = {0, ROAM_TILE_PIXELS};
            s.runs[1] = {0, 0};
        }
    } else if (image != nullptr && image->rgb != nullptr)
        memset(image->rgb, 0, ROAM_TILE_PIXELS * 4);
    KSMroam_finish_entry(rinfo, entry);
}

} // extern "C"
