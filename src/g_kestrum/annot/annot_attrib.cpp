// The Map Composition Attribute dialog: its shell, the object list, the commands and the
// attribute texts of vector objects and regions.
#include "annot_attrib.h"

#include "annot_items.h"
#include "annot_state.h"
#include "notify.h"
#include "records.h"

#include "kestrum/platform/memory.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/message_window.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"
#include "ksmguig/widgets.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The one state behind the whole dialog: its items, the rows of the list and the count of each
// kind. annot_attrib_rebuild fills the rows from the current selection, annot_attrib_show_selected
// presents the selected one, and apply_row writes the edited text back. Rebuilding, showing a row
// and changing the layout all do nothing unless the showing flag is set, so it has to be set
// before any of them is called.
AttribDialogState g_state;
// Made once by build and kept, because container_resize needs it to reach the inherited method.
vclass *scontainer_class = nullptr;

// Indexed by row kind. The first slot has no name, and annot_attrib_rebuild adds rows only for
// kinds from ATTRIB_REGION to ATTRIB_VECTOR.
constexpr const char *kKindNames[5] = {nullptr, "REGION", "ARC/INFO", "MAP/COMP", "VECTOR"};

void set_editable(bool on) {
    if (g_state.text)
        vtextitemSetEditable(g_state.text, on);
}

// Null text is shown as empty, and the selection is set to the very start of the text.
void set_text(const char *text) {
    if (!g_state.text)
        return;
    vtextitemSetText(g_state.text, text ? text : "");
    vtextitemSetSelection(g_state.text, 0, 0);
}

// The list's answer is checked against the rows held here, so a result other than -1 is a valid
// index into them.
int selected_row() {
    if (!g_state.list)
        return -1;
    const int r = vlistviewGetSelectedRow(g_state.list);
    return r >= 0 && r < g_state.row_count ? r : -1;
}

// A row owns its three strings, while object and data are only borrowed and are not freed. The
// kind counts are cleared too, because add_row counts up from whatever is there.
void free_rows() {
    for (int i = 0; i < g_state.row_count; i++) {
        safe_free(g_state.rows[i].number);
        safe_free(g_state.rows[i].kind_name);
        safe_free(g_state.rows[i].value);
    }
    safe_free(g_state.rows);
    g_state.rows = nullptr;
    g_state.row_count = g_state.row_capacity = 0;
    for (int &c : g_state.kind_counts)
        c = 0;
}

// The result belongs to the row and is later given to safe_free, so each branch must return a
// separate allocated string, or null when there is no text.
char *row_value(vdomainObject *object, AnnotItemData *data, int kind) {
    if (!annot_current())
        return nullptr;
    if (kind == ATTRIB_ARC_INFO)
        return annot_attrib_info_summary(object, data);
    return data && data->object && data->object->attrib ? strsave(data->object->attrib) : nullptr;
}

void add_row(const char *kind_name, vdomainObject *object, AnnotItemData *data, int kind) {
    AttribDialogState &d = g_state;
    const int capacity = annot_attrib_grown_capacity(d.row_count, d.row_capacity);
    if (capacity != d.row_capacity) {
        // Room for two rows beyond the capacity.
        d.rows = static_cast<AttribRow *>(
            realloc_or_die(d.rows, sizeof(AttribRow) * static_cast<size_t>(capacity + 2)));
        d.row_capacity = capacity;
    }
    // Taken only after the array has grown, since growing may move it and leave an earlier
    // reference dangling.
    AttribRow &r = d.rows[d.row_count];
    // The shown number counts from 1. Sixteen characters hold any 32-bit int with its sign and
    // terminator.
    char number[16];
    snprintf(number, sizeof number, "%d", d.row_count + 1);
    r.number = strsave(number);
    r.kind_name = strsave(kind_name);
    r.object = object;
    r.data = data;
    r.kind = kind;
    r.value = row_value(object, data, kind);
    vlistviewInsertRow(d.list, d.row_count);
    vlistviewSetCellText(d.list, d.row_count, 0, r.number);
    vlistviewSetCellText(d.list, d.row_count, 1, r.kind_name);
    vlistviewSetCellText(d.list, d.row_count, 2, r.value ? r.value : "");
    // Raised last, because until here the count is the index of the new row in both the array and
    // the list.
    d.row_count++;
    // These counts supply the figures in the question apply_all asks.
    d.kind_counts[kind]++;
}

// Writes the edited text to one row's object. Regions and vector objects take it from the text
// field, and arc info rows are passed on to annot_attrib_apply_info_row. Map composition rows fall
// to the default and are never changed.
void apply_row(int index) {
    AttribRow &r = g_state.rows[index];
    switch (r.kind) {
    case ATTRIB_REGION:
    case ATTRIB_VECTOR: {
        char *value = strsave(g_state.text ? vtextitemGetText(g_state.text) : "");
        annot_attrib_set_object_text(r.object, r.data, r.kind, value);
        vlistviewSetCellText(g_state.list, index, 2, value);
        // The old text is freed only after the cell has been given the new one, so the cell cannot
        // be left on freed memory even if the list keeps the pointer it is given.
        safe_free(r.value);
        r.value = value;
        break;
    }
    case ATTRIB_ARC_INFO:
        annot_attrib_apply_info_row(&r, index);
        break;
    default:
        break;
    }
}

// The selected row of the showing dialog, or -1 (the text is cleared when no row is selected).
int shown_row() {
    if (!g_state.showing)
        return -1;
    const int row = selected_row();
    if (row < 0)
        set_text("");
    return row;
}

void apply() {
    const int row = shown_row();
    if (row < 0)
        return;
    apply_row(row);
    // The notice carries 2, which is also the reason for which annot_attrib_rebuild does nothing.
    notify_change(CHANGE_ANNOTATION, reinterpret_cast<void *>(static_cast<intptr_t>(2)));
}

void apply_all_answer(int yes, void *) {
    if (!yes)
        return;
    // Works on the rows present when the answer arrives, picking them by the remembered kind. Each
    // gets what the dialog's fields hold at that moment.
    for (int i = 0; i < g_state.row_count; i++)
        if (g_state.rows[i].kind == g_state.apply_all_kind)
            apply_row(i);
    annot_attrib_rebuild(0);
}

void apply_all() {
    const int row = shown_row();
    if (row < 0)
        return;
    const int kind = g_state.rows[row].kind;
    // Kept in the state because the answer comes through a callback that is given no data of its
    // own.
    g_state.apply_all_kind = kind;
    const char *question_format =
        kind == ATTRIB_REGION
            ? "This action will update the attributes for all %d selected regions.\n\nThe %d "
              "other objects will not be effected.\n\nDo you wish to proceed?"
        : kind == ATTRIB_ARC_INFO
            ? "This action will update the attributes for all %d selected arc info objects.\n\nThe "
              "%d other objects will not be effected.\n\nDo you wish to proceed?"
        : kind == ATTRIB_VECTOR
            ? "This action will update the attributes for all %d selected vector objects.\n\nThe "
              "%d other objects will not be effected.\n\nDo you wish to proceed?"
            : nullptr;
    // Map composition rows have no question, so they cannot be applied to all.
    if (!question_format)
        return;
    // With seven rows, three of them regions, the question names 3 regions and 4 other objects.
    const int same = g_state.kind_counts[kind];
    char question[320];
    snprintf(question, sizeof question, question_format, same, g_state.row_count - same);
    g_getyn(g_state.dialog, question, &apply_all_answer, nullptr);
}

int command(vcommand *cmd, vobject *) {
    annot_attrib_command_run(vcommandGetSelector(cmd));
    return 1;
}

// Clearing the showing flag stops further rebuilds until the dialog is opened again. The window
// argument is unused, which is why window_event can pass null.
vbool close_hook(vwindow *) {
    if (g_state.dialog)
        vdialogClose(g_state.dialog);
    g_state.showing = 0;
    return 0;
}

void window_event(vdialog *, vevent *e) {
    if (!e)
        return;
    if (e->type == veventWINDOW_CLOSED) {
        close_hook(nullptr);
    } else if (e->type == veventWINDOW_STATE) {
        // State 1 counts as not showing. Any other state turns showing on again and rebuilds,
        // because selection changes in the meantime were skipped.
        if (e->state == 1) {
            g_state.showing = 0;
        } else {
            g_state.showing = 1;
            annot_attrib_rebuild(0);
        }
    }
}

int ignore_client_event(vevent *) {
    return 1;
}

// Lets the inherited method set the rectangle first, then posts a client event. The event carries
// no work, since its handler only returns 1; what matters is that it passes through the event
// queue after the resize.
void container_resize(vobject *o, const vrect *r) {
    vclassSuper<vobjectRectMethod>(scontainer_class, vobjectSET_RECT)(o, r);
    if (vevent *ev = veventCreateClient()) {
        veventSetHandler(ev, &ignore_client_event);
        veventPost(ev);
    } else {
        g_thread_pop_warning(nullptr, "%s", "Unable to post annotation client event");
    }
}

// Rounds a 16.16 fixed-point width to the nearest pixel by adding one half before the shift:
// 0x28000, or 2.5, gives 3, and 0x24000, or 2.25, gives 2.
int pixels(long fixed) {
    return static_cast<int>((fixed + 0x8000) >> 16);
}

// Loads the dialog and connects its items, commands and hooks. The caller must have set the
// showing flag, or the annot_attrib_set_sensitive call below does nothing. Returns false only if
// the dialog cannot be loaded.
bool build() {
    g_scont_init();
    // Spawned once, so a second attempt after a failed load uses the same class again.
    if (!scontainer_class) {
        scontainer_class = vclassSpawn(g_split_containerGetDefaultClass());
        vclassSet(scontainer_class, vobjectSET_RECT, &container_resize);
        vclassSetName(scontainer_class, "annot_attrib_scontainer");
    }
    vdialog *d = g_dialog_plus("annot_attrib_dialog", __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(nullptr, "%s",
                      "Error encountered trying to load the dialog from the resource file.\n");
        return false;
    }
    // Stored before anything else is done, because annot_attrib_item finds nothing until the state
    // has its dialog.
    g_state.dialog = d;
    annot_attrib_fill_type_menu();
    g_window_place(d, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    g_set_icon(d, "Attrib", 0);
    g_show_raised(d);
    vwindowSetTitle(d, "Map Composition Attribute");
    // An item that is missing or of another type gives null here, and the code using the list or
    // the text tests for that.
    g_state.list = dynamic_cast<vlistview *>(annot_attrib_item("attrib_list"));
    g_state.text = dynamic_cast<vtextitem *>(annot_attrib_item("attrib_text"));
    if (vdialogItem *fields = annot_attrib_item("attrib_info_del_list"))
        vdialogItemSetNotify(fields, &annot_attrib_field_list_click);
    if (g_state.list) {
        g_state.font = vdialogItemGetFont(g_state.list);
        vlistviewSetDimensions(g_state.list, 0, 3);
        if (g_state.font) {
            // The number and kind columns are sized from sample strings in the list's own font,
            // plus 8 pixels. The value column gets its width in annot_attrib_rebuild.
            vlistviewSetColumnWidth(g_state.list, 0,
                                    pixels(vfontSizedStringWidth(g_state.font, "9999")) + 8);
            vlistviewSetColumnWidth(g_state.list, 1,
                                    pixels(vfontSizedStringWidth(g_state.font, "XXXXXXXX")) + 8);
        }
    }
    annot_attrib_set_sensitive(1);
    static vname names[12];
    // The position in this array is the command number that annot_attrib_command_run switches on,
    // so reordering the names would change what the buttons do. "attrib_text", number 5, has no
    // case there and is ignored.
    static const char *const items[12] = {
        "attrib_cancel",  "attrib_apply",    "attrib_apply_all",      "attrib_revert",
        "attrib_list",    "attrib_text",     "attrib_help",           "attrib_col_add",
        "attrib_col_del", "attrib_col_show", "attrib_info_add_field", "attrib_info_del_field"};
    static const int keys[12] = {'c', 'a', 'y', 'r', 'l', 't', 'h', 0, 0, 0, 0, 0};
    // Static like the names it points to, with a thirteenth entry for the null terminator.
    static g_command_entry table[13];
    for (int i = 0; i < 12; i++) {
        names[i] = vnameInternGlobal(items[i]);
        table[i] = {&names[i], static_cast<short>(i), keys[i]};
    }
    table[12] = {nullptr, 0, 0};
    g_create_dialog_command_space(d, table, &command);
    vdialogSetNotify(d, &window_event);
    vwindowSetCloseHook(d, &close_hook);
    return true;
}

} // namespace

AttribDialogState &annot_attrib_state() {
    return g_state;
}

// The annotation kind decides before the object type does: in kind 1 even a VOBJ_MAP_BOX is a
// region. In the remaining kinds, map boxes and map polygons are map composition rows and the rest
// are vector rows. Types above 16 get no row in any kind.
int annot_attrib_row_kind(int annotation_kind, int type) {
    if (type > 16)
        return ATTRIB_NO_ROW;
    if (annotation_kind == 1)
        return ATTRIB_REGION;
    if (annotation_kind == 2)
        return ATTRIB_ARC_INFO;
    return type == VOBJ_MAP_BOX || type == VOBJ_MAP_POLYGON ? ATTRIB_MAP_COMP : ATTRIB_VECTOR;
}

// Starts at 8 and doubles once the count is within two of the capacity: 5 rows of 8 stay at 8, and
// 6 rows give 16.
int annot_attrib_grown_capacity(int count, int capacity) {
    if (capacity == 0)
        return 8;
    return count >= capacity - 2 ? capacity * 2 : capacity;
}

vdialogItem *annot_attrib_item(const char *name) {
    return g_state.dialog ? g_item_recurse_plus(g_state.dialog, name, __FILE__, __LINE__) : nullptr;
}

void annot_attrib_open(DestStruct *window) {
    if (!window) {
        g_pop_warning(nullptr, "%s", "Current window is not annotation destination");
        return;
    }
    // Set before the build, which depends on it, and taken back below if the dialog cannot be
    // loaded.
    g_state.showing = 1;
    if (g_state.dialog) {
        g_show_raised(g_state.dialog);
        annot_attrib_rebuild(0);
        return;
    }
    if (!build()) {
        g_state.showing = 0;
        return;
    }
    annot_attrib_rebuild(0);
}

void annot_attrib_rebuild(int reason) {
    AttribDialogState &d = g_state;
    // Only the exact value 1 counts as showing here, and reason 2 is ignored.
    if (d.showing != 1 || reason == 2 || !d.dialog || !d.list)
        return;
    // The list is emptied before free_rows releases the strings its cells were set from.
    vlistviewSetDimensions(d.list, 0, 3);
    free_rows();
    d.font = vdialogItemGetFont(d.list);
    AnnotDataStruct *s = annot_current();
    vdomainObjectSet *set = nullptr;
    // Rebuilt on notices: the palette's state while it is the current window's.
    const DestStruct *current = app_current_window();
    if (current && s && s->algorithm == current->algorithm && s->domain)
        set = vdomainGetObjectSet(s->domain, s->selection);
    // An empty selection leaves the list empty and the controls disabled. A set that exists but is
    // empty still has to be destroyed.
    if (!set || set->objects.empty()) {
        if (set)
            vdomainDestroyObjectSet(set);
        annot_attrib_set_sensitive(0);
        return;
    }
    // The first call clears the text and the info rows and hides the column controls; the second
    // shows what the current annotation kind needs. Without the first, traces of the previous
    // selection could remain.
    annot_attrib_set_sensitive(0);
    annot_attrib_set_sensitive(1);
    for (vdomainObject *o : set->objects) {
        const int kind = annot_attrib_row_kind(s->kind, o->type);
        if (kind >= ATTRIB_REGION && kind <= ATTRIB_VECTOR)
            add_row(kKindNames[kind], o, static_cast<AnnotItemData *>(o->data), kind);
    }
    // The rows point at the objects themselves, not at the set, so the set can go now.
    vdomainDestroyObjectSet(set);
    g_resize_listview(d.list);
    // The value column takes the rest of the list's width.
    vlistviewSetColumnWidth(d.list, 2, 0);
    vlistviewSetSelectMode(d.list, vlistviewSELECT_SINGLE);
    if (d.row_count > 0)
        vlistviewSelectRow(d.list, 0, 1);
    annot_attrib_show_selected();
}

void annot_attrib_selection_changed(int) {
    if (g_state.showing)
        annot_attrib_rebuild(0);
}

// Has two layouts: kind 2 shows the arc info panel with its column buttons, and the other kinds
// show the editable text. With content 0 it disables the controls and clears the text and info
// rows instead. It has no effect without a current annotation.
void annot_attrib_set_sensitive(int content) {
    AttribDialogState &d = g_state;
    AnnotDataStruct *s = annot_current();
    if (!d.dialog || !d.showing || !s)
        return;
    for (const char *n : {"attrib_apply", "attrib_apply_all", "attrib_revert", "attrib_list"})
        annot_attrib_enable(n, content != 0);
    if (!content) {
        annot_attrib_enable("attrib_text", false);
        set_text("");
        for (const char *n :
             {"attrib_container", "attrib_arc_info", "attrib_info_add", "attrib_info_del"})
            annot_attrib_enable(n, false);
        for (const char *n : {"attrib_col_add", "attrib_col_del", "attrib_col_show",
                              "attrib_info_add_field", "attrib_info_del_field"})
            annot_attrib_set_shown(n, false);
        annot_attrib_show("attrib_info_label", false);
        // A null object with record -1 stands for no row, as it does in
        // annot_attrib_show_selected.
        annot_attrib_build_info_rows(s, nullptr, -1, 1);
        return;
    }
    if (s->kind == 2) {
        annot_attrib_set_shown("attrib_text", false);
        set_editable(false);
        annot_attrib_set_shown("attrib_container", false);
        annot_attrib_set_shown("attrib_arc_info", true);
        for (const char *n : {"attrib_info_add", "attrib_info_del"})
            annot_attrib_set_shown(n, false);
        for (const char *n : {"attrib_col_add", "attrib_col_del", "attrib_col_show"}) {
            annot_attrib_set_shown(n, true);
        }
        annot_attrib_show("attrib_info_add_field", false);
        annot_attrib_show("attrib_info_del_field", false);
        annot_attrib_show("attrib_info_label", true);
        return;
    }
    annot_attrib_set_shown("attrib_text", true);
    set_editable(true);
    annot_attrib_set_shown("attrib_container", true);
    annot_attrib_set_shown("attrib_arc_info", false);
    annot_attrib_show("attrib_info_add", false);
    annot_attrib_enable("attrib_info_add", true);
    annot_attrib_set_shown("attrib_info_del", false);
    for (const char *n : {"attrib_col_add", "attrib_col_del"})
        annot_attrib_set_shown(n, false);
    annot_attrib_enable("attrib_col_show", false);
    if (s->kind != 0 && s->kind != 1)
        annot_attrib_show("attrib_col_show", false);
    for (const char *n : {"attrib_info_add_field", "attrib_info_del_field"})
        annot_attrib_set_shown(n, false);
    annot_attrib_show("attrib_info_label", false);
}

void annot_attrib_close() {
    AttribDialogState &d = g_state;
    if (d.dialog && vwindowIsOpen(d.dialog)) {
        // Must come before the showing flag is cleared, since it returns early once the flag is 0.
        annot_attrib_set_sensitive(0);
        vdialogClose(d.dialog);
    }
    d.showing = 0;
}

// Fits the controls to the selected row. With no row everything is cleared, map composition text
// is read-only, region and vector text can be edited, and arc info rows get the panel of fields
// instead.
void annot_attrib_show_selected() {
    AttribDialogState &d = g_state;
    if (!d.showing)
        return;
    const int row = selected_row();
    AnnotDataStruct *s = annot_current();
    if (row < 0) {
        set_text("");
        annot_attrib_build_info_rows(s, nullptr, -1, 1);
        for (const char *n : {"attrib_col_add", "attrib_col_del", "attrib_col_show",
                              "attrib_info_add_field", "attrib_info_del_field"}) {
            annot_attrib_enable(n, false);
            // "attrib_col_show" is only disabled, while the other four are hidden too. The
            // std::string makes this a comparison of the text rather than of pointers.
            if (std::string(n) != "attrib_col_show")
                annot_attrib_show(n, false);
        }
        annot_attrib_show("attrib_info_label", false);
        if (s) {
            const bool coverage = s->kind == 2;
            annot_attrib_set_shown("attrib_container", !coverage);
            annot_attrib_set_shown("attrib_arc_info", coverage);
            for (const char *n : {"attrib_info_add", "attrib_info_del"})
                annot_attrib_set_shown(n, false);
        }
        return;
    }
    AttribRow &r = d.rows[row];
    if (r.kind == ATTRIB_MAP_COMP) {
        for (const char *n : {"attrib_apply", "attrib_apply_all", "attrib_revert"})
            annot_attrib_enable(n, false);
        set_editable(false);
        // The row's text is shown, read-only.
        set_text(r.value);
        return;
    }
    for (const char *n : {"attrib_apply", "attrib_apply_all", "attrib_revert"})
        annot_attrib_enable(n, true);
    // The value comes from the row, not from the object, so it is the text as of the last rebuild
    // or apply.
    if (r.kind != ATTRIB_ARC_INFO) {
        set_editable(true);
        set_text(r.value);
        return;
    }
    set_editable(false);
    // Only object types 12 to 14 have info fields to show. For any other type the panel stays as
    // it was.
    if (!s || !r.object || r.object->type < 12 || r.object->type > 14)
        return;
    annot_attrib_set_shown("attrib_container", false);
    annot_attrib_set_shown("attrib_arc_info", true);
    for (const char *n : {"attrib_info_add", "attrib_info_del"})
        annot_attrib_set_shown(n, false);
    annot_attrib_build_info_rows(s, r.object, annot_attrib_record_of(r.object, r.data), 0);
    for (const char *n : {"attrib_col_add", "attrib_col_del", "attrib_col_show"})
        annot_attrib_set_shown(n, true);
    for (const char *n : {"attrib_info_add_field", "attrib_info_del_field"}) {
        annot_attrib_set_shown(n, false);
    }
}

// The numbers are the positions in the item table in build. Unknown ones, and 5 for the text
// field, do nothing.
void annot_attrib_command_run(int number) {
    AnnotDataStruct *s = annot_current();
    switch (number) {
    case 0:
        if (g_state.dialog)
            vdialogClose(g_state.dialog);
        g_state.showing = 0;
        break;
    case 1:
        apply();
        if (s)
            s->modified = 1;
        // The rebuild reads the values back from the objects and selects the first row again.
        annot_attrib_rebuild(0);
        break;
    case 2:
        apply_all();
        if (s)
            s->modified = 1;
        break;
    // Revert needs no undo: typed text reaches the row only through apply_row, so showing the row
    // again brings back its stored value. A click in the list and "attrib_col_show" need the same
    // refresh.
    case 3:
    case 4:
    case 9:
        annot_attrib_show_selected();
        break;
    case 6:
        g_ksm_help(nullptr, "ANNOT_ATTRIB");
        break;
    case 7:
        annot_attrib_show_add_panel();
        break;
    case 8:
        annot_attrib_show_delete_panel();
        break;
    case 10:
        annot_attrib_add_field();
        break;
    case 11:
        annot_attrib_delete_field();
        break;
    default:
        break;
    }
}

void annot_attrib_enable(const char *name, bool on) {
    g_item_set_enabled(annot_attrib_item(name), on);
}

void annot_attrib_show(const char *name, bool on) {
    // An item that is not found is passed over, so this can be called before the dialog exists.
    if (vdialogItem *i = annot_attrib_item(name)) {
        if (on)
            vdialogItemShow(i);
        else
            vdialogItemHide(i);
    }
}

void annot_attrib_set_shown(const char *name, bool on) {
    g_item_set_shown(annot_attrib_item(name), on);
}
