// Grid lines and tick points of EN and LL grids.

#include "grid_internal.h"

namespace kestrum::postscript {

namespace {

void position(const Grid &g, bool ll, double x, double y, int &dx, int &dy) {
    if (ll)
        grid_header_device(g, x, y, dx, dy);
    else
        grid_map_device(g, x, y, dx, dy);
}

int ticks(const Grid &g, bool ll, double x0, double y0, double x1, double y1) {
    GridLayout L;
    if (const int result = grid_start(g, x0, y0, x1, y1, ll ? "LLTickGrid" : "ENTickGrid", L))
        return result;
    psinfo *ps = g.ps;
    KSMPSprintf(ps, "/KSM_GRID_TICKPOINTS_INFO [[\n");
    if (L.has_data) {
        const int r = g.rotation_degrees;
        int counter = 0;
        for (int k = 1;; ++k) {
            const double X = L.X0 + k * L.sx;
            if (!(X < L.box.x1))
                break;
            for (int j = 0;; ++j) {
                const double Y = L.Y0 + j * L.sy;
                if (!(Y < L.box.y0))
                    break;
                if (counter < 101) {
                    ++counter;
                } else {
                    KSMPSprintf(ps, "][");
                    counter = 0;
                }
                int dx, dy;
                position(g, ll, X, Y, dx, dy);
                // A turn near the largest int would overflow in int.
                KSMPSprintf(ps, ll ? "[%d %d %d %lld\n]" : "[%d %d %d %lld]\n", dx, dy, r,
                            90LL + r);
            }
        }
    }
    KSMPSprintf(ps, "]] def\n");
    return 0;
}

void points(const Grid &g, bool ll, double X, double Y, double step, bool along_y, double limit) {
    for (int j = 0;; ++j) {
        const double v = (along_y ? Y : X) + j * step;
        if (!(v < limit))
            break;
        int dx, dy;
        position(g, ll, along_y ? X : v, along_y ? v : Y, dx, dy);
        KSMPSprintf(g.ps, "%d %d\n", dx, dy);
    }
}

int lines(const Grid &g, bool ll, double x0, double y0, double x1, double y1) {
    GridLayout L;
    const int result = grid_layout(g, x0, y0, x1, y1, L);
    if (result != 0)
        return ll ? result : 0;
    psinfo *ps = g.ps;
    if (L.has_data)
        grid_define_draw_line(ps);
    KSMPSprintf(ps, "/KSM_GRID_TYPE (%s) def\n", ll ? "LLLineGrid" : "ENLineGrid");
    KSMPSprintf(ps, "/KSM_GRID_LINES {\n");
    if (L.has_data) {
        const double xs = L.X0 - L.sx, ys = L.Y0 - L.sy;
        const double xe = L.box.x1 + L.sx, ye = L.box.y0 + L.sy;
        for (int k = 0;; ++k) {
            const double X = xs + k * L.sx;
            if (!(X < xe))
                break;
            KSMPSprintf(ps, "(");
            points(g, ll, X, ys, L.sy / 5, true, ye);
            KSMPSprintf(ps, ll ? ")  " : ") ");
            KSMPSprintf(ps, "_KSM_DRAW_GRID_LINE  %% draw it\n");
        }
        for (int k = 0;; ++k) {
            const double Y = ys + k * L.sy;
            if (!(Y < ye))
                break;
            KSMPSprintf(ps, "(");
            points(g, ll, xs, Y, L.sx / 5, false, xe);
            KSMPSprintf(ps, ")  ");
            KSMPSprintf(ps, "_KSM_DRAW_GRID_LINE  %% draw it\n");
        }
    }
    KSMPSprintf(ps, "} def\n");
    return 0;
}

} // namespace

void grid_define_draw_line(psinfo *ps) {
    static const char text[] =
        "\n/_KSM_DRAW_GRID_LINE {\n"
        "\tNP\n"
        "\ttoken pop exch\n"
        "\ttoken pop exch\n"
        "\t3 1 roll\n"
        "\tMT\n"
        "\t{ token { exch token pop exch 3 1 roll LT } { exit } ifelse } loop\n"
        "\tST\n"
        "} def\n\n";
    KSMPSwrite(ps, text, sizeof text - 1);
}

int grid_en_ticks(const Grid &g, double x0, double y0, double x1, double y1) {
    return ticks(g, false, x0, y0, x1, y1);
}
int grid_ll_ticks(const Grid &g, double x0, double y0, double x1, double y1) {
    return ticks(g, true, x0, y0, x1, y1);
}
int grid_en_lines(const Grid &g, double x0, double y0, double x1, double y1) {
    return lines(g, false, x0, y0, x1, y1);
}
int grid_ll_lines(const Grid &g, double x0, double y0, double x1, double y1) {
    return lines(g, true, x0, y0, x1, y1);
}

} // namespace kestrum::postscript
