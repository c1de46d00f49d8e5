// The GCP and fiducial list views: the toolkit's list views show the editor's cell texts with
// the lists' own cell drawing (a heading row, red "Off", green "No"), forward clicks to the list
// operations and edit a cell in place through a one-line text laid over it, which commits on
// Return, Tab and loss of focus.
#include "gcp.h"
#include "gcp_edit.h"
#include "geocodetool.h"

#include "kestrum/records/warp_control.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <cstring>
#include <string>

namespace {

// Null until gcp_register_classes runs, which also uses it as its "already registered" mark. The
// key and focus handlers pass it to vclassSuper to reach the text item's own method.
vclass *gcp_edit_class = nullptr;
vclass *fp_edit_class = nullptr;

// Reads gcp_edit_info afresh at each use; gcp_edit_build sets it, so the callbacks here test the
// result before using it.
GcpEditInfo *G() {
    return gcp_edit_info;
}

// Looks up an item of the wizard dialog by name. The result is null when there is no dialog, and
// also when the item found is of another type than T, because the dynamic_cast then fails.
template <class T> T *find(const char *name) {
    vdialog *d = geocode_get_dialog();
    if (!d)
        return nullptr;
    return dynamic_cast<T *>(g_item_recurse_plus(d, name, __FILE__, __LINE__));
}

// A toggle that was not found counts as off.
bool toggle_value(vtoggle *t) {
    return t && vtoggleGetValue(t);
}

// The views ask the lists for the texts of the cells they show; row 0 is an ordinary row drawn
// as the heading.
const char *gcp_view_text(const vlistview *, int row, int column) {
    // The empty text stands in while there are no cells; draw_cell skips a cell whose text is
    // empty.
    return G() && G()->gcp_cells ? G()->gcp_cells->get(row, column) : "";
}

const char *fp_view_text(const vlistview *, int row, int column) {
    return G() && G()->fp_cells ? G()->fp_cells->get(row, column) : "";
}

// The view follows the list's rows and shows its texts again.
void sync_view(vlistview *view, const GcpCells *cells) {
    if (!view || !cells)
        return;
    // The dimensions are set only when they differ, for example after a point is added. The notice
    // below goes out either way: the view fetches its texts through the text procedure, so it has
    // to be told even when only a text changed.
    if (vlistviewGetRowCount(view) != cells->rows() ||
        vlistviewGetColumnCount(view) != cells->columns)
        vlistviewSetDimensions(view, cells->rows(), cells->columns);
    vlistviewCellTextsChanged(view);
}

// "Mean RMS:" shows the mean residual of the points that are on, as the RMS column shows each
// point's (empty when there is none).
void show_mean_rms() {
    static vdialogItem *label = nullptr;
    static vdialog *of = nullptr;
    vdialog *d = geocode_get_dialog();
    if (!d)
        return;
    // The label is looked up once per dialog and again only when the dialog pointer changes. A
    // failed lookup is remembered too, so a dialog without the label is not searched on every
    // change of the cells.
    if (of != d) {
        of = d;
        label = g_item_recurse_plus(d, "mean_rms", __FILE__, __LINE__);
    }
    if (!label)
        return;
    char text[64];
    gcp_mean_rms_text(G(), text);
    // The title is set only when the text differs, which spares the label an update when the mean
    // did not change.
    if (std::strcmp(vdialogItemGetTitle(label), text) != 0)
        vdialogItemSetTitle(label, text);
}

void gcp_cells_changed() {
    if (G()) {
        sync_view(G()->gcp_view, G()->gcp_cells);
        show_mean_rms();
    }
}

void fp_cells_changed() {
    if (G())
        sync_view(G()->fp_view, G()->fp_cells);
}

// Brings the view up to date before selecting, so that a row just added to the cells already
// exists in the view when it is selected and scrolled to. A negative row is ignored.
void select_cell(int row, int column) {
    GcpEditInfo *g = G();
    if (!g || !g->gcp_view || row < 0)
        return;
    gcp_cells_changed();
    vlistviewSelectCell(g->gcp_view, row, column);
    vlistviewScrollToRow(g->gcp_view, row);
}

void four_point_controls(bool on) {
    GcpEditInfo *g = G();
    g_item_set_enabled(g->show_grid_toggle, on);
    g_item_set_enabled(g->show_errors_toggle, on);
    g_item_set_enabled(g->show_rms_toggle, on);
    // The x10 toggle needs both conditions: with on true but show_errors off it stays disabled, as
    // gcp_edit_build also leaves it.
    g_item_set_enabled(g->show_errors_x10_toggle, on && g->show_errors);
}

void fp_four_point_controls(bool on) {
    GcpEditInfo *g = G();
    g_item_set_enabled(g->fp_show_errors_toggle, on);
    g_item_set_enabled(g->fp_show_errors_x10_toggle, on && g->fp_show_errors);
}

void notice(const char *text) {
    // The text goes through "%s", so a percent sign in it is shown and not read as a format.
    g_pop_warning(G() ? reinterpret_cast<vwindow *>(G()->dialog) : nullptr, "%s", text);
}

void top_notice(const char *text) {
    g_pop_warning(nullptr, "%s", text);
}

void wizard_modified() {
    if (geocode_info)
        geocode_info->dirty = true;
}

// Places the editor over a cell of a view, with the cell's text.
void place_editor(vtextitem *editor, vlistview *view, int row, int column) {
    const char *text = vlistviewGetCellText(view, row, column);
    std::string shown = text ? text : "";
    // At most 255 bytes are offered for editing; gcp_cell_edit_end cuts the text to the same
    // length when it takes it back.
    if (shown.size() > 255)
        shown.resize(255);
    vtextitemSetText(editor, shown.c_str());
    vrect cell{};
    vlistviewGetCellRect(view, row, column, &cell);
    const vrect *v = vdialogItemGetRect(view);
    // The cell's rectangle is relative to the view, while the editor is a sibling of the view in
    // the same container, so the view's origin is added. With the view at (10, 40) and a cell at
    // (100, 18) of 60 by 18, the editor goes to (108, 59) with 61 by 18.
    const vrect place{static_cast<short>(v->x + cell.x - 2), static_cast<short>(v->y + cell.y + 1),
                      static_cast<short>(cell.w + 1), cell.h};
    vdialogItemSetRect(editor, &place);
    const long end = static_cast<long>(shown.size());
    // The whole text is selected, so that typing replaces the old value.
    vtextitemSetSelection(editor, 0, end);
    vdialogItemEnable(editor);
    vdialogItemShow(editor);
    vdialogItemSetFocus(editor);
}

void hide_editor(vtextitem *editor) {
    if (!editor)
        return;
    vdialogItemHide(editor);
    vdialogItemDisable(editor);
}

void draw_cell(vlistview *view, int row, int column, const vrect *cell, bool fiducial) {
    GcpEditInfo *g = G();
    const char *text = vlistviewGetCellText(view, row, column);
    if (!g || !text || !*text)
        return;
    // The cell being edited is left blank, since the editor lies over it with its own text. The
    // edited index is a point or slot, not a list row, so it is translated first; edit_gcp is
    // checked against n_rows before it indexes rows.
    if (fiducial
            ? (g->fp_editing && row == fp_row_of_slot(g, g->edit_fp) && column == g->edit_fp_col)
            : (g->gcp_editing && g->rows && g->edit_gcp >= 0 && g->edit_gcp < g->n_rows &&
               row == g->rows[g->edit_gcp].row && column == g->edit_col))
        return;
    // Saved here and restored at the end, so the clip, font and colour set for one cell do not
    // carry over to the next. The early returns all come before this, which keeps the pair
    // balanced.
    vdrawGSave();
    vdrawRectClip(cell);
    vfont *font = vdialogItemGetFont(view);
    if (!font)
        font = vfontGetDefault();
    if (font)
        vdrawSetFont(font);
    const int w = font ? static_cast<int>(vfontStringWidth(font, text)) : 0;
    const int h = font ? vfontGetAscent(font) - vfontGetDescent(font) : 0;
    int x = cell->x;
    if (row == 0) {
        vdrawSetRGBColor(0xd8d8, 0xd8d8, 0xd8d8);
        vdrawRectFill(cell->x, cell->y, cell->w, cell->h);
        vdrawSetRGBColor(0x8080, 0x8080, 0x8080);
        vdrawRectStroke(cell->x, cell->y, cell->w, cell->h);
        vdrawSetRGBColor(0, 0, 0);
        x = cell->x + (cell->w - w) / 2;
    } else {
        // Ordinary texts keep the list's own text colour.
        if (column == 1 && std::strcmp(text, "Off") == 0)
            vdrawSetRGBColor(0xffff, 0, 0);
        if (column == 2 && std::strcmp(text, "No") == 0)
            vdrawSetRGBColor(0, 0xffff, 0);
        // GCP names start at the left, other columns up to 3 are centred, and the rest are
        // right-aligned. A text too wide for its cell starts at the left edge instead, so its
        // beginning stays visible: in a cell at x 100 and 60 wide, a 42 wide text starts at 118, a
        // 70 wide one at 100.
        if (column == 0 && !fiducial)
            x = cell->x + 2;
        else if (column <= 3)
            x = cell->x + (cell->w - w) / 2;
        else
            x = w < cell->w ? cell->x + cell->w - w : cell->x;
    }
    vdrawMoveTo(x, cell->y + (cell->h - h) / 2);
    vdrawShow(text);
    vdrawGRestore();
}

void gcp_draw_cell(vlistview *view, int row, int column, const vrect *cell) {
    draw_cell(view, row, column, cell, false);
}

void fp_draw_cell(vlistview *view, int row, int column, const vrect *cell) {
    draw_cell(view, row, column, cell, true);
}

// A selection in a point list: the heading row is not selectable; any other notice ends the
// cell edit.
void list_view_notify(vdialogItem *item, int code, void (*end_edit)(), void (*select)(int, int)) {
    auto *view = dynamic_cast<vlistview *>(item);
    if (!view || !G())
        return;
    // Ending the edit here commits the text in the editor, as both end functions apply it before
    // they return.
    if (code != vnotifySELECT) {
        end_edit();
        return;
    }
    int row = -1, column = -1;
    vlistviewGetSelectedCell(view, &row, &column);
    if (row == 0) {
        // Clears the selection with -1, -1. Should that raise another selection notice, its
        // negative row is dropped by the check below.
        vlistviewSelectCell(view, -1, -1);
        return;
    }
    if (row < 0 || column < 0)
        return;
    select(row, column);
}

void gcp_view_notify(vdialogItem *item, vevent *, int code) {
    list_view_notify(item, code, gcp_cell_edit_end, gcp_list_select);
}

void fp_view_notify(vdialogItem *item, vevent *, int code) {
    list_view_notify(item, code, fp_cell_edit_end, fp_list_select);
}

// Return and Tab commit the cell and return 1 without reaching the text item, so neither is
// handled as typing. Other keys go on to the text item's own method.
int gcp_edit_key(vobject *obj, vevent *ev) {
    if (ev && (ev->key == vkeyTAB || ev->key == vkeyRETURN)) {
        gcp_cell_edit_end();
        return 1;
    }
    auto method = vclassSuper<vobjectEventMethod>(gcp_edit_class, vobjectKEY_DOWN);
    return method ? method(obj, ev) : 0;
}

// Commits before the text item's own handling. If hiding the editor makes it lose the focus, this
// runs again inside the commit; gcp_editing is already false by then, so the text is not applied
// twice.
int gcp_edit_focus_lost(vobject *obj, vevent *ev) {
    gcp_cell_edit_end();
    auto method = vclassSuper<vobjectEventMethod>(gcp_edit_class, vobjectFOCUS_LOSE);
    return method ? method(obj, ev) : 0;
}

// For a fiducial cell only Return commits; Tab goes on to the text item's own method like any
// other key.
int fp_edit_key(vobject *obj, vevent *ev) {
    if (ev && ev->key == vkeyRETURN) {
        fp_cell_edit_end();
        return 1;
    }
    auto method = vclassSuper<vobjectEventMethod>(fp_edit_class, vobjectKEY_DOWN);
    return method ? method(obj, ev) : 0;
}

// The width of a sample text plus 8 for margins; without a font the text counts as 50, giving 58.
int column_width(vfont *font, const char *text) {
    return (font ? static_cast<int>(vfontStringWidth(font, text)) : 50) + 8;
}

// Creates the editor hidden and disabled in the view's own container, which place_editor relies on
// for its coordinates. The result is null when the view has no container, and the edit functions
// then do nothing.
vtextitem *make_editor(vclass *cls, vlistview *view, const char *tag) {
    vcontainer *holder = vdialogItemGetContainer(view);
    if (!holder)
        return nullptr;
    auto *editor = static_cast<vtextitem *>(vdialogItemCreate(cls));
    vobjectSetTag(editor, vnameInternGlobal(tag));
    vdialogItemHide(editor);
    vdialogItemDisable(editor);
    vcontainerAppendItem(holder, editor);
    return editor;
}

// The list operations reach the views only through this table. It is filled on every
// gcp_edit_build, before the check that skips a dialog already built.
void install_hooks() {
    gcp_edit_hooks.cell_edit_end = &gcp_cell_edit_end;
    gcp_edit_hooks.cell_edit_start = &gcp_cell_edit_start;
    gcp_edit_hooks.fp_cell_edit_end = &fp_cell_edit_end;
    gcp_edit_hooks.fp_cell_edit_start = &fp_cell_edit_start;
    gcp_edit_hooks.select_cell = &select_cell;
    gcp_edit_hooks.cells_changed = &gcp_cells_changed;
    gcp_edit_hooks.fp_cells_changed = &fp_cells_changed;
    gcp_edit_hooks.four_point_controls = &four_point_controls;
    gcp_edit_hooks.fp_four_point_controls = &fp_four_point_controls;
    gcp_edit_hooks.notice = &notice;
    gcp_edit_hooks.top_notice = &top_notice;
    gcp_edit_hooks.wizard_modified = &wizard_modified;
}

} // namespace

void gcp_register_classes() {
    if (gcp_edit_class)
        return;
    gcp_edit_class = vclassSpawn(vtextitemGetDefaultClass());
    vclassSet(gcp_edit_class, vobjectKEY_DOWN, &gcp_edit_key);
    vclassSet(gcp_edit_class, vobjectFOCUS_LOSE, &gcp_edit_focus_lost);
    vclassSetName(gcp_edit_class, "gcp_cell_edit");
    fp_edit_class = vclassSpawn(vtextitemGetDefaultClass());
    vclassSet(fp_edit_class, vobjectKEY_DOWN, &fp_edit_key);
    vclassSetName(fp_edit_class, "fp_cell_edit");
}

// The first part runs on every call and makes the wizard's GcpEditInfo the current one; the rest
// runs once for each GcpEditInfo, which a non-null dialog marks as built.
void gcp_edit_build() {
    if (!geocode_info || !geocode_info->gcp)
        return;
    gcp_edit_info = geocode_info->gcp;
    GcpEditInfo *g = gcp_edit_info;
    g->mode = 2;
    install_hooks();
    if (g->dialog)
        return;
    // Must come before make_editor, which creates the editors from these classes.
    gcp_register_classes();
    g->dialog = geocode_get_dialog();
    gcp_install_commands(g->dialog);
    g->notebook = geocode_get_notebook();
    g->gcp_page = geocode_page(GeoPageGcpEdit);
    g->fp_page = geocode_page(GeoPageFiducialEdit);
    g->show_grid_toggle = find<vtoggle>("show_grid");
    g->show_errors_toggle = find<vtoggle>("show_errors");
    g->fp_show_errors_toggle = find<vtoggle>("fp_show_errors");
    g->fp_show_errors_x10_toggle = find<vtoggle>("fp_show_errors_x10");
    g->show_errors_x10_toggle = find<vtoggle>("show_errors_x10");
    g->show_zoom_toggle = find<vtoggle>("show_zoom");
    g->fp_show_zoom_toggle = find<vtoggle>("fp_show_zoom");
    g->show_rms_toggle = find<vtoggle>("show_rms");
    g->compute_from = find<vbutton>("compute_from");
    // Switched on before the values are read below, so show_errors_x10 starts true when the toggle
    // exists, even if the toggle is then disabled because errors are not shown.
    if (g->show_errors_x10_toggle)
        vtoggleSetValue(g->show_errors_x10_toggle, 1);
    g->show_grid = toggle_value(g->show_grid_toggle);
    g->show_errors = toggle_value(g->show_errors_toggle);
    g->show_errors_x10 = toggle_value(g->show_errors_x10_toggle);
    g->show_zoom = toggle_value(g->show_zoom_toggle);
    g->sort_by_rms = toggle_value(g->show_rms_toggle);
    g->few_gcps = false;
    if (!g->show_errors)
        g_item_set_enabled(g->show_errors_x10_toggle, false);

    g->gcp_view = find<vlistview>("gcp_list");
    if (g->gcp_view) {
        vfont *font = vdialogItemGetFont(g->gcp_view);
        if (!font)
            font = vfontGetDefault();
        g->font = font;
        vlistviewSetSelectMode(g->gcp_view, vlistviewSELECT_CELL);
        vlistviewSetCellDrawProc(g->gcp_view, &gcp_draw_cell);
        vlistviewSetCellTextProc(g->gcp_view, &gcp_view_text);
        vdialogItemSetNotify(g->gcp_view, &gcp_view_notify);
        GcpCells *cells = gcp_list_cells(g);
        // Row 0 has to exist before the headings can be set in it.
        if (cells->rows() < 1)
            cells->set_rows(1);
        static const char *const headings[10] = {"Name",   "On",     "Edit",        "Undo",
                                                 "Cell X", "Cell Y", "Corrected X", "Corrected Y",
                                                 "Height", "RMS"};
        for (int c = 0; c < 10; ++c)
            cells->set(0, c, headings[c]);
        gcp_cells_changed();
        // Sample texts, in the order of the headings, that set the width of each column.
        static const char *const widths[10] = {
            "Middle Bottom", "Off",           "Edit",          "Undo",   "9999.99",
            "9999.99",       "180:60:60.99N", "180:60:60.99N", "Height", "999.99"};
        int total = 0;
        for (int c = 0; c < 10; ++c) {
            const int width = column_width(font, widths[c]);
            vlistviewSetColumnWidth(g->gcp_view, c, width);
            total += width;
        }
        // Every column in view, the RMS column too, with room for the frame and a scroll bar.
        int min_w = 0, min_h = 0;
        vdialogItemMinSize(g->gcp_view, &min_w, &min_h);
        // The minimum width is only ever raised: with columns totalling 620 it becomes 644 unless
        // it was already that large. The height is passed back unchanged.
        if (min_w < total + 24)
            vdialogItemSetMinSize(g->gcp_view, total + 24, min_h);
        g->cell_editview = make_editor(gcp_edit_class, g->gcp_view, "cell_editview");
    }
    g->fp_view = find<vlistview>("fp_list");
    if (g->fp_view) {
        vlistviewSetSelectMode(g->fp_view, vlistviewSELECT_CELL);
        vlistviewSetCellDrawProc(g->fp_view, &fp_draw_cell);
        vlistviewSetCellTextProc(g->fp_view, &fp_view_text);
        vdialogItemSetNotify(g->fp_view, &fp_view_notify);
        GcpCells *cells = fp_list_cells(g);
        if (cells->rows() < 1)
            cells->set_rows(1);
        fp_cells_changed();
        static const char *const widths[6] = {"Middle Bottom", "Off",     "Edit",
                                              "Edit",          "9999.99", "9999.99"};
        // These widths use the font kept from the GCP list above. Six columns are measured from
        // samples; the seventh gets a fixed 50.
        for (int c = 0; c < 6; ++c)
            vlistviewSetColumnWidth(g->fp_view, c, column_width(g->font, widths[c]));
        vlistviewSetColumnWidth(g->fp_view, 6, 50);
        g->fpcell_editview = make_editor(fp_edit_class, g->fp_view, "fpcell_editview");
    }
}

void gcp_cell_edit_start() {
    GcpEditInfo *g = G();
    if (!g || !g->warp || !g->gcp_view || !g->cell_editview)
        return;
    // A cell that cannot be edited still ends any open edit, and is then selected if its point has
    // a row.
    if (!gcp_cell_editable(g->cur_gcp, g->cur_col) || g->cur_gcp >= g->n_rows) {
        gcp_cell_edit_end();
        if (g->rows && g->cur_gcp >= 0 && g->cur_gcp < g->n_rows)
            select_cell(g->rows[g->cur_gcp].row, g->cur_col);
        return;
    }
    const int row = g->rows[g->cur_gcp].row;
    // The view must show the current rows and texts first, because place_editor takes both the
    // text and the rectangle from it.
    gcp_cells_changed();
    place_editor(g->cell_editview, g->gcp_view, row, g->cur_col);
    g->gcp_editing = true;
    vlistviewSelectCell(g->gcp_view, row, g->cur_col);
    vlistviewScrollToRow(g->gcp_view, row);
    // The target is kept apart from the current cell, which may move while the editor is open; the
    // commit and draw_cell use these two.
    g->edit_gcp = g->cur_gcp;
    g->edit_col = g->cur_col;
}

void gcp_cell_edit_end() {
    GcpEditInfo *g = G();
    if (!g || !g->cell_editview)
        return;
    // The point may have gone while its cell was open: with edit_gcp 4 and only 4 points left, the
    // index is out of range, so the editor is just hidden and its text dropped.
    if (!g->gcp_editing || !g->warp || g->edit_gcp < 0 || g->edit_gcp >= g->warp->NrControlPoints) {
        hide_editor(g->cell_editview);
        g->gcp_editing = false;
        return;
    }
    // Cleared first: applying the text reaches this again through the point operations.
    g->gcp_editing = false;
    std::string text = vtextitemGetText(g->cell_editview);
    if (text.size() > 255)
        text.resize(255);
    hide_editor(g->cell_editview);
    gcp_cell_apply(g->edit_gcp, g->edit_col, text.c_str());
    // Checked after the text is applied, so that the selection goes to the row the current point
    // has now, even if applying the text moved it.
    if (g->rows && g->cur_gcp >= 0 && g->cur_gcp < g->n_rows) {
        gcp_cells_changed();
        vlistviewSelectCell(g->gcp_view, g->rows[g->cur_gcp].row, g->cur_col);
    }
}

void fp_cell_edit_start() {
    GcpEditInfo *g = G();
    if (!g || !g->fp_view || !g->fpcell_editview)
        return;
    // Slots from 9 up have no editable cell; asking for one ends any open edit instead.
    if (g->cur_fp >= 9 || !fp_cell_editable(g->cur_fp, g->cur_fp_col)) {
        fp_cell_edit_end();
        return;
    }
    const int row = fp_row_of_slot(g, g->cur_fp);
    fp_cells_changed();
    place_editor(g->fpcell_editview, g->fp_view, row, g->cur_fp_col);
    g->fp_editing = true;
    g->edit_fp = g->cur_fp;
    g->edit_fp_col = g->cur_fp_col;
}

void fp_cell_edit_end() {
    GcpEditInfo *g = G();
    if (!g || !g->fpcell_editview)
        return;
    if (!g->fp_editing) {
        hide_editor(g->fpcell_editview);
        return;
    }
    // Cleared before the text is applied, so that a nested call only hides the editor and does not
    // apply the text again.
    g->fp_editing = false;
    const std::string text = vtextitemGetText(g->fpcell_editview);
    hide_editor(g->fpcell_editview);
    fp_cell_apply(g->edit_fp, g->edit_fp_col, text.c_str());
}
