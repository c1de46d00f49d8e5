#pragma once
// The callbacks that menu and toolbar items name, with the callback-data values.
#include "rovuzu/rovuzu.h"

void load_alg_cb(vobject *item);
void load_any_cb(vobject *item);
void load_any_new_surface_cb(vobject *item);
void load_alg_from_menu_cb(vobject *item);
void load_vds_cb(vobject *item);
void open_window_cb(vobject *item);
void open_window_on_cdev_cb(vobject *item);
void open_window_on_dev_cb(vobject *item);
void close_current_dest_cb(vobject *item);
