#pragma once
// The algorithm window's commands that change the structure of the current window's algorithm:
// adding, duplicating, deleting and moving layers and surfaces, turning rows on and off and
// retyping layers, on the rows selected in the tree. GUI thread only.
#include "rovuzu/rovuzu.h"

struct Algorithm;
struct Stream;

// Runs a command of the window's table that changes layers or surfaces.
void layer_commands_run(int command);
// Fills the dynamic-link layer menu of the Compose button.
void layer_commands_fill_link_menu(vmenu *menu);

Stream *alg_add_layer(int type);
int alg_delete_layer(Algorithm *algorithm, Stream *layer);
void alg_add_surface();
void rows_duplicate();
void rows_delete();
void rows_move_up();
void rows_move_down();
void rows_set_type(int type);
void rows_turn_on_off();
void algtree_turn_on_selected();
void algtree_turn_off_selected();
// Whether a change of the layer (or of the surface) cannot be seen in the image.
bool layer_is_hidden(const Algorithm *algorithm, const Stream *layer);
bool surface_is_hidden(const struct Surface *surface);
