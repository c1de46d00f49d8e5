// The table through which one feature reaches another: no-ops until the shell installs the
// features' own functions.
#include "feature_links.h"
#include "unfilled_entries.h"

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

// The old table is copied before the assignment, so a caller can put it back later by installing
// the returned value.
FeatureLinks feature_links_install(const FeatureLinks &links) {
    FeatureLinks was = table();
    table() = links;
    return was;
}

std::vector<const char *> feature_links_unfilled() {
    const FeatureLinks &f = table();
// Takes the printed name and the null test from the same member, so they cannot disagree. A member
// added to FeatureLinks needs its own row here.
#define ENTRY(member) TableEntry(#member, f.member != nullptr)
    const TableEntry entries[] = {
        ENTRY(annot_open_for_layer),
        ENTRY(annot_selected_objects),
        ENTRY(scatter_raise_windows),
        ENTRY(view3d_toggle_stereo),
        ENTRY(view3d_resurface),
        ENTRY(view3d_toggle_fog),
        ENTRY(view3d_slider_class),
        ENTRY(view3d_setup_settings_items),
        ENTRY(view3d_setup_color_items),
        ENTRY(view3d_screen_draws),
        ENTRY(algwin_mode_menu_select),
        ENTRY(algwin_lut_menu_build),
        ENTRY(algwin_set_current_layer_color),
        ENTRY(shell_apply_dataset_to_current_layer),
        ENTRY(shell_menus_find),
        ENTRY(shell_usermenu_build),
        ENTRY(shell_usermenu_entry_of),
        ENTRY(annot_open),
        ENTRY(shell_dataset_chooser_open_for_layer),
    };
#undef ENTRY
    return unfilled_entries<FeatureLinks>(entries);
}
