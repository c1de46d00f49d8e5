#pragma once
// The main window's menu bar, the callback table, the window and help menus, and the toolbars,
// built from the installation's menu and toolbar files. GUI thread only.
#include "rovuzu/rovuzu.h"

struct DestStruct;
struct UserMenu;

// The action of a menu entry or toolbar button: called with the entry or the button.
using menu_action = void (*)(vobject *item);

void menus_setup(vdialog *main_dialog);
// The window whose menu bar menus_setup filled (null before), which keeps the menus' objects.
vdialog *menus_dialog();
// Builds the menu from a description file; a syntax error ends the program with exit code 1.
void usermenu_build(vmenu *menu, const char *path, menu_action ordinary_action);
vmenuItem *menu_add_item(const char *label, vmenu *menu, menu_action action, void *data);
vmenuItem *menu_add_separator(vmenu *menu);
vmenuItem *menu_insert_item(const char *label, vmenu *menu, int index, menu_action action,
                            void *data);
// Takes an entry out of its menu and destroys it.
void menu_remove_item(vmenu *menu, vmenuItem *item);
menu_action menu_item_action(const vobject *item);
// A deep copy of a menu with its entries' actions and data.
vmenu *menu_clone(const vmenu *menu);
// Runs an entry's action as choosing it would.
void menu_run_item(vmenuItem *item);

void windows_menu_add(DestStruct *dest);
void windows_menu_remove(DestStruct *dest);
void windows_menu_rename(DestStruct *dest);
void toolbars_relayout();

void usermenu_item_selected_cb(vobject *item);
// The item of a menu file behind an entry that usermenu_build made (null for any other entry).
const struct UserMenuItem *usermenu_entry_of(const vobject *item);
void run_batch_item_cb(vobject *item);
void toolbar_toggle_cb(vobject *item);
void windows_menu_select_cb(vobject *item);
void view_menu_listener(int flag, void *data);

// The callback table: names to functions, then callback-data names to values.
menu_action callback_lookup(const char *name);
// The value of a callback data name; is_text, when given, says whether it is a text (a view
// mode's name) or a number.
bool callback_data_lookup(const char *name, void **value, bool *is_text = nullptr);
int callback_table_size();

// For tests: the named menu of the menu bar, and the toolbars.
vmenu *menus_find(const char *tag);
int toolbar_count();
vdialogItem *toolbar_container_at(int index);
