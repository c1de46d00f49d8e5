#pragma once
// The shell's own adaptors onto the annotation editor, and the notice of a menu entry whose
// subsystem is not built.

#include "batch.h"

// Annotation of a layer of the current window from a palette position (-1, -1: none), asking for
// the layer when `ask` (callbacks.cpp).
void annot_open_for_layer(int x, int y, int ask);

// The notice of a menu entry whose subsystem is not built.
void not_yet_implemented();

// Annotation: copies of the objects selected in a window's annotation (annot_select.h, for the
// floors that still read it here).
struct VectorObject;
const VectorObject *annot_selected_objects(struct DestStruct *dest);
