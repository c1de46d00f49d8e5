#pragma once
// Vector objects as PostScript: points with labels, boxes, ovals, poly lines with fills, curves
// and arrowheads, polygons, text, vertical text and groups, written through the writer in the
// procedure vocabulary of the installation's macro file. Page-relative objects are placed through
// the algorithm's page set-up first.

#include "kestrum/postscript/ps_writer.h"
#include "kestrum/vector/vector_object.h"

extern "C" {

// The object's colour ("r g b setrgbcolor"), the overlay colour when it has none; 0, or error 12
// for a group, symbol or icon.
int KSMPSsc(psinfo *ps, const VectorObject *object);
// 1 when the object is to be drawn on the page box (map coordinates), 0 when it lies off it;
// kind is the coordinate type of the object's dataset (1 RAW, 2 EN, 3 LL).
int DBBoxIntersect(psinfo *ps, int kind, double left, double top, double right, double bottom,
                   const VectorObject *object);

// Reads the overlay colour (KSM_OVERLAY_COLOR, RRGGBB; error 28 when it is not set) and draws.
int PDrawDump(psinfo *ps, const VectorObject *object);
int PDrawObject(psinfo *ps, const VectorObject *object);
// Sets the current font from a text or vertical text (Courier 12 for anything else) and writes
// its size comment and name.
int get_font(psinfo *ps, const VectorObject *object);

int PDrawPoint(psinfo *ps, const VectorObject *object);
int PDrawBox(psinfo *ps, const VectorObject *object);
int PDrawOval(psinfo *ps, const VectorObject *object);
int PDrawText(psinfo *ps, const VectorObject *object);
int PDrawVText(psinfo *ps, const VectorObject *object);
int PDrawPoly(psinfo *ps, const VectorObject *object);
int PDrawPolygon(psinfo *ps, const VectorObject *object);
int PDrawSymbolFrame(psinfo *ps, const VectorObject *object);

int PDrawLines(psinfo *ps, int page_flag, int count, const KSVDPoint *points);
int PDrawOpenCurve(psinfo *ps, int page_flag, int count, const KSVDPoint *points);
int PDrawClosedCurve(psinfo *ps, int page_flag, int count, const KSVDPoint *points);
int PDrawArrow(psinfo *ps, int page_flag, const KSVDPoint *base, const KSVDPoint *tip,
               double length, double half_width);

} // extern "C"
