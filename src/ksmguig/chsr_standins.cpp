// Stand-ins for the dataset-header editor, which the Information dialog reaches and which is not
// built yet: the edit button stays disabled while the editor is not available. The work that
// builds the editor replaces these.
#include "chsr_internal.h"

namespace ksmguig {

bool info_header_editor_available() {
    return false;
}

bool info_header_editor_is_open() {
    return false;
}

void info_edit_header(const char *, int) {}

void info_close_header_editor() {}

} // namespace ksmguig
