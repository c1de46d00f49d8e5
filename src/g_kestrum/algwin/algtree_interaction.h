#pragma once
// The algorithm tree's pointer, key and selection handling. GUI thread only.
#include "rovuzu/rovuzu.h"

struct AlgTreeRow;

struct AlgTreeInteraction {
    short press_x = 0, press_y = 0;
    int previous_row = -1, last_row = -1;
    int extend_flag = 0;
    unsigned char selection_kind_surface = 0;
};
AlgTreeInteraction &algtree_interaction();

void algtree_make_row_current(vlistview *view, const AlgTreeRow *row);
// Expands a collapsed surface row or collapses an expanded one; its row stays selected.
void algtree_toggle_expanded(vlistview *view, int row);
// Ends a rename without storing its text.
void algtree_hide_editor();
