#pragma once
// Which annotation object a click hits, by its real shape, the margins a map item's legend rule
// asks for around it, and the window rectangles of canvas objects, of a selection and of the
// canvas's scroll extent. GUI thread only.
#include "rovuzu/rovuzu.h"

struct AnnotDataStruct;
struct VectorObject;
struct vdomainObjectSet;

// The rule name of a map item's attribute text ("name" first, the name between the first two
// double quotes); a new string or null.
char *legend_item_rule_name(const char *text);
// A legend rule's margin hints in inches.
struct LegendRuleMargins {
    double left, right, top, bottom;
};
// The margins of the legend rule of that name, read once and kept for the program's life; null
// when the rule cannot be read (it is then read again at the next call).
const LegendRuleMargins *legend_rule_margins(const char *name);
// The item's four margins in inches: 0.5 each unless its legend rule gives them.
void legend_item_margins(const VectorObject *item, double *left, double *right, double *top,
                         double *bottom);

// Whether a 1 x 1 click rectangle (window cells, y upward) hits the canvas object's shape; any
// other rectangle, and objects without a shape test, by rectangle intersection.
bool annot_hit_test(AnnotDataStruct *state, vdomainObject *object, const vrect *rect);
// The shape tests in the object's own coordinates (map or page fractions), with a tolerance in
// the same units.
int annot_point_in_polygon(AnnotDataStruct *state, double x, double y, const VectorObject *object,
                           double tolerance);
int annot_point_on_line(AnnotDataStruct *state, double x, double y, const VectorObject *object,
                        double tolerance);
// The same test on a coverage arc's vertices (at least two), for its canvas object.
int annot_point_on_arc(AnnotDataStruct *state, double x, double y, const vdomainObject *object,
                       double tolerance);

// The canvas object's rectangle, a map item's grown by its legend margins at the algorithm's
// resolution; one static rectangle reused by every call; null without an editor on the domain.
const vrect *annot_item_rect(vdomain *domain, vdomainObject *object);
// The union of annot_item_rect over the set (empty for none), stopping at a null rectangle.
void annot_selection_rect(vdomain *domain, vrect *rect, const vdomainObjectSet *set);
// Grows the rectangle by 8 cells on every side (the handles).
void annot_grow_handles(vrect *rect);
// A vector object's freshly computed window rectangle grown for its line width, then to at least
// 8 x 8 cells (points excepted).
void annot_object_rect(AnnotDataStruct *state, VectorObject *object, vrect *rect);
// A coverage feature's rectangle: an arc grown by 2 cells on every side, then every type but a
// label point to at least 8 x 8 cells.
void annot_feature_rect(AnnotDataStruct *state, const vdomainObject *object, vrect *rect);
// The canvas's extent in map coordinates (united with the objects' extents when window values
// were pulled in) written into the annotated layer's extents, or the coverage's bounds.
void annot_update_scroll_extent(AnnotDataStruct *state);
