// Page 3 of the gridding wizard: the output bands, generated one per data source (thematic) or
// as one band of all of them (mosaic), or edited with the toolbar (custom), with the band
// description editor and the data-source chooser.
#include "gridwizard.h"
#include "gridwizard_rules.h"

#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridproject.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/tooltip.h"
#include "rovuzu/rovuzu.h"
#include "rovuzu/vwindow_object.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Ties one toolbar button to its action. The name serves both as the dialog item to look up and as
// the key under which the tooltip is registered.
struct Tool {
    const char *name;
    GridToolbarAction action;
    const char *tip;
};

// Row k of this table belongs to tool_buttons[k]: grid_bands_create fills the buttons in this
// order and toolbar_notify reads the action back by the same index, so the order may change but
// the two arrays must stay parallel.
const Tool tools[] = {
    {"grid_toolbar_cut_band", GridToolbarAction::CutBand, "Delete selected output band"},
    {"grid_toolbar_add_band", GridToolbarAction::AddBand, "Add a new output band"},
    {"grid_toolbar_duplicate_band", GridToolbarAction::DuplicateBand,
     "Duplicate selected output band"},
    {"grid_toolbar_move_band_up", GridToolbarAction::MoveBandUp, "Move output band up"},
    {"grid_toolbar_move_band_down", GridToolbarAction::MoveBandDown, "Move output band down"},
    {"grid_toolbar_edit_band_description", GridToolbarAction::EditBandDescription,
     "Edit output band description"},
    {"grid_toolbar_cut_datasource", GridToolbarAction::CutDatasource,
     "Delete selected data source from output band"},
    {"grid_toolbar_add_datasource", GridToolbarAction::AddDatasource,
     "Add data source(s) to selected band"},
    {"grid_toolbar_thematic", GridToolbarAction::Thematic,
     "Create a separate band from each datasource"},
    {"grid_toolbar_mosaic", GridToolbarAction::Mosaic, "Mosaic all datasources into selected band"},
};

// The items of the output bands page, kept by the wizard's dialog.
struct BandsPage : vwindowObject {
    // Null when the dialog has no such item, as with the other item pointers here, hence the tests
    // before they are used.
    vlistview *band_view = nullptr;
    std::vector<GridBandSelection> rows; // what each row of the band view shows
    vcontainer *mode_group = nullptr;
    vtoggle *thematic = nullptr, *mosaic = nullptr, *custom = nullptr;
    vbutton *picture_item = nullptr;
    // Indexed by mode as apply_mode passes it to set_picture: 0 thematic, 1 mosaic, 2 custom.
    vimage *pictures[3] = {};
    vdialogItem *toolbar_container = nullptr, *line_item = nullptr, *mask_item = nullptr;
    vbutton *tool_buttons[std::size(tools)] = {}; // the tools' buttons, in their order
    // Set by apply_mode alone, so it tells which mode is in force, not which toggle was just
    // pressed. mode_notify relies on that difference to know that hand-made bands are at stake.
    bool custom_mode = false;
};

// The band description editor's object, kept by the editor.
struct BandDescriptionDialog : g_single_dialog<BandDescriptionDialog> {
    using g_single_dialog::g_single_dialog;
    vtextitem *text = nullptr;
};

// The data-source chooser's object, kept by the chooser: its list and the source of each row.
struct BandSourceChooser : g_single_dialog<BandSourceChooser> {
    using g_single_dialog::g_single_dialog;
    vlistview *view = nullptr;
    std::vector<KSMProjectgridlayerinputinfo *> rows;
};

// Null until grid_bands_create has attached the page object, so the entry points that may run
// earlier test the result.
BandsPage *bands_page() {
    return vwindowObjectOf<BandsPage>(grid_wizard_get_dialog());
}

// The page's object: the page's callbacks run only once the wizard has built it.
BandsPage &the_page() {
    return *bands_page();
}

grid_wizard_state &W() {
    return grid_wizard();
}

// Leaves the old picture in place when the item or the picture for this mode could not be found.
void set_picture(int k) {
    BandsPage &page = the_page();
    if (page.picture_item && page.pictures[k])
        vbuttonSetImage(page.picture_item, page.pictures[k]);
}

void modified() {
    grid_wizard_set_modified(true);
}

// Width of the text in whole pixels, or 0 without a font. The font call gives 16.16 fixed point;
// adding 0x8000 before the shift rounds to nearest, so 0x28000 (2.5) becomes 3.
int text_width(vlistview *view, const char *text) {
    vfont *font = vdialogItemGetFont(view);
    return font ? int((vfontSizedStringWidth(font, text ? text : "") + 0x8000) >> 16) : 0;
}

// Turns the view's selection into a band and source, or an empty selection when nothing usable is
// selected. The result is checked against the grid's live list, which is walked from grid->layers
// by next, so that pointer has to be the first band.
GridBandSelection selected() {
    BandsPage &page = the_page();
    GridBandSelection sel;
    if (!page.band_view || !W().grid || !W().grid->layers)
        return sel;
    int row = -1, column = -1;
    vlistviewGetSelectedCell(page.band_view, &row, &column);
    // With no selected cell, a selected row still counts.
    if (row < 0)
        row = vlistviewGetSelectedRow(page.band_view);
    if (row < 0 || row >= int(page.rows.size()))
        return sel;
    // A row may name a band that is gone by now.
    for (KSMProjectgridlayerinfo *b = W().grid->layers; b; b = b->next)
        if (b == page.rows[size_t(row)].band)
            return page.rows[size_t(row)];
    return sel;
}

// Selecting is possible only while the view selects cells (the custom look).
bool selectable() {
    BandsPage &page = the_page();
    return page.band_view && page.band_view->selectMode == vlistviewSELECT_CELL;
}

// Selects the band's name cell. A band with several sources has several rows, and the first match
// is the one that shows its name. Does nothing in the locked look.
void select_band(KSMProjectgridlayerinfo *band) {
    BandsPage &page = the_page();
    if (!selectable())
        return;
    for (size_t r = 0; r < page.rows.size(); ++r)
        if (page.rows[r].band == band) {
            vlistviewSelectCell(page.band_view, int(r), 0);
            return;
        }
}

// Like select_band, but matches the source record by address and selects its description cell. The
// address must be that of the band's own copy, not of the wizard's list entry.
void select_source(KSMProjectgridlayerinputinfo *source) {
    BandsPage &page = the_page();
    if (!selectable())
        return;
    for (size_t r = 0; r < page.rows.size(); ++r)
        if (source && page.rows[r].source == source) {
            vlistviewSelectCell(page.band_view, int(r), 1);
            return;
        }
}

// The source goes first because a selection with a source also names its band; testing the band
// first would always land on column 0.
void select(const GridBandSelection &sel) {
    if (sel.source)
        select_source(sel.source);
    else if (sel.band)
        select_band(sel.band);
}

// Rebuilds the chooser from the wizard's source list. rows[r] and row r of the view are filled
// together, which lets add_chosen map selected rows back to records.
void refill_chooser() {
    BandSourceChooser *ch = BandSourceChooser::the();
    if (!ch || !ch->view)
        return;
    ch->rows.clear();
    for (KSMProjectgridlayerinputinfo *e = grid_list_head(W().data_sources); e; e = e->next)
        ch->rows.push_back(e);
    vlistviewSetDimensions(ch->view, int(ch->rows.size()), 1);
    for (size_t r = 0; r < ch->rows.size(); ++r) {
        vlistviewSetCellText(ch->view, int(r), 0,
                             ch->rows[r]->description ? ch->rows[r]->description : "");
        vlistviewSetRowData(ch->view, int(r), ch->rows[r]);
    }
    // Starts with the first source selected, so that pressing ok straight away adds something.
    if (!ch->rows.empty() && vlistviewGetSelectedCount(ch->view) == 0)
        vlistviewSelectRow(ch->view, 0, 1);
}

// The look of the two generated modes: no toolbar, and a disabled view that selects nothing.
// Turning selection off also makes select_band and select_source do nothing, so a build that
// should select its result has to run before this.
void locked_look() {
    BandsPage &page = the_page();
    for (vbutton *b : page.tool_buttons)
        g_item_set_shown(b, false);
    if (page.toolbar_container)
        vdialogItemSetTitle(page.toolbar_container, "");
    g_item_set_shown(page.line_item, true);
    g_item_set_shown(page.mask_item, true);
    if (page.band_view) {
        vdialogItemDisable(page.band_view);
        vlistviewSetSelectMode(page.band_view, vlistviewSELECT_NONE);
    }
}

// Reverses locked_look item by item; an item shown or hidden in one has to be treated in the other
// as well.
void custom_look() {
    BandsPage &page = the_page();
    for (vbutton *b : page.tool_buttons)
        g_item_set_shown(b, true);
    if (page.toolbar_container)
        vdialogItemSetTitle(page.toolbar_container,
                            "Use the toolbar buttons to customize the output bands");
    g_item_set_shown(page.line_item, false);
    g_item_set_shown(page.mask_item, false);
    if (page.band_view) {
        vdialogItemEnable(page.band_view);
        vlistviewSetSelectMode(page.band_view, vlistviewSELECT_CELL);
        // Most tools act on the selected band, so a filled view gets its first cell selected if
        // none is.
        int row = -1, column = -1;
        vlistviewGetSelectedCell(page.band_view, &row, &column);
        if (row < 0 && vlistviewGetRowCount(page.band_view) > 0)
            vlistviewSelectCell(page.band_view, 0, 0);
    }
}

// Empties the grid but leaves the view's rows on screen until the next refresh. The record lists
// keep their length and get blank entries, so a row index stays valid and finds no band or source.
void clear_bands() {
    BandsPage &page = the_page();
    if (!W().project || !W().grid)
        return;
    // No cell keeps a record about to be freed.
    page.rows.assign(page.rows.size(), GridBandSelection{});
    if (BandSourceChooser *ch = BandSourceChooser::the())
        ch->rows.assign(ch->rows.size(), nullptr);
    grid_rules_clear(W().grid);
    modified();
}

// Builds one band per source. The refresh has to come before the selection, because select_band
// searches the rows that the refresh rebuilds. The mosaic build follows the same order.
void thematic_build() {
    if (!W().grid || !W().data_sources)
        return;
    KSMProjectgridlayerinfo *last =
        grid_rules_thematic(W().grid, W().data_sources, selected().band);
    modified();
    grid_bands_refresh();
    select_band(last);
}

void mosaic_build() {
    if (!W().grid || !W().data_sources)
        return;
    KSMProjectgridlayerinfo *band = grid_rules_mosaic(W().grid, W().data_sources, selected().band);
    modified();
    grid_bands_refresh();
    select_band(band);
}

// Puts the selected toggle into force. Thematic and mosaic throw the bands away and build them
// anew; custom keeps the bands as they are and just opens them for editing, which is why a
// generated set can serve as the start for hand edits.
void apply_mode() {
    BandsPage &page = the_page();
    vtoggle *on = page.mode_group ? vexclusiveGetSelected(page.mode_group) : nullptr;
    if (on == page.thematic) {
        page.custom_mode = false;
        clear_bands();
        // Empties the view even when there are no data sources, a case in which the build returns
        // early without refreshing.
        grid_bands_refresh();
        thematic_build();
        locked_look();
        set_picture(0);
    } else if (on == page.mosaic) {
        page.custom_mode = false;
        clear_bands();
        grid_bands_refresh();
        mosaic_build();
        locked_look();
        set_picture(1);
    } else if (on == page.custom) {
        page.custom_mode = true;
        custom_look();
        set_picture(2);
    }
}

// Runs when the question from mode_notify is answered. On anything but yes the toggle goes back to
// custom, and since custom_mode was not changed yet, the bands and the mode stay as they were.
void mode_answer(int answer, void *) {
    BandsPage &page = the_page();
    if (answer == 1)
        apply_mode();
    else
        grid_select_toggle(page.custom);
}

// A toggle that went off is ignored, so a switch is handled once, by the toggle that went on.
// Leaving custom mode asks first, because the rebuild discards hand edits; moving between thematic
// and mosaic loses generated bands alone and needs no question.
void mode_notify(vdialogItem *item, vevent *, int) {
    BandsPage &page = the_page();
    auto *t = dynamic_cast<vtoggle *>(item);
    if (!t || !vtoggleGetValue(t))
        return;
    if (page.custom_mode && t != page.custom)
        g_getyn(grid_wizard_dialog(),
                "Output bands will be rebuilt with default values.\nDo you wish to continue ?",
                &mode_answer, nullptr);
    else
        apply_mode();
}

// Loads the selected band's name into the editor. The band itself is not remembered:
// apply_description asks for the selection again when the edit is confirmed.
void open_description() {
    BandDescriptionDialog *dd = BandDescriptionDialog::the();
    if (!dd)
        return;
    if (KSMProjectgridlayerinfo *band = selected().band)
        g_position_text(dd->text, band->band ? band->band : "");
    grid_wizard_show_window(dd->dialog);
}

// Makes the single column fill the list, or wider if a description needs it: a list 300 wide gives
// 297, but a description of 410 gives 410. Blank entries left by clear_bands are skipped.
int fit_chooser_column(vevent *) {
    BandSourceChooser *ch = BandSourceChooser::the();
    if (!ch || !ch->view)
        return 1;
    const vrect *r = vdialogItemGetRect(ch->view);
    int width = (r ? r->w : 0) - 3;
    for (KSMProjectgridlayerinputinfo *e : ch->rows)
        if (e)
            width = std::max(width, text_width(ch->view, e->description));
    vlistviewSetColumnWidth(ch->view, 0, width);
    return 1;
}

// The list is filled before the window is shown, while the column fit is posted as an event of its
// own and so is handled after this call rather than inside it.
void open_chooser() {
    refill_chooser();
    grid_wizard_show_window(BandSourceChooser::the_dialog());
    if (vevent *ev = g_create_mtclient()) {
        ev->handler = &fit_chooser_column;
        ev->priority = 0;
        g_post_mtclient(ev);
    }
}

// Adds the chosen sources to the band selected on the page. The band gets copies, so after the
// refresh the selection goes to the record grid_rules_add_chosen reports in sel, not to the
// chooser's.
void add_chosen() {
    GridBandSelection sel = selected();
    std::vector<KSMProjectgridlayerinputinfo *> chosen;
    if (BandSourceChooser *ch = BandSourceChooser::the())
        for (size_t r = 0; r < ch->rows.size(); ++r)
            if (vlistviewIsRowSelected(ch->view, int(r)))
                chosen.push_back(ch->rows[r]);
    const bool added = grid_rules_add_chosen(sel.band, chosen.data(), int(chosen.size()), sel);
    if (added)
        modified();
    grid_bands_refresh();
    if (added)
        select_source(sel.source);
}

// Stores the edited name in the selected band and closes the editor. An unchanged name, or no
// selected band, closes it without marking the wizard modified.
void apply_description() {
    BandDescriptionDialog *dd = BandDescriptionDialog::the();
    if (!dd)
        return;
    KSMProjectgridlayerinfo *band = selected().band;
    const char *text = dd->text ? vtextitemGetText(dd->text) : "";
    if (band && grid_rules_set_description(band, text)) {
        grid_bands_refresh();
        select_band(band);
        modified();
    }
    vwindowClose(dd->dialog);
}

// Finds the pressed button's tool by position. Two tools need more input and open a dialog; the
// rest go straight to grid_rules_toolbar.
void toolbar_notify(vdialogItem *item, vevent *, int) {
    BandsPage &page = the_page();
    for (size_t k = 0; k < std::size(tools); ++k) {
        const Tool &t = tools[k];
        if (item != page.tool_buttons[k])
            continue;
        if (t.action == GridToolbarAction::EditBandDescription) {
            open_description();
        } else if (t.action == GridToolbarAction::AddDatasource) {
            open_chooser();
        } else {
            // The rule takes the selection and replaces it with what should be selected after the
            // edit. When it returns false nothing was changed, so neither the refresh nor the
            // modified mark is needed.
            GridBandSelection sel = selected();
            if (grid_rules_toolbar(t.action, W().grid, W().data_sources, sel)) {
                modified();
                grid_bands_refresh();
                select(sel);
            }
        }
        return;
    }
}

// A double click opens the dialog that suits the cell: the name editor for column 0, the source
// chooser for column 1. With no selected cell the column stays -1 and nothing opens.
void band_view_notify(vdialogItem *, vevent *, int code) {
    BandsPage &page = the_page();
    if (code != vnotifyDOUBLE_CLICK)
        return;
    int row = -1, column = -1;
    vlistviewGetSelectedCell(page.band_view, &row, &column);
    if (column == 0)
        open_description();
    else if (column == 1)
        open_chooser();
}

// Serves both the ok button and the text item; from the text item nothing but a commit applies the
// name.
void description_notify(vdialogItem *item, vevent *, int code) {
    BandDescriptionDialog *dd = BandDescriptionDialog::the();
    if (!dd || (item == dd->text && code != vnotifyCOMMIT))
        return;
    apply_description();
}

// Serves the list and both buttons. A double click in the list acts like ok, other list events
// leave the window open, and cancel closes it without adding.
void chooser_notify(vdialogItem *item, vevent *, int code) {
    BandSourceChooser *ch = BandSourceChooser::the();
    if (!ch)
        return;
    if (item == ch->view) {
        if (code != vnotifyDOUBLE_CLICK)
            return;
        add_chosen();
        vwindowClose(ch->dialog);
        return;
    }
    // Names are interned, so equal names share one pointer and == is enough.
    if (vobjectGetTag(item) == vnameInternGlobal("ok"))
        add_chosen();
    vwindowClose(ch->dialog);
}

// Fits the column again so that it keeps filling the list at the new size.
void chooser_dialog_notify(vdialog *, vevent *ev) {
    if (ev && ev->type == veventRESIZE)
        fit_chooser_column(ev);
}

} // namespace

// Looks up the page's items, hooks up their callbacks and builds the two secondary dialogs. It has
// to run before a page callback can, since those use the page object without testing it.
void grid_bands_create() {
    vdialog *d = grid_wizard_get_dialog();
    if (!d)
        return;
    BandsPage *made = bands_page();
    // A second call reuses the object already on the dialog; a new one is handed over to the
    // dialog, which owns it from then on.
    BandsPage &page = made ? *made : *vwindowAdopt(d, std::make_unique<BandsPage>());
    page.picture_item = g_item_as<vbutton>(d, "output_bands_image");
    page.pictures[0] = grid_wizard_picture("GridWizardPage3Thematic");
    page.pictures[1] = grid_wizard_picture("GridWizardPage3Mosaic");
    page.pictures[2] = grid_wizard_picture("GridWizardPage3Custom");

    vdialog *chooser = g_dialog_plus("grid_datasource_dialog", __FILE__, __LINE__);
    if (BandSourceChooser *ch = BandSourceChooser::adopt(chooser)) {
        vwindowSetLeader(chooser, d);
        grid_wizard_add_secondary(chooser);
        for (const char *n : {"ok", "cancel"})
            if (vdialogItem *b = g_item_as(chooser, n))
                vdialogItemSetNotify(b, &chooser_notify);
        vdialogSetNotify(chooser, &chooser_dialog_notify);
        ch->view = g_item_as<vlistview>(chooser, "datasource_list");
        if (ch->view) {
            vlistviewSetDimensions(ch->view, 0, 1);
            vdialogItemSetNotify(ch->view, &chooser_notify);
            vlistviewSetSelectMode(ch->view, vlistviewSELECT_MULTIPLE);
        }
    }
    vdialog *editor = g_dialog_plus("grid_edit_band_description", __FILE__, __LINE__);
    if (BandDescriptionDialog *dd = BandDescriptionDialog::adopt(editor)) {
        vwindowSetLeader(editor, d);
        grid_wizard_add_secondary(editor);
        if (vdialogItem *ok = g_item_as(editor, "grid_edit_band_description_ok"))
            vdialogItemSetNotify(ok, &description_notify);
        dd->text = g_item_as<vtextitem>(editor, "grid_band_description_text");
        if (dd->text)
            vdialogItemSetNotify(dd->text, &description_notify);
    }
    page.mode_group = g_item_as<vcontainer>(d, "grid_output_band_type");
    page.thematic = g_item_as<vtoggle>(d, "grid_thematic");
    page.mosaic = g_item_as<vtoggle>(d, "grid_mosaic");
    page.custom = g_item_as<vtoggle>(d, "grid_custom");
    for (vtoggle *t : {page.thematic, page.mosaic, page.custom})
        if (t)
            vdialogItemSetNotify(t, &mode_notify);
    page.toolbar_container = g_item_as(d, "toolbar_container");
    page.line_item = g_item_as(d, "line_item");
    page.mask_item = g_item_as(d, "mask_item");
    for (size_t k = 0; k < std::size(tools); ++k) {
        const Tool &t = tools[k];
        vbutton *&button = page.tool_buttons[k];
        button = g_item_as<vbutton>(d, t.name);
        if (button)
            vdialogItemSetNotify(button, &toolbar_notify);
        xtooltipInitTip(vnameInternGlobal(t.name), vnameInternGlobal(t.tip),
                        vnameInternGlobal(t.tip), nullptr, nullptr, nullptr);
    }
    page.band_view = g_item_as<vlistview>(d, "grid_band_listview");
    if (page.band_view) {
        vlistviewSetDimensions(page.band_view, 0, 2);
        vdialogItemSetNotify(page.band_view, &band_view_notify);
    }
    // Matches the initial custom_mode of false: the toolbar stays hidden until the custom mode is
    // applied.
    locked_look();
}

// Called when the page is entered; direction is 1 or -1 for the way the user came. It picks the
// toggle first and then applies it, so the choice decides whether existing bands survive.
void grid_bands_enter(int direction) {
    BandsPage *pg = bands_page();
    if (!pg)
        return;
    BandsPage &page = *pg;
    if (direction == -1 || (W().project_file && *W().project_file))
        grid_select_toggle(page.custom);
    // Runs after the test above and overrides it. Going forward with bands in the grid selects
    // custom, which keeps them; with none it selects thematic, which generates them, even when a
    // project file is set.
    if (W().grid && direction == 1)
        grid_select_toggle(W().grid->layers ? page.custom : page.thematic);
    apply_mode();
    grid_bands_refresh();
    refill_chooser();
}

// Redraws the view from the grid: one row per source, or a single row with no source for a band
// that has none. It reads the grid without changing it, and must follow every edit so that no row
// names a freed record.
void grid_bands_refresh() {
    BandsPage *pg = bands_page();
    if (!W().project || !W().grid || !pg || !pg->band_view)
        return;
    BandsPage &page = *pg;
    vlistview *view = page.band_view;
    if (!W().grid->layers) {
        page.rows.clear();
        vlistviewSetDimensions(view, 0, 2);
        return;
    }
    int band_width = 196;
    std::vector<GridBandSelection> rows;
    for (KSMProjectgridlayerinfo *b = W().grid->layers; b; b = b->next) {
        band_width = std::max(band_width, text_width(view, b->band));
        if (!b->inputs)
            rows.push_back({b, nullptr});
        for (KSMProjectgridlayerinputinfo *s = b->inputs; s; s = s->next)
            rows.push_back({b, s});
    }
    int row = -1, column = -1;
    vlistviewGetSelectedCell(view, &row, &column);
    page.rows = rows;
    vlistviewSetDimensions(view, int(rows.size()), 2);
    vlistviewSetColumnWidth(view, 0, band_width);
    const vrect *r = vdialogItemGetRect(view);
    // The second column takes what the first leaves free, and grows below if a description is
    // longer. A view 500 wide with the minimum band column gives 500 - 196 - 5 = 299.
    int source_width = (r ? r->w : 0) - band_width - 5;
    for (size_t k = 0; k < rows.size(); ++k) {
        // The band's name appears on its first row alone; the rows of its further sources leave
        // that cell empty but still belong to the band.
        const bool first = k == 0 || rows[k - 1].band != rows[k].band;
        vlistviewSetCellText(view, int(k), 0,
                             first && rows[k].band->band ? rows[k].band->band : "");
        const char *desc =
            rows[k].source && rows[k].source->description ? rows[k].source->description : "";
        vlistviewSetCellText(view, int(k), 1, desc);
        source_width = std::max(source_width, text_width(view, desc));
    }
    vlistviewSetColumnWidth(view, 1, source_width);
    // Read again because resizing may have changed the selection. If it is gone or past the end,
    // the first cell is selected, so the toolbar has a band to work on.
    vlistviewGetSelectedCell(view, &row, &column);
    if (selectable() && (row < 0 || row >= int(rows.size())))
        vlistviewSelectCell(view, 0, 0);
}

// Goes back to the thematic toggle if the page exists; otherwise there is nothing to reset.
void grid_bands_reset_mode() {
    if (BandsPage *pg = bands_page())
        grid_select_toggle(pg->thematic);
}
