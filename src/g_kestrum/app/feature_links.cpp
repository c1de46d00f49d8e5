// The table through which one feature reaches another: no-ops until the shell installs the
// features' own functions.
#include "feature_links.h"

namespace {

FeatureLinks none() {
    FeatureLinks f{};
    f.annot_open_for_layer = [](int, int, int) {};
    f.annot_selected_objects = [](DestStruct *) {
        return static_cast<const VectorObject *>(nullptr);
    };
    f.scatter_raise_windows = [] {};
    f.view3d_toggle_stereo = [](CanvasStruct *) { return false; };
    f.view3d_resurface = [](CanvasStruct *) {};
    f.view3d_toggle_fog = [](CanvasStruct *) {};
    f.view3d_slider_class = [] { return static_cast<const vclass *>(nullptr); };
    f.view3d_setup_settings_items = [](vdialog *) {};
    f.view3d_setup_color_items = [](vdialog *) {};
    f.view3d_screen_draws = [] { return false; };
    f.algwin_mode_menu_select = [](voptionmenu *, int) {};
    f.algwin_lut_menu_build = [](voptionmenu *, const char *) {};
    f.algwin_set_current_layer_color = [](double, double, double) {};
    f.shell_apply_dataset_to_current_layer = [](const char *, void *, int) { return 0; };
    f.shell_menus_find = [](const char *) { return static_cast<vmenu *>(nullptr); };
    f.shell_usermenu_build = [](vmenu *, const char *, void (*)(vobject *)) {};
    f.shell_usermenu_entry_of = [](const vobject *) {
        return static_cast<const UserMenuItem *>(nullptr);
    };
    f.annot_open = [](DestStruct *, int, int, int) {};
    f.shell_dataset_chooser_open_for_layer = [](Stream *) {};
    return f;
}

FeatureLinks &table() {
    static FeatureLinks links = none();
    return links;
}

} // namespace

const FeatureLinks &feature_links() {
    return table();
}

FeatureLinks feature_links_install(const FeatureLinks &links) {
    FeatureLinks was = table();
    table() = links;
    return was;
}
