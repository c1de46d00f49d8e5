// The zoom drag: a snapshot of the picture (the memory bitmap) stretched nearest-neighbour onto
// the window for the live zoom factor, and at the end provisional tile images cut from it that
// show until the tiles' real data replace them.
#include "engine_internal.h"
#include "paint_state.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/system_info.h"
#include "kestrum/records/dshdr.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Maps the visible part of the picture between two headers by way of coordinates, and uses the
// resulting rectangles to stretch the memory bitmap. A drag runs begin, any number of previews,
// then end: begin makes the bitmap, each preview that draws a new generation also saves the
// header, image rectangle and offset it worked from, and end uses these to fill the tiles before
// releasing bitmap and header. Without a saved header, end scales about the centre of the drawing
// area instead.
int round_half(double v) {
    return static_cast<int>(std::trunc(v + 0.5));
}

// The cells of the view's corners in the header, clamped to the image rectangle and rounded
// outwards (or to the nearest cell when zooming out).
bool view_cells(KSMroam_info *rinfo, const DatasetHeader *header, const KSMroam_rect &g, double f,
                int *x0, int *y0, int *x1, int *y1) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    if (cvt_header_coord_to_cell(header, &rinfo->view_tl, &ax, &ay) != 0 ||
        cvt_header_coord_to_cell(header, &rinfo->view_br, &bx, &by) != 0)
        return false;
    // Clamping can leave the right or bottom edge before the left or top one when the view misses
    // the image. The callers catch this by testing their rectangles with isValid.
    ax = std::max(ax, static_cast<double>(g.left));
    ay = std::max(ay, static_cast<double>(g.top));
    bx = std::min(bx, static_cast<double>(g.right));
    by = std::min(by, static_cast<double>(g.bottom));
    // With edges at 10.3 and 20.2, zooming out gives 10 to 20, while any factor from 1 up gives 10
    // to 21, so partly visible cells are included.
    if (f < 1.0) {
        *x0 = round_half(ax), *y0 = round_half(ay), *x1 = round_half(bx), *y1 = round_half(by);
    } else {
        *x0 = static_cast<int>(std::floor(ax)), *y0 = static_cast<int>(std::floor(ay));
        *x1 = static_cast<int>(std::ceil(bx)), *y1 = static_cast<int>(std::ceil(by));
    }
    return true;
}

// A cell of one header as a rounded cell of another.
bool recell(const DatasetHeader *from, const DatasetHeader *to, int x, int y, int *ox, int *oy) {
    // The coordinate is the common ground between the two headers. The outputs are written only
    // when both conversions succeed.
    Dscoord c{};
    double cx = 0, cy = 0;
    if (cvt_cell_to_coord(from, x, y, &c) != 0 || cvt_header_coord_to_cell(to, &c, &cx, &cy) != 0)
        return false;
    *ox = round_half(cx);
    *oy = round_half(cy);
    return true;
}

} // namespace

extern "C" {

void KSMroam_win32_begin_zoom(KSMroam_info *rinfo) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr)
        return;
    KSMroam_win32_make_memory_bitmap(rinfo);
    // Recording the factor here gives the end of the drag a value even if no preview ran.
    s->preview_factor = ksmde_zoom(rinfo);
}

void KSMroam_win32_zoom_preview(KSMroam_info *rinfo) {
    uint32_t start = fast_time();
    KSMroam_win32_state *s = ksmde_state(rinfo);
    QImage *image = ksmde_canvas_image(rinfo);
    // A generation that has already been previewed is not stretched again.
    if (s == nullptr || s->memory == nullptr || s->preview_generation == rinfo->generation ||
        image == nullptr || rinfo->tile_header == nullptr) {
        rinfo->driver_usec[1] += time_to_now(start);
        return;
    }
    const double f = ksmde_zoom(rinfo);
    auto *snapshot = static_cast<DatasetHeader *>(rinfo->driver_word);
    if (snapshot != nullptr)
        ef_dshdr(snapshot);
    // The old header has just been freed, so cp_dshdr must start from null rather than from a
    // dangling pointer.
    snapshot = nullptr;
    cp_dshdr(&snapshot, rinfo->tile_header);
    rinfo->driver_word = snapshot;
    // The rectangle and offset are saved with the header because cells of that header can be
    // placed on the bitmap only with the values of the same moment.
    rinfo->driver_rect = rinfo->image_rect;
    rinfo->driver_point = rinfo->offset;
    const int W = rinfo->width, H = rinfo->height;
    DatasetHeader *view = KSMroam_create_dshdr(&rinfo->view_tl, &rinfo->view_br,
                                               &rinfo->tile_header->coordspace, W, H);
    int x0, y0, x1, y1, dx0, dy0, dx1, dy1;
    if (view != nullptr &&
        view_cells(rinfo, rinfo->tile_header, rinfo->image_rect, f, &x0, &y0, &x1, &y1) &&
        recell(rinfo->tile_header, view, x0, y0, &dx0, &dy0) &&
        recell(rinfo->tile_header, view, x1, y1, &dx1, &dy1)) {
        // The source is in drawing-area pixels, cell plus roam offset: cell 100 with offset -40 is
        // bitmap column 60. Only the destination adds the canvas origin.
        const QRect source(x0 + rinfo->offset.x, y0 + rinfo->offset.y, x1 - x0, y1 - y0);
        const QRect dest(dx0 + rinfo->origin.x, dy0 + rinfo->origin.y, dx1 - dx0, dy1 - dy0);
        if (source.isValid() && dest.isValid()) {
            {
                QPainter p(image);
                p.setClipRect(QRect(rinfo->origin.x, rinfo->origin.y, W, H));
                p.drawImage(dest, *s->memory, source);
            }
            ksmde_canvas_show(rinfo, 0, 0, W, H);
        }
    }
    if (view != nullptr)
        ef_dshdr(view);
    // Factor and generation are recorded even if nothing could be drawn, so a failed mapping is
    // not retried until the generation changes.
    s->preview_factor = f;
    s->preview_generation = rinfo->generation;
    rinfo->driver_usec[1] += time_to_now(start);
}

void KSMroam_win32_end_zoom(KSMroam_info *rinfo) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr || s->memory == nullptr)
        return;
    const int W = rinfo->width, H = rinfo->height;
    const KSMroam_point kept = rinfo->offset;
    // The roam offset is zero while the tiles are filled. The positions below use the kept value,
    // which is put back after the loop.
    rinfo->offset = {0, 0};
    QImage tile_bitmap(64, 64, s->format);
    // The table must be in place before the background fill, which searches it for the nearest
    // entry.
    if (s->format == QImage::Format_Indexed8)
        tile_bitmap.setColorTable(s->colours);
    auto *snapshot = static_cast<DatasetHeader *>(rinfo->driver_word);
    // The fallback branch divides by this factor, so zero is replaced by 1.
    const double f = s->preview_factor == 0.0 ? 1.0 : s->preview_factor;
    for (tilenode *n = rinfo->grid.first; n != nullptr; n = n->next) {
        auto *tile = reinterpret_cast<KSMroam_tile *>(n);
        const int tx = 64 * n->column + kept.x, ty = 64 * n->row + kept.y;
        // One bitmap serves all tiles, so it is cleared each time. Otherwise the previous tile
        // would show wherever the stretch does not reach.
        ksmde_fill_rect(tile_bitmap, tile_bitmap.rect(), ksmde_background(rinfo));
        QRect source, dest;
        bool ok = true;
        if (snapshot != nullptr) {
            int x0, y0, x1, y1, dx0, dy0, dx1, dy1;
            ok = rinfo->tile_header != nullptr &&
                 view_cells(rinfo, snapshot, rinfo->driver_rect, f, &x0, &y0, &x1, &y1) &&
                 recell(snapshot, rinfo->tile_header, x0, y0, &dx0, &dy0) &&
                 recell(snapshot, rinfo->tile_header, x1, y1, &dx1, &dy1);
            if (ok) {
                source =
                    QRect(x0 + rinfo->driver_point.x, y0 + rinfo->driver_point.y, x1 - x0, y1 - y0);
                // The whole view is placed relative to this tile's corner, and the stretch clips
                // it to 64 by 64. A view edge at 150 lands at -42 for column 3.
                dest = QRect(dx0 - 64 * n->column, dy0 - 64 * n->row, dx1 - dx0, dy1 - dy0);
            }
        } else {
            // About the drawing area's centre.
            const double kx = (f - 1) * (W / 2), ky = (f - 1) * (H / 2);
            // For W = 640, f = 2 and tx = 128, kx is 320, sx 224 and sw 33. Dx is then 128, so the
            // destination starts at 0 and is 66 wide, covering the tile.
            const int sx = static_cast<int>(std::trunc((tx + kx) / f));
            const int sy = static_cast<int>(std::trunc((ty + ky) / f));
            // The added pixel makes up for the fractions lost by truncation, so the tile's far
            // edge is still covered.
            const int sw = static_cast<int>(std::trunc((tx + 64 + kx) / f - sx + 1));
            const int sh = static_cast<int>(std::trunc((ty + 64 + ky) / f - sy + 1));
            const int Dx = static_cast<int>(std::trunc(sx * f - kx));
            const int Dy = static_cast<int>(std::trunc(sy * f - ky));
            source = QRect(sx, sy, sw, sh);
            dest = QRect(Dx - tx, Dy - ty, static_cast<int>(std::trunc((sx + sw) * f - kx - Dx)),
                         static_cast<int>(std::trunc((sy + sh) * f - ky - Dy)));
        }
        if (ok && source.isValid() && dest.isValid())
            ksmde_stretch_rect(tile_bitmap, dest, *s->memory, source);
        // A tile without an output image gets one now. If it still has no pixels afterwards, it is
        // passed over and not marked provisional.
        if (tile->output == nullptr)
            KSMroam_setup_tile_output_image(rinfo, tile);
        if (tile->output != nullptr && tile->output->pixels != nullptr) {
            auto *dst = static_cast<uint8_t *>(tile->output->pixels);
            // Rows in the tile buffer are tile_row_bytes apart, and that count must not exceed a
            // scan line of the bitmap.
            for (int r = 0; r < 64; ++r)
                memcpy(dst + r * s->tile_row_bytes, tile_bitmap.constScanLine(r),
                       static_cast<size_t>(s->tile_row_bytes));
            tile->flags |= ROAM_TILE_PROVISIONAL;
        }
    }
    if (snapshot != nullptr)
        ef_dshdr(snapshot);
    // Clearing the pointer keeps the next drag from using or freeing this header again.
    rinfo->driver_word = nullptr;
    rinfo->offset = kept;
    KSMroam_win32_free_memory_bitmap(rinfo);
    rinfo->outline_drawn[0] = 0;
}

} // extern "C"
