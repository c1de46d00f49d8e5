#pragma once
// The page statements and queries of batch scripts: an algorithm's page set-up, its corners and
// its rotation. An algorithm operand of null means the current algorithm.

#include "be_values.h"

void be_page_size(BeValue *alg, BeValue *name);
void be_page_center(BeValue *alg, int direction); // 0 horizontal, 1 vertical, 2 nothing
void be_page_scale_max(BeValue *alg);
void be_page_scale(BeValue *alg, BeValue *scale);
// The statements' checks of a page length, then the setter: which 0 width, 1 height, 2 top
// border, 3 bottom border, 4 + side code (side borders); unit 0 millimetres, 1 inches.
void be_page_length(BeValue *alg, int which, BeValue *length, int unit);
void be_page_constraints(BeValue *alg, BeValue *constraint);
void be_page_autovary(BeValue *alg);
void be_page_extents_from_contents(BeValue *alg);
void be_set_view_mode(BeValue *alg, BeValue *mode, bool page);
void be_set_rotation(BeValue *alg, BeValue *degrees);
// SET [algorithm] CONTENTS corner FROM corner: the bottom-right contents corner from the page;
// the algorithm given, else the object's.
struct Algorithm;
void be_set_contents_bottom_right(BeValue *object, Algorithm *algorithm);
// SET CONTENTS EXTENTS TO [algorithm] EXTENTS.
void be_contents_extents_from_algorithm(BeValue *alg);

// The queries' check of the current algorithm, then the getter (unit -1: none, inches).
BeValue *be_get_page_length(BeValue *alg, int which, int unit);

// The page recomputed from its constraint (the page set-up model's rules).
void be_page_update(Algorithm *a);

// Page lengths in inches. Setters: units 1 inches, else millimetres (width, height); a
// millimetre flag (borders); a length is a number or a string read as one. Getters take the
// record, else the object, and give millimetres for units 0, else inches. Sides: 2 left, else
// right; 0 bottom, else top.
void be_set_page_width(Algorithm *a, BeValue *value, int units);
void be_set_page_height(Algorithm *a, BeValue *value, int units);
void be_set_page_border_lr(Algorithm *a, int side, BeValue *value, int millimetres);
void be_set_page_border_tb(Algorithm *a, int side, BeValue *value, int millimetres);
BeValue *be_get_page_width(Algorithm *a, BeValue *object, int units);
BeValue *be_get_page_height(Algorithm *a, BeValue *object, int units);
BeValue *be_get_page_border_lr(Algorithm *a, BeValue *object, int side, int units);
BeValue *be_get_page_border_tb(Algorithm *a, BeValue *object, int side, int units);
// The page size from the current hardcopy device (asked of the GUI thread); the record, else
// the object's algorithm.
void be_fit_page_to_hardcopy(BeValue *object, Algorithm *a);
// One coordinate of an algorithm object's corners, contents corners or page corners: corner 0
// top-left, 1 bottom-right; selector 0, 3, 4 x (eastings, longitude, metres x), 1, 2, 5 y.
void be_set_extent(BeValue *object, int corner, int selector, BeValue *value);
void be_set_contents_extent(BeValue *object, int corner, int selector, BeValue *value);
void be_set_page_extent(BeValue *object, int corner, int selector, BeValue *value);
BeValue *be_get_extent(BeValue *object, int corner, int selector);
BeValue *be_get_contents_extent(BeValue *object, int corner, int selector);
BeValue *be_get_page_extent(BeValue *object, int corner, int selector);
BeValue *be_get_page_scale(BeValue *alg);
BeValue *be_get_page_size(BeValue *alg);
BeValue *be_get_page_constraints(BeValue *alg);
BeValue *be_get_rotation(BeValue *alg);
