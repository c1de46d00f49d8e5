// Off-screen rendering of 3-D views for the processing engine: an algorithm opened as a virtual
// dataset with a 3-D view mode is drawn by a view without a window, one square render tile at a
// time, each tile's part of the whole view's projection narrowed into a T x T framebuffer, and
// given back to the engine line by line.
#include "pe_render.h"
#include "surface.h"

#include "ksm3d_pe/ksm3d_pe.h"
#include "wgl/wgl.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/system_info.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/d3info.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

namespace {

// What an abandoned operation throws to its entry point.
struct Abandoned {};

// Atomic because status() reads it without taking pe_mutex while the setter may exchange it.
std::atomic<ksm3d_status_func> status_func{nullptr};
bool registered = false;
// The size computed last, for whichever record; it is 32 until a first record is opened.
int32_t current_tile_size = 32;
// Zero means not worked out yet.
uint64_t memory_limit = 0;
// Open records by handle. The map's records are deleted by ksm3d_pe_close_alg.
std::map<int, KSM3d_pe_render *> records;
int next_handle = 1;
// The record opened last. Closing it leaves null here, even when older records are still open.
KSM3d_pe_render *newest = nullptr;
// The record whose operation runs now (under pe_mutex) and how deep the operations nest.
KSM3d_pe_render *active = nullptr;
int active_depth = 0;

// pe_mutex for the life of an operation; the record is the active one meanwhile.
class Operation {
  public:
    // The previous record is kept so that an operation inside another one gives the outer record
    // back when it ends.
    explicit Operation(KSM3d_pe_render *record) {
        ksm_mutex_begin(&pe_mutex);
        saved_ = active;
        active = record;
        ++active_depth;
    }
    // The active record is restored before the mutex is released, so another thread can't see this
    // operation's record as its own.
    ~Operation() {
        --active_depth;
        active = saved_;
        ksm_mutex_end(&pe_mutex);
    }
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

  private:
    KSM3d_pe_render *saved_;
};

void status(const char *format, ...) __attribute__((format(printf, 1, 2)));
void status(const char *format, ...) {
    // One load into a local: the function tested is the one called, even if the setter changes it
    // in between.
    ksm3d_status_func f = status_func.load();
    if (!f)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished line goes through "%s", so a percent sign in it isn't read as a format again.
    // Text beyond 511 characters is cut.
    f("%s", line);
}

void tile_status(const char *text) {
    status("%s", text);
}

// The text handed to the engine's out-parameter (or dropped when it has none).
void hand_over(const std::string &text, char **error) {
    if (error)
        *error = strsave(text.c_str());
}

// Has the signature of the grid's release callback. The cast needs the node to be at the very
// start of KSM3d_pe_tile. Null pixels mark the tile as not drawn, so render_tile would draw it
// afresh.
void release_pixels(TileGrid *, tilenode *node) {
    auto *t = reinterpret_cast<KSM3d_pe_tile *>(node);
    free(t->pixels);
    t->pixels = nullptr;
}

KSM3d_pe_tile *tile_at(KSM3d_pe_render *r, int column, int row_from_bottom) {
    // The lookup gets the address of a local copy, so it can't move the grid's own first pointer.
    tilenode *start = r->grid.first;
    return reinterpret_cast<KSM3d_pe_tile *>(
        KSMTileFromXYIndex(&start, column, r->tiles_down - 1 - row_from_bottom));
}

void compute_tile_size(KSM3d_pe_render *r) {
    r->tile_size = ksm3d_pe_calc_tile_size(r->strip_width, r->strip_height, r->config,
                                           ksm3d_pe_memory_limit());
    current_tile_size = r->tile_size;
}

// The surface's memory in bytes for a grid of side m with `tiles` tiles of s samples a side.
uint64_t surface_need(int m, int s, int surfaces) {
    // A tile of one sample has no interval to divide by.
    if (s < 2)
        return 0;
    const uint64_t n = static_cast<uint64_t>(std::max(0, m - 1) / (s - 1));
    const uint64_t ss = static_cast<uint64_t>(s) * static_cast<uint64_t>(s);
    const uint64_t rows =
        static_cast<uint64_t>(std::max(0, m - 1)) * n / static_cast<uint64_t>(s - 1);
    return 8 * ((2 * n + 3) * ss + 66 * static_cast<uint64_t>(surfaces) * rows);
}

// Also cleans up an open abandoned half-way, so the steps test what was made. The view goes first
// because it points to the configuration and the algorithm, which are freed after it.
void close_record(KSM3d_pe_render *r) {
    status("\nFinished Processing Output\n");
    if (r->view) {
        ksm3d_free_mri(r->view);
        ksm3d_destroy_grafix(r->view);
        delete r->view;
        r->view = nullptr;
    }
    // The grid may be destroyed only if its creation succeeded; before that its contents mean
    // nothing.
    if (r->grid_made)
        KSM_destroy_tiles(&r->grid);
    r->grid_made = 0;
    ksm3d_free_config(r->config);
    r->config = nullptr;
    for (const std::string &path : r->temporary_files)
        if (access(path.c_str(), F_OK) == 0)
            unlink(path.c_str());
    if (r->algorithm)
        ef_algorithm(r->algorithm);
    r->algorithm = nullptr;
}

// The view of the copy at the terrain detail that fits in memory (steps of the open after the
// tile grid).
void build_view(KSM3d_pe_render *r) {
    Algorithm *a = r->algorithm;
    auto *view = new KSM3d_view;
    // Stored in the record at once, so that close_record finds the view if a later step abandons
    // the open.
    r->view = view;
    view->config = r->config;
    view->algorithm = a;
    view->pe_tile = r->tile_size;
    // The view has the size of the whole output, not of a tile; render_tile narrows it later.
    if (!ksm3d_create_grafix(nullptr, nullptr, view, 0, 0, r->total_width, r->total_height, 0, 0))
        ksm3d_pe_abandon(ksm3d_pe_context_failure());
    const uint8_t *bg = a->BackGroundColour;
    glClearColor(bg[0] / 255.0f, bg[1] / 255.0f, bg[2] / 255.0f, 0);
    ksm3d_d3info_from_alg(view, a);

    // The terrain detail: the largest grid whose surface fits a quarter of the free memory.
    const int s3 = ksm3d_tile_size(r->config);
    const uint64_t budget = ksm_availmem() / 4;
    int w = 0, h = 0, d = 0;
    if (!ksm3d_calc_max_alg_size(a, r->config, view, &w, &h, &d))
        ksm3d_pe_abandon(std::string("3D PE: ") + KSS_error_text());
    if (view->draw_mode == DrawMode_WireframeHV) {
        // Wireframe draws only a share of the detail: 200 at 50 percent becomes 100, and never
        // less than 1.
        d = std::max(1, static_cast<int>(d * a->threed.WirePercentage / 100));
        ksm3d_calc_alg_size(a, r->config, view, &w, &h, &d);
    }
    const int surfaces = ksm3d_number_surfaces(a);
    // Detail drops one step at a time and the grid sides are recalculated from it. At a detail of
    // 2 the loop ends even if the surface is still over the budget.
    while (surface_need(std::max(w, h), s3, surfaces) > budget && d > 2) {
        --d;
        ksm3d_calc_alg_size(a, r->config, view, &w, &h, &d);
    }
    const int m = std::max(w, h);

    // The copy fitted to the surface grid.
    const double given[2] = {a->DotsPerInchAcross, a->DotsPerInchDown};
    // The resolution shrinks with the image so that its extent in inches stays the same: an output
    // of 4000 by 3000 on a grid of 1000 gives f = 0.25, and 300 dots per inch become 75.
    const double f = static_cast<double>(m) / std::max(r->total_width, r->total_height);
    const double fitted[2] = {given[0] * f, given[1] * f};
    const int32_t mode = a->ViewMode;
    // The copy is planimetric only while its extents are fitted; the true mode is put back before
    // the surface is made.
    a->ViewMode = ViewMode_Planimetric2D;
    ksm_rethink_alg(a, m, m, fitted[0], fitted[1]);
    a->EnforceAspect = 1;
    adjust_for_aspect(a, fitted[0], fitted[1]);
    a->ViewMode = mode;

    view->surfbufs.grid_side = m;
    ksm3d_create_mri(nullptr, nullptr, nullptr, a,
                     static_cast<uint32_t>(bg[0] | bg[1] << 8 | bg[2] << 16), &view->surfbufs,
                     given, fitted, view, r->config);
    if (mode == ViewMode_Flythrough)
        ksm3d_to_flythru(view);
    else
        ksm3d_from_flythru(view);
    // Cleared only now, after the mode has chosen between flight and normal view through its local
    // copy.
    a->ViewMode = 0;
    mri *surface = ksm3d_surface(view);
    if (surface) {
        surface->status = tile_status;
        // The count lives on in the record; ksm3d_pe_read_line copies it back after a line.
        surface->dots = r->dots;
    }
    // The whole view's camera, set once: every tile narrows it.
    ksm3d_apply_requests(view);
    setProjView(1, view);
    // Rows are numbered from the bottom as in OpenGL, and the first line delivered is the top one.
    r->next_row = r->total_height - 1;
    for (Surface *s = a->surfaces; s; s = s->next)
        if (s->buffer_id > 0 && !s->TurnedOff)
            ksm3d_create_vectors_ksv(view, a, static_cast<unsigned>(s->buffer_id));
}

// Draws the whole scene through the tile's part of the projection, once per tile: later lines of
// the same tile find the pixels there and return at once.
void render_tile(KSM3d_pe_render *r, KSM3d_pe_tile *t) {
    if (t->pixels)
        return;
    // Shown counting from 1 and from the top: with 4 rows, the row 3 from the bottom is printed as
    // 1.
    status("\nProcessing Output %ld,%ld of %ldx%ld\n", static_cast<long>(t->column + 1),
           static_cast<long>(r->tiles_down - t->row), static_cast<long>(r->tiles_across),
           static_cast<long>(r->tiles_down));
    const int T = r->tile_size;
    auto *pixels = static_cast<uint32_t *>(
        malloc_or_die(static_cast<uint32_t>(sizeof(uint32_t) * static_cast<size_t>(T) * T)));
    KSM3d_view *view = r->view;
    if (!ksm3d_make_current(view)) {
        free(pixels);
        ksm3d_pe_abandon("3D PE: the off-screen context could not be bound.\n");
    }
    ksm3d_apply_requests(view);
    double whole[16];
    glMatrixMode(GL_PROJECTION);
    glGetDoublev(GL_PROJECTION_MATRIX, whole);
    glPushMatrix();
    glLoadIdentity();
    // The whole image spans -1 to 1, so a tile covers 2T / total of it. With T = 256 and a width
    // of 1000, sx is 0.512 and column 1 starts at -0.488. Edge tiles may reach past 1, into the
    // padding.
    const double sx = 2.0 * T / r->total_width, sy = 2.0 * T / r->total_height;
    const double left = t->column * sx - 1, bottom = t->row * sy - 1;
    gluOrtho2D(left, left + sx, bottom, bottom + sy);
    // gluOrtho2D negates z. This turns it back, so the depth order of the whole view's projection
    // is kept.
    glScaled(1, 1, -1);
    // Multiplied last, so that vertices pass through the whole projection first and the tile's
    // narrowing after it.
    glMultMatrixd(whole);
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, T, T);
    glScissor(0, 0, T, T);
    // The viewport doesn't limit glClear; the scissor does.
    glEnable(GL_SCISSOR_TEST);
    try {
        ksm3d_draw_scene(view);
    } catch (...) {
        // Leaving with the matrix still pushed would make the next tile narrow an already narrowed
        // projection, so the state is restored before the exception goes on.
        glDisable(GL_SCISSOR_TEST);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        free(pixels);
        throw;
    }
    glDisable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glFinish();
    wgl::select_read_buffer(view->offscreen, GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, T, T, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
    // With this format and type the top byte is alpha; it is cleared, leaving 0x00RRGGBB.
    for (size_t k = 0, n = static_cast<size_t>(T) * T; k < n; ++k)
        pixels[k] &= 0x00FFFFFFu;
    // Set only once the tile is complete, so a failed draw never passes for a finished tile.
    t->pixels = pixels;
}

// The steps of the open (all under pe_mutex); the record, or null with the text pending.
KSM3d_pe_render *open_record(Algorithm *source, KSM3d_pe_render *r) {
    r->canvas_corners = source->CanvasTopLeft.x != 0 || source->CanvasTopLeft.y != 0 ||
                        source->CanvasBottomRight.x != 0 || source->CanvasBottomRight.y != 0;
    // The larger sides are the whole image and the smaller ones the strip: an output of 1000 by
    // 200 on a canvas of 1000 by 1000 is a strip of 200 lines in an image of 1000.
    r->total_width = std::max(source->OutputWidth, source->CanvasWidth);
    r->total_height = std::max(source->OutputHeight, source->CanvasHeight);
    r->strip_width = std::min(source->OutputWidth, source->CanvasWidth);
    r->strip_height = std::min(source->OutputHeight, source->CanvasHeight);
    if (r->strip_width <= 0 || r->strip_height <= 0) { // no canvas: the strip is the image
        r->strip_width = r->total_width;
        r->strip_height = r->total_height;
    }
    r->strip_x = source->XOffset;
    r->strip_y = source->YOffset;
    if (r->total_width <= 0 || r->total_height <= 0 || r->strip_x < 0 || r->strip_y < 0 ||
        r->strip_x + r->strip_width > r->total_width ||
        r->strip_y + r->strip_height > r->total_height)
        ksm3d_pe_abandon("3D PE: the strip lies outside the output image.\n");
    compute_tile_size(r);

    r->config = ksm3d_get_config(nullptr);
    if (!r->config->opengl_supported)
        ksm3d_pe_abandon(ksm3d_pe_context_failure());
    // Computed again because the configuration now supplies the viewport limits; the first call
    // had to assume 512.
    compute_tile_size(r);

    // The steps from here on change view mode, corners and file names, so they work on a copy held
    // by the record.
    if (cp_algorithm(&r->algorithm, source) != 0 || !r->algorithm)
        ksm3d_pe_abandon("3D PE: the algorithm could not be copied.\n");
    Algorithm *a = r->algorithm;
    ksm3d_number_surfaces(a);
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next) {
            if (l->Type != Stream_DynamicLink)
                continue;
            // Each dynamic link gets a file name of its own, also noted in the record so that
            // close_record can remove the file.
            char *name = KSM_tempname(nullptr, "ksm3d_tmpps_");
            if (!name)
                ksm3d_pe_abandon(std::string("3D PE: ") + KSS_error_text());
            safe_free(l->PostScriptFilename);
            l->PostScriptFilename = name;
            r->temporary_files.emplace_back(name);
        }
    // The copy describes the whole image; the strip's offset is applied when lines are read.
    a->XOffset = a->YOffset = 0;
    vds_setup_alg_for_de(a);
    if (r->canvas_corners) {
        a->TopLeftCorner = a->CanvasTopLeft;
        a->BottomRightCorner = a->AdjustedBottomRight = a->CanvasBottomRight;
    }
    const int T = r->tile_size;
    // Rounded up: a width of 1000 with T = 256 needs 4 tiles, padded to 1024.
    r->tiles_across = (r->total_width + T - 1) / T;
    r->tiles_down = (r->total_height + T - 1) / T;
    r->padded_width = r->tiles_across * T;
    r->padded_height = r->tiles_down * T;
    // One past the topmost row, so the first line read counts as a change of row.
    r->current_tile_row = r->tiles_down;
    if (!KSM_create_tiles(&r->grid, sizeof(KSM3d_pe_tile), T, T, r->tiles_across, r->tiles_down,
                          r->padded_width, r->padded_height, nullptr, nullptr, nullptr, 0, nullptr,
                          release_pixels))
        ksm3d_pe_abandon("3D PE: the render tiles could not be made.\n");
    r->grid_made = 1;
    for (tilenode *n = r->grid.first; n; n = n->next) {
        auto *t = reinterpret_cast<KSM3d_pe_tile *>(n);
        t->column = n->column;
        // The grid numbers rows from the top, the tiles from the bottom like the projection.
        t->row = r->tiles_down - 1 - n->row;
        t->grid = &r->grid;
    }
    build_view(r);
    return r;
}

} // namespace

int32_t ksm3d_pe_calc_tile_size(int32_t width, int32_t height, const KSM3d_config *config,
                                uint64_t limit) {
    // The shorter side bounds the tile, and at least 1 keeps empty sizes out of the division.
    const int32_t m = std::max(1, std::min(width, height));
    int32_t t = config && config->max_viewport[0] > 0
                    ? std::min({m, config->max_viewport[0], config->max_viewport[1]})
                    : std::min(m, 512);
    // Estimated bytes for tiles of this size: m = 1000 and size 512 give (1 * 4 + 9) * 512 * 512 =
    // 3407872.
    auto need = [m](int32_t size) {
        return (static_cast<uint64_t>(m / size) * 4 + 9) * static_cast<uint64_t>(size) *
               static_cast<uint64_t>(size);
    };
    // Shrinking stops at 32 even if the limit is still exceeded; a tile that starts smaller is
    // left as it is.
    while (need(t) > limit && t > 32)
        --t;
    return std::max(1, t);
}

// Accepts a positive decimal number of bytes and nothing after it. "64M", "0", a negative or an
// out-of-range number gives a quarter of the physical memory.
uint64_t ksm3d_pe_parse_memory_limit(const char *text, uint64_t physical) {
    const uint64_t fallback = physical / 4;
    if (!text || !*text)
        return fallback;
    // strtoll sets errno only on failure, so an older value would look like an overflow.
    errno = 0;
    char *end = nullptr;
    const long long v = strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v <= 0)
        return fallback;
    return static_cast<uint64_t>(v);
}

uint64_t ksm3d_pe_memory_limit() {
    // The environment is read on first use; changing the variable later has no effect on a limit
    // already stored.
    if (memory_limit == 0)
        memory_limit = ksm3d_pe_parse_memory_limit(getenv("KSM3D_PE_MAX_MEM"), ksm_availpmem());
    return memory_limit;
}

bool ksm3d_pe_active() {
    return active_depth > 0 && active != nullptr;
}

// Never returns. The text stays in the active record, where the entry point that catches the
// exception picks it up; without an active record it is lost.
void ksm3d_pe_abandon(const std::string &text) {
    if (active)
        active->pending = text;
    throw Abandoned{};
}

KSM3d_pe_render *ksm3d_pe_record(int handle) {
    auto it = records.find(handle);
    return it == records.end() ? nullptr : it->second;
}

KSM3d_pe_render *ksm3d_pe_newest() {
    return newest;
}

// Returns a handle from 1 upwards, or 0 on failure. A null algorithm gives 0 without an error
// text.
int ksm3d_pe_open_alg(Algorithm *algorithm, char **error, void *, void *) {
    if (error)
        *error = nullptr;
    if (!algorithm)
        return 0;
    auto *r = new KSM3d_pe_render;
    // Made outside the try block, so the cleanup after an abandoned open still runs under the
    // mutex.
    Operation op(r);
    try {
        open_record(algorithm, r);
    } catch (const Abandoned &) {
        close_record(r);
        hand_over(r->pending, error);
        delete r;
        return 0;
    }
    const int handle = next_handle++;
    // Starting again at 1 avoids overflow and keeps 0 free as the failure value.
    if (next_handle == INT_MAX)
        next_handle = 1;
    records[handle] = r;
    newest = r;
    return handle;
}

// Returns 0 for a line delivered, 1 for an error and -1 past the end. Lines come from top to
// bottom, one a call.
int ksm3d_pe_read_line(int handle, char **error, void **buffers, void *, int32_t) {
    if (error)
        *error = nullptr;
    KSM3d_pe_render *r = ksm3d_pe_record(handle);
    if (!r || !buffers || !buffers[0]) {
        hand_over("3D PE: no such off-screen view.\n", error);
        return 1;
    }
    // A failure is final for the record: later calls repeat the same text without drawing.
    if (r->failed) {
        hand_over(r->pending, error);
        return 1;
    }
    // The strip ends after its own lines: those below it belong to the next strip's record.
    if (r->next_row < 0 || r->total_height - 1 - r->next_row >= r->strip_height)
        return -1;
    Operation op(r);
    try {
        compute_tile_size(r);
        const int T = r->grid.tile_width; // the grid's tiles keep the size they were made with
        // The strip's offset counts from the top: in an image of 1000 lines with strip_y 300, the
        // first line is 999 - 300 = 699 from the bottom.
        const int line = r->next_row - r->strip_y;
        if (line < 0)
            return -1;
        const int tile_row = line / T, in_tile = line % T;
        if (tile_row != r->current_tile_row) {
            // Lines only descend, so the tile row above is finished and its pixels can go. This
            // keeps one row of tiles in memory instead of the whole image.
            if (tile_row + 1 < r->tiles_down)
                for (int c = 0; c < r->tiles_across; ++c)
                    if (KSM3d_pe_tile *done = tile_at(r, c, tile_row + 1))
                        release_pixels(&r->grid, &done->node);
            r->current_tile_row = tile_row;
        }
        auto *out = static_cast<uint32_t *>(buffers[0]);
        const int x0 = r->strip_x, x1 = r->strip_x + r->strip_width;
        for (int c = x0 / T; c < (x1 + T - 1) / T; ++c) {
            KSM3d_pe_tile *t = tile_at(r, c, tile_row);
            if (!t)
                ksm3d_pe_abandon("3D PE: a render tile is missing.\n");
            render_tile(r, t);
            // The part of the tile inside the strip. With T = 256 and a strip from 100 to 700, the
            // columns give 156, 256 and 188 pixels, written one after another from the start of
            // the buffer.
            const int from = std::max(x0, c * T), to = std::min(x1, (c + 1) * T);
            memcpy(out + (from - x0), t->pixels + static_cast<size_t>(in_tile) * T + (from - c * T),
                   sizeof(uint32_t) * static_cast<size_t>(to - from));
        }
        // Counted down only after the whole line has been copied.
        --r->next_row;
        if (mri *m = ksm3d_surface(r->view))
            r->dots = m->dots;
        return 0;
    } catch (const Abandoned &) {
        r->failed = 1;
        hand_over(r->pending, error);
        return 1;
    }
}

// An unknown handle is ignored. The handle leaves the map before the record is freed, so no lookup
// can return a dead record afterwards.
void ksm3d_pe_close_alg(int handle) {
    KSM3d_pe_render *r = ksm3d_pe_record(handle);
    if (!r)
        return;
    Operation op(r);
    records.erase(handle);
    if (newest == r)
        newest = nullptr;
    close_record(r);
    delete r;
}

extern "C" {

void ksm3d_init_pe(void) {
    ksm_mutex_begin(&pe_mutex);
    // The engine gets the functions once, however often initialisation is called; the mutex covers
    // both the test and the registration.
    if (!registered) {
        pe_init_3d_func_ptrs(
            [](Algorithm *a, char **error, VdsProgressFn, void *) {
                return ksm3d_pe_open_alg(a, error, nullptr, nullptr);
            },
            [](int handle, char **error, void **buffers, RasterLineSeg **, int32_t) {
                return ksm3d_pe_read_line(handle, error, buffers, nullptr, 0);
            },
            ksm3d_pe_close_alg);
        registered = true;
    }
    ksm_mutex_end(&pe_mutex);
}

void KSM3d_init_pe(void) {
    ksm3d_init_pe();
}

// Returns the previous function so that a caller can put it back; null turns the messages off.
ksm3d_status_func ksm3d_pe_set_status_func(ksm3d_status_func func) {
    return status_func.exchange(func);
}

int ksm3d_calc_alg_output_size(Algorithm *algorithm, DatasetHeader *header, double *width,
                               double *height) {
    return vds_calc_3d_alg_output_size(algorithm, header, width, height);
}

// Reports the last computed size, which may differ from the tiles of a record opened earlier.
int ksm3d_pe_tile_size(void) {
    return current_tile_size;
}

} // extern "C"
