// Scan conversion of region polygons into per-line run-length segments. Cells are sampled at
// their centres: every coordinate is moved by -0.5, and a cell is inside a run when its shifted
// position lies between a pair of crossings (both ends included). Only the lines and cells of the
// dataset are ever visited, whatever the size of the polygon's coordinates.

#include "kestrum/engine/rlseg.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

struct Point {
    double x, y;
};

// A side in ring order, from `a` to `b`.
struct Side {
    Point a, b;
    bool stop_early = false;
};

const char *region_name(const RegionInfo *region) {
    return region && region->RegionName ? region->RegionName : "";
}

int32_t point_count(const SubRegion *polygon) {
    int32_t n = 0;
    for (const RegionPoint *p = polygon->points; p != nullptr; p = p->next)
        ++n;
    return n;
}

bool finite_points(const RegionInfo *region) {
    for (const SubRegion *s = region->subregions; s != nullptr; s = s->next)
        for (const RegionPoint *p = s->points; p != nullptr; p = p->next)
            if (!std::isfinite(p->x) || !std::isfinite(p->y))
                return false;
    return true;
}

// Error 18 unless the first polygon has three points and every point is a finite number.
int check_region(const RegionInfo *region) {
    if (region == nullptr || region->subregions == nullptr || point_count(region->subregions) < 3 ||
        !finite_points(region))
        return kss_error::insufficient_region_points(region_name(region));
    return 0;
}

// The sides of every polygon with three points or more that are not horizontal, each marked to
// stop one scan line early where the boundary passes monotonically through a vertex lying on a
// scan line (so that the vertex is counted once). A run of horizontal sides between two sides
// counts as that vertex.
void collect_sides(const RegionInfo *region, std::vector<Side> &sides) {
    std::vector<Point> ring;
    std::vector<Side> ring_sides;
    for (const SubRegion *s = region->subregions; s != nullptr; s = s->next) {
        if (point_count(s) < 3)
            continue;
        ring.clear();
        for (const RegionPoint *p = s->points; p != nullptr; p = p->next)
            ring.push_back({p->x - 0.5, p->y - 0.5});
        ring_sides.clear();
        for (size_t i = 0; i < ring.size(); ++i) {
            Point a = ring[i], b = ring[(i + 1) % ring.size()];
            if (a.y != b.y)
                ring_sides.push_back({a, b});
        }
        const size_t n = ring_sides.size();
        for (size_t i = 0; i < n && n > 1; ++i) {
            Side &first = ring_sides[i];
            Side &second = ring_sides[(i + 1) % n];
            const double vy = first.b.y;
            if (vy != std::floor(vy))
                continue;
            if (first.a.y < vy && second.b.y > vy)
                first.stop_early = true; // the vertex is the upper end of the first side
            else if (first.a.y > vy && second.b.y < vy)
                second.stop_early = true; // ... of the second
        }
        sides.insert(sides.end(), ring_sides.begin(), ring_sides.end());
    }
}

LineSegEdge *new_edge(double last_line, double x, double slope) {
    auto *e = static_cast<LineSegEdge *>(malloc_or_die(sizeof(LineSegEdge)));
    e->next = nullptr;
    e->last_line = last_line;
    e->x = x;
    e->slope = slope;
    return e;
}

// Inserts keeping the list in ascending x (after equal ones).
void insert_sorted(LineSegEdge **list, LineSegEdge *e) {
    while (*list != nullptr && !(e->x < (*list)->x))
        list = &(*list)->next;
    e->next = *list;
    *list = e;
}

void fill_table(const std::vector<Side> &sides, int32_t first_line, int32_t lines,
                LineSegEdge **table) {
    const double top = first_line, bottom = static_cast<double>(first_line) + lines - 1;
    for (const Side &s : sides) {
        const bool up = s.a.y < s.b.y;
        const Point lo = up ? s.a : s.b, hi = up ? s.b : s.a;
        const double slope = (hi.x - lo.x) / (hi.y - lo.y);
        const double first = std::ceil(lo.y);
        const double last = std::floor(hi.y) - (s.stop_early ? 1 : 0);
        if (last < first || last < top || first > bottom)
            continue;
        const double start = std::max(first, top);
        LineSegEdge *e = new_edge(last, lo.x + (start - lo.y) * slope, slope);
        insert_sorted(&table[static_cast<int32_t>(start - top)], e);
    }
}

// Merges the bucket into the active list (both ascending in x).
void merge_bucket(LineSegEdge **bucket, LineSegEdge **active) {
    LineSegEdge *b = *bucket;
    *bucket = nullptr;
    while (b != nullptr) {
        LineSegEdge *next = b->next;
        insert_sorted(active, b);
        b = next;
    }
}

// Drops the sides that end on this line, moves the others to the next line and sorts again.
void advance(double line, LineSegEdge **active) {
    for (LineSegEdge **p = active; *p != nullptr;) {
        if ((*p)->last_line <= line) {
            LineSegEdge *done = *p;
            *p = done->next;
            safe_free(done);
        } else {
            (*p)->x += (*p)->slope;
            p = &(*p)->next;
        }
    }
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (LineSegEdge **p = active; *p != nullptr && (*p)->next != nullptr; p = &(*p)->next) {
            LineSegEdge *a = *p, *b = a->next;
            if (a->x > b->x) {
                a->next = b->next;
                b->next = a;
                *p = b;
                swapped = true;
            }
        }
    }
}

// Runs between pairs of crossings, within cells 0 to last_cell.
RasterLineSeg *runs(int32_t last_cell, const LineSegEdge *active) {
    RasterLineSeg *head = nullptr, **tail = &head;
    for (const LineSegEdge *l = active; l != nullptr && l->next != nullptr; l = l->next->next) {
        const double start = std::ceil(l->x), end = std::floor(l->next->x);
        if (!(start <= end) || start > last_cell || end < 0)
            continue;
        *tail = create_rlseg(nullptr, static_cast<int32_t>(std::max(start, 0.0)),
                             static_cast<int32_t>(std::min(end, static_cast<double>(last_cell))));
        tail = &(*tail)->next;
    }
    return head;
}

int32_t saturate(double v) {
    if (!(v > INT32_MIN))
        return INT32_MIN;
    return v < INT32_MAX ? static_cast<int32_t>(v) : INT32_MAX;
}

} // namespace

extern "C" {

void region_cell_extents(const RegionInfo *region, double *min_x, double *max_x, double *min_y,
                         double *max_y) {
    bool any = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const SubRegion *s = region ? region->subregions : nullptr; s != nullptr; s = s->next)
        for (const RegionPoint *p = s->points; p != nullptr; p = p->next) {
            if (!any) {
                x0 = x1 = p->x;
                y0 = y1 = p->y;
                any = true;
            }
            x0 = std::min(x0, p->x);
            x1 = std::max(x1, p->x);
            y0 = std::min(y0, p->y);
            y1 = std::max(y1, p->y);
        }
    *min_x = x0;
    *max_x = x1;
    *min_y = y0;
    *max_y = y1;
}

void region_extents(const RegionInfo *region, int32_t *first_line, int32_t *lines,
                    int32_t *first_cell, int32_t *cells) {
    double x0, x1, y0, y1;
    region_cell_extents(region, &x0, &x1, &y0, &y1);
    *first_line = saturate(std::floor(y0));
    *lines = saturate(std::ceil(y1) - std::floor(y0));
    *first_cell = saturate(std::floor(x0));
    *cells = saturate(std::ceil(x1) - std::floor(x0));
}

int setup_edge_table(const RegionInfo *region, int32_t first_line, int32_t lines,
                     LineSegEdge **table) {
    if (region == nullptr || !finite_points(region))
        return kss_error::insufficient_region_points(region_name(region));
    std::vector<Side> sides;
    collect_sides(region, sides);
    if (lines > 0)
        fill_table(sides, first_line, lines, table);
    return 0;
}

LineSegInfo *get_next_lineseg_info(int32_t last_cell, int32_t index, int32_t line,
                                   LineSegEdge **table, LineSegEdge **active) {
    merge_bucket(&table[index], active);
    RasterLineSeg *segments = runs(last_cell, *active);
    advance(line, active);
    if (segments == nullptr)
        return nullptr;
    auto *info = static_cast<LineSegInfo *>(malloc_or_die(sizeof(LineSegInfo)));
    info->next = nullptr;
    info->line = 0;
    info->segments = segments;
    return info;
}

void increment_lineseg_edge_table(int32_t, int32_t index, int32_t line, LineSegEdge **table,
                                  LineSegEdge **active) {
    merge_bucket(&table[index], active);
    advance(line, active);
}

void free_lineseg_edges(LineSegEdge **list) {
    while (list != nullptr && *list != nullptr) {
        LineSegEdge *next = (*list)->next;
        safe_free(*list);
        *list = next;
    }
}

int get_lineseg_info(const DatasetHeader *header, const RegionInfo *region, LineSegInfo **out) {
    *out = nullptr;
    if (int rc = check_region(region))
        return rc;
    double x0, x1, y0, y1;
    region_cell_extents(region, &x0, &x1, &y0, &y1);
    const int32_t dataset_lines = header ? header->rasterinfo.NrOfLines : 0;
    const int32_t cells = header ? header->rasterinfo.NrOfCellsPerLine : 0;
    // The region's span of lines, clipped to the dataset's before anything is allocated.
    const double first = std::max(std::floor(y0), 0.0);
    const double last = std::min(std::ceil(y1) - 1, static_cast<double>(dataset_lines) - 1);
    if (cells <= 0 || first > last)
        return 0;
    const auto first_line = static_cast<int32_t>(first);
    const auto lines = static_cast<int32_t>(last - first) + 1;
    std::vector<LineSegEdge *> table(static_cast<size_t>(lines), nullptr);
    setup_edge_table(region, first_line, lines, table.data());
    LineSegEdge *active = nullptr;
    LineSegInfo **tail = out;
    for (int32_t i = 0; i < lines; ++i) {
        LineSegInfo *info =
            get_next_lineseg_info(cells - 1, i, first_line + i, table.data(), &active);
        if (info != nullptr) {
            info->line = first_line + i;
            *tail = info;
            tail = &info->next;
        }
    }
    free_lineseg_edges(&active);
    return 0;
}

void free_lineseg_info(LineSegInfo **list) {
    while (list != nullptr && *list != nullptr) {
        LineSegInfo *next = (*list)->next;
        free_rlsegs(&(*list)->segments);
        safe_free(*list);
        *list = next;
    }
}

} // extern "C"
