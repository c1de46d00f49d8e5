#pragma once
// The Map Composition Attribute dialog: lists the objects selected on the current annotation
// canvas and shows and changes their attribute texts, or the INFO values of coverage features,
// and adds and deletes INFO fields. One dialog per process, built on first opening and kept.
// GUI thread only.
#include "rovuzu/rovuzu.h"

struct AnnotDataStruct;
struct DestStruct;
struct AnnotItemData;
struct ArcInfoField;

// Kinds of the dialog's rows.
enum AttribRowKind : int {
    ATTRIB_REGION = 1,
    ATTRIB_ARC_INFO = 2,
    ATTRIB_MAP_COMP = 3,
    ATTRIB_VECTOR = 4,
    ATTRIB_NO_ROW = 5
};

// One row of the object list; the three strings are the row's.
struct AttribRow {
    char *number;
    char *kind_name;
    char *value; // may be null
    vdomainObject *object;
    AnnotItemData *data;
    int kind;
};

// One row of the INFO field area.
struct InfoFieldRow {
    int feature_type; // 12 arc, 13 label point, 14 point
    int record;
    ArcInfoField *item;
    vtextitem *label;
    vtextitem *value;
};

// The dialog state, process-wide.
struct AttribDialogState {
    vdialog *dialog = nullptr;
    int showing = 0;
    vlistview *list = nullptr;
    vtextitem *text = nullptr;
    vfont *font = nullptr;
    AttribRow *rows = nullptr;
    int row_count = 0;
    int row_capacity = 0;
    int kind_counts[5] = {0, 0, 0, 0, 0}; // by kind 1 to 4
    int apply_all_kind = 0;
    // INFO field rows and their containers (children of attrib_arc_info).
    InfoFieldRow *info_rows = nullptr;
    int info_row_count = 0;
    vcontainer **info_containers = nullptr;
    int info_container_count = 0;
    // The delete panel's field list: rows of three owned strings, null-terminated.
    char ***field_rows = nullptr;
};
// The dialog's state (for the INFO field code and the test probe).
AttribDialogState &annot_attrib_state();

// The attribute dialog for the window's annotation.
void annot_attrib_open(DestStruct *window);
void annot_attrib_rebuild(int reason);
void annot_attrib_selection_changed(int flag);
void annot_attrib_set_sensitive(int has_content);
void annot_attrib_close();

// The kind of a canvas object's row in an annotation of the given kind (0 vector file,
// 1 regions, 2 coverage): 1 to 4, or 5 for none.
int annot_attrib_row_kind(int annotation_kind, int object_type);
// The capacity the row array needs before a row is added at `count` (8 for the first row; the
// old capacity doubled once the count reaches the capacity minus 2). The array holds two rows
// beyond its capacity.
int annot_attrib_grown_capacity(int count, int capacity);

// The item of the dialog with that name (null before the dialog is built).
vdialogItem *annot_attrib_item(const char *name);
// Enables or disables, shows or hides the attribute dialog's item of that name, when it has one.
void annot_attrib_enable(const char *name, bool on);
void annot_attrib_show(const char *name, bool on);
// Enables and shows the item of that name, or disables and hides it.
void annot_attrib_set_shown(const char *name, bool on);
void annot_attrib_show_selected();
void annot_attrib_command_run(int number);

// INFO field values in the dialog.
void annot_attrib_build_info_rows(AnnotDataStruct *state, vdomainObject *object, int record,
                                  int clear);
void annot_attrib_check_info_value(vdialogItem *value, vevent *event, int code);
void annot_attrib_reset_info_value(vtextitem *value, const InfoFieldRow *row);
// Stores the field rows into the feature of an ARC/INFO row; false when nothing was stored.
bool annot_attrib_apply_info_row(AttribRow *row, int index);
// The summary of an ARC/INFO row (owned string), or null.
char *annot_attrib_info_summary(vdomainObject *object, AnnotItemData *data);
// The record of a canvas object's coverage feature, or -1.
int annot_attrib_record_of(vdomainObject *object, AnnotItemData *data);

// INFO field editing.
void annot_attrib_fill_type_menu();
void annot_attrib_show_add_panel();
void annot_attrib_show_delete_panel();
void annot_attrib_fill_field_list(int flag);
void annot_attrib_add_field();
void annot_attrib_delete_field();
void annot_attrib_field_list_click(vdialogItem *list, vevent *event, int code);
