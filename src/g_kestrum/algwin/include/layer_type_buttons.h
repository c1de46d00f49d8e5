#pragma once
// The layer-type buttons that the filter, formula and transform editors carry (one per raster
// layer type, shown while the current surface holds a layer of that type), the order of layer
// types in layer-type menus, and saving the toolbar menu's toggles. GUI thread only.
#include "rovuzu/rovuzu.h"

void layer_type_buttons_attach(vdialog *dialog);
void layer_type_buttons_update();
void layer_type_button_pressed(vdialogItem *button, vevent *event, int code);
int layer_type_from_menu_index(int index);
int layer_type_menu_index(int type);
void layer_type_option_changed(voptionmenu *option);
void toolbar_menu_save_prefs();

// The button item names in table order, and their count.
inline constexpr int kLayerTypeButtonCount = 10;
const char *layer_type_button_name(int index);
