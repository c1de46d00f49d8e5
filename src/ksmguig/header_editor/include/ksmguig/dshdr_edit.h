#pragma once
// The dataset-header editor: one header at a time, edited in a header dialog and thirteen page
// dialogs whose rows write into an edit copy; page OK commits a page, page Cancel reverts it, and
// a save writes a backup of the header as read (".bak") before the header itself. GUI thread
// only.
#include "rovuzu/rovuzu.h"

struct DatasetHeader;

// Opens the editor on a dataset's header, or re-loads it while open (a name ending in ".alg" is
// not edited; a header that cannot be read gives a warning). 1 only when the library's resource
// file lacks one of the editor's dialogs ("Resource with name ksmguig.vr is missing\n" on the
// standard output channel), else 0.
int g_edit_dshdr(const char *name, int apply);
// 1 while the header dialog is open.
int g_dshdr_ed_is_open();
// The function called with the file name of a header the editor has just written (when the
// editor was opened with a nonzero apply flag); null switches it off. The name is the editor's.
using g_dshdr_apply_func = int (*)(char *file_name);
void g_dshdr_set_cached_dshdr_apply_func(g_dshdr_apply_func function);

// Binds every page to a header (the edit copy) and enables the page buttons by its content.
void setup_offsets(DatasetHeader *header);
// The notify of the NullCellValue row.
void null_cell_notify(vdialogItem *item, vevent *event, int code);

// The editor's dialogs by page (0 header, 1 raster, 2 vector, 3 FFT, 4 radar, 5 comment,
// 6 coordinate, 7 band, 8 extents, 9 FFT coordinate space, 10 registration, 11 warp coordinate
// space, 12 warp, 13 cell size), null before they are loaded; the header being edited (the edit
// copy) and the committed copy, null when no header is being edited; the changed flag.
vdialog *g_dshdr_ed_dialog(int page);
DatasetHeader *g_dshdr_ed_edit_copy();
DatasetHeader *g_dshdr_ed_committed_copy();
int g_dshdr_ed_changed();
