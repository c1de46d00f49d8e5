#pragma once
// The algorithm tree's pointer, key and selection handling and renaming rows in place. GUI
// thread only.
#include "rovuzu/rovuzu.h"

struct AlgTreeRow;

struct AlgTreeInteraction {
    short press_x = 0, press_y = 0;
    int previous_row = -1, last_row = -1;
    int extend_flag = 0;
    unsigned char selection_kind_surface = 0;
    bool pressed_selected = false; // the last pressed row was selected before the press
    bool double_click = false;     // the last press was the second of a double click
};
AlgTreeInteraction &algtree_interaction();

// Gives the tree view's class its pointer, key and focus handlers.
void algtree_install_handlers(vclass *cls);
int algtree_button_down(vobject *view, vevent *event);
int algtree_button_up(vobject *view, vevent *event);

void algtree_make_row_current(vlistview *view, const AlgTreeRow *row);
// Expands a collapsed surface row or collapses an expanded one; its row stays selected.
void algtree_toggle_expanded(vlistview *view, int row);

// Renaming: the editor shown over a row's label (begin 1) or hidden (begin 0).
void algtree_set_editing(vlistview *view, AlgTreeRow *row, int begin);
// Stores the editor's text as the row's name and hides it.
void algtree_commit_rename();
// Ends a rename without storing its text.
void algtree_hide_editor();
// The rename editor (null before the first rename) and whether a rename is in progress.
vtextitem *algtree_rename_editor();
bool algtree_renaming();
// The tree's change listener: any change ends a rename without storing it.
void algtree_on_change(int flag, void *data);
