// The handles that mark the selected annotation objects.
#include "annot_handles.h"

void annot_refresh_handles(AnnotDataStruct *) {}

void annot_selection_marks_refresh(AnnotDataStruct *) {}
