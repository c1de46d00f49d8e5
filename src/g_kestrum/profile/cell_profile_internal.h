#pragma once
// What the Cell Profile window, its reading of cells, its plot and its Setup dialog share.
#include "cell_profile_data.h"

#include "rovuzu/rovuzu.h"

struct ProfileWindow {
    vdialog *dialog = nullptr;
    vdialog *setup = nullptr;
    vdomainview *view = nullptr;
    vdomain *domain = nullptr;
    vdomainObject *plot_object = nullptr;
    vlistview *values = nullptr;
    vlistview *neighbors = nullptr;
    voptionmenu *band_menu = nullptr;
    vcontainer *split = nullptr;
    vfont *font = nullptr; // the values list's, for measuring texts
    int show_signature = 0, show_values = 0, show_neighbors = 0;
    int neighbors_band = 0;
    int items_enabled = 1;
    int setup_placed = 0;
};

extern ProfileWindow profile_window;
extern ProfileStruct profile_struct;
extern ProfileSettings profile_settings;

// The plot: replaces the domain's object so that the view draws it again.
void profile_plot_refresh();
void profile_plot_draw(vdomainview *view, vdomainObject *object, const vrect *rect);
// Loads the settings from the preference store and binds the Setup dialog.
void profile_setup_init();
// Opening the Setup dialog from the profile window.
void profile_setup_open();
// The band menu's notify.
void profile_band_menu_notify(vdialogItem *item, vevent *event, int code);
