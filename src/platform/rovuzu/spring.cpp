// Spring domains and their solver.
//
// Each axis is solved on its own. Every object edge (and the container's two edges) is a
// position; rigid connections tie positions at fixed distances and are merged first, so that
// what they fix comes out exactly. What is left is a least-squares problem over the free groups
// of positions: every stretchable connection is a spring of stiffness 1 whose rest length is its
// base, and every position is held very weakly where it is now, so that unconnected objects stay
// put. A spring that the room would compress below its base is made rigid at its base and the
// problem solved again, as long as that contradicts nothing.
#include "rovuzu/vspring.h"

#include "kit_internal.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vwindow.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// Turns connections between the edges of objects into rectangles. vspringdomCompile freezes a
// domain into a solution in which targets are indices instead of pointers, so the solution does
// not depend on the domain's objects and can be copied member by member. To solve, axis_links
// turns the connections of one axis into links between numbered positions, and solve_axis places
// those positions for a given container size. The same solver, run with the container's size left
// free, counts contradictions when compiling and finds the natural size. The objects' data
// pointers are shared with the domain and not owned here.
struct vspringSolution {
    struct Conn {
        bool set = false;
        int target = -1; // object index, -1 the container
        int targetEdge = 0;
        // When set, the object's natural width or height is the length and `base` is ignored.
        bool natural = false;
        int base = 0;
        bool stretch = false;
    };
    struct Object {
        void *data = nullptr;
        Conn conn[8];
        int naturalW = 0, naturalH = 0;
        int givenW = -1, givenH = -1;
    };
    std::vector<Object> objects;
    // Counted by vspringdomCompile; changing a base afterwards does not update it.
    int errors = 0;
    void *itemList = nullptr;
    vspringdomIndexHook indexHook = nullptr;
};

namespace {

// Tiny beside a spring's stiffness of 1, so it settles only what the springs leave open. It must
// not be zero: a group that no spring touches would then leave the equations without a single
// answer.
constexpr double kHold = 1e-6; // how weakly positions are held where they are

struct Link {
    int hi, lo; // x[hi] - x[lo] = len (+ stretch)
    double len;
    bool stretch;
};

struct UnionFind {
    std::vector<int> parent;
    std::vector<double> off; // x[n] = x[root] + off[n]
    explicit UnionFind(int n) : parent(n), off(n, 0.0) {
        std::iota(parent.begin(), parent.end(), 0);
    }
    int find(int n) {
        if (parent[n] == n)
            return n;
        int p = parent[n];
        int r = find(p); // off[p] is now relative to r
        // off[p] must be read after the recursive call, which rewrites it. If n lies 5 past p and
        // p lies 10 past the root, off[n] becomes 15 and n then points straight at the root.
        off[n] += off[p];
        parent[n] = r;
        return r;
    }
    // Ties x[hi] - x[lo] = len; false when that contradicts the ties made so far.
    bool tie(int hi, int lo, double len) {
        int rh = find(hi), rl = find(lo);
        double oh = off[hi], ol = off[lo];
        // The distance within one group is already settled, so the new tie is only compared with
        // it; less than half a pixel of difference counts as agreement.
        if (rh == rl)
            return std::fabs((oh - ol) - len) < 0.5;
        parent[rh] = rl;
        // Chosen so that x[hi] - x[lo] comes to len. With hi 3 past its root, lo 10 past its own
        // and len 20, the root of hi goes to 27, which puts hi at 30 and lo at 10.
        off[rh] = ol + len - oh;
        return true;
    }
};

// Solves one axis. nodes: 2 per object (low, high), then the container's low and high, then the
// ground (fixed at 0). `size` < 0 leaves the container's high edge free.
std::vector<double> solve_axis(int nobj, const std::vector<Link> &links, double size,
                               const std::vector<double> &prior, int *errors, bool highFirst) {
    int N = 2 * nobj + 3;
    // With two objects the nodes are 0 to 3 for their edges, 4 and 5 for the container and 6 for
    // the ground.
    int cLow = 2 * nobj, cHigh = 2 * nobj + 1, ground = 2 * nobj + 2;
    // The only thing besides x that is carried from round to round. Flags are set and never
    // cleared, so the rounds come to an end.
    std::vector<char> forcedRigid(links.size(), 0);
    std::vector<double> x(N, 0.0);
    for (int round = 0; round <= int(links.size()); ++round) {
        // Ties are made in order of precedence, because an earlier one wins over a later one that
        // contradicts it: rigid connections, then springs made rigid, then the container's size.
        UnionFind uf(N);
        int errs = 0;
        for (std::size_t k = 0; k < links.size(); ++k)
            if (!links[k].stretch && !uf.tie(links[k].hi, links[k].lo, links[k].len))
                ++errs;
        // A spring whose tie is refused stays 0 here and takes part in the least-squares problem
        // after all.
        std::vector<char> rigidNow(links.size(), 0);
        for (std::size_t k = 0; k < links.size(); ++k)
            if (links[k].stretch && forcedRigid[k])
                rigidNow[k] = uf.tie(links[k].hi, links[k].lo, links[k].len) ? 1 : 0;
        // The container: the high edge first on the y axis (items hang from the top), the low edge
        // first on x; a rigid chain longer than the container wins over its size.
        if (size >= 0 && highFirst) {
            // With a rigid chain of 120 across a container of 100, the top stays at 100 and the
            // bottom edge ends at -20. On the x axis the left edge stays at 0 and the right one
            // ends at 120.
            uf.tie(cHigh, ground, size);
            uf.tie(cLow, ground, 0);
        } else if (size >= 0) {
            uf.tie(cLow, ground, 0);
            uf.tie(cHigh, ground, size);
        } else {
            // With the high edge free, the container takes whatever size the connections ask for.
            uf.tie(cLow, ground, 0);
        }
        // Only refused rigid connections count as errors, not springs or the container's size.
        if (errors)
            *errors = errs;
        // Free groups and their unknowns.
        int groundRoot = uf.find(ground);
        // One unknown for each group not tied to the ground, stored at the group's root. Positions
        // in the ground's group are known already and get none.
        std::vector<int> index(N, -1);
        int m = 0;
        for (int n = 0; n < N; ++n) {
            int r = uf.find(n);
            if (r != groundRoot && index[r] < 0)
                index[r] = m++;
        }
        double groundPos = -uf.off[ground]; // x[groundRoot] so that x[ground] = 0
        std::vector<double> A(std::size_t(m) * m, 0.0), b(m, 0.0);
        // Gives the known position of the ground's group with var = -1, or 0 and the number of the
        // unknown for a free group.
        auto rootpos = [&](int r, int &var) {
            var = r == groundRoot ? -1 : index[r];
            return r == groundRoot ? groundPos : 0.0;
        };
        // Each remaining spring adds the square of its stretch to the sum being minimised. For an
        // object rigidly 40 wide between two springs of base 0 in a container of 100, the
        // stretches are u and 60 - u, and the least sum is at u = 30, which centres the object.
        for (std::size_t k = 0; k < links.size(); ++k) {
            if (!links[k].stretch || rigidNow[k])
                continue;
            int rh = uf.find(links[k].hi), rl = uf.find(links[k].lo);
            int vh, vl;
            // The part of the stretch that no unknown can change: the offsets within the groups
            // less the rest length, plus any known root positions.
            double c = uf.off[links[k].hi] - uf.off[links[k].lo] - links[k].len;
            c += rootpos(rh, vh) - rootpos(rl, vl);
            // residual = u[vh] - u[vl] + c
            if (vh >= 0 && vh == vl)
                continue;
            // The derivatives of (u[vh] - u[vl] + c) squared, halved: 1 on each diagonal, -1 on
            // the cross terms, and c moved to the right-hand side. An end in the ground's group
            // has no row of its own.
            if (vh >= 0) {
                A[std::size_t(vh) * m + vh] += 1;
                b[vh] -= c;
            }
            if (vl >= 0) {
                A[std::size_t(vl) * m + vl] += 1;
                b[vl] += c;
            }
            if (vh >= 0 && vl >= 0) {
                A[std::size_t(vh) * m + vl] -= 1;
                A[std::size_t(vl) * m + vh] -= 1;
            }
        }
        for (int n = 0; n < N; ++n) {
            int r = uf.find(n);
            if (r == groundRoot)
                continue;
            int v = index[r];
            A[std::size_t(v) * m + v] += kHold;
            // Each position pulls its group's root to where that position would stay put. A group
            // with offsets 0 and 50 and earlier positions 10 and 70 is pulled to 10 and to 20, and
            // with no spring on it settles at 15.
            b[v] += kHold * (prior[n] - uf.off[n]);
        }
        // Cholesky: A is symmetric positive definite (every unknown is held).
        std::vector<double> L(std::size_t(m) * m, 0.0);
        // Only the lower triangle is filled, row by row, so the entries of L that each step reads
        // are ready.
        for (int i = 0; i < m; ++i)
            for (int j = 0; j <= i; ++j) {
                double s = A[std::size_t(i) * m + j];
                for (int k = 0; k < j; ++k)
                    s -= L[std::size_t(i) * m + k] * L[std::size_t(j) * m + k];
                // The floor keeps rounding from giving the root of a negative number or a zero to
                // divide by.
                if (i == j)
                    L[std::size_t(i) * m + i] = std::sqrt(std::max(s, 1e-30));
                else
                    L[std::size_t(i) * m + j] = s / L[std::size_t(j) * m + j];
            }
        std::vector<double> u(m, 0.0);
        // Forward substitution with L; u holds the intermediate result for now.
        for (int i = 0; i < m; ++i) {
            double s = b[i];
            for (int k = 0; k < i; ++k)
                s -= L[std::size_t(i) * m + k] * u[k];
            u[i] = s / L[std::size_t(i) * m + i];
        }
        // Back substitution with the transpose of L, from the last unknown up, so each u[k] it
        // reads is already final. It overwrites u in place.
        for (int i = m - 1; i >= 0; --i) {
            double s = u[i];
            for (int k = i + 1; k < m; ++k)
                s -= L[std::size_t(k) * m + i] * u[k];
            u[i] = s / L[std::size_t(i) * m + i];
        }
        for (int n = 0; n < N; ++n) {
            int r = uf.find(n);
            // Members of a group take their place from the root, so rigid distances hold whatever
            // the least squares gave.
            x[n] = (r == groundRoot ? groundPos : u[index[r]]) + uf.off[n];
        }
        // The spring most compressed below its base becomes rigid, if it may.
        int worst = -1;
        // Compression of up to half a pixel is let pass. Only the worst spring is taken in each
        // round, since fixing it moves the others: at -6 and -2 the first becomes rigid, and the
        // second may then be long enough.
        double worstE = -0.5;
        for (std::size_t k = 0; k < links.size(); ++k) {
            if (!links[k].stretch || forcedRigid[k])
                continue;
            double e = x[links[k].hi] - x[links[k].lo] - links[k].len;
            if (e < worstE) {
                worstE = e;
                worst = int(k);
            }
        }
        if (worst < 0)
            break;
        forcedRigid[worst] = 1;
        // Check that making it rigid contradicts nothing; if it does, the room is simply too small.
        UnionFind probe(N);
        bool ok = true;
        // The tie stands before `&& ok` so that it is made even after a failure.
        for (std::size_t k = 0; k < links.size(); ++k)
            if (!links[k].stretch || forcedRigid[k])
                ok = probe.tie(links[k].hi, links[k].lo, links[k].len) && ok;
        if (size >= 0)
            ok = probe.tie(cHigh, ground, size) && ok;
        ok = probe.tie(cLow, ground, 0) && ok;
        // x still holds this round's answer, in which the springs share the shortage between them.
        if (!ok)
            break;
    }
    return x;
}

void check_conn(int connection) {
    if (connection < 0 || connection > 7)
        vexRaise(vexKind::BadArgument, "no such spring connection");
}

// Connections 0 to 3 belong to the x axis and 4 to 7 to the y axis. Unset ones give no link.
std::vector<Link> axis_links(const vspringSolution *s, bool vertical) {
    int n = int(s->objects.size());
    std::vector<Link> links;
    for (int i = 0; i < n; ++i) {
        const auto &o = s->objects[i];
        for (int c = vertical ? 4 : 0; c < (vertical ? 8 : 4); ++c) {
            const auto &k = o.conn[c];
            if (!k.set)
                continue;
            // In each axis the first two connections start at the object's low edge and the other
            // two at its high edge. For object 3, connection 6 gives 2 * 3 + 1 = 7.
            int own = 2 * i + ((c / 2) % 2);
            // A target edge is reduced to low or high in the same way, so edges 2 and 3 both mean
            // the high one. The container's edges follow those of the last object.
            int tgt = k.target < 0 ? 2 * n + ((k.targetEdge / 2) % 2)
                                   : 2 * k.target + ((k.targetEdge / 2) % 2);
            double len = k.natural ? (vertical ? o.naturalH : o.naturalW) : k.base;
            // Even connections run from the target up to the object's edge, odd ones from the edge
            // up to the target, so a positive base is a distance in either case. Connection 1 tied
            // to edge 2 of the same object sets its width.
            if (c % 2 == 0)
                links.push_back({own, tgt, len, k.stretch});
            else
                links.push_back({tgt, own, len, k.stretch});
        }
    }
    return links;
}

} // namespace

// The domain owns its objects but not the data they point to.
vspringdom::~vspringdom() {
    for (auto *o : objects)
        delete o;
}

vspringdom *vspringdomCreate() {
    return new vspringdom;
}
void vspringdomDestroy(vspringdom *d) {
    delete d;
}

vspringdomObject *vspringdomAddObject(vspringdom *d, void *data) {
    if (!d)
        vexRaise(vexKind::BadArgument, "null spring domain");
    auto *o = new vspringdomObject;
    o->data = data;
    // New objects go to the front, so without an index hook the latest is number 0 and the others
    // move up by one.
    d->objects.insert(d->objects.begin(), o);
    return o;
}

void vspringdomRemoveObject(vspringdom *d, vspringdomObject *obj) {
    if (!d || !obj)
        return;
    auto it = std::find(d->objects.begin(), d->objects.end(), obj);
    if (it == d->objects.end())
        return;
    d->objects.erase(it);
    // Other objects may still point at this one; their connections are reset in full before it is
    // deleted.
    for (auto *o : d->objects)
        for (auto &c : o->conn)
            if (c.set && c.target == obj)
                c = vspringConnection{};
    delete obj;
}

int vspringdomGetObjectCount(const vspringdom *d) {
    return d ? int(d->objects.size()) : 0;
}

namespace {
std::vector<vspringdomObject *> ordered(vspringdom *d) {
    std::vector<vspringdomObject *> v = d->objects;
    // Sorts a copy, so the domain's own order is untouched. Objects with equal indices keep that
    // order.
    if (d->indexHook)
        std::stable_sort(v.begin(), v.end(), [d](vspringdomObject *a, vspringdomObject *b) {
            return d->indexHook(d, a) < d->indexHook(d, b);
        });
    return v;
}
} // namespace

vspringdomObject *vspringdomGetObjectAt(vspringdom *d, int n) {
    if (!d || n < 0 || n >= int(d->objects.size()))
        return nullptr;
    // The same order as in vspringdomCompile, so the numbers match those of a solution while the
    // objects and their indices stay the same.
    return ordered(d)[n];
}

vspringdomObject *vspringdomFindObject(const vspringdom *d, const void *data) {
    if (!d)
        return nullptr;
    // If several objects share the data, the first in the domain's list is returned.
    for (auto *o : d->objects)
        if (o->data == data)
            return o;
    return nullptr;
}

void vspringdomConnect(vspringdom *d, vspringdomObject *obj, int connection,
                       vspringdomObject *target, int targetEdge) {
    if (!d || !obj)
        vexRaise(vexKind::BadArgument, "null spring domain or object");
    check_conn(connection);
    if (targetEdge < 0 || targetEdge > 7)
        vexRaise(vexKind::BadArgument, "no such spring edge");
    // Edges 0 to 3 are horizontal and 4 to 7 vertical; each axis is solved alone, so a tie across
    // them would mean nothing.
    if ((connection < 4) != (targetEdge < 4))
        vexRaise(vexKind::BadArgument, "a connection ties edges of one axis");
    // Only the target changes here. Base, natural flag and stretch keep their values, so they may
    // be set before or after connecting. A null target means the container.
    vspringConnection &c = obj->conn[connection];
    c.set = true;
    c.target = target;
    c.targetEdge = targetEdge;
}

void vspringdomDisconnect(vspringdom *d, vspringdomObject *obj, int connection) {
    if (!d || !obj)
        return;
    check_conn(connection);
    // Clears base, natural flag and stretch along with the target.
    obj->conn[connection] = vspringConnection{};
}

void vspringdomSetNaturalBase(vspringdom *d, vspringdomObject *obj, int connection, vbool flag) {
    if (!d || !obj)
        vexRaise(vexKind::BadArgument, "null spring domain or object");
    check_conn(connection);
    obj->conn[connection].natural = flag != 0;
}

void vspringdomSetFixedBase(vspringdom *d, vspringdomObject *obj, int connection, int base) {
    if (!d || !obj)
        vexRaise(vexKind::BadArgument, "null spring domain or object");
    check_conn(connection);
    obj->conn[connection].base = base;
}

void vspringdomSetStretchable(vspringdom *d, vspringdomObject *obj, int connection, vbool flag) {
    if (!d || !obj)
        vexRaise(vexKind::BadArgument, "null spring domain or object");
    check_conn(connection);
    obj->conn[connection].stretch = flag != 0;
}

void vspringdomSetNaturalSize(vspringdom *, vspringdomObject *obj, int w, int h) {
    // A negative width or height leaves that side to be asked from the item when the domain is
    // compiled.
    obj->naturalW = w;
    obj->naturalH = h;
}

vspringSolution *vspringdomCompile(vspringdom *d) {
    if (!d)
        vexRaise(vexKind::BadArgument, "null spring domain");
    auto *s = new vspringSolution;
    std::vector<vspringdomObject *> objs = ordered(d);
    s->itemList = d->itemList;
    s->indexHook = d->indexHook;
    for (auto *o : objs) {
        vspringSolution::Object so;
        so.data = o->data;
        so.givenW = o->naturalW;
        so.givenH = o->naturalH;
        int w = o->naturalW, h = o->naturalH;
        // Only the negative sides come from the item: a given -1 by 20 with an item of 80 by 25
        // gives 80 by 20. The data must then be a vdialogItem; without data a negative side
        // becomes 0.
        if ((w < 0 || h < 0) && o->data) {
            int iw = 0, ih = 0;
            vdialogItemNaturalSize(static_cast<vdialogItem *>(o->data), &iw, &ih);
            if (w < 0)
                w = iw;
            if (h < 0)
                h = ih;
        }
        so.naturalW = std::max(0, w);
        so.naturalH = std::max(0, h);
        for (int c = 0; c < 8; ++c) {
            const vspringConnection &k = o->conn[c];
            if (!k.set)
                continue;
            int t = -1;
            if (k.target) {
                // The index is the place in the ordered list, which is also the order in which the
                // solution stores its objects.
                auto it = std::find(objs.begin(), objs.end(), k.target);
                if (it == objs.end())
                    continue; // the target left the domain
                t = int(it - objs.begin());
            }
            so.conn[c] = {true, t, k.targetEdge, k.natural, k.base, k.stretch};
        }
        s->objects.push_back(so);
    }
    // Rigid connections that contradict one another, whatever the container's size.
    int eh = 0, ev = 0;
    int n = int(s->objects.size());
    std::vector<double> prior(2 * n + 3, 0.0);
    // A size of -1 leaves the container free, so only connections that clash among themselves are
    // counted. The positions returned are not needed.
    solve_axis(n, axis_links(s, false), -1, prior, &eh, false);
    solve_axis(n, axis_links(s, true), -1, prior, &ev, true);
    s->errors = eh + ev;
    return s;
}

vspringdom *vspringSolutionDecompile(const vspringSolution *s) {
    if (!s)
        vexRaise(vexKind::BadArgument, "null spring solution");
    auto *d = new vspringdom;
    d->itemList = s->itemList;
    d->indexHook = s->indexHook;
    // All the objects are made before any connection, because a connection may point to a later
    // one. They are appended, not added through vspringdomAddObject, which would reverse them.
    for (const auto &so : s->objects) {
        auto *o = new vspringdomObject;
        o->data = so.data;
        o->naturalW = so.givenW;
        o->naturalH = so.givenH;
        d->objects.push_back(o);
    }
    for (std::size_t i = 0; i < s->objects.size(); ++i)
        for (int c = 0; c < 8; ++c) {
            const auto &k = s->objects[i].conn[c];
            if (!k.set)
                continue;
            vspringConnection &dc = d->objects[i]->conn[c];
            dc.set = true;
            dc.target = k.target < 0 ? nullptr : d->objects[k.target];
            dc.targetEdge = k.targetEdge;
            dc.natural = k.natural;
            dc.base = k.base;
            dc.stretch = k.stretch;
        }
    return d;
}

vspringSolution *vspringSolutionCopy(const vspringSolution *s) {
    return s ? new vspringSolution(*s) : nullptr;
}

void vspringSolutionDestroy(vspringSolution *s) {
    delete s;
}
int vspringSolutionGetErrorCount(const vspringSolution *s) {
    return s ? s->errors : 0;
}
int vspringSolutionGetObjectCount(const vspringSolution *s) {
    return s ? int(s->objects.size()) : 0;
}
void *vspringSolutionGetObjectData(const vspringSolution *s, int n) {
    if (!s || n < 0 || n >= int(s->objects.size()))
        return nullptr;
    return s->objects[n].data;
}

std::vector<vrect> vspringSolutionSolve(const vspringSolution *s, int w, int h,
                                        const std::vector<vrect> *current) {
    if (!s)
        vexRaise(vexKind::BadArgument, "null spring solution");
    int n = int(s->objects.size());
    std::vector<double> px(2 * n + 3, 0.0), py(2 * n + 3, 0.0);
    // Current rectangles give the positions that objects are weakly held at. Objects beyond the
    // end of the list, or all of them without one, are held at 0.
    for (int i = 0; i < n; ++i)
        if (current && i < int(current->size())) {
            const vrect &r = (*current)[i];
            px[2 * i] = r.x;
            px[2 * i + 1] = r.x + r.w;
            py[2 * i] = r.y;
            py[2 * i + 1] = r.y + r.h;
        }
    px[2 * n + 1] = w;
    py[2 * n + 1] = h;
    std::vector<double> x = solve_axis(n, axis_links(s, false), w, px, nullptr, false);
    std::vector<double> y = solve_axis(n, axis_links(s, true), h, py, nullptr, true);
    std::vector<vrect> out(n);
    for (int i = 0; i < n; ++i) {
        // Edges are rounded, not sizes, so two objects that meet at 20.6 both use 21 and leave no
        // gap. A high edge pushed below the low one gives a size of 0.
        long x0 = std::lround(x[2 * i]), x1 = std::lround(x[2 * i + 1]);
        long y0 = std::lround(y[2 * i]), y1 = std::lround(y[2 * i + 1]);
        out[i] =
            vrect{short(x0), short(y0), short(std::max(0L, x1 - x0)), short(std::max(0L, y1 - y0))};
    }
    return out;
}

void vspringSolutionNaturalSize(const vspringSolution *s, int *w, int *h) {
    int n = int(s->objects.size());
    std::vector<double> prior(2 * n + 3, 0.0);
    // With the container free and no earlier positions, the springs settle close to their bases,
    // and the distance between the container's edges is the natural size.
    std::vector<double> x = solve_axis(n, axis_links(s, false), -1, prior, nullptr, false);
    std::vector<double> y = solve_axis(n, axis_links(s, true), -1, prior, nullptr, true);
    *w = int(std::lround(x[2 * n + 1] - x[2 * n]));
    *h = int(std::lround(y[2 * n + 1] - y[2 * n]));
}

void vspringSolutionSetFixedBase(vspringSolution *s, int object, int connection, int base) {
    if (!s || object < 0 || object >= int(s->objects.size()))
        vexRaise(vexKind::BadArgument, "no such spring object");
    check_conn(connection);
    // Takes effect at the next solve, without compiling again; a connection that uses the natural
    // size ignores it.
    s->objects[object].conn[connection].base = base;
}

int vspringSolutionGetFixedBase(const vspringSolution *s, int object, int connection) {
    if (!s || object < 0 || object >= int(s->objects.size()))
        vexRaise(vexKind::BadArgument, "no such spring object");
    check_conn(connection);
    return s->objects[object].conn[connection].base;
}
