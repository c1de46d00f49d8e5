// The Profile Setup dialog: the sensor header whose band identifiers give the wavelength of each
// band, and five reference spectra with their gains, offsets and colours. Every setting is kept
// in the preference store and written as soon as it changes.
#include "cell_profile_internal.h"

#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/chsr.h"
#include "ksmguig/colors.h"
#include "ksmguig/help.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Loads the saved settings and the files they name, fills the dialog's items from them, then keeps
// settings, preferences and plot in step as the user changes an item. profile_setup_init is the
// entry and attaches the notify functions to the items and choosers. A handler that accepts a
// change updates both profile_settings and the preference, and calls profile_plot_refresh last so
// that the plot sees the new value. Spectra are numbered 1 to 5 in item names, preference keys and
// callback data, but 0 to 4 in the arrays.
ProfileWindow &w = profile_window;
ProfileSettings &settings = profile_settings;
g_chsr_info *sensor_chooser = nullptr;
g_chsr_info *reference_choosers[5] = {};

// Puts the spectrum number into a preference or item name: "Profile_Gain_%d" with 3 gives
// "Profile_Gain_3". The format must hold exactly one %d, and a result over 63 characters would be
// cut short.
std::string key(const char *format, int k) {
    char text[64];
    snprintf(text, sizeof text, format, k);
    return text;
}

std::string colour_key(int k, const char *component) {
    return key("Profile_spectrum_color_%d_", k) + component;
}

// The preference call hands over a malloc'd string, which is copied and freed here. A null result
// becomes an empty string, and free accepts the null.
std::string load_text(const std::string &name) {
    char *text = g_load_string_pref(name.c_str(), "");
    std::string value = text ? text : "";
    free(text);
    return value;
}

// Null while the setup dialog does not exist, so callers have to cope with a missing item.
vdialogItem *setup_item(const std::string &name) {
    return w.setup ? g_item_recurse_plus(w.setup, name.c_str(), __FILE__, __LINE__) : nullptr;
}

void set_enabled(const std::string &name, bool on) {
    if (vdialogItem *i = setup_item(name))
        on ? vdialogItemEnable(i) : vdialogItemDisable(i);
}

// The item's data pointer is not an address: profile_setup_init stores the spectrum number 1 to 5
// in it, and handlers subtract 1 to index the array.
int spectrum_of(vdialogItem *item) {
    return static_cast<int>(reinterpret_cast<intptr_t>(vdialogItemGetData(item)));
}

// Enables the file, offset, gain and colour items of spectrum k only when its use toggle is on and
// nothing forces them off. The toggle itself is left to profile_wavelength_sensitivity.
void profile_reference_sensitivity(int k, bool forced_off) {
    const bool on = settings.spectra[k - 1].use && !forced_off;
    for (const char *format :
         {"ref_spectrum_file_text_%d", "ref_spectrum_file_button_%d", "offset_label_%d",
          "offset_spinner_%d", "gain_label_%d", "gain_spinner_%d", "ref_spectrum_color_text_%d",
          "ref_spectrum_color_button_%d"})
        set_enabled(key(format, k), on);
}

void profile_wavelength_sensitivity(bool use) {
    for (int k = 1; k <= 5; k++)
        set_enabled(key("use_ref_spectrum_%d", k), use);
    for (const char *name :
         {"use_wavelength_dataset_label", "sensor_file_text", "sensor_file_button"})
        set_enabled(name, use);
    // Runs for both states. With wavelengths off, forced_off greys every spectrum's items; with
    // them on, each spectrum falls back to its own use flag, so earlier choices reappear.
    for (int k = 1; k <= 5; k++)
        profile_reference_sensitivity(k, !use);
}

// Replaces the wavelength table from a sensor header: 1, or 0 leaving it as it was.
int profile_load_wavelengths(const char *file, bool warn) {
    DatasetHeader *header = nullptr;
    // A zero result with a null header counts as a failure too, since the header is read next.
    if (eg_dshdr(&header, file) != 0 || !header) {
        if (warn)
            g_pop_warning(nullptr, "%s", KSS_error_text());
        return 0;
    }
    const bool numeric = profile_wavelengths_from_header(header, &settings.table);
    // Released before the result is tested, so that the refusal path below does not leak the
    // header.
    ef_dshdr(header);
    if (!numeric) {
        if (warn)
            g_pop_warning(nullptr, "%s",
                          "Please specify another dataset.\nBand IDs must be a numerical value.");
        return 0;
    }
    return 1;
}

int profile_sensor_file_notify(g_chsr_info *chooser, const char *name, void *, int) {
    if (!name)
        return 0;
    // The file is tried before anything is recorded. On failure the chooser text, the setting and
    // the preference all keep the previous name.
    if (!profile_load_wavelengths(name, true))
        return 0;
    g_chsr_set_fn(chooser, name);
    settings.wavelength_file = name;
    g_save_string_pref("cellprofile_wavelength_filename", name);
    profile_plot_refresh();
    return 1;
}

int profile_reference_file_notify(g_chsr_info *chooser, const char *name, void *data, int) {
    if (!name)
        return 0;
    // The chooser's client data is the spectrum number, given to g_chsr_create_info in
    // profile_setup_init.
    const int k = static_cast<int>(reinterpret_cast<intptr_t>(data));
    RefSpectrumStruct &spectrum = settings.spectra[k - 1];
    const int read = profile_read_reference_file(&spectrum, name);
    // The test looks at the points now held, not at the read result. A failed read that leaves
    // points in place therefore gives no warning and ends at the last return, with the name
    // unsaved.
    if (spectrum.points.empty()) {
        g_pop_warning(w.setup, "%s", "No spectrum reference points in this file");
        return 0;
    }
    if (!name[0])
        return 0; // an empty name keeps the points read before
    if (read) {
        g_chsr_set_fn(chooser, name);
        spectrum.file_name = name;
        g_save_string_pref(key("cellprofile_spectrum_filename_%d", k).c_str(), name);
        profile_plot_refresh();
    }
    return read;
}

// Reacts to value changes only; other notifications of the spinner would cause needless saves and
// redraws.
void profile_gain_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    const int k = spectrum_of(item);
    settings.spectra[k - 1].gain = vspinnerGetValue(static_cast<vspinner *>(item));
    g_save_int_pref(key("Profile_Gain_%d", k).c_str(), settings.spectra[k - 1].gain);
    profile_plot_refresh();
}

void profile_offset_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    const int k = spectrum_of(item);
    settings.spectra[k - 1].offset = vspinnerGetValue(static_cast<vspinner *>(item));
    g_save_int_pref(key("Profile_Offset_%d", k).c_str(), settings.spectra[k - 1].offset);
    profile_plot_refresh();
}

void profile_use_wavelength_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE && code != vnotifyACTIVATE)
        return;
    // Stored as exactly 0 or 1, the form in which the preference is written and later given back
    // to the toggle.
    settings.use_wavelengths = vtoggleGetValue(static_cast<vtoggle *>(item)) ? 1 : 0;
    profile_wavelength_sensitivity(settings.use_wavelengths != 0);
    g_save_int_pref("Profile_Use_Wavelength", settings.use_wavelengths);
    profile_plot_refresh();
}

void profile_use_reference_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE && code != vnotifyACTIVATE)
        return;
    const int k = spectrum_of(item);
    settings.spectra[k - 1].use = vtoggleGetValue(static_cast<vtoggle *>(item)) ? 1 : 0;
    // forced_off can be false here because this toggle is itself disabled while wavelengths are
    // off, so a user's click implies they are on.
    profile_reference_sensitivity(k, false);
    g_save_int_pref(key("Profile_Use_Ref_Spectrum_%d", k).c_str(), settings.spectra[k - 1].use);
    profile_plot_refresh();
}

// Called by the colour chooser with the spectrum number as data. A null colour or a number outside
// 1 to 5 is ignored, which also protects the array index below.
void profile_color_notify(const vcolor *colour, void *data) {
    const int k = static_cast<int>(reinterpret_cast<intptr_t>(data));
    if (!colour || k < 1 || k > 5)
        return;
    vcolorSpec spec;
    vcolorGetSpec(colour, &spec);
    // The chosen colour may be held in another colour model, so it is converted before its red,
    // green and blue are read.
    vcolorConvertSpec(&spec, vcolorMODEL_RGB);
    // Components are 16-bit; the preferences keep only the top byte, 0 to 255.
    const int red = vcolorGetSpecRGBRed(&spec) >> 8, green = vcolorGetSpecRGBGreen(&spec) >> 8,
              blue = vcolorGetSpecRGBBlue(&spec) >> 8;
    g_save_int_pref(colour_key(k, "red").c_str(), red);
    g_save_int_pref(colour_key(k, "green").c_str(), green);
    g_save_int_pref(colour_key(k, "blue").c_str(), blue);
    settings.spectra[k - 1].colour = vcolorInternSpec(&spec);
    profile_plot_refresh();
}

void profile_setup_window_notify(vdialog *dialog, vevent *event) {
    if (event && event->type == veventWINDOW_CLOSED && event->state == 1)
        vdialogClose(dialog);
}

// The selectors 2 and 0 are those of the command table in profile_setup_init, and the two must be
// changed together. Returns 1 for a command handled here and 0 for others.
int profile_setup_command(vcommand *cmd, vobject *) {
    switch (vcommandGetSelector(cmd)) {
    case 2:
        vdialogClose(w.setup);
        return 1;
    case 0:
        if (g_ksm_help(nullptr, "PROFILE") != 0)
            g_pop_warning(w.setup, "%s", "No Help Available");
        return 1;
    default:
        return 0;
    }
}

// Null when the item is missing or of another class, so one test by the caller covers both cases.
template <class Item> Item *typed(const std::string &name) {
    return dynamic_cast<Item *>(setup_item(name));
}

void bind_chooser(g_chsr_info *chooser, const std::string &text, const std::string &button) {
    if (!chooser)
        return;
    g_chsr_set_gui(chooser, typed<vtextitem>(text), typed<vbutton>(button));
    g_chsr_set_parent(chooser, w.setup);
}

} // namespace

// Call this once w.setup has been built. The order matters: preferences first, then the files they
// name, then the items, which show the loaded values. Without a dialog the settings are still
// loaded.
void profile_setup_init() {
    settings.wavelength_file = load_text("cellprofile_wavelength_filename");
    settings.use_wavelengths = g_load_int_pref("Profile_Use_Wavelength", 0);
    for (int k = 1; k <= 5; k++) {
        RefSpectrumStruct &s = settings.spectra[k - 1];
        s.file_name = load_text(key("cellprofile_spectrum_filename_%d", k));
        s.use = g_load_int_pref(key("Profile_Use_Ref_Spectrum_%d", k).c_str(), 0);
        s.gain = g_load_int_pref(key("Profile_Gain_%d", k).c_str(), 100);
        s.offset = g_load_int_pref(key("Profile_Offset_%d", k).c_str(), 0);
        const int red = g_load_int_pref(colour_key(k, "red").c_str(), 0),
                  green = g_load_int_pref(colour_key(k, "green").c_str(), 0),
                  blue = g_load_int_pref(colour_key(k, "blue").c_str(), 0);
        // Reverses the shift by 8 in profile_color_notify: a stored 255 becomes 65280, whose top
        // byte is 255 again, so repeated saving and loading does not drift.
        s.colour = vcolorInternRGB(static_cast<unsigned short>(red * 256),
                                   static_cast<unsigned short>(green * 256),
                                   static_cast<unsigned short>(blue * 256));
    }
    // No warning at start-up, when no file may have been chosen yet. An unreadable file switches
    // wavelengths off in memory only; the stored preferences stay as they are.
    if (!profile_load_wavelengths(settings.wavelength_file.c_str(), false)) {
        settings.wavelength_file.clear();
        settings.use_wavelengths = 0;
    }
    for (RefSpectrumStruct &s : settings.spectra)
        profile_read_reference_file(&s, s.file_name.c_str());

    sensor_chooser = g_chsr_create_info(18, "Open Sensor File", settings.wavelength_file.c_str(),
                                        &profile_sensor_file_notify, w.setup);
    bind_chooser(sensor_chooser, "sensor_file_text", "sensor_file_button");
    for (int k = 1; k <= 5; k++) {
        RefSpectrumStruct &s = settings.spectra[k - 1];
        // The number k travels as the client data pointer and comes back in
        // profile_reference_file_notify.
        reference_choosers[k - 1] = g_chsr_create_info(
            36, "Open Reference Spectrum File", s.file_name.c_str(), &profile_reference_file_notify,
            reinterpret_cast<void *>(intptr_t(k)));
        bind_chooser(reference_choosers[k - 1], key("ref_spectrum_file_text_%d", k),
                     key("ref_spectrum_file_button_%d", k));
        vcolorSpec spec;
        vcolorGetSpec(s.colour, &spec);
        g_color_chooser_set_gui_with_title(
            "Reference Spectrum Color", typed<vtextitem>(key("ref_spectrum_color_text_%d", k)),
            setup_item(key("ref_spectrum_color_button_%d", k)), &profile_color_notify,
            vcolorGetSpecRGBRed(&spec), vcolorGetSpecRGBGreen(&spec), vcolorGetSpecRGBBlue(&spec),
            reinterpret_cast<void *>(intptr_t(k)));
        if (auto *gain = typed<vspinner>(key("gain_spinner_%d", k))) {
            // The value is set before the notify function is attached, so that filling the dialog
            // does not save preferences or redraw the plot. The other spinners and the toggles
            // follow the same order.
            vspinnerSetValue(gain, s.gain);
            vdialogItemSetData(gain, reinterpret_cast<void *>(intptr_t(k)));
            vdialogItemSetNotify(gain, &profile_gain_notify);
        }
        if (auto *offset = typed<vspinner>(key("offset_spinner_%d", k))) {
            vspinnerSetValue(offset, s.offset);
            vdialogItemSetData(offset, reinterpret_cast<void *>(intptr_t(k)));
            vdialogItemSetNotify(offset, &profile_offset_notify);
        }
        if (auto *use = typed<vtoggle>(key("use_ref_spectrum_%d", k))) {
            vtoggleSetValue(use, s.use);
            vdialogItemSetData(use, reinterpret_cast<void *>(intptr_t(k)));
            vdialogItemSetNotify(use, &profile_use_reference_notify);
        }
    }
    if (auto *use = typed<vtoggle>("use_wavelength")) {
        vtoggleSetValue(use, settings.use_wavelengths);
        vdialogItemSetNotify(use, &profile_use_wavelength_notify);
    }
    // Needs the use flags loaded above; it brings every item's enabled state in line with them.
    profile_wavelength_sensitivity(settings.use_wavelengths != 0);
    if (!w.setup)
        return;
    vdialogSetNotify(w.setup, &profile_setup_window_notify);
    // Static because the table stores the addresses of these two names. The row with a null name
    // ends the table.
    static vname ok = vnameInternGlobal("ok_button"), help = vnameInternGlobal("help_button");
    static const g_command_entry table[] = {{&ok, 2, vkeyStroke('q', vkeyCOMMAND)},
                                            {&help, 0, vkeyStroke('h', vkeyCOMMAND)},
                                            {nullptr, 0, 0}};
    g_create_dialog_command_space(w.setup, table, &profile_setup_command);
}
