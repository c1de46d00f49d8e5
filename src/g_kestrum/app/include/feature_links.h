#pragma once
// What one feature asks of another beyond opening its windows (which goes by command name,
// window_commands.h): answers and small actions, each the owning feature's own function, set
// into this table by the shell before any window exists. A feature calls through the table and
// never includes another feature. Until the shell has filled it, each entry is a no-op answering
// null, 0 or false.
#include "records.h"

#include <vector>

struct VectorObject;
struct Stream;
struct UserMenuItem;

struct FeatureLinks {
    // The annotation editor.
    // Annotation of a layer from a palette position (-1, -1: none), asking for the layer when ask.
    void (*annot_open_for_layer)(int x, int y, int ask);
    // Copies of the objects selected in a window's annotation, oldest first (null for none).
    const VectorObject *(*annot_selected_objects)(DestStruct *dest);

    // The scatter diagrams: their windows raised over the others.
    void (*scatter_raise_windows)();

    // The 3-D views of a window: stereo on or off (answers whether it is on), the surface built
    // again, fog on or off; the 3-D slider's toolkit class; the 3-D pages of the algorithm window;
    // whether the program's screen draws 3-D views at all.
    bool (*view3d_toggle_stereo)(CanvasStruct *canvas);
    void (*view3d_resurface)(CanvasStruct *canvas);
    void (*view3d_toggle_fog)(CanvasStruct *canvas);
    const vclass *(*view3d_slider_class)();
    void (*view3d_setup_settings_items)(vdialog *dialog);
    void (*view3d_setup_color_items)(vdialog *dialog);
    bool (*view3d_screen_draws)();

    // The algorithm window's view-mode and colour-table menus.
    void (*algwin_mode_menu_select)(voptionmenu *option, int mode);
    void (*algwin_lut_menu_build)(voptionmenu *option, const char *current);
    // The algorithm diagram: red, green and blue from 0.0 to 1.0 into the current layer's colour.
    void (*algwin_set_current_layer_color)(double red, double green, double blue);

    // The shell's data-source loading: a dataset into the current window's current layer (1 when
    // loaded, else 0).
    int (*shell_apply_dataset_to_current_layer)(const char *dataset, void *unused,
                                                int arcinfo_mode);

    // The shell's menus: the named menu of the menu bar (null for none), a menu built from a menu
    // file with the action of its ordinary entries, and the menu-file item behind such an entry.
    vmenu *(*shell_menus_find)(const char *tag);
    void (*shell_usermenu_build)(vmenu *menu, const char *path, void (*action)(vobject *item));
    const UserMenuItem *(*shell_usermenu_entry_of)(const vobject *item);

    // The annotation editor opened on a window from a palette position (-1, -1: none), with its
    // chooser when show_chooser; and the shell's dataset chooser for a layer of the current window.
    void (*annot_open)(DestStruct *window, int x, int y, int show_chooser);
    void (*shell_dataset_chooser_open_for_layer)(Stream *layer);
};

// The table the shell filled (every entry set).
const FeatureLinks &feature_links();
// Called by the shell; answers the table it replaces.
FeatureLinks feature_links_install(const FeatureLinks &links);
// The names of the entries that the installed table leaves empty: the program does not start
// unless there are none.
std::vector<const char *> feature_links_unfilled();
