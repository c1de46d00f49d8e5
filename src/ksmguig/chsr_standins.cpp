// Stand-in for the dialog the file chooser reaches that is not built yet: the Information
// dialog. The file chooser's Info... button stays disabled while this says the dialog is
// missing; the work that builds it replaces the stand-in here.
#include "chsr_internal.h"

namespace ksmguig {

bool chsr_information_dialog_available() {
    return false;
}

} // namespace ksmguig

int g_show_info_is_open() {
    return 0;
}

int g_show_info_from_name(const char *, int) {
    return 0;
}
