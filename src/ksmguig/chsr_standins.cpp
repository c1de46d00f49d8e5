// Stand-ins for the dialogs the file chooser reaches that are not built yet: the Information
// dialog and the dynamic-link chooser. The file chooser's Info... button stays disabled while
// these say the dialog is missing; the work that builds each dialog replaces its stand-in here.
#include "chsr_internal.h"

namespace ksmguig {

bool chsr_information_dialog_available() {
    return false;
}

void chsr_dlink_keep_open() {}

} // namespace ksmguig

int g_show_info_is_open() {
    return 0;
}

int g_show_info_from_name(const char *, int) {
    return 0;
}

void g_dlink_chsr_close() {}
