// Dataset inputs: finding or making the one a layer reads, registering it to the output grid,
// widening its window by the layers' margins, collecting the bands its input nodes ask for,
// building its read tree and opening and closing its line reader.

#include "dsinput.h"

#include "init_alg.h"
#include "later_nodes.h"
#include "layers.h"
#include "truncate_int.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/samples_and_bands.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *kDsinputUnit = "dsinput";

// During a set-up this does not return, because alg_error_fatal throws under the context's guard.
// The PE_cvt_ functions below therefore need no check by their callers.
void conversion_failed(pe_context *c) {
    alg_error_fatal(c, KSS_error_text());
}

// The dataset's cells of a coordinate of the output grid. A dataset in LL coordinates takes it
// as its EN form: an output of type LL holds latitude and longitude in radians, which for a grid
// in "GEODETIC" (measured from degrees) become degrees; an output of type EN holds the EN form of
// the same datum and projection, against which the dataset's registration point is taken in its
// EN form too.
void to_dataset_cell(pe_context *c, const DatasetHeader *h, const Dscoord &coord, double *x,
                     double *y) {
    if (h->coordspace.coordinate_type != CoordSys_LL) {
        PE_cvt_coord_to_cell(c, h, &coord, x, y);
        return;
    }
    const CoordSpace &out = c->out_header->coordspace;
    const int rc = out.coordinate_type == CoordSys_LL
                       ? cvt_header_coord_to_cell(h, &coord, x, y)
                       : cvt_any_coord_to_cell(&out, &coord, h, x, y);
    if (rc != 0)
        conversion_failed(c);
}

// Moves every region point from the cells of `from` to the cells of `to` (through map
// coordinates).
void move_regions(pe_context *c, const DatasetHeader *from, DatasetHeader *to) {
    // Each point is read as a cell of `from` and overwritten in place, so the points of `to` must
    // still be in the cells of `from` on entry.
    for (RegionInfo *r = to->rasterinfo.regions; r != nullptr; r = r->next)
        for (SubRegion *s = r->subregions; s != nullptr; s = s->next)
            for (RegionPoint *p = s->points; p != nullptr; p = p->next) {
                Dscoord coord;
                PE_cvt_cell_to_coord(c, from, p->x, p->y, &coord);
                PE_cvt_any_coord_to_cell(c, &from->coordspace, &coord, to, &p->x, &p->y);
            }
}

// Re-grids the dataset into the output's coordinate space over the layer's extent (reprojection
// on the fly).
void regrid(pe_context *c, dsinput *d, const streaminfo *layer) {
    DatasetHeader *h = d->header;
    const DatasetHeader *out = c->out_header;
    // The stored header keeps the dataset's own space and grid after `h` has been rewritten; the
    // regions and the resampling test below still need them.
    const DatasetHeader *real = h->rasterinfo.dshdr;
    // The layer's corners are in the EN form of the dataset's space, which the layer's space
    // names, when the dataset registers strictly with the algorithm (same datum, projection and
    // rotation); a dataset reprojected on the fly holds them in the output's own form (radians
    // in LL) under a space that says EN.
    const bool reprojected = check_2_regs(&c->algorithm->coordspace, &h->coordspace, 1) != 0;
    const CoordSpace *form = reprojected ? &out->coordspace : &layer->stream->coordspace;
    double xa = 0, ya = 0, xb = 0, yb = 0;
    PE_cvt_any_coord_to_cell(c, form, &layer->stream->TopLeftCorner, out, &xa, &ya);
    PE_cvt_any_coord_to_cell(c, form, &layer->stream->BottomRightCorner, out, &xb, &yb);
    // The registration takes the corners, and the grid's extents, in the EN form (degrees in
    // "GEODETIC" for an output of type LL), as it takes those of a dataset in the output's own
    // space.
    const bool ll = out->coordspace.coordinate_type == CoordSys_LL;
    // These corners are what raster_registration_calculations later turns back into output cells.
    PE_cvt_cell_to_nonLL_coord(c, out, xa, ya, &d->top_left);
    PE_cvt_cell_to_nonLL_coord(c, out, xb, yb, &d->bottom_right);
    // The layer's corners may come in either order, so the grid is built from the smaller to the
    // larger cell on each axis.
    const double x0 = std::min(xa, xb), x1 = std::max(xa, xb);
    const double y0 = std::min(ya, yb), y1 = std::max(ya, yb);
    // This overwrites the dataset's own space, so it has to come after the registration test above
    // has read it.
    ef_coordspace_contents(&h->coordspace);
    cp_coordspace_noalloc(&h->coordspace, &out->coordspace);
    RasterInfo &r = h->rasterinfo;
    // The new grid has about one cell per output cell of the layer's extent; the lower bound of 1
    // keeps a very thin layer from giving an empty grid.
    r.NrOfCellsPerLine = std::max(1, whole(x1 - x0 + 0.5));
    r.NrOfLines = std::max(1, whole(y1 - y0 + 0.5));
    Dscoord small_corner, large_corner;
    PE_cvt_cell_to_coord(c, out, x0, y0, &small_corner);
    PE_cvt_cell_to_coord(c, out, x1, y1, &large_corner);
    r.RegistrationCoord = small_corner;
    r.RegistrationCellX = r.RegistrationCellY = 0;
    // The registration coordinate keeps the output's own form, but the cell sizes are measured in
    // the EN form, so the corners are converted again for the differences below.
    if (ll) {
        PE_cvt_cell_to_nonLL_coord(c, out, x0, y0, &small_corner);
        PE_cvt_cell_to_nonLL_coord(c, out, x1, y1, &large_corner);
    }
    const double rotation = h->coordspace.rotation;
    const double dx = large_corner.x - small_corner.x, dy = small_corner.y - large_corner.y;
    // The difference between the corners is turned onto the grid's axes and divided by the cell
    // counts. Without rotation, corners 1000 units apart in x over 250 cells give an Xdimension of
    // 4.
    r.cellinfo.Xdimension =
        std::fabs(std::sin(rotation) * dy + std::cos(rotation) * dx) / r.NrOfCellsPerLine;
    r.cellinfo.Ydimension =
        std::fabs(std::cos(rotation) * dy - std::sin(rotation) * dx) / r.NrOfLines;
    // Comes after the registration and the cell sizes, since converting map coordinates to cells
    // of `h` depends on both.
    move_regions(c, real, h);
    if (TranslatorGetCaps(h) & 1) {
        // A translator that resamples delivers a reduced dataset when the new grid is coarser.
        Dscoord c00, c11;
        double u0, v0, u1, v1;
        PE_cvt_cell_to_coord(c, h, 0, 0, &c00);
        PE_cvt_cell_to_coord(c, h, 1, 1, &c11);
        PE_cvt_any_coord_to_cell(c, &h->coordspace, &c00, real, &u0, &v0);
        PE_cvt_any_coord_to_cell(c, &h->coordspace, &c11, real, &u1, &v1);
        // Measures how many stored cells one step of the new grid covers, taking the larger axis.
        // A step of 4 gives s = 0.25, and only s below 1 leads to a reduction; a step of 0 counts
        // as no reduction.
        const double step = std::max(std::fabs(u1 - u0), std::fabs(v1 - v0));
        const double s = step > 0 ? 1 / step : 1;
        if (s < 1) {
            // `view` is the same header as `real`. A copy of it at its stored size is hung beneath
            // it before it is shrunk, so the stored dimensions remain reachable.
            DatasetHeader *view = h->rasterinfo.dshdr;
            DatasetHeader *own = nullptr;
            cp_dshdr(&own, view);
            ef_dshdr(view->rasterinfo.dshdr);
            view->rasterinfo.dshdr = own;
            RasterInfo &vr = view->rasterinfo;
            const int32_t cells = whole(s * vr.NrOfCellsPerLine + 0.5);
            const int32_t lines = whole(s * vr.NrOfLines + 0.5);
            if (cells > 0 && lines > 0) {
                // The cell size grows by the ratio of the counts, so the extent stays the same:
                // 1000 cells cut to 250 become four times as wide.
                vr.cellinfo.Xdimension *= static_cast<double>(vr.NrOfCellsPerLine) / cells;
                vr.cellinfo.Ydimension *= static_cast<double>(vr.NrOfLines) / lines;
                vr.NrOfCellsPerLine = cells;
                vr.NrOfLines = lines;
            }
        }
    }
}

bool resamples(const DatasetHeader *h) {
    return (TranslatorGetCaps(h) & 1) != 0;
}

} // namespace

// Maps a delivered cell to its place in the window being read. When at least as many cells are
// delivered as the window holds, the two coincide; otherwise the sampled position is clamped to
// the window. Needs the counts and start set by setup_dsi_subsample_arrays.
int32_t dsinput_cell_at(const dsinput *d, int32_t j) {
    if (d->delivered_cells >= d->cells)
        return j;
    return std::clamp(sample_cell_at(d->cell_start, d->cell_step, j), 0, d->cells - 1);
}

// Lines are tested apart from cells, so one axis can be sampled while the other is read one to
// one.
int32_t dsinput_line_at(const dsinput *d, int32_t k) {
    if (d->delivered_lines >= d->lines)
        return k;
    return std::clamp(sample_cell_at(d->line_start, d->line_step, k), 0, d->lines - 1);
}

int32_t margin_room_before(double first, double step) {
    if (!(step > 0))
        return 0;
    auto m = static_cast<int32_t>(std::floor(first / step));
    while (m > 0 && std::floor(first - m * step) < 0)
        --m;
    return std::max(m, 0);
}

int32_t margin_room_after(double last, double step, int32_t count) {
    if (!(step > 0))
        return 0;
    // Begins one step above the estimate and comes down until the position lies inside. With last
    // = 95.5, step = 2 and count = 100 it starts at 3, which lands on 101, and settles on 2, which
    // lands on 99.
    auto m = static_cast<int32_t>(std::floor((count - last) / step)) + 1;
    while (m > 0 && std::floor(last + m * step) > count - 1)
        --m;
    return std::max(m, 0);
}

extern "C" {

// Like the four wrappers after it, this returns 0 on success and ends the set-up on failure, so
// the result carries no news.
int PE_cvt_coord_to_cell(pe_context *c, const DatasetHeader *h, const Dscoord *coord, double *x,
                         double *y) {
    if (cvt_coord_to_cell(h, coord, x, y) != 0)
        conversion_failed(c);
    return 0;
}

int PE_cvt_cell_to_coord(pe_context *c, const DatasetHeader *h, double x, double y,
                         Dscoord *coord) {
    if (cvt_cell_to_coord(h, x, y, coord) != 0)
        conversion_failed(c);
    return 0;
}

int PE_cvt_cell_to_nonLL_coord(pe_context *c, const DatasetHeader *h, double x, double y,
                               Dscoord *coord) {
    if (cvt_cell_to_nonLL_coord(h, x, y, coord) != 0)
        conversion_failed(c);
    return 0;
}

int PE_cvt_any_coord_to_cell(pe_context *c, const CoordSpace *space, const Dscoord *coord,
                             const DatasetHeader *h, double *x, double *y) {
    if (cvt_any_coord_to_cell(space, coord, h, x, y) != 0)
        conversion_failed(c);
    return 0;
}

int PE_cvt_coord_to_coord(pe_context *c, const CoordSpace *source, const Dscoord *coord,
                          const CoordSpace *target, Dscoord *out) {
    if (cvt_coord_to_coord(source, coord, target, out) != 0)
        conversion_failed(c);
    return 0;
}

// Layers share one input, and so one reader, when dataset name and both flags agree. A layer at
// full resolution gets an input of its own, because its window is read without reduction. A
// missing dataset name counts as an empty one.
dsinput *find_dsinput(pe_context *c, streaminfo *layer) {
    const Stream *s = layer->stream;
    const char *name = s->Dataset ? s->Dataset : "";
    for (dsinput *d = c->dsinputs; d != nullptr; d = d->next)
        if (std::strcmp(d->name, name) == 0 && d->no_input == layer->no_input &&
            d->full_resolution == layer->full_resolution)
            return d;
    auto *d = static_cast<dsinput *>(pe_malloc(c, sizeof(dsinput)));
    d->next = c->dsinputs;
    c->dsinputs = d;
    d->name = pe_strsave(c, name);
    d->no_input = layer->no_input;
    d->full_resolution = layer->full_resolution;
    d->cell_ratio = d->line_ratio = 1.0;
    // Either way the input holds a header of its own, which close_dsinput releases; the layer's
    // header is only copied.
    if (s->dshdr != nullptr)
        cp_dshdr(&d->header, s->dshdr);
    else if (eg_dshdr(&d->header, name) != 0)
        alg_error_fatal(c, KSS_error_text());
    DatasetHeader *h = d->header;
    if (h->DataType != DataType_Raster)
        alg_error_vprintf(c, "%s is not a raster dataset", name);
    // The header always has a real header describing the dataset as stored.
    ef_dshdr(h->rasterinfo.dshdr);
    // Cleared before the copy so that the copy does not carry a nested header, and attached
    // afterwards.
    h->rasterinfo.dshdr = nullptr;
    DatasetHeader *real = nullptr;
    cp_dshdr(&real, h);
    h->rasterinfo.dshdr = real;
    // A dataset already in the algorithm's space keeps its grid and takes its corners from the
    // whole raster; the others are re-gridded over the layer's extent.
    if (!s->MultipleCoordspaces || coordspaces_equal(&h->coordspace, &c->algorithm->coordspace)) {
        PE_cvt_cell_to_nonLL_coord(c, h, 0, 0, &d->top_left);
        PE_cvt_cell_to_nonLL_coord(c, h, h->rasterinfo.NrOfCellsPerLine, h->rasterinfo.NrOfLines,
                                   &d->bottom_right);
    } else {
        regrid(c, d, layer);
    }
    // The raster may have been rewritten by regrid, so its size is checked only now.
    if (h->rasterinfo.NrOfLines <= 0)
        alg_error_vprintf(c, "The Dataset \"%s\" has zero height.\n", name);
    if (h->rasterinfo.NrOfCellsPerLine <= 0)
        alg_error_vprintf(c, "The Dataset \"%s\" has zero width.\n", name);
    else if (h->rasterinfo.NrOfLines > 0 && PE_check_dataset_size(h, name) != 0)
        alg_error_fatal(c, KSS_error_text());
    d->carries_algorithm = h->algorithm != nullptr;
    d->cell_type = h->rasterinfo.CellType;
    // The range is checked before the type is used to look up the cell size.
    if (d->cell_type < CellType_Unsigned8BitInteger || d->cell_type > CellType_IEEE8ByteReal)
        alg_error_vprintf(c, "Unknown data type %d in dataset %s", static_cast<int>(d->cell_type),
                          name);
    d->cell_size = celltypesize(d->cell_type);
    d->has_null = h->rasterinfo.null_value_set;
    d->null_value = h->rasterinfo.NullCellValue;
    return d;
}

void raster_registration_calculations(pe_context *c, dsinput *d) {
    // Stays 0 on each early return below that finds no overlap, so a caller can tell an input that
    // contributes nothing from one that does.
    d->registered = 0;
    // Without input there is nothing to convert; the window is simply the whole output grid.
    if (d->no_input) {
        d->registered = 1;
        d->out_first_cell = d->out_first_line = 0;
        d->out_cells = d->in_cells = d->cells = c->out_cells;
        d->out_lines = d->in_lines = d->lines = c->out_lines;
        d->first_cell = d->first_line = 0;
        return;
    }
    const DatasetHeader *out = c->out_header;
    double x0, y0, x1, y1;
    PE_cvt_coord_to_cell(c, out, &d->top_left, &x0, &y0);
    PE_cvt_coord_to_cell(c, out, &d->bottom_right, &x1, &y1);
    // An output cell belongs to the input when its centre lies within the dataset's corners. A
    // left edge at 3.2 starts at cell 3 (centre 3.5), one at 3.7 at cell 4. The right edge is an
    // exclusive end: 7.4 gives 7 and 7.6 gives 8. Both are then limited to the output grid.
    x0 = std::max(std::ceil(x0 - 0.5), 0.0);
    y0 = std::max(std::ceil(y0 - 0.5), 0.0);
    x1 = std::min(std::floor(x1 + 0.5), static_cast<double>(c->out_cells));
    y1 = std::min(std::floor(y1 + 0.5), static_cast<double>(c->out_lines));
    Dscoord tl, br;
    // The corners are converted back after rounding, so the dataset cells below belong to whole
    // output cells.
    PE_cvt_cell_to_coord(c, out, x0, y0, &tl);
    PE_cvt_cell_to_coord(c, out, x1, y1, &br);
    d->out_first_cell = whole(x0);
    d->out_first_line = whole(y0);
    d->out_cells = whole(x1 - x0);
    d->out_lines = whole(y1 - y0);
    if (d->out_cells <= 0 || d->out_lines <= 0)
        return;
    // Runs at most twice: only the first pass may coarsen the dataset's grid and go round again,
    // and the second registers against the result.
    for (int attempt = 0;; ++attempt) {
        DatasetHeader *h = d->header;
        RasterInfo &r = h->rasterinfo;
        double xa, ya, xb, yb;
        to_dataset_cell(c, h, tl, &xa, &ya);
        to_dataset_cell(c, h, br, &xb, &yb);
        // The step is the dataset's span of the output cells: an output edge that lies a little
        // beyond the dataset's must not squeeze every cell.
        const double step_x = (xb - xa) / d->out_cells, step_y = (yb - ya) / d->out_lines;
        // The centres of the first and the last output cell, which lie on the dataset even where
        // the output's edges reach beyond it.
        const double first_x = xa + step_x / 2, last_x = xb - step_x / 2;
        const double first_y = ya + step_y / 2, last_y = yb - step_y / 2;
        // Done after the steps and centres are taken, so the clipping affects only `du` and `dv`,
        // the dataset cells that are really covered.
        xa = std::max(xa, 0.0);
        ya = std::max(ya, 0.0);
        xb = std::min(xb, static_cast<double>(r.NrOfCellsPerLine));
        yb = std::min(yb, static_cast<double>(r.NrOfLines));
        const double du = xb - xa, dv = yb - ya;
        d->cell_scale = 1 / step_x;
        d->line_scale = 1 / step_y;
        // The window runs from the dataset cell under the first output centre to the one under the
        // last. If 5 output cells cover dataset cells 10 to 30, the step is 4 and the centres are
        // 12 and 28, so the window starts at 12 and has 17 cells.
        d->first_cell = std::max(0, whole(std::floor(first_x)));
        d->cells = std::min(whole(std::floor(last_x)), r.NrOfCellsPerLine - 1) - d->first_cell + 1;
        d->first_line = std::max(0, whole(std::floor(first_y)));
        d->lines = std::min(whole(std::floor(last_y)), r.NrOfLines - 1) - d->first_line + 1;
        const DatasetHeader *real = r.dshdr;
        // A coarser grid can be asked for when the dataset is computed by its own algorithm, when
        // its translator resamples, or when it is reprojected. Other datasets keep their grid and
        // are sampled while being read.
        const bool reducible = d->carries_algorithm || resamples(h) ||
                               (real && !coordspaces_equal(&h->coordspace, &real->coordspace));
        // An input at full resolution is left alone, and so is one with no more dataset cells than
        // output cells on both axes.
        if (attempt == 0 && !d->full_resolution && reducible &&
            (d->out_cells < du || d->out_lines < dv)) {
            // Read a reduced grid of the dataset and register again.
            if (d->carries_algorithm) {
                h->algorithm->TopLeftCorner = tl;
                h->algorithm->BottomRightCorner = br;
                r.RegistrationCoord = tl;
                // The top left corner lies at cell (xa, ya) of the present grid. An axis that is
                // reduced below starts at that corner instead, so its registration cell becomes 0.
                r.RegistrationCellX = xa;
                r.RegistrationCellY = ya;
                if (du > d->out_cells) {
                    r.RegistrationCellX = 0;
                    r.cellinfo.Xdimension *= step_x;
                    r.NrOfCellsPerLine = d->out_cells;
                }
                if (dv > d->out_lines) {
                    r.RegistrationCellY = 0;
                    r.cellinfo.Ydimension *= step_y;
                    r.NrOfLines = d->out_lines;
                }
            } else {
                // Here the grid still covers the whole dataset and only its cells grow. With a
                // step of 4, 4000 cells become 1000 and a registration cell of 2000 becomes 500,
                // so the registration coordinate keeps its place on the ground. Axes are treated
                // separately.
                if (du > d->out_cells) {
                    const double old = r.cellinfo.Xdimension, now = step_x * old;
                    r.cellinfo.Xdimension = now;
                    r.NrOfCellsPerLine = whole(r.NrOfCellsPerLine * old / now + 0.5);
                    r.RegistrationCellX *= old / now;
                }
                if (dv > d->out_lines) {
                    const double old = r.cellinfo.Ydimension, now = step_y * old;
                    r.cellinfo.Ydimension = now;
                    r.NrOfLines = whole(r.NrOfLines * old / now + 0.5);
                    r.RegistrationCellY *= old / now;
                }
            }
            if (real != nullptr)
                move_regions(c, real, h);
            continue;
        }
        // If one axis is empty, both counts are cleared and the input stays unregistered.
        if (d->lines <= 0 || d->cells <= 0) {
            d->lines = d->cells = 0;
            return;
        }
        d->registered = 1;
        // No more cells are read than the output can show, and no more than the window holds; at
        // full resolution the whole window is read.
        d->in_cells = d->full_resolution ? d->cells : std::min(d->out_cells, d->cells);
        d->in_lines = d->full_resolution ? d->lines : std::min(d->out_lines, d->lines);
        d->cell_step = step_x;
        d->line_step = step_y;
        // How far the first output centre lies beyond the start of its dataset cell: a centre at
        // 12.3 gives cell 12 and phase 0.3. A centre before cell 0 gives phase 0.
        d->cell_phase = std::max(0.0, first_x - d->first_cell);
        d->line_phase = std::max(0.0, first_y - d->first_line);
        // Set only when the dataset is coarser than the output and its cells have to be stretched.
        // With 4 dataset cells under 10 output cells the step is 0.4, the span 4 and the output
        // span 10.
        if (d->in_cells < d->out_cells) {
            d->cell_offset = first_x - std::floor(first_x);
            d->cell_span = step_x * d->out_cells;
            d->cell_span_out = d->out_cells;
        }
        if (d->in_lines < d->out_lines) {
            d->line_offset = first_y - std::floor(first_y);
            d->line_span = step_y * d->out_lines;
            d->line_span_out = d->out_lines;
        }
        return;
    }
}

// Needs the window from raster_registration_calculations and the final margins. It widens the
// window in place, so it may run only once per registration.
void setup_dsi_subsample_arrays(pe_context *, dsinput *d) {
    d->delivered_cells = d->margin_left + d->in_cells + d->margin_right;
    d->delivered_lines = d->margin_top + d->in_lines + d->margin_bottom;
    // A reduced read takes, for every delivered cell, the dataset cell under the centre of the
    // output cell it stands for (margins continue the output grid outwards).
    const auto widen = [](int32_t *first, int32_t *count, int32_t in, int32_t before, int32_t after,
                          double step, double phase, double *start) {
        // With first = 12, phase 0, 17 cells, 5 of them read at step 4, and a margin of 1 on each
        // side, the window grows to cells 8 to 32: 25 cells, 8 more than before. The 7 delivered
        // cells are then 8, 12 and so on up to 32, with a start of 0.
        const double centre = *first + phase;
        const int32_t first_w = whole(std::floor(centre - before * step));
        const int32_t last_w = whole(std::floor(centre + (in - 1 + after) * step));
        const int32_t grown = (*first - first_w) + (last_w - (*first + *count - 1));
        *start = centre - before * step - first_w;
        *first = first_w;
        *count = last_w - first_w + 1;
        return grown;
    };
    int32_t left_right = 0, top_bottom = 0;
    // On a reduced axis a margin cell is one step wide, so the window grows by more than the
    // margins; this must match the test in dsinput_cell_at.
    if (d->in_cells < d->cells) {
        left_right = widen(&d->first_cell, &d->cells, d->in_cells, d->margin_left, d->margin_right,
                           d->cell_step, d->cell_phase, &d->cell_start);
        d->cell_ratio = d->cell_step;
    } else {
        // Read one to one, a margin cell is one dataset cell.
        left_right = d->margin_left + d->margin_right;
        d->first_cell -= d->margin_left;
        d->cells += left_right;
        d->cell_ratio = 1.0;
    }
    if (d->in_lines < d->lines) {
        top_bottom = widen(&d->first_line, &d->lines, d->in_lines, d->margin_top, d->margin_bottom,
                           d->line_step, d->line_phase, &d->line_start);
        d->line_ratio = d->line_step;
    } else {
        top_bottom = d->margin_top + d->margin_bottom;
        d->first_line -= d->margin_top;
        d->lines += top_bottom;
        d->line_ratio = 1.0;
    }
    // The raster of a dataset with its own algorithm grows with the window. pe_open_raster
    // compares the window's end with these counts.
    if (d->carries_algorithm) {
        d->header->rasterinfo.NrOfCellsPerLine += left_right;
        d->header->rasterinfo.NrOfLines += top_bottom;
    }
}

dsiclient *add_client_to_dsi(pe_context *c, dsinput *d, const char *band, int32_t want_segments) {
    auto *client = static_cast<dsiclient *>(pe_malloc(c, sizeof(dsiclient)));
    client->band = pe_strsave(c, band);
    dsiclient **at = &d->clients;
    // Keeps the list in band order, which finish_setting_up_dsinputs relies on to find equal bands
    // side by side. Clients of the same band are all kept, the newest first.
    while (*at != nullptr && bandnumber_cmp((*at)->band, client->band) < 0)
        at = &(*at)->next;
    client->next = *at;
    *at = client;
    // One client that wants segments is enough; later clients do not clear the flag.
    if (want_segments)
        d->want_segments = 1;
    return client;
}

// Runs after all clients are added and the windows are widened, since it sizes the buffers from
// both.
void finish_setting_up_dsinputs(pe_context *c) {
    for (dsinput *d = c->dsinputs; d != nullptr; d = d->next) {
        int32_t distinct = 0;
        // Distinct bands: the clients are in band order, so equal neighbours share a band.
        for (dsiclient *k = d->clients, *prev = nullptr; k != nullptr; prev = k, k = k->next)
            if (prev == nullptr || bandnumber_cmp(prev->band, k->band) != 0)
                ++distinct;
        d->band_count = distinct;
        // At least one element is allocated, even when no client asked for a band.
        d->bands = static_cast<int32_t *>(
            pe_malloc(c, sizeof(int32_t) * static_cast<size_t>(distinct > 0 ? distinct : 1)));
        int32_t index = -1;
        for (dsiclient *k = d->clients, *prev = nullptr; k != nullptr; prev = k, k = k->next) {
            // Band numbers count from 1 in the text and from 0 in the array. Clients "1", "3", "3"
            // give bands 0 and 2 and the indices 0, 1, 1, so clients of one band share a ring.
            if (prev == nullptr || bandnumber_cmp(prev->band, k->band) != 0)
                d->bands[++index] = std::atoi(k->band) - 1;
            k->index = index;
            k->counter = 0;
        }
        if (d->cache_rows < 1)
            d->cache_rows = 1;
        d->cache_line_bytes = d->cell_size * d->delivered_cells;
        // One ring of `cache_rows` line buffers for each distinct band, each buffer wide enough
        // for a delivered line with its margins.
        d->ring = static_cast<LineRec **>(
            pe_malloc(c, sizeof(LineRec *) * static_cast<size_t>(distinct > 0 ? distinct : 1)));
        for (int32_t b = 0; b < distinct; ++b) {
            d->ring[b] = static_cast<LineRec *>(
                pe_malloc(c, sizeof(LineRec) * static_cast<size_t>(d->cache_rows)));
            for (int32_t i = 0; i < d->cache_rows; ++i)
                d->ring[b][i].data = pe_malloc_noclear(c, static_cast<size_t>(d->cache_line_bytes));
        }
        d->ring_index = 0;
        d->lines_read = 0;
        // The tree grows upwards from the read node, each call receiving the top so far. The
        // subsample node is put in only when fewer cells are delivered than read, and the
        // initialising passes need the finished tree.
        funcnode *top = nullptr;
        setup_readnode(&top, c, d);
        if (d->delivered_cells < d->cells)
            setup_subsamplenode(&top, c, d);
        setup_ginode(&top, c, d);
        d->tree = top;
        init_funcnode(top, nullptr, nullptr);
        init_pass4(c, top);
        init_pass5(top);
    }
}

void pe_open_raster(pe_context *c, dsinput *d) {
    const RasterInfo &r = d->header->rasterinfo;
    // The sum is taken in 64 bits so that a large window cannot overflow and slip past the
    // comparison.
    if (int64_t{d->first_line} + d->lines > r.NrOfLines)
        vds_processing_error(c, "Internal Error:\nFile: %s\nLine: %d\n%s", kDsinputUnit, __LINE__,
                             "Lines specified outside dataset range");
    if (int64_t{d->first_cell} + d->cells > r.NrOfCellsPerLine)
        vds_processing_error(c, "Internal Error:\nFile: %s\nLine: %d\n%s", kDsinputUnit, __LINE__,
                             "Cells specified are outside dataset range");
    // The reader gets the widened window and the zero-based band list, so
    // finish_setting_up_dsinputs must have run.
    if (vds_mmopen(&d->reader, d->header, d->first_line, d->lines, d->first_cell, d->cells,
                   d->bands, d->band_count, d->cell_type) != 0)
        vds_processing_error(c, "%s", KSS_error_text());
}

void pe_close_raster(dsinput *d) {
    if (d->reader != nullptr)
        vds_mmclose(&d->reader);
}

// The reader was opened on this header, so it is closed before the header is released. The input
// itself came from pe_malloc and is not freed here, which lets close_dsinputs follow `next`
// afterwards.
void close_dsinput(dsinput *d) {
    pe_close_raster(d);
    ef_dshdr(d->header);
    d->header = nullptr;
}

void close_dsinputs(dsinput *list) {
    for (; list != nullptr; list = list->next)
        close_dsinput(list);
}

} // extern "C"
