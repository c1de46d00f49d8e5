#pragma once
// The shared file chooser. A caller describes one use of it with a chooser information record:
// the chooser type (0 to 41, in open and save pairs: even types open existing files, odd types
// name files to be written), the title, the file name, the file-type filters and the notify
// function that receives the chosen name. The record is usually tied to a text item that shows
// the name (a name typed there is resolved and handed to the notify as if chosen in the dialog)
// and to a button that opens the chooser. One chooser dialog serves the whole process, for the
// record it was last opened for. GUI thread only.
//
// Chooser types: 0/1 any file and 36/37 the same, 2/3 algorithms, 4/5 formulae, 6/7 kernels,
// 8/9 look-up tables, 10 datasets of any readable kind (open only), 11 an algorithm, dataset,
// virtual dataset or a translated format (save only), 12/13 raster datasets, 14/15 vector maps,
// 16/17 hardcopy control files, 18/19 sensor types, 20/21 PostScript, 22/23 statistics, 24/25 map
// objects, 26/27 legend definitions, 28/29 symbols, 30/31 digitizer types, 32/33 digitizer
// configurations, 34/35 digitizer sessions, 38/39 directories, 40/41 Arc/Info images.
#include "rovuzu/vbase.h"

struct vtextitem;
struct vbutton;
struct vfsDir;
struct g_chsr_info;

// Receives an accepted name (an absolute path without trailing separators, or a URL) and the
// layer-only flag (1 for the "this layer only" buttons); a non-zero result accepts the name.
// A cancel notify is called as (record, null, client data, 0).
using g_chsr_notify = int (*)(g_chsr_info *record, const char *name, void *client_data,
                              int layer_only);

// One entry of the "Files of Type:" list: extensions with their leading "." (".kss"), or the
// special "*.*" (every file) and ".all files" (every extension of every entry).
struct g_chsr_ext {
    char **extensions; // ended by a null entry
    char *description; // ends with one space
    g_chsr_ext *next;
};

struct g_chsr_info {
    int type;
    char *title;               // "$$BATCH::" or "$$PTEXTRACT::" removed
    char *file_name;           // absolute path or URL, or null
    char **current_extensions; // the selected filter's, ended by a null entry
    char *current_description;
    g_chsr_ext *filters;
    char *start_directories; // ";"-separated, or null
    unsigned char open_mode;
    unsigned char batch;
    unsigned char point_extractor; // the filters are point-extractor descriptions
    unsigned char modal;
    unsigned char directory_chooser;
    unsigned char extra_buttons; // "OK this layer only" and "Apply this layer only"
    unsigned char ignore_name_clash;
    g_chsr_notify notify;
    g_chsr_notify cancel_notify;
    void *client_data;
    vtextitem *name_item;
    vwindow *parent;
    char *dataset_name;
    void *listing; // the library's own: extension sets of the listing rule
};

// A new record, or null for a null notify (silently) or an unknown type ("Unrecognized chooser
// type"). A relative file name is not taken.
g_chsr_info *g_chsr_create_info(int type, const char *title, const char *file_name,
                                g_chsr_notify notify, void *client_data);
void g_chsr_free_info(g_chsr_info *record);
// Ties the record to a text item that shows the name (and accepts typed names) and to a button
// that opens the chooser; either may be null.
void g_chsr_set_gui(g_chsr_info *record, vtextitem *name_item, vbutton *button);
void g_chsr_set_cancel(g_chsr_info *record, g_chsr_notify cancel_notify);
void g_chsr_reset_chsr_notify_function(g_chsr_info *record, g_chsr_notify notify);
void g_chsr_set_ignore_name_clash(g_chsr_info *record, int flag);
void g_chsr_set_modal(g_chsr_info *record, int flag);
void g_chsr_add_buttons(g_chsr_info *record);
void g_chsr_set_parent(g_chsr_info *record, vwindow *parent);
const char *g_chsr_get_fn(const g_chsr_info *record);
// Sets the file name: null or empty clears it; a relative name is ignored.
void g_chsr_set_fn(g_chsr_info *record, const char *name);
// Adds filters: pairs of an extension string (".tiff;.tif" names two) and a description, ended
// by a null or empty extension.
void g_chsr_add_extents(g_chsr_info *record, ...);
// Adds the filter and selects it (the extension string as given); remembered for the type.
void g_chsr_set_current_extent(g_chsr_info *record, const char *extension, const char *description);
const char *g_chsr_get_ext(const g_chsr_info *record);
const char *g_chsr_get_ext_description(const g_chsr_info *record);
void g_chsr_set_dshdr(g_chsr_info *record, const char *dataset_name);
const char *g_chsr_get_dshdr(const g_chsr_info *record);
// 1 when the name selected in the dialog is the record's dataset name.
int g_chsr_dshdr_is_set(g_chsr_info *record);

// The shared dialog.
void g_chsr_open(g_chsr_info *record);
void g_chsr_close();
vdialog *g_chsr_get_chsr();              // while shown, else null
g_chsr_info *g_chsr_get_info();          // the record it serves while shown, else null
void g_chsr_set_prefer_native(int flag); // kept; the chooser is always the library's own
void g_filechsr_create();
// Removes the dialog's apply handler (OK and Apply then reach no notify); 0 puts it back.
void g_chsr_disable_apply(int flag);
vfsDir *g_chsr_vfsOpenDir(const char *path);

namespace ksmguig {
// The dataset information dialog and the comment editor, which the dialog's Information and
// Comments buttons open: they stand on the choosers, and name themselves here as the library is
// loaded.
struct ChsrHeaderTools {
    int (*show_info_from_name)(const char *name, int apply) = nullptr;
    int (*show_info_is_open)() = nullptr;
    int (*comment_edit)(const char *path, int type) = nullptr;
    int (*comment_editor_is_open)() = nullptr;
};
ChsrHeaderTools &chsr_header_tools();
} // namespace ksmguig
