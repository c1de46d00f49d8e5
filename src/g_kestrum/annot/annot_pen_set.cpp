// Pens and fill patterns drawn in the line style dialog's lists and detail items.
#include "annot_pen_set.h"

#include "kestrum/platform/console.h"

#include <cmath>

namespace {

// The three are null until annot_style_item_classes_init runs. The draw functions hand their own
// class to begin_detail, which looks up the inherited drawing from it.
vclass *dash_class = nullptr;
vclass *pen_class = nullptr;
vclass *pattern_class = nullptr;

// Spreads 0..255 over 0..65535, so 255 gives 65535 and 128 gives 32896. Multiplying before
// dividing keeps the precision, and the product still fits an int.
unsigned short to_kit(int c) {
    return static_cast<unsigned short>(c * 65535 / 255);
}

// An item without a rectangle counts as 0 by 0.
void item_size(vobject *o, int *w, int *h) {
    const vrect *r = vdialogItemGetRect(static_cast<vdialogItem *>(o));
    *w = r ? r->w : 0;
    *h = r ? r->h : 0;
}

// White behind a dark colour, black behind a light one.
void fill_background(const int c[3], int w, int h) {
    // Pure blue has brightness 28 and gets white behind it; pure yellow has 226 and gets black.
    const unsigned short v = annot_colour_brightness(c[0], c[1], c[2]) < 128 ? 65535 : 0;
    vdrawSetRGBColor(v, v, v);
    vdrawRectFill(0, 0, w, h);
}

void pattern_fill(const AnnotPattern &p, int x, int y, int w, int h) {
    // Cells of 6 or fewer pixels come out as zero or negative once the list's margins are taken
    // off, and are left without a pattern.
    if (w <= 0 || h <= 0)
        return;
    // Points name pixel centres: the path runs along the pixels' edges.
    const double x0 = x - 0.5, y0 = y - 0.5, x1 = x0 + w, y1 = y0 + h;
    vdrawNewPath();
    vdrawFMoveTo(x0, y0);
    vdrawFLineTo(x1, y0);
    vdrawFLineTo(x1, y1);
    vdrawFLineTo(x0, y1);
    vdrawClosePath();
    vdrawFillPattern(p.rows);
}

int floor_half(int h) {
    // Rounds down for negative heights too, where plain division rounds towards zero: -3 gives -2,
    // not -1.
    return h >= 0 ? h / 2 : -((1 - h) / 2);
}

} // namespace

int annot_colour_brightness(int red, int green, int blue) {
    // The weights add up to 256, so white gives 255 and the result stays within 0..255 for
    // channels in that range.
    return (77 * red + 150 * green + 29 * blue) / 256;
}

void annot_detail_colour(const AnnotDataStruct *s, int out[3]) {
    const int16_t *c = s->style_colour;
    // One channel of -1 is enough to drop the whole style colour; channels of the two colours are
    // never mixed.
    if (c[0] == -1 || c[1] == -1 || c[2] == -1)
        c = s->colour;
    for (int i = 0; i < 3; i++)
        out[i] = c[i];
}

// Returns start and end pairs of the drawn strokes. With lengths 4 and 2 from 0 to 30, the steps
// are 12 and 6, giving 0-12 and 18-30. The last stroke is not cut at x2: with an end of 20 the
// result is the same.
std::vector<std::pair<int, int>> annot_pen_hand_segments(const AnnotPen &pen, int x1, int x2) {
    std::vector<std::pair<int, int>> out;
    // A pen without lengths is a solid line.
    if (pen.count <= 0) {
        out.emplace_back(x1, x2);
        return out;
    }
    int x = x1, j = 0;
    bool draw = true;
    int idle = 0; // lengths of 0 in a row: a pattern that never advances ends in one line
    while (x < x2) {
        const int k = pen.count == 1 ? 0 : j;
        // The fraction is dropped, so a length of 0.3 becomes 0 and does not advance.
        const int length = static_cast<int>(std::trunc(pen.lengths[k] * 3));
        // A single length serves as stroke and gap in turn, so the flag decides; otherwise even
        // positions are strokes and odd ones gaps.
        const bool drawn = pen.count == 1 ? draw : (j % 2 == 0);
        if (length <= 0) {
            // More zeros in a row than the pen has lengths means that a full round made no
            // progress, and the loop would never end.
            if (++idle > pen.count) {
                out.emplace_back(x, x2);
                break;
            }
        } else {
            idle = 0;
            if (drawn)
                out.emplace_back(x, x + length);
            x += length;
        }
        draw = !draw;
        j = (j + 1) % pen.count;
    }
    return out;
}

void annot_pen_sample_draw(const AnnotPen &pen, int x1, int x2, int y, int scale, int width) {
    vdrawNewPath();
    if (IsWin95()) {
        // Here the dashes are drawn as separate strokes one unit wide; scale and width play no
        // part.
        vdrawSetLineWidth(1);
        for (const auto &[a, b] : annot_pen_hand_segments(pen, x1, x2)) {
            vdrawMoveTo(a, y);
            vdrawLineTo(b, y);
        }
        vdrawStroke();
        return;
    }
    if (pen.count > 0) {
        // Room for six lengths: a longer pen is cut to its first six, in the copy and in the count
        // passed on.
        float d[6] = {};
        for (int k = 0; k < pen.count && k < 6; k++)
            d[k] = pen.lengths[k] * static_cast<float>(scale);
        vdrawFSetLineWidth(width);
        // Width and dash stay set in the drawing state, so callers wrap this function in
        // vdrawGSave and vdrawGRestore.
        vdrawFSetDash(d, pen.count < 6 ? pen.count : 6, 0);
    }
    vdrawMoveTo(x1, y);
    vdrawLineTo(x2, y);
    vdrawStroke();
}

void annot_pen_list_draw_row(vlistview *, int row, int, const vrect *cell) {
    AnnotDataStruct *s = annot_current();
    if (!s || !cell)
        return;
    vdrawGSave();
    vdrawSetRGBColor(65535, 65535, 65535);
    vdrawRectFill(cell->x, cell->y, cell->w, cell->h);
    vdrawSetRGBColor(0, 0, 0);
    // The cell is already cleared, so a row past the end of the pens shows blank.
    if (row >= 0 && row < static_cast<int>(s->pens.size())) {
        const int y = cell->y + floor_half(cell->h);
        annot_pen_sample_draw(s->pens[static_cast<size_t>(row)], cell->x + 5, cell->x + cell->w - 5,
                              y, 3, 3);
    }
    vdrawGRestore();
}

void annot_pattern_list_draw_row(vlistview *, int row, int, const vrect *cell) {
    if (!cell)
        return;
    vdrawGSave();
    vdrawSetRGBColor(65535, 65535, 65535);
    vdrawRectFill(cell->x, cell->y, cell->w, cell->h);
    AnnotDataStruct *s = annot_current();
    if (s && row >= 0 && row < static_cast<int>(s->patterns.size())) {
        vdrawSetRGBColor(0, 0, 0);
        // A margin of 3 on each side, hence 6 off the width and height.
        pattern_fill(s->patterns[static_cast<size_t>(row)], cell->x + 3, cell->y + 3, cell->w - 6,
                     cell->h - 6);
    }
    vdrawGRestore();
}

// Draws a detail item's class look, then saves the drawing state and fills the item with the
// background of the detail colour `c` (its size in *w, *h).
static void begin_detail(vobject *o, const vclass *cls, AnnotDataStruct *s, int c[3], int *w,
                         int *h) {
    // Asks for the draw method above the item's own class. Calling the item's own would come
    // straight back here and never end.
    if (auto draw = vclassSuper<vobjectInitMethod>(cls, vobjectDRAW))
        draw(o);
    item_size(o, w, h);
    annot_detail_colour(s, c);
    // The caller must undo this with vdrawGRestore once its own drawing is done.
    vdrawGSave();
    fill_background(c, *w, *h);
}

void annot_pen_item_draw(vobject *o) {
    AnnotDataStruct *s = annot_current();
    if (!s)
        return;
    int w = 0, h = 0, c[3];
    begin_detail(o, pen_class, s, c, &w, &h);
    // The correction is stored, so drawing can change the state's line style.
    if (s->line_style < 0)
        s->line_style = 0;
    // A style past the last pen leaves just the background, unlike the pattern item, which falls
    // back on its last pattern.
    if (s->line_style < static_cast<int>(s->pens.size())) {
        vdrawSetRGBColor(to_kit(c[0]), to_kit(c[1]), to_kit(c[2]));
        annot_pen_sample_draw(s->pens[static_cast<size_t>(s->line_style)], 5, w - 5, floor_half(h),
                              6, 6);
    }
    vdrawGRestore();
}

void annot_pattern_item_draw(vobject *o) {
    AnnotDataStruct *s = annot_current();
    // Leaves before begin_detail, so there is no saved drawing state to restore. It also ensures
    // that the last index computed below exists.
    if (!s || s->patterns.empty())
        return;
    if (s->fill_style < 0)
        s->fill_style = 0;
    int w = 0, h = 0, c[3];
    begin_detail(o, pattern_class, s, c, &w, &h);
    // With 8 patterns, a style of 12 draws pattern 7; the stored style is left as it is.
    const int n = s->fill_style < static_cast<int>(s->patterns.size())
                      ? s->fill_style
                      : static_cast<int>(s->patterns.size()) - 1;
    vdrawSetRGBColor(to_kit(c[0]), to_kit(c[1]), to_kit(c[2]));
    pattern_fill(s->patterns[static_cast<size_t>(n)], 0, 0, w, h);
    vdrawGRestore();
}

void annot_style_item_classes_init() {
    // pen_class stands for all three, which are created and destroyed together.
    if (pen_class)
        return;
    dash_class = vclassSpawn(vboxGetDefaultClass());
    vclassSetName(dash_class, "vmdrawDashItem");
    pen_class = vclassSpawn(vdialogGetDefaultItemClass());
    vclassSet(pen_class, vobjectDRAW, &annot_pen_item_draw);
    vclassSetName(pen_class, "vmdrawPenItem");
    pattern_class = vclassSpawn(vdialogGetDefaultItemClass());
    vclassSet(pattern_class, vobjectDRAW, &annot_pattern_item_draw);
    vclassSetName(pattern_class, "vmdrawPatternItem");
    vclientRegisterShutdown(&annot_style_item_classes_shutdown);
}

void annot_style_item_classes_shutdown() {
    // Clearing each pointer makes a second call harmless and lets the init function create the
    // classes again.
    for (vclass **c : {&pen_class, &dash_class, &pattern_class})
        if (*c) {
            vclassDestroy(*c);
            *c = nullptr;
        }
}
