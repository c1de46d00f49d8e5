#pragma once
// What the choosers show their tests and probe.
#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

namespace ksmguig {
// Band numbers (any order) as a band list: runs of consecutive numbers as "first-last", others
// alone, joined by commas ("1-3,5,7-8"); empty for no numbers.
std::string band_list_text(std::vector<int> bands);
// The band chooser's dialog while it exists, else null.
vdialog *band_chooser_dialog();
} // namespace ksmguig

namespace ksmguig {
// The datum, projection and combined choosers' dialogs (0, 1, 2) once loaded, else null.
vdialog *geo_chooser_dialog(int which);
} // namespace ksmguig

namespace ksmguig {
// Whether the symbol chooser shows and inserts a character code (its low byte): Latin-1's
// printable characters, 0x20 to 0x7e and 0xa0 to 0xff.
bool symbol_printable(int code);
} // namespace ksmguig

namespace ksmguig {
// The font chooser's help window once loaded, else null.
vdialog *font_chooser_help_dialog();
} // namespace ksmguig

namespace ksmguig {
// The class editor's main dialog (0) and auto-generate dialog (1) while they exist, else null.
vdialog *classedit_dialog(int which);
} // namespace ksmguig
