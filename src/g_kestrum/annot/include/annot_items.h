#pragma once
// Canvas items of annotation objects and coverage features, and the geometry of coverage
// features on rotated grids. GUI thread only.
#include "annot_state.h"

// A coverage feature as the editor refers to it: the second member is the feature record.
struct AnnotFeatureRef {
    void *owner;
    void *feature;
};

// 0 when the item was made, 166 when the object lies outside the visible area (counted, and
// the not-all-shown flag set), 15 on a null argument or an unknown type.
int annot_add_object_item(AnnotDataStruct *state, VectorObject *object, int show, int measure);
int annot_add_feature_item(AnnotDataStruct *state, const AnnotFeatureRef *feature, int kind,
                           int show);
// Items for every arc and every label and tic not deleted of the coverage, shown.
void annot_add_coverage_items(AnnotDataStruct *state, ArcCoverage *coverage);

// Adds an arc or a label point to the state's coverage (its number, or 0 or less); the canvas
// items of the coverage's arcs or labels follow their records when the list moves in memory.
int annot_cover_add_arc(AnnotDataStruct *state);
int annot_cover_add_point(AnnotDataStruct *state);

AnnotItemData *annot_item_data_new(vdomain *domain, vdomainObject *item, VectorObject *object);

void annot_arc_transform(AnnotDataStruct *state, struct ArcArc *arc, double scale_x, double scale_y,
                         double offset_x, double offset_y);
void annot_label_move(AnnotDataStruct *state, struct ArcLabel *label, double scale_x,
                      double scale_y, double offset_x, double offset_y);
void annot_arc_frame_bounds(AnnotDataStruct *state, const AnnotFeatureRef *feature, int kind);
// Row kinds of the attribute dialog: 1 REGION, 2 ARC/INFO, 3 MAP/COMP, 4 VECTOR.
void annot_attrib_set_object_text(vdomainObject *item, AnnotItemData *data, int row_kind,
                                  const char *text);
