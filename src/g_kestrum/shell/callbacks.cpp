// The callback table: one list of names, searched without regard to case, holding the
// callbacks that menu and toolbar items name and then the callback-data values.
#include "callbacks.h"
#include "current_window.h"

#include "ksmguig/progress.h"

#include "alg_window.h"
#include "annot_entry.h"
#include "annot_select.h"
#include "be_gui.h"
#include "camera_wizard.h"
#include "canvas.h"
#include "cell_profile.h"
#include "dataset_load.h"
#include "diagram.h"
#include "dig_config.h"
#include "dig_session.h"
#include "feature_links.h"
#include "filter.h"
#include "formula.h"
#include "geocodetool.h"
#include "geoposition.h"
#include "gridwizard.h"
#include "ksm3d_dialogs.h"
#include "ksm3d_settings.h"
#include "later.h"
#include "menus.h"
#include "pagesize.h"
#include "pos_window.h"
#include "preferences_dialog.h"
#include "print.h"
#include "radar_gui.h"
#include "records.h"
#include "run_control.h"
#include "save.h"
#include "scatter.h"
#include "startup.h"
#include "sunangle.h"
#include "transform.h"
#include "traverse.h"
#include "viewmode.h"
#include "window_commands.h"
#include "zoom.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "ksmguig/notices.h"

#include <cstdint>
#include <cstdlib>

namespace {

template <int (*F)()> void result_ignored(vobject *) {
    F();
}

// A feature's command on the current window.
template <int (*F)(DestStruct *)> void on_current_window(vobject *) {
    // F is a template argument, so each command gets a plain function of the menu_action shape
    // whose address can stand in kTable. current_dest is handed on untested: with no window open
    // the command gets null and has to cope with it itself.
    F(current_dest);
}

// kTable holds functions that take the chosen item, while the open functions take nothing. This
// wrapper and the next three only bridge that difference.
void transform_open_item(vobject *) {
    transform_open_cb();
}

void filter_open_item(vobject *) {
    filter_open_cb();
}

void formula_open_item(vobject *) {
    formula_open_cb();
}

void exit_item(vobject *) {
    exit_cb();
}

void pagesize_cb(vobject *) {
    pagesize_open(current_dest, 1);
}

// The command number travels in the item's data pointer itself, not in memory it points to. An
// item whose data came from the name ZOOM_BUTTON_PAGE holds the pointer value 8, and the cast back
// gives zoom_command 8.
void zoom_buttons_item(vobject *item) {
    zoom_command(static_cast<int>(reinterpret_cast<intptr_t>(vobjectGetData(item))));
}

// The mode is fixed at compile time because these items carry no data to read it from:
// set_mode_zoom_rect_cb is the instance for mode 3 and set_mode_roam_cb the one for mode 0.
template <int Mode> void pointer_mode_item(vobject *) {
    set_pointer_mode_all(Mode);
}

// One row of the table, of one of two kinds. A callback row has an action and a value of 0; a data
// row has a null action and its meaning in value.
struct Entry {
    const char *name;
    menu_action action; // callbacks
    // For a text row this is not a pointer but an index into kViewModes, so 2DLAYOUT carries 1.
    intptr_t value;     // callback data: a number, or the name itself
    bool is_text;
};

// The order is tied to the value column of the text rows in kTable, and the index is used without
// a range check. A view mode added or moved here needs its row changed to match.
const char *const kViewModes[] = {"2DNORMAL", "2DLAYOUT", "2DCONTENTS", "3DPERSPECTIVE",
                                  "3DFLYTHROUGH"};

// Names have to be unique without regard to case, since the first matching row wins and a later
// one could not be reached. Rows that use window_commands names share the string with the features
// that look the command up, so both sides stay in step.
const Entry kTable[] = {
    {window_commands::geoposition.name, &geoposition_cb, 0, false},
    {"annotate_cb", &on_current_window<&annotate_cb>, 0, false},
    {"annotate_vector_cb", &on_current_window<&annotate_vector_cb>, 0, false},
    {window_commands::annotate_region.name, &on_current_window<&annotate_region_cb>, 0, false},
    {"annotate_arcinfo_cb", &on_current_window<&annotate_arcinfo_cb>, 0, false},
    {"viewmode_cb", &viewmode_cb, 0, false},
    {"zoom_buttons_cb", &zoom_buttons_item, 0, false},
    {"profile_cb", &profile_cb, 0, false},
    {"position_cb", &position_cb, 0, false},
    {"dig_config_cb", &dig_config_cb, 0, false},
    {"dig_session_cb", &dig_session_cb, 0, false},
    {"gcp_cb", &gcp_cb, 0, false},
    {window_commands::extract_traverse.name, &extract_traverse_cb, 0, false},
    {window_commands::scatter.name, &scatter_cb, 0, false},
    {"edit_alg_cb", &edit_alg_cb, 0, false},
    {"new_alg_cb", &new_alg_cb, 0, false},
    {"load_alg_cb", &load_alg_cb, 0, false},
    {"load_any_cb", &load_any_cb, 0, false},
    {"load_any_new_surface_cb", &load_any_new_surface_cb, 0, false},
    {"load_alg_from_menu_cb", &load_alg_from_menu_cb, 0, false},
    {"load_vds_cb", &load_vds_cb, 0, false},
    {"dataset_load_cb", &dataset_load_cb, 0, false},
    {window_commands::transform_open.name, &transform_open_item, 0, false},
    {window_commands::filter_open.name, &filter_open_item, 0, false},
    {window_commands::formula_open.name, &formula_open_item, 0, false},
    {window_commands::sunangle_open.name, &sunangle_open_cb, 0, false},
    {"save_alg_cb", &save_alg_cb, 0, false},
    {"save_alg_as_cb", &save_alg_as_cb, 0, false},
    {"save_alg_as_ds_cb", &save_alg_as_ds_cb, 0, false},
    {"save_alg_as_vds_cb", &save_alg_as_vds_cb, 0, false},
    {"save_image_to_clipboard_cb", &save_image_to_clipboard_cb, 0, false},
    {window_commands::preferences.name, &preferences_cb, 0, false},
    {"batch_gui_cb", &batch_gui_cb, 0, false},
    {"batch_job_cb", &batch_job_cb, 0, false},
    {"exit_cb", &exit_item, 0, false},
    {window_commands::open_hardcopy.name, &open_hardcopy_cb, 0, false},
    {window_commands::stop.name, &stop_cb, 0, false},
    {window_commands::refresh.name, &refresh_cb, 0, false},
    {"open_window_on_dev_cb", &open_window_on_dev_cb, 0, false},
    {"open_window_on_cdev_cb", &open_window_on_cdev_cb, 0, false},
    {"open_window_cb", &open_window_cb, 0, false},
    {"close_current_dest_cb", &close_current_dest_cb, 0, false},
    {window_commands::pagesize.name, &pagesize_cb, 0, false},
    {"set_mode_zoom_rect_cb", &pointer_mode_item<3>, 0, false},
    {"set_mode_pointer_cb", &pointer_mode_item<2>, 0, false},
    {"set_mode_roam_cb", &pointer_mode_item<0>, 0, false},
    {"set_mode_zoom_cb", &pointer_mode_item<1>, 0, false},
    {"explore_cb", &explore_cb, 0, false},
    {"geocode_tool_cb", &geocode_tool_cb, 0, false},
    {"camera_wizard_cb", &camera_wizard_cb, 0, false},
    {"grid_wizard_cb", &grid_wizard_cb, 0, false},
    {"polarimportimetric_cb", &polarimportimetric_cb, 0, false},
    {"speckle_noise_reduction_cb", &speckle_noise_reduction_cb, 0, false},
    {"anntenna_pattern_correction_cb", &anntenna_pattern_correction_cb, 0, false},
    {"slant_to_ground_conversion_cb", &slant_to_ground_conversion_cb, 0, false},
    {"layover_and_shadow_map_generation_cb", &layover_and_shadow_map_generation_cb, 0, false},
    {"sar_image_simulator_cb", &sar_image_simulator_cb, 0, false},
    {"texture_analysis_cb", &texture_analysis_cb, 0, false},
    {"polarisation_signature_cb", &polarisation_signature_cb, 0, false},
    {"1", nullptr, 1, false},
    {"2", nullptr, 2, false},
    {"3", nullptr, 3, false},
    {"4", nullptr, 4, false},
    {"5", nullptr, 5, false},
    {"2DNORMAL", nullptr, 0, true},
    {"2DLAYOUT", nullptr, 1, true},
    {"2DCONTENTS", nullptr, 2, true},
    {"3DPERSPECTIVE", nullptr, 3, true},
    {"3DFLYTHROUGH", nullptr, 4, true},
    {"ZOOM_BUTTON_PREVIOUS", nullptr, 2, false},
    {"ZOOM_BUTTON_ALLDS", nullptr, 3, false},
    {"ZOOM_BUTTON_CURRENTDS", nullptr, 4, false},
    {"ZOOM_BUTTON_ALLVECDS", nullptr, 5, false},
    {"ZOOM_BUTTON_ALLRASTDS", nullptr, 6, false},
    {"ZOOM_BUTTON_CONTENTS", nullptr, 7, false},
    {"ZOOM_BUTTON_PAGE", nullptr, 8, false},
    {"ZOOM_BUTTON_ZOOMIN", nullptr, 9, false},
    {"ZOOM_BUTTON_ZOOMOUT", nullptr, 10, false},
    {"ZOOM_BUTTON_ZOOM_TO_WINDOW", nullptr, 11, false},
    {"ZOOM_BUTTON_PAN_LEFT", nullptr, 12, false},
    {"ZOOM_BUTTON_PAN_RIGHT", nullptr, 13, false},
    {"ZOOM_BUTTON_PAN_UP", nullptr, 14, false},
    {"ZOOM_BUTTON_PAN_DOWN", nullptr, 15, false},
    {"ZOOM_BUTTON_GEOLINK_NONE", nullptr, 20, false},
    {"ZOOM_BUTTON_GEOLINK_WINDOW", nullptr, 21, false},
    {"ZOOM_BUTTON_GEOLINK_SCREEN", nullptr, 22, false},
    {"ZOOM_BUTTON_GEOLINK_OVERVIEW_ZOOM", nullptr, 23, false},
    {"ZOOM_BUTTON_GEOLINK_OVERVIEW_ROAM", nullptr, 24, false},
    {"ZOOM_BUTTON_ZOOMIN_50", nullptr, 25, false},
    {"ZOOM_BUTTON_ZOOMIN_100", nullptr, 26, false},
    {"ZOOM_BUTTON_ZOOMIN_200", nullptr, 27, false},
    {"ZOOM_BUTTON_ZOOMOUT_50", nullptr, 28, false},
    {"ZOOM_BUTTON_ZOOMOUT_100", nullptr, 29, false},
    {"ZOOM_BUTTON_ZOOMOUT_200", nullptr, 30, false},
};

// A linear search; the pointer returned is into the constant table and stays good for the life of
// the process. A null name counts as unknown, which spares both public lookups a test of their
// own.
const Entry *find(const char *name) {
    if (!name)
        return nullptr;
    for (const Entry &e : kTable)
        if (KSS_strcasecmp(e.name, name) == 0)
            return &e;
    return nullptr;
}

} // namespace

// Null has two meanings here: the name is unknown, or it is a data row such as "3" or
// ZOOM_BUTTON_PAGE, which has no action.
menu_action callback_lookup(const char *name) {
    const Entry *e = find(name);
    return e ? e->action : nullptr;
}

// "zoom_button_page" gives the pointer value 8 and is_text false; "3dperspective" gives the string
// kViewModes[3] and is_text true, in the table's own capitals whatever the caller typed. A
// callback's name is found as well, and gives a null value with a true result.
bool callback_data_lookup(const char *name, void **value, bool *is_text) {
    const Entry *e = find(name);
    if (!e)
        return false;
    // is_text may be null, value may not. When the name is unknown neither is written, so the
    // caller's earlier contents remain.
    if (is_text)
        *is_text = e->is_text;
    *value =
        e->is_text ? const_cast<char *>(kViewModes[e->value]) : reinterpret_cast<void *>(e->value);
    return true;
}

// Counts callback rows and data rows together.
int callback_table_size() {
    return static_cast<int>(sizeof kTable / sizeof kTable[0]);
}

namespace {

// The features' own functions, for one another (feature_links.h).
FeatureLinks the_features() {
    // Starts with every link null, so a link added to FeatureLinks but not set below stays null.
    // Only addresses of functions are taken, which lets this run during static initialisation,
    // before main.
    FeatureLinks f{};
    f.annot_open_for_layer = &annot_open_for_layer;
    f.annot_selected_objects = &annot_selected_objects;
    f.scatter_raise_windows = &scatter_raise_windows;
    f.view3d_toggle_stereo = &canvas_toggle_stereo;
    f.view3d_resurface = &canvas_3d_resurface;
    f.view3d_toggle_fog = &canvas_3d_toggle_fog;
    f.view3d_slider_class = &slider_3d_get_class;
    f.view3d_setup_settings_items = &setup_3d_settings_items;
    f.view3d_setup_color_items = &setup_3d_color_items;
    f.view3d_screen_draws = &screen_draws_3d;
    f.algwin_mode_menu_select = &mode_menu_select;
    f.algwin_lut_menu_build = &lut_menu_build;
    f.algwin_set_current_layer_color = &set_current_layer_color;
    f.shell_apply_dataset_to_current_layer = &apply_dataset_to_current_layer;
    f.shell_menus_find = &menus_find;
    f.shell_usermenu_build = &usermenu_build;
    f.shell_usermenu_entry_of = &usermenu_entry_of;
    f.annot_open = &annot_open;
    f.shell_dataset_chooser_open_for_layer = &dataset_chooser_open_for_layer;
    return f;
}

// The callback table opened to the features by name, and their links, before any window exists.
[[maybe_unused]] const bool features_linked =
    (window_commands_register(&callback_lookup), feature_links_install(the_features()), true);

} // namespace

// The leading window argument selects the four-argument overload, so this does not call itself.
// The current window is read at the time of the call.
void annot_open_for_layer(int x, int y, int ask) {
    annot_open_for_layer(current_dest, x, y, ask);
}

void open_window_cb(vobject *) {
    open_image_window(nullptr);
}

// Uses the name of the current window's device, and does nothing when there is no current device.
void open_window_on_cdev_cb(vobject *) {
    if (current_device)
        open_image_window(current_device->name);
}

void open_window_on_dev_cb(vobject *item) {
    // The data has to be a string or null. A number from the callback table would be read here as
    // an address, so this callback must not be paired with a numeric data name.
    const auto *display = static_cast<const char *>(item ? vobjectGetData(item) : nullptr);
    if (display && display[0]) {
        open_image_window(display);
        return;
    }
    // From a menu item, which names no display: the user types the display's name.
    const char *shown = current_device ? current_device->name : getenv("DISPLAY");
    // The text offered is the current device's name, or DISPLAY when there is no current device,
    // or an empty string when that is unset too. The function passed captures nothing, so the
    // answer does not depend on this call's local variables still being there.
    g_getval_with_default(
        app_main_window(), "Display name:", shown ? shown : "",
        [](vdialog *, const char *text, int accepted, void *) {
            // A cancelled dialog or an empty answer opens no window.
            if (accepted && text && text[0])
                open_image_window(text);
            // The same result is given whether or not a window was opened.
            return 1;
        },
        nullptr);
}

void close_current_dest_cb(vobject *) {
    if (!current_dest) {
        // The error has to be set before the warning is built, because KSS_error_text supplies the
        // words shown.
        kss_error::no_window();
        g_pop_warning(app_main_window(), "%s", KSS_error_text());
        return;
    }
    // A non-empty device name marks a window on another display, the same test that
    // canvas_build_popup_menus uses for its remote menu. Such a window is left open and nothing is
    // reported.
    if (current_dest->canvas && current_dest->canvas->device &&
        current_dest->canvas->device->name[0])
        return;
    // A non-zero result means the window was not closed, and the error text gives the reason. It
    // is passed through "%s" so that a percent sign in it is not taken for a format.
    if (dest_close(current_dest) != 0)
        g_pop_warning(app_main_window(), "%s", KSS_error_text());
}
