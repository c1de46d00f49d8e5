// Delaunay triangulation by the sweep line of the Voronoi diagram. The beach line is a doubly
// linked list of half-edges found through a hash on x; circle events wait in a bucketed priority
// queue on y. Every choice (bucket sizes, tie-breaks, orders) is fixed, so that the same points
// give the same triangles in the same order.

#include "tin_sweep.h"

#include "kestrum/platform/error_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace kestrum::rectify {

namespace {

// Running total of what the counting allocator handed out in this process (never decreased).
std::mutex g_alloc_lock;
// Guarded by g_alloc_lock because sweeps on different threads add to the same total. It feeds the
// text of the out-of-memory message. The triangle array is allocated outside this count.
long long g_alloc_total = 0;

// Thrown after the error has been recorded, to leave nested calls at once; run catches it and
// returns 12.
struct Failure {};

// Serves both as input point and as Voronoi vertex. Input points lie in the sites_ array; vertices
// come from site_pool_, keep z at 0 and use number as their own running count, not as an input
// index.
struct Site {
    double x, y, z;
    int32_t number;
    int32_t references;
};

// region[0] is the lower of the two separated sites and region[1] the upper, an order that
// intersect and right_of rely on. end collects the vertices that close the line on either side.
struct Edge {
    double a, b, c; // a x + b y = c
    Site *end[2];
    Site *region[2];
    int32_t number;
};

enum Side : int { kLeft = 0, kRight = 1 };

// A boundary between two neighbouring arcs of the beach line. A circle event is stored on the left
// one of the two half-edges that will meet, with vertex as the meeting point and ystar as its
// queue key. A null vertex means that nothing is queued for it.
struct HalfEdge {
    HalfEdge *left, *right;
    Edge *edge;
    int32_t references; // hash slots that point here
    int side;
    Site *vertex;
    double ystar;
    HalfEdge *next_in_queue;
};

// Marks a half-edge taken off the beach line; it stays in memory while a hash slot holds it.
Edge *const kDeleted = reinterpret_cast<Edge *>(alignof(Edge));

// A free list of equal nodes filled a block at a time.
struct Pool {
    size_t node_size = 0;
    void *head = nullptr;
    std::vector<void *> blocks;
};

// An object serves a single run: the counters and the triangle array start from their initial
// values here and run does not reset them.
class Sweep {
  public:
    Sweep(const double *xyz, int32_t count) : xyz_(xyz), count_(count) {}
    ~Sweep() { release(); }

    int run(TinTriangle **triangles, int32_t *triangle_count, int32_t *in_runs);

  private:
    // ---- storage ----
    void *counted_alloc(size_t bytes);
    void *take(Pool &pool);
    void give_back(Pool &pool, void *node);
    void release();

    // ---- sites ----
    Site *next_site();
    void reference(Site *s) { ++s->references; }
    void release_site(Site *s);

    // ---- geometry ----
    Edge *bisect(Site *s1, Site *s2);
    Site *intersect(HalfEdge *h1, HalfEdge *h2);
    bool right_of(HalfEdge *h, const Site *p) const;
    void set_end(Edge *e, int side, Site *v);

    // ---- beach line ----
    HalfEdge *create_half_edge(Edge *e, int side);
    void insert_right_of(HalfEdge *lb, HalfEdge *h);
    void remove_half_edge(HalfEdge *h);
    HalfEdge *hash_slot(long slot);
    HalfEdge *left_boundary(const Site *p);
    Site *left_region(const HalfEdge *h) const;
    Site *right_region(const HalfEdge *h) const;

    // ---- priority queue ----
    long queue_bucket(const HalfEdge *h);
    void queue_insert(HalfEdge *h, Site *v, double offset);
    void queue_delete(HalfEdge *h);
    HalfEdge *queue_extract_min();

    void write_triangle(const Site *a, const Site *b, const Site *c);

    const double *xyz_;
    int32_t count_;

    Site *sites_ = nullptr; // sorted input sites
    int32_t nsites_ = 0;
    int32_t next_index_ = 0;
    int32_t in_runs_ = 0;
    int sqrt_n_ = 0;
    double xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0, deltax_ = 0, deltay_ = 0;
    int32_t vertex_count_ = 0, edge_count_ = 0;
    Site *bottom_ = nullptr;

    Pool site_pool_, edge_pool_, half_edge_pool_;

    HalfEdge *left_end_ = nullptr, *right_end_ = nullptr;
    std::vector<HalfEdge *> hash_;

    std::vector<HalfEdge> queue_; // dummy heads of the buckets
    long queue_count_ = 0;
    // No bucket below this one holds an event. queue_bucket lowers it on demand, and the scans for
    // the next event move it up past empty buckets.
    long queue_min_ = 0;

    TinTriangle *triangles_ = nullptr;
    int32_t triangle_count_ = 0;
    int32_t triangle_room_ = 0;
    int32_t triangle_step_ = 0;
};

// trunc(q) clamped to [0, n - 1]; a quotient below 0 or not a number counts as 0, one not below
// n (infinity included) as the last.
long clamp_slot(double q, long n) {
    if (!(q >= 0.0))
        return 0;
    if (q >= static_cast<double>(n))
        return n - 1;
    return static_cast<long>(q);
}

void *Sweep::counted_alloc(size_t bytes) {
    std::lock_guard<std::mutex> lock(g_alloc_lock);
    void *p = std::malloc(bytes);
    if (p == nullptr) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Insufficient memory processing site %d (%lld bytes in use)\n", next_index_,
                      g_alloc_total);
        kss_error::internal_error(text);
        throw Failure{};
    }
    g_alloc_total += static_cast<long long>(bytes);
    return p;
}

// The link to the next free node sits in the first bytes of the free node itself, so it has to be
// read before the memset wipes it. Callers receive zeroed memory.
void *Sweep::take(Pool &pool) {
    if (pool.head == nullptr) {
        auto *block = static_cast<char *>(counted_alloc(pool.node_size * sqrt_n_));
        pool.blocks.push_back(block);
        for (int i = 0; i < sqrt_n_; ++i)
            give_back(pool, block + i * pool.node_size);
    }
    void *node = pool.head;
    pool.head = *static_cast<void **>(node);
    std::memset(node, 0, pool.node_size);
    return node;
}

void Sweep::give_back(Pool &pool, void *node) {
    // Wiping comes before the link is written; the other way round the rest of the free list would
    // be lost.
    std::memset(node, 0, pool.node_size);
    *static_cast<void **>(node) = pool.head;
    pool.head = node;
}

// Frees whole blocks, so nodes still in use go with them whatever their reference counts.
// Everything freed is also cleared, because run calls this and the destructor then calls it again.
// triangles_ is left alone, since it is handed to the caller.
void Sweep::release() {
    for (Pool *p : {&site_pool_, &edge_pool_, &half_edge_pool_}) {
        for (void *b : p->blocks)
            std::free(b);
        p->blocks.clear();
        p->head = nullptr;
    }
    std::free(sites_);
    sites_ = nullptr;
}

void Sweep::release_site(Site *s) {
    // Input sites are part of one array and must not enter the pool's free list, so a count of
    // zero recycles vertices only.
    if (--s->references == 0 && !(s >= sites_ && s < sites_ + nsites_))
        give_back(site_pool_, s);
}

// Equal positions are neighbours after the sort, so one forward scan finds a whole run. The last
// site of the run stands for all of it: heights 10, 20 and 60 give zsum 90, run 3 and z 30, and
// in_runs_ grows by 3. Two sites at one position would make bisect divide by zero.
Site *Sweep::next_site() {
    if (next_index_ >= nsites_)
        return nullptr;
    Site *s = &sites_[next_index_++];
    int32_t run = 1;
    double zsum = s->z;
    while (next_index_ < nsites_ && sites_[next_index_].y == s->y &&
           sites_[next_index_].x == s->x) {
        s = &sites_[next_index_++];
        zsum += s->z;
        ++run;
    }
    if (run >= 2) {
        s->z = zsum / run;
        in_runs_ += run;
    }
    return s;
}

// The perpendicular bisector of two distinct sites, the lower one passed first. For (0,0) and
// (4,2), dx is 4, dy is 2 and c starts as 10; dividing by dx gives a = 1, b = 0.5, c = 2.5, and
// the midpoint (2,1) satisfies it.
Edge *Sweep::bisect(Site *s1, Site *s2) {
    auto *e = static_cast<Edge *>(take(edge_pool_));
    e->region[0] = s1;
    e->region[1] = s2;
    reference(s1);
    reference(s2);
    e->end[0] = e->end[1] = nullptr;
    const double dx = s2->x - s1->x, dy = s2->y - s1->y;
    e->c = s1->x * dx + s1->y * dy + (dx * dx + dy * dy) * 0.5;
    // Dividing by the larger difference keeps both coefficients within -1 and 1 and makes one of
    // them exactly 1.0, which right_of tests with an exact comparison.
    if (std::fabs(dx) > std::fabs(dy)) {
        e->a = 1.0;
        e->b = dy / dx;
        e->c /= dx;
    } else {
        e->b = 1.0;
        e->a = dx / dy;
        e->c /= dy;
    }
    e->number = edge_count_++;
    return e;
}

// Returns a new vertex where two half-edges meet, or null when they do not. The vertex starts
// without references; queue_insert takes the first one.
Site *Sweep::intersect(HalfEdge *h1, HalfEdge *h2) {
    Edge *e1 = h1->edge, *e2 = h2->edge;
    if (e1 == nullptr || e2 == nullptr || e1 == kDeleted || e2 == kDeleted)
        return nullptr;
    // The two half-edges created for a new site share their upper site and lie on the same line,
    // so they have no single crossing point.
    if (e1->region[1] == e2->region[1])
        return nullptr;
    const double d = e1->a * e2->b - e1->b * e2->a;
    // Bisectors of sites on one straight line are parallel, so such sites give no vertex and hence
    // no triangle.
    if (-1.0e-10 < d && d < 1.0e-10)
        return nullptr;
    const double x = (e1->c * e2->b - e2->c * e1->b) / d;
    const double y = (e2->c * e1->a - e1->c * e2->a) / d;
    HalfEdge *h;
    Edge *e;
    const Site *r1 = e1->region[1], *r2 = e2->region[1];
    // The edge whose upper site comes first in sweep order decides. Its left half-edge covers the
    // part of the line left of that site, its right half-edge the part from that x onwards; a
    // crossing on the other part is dropped.
    if (r1->y < r2->y || (r1->y == r2->y && r1->x <= r2->x)) {
        h = h1;
        e = e1;
    } else {
        h = h2;
        e = e2;
    }
    const bool right_of_site = x >= e->region[1]->x;
    if ((right_of_site && h->side == kLeft) || (!right_of_site && h->side == kRight))
        return nullptr;
    auto *v = static_cast<Site *>(take(site_pool_));
    v->references = 0;
    v->x = x;
    v->y = y;
    return v;
}

// Tells whether p, taken as a point on the sweep line, lies to the right of the boundary that h
// traces. The position of p relative to the upper site settles two of the four combinations of
// side and direction; the others need the bisector.
bool Sweep::right_of(HalfEdge *h, const Site *p) const {
    const Edge *e = h->edge;
    const Site *top = e->region[1];
    const bool r = p->x > top->x;
    if (r && h->side == kLeft)
        return true;
    if (!r && h->side == kRight)
        return false;
    bool above;
    if (e->a == 1.0) {
        const double dyp = p->y - top->y, dxp = p->x - top->x;
        bool decided = false;
        // Cheap linear tests come first and skip the quadratic comparison when they settle the
        // answer. A negative b reverses the inequalities, hence the negations.
        if ((!r && e->b < 0.0) || (r && e->b >= 0.0)) {
            above = dyp >= e->b * dxp;
            decided = above;
        } else {
            above = p->x + p->y * e->b > e->c;
            if (e->b < 0.0)
                above = !above;
            if (!above)
                decided = true;
        }
        if (!decided) {
            const double dxs = top->x - e->region[0]->x;
            above =
                e->b * (dxp * dxp - dyp * dyp) < dxs * dyp * (1.0 + 2.0 * dxp / dxs + e->b * e->b);
            if (e->b < 0.0)
                above = !above;
        }
    } else {
        // Compares squared distances from the bisector point at p's x, once to p and once to the
        // upper site. With sites (0,-1) and (0,1) the bisector is y = 0; for p = (3,5), 25 exceeds
        // 9 + 1, so p is right of the left half-edge but not of the right one.
        const double yl = e->c - e->a * p->x;
        const double t1 = p->y - yl, t2 = p->x - top->x, t3 = yl - top->y;
        above = t1 * t1 > t2 * t2 + t3 * t3;
    }
    return h->side == kLeft ? above : !above;
}

// The second end completes the line: its site references are dropped and the edge is recycled, so
// callers must have read its regions before. kRight - side gives the opposite side because the two
// values are 1 and 0.
void Sweep::set_end(Edge *e, int side, Site *v) {
    e->end[side] = v;
    reference(v);
    if (e->end[kRight - side] == nullptr)
        return;
    release_site(e->region[kLeft]);
    release_site(e->region[kRight]);
    give_back(edge_pool_, e);
}

HalfEdge *Sweep::create_half_edge(Edge *e, int side) {
    auto *h = static_cast<HalfEdge *>(take(half_edge_pool_));
    h->edge = e;
    h->side = side;
    h->next_in_queue = nullptr;
    h->vertex = nullptr;
    h->references = 0;
    return h;
}

void Sweep::insert_right_of(HalfEdge *lb, HalfEdge *h) {
    h->left = lb;
    h->right = lb->right;
    lb->right->left = h;
    lb->right = h;
}

// The node is not given back here, as a hash slot may still point at it. The mark lets hash_slot
// recognise it later and recycle it when the last slot lets go.
void Sweep::remove_half_edge(HalfEdge *h) {
    h->left->right = h->right;
    h->right->left = h->left;
    h->edge = kDeleted;
}

HalfEdge *Sweep::hash_slot(long slot) {
    if (slot < 0 || slot >= static_cast<long>(hash_.size()))
        return nullptr;
    HalfEdge *h = hash_[static_cast<size_t>(slot)];
    if (h == nullptr || h->edge != kDeleted)
        return h;
    // The slot still points at a half-edge taken off the beach line: clear it.
    hash_[static_cast<size_t>(slot)] = nullptr;
    if (--h->references == 0)
        give_back(half_edge_pool_, h);
    return nullptr;
}

// Finds the nearest boundary to the left of p, starting from the hash and walking the list. The
// result can be left_end_ but not right_end_, so it has a right neighbour.
HalfEdge *Sweep::left_boundary(const Site *p) {
    const long slots = static_cast<long>(hash_.size());
    const long slot = clamp_slot((p->x - xmin_) / deltax_ * static_cast<double>(slots), slots);
    HalfEdge *h = hash_slot(slot);
    // Searches outwards on both sides; slots out of range count as empty. The first and last slots
    // hold the end markers, whose null edge is not the deletion mark, so the search ends there at
    // the latest.
    for (long i = 1; h == nullptr; ++i) {
        if ((h = hash_slot(slot - i)) != nullptr)
            break;
        h = hash_slot(slot + i);
    }
    if (h == left_end_ || (h != right_end_ && right_of(h, p))) {
        do
            h = h->right;
        while (h != right_end_ && right_of(h, p));
        h = h->left;
    } else {
        do
            h = h->left;
        while (h != left_end_ && !right_of(h, p));
    }
    // The result becomes the starting point for later searches near this x, and the reference
    // count moves with the slot. The two outer slots are spared so that they keep the end markers.
    if (slot > 0 && slot < slots - 1) {
        HalfEdge *&cell = hash_[static_cast<size_t>(slot)];
        if (cell != nullptr)
            --cell->references;
        cell = h;
        ++cell->references;
    }
    return h;
}

Site *Sweep::left_region(const HalfEdge *h) const {
    if (h->edge == nullptr)
        return bottom_;
    return h->side == kLeft ? h->edge->region[kLeft] : h->edge->region[kRight];
}

Site *Sweep::right_region(const HalfEdge *h) const {
    if (h->edge == nullptr)
        return bottom_;
    return h->side == kLeft ? h->edge->region[kRight] : h->edge->region[kLeft];
}

// With ymin_ 0, deltay_ 100 and 40 buckets, ystar 9 gives 3.6 and so bucket 3; keys above ymax_
// share the last bucket. queue_delete computes the bucket again, so ystar must not change while
// the event is queued.
long Sweep::queue_bucket(const HalfEdge *h) {
    const long buckets = static_cast<long>(queue_.size());
    const long b = clamp_slot((h->ystar - ymin_) / deltay_ * static_cast<double>(buckets), buckets);
    if (b < queue_min_)
        queue_min_ = b;
    return b;
}

// offset is the radius of the circle around v, so ystar is the height at which the sweep line has
// passed the whole circle. Sites (0,0), (6,0) and (0,8) have centre (3,4) and radius 5, hence
// ystar 9. Ties go by the vertex's x, as in the comparison with sites in run.
void Sweep::queue_insert(HalfEdge *h, Site *v, double offset) {
    h->vertex = v;
    reference(v);
    h->ystar = v->y + offset;
    HalfEdge *last = &queue_[static_cast<size_t>(queue_bucket(h))];
    HalfEdge *next;
    while ((next = last->next_in_queue) != nullptr &&
           (h->ystar > next->ystar || (h->ystar == next->ystar && v->x > next->vertex->x)))
        last = next;
    h->next_in_queue = last->next_in_queue;
    last->next_in_queue = h;
    ++queue_count_;
}

void Sweep::queue_delete(HalfEdge *h) {
    if (h->vertex == nullptr)
        return;
    HalfEdge *last = &queue_[static_cast<size_t>(queue_bucket(h))];
    // The walk has no end test: a half-edge with a vertex must really be in the queue. One taken
    // out by queue_extract_min keeps its vertex and must not be passed here.
    while (last->next_in_queue != h)
        last = last->next_in_queue;
    last->next_in_queue = h->next_in_queue;
    --queue_count_;
    release_site(h->vertex);
    h->vertex = nullptr;
}

// Needs a non-empty queue, or the scan would run past the last bucket. The queue's reference to
// the vertex passes to the caller.
HalfEdge *Sweep::queue_extract_min() {
    while (queue_[static_cast<size_t>(queue_min_)].next_in_queue == nullptr)
        ++queue_min_;
    HalfEdge *h = queue_[static_cast<size_t>(queue_min_)].next_in_queue;
    queue_[static_cast<size_t>(queue_min_)].next_in_queue = h->next_in_queue;
    --queue_count_;
    return h;
}

void Sweep::write_triangle(const Site *a, const Site *b, const Site *c) {
    if (triangle_count_ == triangle_room_) {
        const size_t room = static_cast<size_t>(triangle_room_) + triangle_step_;
        // A failed realloc leaves the old block in triangles_, so the triangles found so far can
        // still be handed over.
        void *grown = std::realloc(triangles_, room * sizeof(TinTriangle));
        if (grown == nullptr) {
            kss_error::internal_error("Insufficient memory to create tin");
            throw Failure{};
        }
        triangles_ = static_cast<TinTriangle *>(grown);
        triangle_room_ = static_cast<int32_t>(room);
    }
    TinTriangle &t = triangles_[triangle_count_];
    std::memset(&t, 0, sizeof t);
    t.x1 = a->x;
    t.y1 = a->y;
    t.z1 = a->z;
    t.x2 = b->x;
    t.y2 = b->y;
    t.z2 = b->z;
    t.x3 = c->x;
    t.y3 = c->y;
    t.z3 = c->z;
    t.number = triangle_count_++;
}

int Sweep::run(TinTriangle **triangles, int32_t *triangle_count, int32_t *in_runs) {
    *triangles = nullptr;
    *triangle_count = 0;
    *in_runs = 0;
    int result = 0;
    try {
        // Sites, in input order, then sorted by y and x.
        nsites_ = count_;
        // Rounds up to a multiple of 4000 above the count, so 0 and 3999 points both give room for
        // 4000 and the size is not zero.
        const size_t room = (static_cast<size_t>(count_) / 4000 + 1) * 4000;
        sites_ = static_cast<Site *>(counted_alloc(room * sizeof(Site)));
        // A position that is not finite has no place in the diagram (and would break the
        // sort): such points are left out.
        nsites_ = 0;
        for (int32_t i = 0; i < count_; ++i)
            if (std::isfinite(xyz_[3 * i]) && std::isfinite(xyz_[3 * i + 1]))
                sites_[nsites_++] = Site{xyz_[3 * i], xyz_[3 * i + 1], xyz_[3 * i + 2], i, 0};
        std::sort(sites_, sites_ + nsites_, [](const Site &a, const Site &b) {
            return a.y < b.y || (a.y == b.y && a.x < b.x);
        });
        if (nsites_ > 0) {
            xmin_ = xmax_ = sites_[0].x;
            for (int32_t i = 1; i < nsites_; ++i) {
                xmin_ = std::min(xmin_, sites_[i].x);
                xmax_ = std::max(xmax_, sites_[i].x);
            }
            ymin_ = sites_[0].y;
            ymax_ = sites_[nsites_ - 1].y;
        }
        // Adding 4 keeps this at 2 or more even without sites, so the hash has distinct first and
        // last slots. For 96 sites it is 10, giving 40 queue buckets, 20 hash slots and pool
        // blocks of 10 nodes.
        sqrt_n_ = static_cast<int>(std::sqrt(static_cast<double>(nsites_) + 4.0));
        deltax_ = xmax_ - xmin_;
        deltay_ = ymax_ - ymin_;
        site_pool_.node_size = sizeof(Site);
        edge_pool_.node_size = sizeof(Edge);
        half_edge_pool_.node_size = sizeof(HalfEdge);

        queue_.assign(static_cast<size_t>(4 * sqrt_n_), HalfEdge{});
        queue_count_ = 0;
        queue_min_ = 0;

        triangle_step_ = std::max<int32_t>(count_, 100);
        triangles_ = static_cast<TinTriangle *>(
            std::malloc(static_cast<size_t>(triangle_step_) * sizeof(TinTriangle)));
        if (triangles_ == nullptr) {
            kss_error::internal_error("Insufficient memory to create tin");
            throw Failure{};
        }
        triangle_room_ = triangle_step_;

        // The lowest site starts as the sole region and gets no event of its own; it also stands
        // for the region beyond both end markers. Without usable points it is null and the loop
        // ends at once.
        bottom_ = next_site();
        hash_.assign(static_cast<size_t>(2 * sqrt_n_), nullptr);
        left_end_ = create_half_edge(nullptr, kLeft);
        right_end_ = create_half_edge(nullptr, kLeft);
        left_end_->left = nullptr;
        left_end_->right = right_end_;
        right_end_->left = left_end_;
        right_end_->right = nullptr;
        hash_.front() = left_end_;
        hash_.back() = right_end_;

        Site *site = next_site();
        for (;;) {
            double star_x = 0, star_y = 0;
            if (queue_count_ != 0) {
                while (queue_[static_cast<size_t>(queue_min_)].next_in_queue == nullptr)
                    ++queue_min_;
                const HalfEdge *first = queue_[static_cast<size_t>(queue_min_)].next_in_queue;
                star_x = first->vertex->x;
                star_y = first->ystar;
            }
            if (site != nullptr && (queue_count_ == 0 || site->y < star_y ||
                                    (site->y == star_y && site->x < star_x))) {
                // A new site splits the arc of bot. The order becomes lbnd, left bisector, right
                // bisector, rbnd, with the new arc between the bisectors and bot on either side.
                HalfEdge *lbnd = left_boundary(site);
                HalfEdge *rbnd = lbnd->right;
                Site *bot = right_region(lbnd);
                Edge *e = bisect(bot, site);
                HalfEdge *bisector = create_half_edge(e, kLeft);
                insert_right_of(lbnd, bisector);
                if (Site *p = intersect(lbnd, bisector)) {
                    queue_delete(lbnd);
                    queue_insert(lbnd, p, std::hypot(p->x - site->x, p->y - site->y));
                }
                lbnd = bisector;
                bisector = create_half_edge(e, kRight);
                insert_right_of(lbnd, bisector);
                if (Site *p = intersect(bisector, rbnd))
                    queue_insert(bisector, p, std::hypot(p->x - site->x, p->y - site->y));
                site = next_site();
            } else if (queue_count_ != 0) {
                // The arc between lbnd and rbnd has shrunk to a point, and the three sites around
                // it form a triangle. Regions are read first, because set_end may recycle the
                // edges that hold them.
                HalfEdge *lbnd = queue_extract_min();
                HalfEdge *llbnd = lbnd->left;
                HalfEdge *rbnd = lbnd->right;
                HalfEdge *rrbnd = rbnd->right;
                Site *bot = left_region(lbnd);
                Site *top = right_region(rbnd);
                write_triangle(bot, top, right_region(lbnd));
                Site *v = lbnd->vertex;
                v->number = vertex_count_++;
                set_end(lbnd->edge, lbnd->side, v);
                set_end(rbnd->edge, rbnd->side, v);
                remove_half_edge(lbnd);
                // rbnd may still wait for an event with its right neighbour, which must leave the
                // queue before rbnd leaves the beach line. The event of lbnd has already been
                // extracted.
                queue_delete(rbnd);
                remove_half_edge(rbnd);
                int side = kLeft;
                // bisect expects the lower site first. After a swap the new boundary is the right
                // half of its line instead of the left.
                if (bot->y > top->y) {
                    std::swap(bot, top);
                    side = kRight;
                }
                Edge *e = bisect(bot, top);
                HalfEdge *bisector = create_half_edge(e, side);
                insert_right_of(llbnd, bisector);
                set_end(e, kRight - side, v);
                // Gives up the reference taken by queue_insert; the edges that end in v hold their
                // own.
                release_site(v);
                if (Site *p = intersect(llbnd, bisector)) {
                    queue_delete(llbnd);
                    queue_insert(llbnd, p, std::hypot(p->x - bot->x, p->y - bot->y));
                }
                if (Site *p = intersect(bisector, rrbnd))
                    queue_insert(bisector, p, std::hypot(p->x - bot->x, p->y - bot->y));
            } else {
                break;
            }
        }
    } catch (const Failure &) {
        result = 12;
    }
    *triangles = triangles_;
    *triangle_count = triangle_count_;
    *in_runs = in_runs_;
    release();
    return result;
}

} // namespace

int triangulate_points(const double *xyz, int32_t count, TinTriangle **triangles,
                       int32_t *triangle_count, int32_t *in_runs) {
    Sweep sweep(xyz, count < 0 ? 0 : count);
    return sweep.run(triangles, triangle_count, in_runs);
}

} // namespace kestrum::rectify
