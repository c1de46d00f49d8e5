#pragma once
// Which annotation object a click hits, by its real shape, and the margins a map item's legend
// rule asks for around it. GUI thread only.
#include "rovuzu/rovuzu.h"

struct AnnotDataStruct;
struct VectorObject;

// The rule name of a map item's attribute text ("name" first, the name between the first two
// double quotes); a new string or null.
char *legend_item_rule_name(const char *text);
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
