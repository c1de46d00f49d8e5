#pragma once
// Percentage gauges, the value and line/cell/band entry dialogs, and progress dialogs. GUI thread
// only; the dialogs hand their answers to callbacks and never block.
#include "rovuzu/rovuzu.h"

// --- gauges: a container turned into a copy of "gauge_cont" of the dictionary "gauge_dict",
// whose item "gauge_box" shows the percentage --------------------------------------------------
int g_gauge_create(vcontainer *container); // 1, or 0 without the template or the container
void g_gauge_update(vcontainer *container, unsigned percent);      // coarse: steps of 10 or less
                                                                   // between 0 and 100 not drawn
void g_gauge_update_fine(vcontainer *container, unsigned percent); // every change drawn
// The image a gauge box draws (null for any other item); for tests and screenshots.
vimage *g_gauge_box_image(vdialogItem *box);
// How many times the gauge box was drawn into.
int g_gauge_box_draw_count(vdialogItem *box);

// --- entry dialogs ------------------------------------------------------------------------------
// Lines, cells and bands typed (-1 for an empty field), accepted 1 on OK; on Cancel or close -1
// each and 0. A non-zero result closes the dialog.
using g_getlcb_callback = int (*)(vdialog *dialog, int lines, int cells, int bands, int accepted);
void g_getlcb(vwindow *parent, g_getlcb_callback callback);
// The text typed (valid during the call) and 1 on OK (a non-zero result closes the dialog); null
// and 0 on Cancel or close (the dialog closes).
using g_getval_callback = int (*)(vdialog *dialog, const char *text, int accepted, void *data);
void g_getval_with_default(vwindow *parent, const char *prompt, const char *default_text,
                           g_getval_callback callback, void *data);
// The two dialogs once made (null before their first use).
vdialog *g_getlcb_dialog();
vdialog *g_getval_dialog();

// --- progress dialogs: the handle is the dialog itself ------------------------------------------
struct g_progress_info {
    vcontainer *gauge;        // "progress_gauge"
    vcontainer *second_gauge; // always null
    vtextitem *text;          // "status_text" of the text form, else null
    vtextitem *selection;     // the view whose selection places insertions (the text form)
    void *data;               // the caller's, never freed here
};
vdialog *g_progress_create(const char *message, int with_text);
vdialog *g_progress_create_close_only(const char *message, int with_text);
void g_progress_open(vdialog *dialog);
void g_progress_open3D(vwindow *parent, vdialog *dialog);
void g_progress_update(vdialog *dialog, unsigned percent);
void g_progress_update3D(vdialog *dialog, unsigned percent, unsigned second_percent);
void g_progress_set_label(vdialog *dialog, const char *text);
void g_progress_append_text(vdialog *dialog, const char *text);
void g_set_progress_stop_notify(vdialog *dialog, vdialogItemNotify notify);
// While a job runs its Stop works and its Close does not; once it has ended, the other way round,
// so that the window with the job's report can be put away.
void g_progress_set_running(vdialog *dialog, int running);
void g_progress_destroy(vdialog *dialog);
void g_progress_set_data(vdialog *dialog, void *data);
void *g_progress_get_data(vdialog *dialog);
// The gauge box of a progress dialog (null without one).
vdialogItem *g_progress_gauge_box(vdialog *dialog);
