#pragma once
// Pens and fill patterns as the line style dialog shows them: the rows of its pen and pattern
// lists and its two detail items (classes "vmdrawPenItem" and "vmdrawPatternItem", and the
// plain box class "vmdrawDashItem" that resources may name). GUI thread only.
#include "annot_state.h"

#include <utility>
#include <vector>

// The brightness of a colour of 0 to 255 channels: (77 r + 150 g + 29 b) / 256.
int annot_colour_brightness(int red, int green, int blue);
// The colour the detail items draw in: the current colour, or the layer colour when any of its
// channels is -1.
void annot_detail_colour(const AnnotDataStruct *state, int out[3]);
// The segments [start, end) that the hand-drawn dashes of a pen lay from x1 towards x2 (scale 3,
// the first segment drawn; the last one is not shortened). A solid pen gives one segment.
std::vector<std::pair<int, int>> annot_pen_hand_segments(const AnnotPen &pen, int x1, int x2);
// A pen's sample between (x1, y) and (x2, y): dashes times the scale and the line width given
// (a solid pen keeps the drawing state's width).
void annot_pen_sample_draw(const AnnotPen &pen, int x1, int x2, int y, int scale, int width);
// The row-drawing functions of the pen and pattern lists.
void annot_pen_list_draw_row(vlistview *list, int row, int column, const vrect *cell);
void annot_pattern_list_draw_row(vlistview *list, int row, int column, const vrect *cell);
// The draw methods of the detail items.
void annot_pen_item_draw(vobject *item);
void annot_pattern_item_draw(vobject *item);
// Spawns and names the three classes (once); they go at the kit's client shutdown.
void annot_style_item_classes_init();
void annot_style_item_classes_shutdown();
