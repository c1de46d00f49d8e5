// Canvas positions: pixels, world coordinates and layer cells of one window, through the
// window's cached pixel grid, and the process-wide pointer-event record announced with every
// pointer event of an image window.
#include "canvas_position.h"
#include "current_window.h"

#include "notify.h"
#include "zoom.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/notices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The process-wide grid of the pointer-event record and its key.
DatasetHeader event_grid{};
// The key event_grid was last built for. It counts only while event_grid_valid is true; store_key
// fills it after a successful build.
Dscoord event_tl{}, event_br{};
CoordSpace event_space{};
// False until the first build succeeds and again after a failed one, so the next pointer event
// tries afresh.
bool event_grid_valid = false;
bool listener_registered = false;

// Null and empty text count as equal, and case is ignored, so a space with no datum set matches
// one whose datum is "".
bool same_text(const char *a, const char *b) {
    return KSS_strcasecmp(a ? a : "", b ? b : "") == 0;
}

bool same_space(const CoordSpace &a, const CoordSpace &b) {
    return same_text(a.datum, b.datum) && same_text(a.projection, b.projection) &&
           same_text(a.units, b.units) && a.coordinate_type == b.coordinate_type &&
           a.rotation == b.rotation;
}

// The corners are compared exactly, without a tolerance: the key is a copy of these same fields,
// so an unchanged algorithm matches and the smallest pan or zoom does not.
bool same_key(const Algorithm *a, const Dscoord &tl, const Dscoord &br, const CoordSpace &space) {
    return a->TopLeftCorner.x == tl.x && a->TopLeftCorner.y == tl.y &&
           a->BottomRightCorner.x == br.x && a->BottomRightCorner.y == br.y &&
           same_space(a->coordspace, space);
}

// The old contents are released before the record is zeroed and refilled. Zeroing first would lose
// the pointers still to be released, and skipping it would leave released ones in place for the
// copy.
void store_key(const Algorithm *a, Dscoord &tl, Dscoord &br, CoordSpace &space) {
    tl = a->TopLeftCorner;
    br = a->BottomRightCorner;
    ef_coordspace_contents(&space);
    std::memset(static_cast<void *>(&space), 0, sizeof space);
    cp_coordspace_noalloc(&space, &a->coordspace);
}

Algorithm *algorithm_of(CanvasStruct *c) {
    DestStruct *dest = c ? canvas_find_dest(c) : nullptr;
    return dest ? dest->algorithm : nullptr;
}

bool in_3d(const CanvasStruct *c) {
    return c->view_mode != 0;
}

// The window's grid, rebuilt when its key is stale; null after the warnings when it fails.
const DatasetHeader *window_grid(CanvasStruct *c, const Algorithm *a) {
    // The key covers the corners and the coordinate space but not the canvas width and height,
    // which the grid also depends on. A size change therefore has to discard the grid through
    // canvas_free_pixel_grid.
    if (c->pixel_grid && c->grid_valid && same_key(a, c->grid_tl, c->grid_br, c->grid_space))
        return c->pixel_grid;
    // The header is allocated once and refilled by later rebuilds, so grid_valid, not the pointer,
    // tells whether its contents may be used.
    if (!c->pixel_grid)
        ea_dshdr(&c->pixel_grid);
    if (pixel_grid_setup(c->pixel_grid, a, c->width, c->height, true) != 0) {
        c->grid_valid = 0;
        g_pop_warning(nullptr, "Pointer position error: %s\n", KSS_error_text());
        g_pop_warning(nullptr, "Position error: %s\n", KSS_error_text());
        return nullptr;
    }
    // Stored only after the build succeeded, so a failed build cannot leave a key that matches on
    // the next call.
    store_key(a, c->grid_tl, c->grid_br, c->grid_space);
    c->grid_valid = 1;
    return c->pixel_grid;
}

// Always gives 1, so that a caller can warn and fail in one return statement.
int conversion_failed() {
    g_pop_warning(nullptr, "Pointer position error: %s\n", KSS_error_text());
    return 1;
}

// The current layer's header and the space its positions come from: the pixel grid stands in
// for a dynamic-link layer or a layer without a header.
const DatasetHeader *layer_header(const Algorithm *a, const DatasetHeader *grid) {
    // The result is borrowed from the layer or the window. Callers may compare it with the grid
    // pointer to learn whether the grid stood in, as canvas_cell_to_coord does.
    const Stream *l = a->current_layer;
    if (!l || l->Type == Stream_DynamicLink || !l->dshdr)
        return grid;
    return l->dshdr;
}

// The window's grid and the current layer's header (the grid standing in); false when the
// window has no algorithm or no grid (after the warnings).
bool grid_and_layer(CanvasStruct *c, const DatasetHeader **grid, const DatasetHeader **layer) {
    const Algorithm *a = algorithm_of(c);
    *grid = a ? window_grid(c, a) : nullptr;
    *layer = *grid ? layer_header(a, *grid) : nullptr;
    return *grid != nullptr;
}

// Drops the grid of the current window only. Nothing is rebuilt here; the next conversion in that
// window finds no grid and makes one.
void free_pixel_grid_cb(int, void *) {
    if (current_dest && current_dest->canvas)
        canvas_free_pixel_grid(current_dest->canvas);
}

} // namespace

// Fills g so that one cell is one canvas pixel, with cell 0,0 at the algorithm's top left corner.
// Returns 0, or the code of the first step that failed; after a failure g may be partly filled and
// must not be used.
int pixel_grid_setup(DatasetHeader *g, const Algorithm *a, int width, int height, bool round) {
    int rc = KSS_setup_fake_dshdr(g, a);
    double tlx = 0, tly = 0, brx = 0, bry = 0, vx = 0, vy = 0;
    // Through the source space, so that a latitude-longitude space takes its positions in
    // radians as everywhere else.
    const CoordSpace *cs = &a->coordspace;
    // Each conversion runs only while rc is 0, so the first error is the one returned.
    if (rc == 0)
        rc = cvt_any_coord_to_cell(cs, &a->TopLeftCorner, g, &tlx, &tly);
    if (rc == 0)
        rc = cvt_any_coord_to_cell(cs, &a->BottomRightCorner, g, &brx, &bry);
    if (rc == 0)
        rc = cvt_any_coord_to_cell(cs, &a->AdjustedBottomRight, g, &vx, &vy);
    if (rc != 0)
        return rc;
    // The canvas width spans the stretch from TopLeftCorner to AdjustedBottomRight, and this
    // scales it to the stretch ending at BottomRightCorner. With tlx 0, vx 250, brx 500 and a
    // width of 400, across is 500 / 250 * 400 = 800 pixels.
    const double across = (brx - tlx) / (vx - tlx) * width;
    const double down = (bry - tly) / (vy - tly) * height;
    RasterInfo &ri = g->rasterinfo;
    g->DataType = DataType_Raster;
    // With round, 800.6 becomes 801; without it the fraction is cut off and 800 is stored.
    ri.NrOfCellsPerLine = static_cast<int32_t>(round ? across + 0.5 : across);
    ri.NrOfLines = static_cast<int32_t>(round ? down + 0.5 : down);
    // Taken from the unrounded count, so rounding the number of cells does not stretch the cell
    // size. In the example above it is 500 / 800 = 0.625.
    ri.cellinfo.Xdimension = (brx - tlx) / across;
    ri.cellinfo.Ydimension = (bry - tly) / down;
    ri.RegistrationCoord = a->TopLeftCorner;
    ri.RegistrationCellX = 0;
    ri.RegistrationCellY = 0;
    return 0;
}

void canvas_free_pixel_grid(CanvasStruct *c) {
    if (!c)
        return;
    if (c->pixel_grid)
        ef_dshdr(c->pixel_grid);
    // The pointer and the key are cleared along with the release, so a second call, or the release
    // inside store_key, does not meet freed contents again.
    c->pixel_grid = nullptr;
    c->grid_valid = 0;
    ef_coordspace_contents(&c->grid_space);
    std::memset(static_cast<void *>(&c->grid_space), 0, sizeof c->grid_space);
}

// Returns 0 on success and 1 on failure. A window without an algorithm fails silently; a failed
// grid or conversion has already warned the user.
int canvas_pixel_to_coord(CanvasStruct *c, double x, double y, Dscoord *out) {
    const Algorithm *a = algorithm_of(c);
    if (!a)
        return 1;
    if (in_3d(c)) {
        // No 3-D picking is built: every pixel misses the scene.
        *out = Dscoord{};
        return 0;
    }
    const DatasetHeader *g = window_grid(c, a);
    if (!g)
        return 1;
    return cvt_cell_to_coord(g, x, y, out) == 0 ? 0 : conversion_failed();
}

int canvas_pixel_to_coord_int(CanvasStruct *c, int x, int y, Dscoord *out) {
    return canvas_pixel_to_coord(c, x, y, out);
}

// The coordinate is read in the grid's space, which is the algorithm's, and the result is in cells
// of the current layer. Where the grid stands in for the layer, the cells are canvas pixels.
int canvas_coord_to_cell(CanvasStruct *c, const Dscoord *coord, double *cell_x, double *cell_y) {
    const DatasetHeader *g = nullptr, *h = nullptr;
    if (!grid_and_layer(c, &g, &h))
        return 1;
    return cvt_any_coord_to_cell(&g->coordspace, coord, h, cell_x, cell_y) == 0
               ? 0
               : conversion_failed();
}

int canvas_pixel_to_cell(CanvasStruct *c, double x, double y, double *cell_x, double *cell_y) {
    // canvas_pixel_to_coord, then canvas_coord_to_cell, with the window's grid found once.
    const Algorithm *a = algorithm_of(c);
    if (!a)
        return 1;
    const DatasetHeader *g = window_grid(c, a);
    if (!g)
        return 1;
    Dscoord p{};
    // In a 3-D view the pixel is not converted and p stays zero, the same answer
    // canvas_pixel_to_coord gives; that zero position is then turned into a cell.
    if (!in_3d(c) && cvt_cell_to_coord(g, x, y, &p) != 0)
        return conversion_failed();
    return cvt_any_coord_to_cell(&g->coordspace, &p, layer_header(a, g), cell_x, cell_y) == 0
               ? 0
               : conversion_failed();
}

// Unlike canvas_pixel_to_coord, which succeeds with a zero position in 3-D, this fails there, so
// callers must check the result before using x and y.
int canvas_coord_to_pixel(CanvasStruct *c, const Dscoord *coord, double *x, double *y) {
    const Algorithm *a = algorithm_of(c);
    if (!a)
        return 1;
    if (in_3d(c)) {
        // Without a 3-D projection the point has no place on the canvas.
        *x = *y = 0;
        return 1;
    }
    const DatasetHeader *g = window_grid(c, a);
    if (!g)
        return 1;
    return cvt_any_coord_to_cell(&g->coordspace, coord, g, x, y) == 0 ? 0 : conversion_failed();
}

int canvas_coord_to_pixel_int(CanvasStruct *c, const Dscoord *coord, int *x, int *y) {
    double px = 0, py = 0;
    const int rc = canvas_coord_to_pixel(c, coord, &px, &py);
    // A position far off the canvas stays far off it; one with no place on it fails.
    if (std::isnan(px) || std::isnan(py)) {
        *x = *y = 0;
        // A nonzero rc is passed on as it is, so a conversion that already warned does not warn
        // twice.
        return rc == 0 ? conversion_failed() : rc;
    }
    // Converting a double outside the range of int is undefined, hence the clamp before the cast:
    // 1e12 becomes 2147483647, while 12.7 becomes 13.2 and then 13.
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    *x = static_cast<int>(std::clamp(px + 0.5, lo, hi));
    *y = static_cast<int>(std::clamp(py + 0.5, lo, hi));
    return rc;
}

int canvas_cell_to_coord(CanvasStruct *c, double cell_x, double cell_y, Dscoord *out) {
    const DatasetHeader *g = nullptr, *h = nullptr;
    // The cells are those of the current layer, or canvas pixels where the grid stands in. In the
    // latter case both headers share one space and the plain conversion is enough.
    if (!grid_and_layer(c, &g, &h))
        return 1;
    // A layer in another space gives its position in the algorithm's space.
    const int rc = h == g ? cvt_cell_to_coord(h, cell_x, cell_y, out)
                          : cvt_cell_to_any_coord(h, cell_x, cell_y, &g->coordspace, out);
    return rc == 0 ? 0 : conversion_failed();
}

// Goes through the world position, since the layer's cells and the canvas pixels have only that in
// common. It fails in a 3-D view because the second step does.
int canvas_cell_to_pixel(CanvasStruct *c, double cell_x, double cell_y, double *x, double *y) {
    Dscoord p{};
    if (canvas_cell_to_coord(c, cell_x, cell_y, &p) != 0)
        return 1;
    return canvas_coord_to_pixel(c, &p, x, y);
}

// given tells what x and y are: 0 a canvas pixel, 1 a cell of the current layer, 2 a world
// position. The other two forms are worked out from it into the shared record, which is then
// announced.
void canvas_pointer_event(DestStruct *dest, int kind, int given, double x, double y, int modifiers,
                          int button, int clicks) {
    CanvasStruct *c = dest ? dest->canvas : nullptr;
    if (!c)
        return;
    // Registered once per process, on the first event that has a canvas. Without it a resize would
    // leave the cached grid in use, since its key does not hold the size.
    if (!listener_registered) {
        listener_registered = true;
        notify_register(CHANGE_WINDOW | CHANGE_WINDOW_SIZE | CHANGE_PROCESSING_DONE |
                            CHANGE_ALGORITHM | CHANGE_VIEW | CHANGE_EXTENTS,
                        &free_pixel_grid_cb);
    }
    const Algorithm *a = dest->algorithm;
    if (!a)
        return;
    CanvasPointerEvent &p = canvas_pointer_event_record;
    // This grid is unrounded and uses the algorithm's own canvas size. The conversions below go
    // through the window's grid; a failure here ends the event before anything is announced.
    if (!event_grid_valid || !same_key(a, event_tl, event_br, event_space)) {
        if (pixel_grid_setup(&event_grid, a, a->CanvasWidth, a->CanvasHeight, false) != 0) {
            event_grid_valid = false;
            g_pop_warning(nullptr, "Pointer position error: %s\n", KSS_error_text());
            return;
        }
        store_key(a, event_tl, event_br, event_space);
        event_grid_valid = true;
    }
    p.kind = kind;
    p.button = static_cast<uint16_t>(button);
    p.modifiers = static_cast<uint16_t>(modifiers);
    p.clicks = static_cast<uint16_t>(clicks);
    p.repeated = clicks > 1 ? 1 : 0;
    if (given == 0) {
        // The fraction is cut off first and the stored whole pixel is what gets converted, so the
        // world position belongs to the pixel in the record.
        p.pixel_x = static_cast<int16_t>(x);
        p.pixel_y = static_cast<int16_t>(y);
        // In 3-D the world and cell positions are zero. Pointer mode 2 takes the branch below
        // instead, where the world position comes out zero as well but the cell is worked out from
        // it.
        if (in_3d(c) && get_pointer_mode() != 2) {
            p.world = Dscoord{};
            p.cell_x = p.cell_y = 0;
        } else if (canvas_pixel_to_coord_int(c, p.pixel_x, p.pixel_y, &p.world) == 0) {
            canvas_coord_to_cell(c, &p.world, &p.cell_x, &p.cell_y);
        }
    } else if (given == 1) {
        p.cell_x = x;
        p.cell_y = y;
        int px = 0, py = 0;
        // The pixel fields change only when both steps succeed.
        if (canvas_cell_to_coord(c, x, y, &p.world) == 0 &&
            canvas_coord_to_pixel_int(c, &p.world, &px, &py) == 0) {
            p.pixel_x = static_cast<int16_t>(px);
            p.pixel_y = static_cast<int16_t>(py);
        }
    } else if (given == 2) {
        p.world.x = x;
        p.world.y = y;
        int px = 0, py = 0;
        if (canvas_coord_to_pixel_int(c, &p.world, &px, &py) == 0) {
            p.pixel_x = static_cast<int16_t>(px);
            p.pixel_y = static_cast<int16_t>(py);
        }
        // Worked out whether or not the pixel was found, so in a 3-D view, where no pixel exists,
        // the cell is still attempted.
        canvas_coord_to_cell(c, &p.world, &p.cell_x, &p.cell_y);
    }
    // Listeners get the address of the one shared record, and the next event overwrites it. The
    // event is announced even when one of the conversions above failed.
    notify_change(CHANGE_POINTER, &p);
}
