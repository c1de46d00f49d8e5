// The INFO field rows of the attribute dialog: one label and value per field of a coverage
// feature's table, checked when an edit ends and stored on Apply.
#include "annot_attrib.h"

#include "annot_info_value.h"
#include "annot_state.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "ksmguig/commands.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"

#include <algorithm>
#include <string>

namespace {

// Connects the text items of the dialog with one record of a coverage table. Each InfoFieldRow
// points straight at an item in the coverage's array, and each value text item carries the address
// of its InfoFieldRow, so neither array may move while the rows are in use.
// annot_attrib_build_info_rows makes the rows, annot_attrib_check_info_value tests each finished
// edit, and annot_attrib_apply_info_row writes the texts to the record once it has confirmed that
// the rows still match the table. The row template is loaded on first need and then shared by all
// rows.
vresource *g_dictionary = nullptr;
vresource *g_template = nullptr;

// The table whose fields the rows show: the feature type's table, when it is present.
bool table_of(const AnnotDataStruct *s, int type, ArcInfoField **items, int *count) {
    // On this early return *items and *count stay as they were, which is why callers start them at
    // null and 0. A null annotation is accepted and gives false, so callers may use s->cover after
    // a true result.
    if (!s || !s->cover || type < 12 || type > 14)
        return false;
    return annot_info_table(s->cover, type, items, count);
}

// Dictionary and template are remembered separately, and each only after it was obtained. A failed
// call can therefore be repeated later, and it does not load a dictionary again that is already
// there.
bool load_template() {
    if (g_template)
        return true;
    if (!g_dictionary)
        g_dictionary = g_dictionary_plus("map_input_types", __FILE__, __LINE__);
    if (!g_dictionary) {
        kss_error::resource_not_found("Error loading Map Composition input type dictionary");
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return false;
    }
    vresource *t = nullptr;
    // A frame that ends in failure and a lookup that yields null are treated alike. The result
    // goes through the local t, so g_template is set only by a complete success.
    if (!vexFrame([&] { t = vresourceGet(g_dictionary, "cont_string"); }) || !t) {
        kss_error::resource_not_found("Error loading Map Composition containers");
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return false;
    }
    g_template = t;
    return true;
}

// Takes down all rows and resets both counts to 0, so a second call finds nothing to do. The label
// and value items sit inside the row containers and need no deletion of their own.
void clear_rows() {
    AttribDialogState &d = annot_attrib_state();
    safe_free(d.info_rows);
    d.info_rows = nullptr;
    d.info_row_count = 0;
    auto *area = dynamic_cast<vcontainer *>(annot_attrib_item("attrib_arc_info"));
    // The layout names the rows: it goes before them.
    if (area && d.info_container_count > 0)
        vcontainerSetArrangement(area, nullptr);
    for (int i = 0; i < d.info_container_count; i++)
        if (area && d.info_containers[i])
            vcontainerDeleteItem(area, d.info_containers[i]);
    safe_free(d.info_containers);
    d.info_containers = nullptr;
    d.info_container_count = 0;
}

// The row's label and value side by side: the label `label_width` wide, the value the rest.
void lay_out_row(vcontainer *c, vtextitem *label, vtextitem *value, int label_width) {
    // The label starts 4 from the left edge and the value 4 after the label. With a label_width of
    // 90 the label runs from 4 to 94 and the value from 98 to 4 before the right edge.
    vspringdom *d = vspringdomCreate();
    vspringdomObject *l = vspringdomAddObject(d, label);
    vspringdomObject *v = vspringdomAddObject(d, value);
    g_connect(d, l, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, 4, 0);
    g_connect(d, l, vspringWIDTH, l, vspringEDGE_RIGHT, 0, label_width, 0);
    g_connect(d, l, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, 3, 0);
    g_connect(d, l, vspringHEIGHT, l, vspringEDGE_BOTTOM, 1, 0, 0);
    g_connect(d, v, vspringLEFT_OUT, l, vspringEDGE_RIGHT, 0, 4, 0);
    g_connect(d, v, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0, 4, 0);
    g_connect(d, v, vspringWIDTH, v, vspringEDGE_RIGHT, 1, 0, 1);
    g_connect(d, v, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, 3, 0);
    g_connect(d, v, vspringHEIGHT, v, vspringEDGE_BOTTOM, 1, 0, 0);
    // The container gets the compiled result, so the spring description can be destroyed right
    // after.
    vcontainerSetArrangement(c, vspringdomCompile(d));
    vspringdomDestroy(d);
}

// Fills *row and returns its new container, not yet part of the dialog. On null *row is untouched.
// The address of *row is stored in the value item, so it must stay put for as long as that item
// can send notices.
vcontainer *annot_attrib_make_info_row(int index, InfoFieldRow *row, ArcInfoField *item, int record,
                                       int type) {
    if (!load_template())
        return nullptr;
    vcontainer *c = nullptr;
    vexFrame([&] { c = dynamic_cast<vcontainer *>(vobjectLoad(g_template)); });
    if (!c)
        return nullptr;
    row->feature_type = type;
    row->record = record;
    row->item = item;
    row->label = dynamic_cast<vtextitem *>(vcontainerFindItem(c, vnameInternGlobal("label")));
    row->value = dynamic_cast<vtextitem *>(vcontainerFindItem(c, vnameInternGlobal("value")));
    if (row->label) {
        // The last argument of format_info_value picks the part: 1 gives the label text, 2 the
        // value text. The same 2 is used when a value is reset, so both show a stored value alike.
        vtextitemSetText(row->label, format_info_value(item, record, 1).c_str());
        vtextitemSetJustification(row->label, vfontJUSTIFY_RIGHT);
        vtextitemSetStatic(row->label, 1);
    }
    if (row->value) {
        vtextitemSetText(row->value, format_info_value(item, record, 2).c_str());
        vtextitemSetJustification(row->value, vfontJUSTIFY_LEFT);
        vdialogItemSetNotify(row->value, &annot_attrib_check_info_value);
        // annot_attrib_check_info_value reads this pointer back to learn which field and record
        // the text belongs to.
        vdialogItemSetData(row->value, row);
        // The standard fields cannot be edited.
        const int standard = type == 12 ? 7 : 4;
        // For an arc, indexes 0 to 6 become static and index 7 is the first that can be edited.
        // For the other types editing begins at index 4.
        if (index < standard)
            vtextitemSetStatic(row->value, 1);
    }
    return c;
}

// Every row's label column gets the width of the widest label text plus 10.
void annot_attrib_align_labels(vcontainer *) {
    AttribDialogState &d = annot_attrib_state();
    int widest = 0;
    // Two passes are needed, since the width of the widest label is known only after all were
    // measured. If the widest is 80, every label column becomes 90 wide and the values line up.
    for (int i = 0; i < d.info_row_count; i++)
        if (vtextitem *l = d.info_rows[i].label)
            if (vfont *f = vdialogItemGetFont(l))
                widest = std::max<int>(widest, vfontStringWidth(f, vtextitemGetText(l)));
    for (int i = 0; i < d.info_row_count; i++)
        if (d.info_rows[i].label && d.info_rows[i].value)
            lay_out_row(d.info_containers[i], d.info_rows[i].label, d.info_rows[i].value,
                        widest + 10);
}

} // namespace

void annot_attrib_build_info_rows(AnnotDataStruct *s, vdomainObject *object, int record,
                                  int clear) {
    AttribDialogState &d = annot_attrib_state();
    // A nonzero clear removes the rows and ignores the other arguments. Without it, a call that
    // returns early because of a missing object, table or area leaves the earlier rows standing.
    // annot_attrib_apply_info_row compares rows and table before it stores anything.
    if (clear) {
        clear_rows();
        return;
    }
    if (!s || !object)
        return;
    ArcInfoField *items = nullptr;
    int count = 0;
    if (!table_of(s, object->type, &items, &count) || count < 1)
        return;
    auto *area = dynamic_cast<vcontainer *>(annot_attrib_item("attrib_arc_info"));
    if (!area)
        return;
    clear_rows();
    // The array is allocated at its full size before the first row is made. Growing it along the
    // way could move it and leave the value items with stale row addresses.
    d.info_rows = static_cast<InfoFieldRow *>(
        malloc_or_die(sizeof(InfoFieldRow) * static_cast<size_t>(count)));
    d.info_containers = static_cast<vcontainer **>(
        malloc_or_die(sizeof(vcontainer *) * static_cast<size_t>(count)));
    vspringdom *dom = vspringdomCreate();
    vspringdomObject *above = nullptr;
    vdialogItem *focus = nullptr;
    const int first_user = object->type == 12 ? 7 : 4;
    for (int i = 0; i < count; i++) {
        InfoFieldRow &row = d.info_rows[d.info_row_count];
        // The memory comes uninitialised, and a template without a label or value item must leave
        // null pointers for the later tests.
        row = InfoFieldRow{0, 0, nullptr, nullptr, nullptr};
        vcontainer *c = annot_attrib_make_info_row(i, &row, &items[i], record, object->type);
        // Stopping at the first failure keeps row index, field index and container index equal.
        // The rows made so far stay usable on screen, but their count is then below the table's,
        // so Apply refuses them.
        if (!c)
            break;
        vcontainerAppendItem(area, c);
        d.info_containers[d.info_container_count++] = c;
        d.info_row_count++;
        // The focus goes to the first field that can be edited, index 7 for arcs and 4 otherwise.
        // A table with standard fields alone leaves the focus where it was.
        if (i == first_user)
            focus = row.value;
        vspringdomObject *o = vspringdomAddObject(dom, c);
        g_connect_stacked(dom, o, above, 0);
        above = o;
    }
    if (above)
        g_connect(dom, above, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, 0, 0, 1);
    vspringSolution *solution = vspringdomCompile(dom);
    vspringdomDestroy(dom);
    int w = 0, h = 0;
    vspringSolutionNaturalSize(solution, &w, &h);
    vcontainerSetArrangement(area, solution);
    // The scrolled content takes the natural height of all stacked rows, so rows below the visible
    // part can be reached.
    if (auto *scroll = dynamic_cast<vscrollContainer *>(area))
        vscrollContainerSetContentSize(scroll, 0, h);
    // This has to follow the loop, as it measures all labels before it lays out any row.
    annot_attrib_align_labels(area);
    if (focus)
        vdialogItemSetFocus(focus);
}

void annot_attrib_check_info_value(vdialogItem *item, vevent *, int code) {
    AttribDialogState &d = annot_attrib_state();
    auto *value = dynamic_cast<vtextitem *>(item);
    // Only edits made in the dialog while it has the focus are checked.
    if (code != vnotifyCOMMIT || !value || !d.showing || !d.dialog ||
        vwindowGetFocusWindow() != d.dialog)
        return;
    const auto *row = static_cast<const InfoFieldRow *>(vdialogItemGetData(value));
    if (!row || !row->item)
        return;
    // The text is judged against the field's definition. An accepted text may come back in another
    // form in c.shown, which then replaces what was typed. It is written to the record later, when
    // annot_attrib_apply_info_row reads the items.
    const AnnotInfoCheck c = annot_info_check(row->item, vtextitemGetText(value));
    if (!c.accepted) {
        g_pop_warning(nullptr, "%s", c.warning.c_str());
        annot_attrib_reset_info_value(value, row);
        return;
    }
    if (c.shown != vtextitemGetText(value))
        vtextitemSetText(value, c.shown.c_str());
}

void annot_attrib_reset_info_value(vtextitem *value, const InfoFieldRow *row) {
    if (!annot_current() || !row || row->feature_type < 12 || row->feature_type > 14)
        return;
    // The text comes from the record, so an earlier edit of this field that was accepted but not
    // yet applied is dropped as well.
    vtextitemSetText(value, format_info_value(row->item, row->record, 2).c_str());
    vtextitemSetJustification(value, vfontJUSTIFY_LEFT);
}

int annot_attrib_record_of(vdomainObject *object, AnnotItemData *data) {
    AnnotDataStruct *s = annot_current();
    if (!s || !s->cover || !object || !data)
        return -1;
    const int record = annot_info_record_number(s->cover, object->type, data->feature);
    // A record the feature's table does not hold has no values to show or store.
    const int held = object->type == 12 ? s->cover->aat_count : s->cover->pat_count;
    // A record equal to the count is still held: with a pat_count of 5, record 5 is returned and
    // record 6 becomes -1. A -1 from the lookup passes through unchanged.
    return record <= held ? record : -1;
}

char *annot_attrib_info_summary(vdomainObject *object, AnnotItemData *data) {
    AnnotDataStruct *s = annot_current();
    ArcInfoField *items = nullptr;
    int count = 0;
    // table_of gives false without a current annotation or coverage, so s->cover needs no test of
    // its own below.
    if (!object || !table_of(s, object->type, &items, &count) || count < 1)
        return nullptr;
    const int record = annot_attrib_record_of(object, data);
    return strsave(annot_info_summary(s->cover, object->type, record).c_str());
}

// All checks come before the first store, so a refusal leaves the record as it was. The index is
// the position of the row in the object list, whose value cell is renewed at the end.
bool annot_attrib_apply_info_row(AttribRow *row, int index) {
    AttribDialogState &d = annot_attrib_state();
    AnnotDataStruct *s = annot_current();
    if (!s || !row || !row->object)
        return false;
    const int record = annot_attrib_record_of(row->object, row->data);
    ArcInfoField *items = nullptr;
    int count = 0;
    const bool table = table_of(s, row->object->type, &items, &count);
    bool same_table = d.info_row_count > 0;
    // Comparing addresses catches what a count cannot: rows built for another table with the same
    // number of fields, or for an item array that has since moved. No rows at all also count as a
    // mismatch.
    for (int i = 0; i < d.info_row_count && same_table; i++)
        same_table = d.info_rows[i].item == &items[i];
    if (!table || d.info_row_count != count || !same_table || record == -1) {
        g_pop_warning(nullptr, "%s",
                      "Miss-matching number of ARC/INFO items between the structure and the "
                      "window.\nPlease reselect the object and try again.");
        return false;
    }
    std::string summary;
    for (int i = 0; i < d.info_row_count; i++) {
        const InfoFieldRow &r = d.info_rows[i];
        if (!r.value || !r.item)
            break;
        // Each call stores one field and returns its piece of the summary, so the new list text is
        // built from the same pass that writes the record. Should a row lack its value item, the
        // loop ends and the fields before it remain stored.
        summary += annot_info_store(r.item, record, vtextitemGetText(r.value));
    }
    char *text = strsave(summary.c_str());
    vlistviewSetCellText(d.list, index, 2, text);
    // The old string is freed after the cell has received the new one, so the list is not left
    // with freed text. The row then owns the new string.
    safe_free(row->value);
    row->value = text;
    annot_status("ARC/INFO attributes updated");
    return true;
}
