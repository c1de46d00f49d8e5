#pragma once
// ADD and DELETE statements of batch scripts.

#include "be_values.h"

// ADD type LAYER / TRANSFORM / FILTER [TO LAYER INPUT n] (input null: the layer's own list).
void be_add_new(int kind, int type, BeValue *input);
// ADD object [TO LAYER INPUT n].
void be_add_object(BeValue *object, BeValue *input);
void be_delete(BeValue *object);
// ADD transform POINT x y: a point of a linear transform.
void be_add_point(BeValue *transform, BeValue *x, BeValue *y);
// DUPLICATE object: the copy, placed beside the original and made current.
BeValue *be_duplicate(BeValue *object);

int32_t be_to_int32(double x);

// Transform limits, equalisation and clipping (null transform: the current one; a number in its
// place is the statement's number).
void be_transform_histogram_equalise(BeValue *transform);
void be_transform_gaussian_equalise(BeValue *first, BeValue *second);
// The transform and number from one or two values in either order; alone, a number works on the
// current transform and a transform takes 99 percent (3 deviations).
void be_transform_clip(BeValue *first, BeValue *second);
void be_transform_limits_actual(BeValue *transform);
void be_transform_limits_percent(BeValue *transform, BeValue *percent);
void be_transform_output_from_input(BeValue *transform);
