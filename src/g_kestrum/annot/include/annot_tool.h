#pragma once
// The drawing tools of the annotation palette: objects, regions and coverage features made with
// the pointer. GUI thread only.
#include "annot_state.h"

#include "kestrum/vector/vector_object.h"

enum AnnotTool : int {
    ANNOT_TOOL_TEXT = 1,
    ANNOT_TOOL_RECTANGLE = 2,
    ANNOT_TOOL_OVAL = 3,
    ANNOT_TOOL_POLYGON = 4,
    ANNOT_TOOL_POLYLINE = 5,
    ANNOT_TOOL_POINT = 6,
    ANNOT_TOOL_MAP_RECTANGLE = 7,
    ANNOT_TOOL_MAP_POLYGON = 8,
    ANNOT_TOOL_POLYLINE_POINTS = 9,
};
enum : int {
    ANNOT_TOOL_BEGIN = 0,
    ANNOT_TOOL_FINISH = 1,
    ANNOT_TOOL_ADD_VERTEX = 2,
    ANNOT_TOOL_INSERT_VERTEX = 3,
    ANNOT_TOOL_START_POINT = 4,
};
struct AnnotPoint16 {
    int16_t x, y;
};

// One pointer event of the armed tool at a window position (window y upward; for the start
// point of the object being drawn, where the answer goes). 0 handled, 15 refused.
int annot_tool_event(AnnotDataStruct *state, AnnotPoint16 *position, int event);
// Forgets what was under construction in the state (it is closing).
void annot_tool_forget(AnnotDataStruct *state);
// The canvas objects of the state were made anew: the object under construction takes its new
// one (or none until it is finished).
void annot_tool_items_rebuilt(AnnotDataStruct *state);
// Swaps coordinates so that corner a is the top-left corner on the screen.
void annot_order_corners(AnnotDataStruct *state, KSVDPoint *a, KSVDPoint *b);
