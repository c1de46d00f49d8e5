#pragma once
// What the save-as dialog shows its tests and probe.
#include "rovuzu/rovuzu.h"

namespace ksmguig {
// The dialog while it is set up or open, else null.
vdialog *saveas_dialog();
} // namespace ksmguig
