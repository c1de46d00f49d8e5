#pragma once
// Filters, transform types and layer formulae set and read by batch scripts.

#include "be_values.h"

enum BeFilterField {
    BE_F_ROWS,
    BE_F_COLS,
    BE_F_POSTSAMPLED,
    BE_F_SCALE,
    BE_F_THRESHOLD,
    BE_F_USERFILE,
    BE_F_USERFUNC,
    BE_F_PARAMS,
};

// SET object TYPE for a transform or a filter: false (nothing taken over) for other objects.
bool be_set_type(BeValue *object, BeValue *type);
void be_set_layer_formula(BeValue *layer, BeValue *formula);
void be_set_formula_text(BeValue *formula, BeValue *text);
void be_set_filter(BeValue *filter, int what, BeValue *value);
void be_set_matrix(BeValue *filter, BeValue *x, BeValue *y, BeValue *value);
BeValue *be_get_filter(BeValue *filter, int what);
BeValue *be_get_matrix(BeValue *filter, BeValue *x, BeValue *y);
