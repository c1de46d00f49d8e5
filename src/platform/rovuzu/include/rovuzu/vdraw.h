#pragma once
// Drawing. One drawing state for the GUI thread: a target (the item or window being drawn by
// its draw method, or one given to vdrawBegin*), a colour, a line width (1 to 3), a dash
// pattern, a font, a function (copy, or complement for rubber bands) and a path. Coordinates
// are y-up from the target's bottom-left.
//
// Complement drawing on a window or item outside its draw method goes to an overlay above it:
// drawing a shape there once shows it, drawing the same shape again removes it, as exclusive-or
// drawing would, without touching what lies below.
#include "rovuzu/vbase.h"

enum : int { vdrawFUNC_COPY = 0, vdrawFUNC_COMPLEMENT = 1 };
// Text justification in a rectangle: one horizontal and one vertical code, or'ed.
enum : int {
    vfontJUSTIFY_LEFT = 0,
    vfontJUSTIFY_CENTER = 1,
    vfontJUSTIFY_RIGHT = 2,
    vfontJUSTIFY_TOP = 0x00,
    vfontJUSTIFY_MIDDLE = 0x10,
    vfontJUSTIFY_BOTTOM = 0x20,
    vfontJUSTIFY_WRAP = 0x100
};

// The drawing state's matrix maps drawn coordinates to the target's: x' = a x + c y + tx,
// y' = b x + d y + ty (identity to begin with; saved and restored with the state).
struct vmatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};
void _vmatrixTransform(const vmatrix *m, double x, double y, double *ox, double *oy);
void vdrawGetMatrix(vmatrix *m);
void vdrawSetMatrix(const vmatrix *m);
void vdrawTranslate(double dx, double dy);
void vdrawScale(double sx, double sy);
void vdrawRotate(double degrees); // counter-clockwise, y being up

// Starting and ending drawing on a target outside its draw method (they nest).
void vdrawBeginItem(vdialogItem *item);
void vdrawBeginWindow(vwindow *w);
void vdrawBeginImage(vimage *img);
void vdrawEnd();
// Saving and restoring the drawing state (colour, width, dash, font, function, clip).
void vdrawGSave();
void vdrawGRestore();
// The size of the current target.
void vdrawGetTargetSize(int *w, int *h);
// Fills the current path (which it takes) with an 8 x 8 pattern repeated from the target's
// top-left corner: row 0 is the top row, bit 0 of a row its leftmost pixel; set bits are painted
// in the current colour, the others left as they are.
void vdrawFillPattern(const unsigned char rows[8]);
// The rectangles of the target that the window system asked to be painted now (y up), at most
// `max` of them; their count, 0 outside a paint of the window system.
int vdrawGetExposedRects(vrect *out, int max);

void vdrawSetColor(const vcolor *c);
void vdrawSetRGBColor(unsigned short r, unsigned short g, unsigned short b);
void vdrawSetLineWidth(int width);
// A line width in pixels of any size (0: the thinnest line); vdrawSetLineWidth returns to 1 to 3.
void vdrawFSetLineWidth(double width);
void vdrawFSetDash(const float *dashes, int count, float offset); // count 0: solid
void vdrawSetFont(vfont *f);
void vdrawSetFunction(int function);
void vdrawSetComplement();          // vdrawSetFunction(vdrawFUNC_COMPLEMENT)
void vdrawRectClip(const vrect *r); // null: no clip
// Narrows the clip to the inside of the current path, which it takes (undone by vdrawGRestore).
void vdrawClip();

void vdrawNewPath();
void vdrawMoveTo(int x, int y);
void vdrawLineTo(int x, int y);
void vdrawFMoveTo(double x, double y);
void vdrawFLineTo(double x, double y);
void vdrawFCurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
void vdrawClosePath();
// The current point; in kit coordinates it is held within their range.
void vdrawGetPoint(short *x, short *y);
void vdrawFGetPoint(double *x, double *y);
void vdrawStroke();
void vdrawFill();

void vdrawRectFill(int x, int y, int w, int h);
void vdrawRectStroke(int x, int y, int w, int h);
void vdrawRectsFill(const vrect *rects, int count);
void vdrawRectsStroke(const vrect *rects, int count);
// Strokes inside the rectangles (the line's outer edge on the rectangle's edge).
void vdrawRectsStrokeInside(const vrect *rects, int count);
void vdrawRectEllipsesStroke(const vrect *rects, int count);
void vdrawRectEllipsesFill(const vrect *rects, int count);

// Text at the current point, on its baseline; the point moves past it.
void vdrawShow(const char *text);
// Text in a rectangle with a justification.
void vdrawRectText(const vrect *r, const char *text, int justification);

// Images: at their own size with their bottom-left at (x, y), scaled into a rectangle, through
// a mask (1-bit: set pixels are drawn), or blended by their alpha channel.
void vdrawImage(const vimage *img, int x, int y);
void vdrawRectImage(const vimage *img, const vrect *r);
void vdrawRectImageIdent(const vimage *img, const vrect *src, int x, int y);
void vdrawRectImageMasked(const vimage *img, const vimage *mask, const vrect *r);
void vdrawImageComposite(const vimage *img, int x, int y, double opacity);
// Removes every complement-drawn shape from a window's or item's overlay.
void vdrawClearOverlay(vobject *target);
