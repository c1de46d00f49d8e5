#pragma once
// The probe's steps for the style and extents dialogs of the annotation editor:
//   annot-style-open line|point|extent [<type>|none]
//                            opens a dialog as the editor does: the line or point dialog for
//                            the current object (none: for a new object of the type), the
//                            extents dialog as "Edit Object Extents" does
//   annot-style-dump line|point|extent
//                            prints the dialog ("style: open|closed|none <title>") and each item
//                            ("style: <item> <kind> enabled|disabled [on|off] [row <n>] '<text>'")
//   annot-style-enable line|point 0|1
//                            the dialog's items enabled for the current annotation, or disabled,
//                            as the palette does when the annotation becomes active or inactive
//   annot-list <item> <row>  chooses a row of a list of an open style dialog (or an entry of an
//                            option menu) as the user clicks it
//   annot-colour <r> <g> <b> the open colour chooser answers with that colour (0 to 65535)
//   annot-items <dialog> <ppm>  (a file name holding blanks in double quotes)
//                            writes the dialog's picture as a binary PPM and prints each named
//                            item's rectangle in it ("item: <name> <x> <y> <w> <h>", y down)
//   pattern-rows             each fill pattern's eight rows ("pattern: <n> r0 .. r7"), top first
//   pen-dashes               each pen's dashes ("pen: <n> <count> d0 .. d5")
//   annot-focus <dialog>     makes the dialog the window with the keyboard focus
//   annot-window-state <dialog> 1|0
//                            the dialog hears that the user iconified (1) or restored (0) it
//   annot-config <path>      reads the configuration file as the program's configuration and
//                            tells the extents dialog ("annot-config: <result>")
#include <sstream>
#include <string>

struct vdialog;
struct vdialogItem;

// The style dialogs by resource name (null when not made).
vdialog *annot_styles_probe_dialog(const std::string &name);
// An item of an open style dialog, or null.
vdialogItem *annot_styles_probe_item(const std::string &name);
// Runs a step of the list; false for any other step.
bool annot_styles_probe_step(const std::string &step, std::istringstream &words);
