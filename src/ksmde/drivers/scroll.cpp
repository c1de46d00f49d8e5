// Scrolling during a roam: the pixels already on the window move by the roam made since the last
// drawing pass, and the strips the move exposes become the scroll region that the next tiles are
// drawn into. There is no z-order walk: only the exposed strips count.
#include "paint_state.h"

#include "kestrum/platform/system_info.h"

#include <QPainter>

#include <algorithm>

extern "C" {

void KSMroam_win32_scroll_window(KSMroam_info *rinfo, double zoom) {
    uint32_t start = fast_time();
    KSMroam_win32_state *s = ksmde_state(rinfo);
    QImage *image = ksmde_canvas_image(rinfo);
    if (s == nullptr || s->clip_caps == KSMROAM_CLIP_NONE || image == nullptr) {
        rinfo->driver_usec[0] += time_to_now(start);
        return;
    }
    delete s->scroll_region;
    s->scroll_region = nullptr;
    const int W = rinfo->width, H = rinfo->height;
    const int ox = rinfo->origin.x, oy = rinfo->origin.y;
    const int raw_dx = rinfo->offset.x - rinfo->drawn_offset.x;
    const int raw_dy = rinfo->offset.y - rinfo->drawn_offset.y;
    const int dx = std::clamp(raw_dx, -W, W), dy = std::clamp(raw_dy, -H, H);
    // The screen, and where the drawing area's first and last pixels are on it.
    const int vis_left = 0, vis_top = 0;
    const int vis_right = rinfo->device != nullptr ? rinfo->device->info.screen_width : W;
    const int vis_bottom = rinfo->device != nullptr ? rinfo->device->info.screen_height : H;
    const int org_x = rinfo->screen_pos.x, org_y = rinfo->screen_pos.y;
    const int far_x = org_x + W - 1, far_y = org_y + H - 1;
    QRegion region;
    if (dx > 0) {
        int e = org_x < vis_left ? vis_left - org_x : 0;
        region += QRect(ox + e, oy, dx, H);
    } else if (dx < 0) {
        int e = far_x >= vis_right ? vis_right - far_x - 1 : 0;
        region += QRect(ox + W + e + dx, oy, -dx, H);
    }
    if (dy > 0) {
        int e = org_y < vis_top ? vis_top - org_y : 0;
        region += QRect(ox, oy + e, W, dy);
    } else if (dy < 0) {
        int e = far_y >= vis_bottom ? vis_bottom - far_y - 1 : 0;
        region += QRect(ox, oy + H + e + dy, W, -dy);
    }
    s->scroll_region = new QRegion(region);

    if (zoom == 1.0) {
        const KSMroam_rect &d = rinfo->drawn_image_rect;
        const long sl = std::max<long>(std::max(0, -raw_dx), d.left);
        const long sr = std::min<long>(W - 1L - std::max(0, raw_dx), d.right - 1L);
        const long dl = std::max<long>(std::max(0, raw_dx), static_cast<long>(d.left) + raw_dx);
        const long dr = std::min<long>(W - 1L + std::min(0, raw_dx), d.right - 1L + raw_dx);
        const long st = std::max<long>(std::max(0, -raw_dy), d.top);
        const long sb = std::min<long>(H - 1L - std::max(0, raw_dy), d.bottom - 1L);
        const long dt = std::max<long>(std::max(0, raw_dy), static_cast<long>(d.top) + raw_dy);
        const long db = std::min<long>(H - 1L + std::min(0, raw_dy), d.bottom - 1L + raw_dy);
        const long wspan = std::min(sr - sl, dr - dl), hspan = std::min(sb - st, db - dt);
        // An overlap of a single column or row is not moved.
        if (sl < W && dl < W && st < H && dt < H && wspan > 0 && hspan > 0) {
            QImage moved = image->copy(static_cast<int>(sl) + ox, static_cast<int>(st) + oy,
                                       static_cast<int>(wspan) + 1, static_cast<int>(hspan) + 1);
            {
                QPainter p(image);
                p.setClipRect(QRect(ox, oy, W, H));
                p.drawImage(QPoint(static_cast<int>(dl) + ox, static_cast<int>(dt) + oy), moved);
            }
            s->scroll_generation = rinfo->generation;
            ksmde_canvas_show(rinfo, 0, 0, W, H);
        }
    }
    rinfo->driver_usec[0] += time_to_now(start);
}

} // extern "C"
