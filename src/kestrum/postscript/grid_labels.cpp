// Edge labels of EN and LL grids: the grid lines that cross each edge of the item, labelled with
// x values on two opposite edges and y values on the other two.

#include "grid_internal.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/util/numbers.h"
#include "ps_device.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kestrum::postscript {

namespace {

// No page has edges this long in device cells; a longer walk comes from a damaged item.
constexpr long kMaxWalk = 1L << 20;

struct Edge {
    int a0, b0; // start
    int a1, b1; // end
    bool horizontal;
};

struct Crossings {
    int x = 0, y = 0;
};

// Whether the walk from p to q passed v. The previous end is left out, so that a line that
// falls exactly on a walk position is counted there once, not again at the next position.
bool between(double v, double p, double q) {
    if (p < q)
        return v > p && v <= q;
    if (p > q)
        return v < p && v >= q;
    return false;
}

// Walks the edge one device cell at a time and calls `visit(a, b, X*, Y*, x crossed, y crossed)`.
template <typename Visit>
void walk(const Grid &g, const GridLayout &L, const Edge &e, Visit visit) {
    const double H = g.link->HeightI;
    const long steps =
        e.horizontal ? static_cast<long>(e.a1) - e.a0 : static_cast<long>(e.b1) - e.b0;
    if (steps < 0 || steps > kMaxWalk)
        return;
    Dscoord prev{};
    if (e.horizontal)
        cvt_cell_to_coord(g.header, e.a0 - 0.5, H - e.b0, &prev);
    else
        cvt_cell_to_coord(g.header, e.a0, H - e.b0 - 0.5, &prev);
    for (long i = 0; i <= steps; ++i) {
        const long la = e.horizontal ? e.a0 + i : e.a0;
        const long lb = e.horizontal ? e.b0 : e.b0 + i;
        if (la > INT_MAX || lb > INT_MAX)
            break;
        const int a = static_cast<int>(la), b = static_cast<int>(lb);
        Dscoord cur{};
        cvt_cell_to_coord(g.header, a, H - b + 0.5, &cur);
        const double Xs = ksm_anint(cur.x / L.sx) * L.sx;
        const double Ys = ksm_anint(cur.y / L.sy) * L.sy;
        visit(a, b, Xs, Ys, between(Xs, prev.x, cur.x), between(Ys, prev.y, cur.y));
        prev = cur;
    }
}

Crossings grid_count_crossings(const Grid &g, const GridLayout &L, const Edge &e) {
    Crossings c;
    walk(g, L, e, [&](int, int, double, double, bool cx, bool cy) {
        c.x += cx;
        c.y += cy;
    });
    return c;
}

void grid_write_labels(const Grid &g, const GridLayout &L, const Edge &e, bool x_values,
                       double value_factor) {
    const int r = g.rotation_degrees;
    walk(g, L, e, [&](int a, int b, double Xs, double Ys, bool cx, bool cy) {
        if (x_values ? !cx : !cy)
            return;
        KSMPSprintf(g.ps, "[%d %d %lld %lf %s]\n", a, b,
                    x_values ? 90LL + r : static_cast<long long>(r),
                    (x_values ? Xs : Ys) * value_factor, x_values ? "true" : "false");
    });
}

int labels(const Grid &g, bool ll, double x0, double y0, double x1, double y1) {
    int L_, T_, R_, B_;
    if (ll) {
        const Dscoord a{x0, y0, 0.0}, b{x1, y1, 0.0};
        Dscoord ga{}, gb{};
        cvt_any_coord_to_coord(g.map_space, &a, &g.link->coordspace, &ga);
        cvt_any_coord_to_coord(g.map_space, &b, &g.link->coordspace, &gb);
        grid_header_device(g, ga.x, ga.y, L_, T_);
        grid_header_device(g, gb.x, gb.y, R_, B_);
    } else {
        grid_map_device(g, x0, y0, L_, T_);
        grid_map_device(g, x1, y1, R_, B_);
    }
    GridLayout L;
    if (const int result = grid_start(g, x0, y0, x1, y1, ll ? "LLTextGrid" : "ENTextGrid", L))
        return result;
    psinfo *ps = g.ps;
    const Edge left{L_, B_, L_, T_, false}, top{L_, T_, R_, T_, true};
    const Edge right{R_, B_, R_, T_, false}, bottom{L_, B_, R_, B_, true};
    bool x_on_sides = true;
    if (L.has_data) {
        const Crossings cl = grid_count_crossings(g, L, left);
        const Crossings ct = grid_count_crossings(g, L, top);
        const Crossings cr = grid_count_crossings(g, L, right);
        const Crossings cb = grid_count_crossings(g, L, bottom);
        const int side_x = cr.y > cl.y ? cr.x : cl.x;
        const int top_bottom_x = std::max(ct.x, cb.x);
        x_on_sides = !(side_x < top_bottom_x);
    }
    const CoordSpace &space = g.link->coordspace;
    const bool geodetic = space.projection != nullptr && strcmp(space.projection, "GEODETIC") == 0;
    const double factor = ll && !geodetic ? kDegreesPerRadian : 1.0;
    const struct {
        const char *name;
        const Edge *edge;
        bool side;
    } edges[] = {{"LEFT", &left, true},
                 {"TOP", &top, false},
                 {"RIGHT", &right, true},
                 {"BOTTOM", &bottom, false}};
    for (const auto &e : edges) {
        KSMPSprintf(ps, "/KSM_GRID_%s_LABELS_INFO [\n", e.name);
        if (L.has_data)
            grid_write_labels(g, L, *e.edge, e.side == x_on_sides, factor);
        KSMPSprintf(ps, "] def\n");
    }
    return 0;
}

} // namespace

int grid_en_labels(const Grid &g, double x0, double y0, double x1, double y1) {
    return labels(g, false, x0, y0, x1, y1);
}
int grid_ll_labels(const Grid &g, double x0, double y0, double x1, double y1) {
    return labels(g, true, x0, y0, x1, y1);
}

} // namespace kestrum::postscript
