#pragma once
// The handles that mark the selected annotation objects. GUI thread only.
#include "annot_state.h"

// Takes every handle of the state down (erased from the canvas and forgotten).
void annot_refresh_handles(AnnotDataStruct *state);
// Takes the handles down, then marks each selected object and the box around the selection.
void annot_selection_marks_refresh(AnnotDataStruct *state);
