#pragma once
// The comment editor: one dialog per process that shows the comment of a block-format file
// (algorithm, formula, kernel, look-up table, dataset or vector header, hardcopy control file,
// legend rule, digitizer files), lets the user change it and writes it back. GUI thread only.
#include "rovuzu/rovuzu.h"

// Opens the editor on a file handled under a file chooser type (a change not yet saved in the
// previous file is asked about first): 0 when the file is shown or its type is not handled,
// 1 when the file could not be read (or the dialog is missing).
int g_comment_edit(const char *path, int type);
// 1 while the editor's dialog is open.
int g_comment_editor_is_open();
// Set by a program to hear of every algorithm comment written: (2, path, comment).
extern int (*notify_dests_of_comments_proc)(int kind, const char *path, const char *comment);
// The editor's dialog once loaded, else null.
vdialog *g_comment_editor_dialog();
