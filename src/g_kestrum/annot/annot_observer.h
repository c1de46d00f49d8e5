#pragma once
// The observer of an annotation state's canvas domain: objects selected or unselected by the
// user (the page-relative rule, the drawing style taken from them, their handles), objects
// moved (repainting, handles, modified flag). GUI thread only.
#include "annot_state.h"

// The observer class (spawned on the first call).
const vclass *annot_observer_get_class();
// Puts an observer on the state's domain, or takes it off again.
void annot_observer_attach(AnnotDataStruct *state);
void annot_observer_detach(AnnotDataStruct *state);

// Objects added to or removed from the domain: the kit's default observer hears them.
void annot_observer_add(vobject *observer, vdomain *domain, const vdomainObjectSet *set);
void annot_observer_remove(vobject *observer, vdomain *domain, const vdomainObjectSet *set);
void annot_observer_select(AnnotDataStruct *state, const vdomainObjectSet *changed, int selected);
void annot_observer_move(AnnotDataStruct *state, const vdomainObjectSet *moved);
// 1 when the selected set may stand (its style is then the state's), 0 after the refusal.
int annot_selection_take_style(AnnotDataStruct *state, const vdomainObjectSet *selected);
void annot_objects_handles_draw(AnnotDataStruct *state, const vdomainObjectSet *set);
// The selection part of a press on the canvas item (tool classes 1 and 2), and of a double
// click report.
void annot_selection_press(AnnotDataStruct *state, const vevent *event);
void annot_selection_double_click(AnnotDataStruct *state, const CanvasPointerEvent *record);
