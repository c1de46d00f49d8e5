// A view's terrain read through the processing engine: a thread reads every shown surface's
// colour and height lines into the view's surface, and a completion step in the GUI thread
// hands the engine's results back to the view's algorithm.
#include "ksm3d_internal.h"
#include "surface.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/buffer_manager.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/transform.h"
#include "kestrum/util/convtype.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using ViewCallback = void (*)(KSM3d_view *);
using ProgressCallback = void (*)(KSM3d_view *, uint8_t);
using PostCallback = void (*)(void (*)(void *), void *);
using IsWindowCallback = uint8_t (*)(KSM3d_view *);

// One processing run. ksm3d_proc_alg_go makes it, run() works through it on the thread, and
// complete() frees it in the GUI thread. It owns the algorithm copy and the histograms; the
// buffers and the view are borrowed. view->job points at the newest one, which is how complete()
// tells a replaced job from the current one.
struct Job {
    Algorithm *algorithm = nullptr; // the copy
    KSM3d_surfbufs *buffers = nullptr;
    KSM3d_view *view = nullptr;
    // Null until run() has finished reading; a linked list from the engine, released by free_job.
    Histogram *histograms = nullptr;
    std::thread thread;
};

// The id must belong to a callback that takes just the view, as 3, 4, 5 and 6 do here; 2, 7 and 8
// have other signatures and are cast where they are used. A callback that is not installed is
// skipped.
void call(int id, KSM3d_view *view) {
    if (auto f = reinterpret_cast<ViewCallback>(ksm3d_callback(id)))
        f(view);
}

void warn(const std::string &text) {
    ksm_message_box(text.c_str(), "3D Processing", KSM_MB_ICONWARNING);
}

// Joins first, because the thread works on the job until it has posted its completion. It must
// therefore not be called from that thread. A job whose thread never started is not joinable and
// goes straight to the frees.
void free_job(Job *job) {
    if (job->thread.joinable())
        job->thread.join();
    if (job->algorithm)
        ef_algorithm(job->algorithm);
    for (Histogram *h = job->histograms; h;) {
        // The link is read before the histogram that holds it is freed.
        Histogram *next = h->next;
        ef_histogram(h);
        h = next;
    }
    delete job;
}

// Without callback 8 no view counts as live, so complete() then does nothing but free the job.
bool view_is_live(KSM3d_view *view) {
    auto is_window = reinterpret_cast<IsWindowCallback>(ksm3d_callback(8));
    return view && is_window && is_window(view);
}

void complete(void *data) {
    auto *job = static_cast<Job *>(data);
    KSM3d_view *view = job->view;
    // A view that has gone, or a job that a newer one replaced: only the job is freed.
    if (!view_is_live(view) || view->job != job) {
        free_job(job);
        return;
    }
    // Cleared before the job is freed below, so that view->job is not left pointing at freed
    // memory.
    view->job = nullptr;
    Algorithm *a = view->algorithm;
    if (job->histograms && a)
        KSM_copy_histograms_to_alg(a, job->histograms);
    // Surfaces are paired by buffer_id, 0 meaning none. Scale and offset, each with its limits,
    // are taken over just where the view's own value is NaN: a NaN ZScale becomes the 1.5 found in
    // the copy, while a ZScale of 2 that was already set stays.
    if (a) {
        for (Surface *s = a->surfaces; s; s = s->next)
            for (Surface *c = job->algorithm->surfaces; c; c = c->next)
                if (s->buffer_id != 0 && c->buffer_id == s->buffer_id) {
                    if (std::isnan(s->ZScale))
                        s->ZScale = c->ZScale, s->ZScaleLower = c->ZScaleLower,
                        s->ZScaleUpper = c->ZScaleUpper;
                    if (std::isnan(s->ZOffset))
                        s->ZOffset = c->ZOffset, s->ZOffsetLower = c->ZOffsetLower,
                        s->ZOffsetUpper = c->ZOffsetUpper;
                }
    }
    free_job(job);
    // Callback 3 also follows a failed thread start in ksm3d_proc_alg_go. It is held back while
    // the view has a thread running.
    if (!view->processing_running)
        call(3, view);
    call(5, view);
    call(6, view);
    // The vectors need both a surface and the view's context made current; without either, the
    // levelling and drawing below still go ahead.
    if (mri *m = ksm3d_surface(view); m && a && ksm3d_make_current(view))
        for (unsigned k = 0; k < m->surface_count; ++k)
            ksm3d_create_vectors_ksv(view, a, m->surfaces[k].number);
    ksm3d_autolevel(view, 1);
    ksm3d_draw_scene(view);
}

// The thread's body: open the copy, read it line by line into the tiles, take the histograms, then
// post complete(). A stop request or an error skips reading but still reaches the tail, because
// ksm3d_proc_alg_stop waits for the running flag that is cleared there.
void run(Job *job) {
    KSM3d_view *view = job->view;
    KSM3d_surfbufs *b = job->buffers;
    Algorithm *a = job->algorithm;
    VDataset *vds = nullptr;
    if (!view->processing_stop) {
        char *error = nullptr;
        vds = vds_open_alg_ms_rgbh(a, &error);
        if (!vds)
            warn(error && *error ? std::string("Process Error\n") + error + "\n"
                                 : "Process Error\nVDS Open failed.\n");
        free(error);
    }
    if (vds && !view->processing_stop) {
        b->lines_done = 0;
        const int n = b->count;
        std::vector<void *> colour(static_cast<size_t>(n)), heights(static_cast<size_t>(n));
        std::vector<RasterLineSeg *> runs(static_cast<size_t>(2 * n) + 2, nullptr);
        for (int k = 0; k < n; ++k) {
            memset(b->entries[k].colour, 0, sizeof(uint32_t) * b->width);
            memset(b->entries[k].heights, 0, sizeof(float) * b->width);
        }
        // No percentage equals 255, so the first line is always reported, even at 0 percent.
        int last_percent = 255;
        for (int line = 0; line < b->lines && !view->processing_stop; ++line) {
            // The pointer arrays are refilled for every line, so that nothing done to them while
            // the previous line was handled carries over.
            for (int k = 0; k < n; ++k) {
                colour[k] = b->entries[k].colour;
                heights[k] = b->entries[k].heights;
            }
            int result = 0;
            if (line < a->CanvasHeight) {
                result = vds_read_to_ms_rgbh(vds, colour.data(), heights.data(), runs.data());
            } else {
                for (int k = 0; k < n; ++k) {
                    memset(b->entries[k].colour, 0, sizeof(uint32_t) * b->width);
                    memset(b->entries[k].heights, 0, sizeof(float) * b->width);
                }
                std::fill(runs.begin(), runs.end(), nullptr);
                result = -1;
            }
            // A result of -1 is not an error here: the line is passed on and the loop continues.
            // Any other nonzero result ends the reading, and the lines already placed in tiles
            // stay.
            if (result != 0 && result != -1) {
                warn(std::string("Process Error: Fatal: ") + vds_error_text(vds) + "\n");
                break;
            }
            ksm3d_line_to_tiles(view, a, reinterpret_cast<uint32_t **>(colour.data()),
                                reinterpret_cast<float **>(heights.data()), runs.data(), b->width,
                                line);
            // Raised after the line has gone into the tiles, so the count covers finished lines.
            b->lines_done = line + 1;
            // The fraction is cut off, not rounded: the first of 200 lines gives 0.5 and reports
            // 0, and the last gives 100. Reporting on change alone keeps it to at most 101
            // callbacks, however many lines there are.
            const auto percent = static_cast<uint8_t>(static_cast<float>(line + 1) /
                                                      static_cast<float>(b->lines) * 100.0f);
            if (percent != last_percent) {
                last_percent = percent;
                if (auto f = reinterpret_cast<ProgressCallback>(ksm3d_callback(2)))
                    f(view, percent);
            }
        }
    }
    view->processing_stop = 0;
    if (vds) {
        // The histograms are copied while the dataset is still open, since closing it ends access
        // to them through vds.
        job->histograms = vds_get_histograms_copy(vds);
        vds_close(&vds);
    }
    // The running flag is cleared before the completion is posted, so that the completion of
    // the newest job always sees the thread ended.
    auto post = reinterpret_cast<PostCallback>(ksm3d_callback(7));
    std::atomic_thread_fence(std::memory_order_seq_cst);
    view->processing_running = 0;
    // Posting hands the job over: complete() joins this thread and frees the job, so nothing here
    // may touch it afterwards.
    if (post)
        post(&complete, job);
}

// Messages leave through *error as heap copies, so that a caller can free() them whichever branch
// made them.
char *text(const char *t) {
    return strdup(t);
}

} // namespace

// The lines come from calloc and the array from new[], hence the two ways of freeing. The record
// itself is part of the view and stays. Zeroing the count and width makes the next
// ksm3d_proc_alg_go allocate afresh, and makes a second call here harmless.
int ksm3d_free_surfbufs(KSM3d_surfbufs *b) {
    for (int k = 0; k < b->count; ++k) {
        free(b->entries[k].colour);
        free(b->entries[k].heights);
    }
    delete[] b->entries;
    b->entries = nullptr;
    b->count = 0;
    b->allocated_width = 0;
    return 0;
}

// A replaceable starter. Whatever is put here must return a thread that runs the body or throw
// std::system_error, the one exception that ksm3d_proc_alg_go catches and turns into an error
// text.
std::thread (*ksm3d_start_processing_thread)(std::function<void()> body) =
    [](std::function<void()> body) { return std::thread(std::move(body)); };

// Returns once the thread has cleared processing_running, looking every 10 ms. The completion may
// still be queued at that point: view->job is left as it is, and complete() frees the job when it
// is delivered.
void ksm3d_proc_alg_stop(KSM3d_view *view) {
    if (!view || !view->processing_running)
        return;
    // A level-of-detail pass that holds the current tile's images locked is given up and lets
    // them go: the thread that fills the tiles would otherwise wait on them for ever.
    if (mri *m = ksm3d_surface(view); m && m->current_tile && m->current_tile->images_locked) {
        m->abandoned = 1;
        lod_unlock_tile_images(m->current_tile, 0);
    }
    view->processing_stop = 1;
    // The thread may be waiting for the GUI thread to refill the pool of cross-thread events that
    // its progress and completion are posted with: the wait lets those events through.
    while (view->processing_running) {
        ksm_gui_add_events();
        ksm_usleep(10000);
    }
}

// Returns 0 once the thread is started, or 1 with a text in *error. The order matters: the old
// thread is stopped, its surface freed, the algorithm copied and measured, the line buffers sized,
// the new surface built, and the thread started last.
int ksm3d_proc_alg_go(KSM3d_view *view, char **error) {
    // -1 for not yet tried, then 1 or 0. The engine is initialised once per process, and a failure
    // is remembered: each later call prints the engine's text to the error stream and returns 1
    // with a null *error.
    static int initialised = -1;
    if (initialised < 0)
        initialised = PE_initialise(progname ? progname : "ksm3d") == 0;
    if (!initialised) {
        fprintf(ksm_ReturnStdErr(), "%s: %s\n", progname ? progname : "ksm3d", KSS_error_text());
        *error = nullptr;
        return 1;
    }
    if (!view || !view->algorithm) {
        *error = text("RealTime PE INIT: Algorithm not found.\n");
        return 1;
    }
    // The old thread writes into the tiles and line buffers, so it has to end before the surface
    // is freed on the next line.
    ksm3d_proc_alg_stop(view);
    ksm3d_free_mri(view);
    auto *job = new Job;
    job->view = view;
    job->buffers = &view->surfbufs;
    // The thread works on a copy, so that edits to the view's algorithm during the run do not
    // reach it. The flags set below likewise stay out of the view's algorithm.
    cp_algorithm_all(&job->algorithm, view->algorithm);
    Algorithm *a = job->algorithm;
    a->CalcHistograms = 1;
    a->Colour24Flag = 1;
    a->ProcessVectors = ProcessVectors_MergeWithRaster;
    view->surfbufs.started = 1;
    clone_transform_ids(a, view->algorithm);
    // The view's algorithm and the copy go through the same numbering, because complete() later
    // matches their surfaces by buffer_id.
    ksm3d_number_surfaces(view->algorithm);
    const int shown = ksm3d_number_surfaces(a);
    vds_setup_alg_for_de(a);
    KSM3d_surfbufs *b = &view->surfbufs;
    // The line buffers are kept from run to run while the surface count and the width are
    // unchanged. Each line has one spare element, so a width of 1024 takes 4100 bytes, and a width
    // of 0 does not ask for an empty block, whose null result would pass for a lack of memory.
    if (b->count != shown || b->allocated_width != a->OutputWidth) {
        ksm3d_free_surfbufs(b);
        b->entries = new KSM3d_surfbuf_entry[shown > 0 ? shown : 1];
        b->count = shown;
        for (int k = 0; k < shown; ++k) {
            b->entries[k].colour =
                static_cast<uint32_t *>(calloc(static_cast<size_t>(a->OutputWidth) + 1, 4));
            b->entries[k].heights =
                static_cast<float *>(calloc(static_cast<size_t>(a->OutputWidth) + 1, 4));
            if (!b->entries[k].colour || !b->entries[k].heights) {
                ksm3d_free_surfbufs(b);
                *error = text("Process Error - Out of memory.\nThis is most likely caused by "
                              "insufficient virtual memory or a swap file on a full disk "
                              "partition, or by selecting a Terrain Detail too high for this "
                              "machines configuration.");
                free_job(job);
                return 1;
            }
        }
    }
    b->width = a->OutputWidth;
    b->lines = a->OutputHeight;
    b->allocated_width = a->OutputWidth;
    if (first_active_stream_in_alg(a) == nullptr || shown == 0) {
        *error = text("Process Error - No active layer\nThere are no valid layers enabled");
        free_job(job);
        return 1;
    }
    // Without a usable host rectangle the longer output side is taken: 600 for an output of 600 x
    // 400.
    b->grid_side = view->host_rect[2];
    if (b->grid_side <= 0)
        b->grid_side = std::max(a->OutputWidth, a->OutputHeight);
    Algorithm *va = view->algorithm;
    const uint8_t *bg = va->BackGroundColour;
    const double dpi[2] = {va->DotsPerInchAcross, va->DotsPerInchDown};
    // Built before the thread starts, because run() places its first line straight into these
    // tiles. The background is packed with its first byte lowest: 1, 2, 3 becomes 0x030201.
    ksm3d_create_mri(nullptr, nullptr, nullptr, va,
                     static_cast<uint32_t>(bg[0] | bg[1] << 8 | bg[2] << 16), b, dpi, dpi, view,
                     view->config);
    // Set before the thread exists. A short run could otherwise clear processing_running before it
    // was set here, and a later ksm3d_proc_alg_stop would wait for ever on a thread that had
    // ended.
    view->job = job;
    view->processing_running = 1;
    view->processing_stop = 0;
    try {
        job->thread = ksm3d_start_processing_thread([job] { run(job); });
    } catch (const std::system_error &failure) {
        // No thread will clear the flag or post a completion, so both are undone here and the job
        // is freed directly.
        view->processing_running = 0;
        view->job = nullptr;
        free_job(job);
        call(3, view);
        char message[4096] = "3D PE INIT: Thread spawn failed.  \n";
        errno = failure.code().value();
        append_system_error(message, sizeof message);
        *error = text(message);
        return 1;
    }
    call(4, view);
    return 0;
}

namespace {

// Shared by every view. It holds the text of the last failed ksm3d_gen_tile_data; a success does
// not clear it, so it means something just after a false return.
std::string pending_error;

// A tile with nothing to show is flat at height 0 and gets no buffers allocated.
void empty_tile(mri_tile *t) {
    t->image->min_height = t->image->max_height = 0;
    ksm3d_setup_tile_cpoints(t);
}

// One dot per tile with a new line after 41, or in bulk one dot per ten tiles: dots fall at tiles
// 10 to 400, and tile 401 ends the line of 40 and restarts the count.
void status_dot(mri *m, bool bulk) {
    if (!m->status)
        return;
    ++m->dots;
    if (!bulk) {
        m->status(".");
        if (m->dots >= 41) {
            m->status("\n");
            m->dots = 0;
        }
    } else {
        if (m->dots % 10 == 0)
            m->status(".");
        if (m->dots >= 401) {
            m->status("\n");
            m->dots = 0;
        }
    }
}

// The algorithm cut down to the one surface being drawn, without its vector-dataset layers.
void keep_one_surface(Algorithm *a, unsigned index) {
    // The index counts just the surfaces that are switched on: with on, off, on, index 1 is the
    // third. If none matches, the first surface of all is kept.
    Surface *kept = nullptr;
    unsigned k = 0;
    for (Surface *s = a->surfaces; s; s = s->next)
        if (!s->TurnedOff && k++ == index)
            kept = s;
    if (!kept)
        for (Surface *s = a->surfaces; s && !kept; s = s->next)
            kept = s;
    for (Surface *s = a->surfaces; s;) {
        Surface *next = s->next;
        if (s != kept)
            ef_surface(s);
        s = next;
    }
    a->surfaces = kept;
    if (!kept)
        return;
    // Its neighbours have just been freed, so both links must be cut.
    kept->previous = kept->next = nullptr;
    a->current_surface = kept;
    // Walking by the address of each link lets the first layer be removed like any other. A
    // removed layer is detached before it is freed, so the release cannot follow its link into the
    // layers that stay.
    Stream **link = &kept->streams;
    while (*link) {
        Stream *l = *link;
        if (l->FilterProgramName && KSS_strcasecmp(l->FilterProgramName, "ksmps_ksvec") == 0) {
            *link = l->next;
            if (*link)
                (*link)->previous = l->previous;
            l->next = nullptr;
            ef_stream(l);
        } else {
            link = &l->next;
        }
    }
    // A surface left without layers is marked off, which ksm3d_gen_tile_data checks in order to
    // treat the tile as empty.
    if (!kept->streams)
        kept->TurnedOff = 1;
    // The current layer may be one of those just freed, so its pointer is compared with the
    // remaining ones and not followed.
    bool ours = false;
    for (Stream *l = kept->streams; l; l = l->next)
        ours |= l == a->current_layer;
    if (!ours)
        a->current_layer = kept->streams;
}

} // namespace

const char *ksm3d_pending_error() {
    return pending_error.c_str();
}

// Fills one tile by opening a cut-down copy of the view's algorithm over the tile's extents alone.
// True means the tile is settled, which includes a tile with no data; false means a failure, with
// the text in pending_error.
bool ksm3d_gen_tile_data(mri *m, mri_tile *t, uint8_t bulk) {
    mri_image *im = t->image;
    KSM3d_view *view = m->owner;
    double xe = 0, ye = 0, tx = 0, ty = 0;
    if (!m->grid_header || !im ||
        cvt_header_coord_to_cell(m->grid_header, &m->data_corners[2], &xe, &ye) != 0 ||
        cvt_header_coord_to_cell(m->grid_header, &im->corners[0], &tx, &ty) != 0) {
        ksm3d_setup_tile_cpoints(t);
        return true;
    }
    // Whole sample positions, rounded so that a conversion's last digit loses no row or column.
    xe = std::floor(xe + 0.5 + 0.5), ye = std::floor(ye + 0.5 + 0.5);
    // Positions half a cell in, and those a last digit short, land on the same whole number: 31.5
    // and 31.4999999 both give 32. The tile's corner and the data's end are rounded alike, so
    // their difference is a count of samples.
    tx = std::floor(tx + 0.5 + 0.5), ty = std::floor(ty + 0.5 + 0.5);
    if (tx > xe || ty > ye) {
        ksm3d_setup_tile_cpoints(t);
        return true;
    }
    status_dot(m, bulk != 0);
    const int side = static_cast<int>(im->width);
    // How much of the tile holds data. With a side of 33, a tile starting at 65 and data ending at
    // 80, 15 columns are covered; the same figures downwards leave 18 rows without data.
    const int columns = tx + side <= xe ? side : static_cast<int>(xe - tx);
    const int rows_without = ty + side <= ye ? 0 : side - static_cast<int>(ye - ty);
    Algorithm *a = nullptr;
    if (!view || !view->algorithm || cp_algorithm(&a, view->algorithm) != 0 || !a) {
        pending_error = "3D PE: the algorithm could not be copied.";
        return false;
    }
    keep_one_surface(a, m->current_surface);
    // The 3-D mode is set for the setup call alone. It is cleared before the open below, as an
    // algorithm opened with a 3-D view mode is taken by the off-screen renderer instead of being
    // read as plain raster.
    a->ViewMode = ViewMode_Perspective3D;
    vds_setup_alg_for_de(a);
    a->ViewMode = 0;
    if (!a->surfaces || (a->surfaces->TurnedOff && !a->surfaces->next)) {
        ef_algorithm(a);
        empty_tile(t);
        return true;
    }
    // The canvas takes the page's or the algorithm's whole extents, and must do so before the
    // corners are overwritten with those of the tile.
    const bool page = a->pagesize.PageConstraint != PageConstraint_None;
    a->CanvasTopLeft = page ? a->pagesize.PageExtents.TopLeftCorner : a->TopLeftCorner;
    a->CanvasBottomRight = page ? a->pagesize.PageExtents.BottomRightCorner : a->BottomRightCorner;
    a->AdjustedBottomRight = a->CanvasBottomRight;
    a->TopLeftCorner = im->corners[0];
    a->BottomRightCorner = im->corners[2];
    // Neighbouring tiles share their edge samples, so they advance by one less than the width:
    // column 2 of tiles 33 wide starts at 64.
    a->XOffset = static_cast<int32_t>((im->width - 1) * t->column);
    a->YOffset = static_cast<int32_t>((im->height - 1) * t->row);
    a->OutputWidth = static_cast<int32_t>(im->width);
    a->OutputHeight = static_cast<int32_t>(im->height);
    char *error = nullptr;
    VDataset *vds = vds_open_alg_ms_rgbh(a, &error);
    if (!vds) {
        const std::string text = error ? error : "";
        free(error);
        ef_algorithm(a);
        // This one engine message means that no layer is visible here, which is an empty tile and
        // not a failure.
        if (text.find("Nothing to output to dataset - all overlays off or invisible") !=
            std::string::npos) {
            empty_tile(t);
            return true;
        }
        pending_error = text;
        return false;
    }
    free(error);
    const size_t bytes = static_cast<size_t>(side) * side * 4;
    if (!im->heights)
        im->heights = ksm_bufman_calloc(static_cast<int32_t>(bytes));
    if (!im->colour)
        im->colour = ksm_bufman_calloc(static_cast<int32_t>(bytes));
    // Both buffers stay locked while their addresses are in use, so each way out from here has to
    // unlock both.
    ksm_bufman_lock(im->heights);
    ksm_bufman_lock(im->colour);
    // The buffers may hold an earlier filling. Rows that are not read, or that follow an early end
    // of the data, must be zero so that their alpha is 0.
    memset(im->heights->address, 0, bytes);
    memset(im->colour->address, 0, bytes);
    float lo = FLT_MAX, hi = -FLT_MAX;
    auto *colour = static_cast<uint32_t *>(im->colour->address);
    auto *heights = static_cast<float *>(im->heights->address);
    RasterLineSeg *runs[2] = {nullptr, nullptr};
    for (int row = 0; row < side - rows_without; ++row) {
        uint32_t *c = colour + static_cast<size_t>(row) * side;
        float *h = heights + static_cast<size_t>(row) * side;
        void *cl[1] = {c}, *hl[1] = {h};
        const int rr = vds_read_to_ms_rgbh(vds, cl, hl, runs);
        if (rr == -1)
            break;
        if (rr != 0) { // the engine failed: the tile has no data to show
            const char *why = vds_error_text(vds);
            pending_error = why && *why ? why : "3D PE: the algorithm could not be read.";
            vds_close(&vds);
            ef_algorithm(a);
            ksm_bufman_unlock(im->colour);
            ksm_bufman_unlock(im->heights);
            return false;
        }
        // Makes room for alpha in the low byte. The colour 0x00112233 becomes 0x11223300, then
        // 0x112233FF where a run covers it, and after the byte swap it lies in memory as 11 22 33
        // FF: red, green, blue, alpha.
        for (int x = 0; x < side; ++x)
            c[x] <<= 8;
        for (const RasterLineSeg *r = runs[0]; r; r = r->next) {
            im->has_colour = 1;
            // Only the columns that hold data: those beyond keep alpha 0.
            for (int x = std::max(0, r->start_cell); x <= r->end_cell && x < columns; ++x) {
                c[x] |= 0xFF;
                lo = std::min(lo, h[x]);
                hi = std::max(hi, h[x]);
            }
        }
        swap_bytes(c, static_cast<size_t>(side), 4);
    }
    vds_close(&vds);
    ef_algorithm(a);
    ksm_bufman_unlock(im->colour);
    ksm_bufman_unlock(im->heights);
    // No sample was covered, so the limits still hold their starting values; the tile is given a
    // flat range.
    if (lo > hi)
        lo = hi = 0;
    im->min_height = lo;
    im->max_height = hi;
    ksm3d_setup_tile_cpoints(t);
    return true;
}
