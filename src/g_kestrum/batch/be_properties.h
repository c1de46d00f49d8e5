#pragma once
// SET statements and GET queries on the properties of algorithms, surfaces, layers and
// transforms; MOVE of layers and surfaces.

#include "be_values.h"

// Property words of the grammar.
enum BeProperty {
    BE_P_NAME,
    BE_P_DESCRIPTION,
    BE_P_MODE,
    BE_P_LUT,
    BE_P_ZSCALE,
    BE_P_ZOFFSET,
    BE_P_TRANSPARENCY,
    BE_P_DATUM,
    BE_P_PROJECTION,
    BE_P_COORDSYS,
    BE_P_UNITS,
    BE_P_MOSAIC_TYPE,
    BE_P_SUPERSAMPLE_TYPE,
    BE_P_TYPE,
    BE_P_SHADING,
    BE_P_AZIMUTH,
    BE_P_ELEVATION,
    BE_P_DATASET,
    BE_P_LAYER_COUNT,
    BE_P_SURFACE_COUNT,
    BE_P_INPUT_COUNT,
    BE_P_VIEW_MODE,
    BE_P_PAGE_VIEW_MODE,
    BE_P_BACKGROUND,
    BE_P_COLOUR,
    BE_P_COORDSYS_CHANGEABLE,
};

void be_set_property(BeValue *object, int property, BeValue *value);
// A null object: the current object of the query's kind.
BeValue *be_get_property(BeValue *object, int property);
// Transform limits: input 1 or output 0, max 1 or min 0; SET answers the number 0.
BeValue *be_set_transform_limit(BeValue *transform, bool input, bool max, BeValue *n);
BeValue *be_get_transform_limit(BeValue *transform, bool input, bool max);
// MOVE: 0 up, 1 down, 2 first, 3 last.
void be_move(BeValue *object, int where);

// The properties of dynamic-link layers.
enum BeLinkProperty {
    BE_L_EDITABLE,
    BE_L_EDIT_PROGRAM,
    BE_L_INIT_PROGRAM,
    BE_L_FILTER_PROGRAM,
    BE_L_MONOCOLOUR,
    BE_L_TRUECOLOUR,
    BE_L_EXTENSION,
};
void be_set_link_property(BeValue *layer, int what, BeValue *value);
BeValue *be_get_link_property(BeValue *layer, int what);
