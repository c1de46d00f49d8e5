#pragma once
// The algorithm window's commands that change the structure of the current window's algorithm:
// adding, duplicating, deleting and moving layers and surfaces, turning rows on and off and
// retyping layers, on the rows selected in the tree. GUI thread only.
#include "rovuzu/rovuzu.h"

struct Algorithm;
struct Stream;

// Runs a command of the window's table that changes layers or surfaces.
void layer_commands_run(int command);
// Fills the dynamic-link layer menu of the Compose button from the installation's dynamic-link
// menu file.
void layer_commands_fill_link_menu(vmenu *menu);
// Adds the dynamic-link layer an entry of that menu describes.
void dlink_layer_add(vobject *entry);

// The right-button menus of the tree: kind 0x800 the surface menu, 0x2000 the layer menu, given
// to the view as its pop-up menu.
void alg_tree_popup(vdialogItem *view, int kind);
vmenu *layer_popup_build();
vmenu *surface_popup_build();
void layer_popup_action(int position);
void surface_popup_action(int position);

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
