#pragma once
// What the file chooser's modules share: the record operations, the chooser types and the
// dialog. GUI thread only.
#include "chsr_rules.h"
#include "rovuzu/rovuzu.h"

#include <string>

namespace ksmguig {

// --- chooser types ----------------------------------------------------------------------------
// Sets the record's open mode, directory flag, start directories and first filter for its type;
// false for a type outside 0 to 41.
bool chsr_type_setup(g_chsr_info *record);
// The further filters of types 10, 11 and 12 (the raster translators among them).
void chsr_type_further_filters(g_chsr_info *record);
// Types whose filter is remembered: the stored one is applied at creation.
void chsr_apply_remembered_filter(g_chsr_info *record);
// Stores the record's current filter for its type (types that remember theirs only).
void chsr_remember_filter(const g_chsr_info *record);
// Takes the start directories again where the type asks for it (at each opening).
void chsr_refresh_start_directories(g_chsr_info *record);

// --- the dialog -------------------------------------------------------------------------------
// The record the dialog serves, and the dialog (null before it exists).
g_chsr_info *chsr_served();
vfilechsr *chsr_dialog();
bool chsr_is_shown();
void chsr_clear_shown();
// Points the dialog at a file name (selected) or into a directory.
void chsr_point_at(const char *file_name, const char *directory);
// Lays the button area out again for the served record.
void chsr_layout_buttons();
void chsr_save_rect();
// The file acceptance and the URL acceptance of the dialog: 1 accepted, 0 refused.
int chsr_accept_file(g_chsr_info *record, const char *path, int layer_only);
int chsr_accept_url(g_chsr_info *record, const char *url, int layer_only);
// The name field resolved: false when it gives no path (a directory is entered when asked).
bool chsr_resolve_name_field(bool enter_directories, std::string *path);
// The dialog's name field and buttons (for the tests).
vtextitem *chsr_name_field();
enum class ChsrButton { Ok, Apply, Cancel, Info, Comments, OkOnly, ApplyOnly };
vbutton *chsr_button(ChsrButton which);
vlistview *chsr_list();
vmenu *chsr_menu(bool url_history);
// Rows the "Files of Type:" list shows at once.
int chsr_files_of_type_rows();
// Forgets the served record (it is being freed).
void chsr_forget_served(g_chsr_info *record);
// Keeps the current dynamic-link chooser through the next g_dlink_chsr_close (the file chooser
// opening for a batch script).
void chsr_dlink_keep_open();

} // namespace ksmguig
