// The font table of text objects.
#include "annot_state.h"

void annot_font_table_init() {}
