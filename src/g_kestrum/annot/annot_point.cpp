// Object coordinates and window pixels of an annotated window.
#include "annot_state.h"

#include "canvas_position.h"

#include "kestrum/vector/vector_object.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLimit = 16000.0;

double clamp_window(AnnotDataStruct *s, double v) {
    if (!(v >= -kLimit)) { // NaN included
        s->not_all_shown = 1;
        return -kLimit;
    }
    if (v > kLimit) {
        s->not_all_shown = 1;
        return kLimit;
    }
    return v;
}

} // namespace

int annot_point_to_window(AnnotDataStruct *s, double x, double y, double *out_x, double *out_y,
                          int direction, int) {
    if (!s)
        return 1;
    if (!s->dest) {
        // A state drawn off any window (into an image): object and window coordinates coincide.
        if (!std::isfinite(x) || !std::isfinite(y))
            return 1;
        *out_x = direction == 0 ? clamp_window(s, x) : x;
        *out_y = direction == 0 ? clamp_window(s, y) : y;
        return 0;
    }
    if (!s->dest->canvas)
        return 1;
    CanvasStruct *c = s->dest->canvas;
    if (direction == 0) {
        const Dscoord p{x, y, 0};
        double px = 0, py = 0;
        if (canvas_coord_to_pixel(c, &p, &px, &py) != 0)
            return 1;
        *out_x = clamp_window(s, px);
        *out_y = clamp_window(s, c->height - py);
        return 0;
    }
    Dscoord p{};
    if (canvas_pixel_to_coord(c, x, c->height - y, &p) != 0)
        return 1;
    *out_x = p.x;
    *out_y = p.y;
    return 0;
}

int annot_object_window_rect(AnnotDataStruct *s, const VectorObject *o, vrect *out) {
    const double xs[2] = {o->x1, o->x2}, ys[2] = {o->y1, o->y2};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    for (double ox : xs)
        for (double oy : ys) {
            double wx = 0, wy = 0;
            if (annot_point_to_window(s, ox, oy, &wx, &wy, 0, 0) != 0)
                return 1;
            x0 = first ? wx : std::min(x0, wx);
            x1 = first ? wx : std::max(x1, wx);
            y0 = first ? wy : std::min(y0, wy);
            y1 = first ? wy : std::max(y1, wy);
            first = false;
        }
    *out = {static_cast<short>(std::floor(x0)), static_cast<short>(std::floor(y0)),
            static_cast<short>(std::ceil(x1) - std::floor(x0)),
            static_cast<short>(std::ceil(y1) - std::floor(y0))};
    return 0;
}
