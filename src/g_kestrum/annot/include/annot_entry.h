#pragma once
// The annotation editor's entry points and its change listener. GUI thread only.
#include "annot_state.h"

// Menu commands: start annotation on the image window (null: on a new one); the kind-specific
// forms first set the kind of a new annotation (0 vector file, 1 regions, 2 ARC/INFO coverage).
// -1 when no window could be had.
int annotate_cb(DestStruct *window);
int annotate_vector_cb(DestStruct *window);
int annotate_region_cb(DestStruct *window);
int annotate_arcinfo_cb(DestStruct *window);
// Annotation of a layer of the window from a palette position (-1, -1: none), asking for the
// layer when ask.
void annot_open_for_layer(DestStruct *window, int x, int y, int ask);

void annot_register_listener();
void annot_change_listener(int flag, void *data);
// Defers the selection frame's refresh to a later turn of the event loop.
void annot_post_selection_update(AnnotDataStruct *state);
void annot_refresh_window(DestStruct *dest);
void annot_remove_all_objects(AnnotDataStruct *state);
void annot_free_objects(AnnotDataStruct *state);

// The first layer marked as being annotated, surfaces and their layers in order.
Stream *annot_first_marked_layer(Algorithm *algorithm);
// Closes every window's annotation (the program's shut-down).
void annot_close_all();
