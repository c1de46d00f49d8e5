// The set-up dialog of the raw raster imports (imp_bil, imp_bip8, imp_bsq): the raster's geometry
// and encoding, kept as accepted texts that Go passes on as the framework's switches.
#include "importgui.h"

#include "kestrum/platform/memory.h"
#include "ksmguig/ksmguig.h"

#include <cstdlib>
#include <cstring>

namespace importgui {

namespace {

// The main dialog's items that the open set-up dialog disables.
const char *const kInputItems[] = {"import_path_name_label",
                                   "import_path_name_text",
                                   "file_to_input",
                                   "dataset_to_output_label",
                                   "dataset_to_output_text",
                                   "dataset_to_output",
                                   "datum_text",
                                   "datum_label",
                                   "datum_select",
                                   "projection_text",
                                   "projection_label",
                                   "projection_select",
                                   "line_range_text",
                                   "line_range_label",
                                   "line_range_optional",
                                   "cell_range_text",
                                   "cell_range_label",
                                   "cell_range_optional",
                                   "band_range_text",
                                   "band_range_label",
                                   "band_range_optional",
                                   "sensor_type_text",
                                   "sensor_type_label",
                                   "sensor_type_optional",
                                   "sensor_type_select",
                                   "rotation_text",
                                   "rotation_label",
                                   "rotation_optional",
                                   "skip_files_text",
                                   "skip_files_label",
                                   "skip_files_optional",
                                   "rewind_toggle",
                                   "rewind_optional",
                                   "table_of_contents_toggle",
                                   "verbose_toggle",
                                   "go_importgui",
                                   "status",
                                   "setup"};

// Null when the set-up dialog is not loaded or has no such item. The helpers below turn that into
// a null, an empty text or no action.
vdialogItem *item(const char *name) {
    vdialog *d = front_end().setup;
    return d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
}

vtextitem *text(const char *name) {
    // The cast also gives null for an item that is not a text item.
    return dynamic_cast<vtextitem *>(item(name));
}

std::string text_of(const char *name) {
    vtextitem *t = text(name);
    return t ? vtextitemGetText(t) : "";
}

void set(const char *name, const std::string &value) {
    if (vtextitem *t = text(name))
        vtextitemSetText(t, value.c_str());
}

// The shared end of OK and Cancel. main_inputs_enable sets each state outright, so calling it a
// second time gives the same result.
void close_setup() {
    if (front_end().setup)
        vdialogClose(front_end().setup);
    main_inputs_enable(true);
}

// The fields show the accepted values (the null value always as "NONE").
void fill() {
    const SetupValues &v = front_end().setup_values;
    if (auto *menu = dynamic_cast<voptionmenu *>(item("data_type_opmenu"))) {
        // Before any OK the code is "0": the first entry is shown.
        const int index = std::atoi(v.data_type.c_str()) - 2;
        voptionmenuSetSelection(menu, index < 0 ? 0 : index);
    }
    set("number_lines_text", v.lines);
    set("number_cells_text", v.cells);
    set("number_bands_text", v.bands);
    set("header_offset_text", v.header_offset);
    set("null_cell_value_text", "NONE");
    // The code "-1" is shown as member 0 of the group; another text is read as the member number,
    // so "1" selects member 1.
    const int order = v.byte_order == "-1" ? 0 : std::atoi(v.byte_order.c_str());
    g_exclusive_set_value(front_end().setup, "byte_order", order);
}

// Closing the window itself passes by OK and Cancel, so the main dialog's inputs must be enabled
// here or they would stay disabled. No values are accepted on this way out.
vbool setup_closed(vwindow *) {
    main_inputs_enable(true);
    return 1;
}

} // namespace

// Enabling is a request, not a promise: two items have conditions of their own. Disabling has no
// exceptions.
void main_inputs_enable(bool enable) {
    FrontEnd &f = front_end();
    for (const char *name : kInputItems) {
        vdialogItem *i = find_item(name);
        // A listed name with no item in either dialog is skipped.
        if (!i)
            continue;
        bool on = enable;
        // Keeps Setup disabled for an import that is not raw, even when the other inputs come
        // back.
        if (std::strcmp(name, "setup") == 0)
            on = enable && f.settings.raw();
        else if (std::strcmp(name, "go_importgui") == 0)
            on = enable && !import_running();
        if (on)
            vdialogItemEnable(i);
        else
            vdialogItemDisable(i);
    }
}

// Resets the accepted values, so it belongs to start-up; calling it later would discard a finished
// set-up. The hook can be set only once the dialog is loaded.
void setup_prepare() {
    FrontEnd &f = front_end();
    f.setup_values = SetupValues();
    if (f.setup)
        vwindowSetCloseHook(f.setup, &setup_closed);
}

void setup_open() {
    FrontEnd &f = front_end();
    if (!f.setup)
        return;
    // Done before the dialog opens, so the form cannot be changed or Go pressed while the geometry
    // is being edited.
    main_inputs_enable(false);
    // Only the first opening fills the fields. Later ones show what the fields last held, which
    // Cancel has already put back by its own call of fill().
    if (!f.setup_opened)
        fill();
    // For imports that take no header offset, both the field and its label are disabled.
    if (f.settings.no_header_offset())
        for (const char *name : {"header_offset_text", "header_offset_label"})
            if (vdialogItem *i = item(name))
                vdialogItemDisable(i);
    f.setup_opened = true;
    vdialogOpen(f.setup);
}

// Gathers the raw field contents and leaves the judging to accept_setup, which writes to
// setup_values.
void setup_ok() {
    FrontEnd &f = front_end();
    SetupFields fields;
    auto *menu = dynamic_cast<voptionmenu *>(item("data_type_opmenu"));
    // Without a menu the first entry, index 0, is assumed.
    fields.data_type_index = menu ? voptionmenuGetSelection(menu) : 0;
    fields.byte_order_member = g_exclusive_get_value(f.setup, "byte_order");
    fields.lines = text_of("number_lines_text");
    fields.cells = text_of("number_cells_text");
    fields.bands = text_of("number_bands_text");
    fields.header_offset = text_of("header_offset_text");
    fields.null_value = text_of("null_cell_value_text");
    const std::string refusal = accept_setup(fields, &f.setup_values);
    // A text that is not empty is the reason for refusal. The dialog then stays open with the
    // user's entries, and the main inputs stay disabled, until the values are accepted or the
    // dialog is left.
    if (!refusal.empty()) {
        g_pop_warning(nullptr, "%s", refusal.c_str());
        return;
    }
    close_setup();
}

// The fields are refilled before closing because the next opening will not do it.
void setup_cancel() {
    fill();
    close_setup();
}

} // namespace importgui
