#pragma once
// The probe's steps for the text style and map-composition save-as windows:
//   textdlg-add text|vtext <x> <y> <size> <contents>
//                            adds a text (size in points) or variable text (height in map
//                            units) at map position x, y to the current annotation; "\n" in the
//                            contents starts a new line; prints "textdlg-add: item <result>"
//   textdlg-open             fills the text style window as a selection of the editor does
//                            (from the current object)
//   textdlg-dump             prints "textdlg: open|closed|none", whether it applies
//                            ("textdlg: applies 0|1") and each item ("textdlg: <item>
//                            enabled|disabled [on|off] [entry <n>] '<text>'")
//   textdlg-type <item> <text>
//                            the window gets the keyboard focus, the text is typed into the
//                            item and the edit ends (for text_contents: the text changes;
//                            "\n" starts a new line)
//   textdlg-choose <item> <value>
//                            the user picks an entry of an option menu or sets a toggle
//   textdlg-symbol <hex>     the symbol chooser inserts that Latin-1 character at the end of the
//                            contents
//   textdlg-font <name>      the font chooser answers with the name
//   textdlg-enable 0|1       the palette made inactive or active for the current annotation
//   textdlg-object <index>   prints a canvas object's text attributes ("text-object: type <t>
//                            size <points> rotation <r> just <j> font '<f>' colour <r> <g> <b>
//                            page <p> lines '<l1>|<l2>...'"), or its colour for other objects
//   savedlg-open             opens the save-as window as the palette's Save As does
//   savedlg-editor <kind> <name>|-
//                            gives the current annotation that kind and file name (- none)
//   savedlg-dump             prints "savedlg: open|closed|none", the mode buttons
//                            ("savedlg: mode ksvec|region|arc on|off enabled|disabled"), the
//                            name shown ("savedlg: name '<text>'") and the pending name
//                            ("savedlg: pending '<text>'" or "savedlg: pending none")
#include <sstream>
#include <string>

struct vdialog;

// The two windows by resource name (null when not made).
vdialog *textdlg_probe_dialog(const std::string &name);
// Runs a step of the list; false for any other step.
bool textdlg_probe_step(const std::string &step, std::istringstream &words);
