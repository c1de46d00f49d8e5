#pragma once
// The page and map content rectangles of an algorithm laid out for printing, its default page
// and print scale. Borders are inches on paper: a border b covers b * Scale /
// 39.37007874015748 metres on the ground.

#include "kestrum/records/algorithm.h"

extern "C" {

// The content rectangle's corners and its width and height on the ground; the _set_ form stores
// it as the page's content rectangle and recomputes the page rectangle. Always 0.
int page_set_rotated_contents_from_alg(Algorithm *algorithm, double *top_left_x, double *top_left_y,
                                       double *bottom_right_x, double *bottom_right_y,
                                       double *width, double *height);
int page_get_rotated_contents_from_alg(Algorithm *algorithm, double *top_left_x, double *top_left_y,
                                       double *bottom_right_x, double *bottom_right_y,
                                       double *width, double *height);
// The page rectangle from the content rectangle, the borders and the scale. Always 0.
int page_set_rotated_page_from_delta(Algorithm *algorithm, double *width, double *height);
// Gives an algorithm without a usable page the default letter page. Always 0.
int check_pagesize(Algorithm *algorithm);
// The scale that fits the algorithm's area on paper of the given millimetres; the outputs become
// the content's size in inches at that scale.
double page_check_get_scale(Algorithm *algorithm, double paper_width_mm, double paper_height_mm,
                            double *width, double *height);
// Ground size of the content rectangle. Always 0.
int page_check_get_extents(Algorithm *algorithm, double *width, double *height);

} // extern "C"
