#pragma once
// Rectangle arithmetic in the toolkit's y-up convention.
#include "rovuzu/vbase.h"

void vrectSet(short x, short y, short w, short h, vrect *r);
// The rectangle spanned by two corner points, in any order.
void vrectSetPoints(short x1, short y1, short x2, short y2, vrect *r);
// The smallest rectangle holding both; an empty rectangle (w or h <= 0) adds nothing.
void vrectUnion(const vrect *a, const vrect *b, vrect *out);
// The overlap of both; no overlap gives an empty rectangle at (0, 0). Returns whether they meet.
vbool vrectIntersect(const vrect *a, const vrect *b, vrect *out);
// Shrinks (positive dx, dy) or grows (negative) a rectangle on every side.
void vrectInset(const vrect *r, short dx, short dy, vrect *out);
void vrectOffset(const vrect *r, short dx, short dy, vrect *out);
vbool vrectContainsPoint(const vrect *r, short x, short y);
vbool vrectEqual(const vrect *a, const vrect *b);
vbool vrectIsEmpty(const vrect *r);
// Moves r (keeping its size where it fits) so that it lies inside `within`; a rectangle larger
// than `within` is aligned with its left and top edges.
void vrectPin(vrect *r, const vrect *within);
