// Putting tiles on the window: a converted tile becomes stale, and a stale tile is drawn from its
// output image (or from the memory bitmap while one exists) and stamped with the window's
// display generation. After a scroll only the tiles that meet the scrolled-in region are drawn.
#include "paint_state.h"

#include "kestrum/platform/system_info.h"

#include <QPainter>

#include <algorithm>

extern "C" {

void KSMroam_win32_blit_tile(KSMroam_info *rinfo, QImage *target, KSMroam_tile *tile, double zoom,
                             int x, int y, int W, int H, int tile_size, int clip_x, int clip_y,
                             int clip_width, int clip_height, KSMroam_output_image *output) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    const int state = KSMroam_get_tile_state(tile);
    const bool provisional = (tile->flags & ROAM_TILE_PROVISIONAL) != 0;
    if (state != ROAM_TILE_STALE && tile->drawn_generation == rinfo->generation && !provisional)
        return;
    if (output == nullptr || s == nullptr)
        return;
    if (s->tile_bitmap && zoom == 1.0 && target != nullptr && output->pixels != nullptr) {
        const bool onto_memory = target == s->memory;
        int left = std::clamp(rinfo->image_rect.left + rinfo->offset.x, 0, W);
        int right = std::clamp(rinfo->image_rect.right + rinfo->offset.x, 0, W);
        int top = std::clamp(rinfo->image_rect.top + rinfo->offset.y, 0, H);
        int bottom = std::clamp(rinfo->image_rect.bottom + rinfo->offset.y, 0, H);
        if (!rinfo->raster_busy) {
            left = std::max(left, clip_x);
            top = std::max(top, clip_y);
            right = std::min(right, clip_x + clip_width);
            bottom = std::min(bottom, clip_y + clip_height);
        }
        int sx = 0, sy = 0, dx = x, dy = y, w = tile_size, h = tile_size;
        if (x < left) {
            sx = left - x;
            w = tile_size - sx;
            dx = left;
        }
        if (y < top) {
            sy = top - y;
            h = tile_size - sy;
            dy = top;
        }
        if (dx + w > right)
            w = std::max(0, right - dx);
        if (dy + h > bottom)
            h = std::max(0, bottom - dy);
        if (w > 0 && h > 0) {
            const QPoint origin =
                onto_memory ? QPoint(0, 0) : QPoint(rinfo->origin.x, rinfo->origin.y);
            const QRect dest(dx + origin.x(), dy + origin.y(), w, h);
            bool draw = true;
            if (!onto_memory && s->scroll_region != nullptr &&
                s->scroll_generation == rinfo->generation && tile->drawn_generation != 0) {
                // After a scroll only what the scroll left invalid is drawn again.
                draw = tile->drawn_generation != rinfo->generation &&
                       s->scroll_region->intersects(dest);
                if (draw) {
                    QPainter p(target);
                    p.setClipRegion(*s->scroll_region);
                    p.drawImage(dest.topLeft(), ksmde_tile_image(s, output), QRect(sx, sy, w, h));
                }
            } else if (s->memory != nullptr && !onto_memory) {
                // While there is a memory bitmap the window shows its picture, overlays included.
                ksmde_copy_rect(*target, dest.topLeft(), *s->memory, QRect(dx, dy, w, h));
            } else {
                ksmde_copy_rect(*target, dest.topLeft(), ksmde_tile_image(s, output),
                                QRect(sx, sy, w, h));
            }
            if (draw && !onto_memory)
                ksmde_canvas_show(rinfo, dx, dy, w, h);
        }
    }
    if (state == ROAM_TILE_STALE) {
        tile->drawn_generation = rinfo->generation;
        KSMroam_set_tile_state(tile, ROAM_TILE_DRAWN);
    } else if (provisional) {
        tile->drawn_generation = rinfo->generation;
    }
}

void KSMroam_win32_tile_ready(KSMroam_info *rinfo, KSMroam_tile *tile, double zoom, int x, int y,
                              int width, int height, int tile_size, KSMroam_output_image *output) {
    uint32_t start = fast_time();
    if (KSMroam_get_tile_state(tile) == ROAM_TILE_TRANSFORMED && output != nullptr) {
        // While there is a memory bitmap the window shows its picture: a tile made after the
        // bitmap goes into it first, or the window would show the bitmap's empty place for it.
        KSMroam_win32_state *s = ksmde_state(rinfo);
        if (s != nullptr && s->memory != nullptr && zoom == 1.0) {
            tile->drawn_generation = 0;
            KSMroam_win32_blit_tile(rinfo, s->memory, tile, 1.0, x, y, width, height, tile_size, 0,
                                    0, width, height, output);
        }
        KSMroam_set_tile_state(tile, ROAM_TILE_STALE);
        tile->drawn_generation = 0;
    }
    rinfo->driver_usec[2] += time_to_now(start);
}

void KSMroam_win32_draw_tile(KSMroam_info *rinfo, KSMroam_tile *tile, double zoom, int x, int y,
                             int width, int height, int tile_size, int clip_x, int clip_y,
                             int clip_width, int clip_height, KSMroam_output_image *output) {
    uint32_t start = fast_time();
    KSMroam_win32_blit_tile(rinfo, ksmde_canvas_image(rinfo), tile, zoom, x, y, width, height,
                            tile_size, clip_x, clip_y, clip_width, clip_height, output);
    rinfo->driver_usec[3] += time_to_now(start);
}

} // extern "C"
