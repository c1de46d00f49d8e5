// Poly lines and polygons: straight runs, quadratic B-spline curves written as cubic pieces,
// fills and arrowheads.

#include "draw_support.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/postscript/vector_draw.h"

#include <vector>

namespace {

using namespace kestrum::postscript;

// Turns poly lines, polygons and arrowheads into PostScript text, after to_device has mapped their
// coordinates to device units. PDrawPoly and PDrawPolygon write a fill, if one is set, then the
// outline, and build the path anew for each. PDrawLines and PDrawOpenCurve continue from a current
// point that the caller has set, and PDrawOpenCurve leaves its last curveto for the caller to
// complete. Colour, width and dash stay in force in the output until changed, so the order of the
// writes matters.
std::vector<DevicePoint> device_points(const psinfo *ps, int page_flag, int count,
                                       const KSVDPoint *points) {
    std::vector<DevicePoint> out;
    out.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i)
        out.push_back(to_device(ps, page_flag, points[i].x, points[i].y));
    return out;
}

// The result lies on the line through a and b when wa + wb equals d. Weights 1 and 2 over 3 turn x
// values 0 and 30 into 20.
DevicePoint mix(const DevicePoint &a, double wa, const DevicePoint &b, double wb, double d) {
    return DevicePoint{(wa * a.x + wb * b.x) / d, (wa * a.y + wb * b.y) / d};
}

void curve_piece(psinfo *ps, const DevicePoint &a, const DevicePoint &b, const DevicePoint &c) {
    KSMPSprintf(ps, "%.2f %.2f %.2f %.2f %.2f %.2f curveto\n", a.x, a.y, b.x, b.y, c.x, c.y);
}

// Compares whole-number positions because PDrawPoly writes those as the arguments of atan; points
// with different x and y can still count as the same.
bool same_device(const DevicePoint &a, const DevicePoint &b) {
    return a.ix() == b.ix() && a.iy() == b.iy();
}

} // namespace

extern "C" {

// Starts at points[1], since the caller has already moved to points[0]. Repeats of the last
// written device position are dropped: 10 10, 20 10, 20 10, 30 10 gives two LT lines.
int PDrawLines(psinfo *ps, int page_flag, int count, const KSVDPoint *points) {
    int last_x = 12347, last_y = -12344;
    for (int i = 1; i < count; ++i) {
        const DevicePoint p = to_device(ps, page_flag, points[i].x, points[i].y);
        if (p.ix() == last_x && p.iy() == last_y)
            continue;
        KSMPSprintf(ps, "%d %d LT\n", p.ix(), p.iy());
        last_x = p.ix();
        last_y = p.iy();
    }
    return 0;
}

// The last piece is left open: its two control points are written without an end point, and the
// caller must follow at once with that point and curveto.
int PDrawOpenCurve(psinfo *ps, int page_flag, int count, const KSVDPoint *points) {
    if (count < 3)
        return 0;
    const std::vector<DevicePoint> q = device_points(ps, page_flag, count, points);
    const int k = count;
    if (k == 3) {
        // A single quadratic piece raised to a cubic, each control two thirds of the way from an
        // end to q[1]. Points (0,0), (30,0), (30,30) give controls (20,0) and (30,10).
        const DevicePoint a = mix(q[0], 1, q[1], 2, 3), b = mix(q[1], 2, q[2], 1, 3);
        KSMPSprintf(ps, "%.2f %.2f %.2f %.2f\n", a.x, a.y, b.x, b.y);
        return 0;
    }
    curve_piece(ps, mix(q[0], 1, q[1], 2, 3), mix(q[1], 5, q[2], 1, 6), mix(q[1], 1, q[2], 1, 2));
    // Inner pieces join at the midpoints between neighbouring points. A third of the midpoint plus
    // two thirds of q[j] gives the weights 1 and 5 over 6. With four points this loop does not
    // run.
    for (int j = 2; j <= k - 3; ++j)
        curve_piece(ps, mix(q[j - 1], 1, q[j], 5, 6), mix(q[j], 5, q[j + 1], 1, 6),
                    mix(q[j], 1, q[j + 1], 1, 2));
    const DevicePoint a = mix(q[k - 3], 1, q[k - 2], 5, 6), b = mix(q[k - 2], 2, q[k - 1], 1, 3);
    KSMPSprintf(ps, "%.2f %.2f %.2f %.2f\n", a.x, a.y, b.x, b.y);
    return 0;
}

int PDrawClosedCurve(psinfo *ps, int page_flag, int count, const KSVDPoint *points) {
    if (count < 2)
        return 0;
    const std::vector<DevicePoint> q = device_points(ps, page_flag, count, points);
    const int k = count;
    const DevicePoint start = mix(q[0], 1, q[1], 1, 2);
    KSMPSprintf(ps, "%.2f %.2f MT\n", start.x, start.y);
    for (int step = 1; step <= k; ++step) {
        // The modulo makes the walk end at point 0, whose piece finishes at the midpoint of q[0]
        // and q[1], where the path began. Adding k keeps the index of prev from going negative
        // when j is 0.
        const int j = step % k;
        const DevicePoint &prev = q[(j + k - 1) % k], &cur = q[j], &next = q[(j + 1) % k];
        curve_piece(ps, mix(prev, 1, cur, 5, 6), mix(cur, 5, next, 1, 6), mix(cur, 1, next, 1, 2));
    }
    return 0;
}

int PDrawArrow(psinfo *ps, int page_flag, const KSVDPoint *base, const KSVDPoint *tip,
               double length, double half_width) {
    const DevicePoint b = to_device(ps, page_flag, base->x, base->y);
    const DevicePoint t = to_device(ps, page_flag, tip->x, tip->y);
    KSMPSprintf(ps, "GS\n");
    KSMPSprintf(ps, "[] 0 setdash\n");
    KSMPSprintf(ps, "%1d %1d translate\n", t.ix(), t.iy());
    // The angle runs from base to tip, so the head lies at negative x behind a tip at 0 0.
    // PostScript's atan fails when both arguments are 0, so callers must rule out a base and tip
    // at one device position.
    KSMPSprintf(ps, "%1d %1d atan RO\n", t.iy() - b.iy(), t.ix() - b.ix());
    KSMPSprintf(ps, "NP\n0 0 MT\n");
    // The minus sign is part of the format, so length must not be negative; the same holds for
    // half_width below.
    KSMPSprintf(ps, "-%g %g LT\n", length, half_width);
    KSMPSprintf(ps, "-%g -%g LT\n", length, half_width);
    KSMPSprintf(ps, "CP FL\n");
    KSMPSprintf(ps, "GR\n");
    return 0;
}

int PDrawPoly(psinfo *ps, const VectorObject *object) {
    const VPolyBody &b = object->poly;
    const int n = b.npts;
    if (n < 2 || b.pts == nullptr)
        return kss_error::internal_error("Can't draw a polygon with less than 2 points");
    const int page = object->page_flag;
    const KSVDPoint *P = b.pts;
    const std::vector<DevicePoint> D = device_points(ps, page, n, P);
    const bool has_curve = b.curved != 0 && b.ncurve > 0 && b.curve != nullptr;
    // The curve's controls come from b.curve, but its end is the last point of pts, which
    // completes the piece PDrawOpenCurve left open.
    auto run_all = [&]() {
        if (has_curve && n > 2) {
            PDrawOpenCurve(ps, page, b.ncurve, b.curve);
            KSMPSprintf(ps, "%1d %1d curveto\n", D[n - 1].ix(), D[n - 1].iy());
        } else {
            PDrawLines(ps, page, n, P);
        }
    };
    if (b.fill != 0 && n > 2) {
        auto path = [&]() {
            KSMPSprintf(ps, "NP\n");
            KSMPSprintf(ps, "%d %d ", D[0].ix(), D[0].iy());
            KSMPSprintf(ps, "MT\n");
            if (b.curved == 0 || !has_curve) {
                PDrawLines(ps, page, n, P);
            } else {
                PDrawOpenCurve(ps, page, b.ncurve, b.curve);
                KSMPSprintf(ps, "%1d %1d curveto\n", D[n - 1].ix(), D[n - 1].iy());
            }
        };
        if (b.fill == 1) {
            KSMPSsc(ps, object);
            KSMPSprintf(ps, "GS\n");
            path();
            KSMPSprintf(ps, b.curved == 0 ? "CP eofill 0 SG\n" : "CP eofill\n");
            KSMPSprintf(ps, "GR\n");
        } else if (b.fill == 2) {
            KSMPSprintf(ps, "GS\n");
            path();
            KSMPSprintf(ps, "CP 1 SG eofill 0 SG\n");
            KSMPSprintf(ps, "GR\n");
        } else {
            KSMPSsc(ps, object);
            KSMPSprintf(ps, "GS\n");
            path();
            KSMPSprintf(ps, "CP (%c) PF\n", pattern_letter(b.fill));
            if (b.curved == 0)
                KSMPSprintf(ps, "0 SG\n");
            KSMPSprintf(ps, "GR\n");
        }
    }
    // The outline needs its own colour call: fill 2 makes none, and other fills may have written 0
    // SG since theirs.
    KSMPSsc(ps, object);
    const double w = b.width;
    // Widths between 0 and 3 get the head of width 3, so that thin lines keep a visible one: width
    // 1 gives 6 by 3, width 5 gives 10 by 5.
    double L = 2 * w, H = w;
    if (w > 0 && w < 3) {
        L = 6;
        H = 3;
    }
    // An arrowhead needs a direction: an end whose segment has no length on the device has none.
    int arrows = b.line_tag;
    // A line_tag of 1 asks for a head at the end, 2 at the start, 3 at both.
    const bool start_arrow = (arrows == 2 || arrows == 3) && !same_device(D[1], D[0]);
    const bool end_arrow = (arrows == 1 || arrows == 3) && !same_device(D[n - 1], D[n - 2]);
    if (w != 1.0)
        KSMPSprintf(ps, "GS\n%g F72 SL\n", w);
    KSMPSprintf(ps, "NP\n");
    KSMPSprintf(ps, "%d %d ", D[0].ix(), D[0].iy());
    KSMPSprintf(ps, "MT\n");
    // Moves the start L units towards D[1], so that the stroke begins at the back of the head and
    // not at its tip.
    if (start_arrow)
        KSMPSprintf(ps, "%1d %1d atan dup cos %g mul exch sin %g mul rmoveto\n",
                    D[1].iy() - D[0].iy(), D[1].ix() - D[0].ix(), L, L);
    if (end_arrow) {
        const bool curved = has_curve && n > 2;
        if (curved)
            PDrawOpenCurve(ps, page, b.ncurve, b.curve);
        else
            PDrawLines(ps, page, n - 1, P);
        // Leaves on the stack the point L short of the end along the last segment: from 0 0 to 100
        // 0 with L 6, that is 94 0. For a curve the two open control points already wait beneath
        // it.
        KSMPSprintf(ps, "%1d %1d atan dup cos %g mul %1d exch sub\n", D[n - 1].iy() - D[n - 2].iy(),
                    D[n - 1].ix() - D[n - 2].ix(), L, D[n - 1].ix());
        KSMPSprintf(ps, "exch sin %g mul %1d exch sub\n", L, D[n - 1].iy());
        KSMPSprintf(ps, curved ? "curveto\n" : "LT\n");
    } else {
        run_all();
    }
    KSMPSprintf(ps, "%d %.1lf SPP\n", b.pen, w);
    KSMPSprintf(ps, "ST\n");
    if (b.pen > 0)
        KSMPSprintf(ps, "[] 0 setdash\n");
    if (start_arrow)
        PDrawArrow(ps, page, &P[1], &P[0], L, H);
    if (end_arrow)
        PDrawArrow(ps, page, &P[n - 2], &P[n - 1], L, H);
    // Must test the same condition as the GS above, or the two would not pair up.
    if (w != 1.0)
        KSMPSprintf(ps, "GR\n");
    return 0;
}

int PDrawPolygon(psinfo *ps, const VectorObject *object) {
    const VPolyBody &b = object->poly;
    const int n = b.npts;
    const int page = object->page_flag;
    const KSVDPoint *P = b.pts;
    const bool curved = b.curved != 0 && b.ncurve > 0 && b.curve != nullptr;
    // The caller writes NP first. A curve closes on itself, while a straight path returns to p0;
    // without points nothing is written.
    auto path = [&]() {
        if (curved) {
            PDrawClosedCurve(ps, page, b.ncurve, b.curve);
            return;
        }
        if (n < 1 || P == nullptr)
            return;
        const DevicePoint p0 = to_device(ps, page, P[0].x, P[0].y);
        KSMPSprintf(ps, "%d %d ", p0.ix(), p0.iy());
        KSMPSprintf(ps, "MT\n");
        PDrawLines(ps, page, n, P);
        KSMPSprintf(ps, "%d %d ", p0.ix(), p0.iy());
        KSMPSprintf(ps, " LT\n");
    };
    if (b.fill == 1) {
        KSMPSsc(ps, object);
        KSMPSprintf(ps, "NP\n");
        path();
        KSMPSprintf(ps, "CP eofill 0 SG\n");
    } else if (b.fill == 2) {
        KSMPSprintf(ps, "NP\n");
        path();
        KSMPSprintf(ps, "CP 1 SG eofill 0 SG\n");
    } else if (b.fill != 0) {
        KSMPSsc(ps, object);
        KSMPSprintf(ps, "GS\n");
        KSMPSprintf(ps, "NP\n");
        path();
        KSMPSprintf(ps, "CP (%c) PF\n", pattern_letter(b.fill));
        KSMPSprintf(ps, "GR\n");
    }
    if (b.width != 1.0f)
        KSMPSprintf(ps, "%g F72 SL\n", static_cast<double>(b.width));
    KSMPSprintf(ps, "NP\n");
    path();
    KSMPSsc(ps, object);
    KSMPSprintf(ps, "%d %.1lf SPP\n", b.pen, static_cast<double>(b.width));
    KSMPSprintf(ps, "CP ST 0 SG\n");
    if (b.pen > 0)
        KSMPSprintf(ps, "[] 0 setdash\n");
    // No GS and GR enclose the outline, so the width is put back to 1 here.
    KSMPSprintf(ps, "1 F72 SL\n");
    return 0;
}

} // extern "C"
