#pragma once
// The ARC/INFO coverage chooser (modes 0 read, 1 write) and the ARC/PLOT chooser (modes 2 read,
// 3 write): a workspace, one of its coverages and a third field (a line width in points, or
// ARC/PLOT commands), handed to the caller's notify as an ARC/INFO coverage name string
// ("dir=<absolute workspace>|<coverage>|<line width>", or "<workspace>|<coverage>|<COMMANDS>").
// One dialog of each kind per process, shared by every record. GUI thread only.
#include "rovuzu/rovuzu.h"

struct g_chsr_info;
struct g_arc_chsr_info;
struct ArcWorkspace;

// The name string is the notify's to free; null when a part was missing, and for the cancel
// notify.
using g_arc_chsr_notify = void (*)(g_arc_chsr_info *record, char *fspec, void *client_data);

struct g_arc_chsr_info {
    int mode;
    int open_mode;        // 1 for modes 0 and 2
    int single_precision; // after "Single"
    char *fspec;
    vbutton *button;
    vtextitem *text_item;
    void *client_data;
    g_arc_chsr_notify notify;
    g_arc_chsr_notify cancel_notify;
    char **workspace; // the chooser's state, once opened
    char **cover;
    ArcWorkspace **ws_handle;
    vdialog **dialog; // null until the record's chooser was opened
    int dbf;          // after "DBF"
};

g_arc_chsr_info *g_arc_chsr_create_info(int mode, const char *name, g_arc_chsr_notify notify,
                                        void *client_data);
void g_arc_chsr_set_gui(g_arc_chsr_info *record, vtextitem *text_item, vbutton *button);
void g_arc_chsr_set_fn(g_arc_chsr_info *record, const char *name);
void g_arc_chsr_set_cancel(g_arc_chsr_info *record, g_arc_chsr_notify cancel_notify);
void g_arc_chsr_open(g_arc_chsr_info *record);
void g_arc_chsr_free_info(g_arc_chsr_info *record);
void g_arc_close_chooser();
vdialog *g_arcchooser_get_dialog();
vdialog *g_arcplot_chooser_get_dialog();
int g_arc_info_chsr(g_arc_chsr_info *record);
int g_arc_plot_chsr(g_arc_chsr_info *record);
void g_arc_init_cover(g_arc_chsr_info *record, const char *workspace, const char *cover);
void g_arc_set_size_from_cover(g_arc_chsr_info *record, int index);
// The workspace file chooser's notify (its client data is the record): 1 accepted, 0 refused.
int g_arc_workspace_chooser(g_chsr_info *chooser, const char *path, void *client_data,
                            int layer_only);
