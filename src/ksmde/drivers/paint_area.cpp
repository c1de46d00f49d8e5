// Painting what holds no tile: the background colour over the data area, the hatch (grey 128
// diagonal cross on black) outside it, or the memory bitmap's picture; clearing the window and
// outlining rectangles.
#include "engine_internal.h"
#include "paint_state.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

extern "C" {

// Clips the rectangle to the window, then takes one of three sources: the memory bitmap's picture,
// plain background, or the hatch. When the target is the memory bitmap, the data area is filled
// over the hatch.
void KSMroam_win32_paint_area(KSMroam_info *rinfo, QImage *target, int x, int y, int width,
                              int height, int into_memory) {
    KSMroam_win32_state *s = ksmde_state(rinfo);
    if (s == nullptr || target == nullptr)
        return;
    const int W = rinfo->width, H = rinfo->height;
    // Cutting off the part left of the window shortens the width too: x = -10 with width 50
    // becomes x = 0 with width 40.
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (x + width > W)
        width = W - x;
    if (y + height > H)
        height = H - y;
    if (width < 1 || height < 1)
        return;
    // The memory bitmap begins at the window's corner, while the canvas image holds the window at
    // rinfo->origin.
    const QPoint origin = into_memory ? QPoint(0, 0) : QPoint(rinfo->origin.x, rinfo->origin.y);
    const QRect area(x + origin.x(), y + origin.y(), width, height);
    const double f = ksmde_zoom(rinfo);
    const bool onto_memory = target == s->memory;
    // The bitmap holds the picture at factor 1.0, so it cannot serve other zooms, nor be copied
    // onto itself.
    if (s->memory != nullptr && f == 1.0 && !onto_memory) {
        ksmde_copy_rect(*target, area.topLeft(), *s->memory, QRect(x, y, width, height));
    } else {
        // Data limits far outside the view are held within the range of an int.
        auto shifted = [](int limit, int offset) {
            // The sum is formed in long long because an int sum could overflow. A limit of INT_MAX
            // with offset 10 stays INT_MAX.
            return static_cast<int>(
                std::clamp<long long>(static_cast<long long>(limit) + offset, INT_MIN, INT_MAX));
        };
        const int left = shifted(rinfo->abs_limits.left, rinfo->offset.x);
        const int right = shifted(rinfo->abs_limits.right, rinfo->offset.x);
        const int top = shifted(rinfo->abs_limits.top, rinfo->offset.y);
        const int bottom = shifted(rinfo->abs_limits.bottom, rinfo->offset.y);
        // The corner alone decides: a rectangle that starts inside the data area is background.
        if (!into_memory && f == 1.0 && left <= x && x < right && top <= y && y < bottom) {
            ksmde_fill_rect(*target, area, ksmde_background(rinfo));
        } else {
            // Passing the origin ties the pattern to the window instead of the rectangle, so areas
            // painted separately join up.
            ksmde_hatch_rect(*target, area, origin);
            if (into_memory) {
                const double cx = W / 2, cy = H / 2;
                auto edge = [f](double c, int v) {
                    // Scales about the window's centre: with W = 800 and f = 2, v = 100 becomes
                    // 400 + 2 * (100 - 400) = -200. At f = 1 edges stay put.
                    return static_cast<int>(std::trunc(c + f * (v - c)));
                };
                // A QRect made from two points includes both, so the exclusive right and bottom
                // edges lose 1.
                QRect data(QPoint(edge(cx, left), edge(cy, top)),
                           QPoint(edge(cx, right) - 1, edge(cy, bottom) - 1));
                ksmde_fill_rect(*target, data.intersected(area), ksmde_background(rinfo));
            }
        }
    }
    // The host hears only of changes to its own canvas, in window coordinates.
    if (!into_memory && target == ksmde_canvas_image(rinfo))
        ksmde_canvas_show(rinfo, x, y, width, height);
}

void KSMroam_win32_repaint_area(KSMroam_info *rinfo, int x, int y, int width, int height) {
    KSMroam_win32_paint_area(rinfo, ksmde_canvas_image(rinfo), x, y, width, height, 0);
}

void KSMroam_win32_clear_window(KSMroam_info *rinfo) {
    QImage *image = ksmde_canvas_image(rinfo);
    if (image == nullptr)
        return;
    {
        // The inner block ends the painter, so drawing is finished before the host is told.
        QPainter p(image);
        p.fillRect(QRect(rinfo->origin.x, rinfo->origin.y, rinfo->width, rinfo->height),
                   ksmde_background(rinfo));
    }
    ksmde_canvas_show(rinfo, 0, 0, rinfo->width, rinfo->height);
}

// The outline lies one pixel outside the rectangle on every side.
void KSMroam_win32_outline_rect(KSMroam_info *rinfo, int x0, int x1, int y0, int y1, int *left,
                                int *right, int *top, int *bottom, int red, int green, int blue) {
    QImage *image = ksmde_canvas_image(rinfo);
    int X = 0, Y = 0, w = 0, h = 0;
    // The four edges are set even without an image, so the caller can rely on them. With X = 10
    // and w = 5 the rectangle covers columns 10 to 14, and the outline lies at 9 and 15.
    KSMroam_zoomrect_to_absrect(rinfo, x0, y0, x1 - x0, y1 - y0, &X, &Y, &w, &h);
    *left = X - 1;
    *right = X + w;
    *top = Y - 1;
    *bottom = Y + h;
    if (image == nullptr)
        return;
    const int ox = rinfo->origin.x, oy = rinfo->origin.y;
    {
        QPainter p(image);
        // The clip keeps an outline that leaves the window from marking the rest of the canvas
        // image.
        p.setClipRect(QRect(ox, oy, rinfo->width, rinfo->height));
        const QColor c(red, green, blue);
        // Four one-pixel bars form the frame. The extra 2 in length lets them meet at the corners.
        p.fillRect(QRect(ox + X - 1, oy + Y - 1, w + 2, 1), c);
        p.fillRect(QRect(ox + X - 1, oy + Y + h, w + 2, 1), c);
        p.fillRect(QRect(ox + X - 1, oy + Y - 1, 1, h + 2), c);
        p.fillRect(QRect(ox + X + w, oy + Y - 1, 1, h + 2), c);
    }
    ksmde_canvas_show(rinfo, X - 1, Y - 1, w + 2, h + 2);
}

} // extern "C"
