// Virtual datasets: opening an algorithm in one of its output forms, reading its lines, errors
// during a read, histograms, closing; and plain datasets opened for line reading.

#include "kestrum/engine/vds.h"

#include "init_alg.h"
#include "pe_context.h"

#include "kestrum/engine/pe_rlseg.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/rlseg.h"
#include "kestrum/engine/transforms.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/transform.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

using namespace kestrum::engine;

namespace {

// Opens an algorithm as a handle whose lines are read one at a time, or puts a plain dataset
// behind the same handle type. The vds_open_alg functions differ mainly in the Form they give
// open_algorithm, which builds a node graph through init_alg or hands the work to the 3D hooks
// stored here. Reads of a graph run its root's line function under a guard, so an error deep
// inside can throw out of it and leave its text on the handle. vds_close tells the kinds apart by
// vds->raster, which only plain datasets set.
std::atomic<Pe3dOpenFn> g_open_3d{nullptr};
std::atomic<Pe3dReadFn> g_read_3d{nullptr};
std::atomic<Pe3dCloseFn> g_close_3d{nullptr};

// Held while vds_get_histograms rewrites the next links, which belong to the graph's own
// histograms and are shared by all callers.
ksm_mutex g_histogram_lock;

// What vds_open keeps for a dataset read through raster access alone.
struct PlainDataset {
    // vds->raster points at this member, so the struct must stay at one address until close_plain
    // deletes it.
    RasterHandle raster;
    // Counted from the start of the opened window, not from the start of the dataset.
    int32_t next_line;
    int32_t bands;
    RlsegLineFn segment_fn;
    unsigned char null_value[8];
    std::vector<RasterLineSeg *> segments; // the last line's, one list per band
    pe_context recycled{};                 // where those segments come from and go back to
};

PlainDataset *plain_of(VDataset *vds) {
    return static_cast<PlainDataset *>(vds->plain);
}

// What sets one output form apart from another. The shifts are in the order red, green, blue,
// height, so {16, 8, 0, 24} gives red 16 and height 24; the flags are copied to the context before
// the graph is built.
struct Form {
    int32_t shifts[4];
    uint8_t height_byte, to_buffers, to_pp_buffers, to_ms_rgbh;
};

// The context itself goes last, because it holds the heads of the segment and pool lists.
void free_context(pe_context *context) {
    release_segments(context);
    release_pool(context);
    safe_free(context);
}

void delete_registered_files(pe_context *context) {
    for (int32_t i = 0; i < context->delete_count; ++i) {
        const char *path = context->delete_paths[i];
        // A file that was never created, or was registered twice and is already gone, is passed
        // over quietly. A failed delete only gives a warning, and the remaining files are still
        // tried.
        if (path != nullptr && fileexists(path) && unlink(path) != 0) {
            std::fprintf(ksm_ReturnStdErr(), "WARNING: unable to delete temporary file %s\n", path);
            std::fflush(ksm_ReturnStdErr());
        }
        safe_free(context->delete_paths[i]);
    }
    safe_free(context->delete_paths);
    context->delete_paths = nullptr;
    context->delete_count = 0;
}

// A 3D context has no node graph, so only its handle is closed. Otherwise the nodes close before
// the temporary files are deleted, so that no node loses a file it still uses, and the context
// goes last because it holds the roots and the delete list.
void close_context(VDataset *vds) {
    pe_context *c = vds->context;
    if (c->is_3d) {
        if (Pe3dCloseFn close_3d = g_close_3d.load())
            close_3d(c->handle_3d);
        free_context(c);
        return;
    }
    for (funcnode *root : {c->raster_root, c->vector_root})
        walk_funcnodes(root, [](funcnode *n) { return n->close_fn ? n->close_fn(n) : 0; });
    close_engine_context(c);
    delete_registered_files(c);
    free_context(c);
}

VDataset *open_algorithm(Algorithm *algorithm, char **error, const Form &form,
                         VdsProgressFn progress, void *user_data) {
    if (error != nullptr)
        *error = nullptr;
    auto *vds = static_cast<VDataset *>(malloc_or_die(sizeof(VDataset)));
    // malloc_or_die returns cleared memory, so the roots, lists and error text start out null; the
    // close path and the reads rely on that.
    auto *c = static_cast<pe_context *>(malloc_or_die(sizeof(pe_context)));
    vds->context = c;
    vds->algorithm = algorithm;
    c->vds = vds;
    c->algorithm = algorithm;
    // The 3D hook is tried first for any view that is not planimetric. If no hook is set, or it
    // returns 0 without a text, the code falls through and draws the algorithm flat.
    if (algorithm != nullptr && algorithm->ViewMode != ViewMode_Planimetric2D) {
        if (Pe3dOpenFn open_3d = g_open_3d.load()) {
            char *text = nullptr;
            if (int handle = open_3d(algorithm, &text, progress, user_data)) {
                safe_free(text);
                c->is_3d = 1;
                c->handle_3d = handle;
                return vds;
            }
            // A failure with a reason fails the open: drawing the algorithm flat instead would
            // print or save a different picture from the one asked for.
            if (text != nullptr) {
                if (error != nullptr)
                    *error = text;
                else
                    safe_free(text);
                free_context(c);
                safe_free(vds);
                return nullptr;
            }
        }
    }
    // These have to be set before init_alg, since the graph depends on them: setup_streamnodes,
    // for one, picks cell types by to_ms_rgbh.
    c->height_byte = form.height_byte;
    c->to_buffers = form.to_buffers;
    c->to_pp_buffers = form.to_pp_buffers;
    c->to_ms_rgbh = form.to_ms_rgbh;
    c->progress = progress;
    c->user_data = user_data;
    vds->red_shift = form.shifts[0];
    vds->green_shift = form.shifts[1];
    vds->blue_shift = form.shifts[2];
    vds->height_shift = form.shifts[3];
    // The messages are copied before vds_close, which frees the context holding them. Closing here
    // also reaches nodes whose start_fn has not run, so a close_fn must cope with a node that was
    // never started.
    if (init_alg(c, algorithm) != 0) {
        if (error != nullptr)
            *error = strsave(c->messages);
        vds_close(&vds);
        return nullptr;
    }
    for (funcnode *root : {c->raster_root, c->vector_root})
        walk_funcnodes(root, [](funcnode *n) { return n->start_fn ? n->start_fn(n) : 0; });
    return vds;
}

// Runs a root's line function under the context's guard: 1 when the read was abandoned.
int read_root(pe_context *c, funcnode *root, void *a, void *b, void *d) {
    // A missing root gives -1, the same result read_plain gives after its last line.
    if (root == nullptr)
        return -1;
    int result = 0;
    // vds_abort_read throws only while the context has a guard, so line functions have to be
    // called from inside guarded.
    if (guarded(
            c, [&] { return root->line_fn(root, a, b, d); }, &result) != 0)
        return 1;
    return result;
}

int read_plain(VDataset *vds, void **buffers, RasterLineSeg **segments) {
    PlainDataset *p = plain_of(vds);
    RasterHandle &r = p->raster;
    if (p->next_line >= r.nr_lines)
        return -1;
    for (RasterLineSeg *&s : p->segments)
        pe_free_rlsegs(&p->recycled, &s);
    int rc = r.read_lines(&r, buffers, r.first_line_nr + p->next_line, 1);
    if (rc != 0) {
        safe_free(vds->error_text);
        vds->error_text = strsave(KSS_error_text());
        return 1;
    }
    // Advanced only after a successful read, so a call after a failure tries the same line again.
    ++p->next_line;
    if (segments != nullptr)
        for (int32_t b = 0; b < p->bands; ++b) {
            // Without a segment function for the cell type, the caller gets null lists.
            if (p->segment_fn != nullptr)
                p->segment_fn(&p->recycled, buffers[b], r.nr_cells, p->null_value, &p->segments[b],
                              pe_create_rlseg_fn);
            segments[b] = p->segments[b];
        }
    return 0;
}

// release_segments frees the spare and the live segments alike, so lists still held by a caller
// end here. vds->raster points into the deleted struct and is therefore cleared too.
void close_plain(VDataset *vds) {
    PlainDataset *p = plain_of(vds);
    ec_raster(&p->raster);
    release_segments(&p->recycled);
    delete p;
    vds->raster = nullptr;
    vds->plain = nullptr;
}

[[noreturn]] void abandon(pe_context *context) {
    context->aborted = 1;
    throw Abort{};
}

// The message (at most 2048 bytes, with the system's error text when asked) becomes the handle's
// error text, and the read is abandoned.
void processing_error(pe_context *context, bool system, const char *format, va_list args) {
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    if (system)
        append_system_error(text, sizeof text);
    // The text replaces any earlier one on the handle, where vds_error_text finds it after the
    // read has returned 1.
    VDataset *vds = context ? context->vds : nullptr;
    if (vds != nullptr) {
        safe_free(vds->error_text);
        vds->error_text = strsave(text);
    }
    vds_abort_read(context);
}

} // namespace

extern "C" {

VDataset *vds_open_alg_towin(Algorithm *algorithm, char **error, int32_t red_shift,
                             int32_t green_shift, int32_t blue_shift, VdsProgressFn progress,
                             void *user_data) {
    return open_algorithm(algorithm, error,
                          Form{{red_shift, green_shift, blue_shift, 0}, 0, 0, 0, 0}, progress,
                          user_data);
}

VDataset *vds_open_alg_rgbh(Algorithm *algorithm, char **error) {
    return open_algorithm(algorithm, error, Form{{16, 8, 0, 24}, 1, 0, 0, 0}, nullptr, nullptr);
}

// The view is planimetric during the open, which keeps open_algorithm out of its 3D branch, and is
// put back afterwards even if the open fails. The height shift is 0 because heights go to lines of
// their own in vds_read_to_ms_rgbh.
VDataset *vds_open_alg_ms_rgbh(Algorithm *algorithm, char **error) {
    if (algorithm == nullptr)
        return open_algorithm(algorithm, error, Form{{16, 8, 0, 0}, 1, 0, 0, 1}, nullptr, nullptr);
    const int32_t view = algorithm->ViewMode;
    algorithm->ViewMode = ViewMode_Planimetric2D;
    algorithm->ProcessVectors = ProcessVectors_MergeWithRaster;
    VDataset *vds =
        open_algorithm(algorithm, error, Form{{16, 8, 0, 0}, 1, 0, 0, 1}, nullptr, nullptr);
    algorithm->ViewMode = view;
    return vds;
}

// Surfaces are switched to ColorMode_DATASET only while the graph is built, which makes null_of
// choose the algorithm's NullValue. The saved modes go back in list order, also after a failed
// open.
VDataset *vds_open_alg_tods(Algorithm *algorithm, char **error, VdsProgressFn progress,
                            void *user_data) {
    std::vector<int32_t> modes;
    for (Surface *s = algorithm ? algorithm->surfaces : nullptr; s != nullptr; s = s->next) {
        modes.push_back(s->ColorMode);
        s->ColorMode = ColorMode_DATASET;
    }
    VDataset *vds =
        open_algorithm(algorithm, error, Form{{0, 0, 0, 0}, 0, 0, 0, 0}, progress, user_data);
    size_t i = 0;
    for (Surface *s = algorithm ? algorithm->surfaces : nullptr; s != nullptr; s = s->next)
        s->ColorMode = modes[i++];
    return vds;
}

VDataset *vds_open_alg_tobuffers(Algorithm *algorithm, char **error, VdsProgressFn progress,
                                 void *user_data) {
    return open_algorithm(algorithm, error, Form{{0, 0, 0, 0}, 1, 1, 0, 0}, progress, user_data);
}

VDataset *vds_open_alg_toppbuffers(Algorithm *algorithm, char **error, VdsProgressFn progress,
                                   void *user_data) {
    return open_algorithm(algorithm, error, Form{{0, 0, 0, 0}, 1, 1, 1, 0}, progress, user_data);
}

VDataset *vds_open(DatasetHeader *header, int32_t first_line, int32_t lines, int32_t first_cell,
                   int32_t cells, char **bands, int32_t band_count, char **error) {
    if (error != nullptr)
        *error = nullptr;
    if (header != nullptr && header->algorithm != nullptr) {
        std::vector<int32_t> list(static_cast<size_t>(band_count > 0 ? band_count : 0));
        // Band names of a virtual dataset are numbers from 1, while vds_vopen gets them from 0:
        // "3" becomes 2. A missing name, or one that is not a number, becomes -1.
        for (size_t i = 0; i < list.size(); ++i)
            list[i] = (bands && bands[i] ? atoi(bands[i]) : 0) - 1;
        return vds_vopen(header, first_line, lines, first_cell, cells, list.data(), band_count,
                         error);
    }
    // Made with new because it holds a vector, so it must go with delete and not with safe_free.
    auto *p = new PlainDataset{};
    int rc =
        eo_raster(&p->raster, header, first_line, lines, first_cell, cells, 1, band_count, bands);
    if (rc != 0) {
        // Copied before ec_raster runs, so that the clean-up cannot change the reason the caller
        // sees.
        if (error != nullptr)
            *error = strsave(KSS_error_text());
        ec_raster(&p->raster);
        delete p;
        return nullptr;
    }
    p->bands = p->raster.nr_bands;
    p->segments.assign(static_cast<size_t>(p->bands), nullptr);
    const RasterInfo &r = header->rasterinfo;
    get_setup_rlsegs_info(r.CellType, r.null_value_set, r.NullCellValue, &p->segment_fn,
                          p->null_value);
    // The context of a plain handle stays null, which is why the buffer reads return 1 for it and
    // vds_get_histograms returns null.
    auto *vds = static_cast<VDataset *>(malloc_or_die(sizeof(VDataset)));
    vds->raster = &p->raster;
    vds->plain = p;
    return vds;
}

int vds_read(VDataset *vds, void **buffers, RasterLineSeg **segments, int32_t vector) {
    if (vds == nullptr)
        return 1;
    // Plain datasets have no vector part, so a vector read reports the end at once.
    if (vds->raster != nullptr)
        return vector ? -1 : read_plain(vds, buffers, segments);
    pe_context *c = vds->context;
    if (c->is_3d) {
        Pe3dReadFn read_3d = g_read_3d.load();
        if (read_3d == nullptr)
            return 1;
        char *text = nullptr;
        int r = read_3d(c->handle_3d, &text, buffers, segments, vector);
        // The handle takes over the hook's text. Any result other than 0 replaces the earlier
        // error text, with an empty string if the hook gave none.
        if (r != 0) {
            safe_free(vds->error_text);
            vds->error_text = text ? text : strsave("");
        } else {
            safe_free(text);
        }
        return r;
    }
    return read_root(c, vector ? c->vector_root : c->raster_root, buffers, segments, nullptr);
}

// The line function receives untyped pointers, so the handle must have been opened in the form
// that matches this read. On a 3D handle the root is null and the result is -1.
int vds_read_tobuffers(VDataset *vds, void **buffers) {
    if (vds == nullptr || vds->context == nullptr)
        return 1;
    return read_root(vds->context, vds->context->raster_root, buffers, nullptr, nullptr);
}

int vds_read_toppbuffers(VDataset *vds, void **buffers, void **run_lists) {
    if (vds == nullptr || vds->context == nullptr)
        return 1;
    return read_root(vds->context, vds->context->raster_root, buffers, run_lists, nullptr);
}

int vds_read_to_ms_rgbh(VDataset *vds, void **rgb_lines, void **height_lines,
                        RasterLineSeg **segments) {
    if (vds == nullptr || vds->context == nullptr)
        return 1;
    return read_root(vds->context, vds->context->raster_root, rgb_lines, height_lines, segments);
}

// The text belongs to the handle: it is lost at the next error or at vds_close, so a caller that
// needs it longer must copy it.
const char *vds_error_text(const VDataset *vds) {
    return vds ? vds->error_text : nullptr;
}

void vds_close(VDataset **vds) {
    if (vds == nullptr || *vds == nullptr)
        return;
    VDataset *v = *vds;
    if (v->raster != nullptr)
        close_plain(v);
    else if (v->context != nullptr)
        close_context(v);
    // An owned algorithm is freed only after the context is closed, because the context and its
    // nodes refer to it.
    if (v->owns_algorithm)
        ef_algorithm(v->algorithm);
    safe_free(v->error_text);
    safe_free(v);
    *vds = nullptr;
}

// Inside a guard this throws and does not return, so code after a call to it does not run.
void vds_abort_read(pe_context *context) {
    if (context != nullptr && context->guard)
        abandon(context);
    kss_error::internal_error("A virtual dataset read was abandoned outside an open or a read");
}

void vds_processing_error(pe_context *context, const char *format, ...) {
    va_list args;
    va_start(args, format);
    processing_error(context, false, format, args);
    va_end(args);
}

void vds_processing_system_error(pe_context *context, const char *format, ...) {
    va_list args;
    va_start(args, format);
    processing_error(context, true, format, args);
    va_end(args);
}

// Returns the graph's own histograms, not copies, chained in the order collect_hist meets them.
// Each call rebuilds the links, and the caller must not free the list.
Histogram *vds_get_histograms(VDataset *vds) {
    if (vds == nullptr || vds->context == nullptr)
        return nullptr;
    ksm_mutex_begin(&g_histogram_lock);
    std::vector<Histogram *> found;
    collect_hist(
        vds->context->raster_root,
        [](Histogram *h, void *user) {
            static_cast<std::vector<Histogram *> *>(user)->push_back(h);
        },
        &found);
    for (size_t i = 0; i < found.size(); ++i)
        found[i]->next = i + 1 < found.size() ? found[i + 1] : nullptr;
    ksm_mutex_end(&g_histogram_lock);
    return found.empty() ? nullptr : found.front();
}

Histogram *vds_get_histograms_copy(VDataset *vds) {
    Histogram *head = nullptr, **tail = &head;
    for (Histogram *h = vds_get_histograms(vds); h != nullptr; h = h->next) {
        // Clearing next ends the new list at this copy until another one is hung on it; tail then
        // points at that link, which keeps the original order.
        cp_histogram(tail, h);
        (*tail)->next = nullptr;
        tail = &(*tail)->next;
    }
    return head;
}

// Keeps its own copy of the path, so the caller's string may go away. The file is deleted when the
// handle closes, after the nodes have closed.
void register_file_to_delete_on_close(pe_context *context, const char *path) {
    if (context == nullptr || path == nullptr)
        return;
    context->delete_paths = static_cast<char **>(realloc_or_die(
        context->delete_paths,
        static_cast<uint32_t>(sizeof(char *)) * static_cast<uint32_t>(context->delete_count + 1)));
    context->delete_paths[context->delete_count++] = strsave(path);
}

// With null hooks open_algorithm draws every view flat, and vds_read returns 1 for a handle
// already opened in 3D.
void pe_init_3d_func_ptrs(Pe3dOpenFn open, Pe3dReadFn read, Pe3dCloseFn close) {
    g_open_3d.store(open);
    g_read_3d.store(read);
    g_close_3d.store(close);
}

} // extern "C"
