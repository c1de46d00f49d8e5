#pragma once
// Colours, names and descriptions of the objects of batch scripts. Getters take the record when
// the statement has one (the current algorithm or layer), else the object.

#include "be_values.h"

struct Algorithm;
struct Stream;

BeValue *be_get_background_colour(Algorithm *algorithm, BeValue *object);
BeValue *be_get_algorithm_name(Algorithm *algorithm, BeValue *object);
// A colour value, or else the three numbers red, green and blue.
void be_set_background_colour(BeValue *object, BeValue *colour, BeValue *r, BeValue *g, BeValue *b);
void be_set_layer_colour(BeValue *object, BeValue *colour, BeValue *r, BeValue *g, BeValue *b);
BeValue *be_get_layer_colour(Stream *layer, BeValue *object);
// The description of an algorithm, layer or filter; the name of a surface.
void be_set_description(BeValue *object, BeValue *text);
