// The hardcopy information request of batch scripts, on the GUI thread.
#include "be_gui_text.h"
#include "be_values.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/hardcopy.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/printing.h"
#include "ksmguig/prefs.h"
#include "ksmguig/printer_setup.h"

#include <climits>
#include <cstring>

namespace {

Hardcopyinfo *kept = nullptr;

Hardcopyinfo *current_printer() {
    const char *queue = g_win32_printer_name();
    if (!queue || !*queue || !g_win32_printer_dc())
        return nullptr;
    return be_printer_hardcopyinfo(queue, g_win32_printer_desc());
}

} // namespace

Hardcopyinfo *be_printer_hardcopyinfo(const char *queue, const char *description) {
    KsmPrinterCaps caps{};
    if (!queue || !ksm_printer_capabilities(queue, &caps))
        return nullptr;
    Hardcopyinfo *info = nullptr;
    if (ea_hardcopyinfo(&info) != 0 || !info)
        return nullptr;
    info->Name = strsave(description && *description ? description : queue);
    info->Comments = strsave(queue);
    info->DotsPerInchAcross = caps.dpi_across;
    info->DotsPerInchDown = caps.dpi_down;
    info->MaximumDotsAcross = caps.width_dots;
    info->MaximumDotsDown = caps.height_dots;
    info->gamma = Gamma{1.0, 1.0, 1.0};
    info->BackGroundColour = RGBcolour{65535, 65535, 65535};
    return info;
}

void be_hardcopy_request() {
    if (Hardcopyinfo *info = be_hardcopy_request_build()) {
        BePayload value{};
        value.object = info;
        be_var_set("BE_HARDCOPY_INFO", BE_HARDCOPY, value);
    }
}

Hardcopyinfo *be_hardcopy_request_build() {
    be_hardcopy_request_release();
    const int pc = g_load_int_app_pref("Default PC Printing Flag", 1, "g_kestrum");
    char *control =
        pc ? nullptr
           : g_load_string_app_pref("Default Hardcopy Control File", nullptr, "g_kestrum");
    char directory[PATH_MAX] = "";
    if (!pc && KSM_get_hardcopy_dir(directory) != 0)
        directory[0] = '\0';
    kept =
        be_hardcopy_info_build(pc, &current_printer, control, directory[0] ? directory : nullptr);
    safe_free(control);
    return kept;
}

void be_hardcopy_request_release() {
    if (kept)
        ef_hardcopyinfo(kept);
    kept = nullptr;
}
