// Services that the radar dialogs share: the radar resource and its names, opening and placing
// the windows, the shared notice over an item, real-number fields and the dataset check of chosen
// names.

#include "radar_gui.h"
#include "radar_lib.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "ksmguig/vdialog_ext.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The names of the radar resource that its dialogs look up, in the resource's own spellings.
const char *const kNames[] = {"texture_measure_label",
                              "z_cell_size_label",
                              "hv",
                              "ksradar_radarsim_filter_dialog",
                              "polarisation_toggle",
                              "bottom_right_x",
                              "bottom_right_y",
                              "ksradar_polarimport_dialog",
                              "polarisation_box+",
                              "input",
                              "terrain_height",
                              "line_text",
                              "total_power_toggle",
                              "Image",
                              "output_name",
                              "vector_diagram",
                              "ksradar_texturemeasure_dialog",
                              "active_layover",
                              "vv",
                              "elipticity_label",
                              "ksradar_slant_dialog",
                              "band_list_text",
                              "arbitary",
                              "output_label",
                              "bottom_right_y_label",
                              "resetview_button",
                              "input_dataset_text",
                              "nr_greys",
                              "recieve_elipticity_text",
                              "fallback_menu",
                              "near_range_distance",
                              "status",
                              "drawmode_menu",
                              "passive_shadow",
                              "ksradar_speckle_dialog",
                              "arbitry_polarisation_toggle",
                              "band_chooser",
                              "radarsim_dialog",
                              "ksradar_calibrate_dialog",
                              "top_left_y_label",
                              "Label Item",
                              "Quit",
                              "y_cell_size",
                              "sensor_orientation_label",
                              "parameter_label",
                              "altitude_label",
                              "ksradar_antenna_dialog",
                              "radar_cross_section_toggle",
                              "product",
                              "window_size",
                              "orientation_label",
                              "signature_type",
                              "y_cell_size_label",
                              "kernel_size",
                              "main_classify_type",
                              "dem_name",
                              "showaxes_toggle",
                              "top_left_x",
                              "top_left_y",
                              "estimated_cophase",
                              "estimage_region_box",
                              "ksradar_polsig_setup_dialog",
                              "ksradar_polsig_dialog",
                              "z_cell_size",
                              "correct_to",
                              "texture_measures",
                              "active_shadow",
                              "line_label",
                              "filter_type_label",
                              "ksradar_polar_classify_dialog",
                              "zscale_label",
                              "Close",
                              "transmit_orientation_text",
                              "azimuth_slider",
                              "altitude",
                              "x_position_vector",
                              "NewBtn2",
                              "ok",
                              "signature_setup",
                              "zscale_slider",
                              "ksradar_texturemeasure_filter_dialog",
                              "passive_layover",
                              "about_dialog",
                              "generate_toggle",
                              "dem_label",
                              "x_cell_size",
                              "speckle_parameter",
                              "recieve_orientation_text",
                              "quit",
                              "cell_label",
                              "output_dataset_text",
                              "cell_text",
                              "redraw",
                              "average_terrain_height_label0",
                              "x_cell_size_label",
                              "copywrite",
                              "ksradar_notyet_dialog",
                              "estimated_cophase_label",
                              "build_date",
                              "input_dataset",
                              "fallback_label",
                              "sensor_orientation",
                              "dem",
                              "input_name",
                              "elevation_slider",
                              "receive_label",
                              "ksradar_about_dialog",
                              "window_size_text",
                              "drawmode_label",
                              "radarsim_filter_dialog",
                              "bottom_right_x_label",
                              "near_range_distance_label",
                              "3D_image_item",
                              "filter_size_label",
                              "setup",
                              "showboundbox_toggle",
                              "output_dataset",
                              "cancel",
                              "zscale_field",
                              "input_label",
                              "NewBtn",
                              "y_position_vector",
                              "algorithm_type",
                              "top_left_x_label",
                              "transmit_elipticity_text",
                              "transmit_label",
                              "output",
                              "window_size_label",
                              "filter_type",
                              "version",
                              "go",
                              "z_scale_factor_slider",
                              "ksradar_shadow_dialog",
                              "help",
                              "close",
                              "range_direction",
                              "hh",
                              "ksradar_radarsim_dialog"};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];
static_assert(kNameCount == 138);

vname g_names[kNameCount];
bool g_names_interned = false;
int g_resource_flag = 0;

void radar_intern_names() {
    if (g_names_interned)
        return;
    for (int i = 0; i < kNameCount; ++i)
        g_names[i] = vnameInternGlobal(kNames[i]);
    g_names_interned = true;
}

// The real-number field's record, the item's data.
struct FloatField {
    vdialog *dialog = nullptr;
    vdialogItem *item = nullptr;
    double value = 0, pending = 0;
    double minimum = 0, initial = 0, maximum = 0;
    float_field_check extra = nullptr;
    void *extra_data = nullptr;
    vtimer *poll = nullptr; // waits for the pointer to leave the field after typing
};

FloatField *field_of(vdialogItem *item) {
    return item ? static_cast<FloatField *>(vobjectGetData(item)) : nullptr;
}

std::string bound_text(double v) {
    char text[KSM_FLOAT_TEXT_SIZE];
    format_float2(text, v, 8);
    return text;
}

int range_check(FloatField &f, double v, char **message) {
    if (v >= f.minimum && v <= f.maximum)
        return 1;
    const std::string text = "The value " + bound_text(v) + " is not between " +
                             bound_text(f.minimum) + " and " + bound_text(f.maximum) + " inclusive";
    *message = strsave(text.c_str());
    return 0;
}

int check_value(FloatField &f, double v, char **message) {
    f.pending = v;
    int ok = range_check(f, v, message);
    if (ok && f.extra != nullptr)
        ok = f.extra(f.item, f.extra_data, v, message);
    return ok;
}

void show_value(FloatField &f) {
    if (auto *t = dynamic_cast<vtextitem *>(f.item))
        vtextitemSetText(t, radar_real_text(f.value));
}

// Whether the pointer lies strictly inside the field's rectangle on the screen.
bool pointer_inside(vdialogItem *item) {
    short px = 0, py = 0;
    vdialog *d = vdialogItemGetDialog(item);
    if (d == nullptr || vwindowGetPointerWindow(&px, &py) != d)
        return false;
    const vrect *w = vwindowGetRect(d);
    const vrect r = vdialogItemGetDialogRect(item);
    const int x = px - w->x, y = py - w->y;
    return x > r.x && x < r.x + r.w && y > r.y && y < r.y + r.h;
}

void float_field_poll(vtimer *t) {
    auto *item = static_cast<vdialogItem *>(vtimerGetData(t));
    vtimerStop(t);
    if (pointer_inside(item))
        vtimerStart(t);
    else
        float_field_validate(item);
}

void float_field_notify(vdialogItem *item, vevent *, int code) {
    FloatField *f = field_of(item);
    if (code == vnotifyTEXT_CHANGED && f != nullptr && pointer_inside(item)) {
        if (f->poll == nullptr) {
            f->poll = vtimerCreate();
            vtimerSetRecurrent(f->poll, 0);
            vtimerSetPeriod(f->poll, 0, 100000000);
            vtimerSetNotify(f->poll, &float_field_poll);
            vtimerSetData(f->poll, item);
        }
        vtimerStop(f->poll);
        vtimerStart(f->poll);
    } else if (code == vnotifyCOMMIT) {
        float_field_validate(item);
    }
}

// The notice the radar dialogs share: one for the whole process, which keeps this object.
struct SharedNotice : g_single_dialog<SharedNotice, vnotice> {
    using g_single_dialog::g_single_dialog;
};
vnotice *shared_notice() {
    return SharedNotice::the_dialog();
}

} // namespace

vname radar_name(const char *text) {
    radar_intern_names();
    for (int i = 0; i < kNameCount; ++i)
        if (std::strcmp(kNames[i], text) == 0)
            return g_names[i];
    // Every name the dialogs look up is in the table; a name outside it is a fault of the code.
    std::fprintf(stderr, "radar: name '%s' is not in the radar resource's table\n", text);
    return vnameInternGlobal(text);
}

int radar_name_count() {
    return kNameCount;
}

const char *radar_name_text(int index) {
    return index >= 0 && index < kNameCount ? kNames[index] : nullptr;
}

void radar_register_resource() {
    if (g_resource_flag)
        return;
    g_autoReposGetClass();
    radar_intern_names();
    if (g_register_vr_resource("radar", vresourceGetCompiledIn("radar")) != 0) {
        g_pop_warning(nullptr, "%s", "Radar: error registering ksradar resource.");
        const char *text = KSS_error_text();
        KSS_error_vprintf("error registering ksradar resource: %s\n", text ? text : "");
    }
    g_resource_flag = 1;
}

// The toolkit's placements: a front end centred on the screen, its status window beside it.
void radar_place_dialog(vwindow *window) {
    g_window_place(window, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
}

void radar_place_status(vdialog *status, vdialog *dialog) {
    g_window_place(status, dialog, vrectPLACE_AFTER, vrectPLACE_CENTER);
}

void radar_set_leader(vdialog *status, vdialog *dialog) {
    vwindowSetLeader(status, dialog);
}

void radar_close_window(vwindow *window) {
    if (window != nullptr)
        vwindowClose(window);
}

void radar_open_dialog(vwindow *, vdialog **slot, vdialog *(*creator)()) {
    if (*slot == nullptr) {
        *slot = creator();
        if (*slot == nullptr)
            return;
        radar_place_dialog(*slot);
    }
    if (vwindowIsIconified(*slot))
        vwindowUniconify(*slot);
    vdialogOpen(*slot);
    g_set_title_icon(*slot);
    vwindowRaise(*slot);
}

vdialogItem *radar_item(vdialog *dialog, const char *name) {
    radar_name(name);
    vdialogItem *item = dialog ? g_item_recurse_plus(dialog, name, __FILE__, __LINE__) : nullptr;
    // Every item the code looks up is in its dialog's resource; a miss is a fault of the resource.
    if (dialog != nullptr && item == nullptr)
        std::fprintf(stderr, "radar: dialog '%s' has no item '%s'\n",
                     vobjectGetTag(dialog) ? vobjectGetTag(dialog) : "", name);
    return item;
}

char *radar_get_text(vdialog *dialog, const char *name) {
    radar_name(name);
    return g_get_text_expand(dialog, name);
}

void radar_item_notice(vdialogItem *item, const char *text) {
    const bool later = shared_notice() != nullptr;
    if (!later) {
        // One notice window for the whole process; its buttons and the window system close it.
        SharedNotice::adopt(vnoticeCreate());
        vwindowSetStyle(shared_notice(), 6);
        vnoticeSetTitle(shared_notice(), g_get_title());
    }
    vnoticeSetText(shared_notice(), _vcharScribeASCIIToWindows(text ? text : "").c_str());
    g_notice_shown(text ? text : "");
    const bool was_open = vwindowIsOpen(shared_notice()) != 0;
    vdialog *dialog = item ? vdialogItemGetDialog(item) : nullptr;
    if (dialog != nullptr)
        vwindowSetLeader(shared_notice(), dialog);
    // Opening lays the notice out for its text; a reused notice is twice as wide as that.
    vnoticeOpen(shared_notice());
    if (later) {
        vrect r = *vwindowGetRect(shared_notice());
        r.w = short(2 * r.w);
        vwindowSetRect(shared_notice(), &r);
    }
    if (!was_open) {
        if (dialog != nullptr) {
            // Over the item: its rectangle inside the dialog, moved by the dialog's position.
            vrect over = *vdialogItemGetRect(item);
            const vrect *d = vwindowGetRect(dialog);
            over.x = short(over.x + d->x);
            over.y = short(over.y + d->y);
            vwindowPlaceRect(shared_notice(), &over, vrectPLACE_CENTER, vrectPLACE_CENTER);
        } else {
            vwindowPlace(shared_notice(), vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
        }
    }
    vwindowRaise(shared_notice());
    vwindowBeep();
}

vnotice *radar_shared_notice() {
    return shared_notice();
}

void radar_item_message(vdialogItem *item, const char *format, ...) {
    char text[2048];
    std::va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    radar_item_notice(item, text);
}

void float_field_create(vdialogItem *item, float_field_check extra, void *data, double minimum,
                        double initial, double maximum) {
    if (item == nullptr)
        return;
    auto *f = new FloatField;
    f->dialog = vdialogItemGetDialog(item);
    f->item = item;
    f->minimum = minimum;
    f->initial = initial;
    f->maximum = maximum;
    f->value = initial;
    f->extra = extra;
    f->extra_data = data;
    vobjectSetData(item, f);
    vdialogItemSetNotify(item, &float_field_notify);
    float_field_set_value(item, initial);
}

int float_field_set_value(vdialogItem *item, double value) {
    FloatField *f = field_of(item);
    if (f == nullptr)
        return 1;
    char *message = nullptr;
    const int ok = check_value(*f, value, &message);
    safe_free(message);
    if (!ok)
        return 1;
    f->value = f->pending;
    show_value(*f);
    return 0;
}

double float_field_get_value(vdialogItem *item) {
    FloatField *f = field_of(item);
    return f ? f->value : 0.0;
}

void float_field_release(vdialogItem *item) {
    FloatField *f = field_of(item);
    if (f == nullptr)
        return;
    if (f->poll != nullptr) {
        vtimerStop(f->poll);
        vtimerDestroy(f->poll);
    }
    delete f;
    vobjectSetData(item, nullptr);
    vdialogItemSetNotify(item, nullptr);
}

void float_field_validate(vdialogItem *item) {
    FloatField *f = field_of(item);
    auto *t = dynamic_cast<vtextitem *>(item);
    if (f == nullptr || t == nullptr)
        return;
    const double v = std::atof(vtextitemGetText(t));
    char *message = nullptr;
    if (check_value(*f, v, &message)) {
        f->value = f->pending;
    } else {
        radar_item_message(item, "%s", message ? message : "");
        safe_free(message);
    }
    show_value(*f);
}

namespace {

// Records error `code` (one of the library's "%s" messages) with the formatted sentence.
__attribute__((format(printf, 2, 3))) int record(int (*code)(const char *), const char *format,
                                                 ...) {
    char text[2048];
    std::va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    return code(text);
}

int check_readable(const char *name) {
    if (!radar_file_readable(name))
        return record(kss_error::cannot_read_file, "File '%s' exists but is not readable by you",
                      name);
    return 0;
}

int check_writable_output(const char *name) {
    char *path = nullptr;
    int exists = 0;
    if (KSM_build_new_abs_fspec(&path, nullptr, name, &exists) != 0) {
        const std::string why = KSS_error_text() ? KSS_error_text() : "";
        return record(kss_error::invalid_file_type, "Invalid output file specification:%s\n",
                      why.c_str());
    }
    int rc = 0;
    if (fileexists(path)) {
        if (!canwrite(path))
            rc = record(kss_error::cannot_write_file, "File '%s' exists and is not writable by you",
                        path);
    } else {
        char *dir = KSM_get_dirname(path);
        const char *d = dir ? dir : "";
        if (!fileexists(d))
            rc = record(kss_error::invalid_file_type, "Directory '%s' does not exist", d);
        else if (!isdirectory(d))
            rc = record(kss_error::invalid_file_type, "'%s' exists but is not a directory", d);
        else if (!canwrite(d))
            rc = record(kss_error::cannot_write_file,
                        "Directory '%s' exists but is not writeable by you", d);
        safe_free(dir);
    }
    safe_free(path);
    return rc;
}

int check_raster(const char *name, bool small_integers) {
    DatasetHeader *h = nullptr;
    int rc = eg_dshdr(&h, name);
    if (rc == 0 && h->DataType != DataType_Raster)
        rc = kss_error::raster_dataset_required();
    else if (rc == 0 && small_integers && h->rasterinfo.CellType != CellType_Unsigned8BitInteger &&
             h->rasterinfo.CellType != CellType_Unsigned16BitInteger)
        rc = record(kss_error::invalid_file_type,
                    "Dataset '%s' is wrong type (%s) should be (UINT8 or "
                    "UINT16)",
                    h->Name ? h->Name : name, radar_celltype_name(h->rasterinfo.CellType));
    ef_dshdr(h);
    return rc;
}

} // namespace

int radar_dataset_check(const char *name, int kind) {
    int rc = 0;
    switch (kind) {
    case 1:
        rc = check_writable_output(name);
        break;
    case 2:
        rc = check_raster(name, false);
        break;
    case 3:
        rc = check_raster(name, true);
        break;
    case 4:
    case 6:
        rc = check_readable(name);
        break;
    default:
        g_pop_warning(nullptr, "g_dataset_notify: invalid G_DATASET type: %d", kind);
        return 0;
    }
    if (rc != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text() ? KSS_error_text() : "");
        return 0;
    }
    return 1;
}

int g_dataset_notify(g_chsr_info *, const char *name, void *kind, int) {
    return radar_dataset_check(name ? name : "",
                               static_cast<int>(reinterpret_cast<intptr_t>(kind)));
}
