#pragma once
// The page statements and queries of batch scripts: an algorithm's page set-up, its corners and
// its rotation. An algorithm operand of null means the current algorithm.

#include "be_values.h"

void be_page_size(BeValue *alg, BeValue *name);
void be_page_center(BeValue *alg, int direction); // 0 horizontal, 1 vertical, 2 nothing
void be_page_scale_max(BeValue *alg);
void be_page_scale(BeValue *alg, BeValue *scale);
// which: 0 width, 1 height, 2 top border, 3 bottom border, 4 + side code (side borders);
// unit 0 millimetres, 1 inches.
void be_page_length(BeValue *alg, int which, BeValue *length, int unit);
void be_page_constraints(BeValue *alg, BeValue *constraint);
void be_page_autovary(BeValue *alg);
void be_page_extents_from_contents(BeValue *alg);
void be_set_view_mode(BeValue *alg, BeValue *mode, bool page);
// place: 0 the algorithm's corners, 1 the contents, 2 the page; corner 0 top-left, 1 bottom-right.
void be_set_corner(BeValue *alg, int place, int corner, int component, BeValue *n);
void be_set_rotation(BeValue *alg, BeValue *degrees);
struct Algorithm;
// The page recomputed from its constraint by the page set-up model.
void be_page_recompute(Algorithm *a);
// SET [algorithm] CONTENTS corner FROM corner: the bottom-right contents corner from the page;
// the algorithm given, else the object's.
struct Algorithm;
void be_set_contents_bottom_right(BeValue *object, Algorithm *algorithm);
// SET CONTENTS EXTENTS TO [algorithm] EXTENTS.
void be_contents_extents_from_algorithm(BeValue *alg);

BeValue *be_get_page_length(BeValue *alg, int which, int unit); // unit -1: none (inches)
BeValue *be_get_page_scale(BeValue *alg);
BeValue *be_get_page_size(BeValue *alg);
BeValue *be_get_page_constraints(BeValue *alg);
BeValue *be_get_corner(BeValue *alg, int place, int corner, int component);
BeValue *be_get_rotation(BeValue *alg);
