// INFO field editing in the attribute dialog: the add and delete panels, adding a field to the
// table of the selected coverage feature (making the table first when there is none) and
// deleting a user field.
#include "annot_attrib.h"

#include "annot_info_value.h"
#include "annot_state.h"
#include "notify.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/memory.h"
#include "ksmguig/message_window.h"
#include "ksmguig/notices.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Turns the dialog's add and delete commands into changes of the coverage behind the selected
// object row. Adding, deleting, a selection in the field list and a fill with a nonzero flag each
// look that row up afresh through selected_coverage_row, so no row pointer outlives an event. List
// row i stands for field i of the feature's table, and delete relies on that when it passes the
// row index on as the field index. Add and delete change the table through the ksmarc calls and
// then report success through changed, which does not refill the list.
vlistview *field_list() {
    return dynamic_cast<vlistview *>(annot_attrib_item("attrib_info_del_list"));
}

// The selected ARC/INFO row of the object list, with a current annotation and its coverage.
AttribRow *selected_coverage_row(AnnotDataStruct **state) {
    // Writes *state only together with a non-null return, so callers may use s->cover without a
    // test once they have a row. The result points into d.rows and is meant for use within the
    // current call, as that array can be replaced when it grows.
    AttribDialogState &d = annot_attrib_state();
    AnnotDataStruct *s = annot_current();
    if (!s || !s->cover || !d.list)
        return nullptr;
    const int r = vlistviewGetSelectedRow(d.list);
    if (r < 0 || r >= d.row_count || d.rows[r].kind != ATTRIB_ARC_INFO || !d.rows[r].object)
        return nullptr;
    *state = s;
    return &d.rows[r];
}

// Text without leading digits and a missing item both give 0, and text after the digits is
// ignored, so "12 chars" gives 12. Limits on the number are left to annot_info_new_field.
long number_of(const char *item) {
    auto *t = dynamic_cast<vtextitem *>(annot_attrib_item(item));
    return t ? strtol(vtextitemGetText(t), nullptr, 10) : 0;
}

void changed(AnnotDataStruct *s) {
    // The flag is set before the notice goes out, so whoever handles the notice already finds the
    // annotation marked as modified.
    s->modified = 1;
    notify_change(CHANGE_ANNOTATION, nullptr);
}

// Appends the field to a table; false (after the warning) when the coverage refuses it.
bool append(ArcCoverage *c, int table, const std::string &name, const AnnotInfoNewField &f,
            int type) {
    // Inserting at the current count puts the field last: existing fields keep their indexes and
    // the standard ones stay in front. The count is read here, after the caller has made a missing
    // table, and not before.
    const int count = table == ARC_TABLE_AAT ? c->aat_item_count : c->pat_item_count;
    if (ksmarc_insert_info_field(c, table, count, name.c_str(), f.width, f.output_width, f.decimals,
                                 type) < 0) {
        g_pop_warning(nullptr, "%s", "Error adding a new INFO field to the ARC/INFO coverage");
        return false;
    }
    return true;
}

bool make_table(ArcCoverage *c, int table, const char *failure) {
    // This call reports success as 0 and any other result as failure, while the insert and delete
    // calls fail with a negative result.
    if (ksmarc_create_attributes(c, table) != 0) {
        g_pop_warning(nullptr, "%s", failure);
        return false;
    }
    return true;
}

} // namespace

void annot_attrib_fill_type_menu() {
    auto *o = dynamic_cast<voptionmenu *>(annot_attrib_item("attrib_info_add_type"));
    if (!o)
        return;
    vmenu *m = vmenuCreate();
    // The order is part of the contract with annot_attrib_add_field, which takes the menu position
    // plus 1 as the type: the third entry, position 2, is type 3. An entry put in between would
    // shift the types after it.
    for (int type = 1; type <= 6; type++)
        vmenuAppendItem(m, vmenuItemCreate(annot_info_type_text(type)));
    voptionmenuSetMenu(o, m);
    voptionmenuSetSelection(o, 0);
}

// The dialog shows one of its panels at a time, so the other three are hidden here by name. A new
// panel has to be added to this list and to the one in annot_attrib_show_delete_panel.
void annot_attrib_show_add_panel() {
    for (const char *n : {"attrib_container", "attrib_arc_info", "attrib_info_del"})
        annot_attrib_set_shown(n, false);
    annot_attrib_set_shown("attrib_info_add", true);
    annot_attrib_set_shown("attrib_info_add_field", true);
    annot_attrib_set_shown("attrib_info_del_field", false);
}

void annot_attrib_show_delete_panel() {
    for (const char *n : {"attrib_container", "attrib_arc_info", "attrib_info_add"})
        annot_attrib_set_shown(n, false);
    annot_attrib_set_shown("attrib_info_del", true);
    annot_attrib_set_shown("attrib_info_add_field", false);
    annot_attrib_set_shown("attrib_info_del_field", true);
    // The fill comes last and reads the object row selected at this moment, so each opening of the
    // panel shows the fields of the current feature.
    annot_attrib_fill_field_list(1);
}

// Empties the list and, with a nonzero flag, fills it again from the selected coverage row. A zero
// flag thus serves as a plain clear. While the dialog is not showing, nothing is touched,
// including the strings of the last fill.
void annot_attrib_fill_field_list(int flag) {
    AttribDialogState &d = annot_attrib_state();
    vlistview *list = field_list();
    if (!d.showing || !list)
        return;
    // The rows go before their strings are freed, so the list has no cell left that was given one
    // of those strings.
    vlistviewSetDimensions(list, 0, 3);
    for (char ***r = d.field_rows; r && *r; r++) {
        for (int k = 0; k < 3; k++)
            safe_free((*r)[k]);
        safe_free(*r);
    }
    safe_free(d.field_rows);
    // The early return below leaves the array unset, and the next call would free the old strings
    // again without this reset.
    d.field_rows = nullptr;
    AnnotDataStruct *s = nullptr;
    AttribRow *row = flag ? selected_coverage_row(&s) : nullptr;
    if (!row)
        return;
    const ArcCoverage *c = s->cover;
    const ArcInfoField *items = nullptr;
    int count = 0;
    const int type = row->object->type;
    // Polygon labels and points share the PAT items. Type 13 accepts either attribute flag, type
    // 14 needs lab_attributes. When no case matches, count stays 0 and the result is an empty list
    // with just the terminator in field_rows.
    if (type == 12 && c->arc_attributes) {
        items = c->aat_items;
        count = c->aat_item_count;
    } else if ((type == 13 && c->pal_attributes) ||
               ((type == 13 || type == 14) && c->lab_attributes)) {
        items = c->pat_items;
        count = c->pat_item_count;
    }
    // One extra pointer holds the null that ends the freeing loop above: 9 fields take 10
    // pointers, with the null at index 9.
    d.field_rows =
        static_cast<char ***>(malloc_or_die(sizeof(char **) * static_cast<size_t>(count + 1)));
    for (int i = 0; i < count; i++) {
        char number[16];
        // The shown number counts from 1 and the list row from 0, so the field at index 7 reads
        // "8".
        snprintf(number, sizeof number, "%d", i + 1);
        const char *type_text = annot_info_type_text(items[i].type);
        char **r = static_cast<char **>(malloc_or_die(sizeof(char *) * 3));
        r[0] = strsave(number);
        r[1] = strsave(items[i].name ? items[i].name : "");
        r[2] = strsave(type_text ? type_text : "");
        d.field_rows[i] = r;
        vlistviewInsertRow(list, i);
        for (int k = 0; k < 3; k++)
            vlistviewSetCellText(list, i, k, r[k]);
    }
    d.field_rows[count] = nullptr;
    vlistviewSetSelectMode(list, vlistviewSELECT_SINGLE);
    if (count > 0)
        vlistviewSelectRow(list, 0, 1);
    g_resize_listview(list);
}

// Keeps the selection on fields that can be deleted. For an arc table of 9 fields, a click on row
// 2 deselects it and selects row 7, the first user field.
void annot_attrib_field_list_click(vdialogItem *item, vevent *, int code) {
    auto *list = dynamic_cast<vlistview *>(item);
    if (!list)
        return;
    if (code == vnotifyDOUBLE_CLICK) {
        g_pop_warning(nullptr, "%s", "Can't delete the entry by double clicking");
        return;
    }
    if (code != vnotifySELECT)
        return;
    AnnotDataStruct *s = nullptr;
    AttribRow *row = selected_coverage_row(&s);
    const int i = vlistviewGetSelectedRow(list);
    if (!row || i < 0)
        return;
    const ArcCoverage *c = s->cover;
    const int type = row->object->type;
    int first_user = -1;
    if (type == 12 && c->arc_attributes)
        first_user = 7;
    else if ((type == 13 && c->pal_attributes && c->lab_attributes) ||
             (type == 14 && c->lab_attributes))
        first_user = 4;
    // With exactly 7 arc fields there is no row 7 to move to, so the selection stays where it is
    // and annot_attrib_delete_field turns it down. A further select event for row 7 changes
    // nothing, because 7 is not below 7.
    if (first_user > 0 && i < first_user && first_user < vlistviewGetRowCount(list)) {
        vlistviewSelectRow(list, i, 0);
        vlistviewSelectRow(list, first_user, 1);
    }
}

// The name is checked before the coverage is touched, so a bad name leaves no newly made table
// behind. The object's type then picks the table, which is made first when it has no fields yet.
void annot_attrib_add_field() {
    AnnotDataStruct *s = nullptr;
    AttribRow *row = selected_coverage_row(&s);
    if (!row)
        return;
    auto *name_item = dynamic_cast<vtextitem *>(annot_attrib_item("attrib_info_add_name"));
    const std::string name = name_item ? vtextitemGetText(name_item) : "";
    if (const char *problem = annot_info_field_name_problem(name.c_str())) {
        g_pop_warning(nullptr, "%s", problem);
        return;
    }
    auto *menu = dynamic_cast<voptionmenu *>(annot_attrib_item("attrib_info_add_type"));
    // Menu positions count from 0 and types from 1. Without the menu item the type falls back to
    // 1.
    const int type = (menu ? voptionmenuGetSelection(menu) : 0) + 1;
    const AnnotInfoNewField f =
        annot_info_new_field(type, static_cast<int>(number_of("attrib_info_add_width")),
                             static_cast<int>(number_of("attrib_info_add_prec")));
    if (f.too_wide)
        g_pop_warning(nullptr, "%s",
                      "The maximum permitted string length in an INFO field is 320 "
                      "characters.\n\nThe value entered for the width exceeded this.\n\nThe "
                      "field has been created 320 characters wide.\n");
    ArcCoverage *c = s->cover;
    bool added = false;
    switch (row->object->type) {
    case 12:
        if (c->aat_item_count == 0 &&
            !make_table(c, ARC_TABLE_AAT, "Error creating AAT table in ARC/INFO coverage"))
            return;
        added = append(c, ARC_TABLE_AAT, name, f, type);
        break;
    case 13:
        // The lab_count decides how the missing table is made: with no labels it is made from the
        // polygons. In both cases the field is then appended to the same PAT items.
        if (c->pat_item_count == 0 &&
            !make_table(c, c->lab_count == 0 ? ARC_TABLE_PAT_POLYGONS : ARC_TABLE_PAT,
                        "Error creating PAT table in ARC/INFO coverage"))
            return;
        added = append(c, ARC_TABLE_PAT, name, f, type);
        break;
    case 14:
        if (c->pal_attributes) {
            g_pop_warning(nullptr, "%s",
                          "Unable to create a Polygon attribute table as a Point attribute "
                          "table already exists in this coverage.\n");
            return;
        }
        if (c->pat_item_count == 0 &&
            !make_table(c, ARC_TABLE_PAT, "Error creating PAT table in ARC/INFO coverage"))
            return;
        added = append(c, ARC_TABLE_PAT, name, f, type);
        break;
    case 15:
        g_pop_warning(nullptr, "%s", "Cannot create attributes for text objects.\n");
        return;
    case 16:
        g_pop_warning(nullptr, "%s", "Cannot create attributes for tic marks.\n");
        return;
    default:
        return;
    }
    if (added)
        changed(s);
}

void annot_attrib_delete_field() {
    AnnotDataStruct *s = nullptr;
    AttribRow *row = selected_coverage_row(&s);
    vlistview *list = field_list();
    const int i = list ? vlistviewGetSelectedRow(list) : -1;
    if (!row || i < 0)
        return;
    ArcCoverage *c = s->cover;
    const int type = row->object->type;
    if (type != 12 && type != 13 && type != 14)
        return;
    const bool arc = type == 12;
    // The first 7 arc fields and the first 4 PAT fields are standard ones and must stay. The same
    // numbers are used in the click handler above and for the read-only values of the INFO rows,
    // so they have to change together.
    const int first_user = arc ? 7 : 4;
    const int count = arc ? c->aat_item_count : c->pat_item_count;
    // The index is tested against the table's own count and not the list's, as the list may still
    // show an earlier state of the table. With 6 PAT fields, indexes 4 and 5 pass. A refused row
    // is merely deselected, without a warning.
    if (i < first_user || i >= count) {
        vlistviewSelectRow(list, i, 0);
        return;
    }
    if (ksmarc_delete_info_field(c, arc ? ARC_TABLE_AAT : ARC_TABLE_PAT, i) < 0) {
        vlistviewSelectRow(list, i, 0);
        g_pop_warning(nullptr, "%s", "Error deleting ARC/INFO INFO field");
        return;
    }
    changed(s);
}
