#pragma once
// View modes (2-D normal, page layout and contents, 3-D perspective and fly-through) from the
// algorithm window's option menu and the main window's View menu, with both menus marked; the
// surface page's colour-mode and look-up-table menus. GUI thread only.
#include "rovuzu/rovuzu.h"

struct Algorithm;

void view_mode_option_build(voptionmenu *option);
void viewmode_cb(vobject *entry);
void view_mode_switch(int mode);
void view_mode_option_update(voptionmenu *option, Algorithm *algorithm);
void view_mode_menu_update(vmenu *menu, Algorithm *algorithm);
// The page view mode and view mode a menu tag selects.
void view_mode_from_tag(const char *tag, int *page_view_mode, int *view_mode);

void mode_menu_build(voptionmenu *option);
void mode_menu_select(voptionmenu *option, int mode);
void lut_menu_build(voptionmenu *option, const char *current);
