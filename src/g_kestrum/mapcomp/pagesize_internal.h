#pragma once
// What the page set-up dialog's parts share: the model bound to the dialog's items, the item
// look-up, the preview and the print mode. GUI thread only.
#include "page_model.h"

#include "rovuzu/rovuzu.h"

#include <functional>
#include <string>

struct DestStruct;

PageModel &pagesize_model();
// The window the dialog shows (null: none).
DestStruct *pagesize_window();
PageFields &pagesize_fields();
// An item of the dialog by name (null without the dialog or the item).
vdialogItem *pagesize_item(const char *name);
// Item states by constraint mode, and the gate of 2-D windows (0: no current window).
void pagesize_mode_item_states(int mode);
void pagesize_enable_items(int on);
// A notice over the dialog with two labelled choices: answer(1 or 2), 0 when it was closed.
void pagesize_two_choice_notice(const std::string &text, const std::string &first,
                                const std::string &second, std::function<void(int)> answer);

// The preview in the dialog's "layout" view, whose class is registered before the dialog loads.
void pagesize_preview_register_class();
void pagesize_preview_setup(vdialog *dialog, vdialogItem *layout);
void pagesize_clear_preview();
void pagesize_draw_preview();
// Set when the preview could not show the thumbnail (a busy window or a running render).
bool pagesize_preview_waiting();

// The print mode: its set-up at the first opening (false when the hardcopy chooser cannot be
// made), its refresh from the preference at each later opening, the switch, the sheet counts
// and the current device description (null when none).
bool pagesize_print_setup();
void pagesize_print_refresh();
void pagesize_set_print_mode(int pc);
void pagesize_update_hardcopy_info();
const Hardcopyinfo *pagesize_device();
// A control file taken: kept in the preferences and the configuration (0 for a null name).
int pagesize_hardcopy_file_chosen(const char *file);
