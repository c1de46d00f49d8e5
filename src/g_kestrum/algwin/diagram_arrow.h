#pragma once
// The process diagram's arrows: items of the class "diagramArrow" that draw a line across their
// rectangle, or a rounded connector between its top-left and bottom-right (direction 0) or its
// bottom-left and top-right (direction 1), with an arrowhead at the right. GUI thread only.
#include "rovuzu/rovuzu.h"

#include <vector>

const vclass *diagram_arrow_get_class();
void diagram_arrow_set_direction(vdialogItem *arrow, int direction);
// The size of the connectors' turns (40 to begin with) and their radius, half of it; sizes of
// 0 or less are ignored.
void diagram_arrow_set_size(int size);
int diagram_arrow_size();

// The path of an arrow in a rectangle (y-up): straight pieces and quarter turns as points, the
// turns' centres marked. The last point is the arrowhead's tip.
struct ArrowPiece {
    bool turn; // a quarter turn to (x, y) around (cx, cy); else a straight line to (x, y)
    double x, y, cx, cy;
};
std::vector<ArrowPiece> diagram_arrow_path(int x, int y, int w, int h, int direction);
