#pragma once
// Annotation objects between their two forms: map coordinates of the window's algorithm, or
// page-relative (fractions of the page extents). GUI thread only.
struct AnnotDataStruct;
struct VectorObject;

// Converts the object (groups, symbols and icons with their members) into page-relative form
// (to_page 1) or map form (0): 1, or 0 when a conversion failed (the object may then be partly
// converted; a vertical text keeps its size and form).
int annot_object_set_page_relative(AnnotDataStruct *state, VectorObject *object, int to_page);
