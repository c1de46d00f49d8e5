#pragma once
// Pointer input of an annotated window: the shell's pointer reports and the canvas item's
// press, release, double-click and drag-feedback operations, which draw new objects and show
// rubber bands. GUI thread only.
#include "annot_state.h"

// The shell's reports (kind 0 press, 1 release, 3 double click); 1.
int annot_pointer_press(const CanvasPointerEvent *record);
int annot_pointer_release(const CanvasPointerEvent *record);
int annot_pointer_double_click(const CanvasPointerEvent *record);

// Feedback kinds of a drag: 1 start, 2 and 3 the two drawing calls of one step, 4 end, 5 a
// further drawing call. Positions are canvas pixels from the left and bottom.
int annot_canvas_drag_feedback(vdomainview *item, int kind, const vevent *event, vpoint press,
                               vpoint current);
int annot_canvas_press(vdomainview *item, const vevent *event, vdomainObject *under);
int annot_canvas_release(vdomainview *item, const vevent *event);
int annot_canvas_double_click(vdomainview *item, const vevent *event);
// The canvas item's tracking: runs the operations above for the kit's press, motion and
// release; non-zero when the view's own selecting and dragging are to be left out.
int annot_canvas_track(vdomainview *item, vevent *event);
// The canvas item's pointer behaviour (bit 0 marquee, bit 1 dragging), kept with the state.
void annot_set_pointer_behaviour(AnnotDataStruct *state, int bits);
// Puts the pointer back after a gesture.
void annot_pointer_gesture_end();
// Set while a press that hit a selection handle has not been released.
extern bool annot_handle_gesture;
