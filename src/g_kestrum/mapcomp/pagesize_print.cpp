// How the page set-up prints: on a printer (PC printing) or through a hardcopy control file, the
// device description either gives, and the sheets the page spans across and down. The mode and
// the control file are kept in the application preferences and the configuration, where the
// print command reads them.
#include "pagesize.h"
#include "pagesize_internal.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/config.h"
#include "kestrum/records/hardcopy.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/printing.h"
#include "kestrum/util/strings.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/printer_setup.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Keeps one device description, read either from the printer or from a control file, and divides
// the page size by the device size to show the sheets across and down. Set-up reads the stored
// mode and file name; pagesize_set_print_mode then stores the mode, switches the name field and
// its button between file chooser and printer dialog, and reloads the device. The counts are
// worked out in pagesize_update_hardcopy_info, which takes the name from the dialog's text field,
// so that field has to be filled first. A printer that can't be read sends the page back to
// control-file mode.
const char *const kNoPrinter =
    "There does not appear to be any printers configured correctly on this machine.\n\nPlease "
    "add printers via the Print Manager and try again.\n";

// Owned here and replaced through free_device; null means that no printer or control file has been
// read.
Hardcopyinfo *device = nullptr;
// The control file that device was read from, held either as a full path or as the text shown in
// the field. Comparisons therefore pass it through control_file_path first.
std::string last_file;
g_chsr_info *chooser = nullptr;
vimage *icon_open = nullptr, *icon_printer = nullptr;
bool icons_loaded = false;

vtextitem *text(const char *name) {
    return dynamic_cast<vtextitem *>(pagesize_item(name));
}

// Clears the pointer as well, so a second call does nothing and the next printer_to_hardcopyinfo
// allocates a new record.
void free_device() {
    if (device)
        ef_hardcopyinfo(device);
    device = nullptr;
}

// The two toggles are set as a pair, so one is on and the other off for any value of pc.
void set_toggles(int pc) {
    pagesize_fields().set_toggle("hardcopy_type_pc", pc != 0);
    pagesize_fields().set_toggle("hardcopy_type_hc", pc == 0);
}

void empty_sheets() {
    pagesize_fields().set_text("hardcopy_x", "");
    pagesize_fields().set_text("hardcopy_y", "");
}

// A control file's full path: absolute names as they are, others in the hardcopy directory.
std::string control_file_path(const char *name) {
    char path[PATH_MAX] = "";
    // A null, empty or unresolvable name gives an empty string, which callers take as "no control
    // file".
    if (!name || !*name || KSM_get_hardcopy_name(name, path) != 0)
        return std::string();
    return path;
}

void show_name() {
    if (vtextitem *t = text("hardcopy"))
        g_position_text(t, device && device->Name ? device->Name : "");
}

int hardcopy_file_chosen(g_chsr_info *, const char *file, void *, int) {
    return pagesize_hardcopy_file_chosen(file);
}

void pagesize_refresh_event(void *) {
    pagesize_update_hardcopy_info();
}

// The sheet counts are updated later on the GUI thread.
void pagesize_post_refresh() {
    if (!g_send_data(nullptr, 0, &pagesize_refresh_event))
        g_pop_warning(pagesize_dialog(), "%s", "Unable to Post PageSize Client Event");
}

// Sets the toggles itself because pagesize_set_print_mode leaves them alone. The nested mode
// switch can't come back here: with mode 0 neither it nor the update asks for a printer.
void no_printer() {
    g_pop_warning(pagesize_dialog(), "%s", kNoPrinter);
    pagesize_model().state.pc_printing = 0;
    set_toggles(0);
    pagesize_set_print_mode(0);
}

// Returns 1 with device and the shown name replaced. On failure the old device is already gone, so
// the page moves to control-file mode, which loads that mode's own device.
int printer_setup_dialog(int type, vwindow *parent) {
    free_device();
    if (!printer_to_hardcopyinfo(type, parent, &device)) {
        free_device();
        pagesize_model().state.pc_printing = 0;
        set_toggles(0);
        pagesize_set_print_mode(0);
        return 0;
    }
    show_name();
    return 1;
}

void printer_button_notify(vdialogItem *, vevent *, int) {
    printer_setup_dialog(2, pagesize_dialog());
    g_win32_printer_setup(5, nullptr);
    // Works in whichever mode the dialog left behind, since a failed set-up has already switched
    // to the control file.
    pagesize_update_hardcopy_info();
}

void load_icons() {
    if (icons_loaded)
        return;
    // Set before loading, so a failed load is not tried again; the icons then stay null and the
    // buttons keep their image.
    icons_loaded = true;
    if (vresource *icons = g_dictionary_plus("toolbar_icons", __FILE__, __LINE__)) {
        icon_open = g_image_plus(icons, "Open", __FILE__, __LINE__);
        icon_printer = g_image_plus(icons, "Printer", __FILE__, __LINE__);
    }
}

} // namespace

int pagesize_hardcopy_file_chosen(const char *file) {
    if (!file)
        return 0;
    char *name = strsave(file);
    char dir[PATH_MAX] = "";
    bool in_dir = false;
    // Counts only a match at the very start of the name; the directory's text further along does
    // not make the file one of its own.
    if (KSM_get_hardcopy_dir(dir) == 0 && *dir && strstr(name, dir) == name) {
        KSS_strstr_convert(&name, dir, "");
        in_dir = true;
    }
    KSS_strstr_convert(&name, ".hc", "");
    // The separator the hardcopy directory leaves behind; an absolute name elsewhere stays so.
    std::string bare = name ? name : "";
    safe_free(name);
    if (in_dir && !bare.empty() && bare[0] == '/')
        bare.erase(0, 1);
    g_save_string_app_pref("Default Hardcopy Control File", bare.c_str(), "g_kestrum");
    g_save_int_app_pref("Default PC Printing Flag", 0, "g_kestrum");
    // The configuration needs the same name as the preference, because pagesize_set_print_mode
    // copies the configuration's name back over the preference.
    if (p_current_config) {
        safe_free(p_current_config->DefaultHardcopy);
        p_current_config->DefaultHardcopy = strsave(bare.c_str());
    }
    pagesize_post_refresh();
    return 1;
}

// Works without an open dialog too: the mode and the file are then stored and no widget is
// touched. With a dialog, the field is filled before the refresh is posted, as the refresh reads
// the name from it.
int pagesize_set_position_text(void *, const char *file, void *) {
    if (pagesize_dialog()) {
        if (vtextitem *t = text("hardcopy"))
            g_position_text(t, file ? file : "");
        set_toggles(0);
    }
    pagesize_model().state.pc_printing = 0;
    return pagesize_hardcopy_file_chosen(file);
}

// Fills *info from the current printer, allocating the record if it is null and otherwise reusing
// it with its strings freed. Returns 1 on success. On failure *info may still hold a record
// without its strings, so the callers here free it.
int printer_to_hardcopyinfo(int type, vwindow *parent, Hardcopyinfo **info) {
    if (!info)
        return 0;
    if (!*info) {
        if (ea_hardcopyinfo(info) != 0 || !*info)
            return 0;
    } else {
        Hardcopyinfo *d = *info;
        // Nulling each string matters because a return below can leave them unset, and the record
        // is freed later.
        for (char **s : {&d->Name, &d->Comments, &d->FilterProgram, &d->OutputProgram})
            safe_free(*s), *s = nullptr;
    }
    if (g_win32_printer_setup(type, parent) == 0 || !g_win32_printer_dc())
        return 0;
    const char *queue = g_win32_printer_name();
    KsmPrinterCaps caps{};
    if (!queue || !*queue ||
        !ksm_printer_capabilities_for_media(queue, g_win32_printer_media(), &caps))
        return 0;
    Hardcopyinfo *d = *info;
    const char *desc = g_win32_printer_desc();
    d->Comments = strsave(queue);
    // The description is preferred as the name: an empty description with the queue lp1 gives lp1
    // for both Name and Comments.
    d->Name = strsave(desc && *desc ? desc : queue);
    d->FilterProgram = strsave("");
    d->OutputProgram = strsave("");
    d->DotsPerInchAcross = caps.dpi_across;
    d->DotsPerInchDown = caps.dpi_down;
    d->MaximumDotsAcross = caps.width_dots;
    d->MaximumDotsDown = caps.height_dots;
    d->BackGroundColour = RGBcolour{65025, 65025, 65025};
    d->gamma = Gamma{1.0, 1.0, 1.0};
    return 1;
}

// Reads the stored mode and file, builds the chooser and applies the mode. Returns false only if
// the chooser can't be created, in which case the mode is not applied.
bool pagesize_print_setup() {
    PageModel &m = pagesize_model();
    m.state.pc_printing = g_load_int_app_pref("Default PC Printing Flag", 1, "g_kestrum");
    char *pref = g_load_string_app_pref("Default Hardcopy Control File", "", "g_kestrum");
    std::string initial;
    bool taken = false;
    if (pref && *pref) {
        const std::string path = control_file_path(pref);
        // A stored name counts only if its file can be read; otherwise the configuration's own
        // default is used.
        if (!path.empty() && access(path.c_str(), R_OK) == 0) {
            if (p_current_config) {
                safe_free(p_current_config->DefaultHardcopy);
                p_current_config->DefaultHardcopy = strsave(pref);
            }
            initial = path;
            taken = true;
        }
    }
    safe_free(pref);
    if (!taken && p_current_config && p_current_config->DefaultHardcopy)
        initial = control_file_path(p_current_config->DefaultHardcopy);
    // Set-up can run more than once, so the chooser of an earlier run is released first.
    if (chooser)
        g_chsr_free_info(chooser);
    chooser =
        g_chsr_create_info(16, "Default HardCopy", initial.empty() ? nullptr : initial.c_str(),
                           &hardcopy_file_chosen, nullptr);
    if (!chooser)
        return false;
    g_chsr_set_parent(chooser, pagesize_dialog());
    g_chsr_set_gui(chooser, text("hardcopy"), dynamic_cast<vbutton *>(pagesize_item("hc_chooser")));
    // This stores 0 as the printing mode preference. The mode read at the top is still in m.state,
    // and pagesize_set_print_mode writes it back below.
    if (taken)
        pagesize_hardcopy_file_chosen(initial.c_str());
    set_toggles(m.state.pc_printing);
    if (m.state.pc_printing) {
        free_device();
        // Tries the printer before the mode is applied, so a missing printer here leads to
        // control-file mode without the warning that pagesize_set_print_mode would show.
        if (!printer_to_hardcopyinfo(0, pagesize_dialog(), &device)) {
            free_device();
            m.state.pc_printing = 0;
            set_toggles(0);
        }
    }
    pagesize_set_print_mode(m.state.pc_printing);
    return true;
}

void pagesize_print_refresh() {
    PageModel &m = pagesize_model();
    m.state.pc_printing = g_load_int_app_pref("Default PC Printing Flag", 1, "g_kestrum");
    set_toggles(m.state.pc_printing);
    pagesize_set_print_mode(m.state.pc_printing);
}

// Applies and stores a mode: first the widgets, then the device, then the counts. Any device held
// before is dropped, because it may belong to the other mode.
void pagesize_set_print_mode(int pc) {
    load_icons();
    PageModel &m = pagesize_model();
    m.state.pc_printing = pc;
    g_save_int_app_pref("Default PC Printing Flag", pc, "g_kestrum");
    if (p_current_config)
        g_save_string_app_pref("Default Hardcopy Control File",
                               p_current_config->DefaultHardcopy ? p_current_config->DefaultHardcopy
                                                                 : "",
                               "g_kestrum");
    vtextitem *field = text("hardcopy");
    auto *button = dynamic_cast<vbutton *>(pagesize_item("hc_chooser"));
    if (pc) {
        if (field) {
            vtextitemSetEditable(field, 0);
            vdialogItemSetNotify(field, nullptr);
        }
        // Detaches the chooser from the name field, which now shows the printer; g_chsr_set_gui
        // attaches it again in control-file mode.
        if (chooser)
            chooser->name_item = nullptr;
        if (button) {
            if (icon_printer)
                vbuttonSetImage(button, icon_printer);
            vdialogItemSetNotify(button, &printer_button_notify);
        }
        free_device();
        // The second attempt runs only if the first one fails, and reuses or allocates the record
        // as needed.
        if (!printer_to_hardcopyinfo(6, pagesize_dialog(), &device) &&
            !printer_to_hardcopyinfo(0, pagesize_dialog(), &device)) {
            free_device();
            no_printer();
            // no_printer has already run this method for mode 0, so going on would undo that with
            // printer settings.
            return;
        }
        show_name();
        pagesize_update_hardcopy_info();
        return;
    }
    if (field)
        vtextitemSetEditable(field, 1);
    const std::string file = p_current_config && p_current_config->DefaultHardcopy
                                 ? control_file_path(p_current_config->DefaultHardcopy)
                                 : std::string();
    if (chooser)
        g_chsr_set_fn(chooser, file.empty() ? nullptr : file.c_str());
    if (button && icon_open)
        vbuttonSetImage(button, icon_open);
    if (chooser)
        g_chsr_set_gui(chooser, field, button);
    // Remembered together with the device read below, so the next update can tell that the same
    // file is still loaded. If the read fails, device is null and the update tries again.
    last_file = file;
    free_device();
    if (file.empty() || eg_hardcopyinfo(&device, file.c_str()) != 0 || !device) {
        free_device();
        empty_sheets();
        return;
    }
    pagesize_update_hardcopy_info();
}

// Recomputes the counts from the name shown, reloading the device only if it is missing or the
// control file has changed.
void pagesize_update_hardcopy_info() {
    PageModel &m = pagesize_model();
    // A posted refresh runs later, when there may be no dialog or working page left to update.
    if (!m.working() || !pagesize_dialog())
        return;
    char *expanded = g_get_text_expand_textitem(text("hardcopy"));
    const std::string shown = expanded ? expanded : "";
    safe_free(expanded);
    if (shown.empty()) {
        empty_sheets();
        return;
    }
    if (m.state.pc_printing) {
        if (!device) {
            if (printer_to_hardcopyinfo(2, pagesize_dialog(), &device)) {
                show_name();
            } else {
                free_device();
                no_printer();
            }
        }
    } else {
        const std::string path = control_file_path(shown.c_str());
        // Both names are resolved before comparing, so a short name and its full path count as the
        // same file and device is kept.
        if (!(device && path == control_file_path(last_file.c_str()))) {
            last_file = shown;
            free_device();
            if (path.empty() || eg_hardcopyinfo(&device, path.c_str()) != 0 || !device) {
                free_device();
                empty_sheets();
                return;
            }
        }
    }
    // Tested again because no_printer may have loaded a control file in place of the printer, or
    // left no device at all.
    if (!device) {
        empty_sheets();
        return;
    }
    // Dots divided by dots per inch give the printable width in inches; a resolution of 0 gives 0
    // instead of a division by zero.
    const double across =
        device->DotsPerInchAcross != 0 ? device->MaximumDotsAcross / device->DotsPerInchAcross : 0;
    const double down =
        device->DotsPerInchDown != 0 ? device->MaximumDotsDown / device->DotsPerInchDown : 0;
    double W = 0, H = 0;
    m.page_get_size(&W, &H);
    char buf[64];
    // With 3000 dots at 300 per inch, across is 10, and a W of 25 shows 2.50 sheets. A device
    // width of 0 shows 0.00.
    snprintf(buf, sizeof buf, "%.2lf", across != 0 ? W / across : 0.0);
    pagesize_fields().set_text("hardcopy_x", buf);
    snprintf(buf, sizeof buf, "%.2lf", down != 0 ? H / down : 0.0);
    pagesize_fields().set_text("hardcopy_y", buf);
}

// The pointer stays owned here and is valid until the next change of mode, printer or file; it can
// be null.
const Hardcopyinfo *pagesize_device() {
    return device;
}
