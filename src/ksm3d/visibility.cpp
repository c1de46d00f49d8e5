// Tile visibility and the projection helpers: points projected and unprojected with a matrix
// product made once, and the test of a tile's projected bounding box against a window rectangle.
#include "surface.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

struct P {
    double x, y;
};

// Corner numbers act as three bits, and the two ends of an edge differ in exactly one of them, as
// 1 and 5 do. A tile's cpoints must follow this numbering.
const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {1, 5}, {3, 7},
                           {0, 4}, {2, 6}, {0, 2}, {1, 3}, {4, 6}, {5, 7}};
// Each face lists its corners in order around the rim, since face_covers treats neighbours in the
// list, and the last with the first, as edges.
const int kFaces[6][4] = {{1, 5, 4, 0}, {3, 7, 6, 2}, {0, 4, 6, 2},
                          {1, 5, 7, 3}, {4, 5, 7, 6}, {0, 1, 3, 2}};

struct Rect {
    double xmin, ymin, xmax, ymax;
};

// Tests a segment against the rectangle, borders included. Once segments with both ends beyond the
// same side are rejected, it is enough to test the endless line through the ends: a segment that
// stopped short of the rectangle would lie wholly beyond the side where the line enters.
bool edge_meets(P a, P b, const Rect &r) {
    if ((a.x < r.xmin && b.x < r.xmin) || (a.x > r.xmax && b.x > r.xmax) ||
        (a.y < r.ymin && b.y < r.ymin) || (a.y > r.ymax && b.y > r.ymax))
        return false;
    // A vertical edge has no slope. The rejection above already proved that its y span overlaps
    // the rectangle, so only x is left to check.
    if (a.x == b.x)
        return r.xmin <= a.x && a.x <= r.xmax;
    const double s = (b.y - a.y) / (b.x - a.x), c = a.y - s * a.x;
    auto in_y = [&](double y) { return r.ymin <= y && y <= r.ymax; };
    auto in_x = [&](double x) { return r.xmin <= x && x <= r.xmax; };
    // For a rectangle from 0 to 10 both ways, the edge (4,-5) to (6,15) has s = 10 and c = -45. It
    // passes x = 0 at -45 and x = 10 at 55, so neither side is hit, but it crosses y = 0 at x =
    // 4.5 and is accepted below.
    if (in_y(s * r.xmin + c) || in_y(s * r.xmax + c))
        return true;
    // A level line has the same y at both sides, so the test above has settled it, and dividing by
    // s must be avoided.
    if (s == 0)
        return false;
    return in_x((r.ymin - c) / s) || in_x((r.ymax - c) / s);
}

// Where an edge that spans x = xmin crosses it; false when it does not span it.
bool cross_at_xmin(P a, P b, double xmin, double *y) {
    // An end exactly on xmin counts as spanning. An edge lying along xmin therefore passes too,
    // and gives its lower y because interpolation would divide by zero.
    if ((a.x < xmin && b.x < xmin) || (a.x > xmin && b.x > xmin))
        return false;
    *y = a.x == b.x ? std::min(a.y, b.y) : a.y + (xmin - a.x) * (b.y - a.y) / (b.x - a.x);
    return true;
}

// Detects a face that covers the rectangle's left side from bottom to top. It is meant to run
// after the edge tests have failed, when a face can only enclose the rectangle or miss it.
bool face_covers(const P *q, const Rect &r) {
    bool above = true, below = true, right = true, left = true;
    for (int i = 0; i < 4; ++i) {
        above &= q[i].y > r.ymax, below &= q[i].y < r.ymin;
        right &= q[i].x > r.xmax, left &= q[i].x < r.xmin;
    }
    if (above || below || right || left)
        return false;
    // Edges: 0 a-b, 1 b-c, 2 c-d, 3 d-a.
    const int pairs[6][2] = {{0, 2}, {3, 1}, {3, 0}, {3, 2}, {1, 0}, {1, 2}};
    // The six pairs are every choice of two from four edges, so the winding of the face does not
    // matter. With a face from -10 to 20 both ways and a rectangle from 0 to 10, the level edges
    // cross x = 0 at -10 and 20, which bracket 0 to 10.
    for (const auto &p : pairs) {
        double y1 = 0, y2 = 0;
        if (cross_at_xmin(q[p[0]], q[(p[0] + 1) % 4], r.xmin, &y1) &&
            cross_at_xmin(q[p[1]], q[(p[1] + 1) % 4], r.xmin, &y2) &&
            ((y1 <= r.ymin && y2 >= r.ymax) || (y2 <= r.ymin && y1 >= r.ymax)))
            return true;
    }
    return false;
}

// Half the cross product of the diagonals p-r and q-s, so the corners must be given in order
// around the face. A 4 by 4 square gives (16 + 16) / 2 = 16. The floor of 1 keeps a face seen edge
// on from counting as nothing.
double face_area(const P *w, int p, int q, int r, int s) {
    const double a =
        ((w[r].x - w[p].x) * (w[s].y - w[q].y) - (w[r].y - w[p].y) * (w[s].x - w[q].x)) / 2;
    return std::max(1.0, std::fabs(a));
}

// Sums three face areas, each at least 1, so the result is never below 3 and can't be confused
// with the 0 that means not visible.
int size_measure(const P *w) {
    const double sum = face_area(w, 0, 1, 5, 4) +
                       std::max(face_area(w, 0, 1, 3, 2), face_area(w, 0, 4, 6, 2)) +
                       std::max(face_area(w, 4, 5, 7, 6), face_area(w, 1, 5, 7, 3));
    // Converting a double beyond the int range is undefined, and corners near the eye plane can
    // project to huge areas, hence the cap.
    return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

// Matrices are column-major as in OpenGL, with row r of column c at 4 * c + r. out must not
// overlap a or b, which are still being read while it is written.
void multiply(const double *a, const double *b, double *out) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double v = 0;
            for (int k = 0; k < 4; ++k)
                v += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = v;
        }
}

} // namespace

void ksm3d_project_setup(const double *modelview, const double *projection, double *out) {
    multiply(projection, modelview, out);
}

// Takes the matrix from ksm3d_project_setup. With a viewport starting at 100 and 800 wide, a
// normalised x of 0.5 lands at 1.5 * 800 / 2 + 100 = 700. It returns 1 even for points behind the
// eye, so callers must check the sign of w themselves.
int ksm3d_project(double x, double y, double z, const double *m, const int *vp, double *wx,
                  double *wy, double *wz) {
    const double cx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const double cy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const double cz = m[2] * x + m[6] * y + m[10] * z + m[14];
    const double cw = m[3] * x + m[7] * y + m[11] * z + m[15];
    const double iw = 1 / cw;
    *wx = (iw * cx + 1) * vp[2] / 2 + vp[0];
    *wy = (iw * cy + 1) * vp[3] / 2 + vp[1];
    *wz = (iw * cz + 1) / 2;
    return 1;
}

// Inverts projection times modelview by Gauss-Jordan elimination: the row steps that turn a into
// the identity turn r into the inverse.
void ksm3d_unproject_setup(const double *modelview, const double *projection, double *out) {
    double a[16];
    multiply(projection, modelview, a);
    double r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto at = [](double *m, int row, int col) -> double & { return m[4 * col + row]; };
    for (int c = 0; c < 4; ++c) {
        // The largest remaining entry in the column becomes the pivot, which limits rounding error
        // and avoids a zero pivot when another row has a usable one.
        int p = c;
        for (int k = c + 1; k < 4; ++k)
            if (std::fabs(at(a, k, c)) > std::fabs(at(a, p, c)))
                p = k;
        const double pivot = at(a, p, c);
        // A matrix with no inverse yields the identity, and the caller gets no other sign of it.
        if (pivot == 0 || std::isnan(pivot)) {
            const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            memcpy(out, id, sizeof id);
            return;
        }
        for (int k = 0; k < 4; ++k) {
            std::swap(at(a, p, k), at(a, c, k));
            std::swap(at(r, p, k), at(r, c, k));
        }
        for (int k = 0; k < 4; ++k) {
            at(a, c, k) /= pivot;
            at(r, c, k) /= pivot;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == c)
                continue;
            // The factor is copied first because the loop overwrites this very entry when k
            // reaches c.
            const double f = at(a, row, c);
            for (int k = 0; k < 4; ++k) {
                at(a, row, k) -= f * at(a, c, k);
                at(r, row, k) -= f * at(r, c, k);
            }
        }
    }
    memcpy(out, r, sizeof r);
}

// Undoes ksm3d_project using the matrix from ksm3d_unproject_setup: 700 in the viewport above goes
// back to 2 * 600 / 800 - 1 = 0.5. The viewport's width and height must not be zero.
int ksm3d_unproject(double wx, double wy, double wz, const double *m, const int *vp, double *x,
                    double *y, double *z) {
    const double nx = 2 * (wx - vp[0]) / vp[2] - 1, ny = 2 * (wy - vp[1]) / vp[3] - 1,
                 nz = 2 * wz - 1;
    const double ox = m[0] * nx + m[4] * ny + m[8] * nz + m[12];
    const double oy = m[1] * nx + m[5] * ny + m[9] * nz + m[13];
    const double oz = m[2] * nx + m[6] * ny + m[10] * nz + m[14];
    const double ow = m[3] * nx + m[7] * ny + m[11] * nz + m[15];
    *x = ox / ow, *y = oy / ow, *z = oz / ow;
    return 1;
}

// Returns 0 for a tile that can't be seen, otherwise its size measure. The matrix and viewport
// come from s, not from the unnamed parameters.
int ksm3d_tile_vis_mat(KSM3d_view *, const sinfo *s, const mri_tile *t, const double *, const int *,
                       const int *rect) {
    // A height range still at FLT_MAX and -FLT_MAX is an empty one, so such a tile has no heights
    // to show.
    const mri_image *im = t->image;
    if (!im || !im->has_colour || (im->min_height == FLT_MAX && im->max_height == -FLT_MAX))
        return 0;
    // rect holds x, y, width and height; adding in double avoids integer overflow.
    const Rect r{static_cast<double>(rect[0]), static_cast<double>(rect[1]),
                 static_cast<double>(rect[0]) + rect[2], static_cast<double>(rect[1]) + rect[3]};
    P w[8];
    int behind = 0;
    const double *m = s->project_setup;
    for (int i = 0; i < 8; ++i) {
        const double *c = t->cpoints[i];
        const double cw = m[3] * c[0] + m[7] * c[1] + m[11] * c[2] + m[15];
        // A negative w puts the corner behind the eye.
        behind += 1 / cw < 0;
        double z = 0;
        ksm3d_project(c[0], c[1], c[2], m, s->viewport, &w[i].x, &w[i].y, &z);
    }
    if (behind == 8)
        return 0;
    // Corners behind the eye project mirrored, so the box's outline can't be trusted, and a tile
    // that straddles the eye plane is kept as visible.
    if (behind > 0)
        return size_measure(w);
    bool all_left = true, all_below = true, all_right = true, all_above = true;
    for (const P &p : w) {
        if (r.xmin <= p.x && p.x <= r.xmax && r.ymin <= p.y && p.y <= r.ymax)
            return size_measure(w);
        all_left &= p.x < r.xmin, all_below &= p.y < r.ymin;
        all_right &= p.x > r.xmax, all_above &= p.y > r.ymax;
    }
    // The box lies within the hull of its corners, so if all eight are beyond one side nothing of
    // it reaches the rectangle.
    if (all_left || all_below || all_right || all_above)
        return 0;
    for (const auto &e : kEdges)
        if (edge_meets(w[e[0]], w[e[1]], r))
            return size_measure(w);
    // Needed when the window lies wholly inside a face, with no corner or edge of the box in it,
    // as when zoomed in close.
    for (const auto &f : kFaces) {
        const P q[4] = {w[f[0]], w[f[1]], w[f[2]], w[f[3]]};
        if (face_covers(q, r))
            return size_measure(w);
    }
    return 0;
}

int ksm3d_tile_vis(KSM3d_view *view, const sinfo *s, const mri_tile *t, const int *rect) {
    return ksm3d_tile_vis_mat(view, s, t, s->project_setup, s->viewport, rect);
}
