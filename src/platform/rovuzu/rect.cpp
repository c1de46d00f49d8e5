// Rectangle arithmetic, y-up.
#include "rovuzu/vrect.h"

#include <algorithm>

// Plain functions that build, combine and test rectangles stored as an origin plus a width and
// height in shorts. Edges are worked out in int, and results are narrowed to short when stored. A
// width or height of zero or less counts as empty.
void vrectSet(short x, short y, short w, short h, vrect *r) {
    *r = vrect{x, y, w, h};
}

// Takes any two opposite corners: (5, 2) and (1, 8) give x 1, y 2, w 4, h 6.
void vrectSetPoints(short x1, short y1, short x2, short y2, vrect *r) {
    r->x = std::min(x1, x2);
    r->y = std::min(y1, y2);
    r->w = static_cast<short>(std::max(x1, x2) - r->x);
    r->h = static_cast<short>(std::max(y1, y2) - r->y);
}

vbool vrectIsEmpty(const vrect *r) {
    return r->w <= 0 || r->h <= 0;
}

// An empty rectangle adds nothing, so its position does not stretch the result.
void vrectUnion(const vrect *a, const vrect *b, vrect *out) {
    if (vrectIsEmpty(a)) {
        *out = *b;
        return;
    }
    if (vrectIsEmpty(b)) {
        *out = *a;
        return;
    }
    int x0 = std::min(a->x, b->x), y0 = std::min(a->y, b->y);
    int x1 = std::max(a->x + a->w, b->x + b->w), y1 = std::max(a->y + a->h, b->y + b->h);
    *out = vrect{short(x0), short(y0), short(x1 - x0), short(y1 - y0)};
}

vbool vrectIntersect(const vrect *a, const vrect *b, vrect *out) {
    int x0 = std::max(a->x, b->x), y0 = std::max(a->y, b->y);
    int x1 = std::min(a->x + a->w, b->x + b->w), y1 = std::min(a->y + a->h, b->y + b->h);
    // Rectangles that merely share an edge do not intersect.
    if (x1 <= x0 || y1 <= y0) {
        *out = vrect{0, 0, 0, 0};
        return 0;
    }
    *out = vrect{short(x0), short(y0), short(x1 - x0), short(y1 - y0)};
    return 1;
}

void vrectInset(const vrect *r, short dx, short dy, vrect *out) {
    *out = vrect{short(r->x + dx), short(r->y + dy), short(r->w - 2 * dx), short(r->h - 2 * dy)};
}

void vrectOffset(const vrect *r, short dx, short dy, vrect *out) {
    *out = vrect{short(r->x + dx), short(r->y + dy), r->w, r->h};
}

// The left and bottom edges belong to the rectangle, the right and top ones do not.
vbool vrectContainsPoint(const vrect *r, short x, short y) {
    return x >= r->x && x < r->x + r->w && y >= r->y && y < r->y + r->h;
}

vbool vrectEqual(const vrect *a, const vrect *b) {
    return a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h;
}

void vrectPin(vrect *r, const vrect *within) {
    int x = r->x, y = r->y;
    if (x + r->w > within->x + within->w)
        x = within->x + within->w - r->w;
    if (x < within->x)
        x = within->x;
    // y-up: the top edge is y + h; a rectangle too tall keeps its top on the top edge.
    if (y < within->y)
        y = within->y;
    // Tested last so that the top wins: h 50 within y 0, h 30 ends at y -20, with its top at 30.
    if (y + r->h > within->y + within->h)
        y = within->y + within->h - r->h;
    r->x = short(x);
    r->y = short(y);
}
