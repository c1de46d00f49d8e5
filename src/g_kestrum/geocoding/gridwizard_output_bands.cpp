// Page 3 of the gridding wizard: the output bands, generated one per data source (thematic) or
// as one band of all of them (mosaic), or edited with the toolbar (custom), with the band
// description editor and the data-source chooser.
#include "gridwizard.h"
#include "gridwizard_rules.h"

#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridproject.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/tooltip.h"
#include "rovuzu/rovuzu.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Tool {
    const char *name;
    GridToolbarAction action;
    const char *tip;
    vbutton *button;
};

Tool tools[] = {
    {"grid_toolbar_cut_band", GridToolbarAction::CutBand, "Delete selected output band", nullptr},
    {"grid_toolbar_add_band", GridToolbarAction::AddBand, "Add a new output band", nullptr},
    {"grid_toolbar_duplicate_band", GridToolbarAction::DuplicateBand,
     "Duplicate selected output band", nullptr},
    {"grid_toolbar_move_band_up", GridToolbarAction::MoveBandUp, "Move output band up", nullptr},
    {"grid_toolbar_move_band_down", GridToolbarAction::MoveBandDown, "Move output band down",
     nullptr},
    {"grid_toolbar_edit_band_description", GridToolbarAction::EditBandDescription,
     "Edit output band description", nullptr},
    {"grid_toolbar_cut_datasource", GridToolbarAction::CutDatasource,
     "Delete selected data source from output band", nullptr},
    {"grid_toolbar_add_datasource", GridToolbarAction::AddDatasource,
     "Add data source(s) to selected band", nullptr},
    {"grid_toolbar_thematic", GridToolbarAction::Thematic,
     "Create a separate band from each datasource", nullptr},
    {"grid_toolbar_mosaic", GridToolbarAction::Mosaic, "Mosaic all datasources into selected band",
     nullptr},
};

struct Page {
    vlistview *band_view = nullptr;
    std::vector<GridBandSelection> rows; // what each row of the band view shows
    vcontainer *mode_group = nullptr;
    vtoggle *thematic = nullptr, *mosaic = nullptr, *custom = nullptr;
    vbutton *picture_item = nullptr;
    vimage *pictures[3] = {};
    vdialogItem *toolbar_container = nullptr, *line_item = nullptr, *mask_item = nullptr;
    vdialog *description_dialog = nullptr;
    vtextitem *description_text = nullptr;
    vdialog *chooser = nullptr;
    vlistview *chooser_view = nullptr;
    std::vector<KSMProjectgridlayerinputinfo *> chooser_rows;
    bool custom_mode = false;
} page;

grid_wizard_state &W() {
    return grid_wizard();
}

vdialogItem *find(vdialog *d, const char *name) {
    return g_item_recurse_plus(d, name, __FILE__, __LINE__);
}

void set_picture(int k) {
    if (page.picture_item && page.pictures[k])
        vbuttonSetImage(page.picture_item, page.pictures[k]);
}

void modified() {
    grid_wizard_set_modified(true);
}

int text_width(vlistview *view, const char *text) {
    vfont *font = vdialogItemGetFont(view);
    return font ? int((vfontSizedStringWidth(font, text ? text : "") + 0x8000) >> 16) : 0;
}

GridBandSelection selected() {
    GridBandSelection sel;
    if (!page.band_view || !W().grid || !W().grid->layers)
        return sel;
    int row = -1, column = -1;
    vlistviewGetSelectedCell(page.band_view, &row, &column);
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
    return page.band_view && page.band_view->selectMode == vlistviewSELECT_CELL;
}

void select_band(KSMProjectgridlayerinfo *band) {
    if (!selectable())
        return;
    for (size_t r = 0; r < page.rows.size(); ++r)
        if (page.rows[r].band == band) {
            vlistviewSelectCell(page.band_view, int(r), 0);
            return;
        }
}

void select_source(KSMProjectgridlayerinputinfo *source) {
    if (!selectable())
        return;
    for (size_t r = 0; r < page.rows.size(); ++r)
        if (source && page.rows[r].source == source) {
            vlistviewSelectCell(page.band_view, int(r), 1);
            return;
        }
}

void select(const GridBandSelection &sel) {
    if (sel.source)
        select_source(sel.source);
    else if (sel.band)
        select_band(sel.band);
}

void refill_chooser() {
    if (!page.chooser_view)
        return;
    page.chooser_rows.clear();
    for (KSMProjectgridlayerinputinfo *e = grid_list_head(W().data_sources); e; e = e->next)
        page.chooser_rows.push_back(e);
    vlistviewSetDimensions(page.chooser_view, int(page.chooser_rows.size()), 1);
    for (size_t r = 0; r < page.chooser_rows.size(); ++r) {
        vlistviewSetCellText(page.chooser_view, int(r), 0,
                             page.chooser_rows[r]->description ? page.chooser_rows[r]->description
                                                               : "");
        vlistviewSetRowData(page.chooser_view, int(r), page.chooser_rows[r]);
    }
    if (!page.chooser_rows.empty() && vlistviewGetSelectedCount(page.chooser_view) == 0)
        vlistviewSelectRow(page.chooser_view, 0, 1);
}

void locked_look() {
    for (Tool &t : tools)
        g_item_set_shown(t.button, false);
    if (page.toolbar_container)
        vdialogItemSetTitle(page.toolbar_container, "");
    g_item_set_shown(page.line_item, true);
    g_item_set_shown(page.mask_item, true);
    if (page.band_view) {
        vdialogItemDisable(page.band_view);
        vlistviewSetSelectMode(page.band_view, vlistviewSELECT_NONE);
    }
}

void custom_look() {
    for (Tool &t : tools)
        g_item_set_shown(t.button, true);
    if (page.toolbar_container)
        vdialogItemSetTitle(page.toolbar_container,
                            "Use the toolbar buttons to customize the output bands");
    g_item_set_shown(page.line_item, false);
    g_item_set_shown(page.mask_item, false);
    if (page.band_view) {
        vdialogItemEnable(page.band_view);
        vlistviewSetSelectMode(page.band_view, vlistviewSELECT_CELL);
        int row = -1, column = -1;
        vlistviewGetSelectedCell(page.band_view, &row, &column);
        if (row < 0 && vlistviewGetRowCount(page.band_view) > 0)
            vlistviewSelectCell(page.band_view, 0, 0);
    }
}

void clear_bands() {
    if (!W().project || !W().grid)
        return;
    // No cell keeps a record about to be freed.
    page.rows.assign(page.rows.size(), GridBandSelection{});
    page.chooser_rows.assign(page.chooser_rows.size(), nullptr);
    grid_rules_clear(W().grid);
    modified();
}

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

void apply_mode() {
    vtoggle *on = page.mode_group ? vexclusiveGetSelected(page.mode_group) : nullptr;
    if (on == page.thematic) {
        page.custom_mode = false;
        clear_bands();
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

void mode_answer(int answer, void *) {
    if (answer == 1)
        apply_mode();
    else
        grid_select_toggle(page.custom);
}

void mode_notify(vdialogItem *item, vevent *, int) {
    auto *t = dynamic_cast<vtoggle *>(item);
    if (!t || !vtoggleGetValue(t))
        return;
    if (page.custom_mode && t != page.custom)
        g_getyn(W().dialog,
                "Output bands will be rebuilt with default values.\nDo you wish to continue ?",
                &mode_answer, nullptr);
    else
        apply_mode();
}

void open_description() {
    if (KSMProjectgridlayerinfo *band = selected().band)
        g_position_text(page.description_text, band->band ? band->band : "");
    grid_wizard_show_window(page.description_dialog);
}

int fit_chooser_column(vevent *) {
    if (!page.chooser_view)
        return 1;
    const vrect *r = vdialogItemGetRect(page.chooser_view);
    int width = (r ? r->w : 0) - 3;
    for (KSMProjectgridlayerinputinfo *e : page.chooser_rows)
        if (e)
            width = std::max(width, text_width(page.chooser_view, e->description));
    vlistviewSetColumnWidth(page.chooser_view, 0, width);
    return 1;
}

void open_chooser() {
    refill_chooser();
    grid_wizard_show_window(page.chooser);
    if (vevent *ev = g_create_mtclient()) {
        ev->handler = &fit_chooser_column;
        ev->priority = 0;
        g_post_mtclient(ev);
    }
}

void add_chosen() {
    GridBandSelection sel = selected();
    std::vector<KSMProjectgridlayerinputinfo *> chosen;
    for (size_t r = 0; r < page.chooser_rows.size(); ++r)
        if (vlistviewIsRowSelected(page.chooser_view, int(r)))
            chosen.push_back(page.chooser_rows[r]);
    const bool added = grid_rules_add_chosen(sel.band, chosen.data(), int(chosen.size()), sel);
    if (added)
        modified();
    grid_bands_refresh();
    if (added)
        select_source(sel.source);
}

void apply_description() {
    KSMProjectgridlayerinfo *band = selected().band;
    const char *text = page.description_text ? vtextitemGetText(page.description_text) : "";
    if (band && grid_rules_set_description(band, text)) {
        grid_bands_refresh();
        select_band(band);
        modified();
    }
    vwindowClose(page.description_dialog);
}

void toolbar_notify(vdialogItem *item, vevent *, int) {
    for (Tool &t : tools) {
        if (item != t.button)
            continue;
        if (t.action == GridToolbarAction::EditBandDescription) {
            open_description();
        } else if (t.action == GridToolbarAction::AddDatasource) {
            open_chooser();
        } else {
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

void band_view_notify(vdialogItem *, vevent *, int code) {
    if (code != vnotifyDOUBLE_CLICK)
        return;
    int row = -1, column = -1;
    vlistviewGetSelectedCell(page.band_view, &row, &column);
    if (column == 0)
        open_description();
    else if (column == 1)
        open_chooser();
}

void description_notify(vdialogItem *item, vevent *, int code) {
    if (item == page.description_text && code != vnotifyCOMMIT)
        return;
    apply_description();
}

void chooser_notify(vdialogItem *item, vevent *, int code) {
    if (item == page.chooser_view) {
        if (code != vnotifyDOUBLE_CLICK)
            return;
        add_chosen();
        vwindowClose(page.chooser);
        return;
    }
    if (vobjectGetTag(item) == vnameInternGlobal("ok"))
        add_chosen();
    vwindowClose(page.chooser);
}

void chooser_dialog_notify(vdialog *, vevent *ev) {
    if (ev && ev->type == veventRESIZE)
        fit_chooser_column(ev);
}

} // namespace

void grid_bands_create() {
    vdialog *d = grid_wizard_get_dialog();
    page.picture_item = dynamic_cast<vbutton *>(find(d, "output_bands_image"));
    page.pictures[0] = grid_wizard_picture("GridWizardPage3Thematic");
    page.pictures[1] = grid_wizard_picture("GridWizardPage3Mosaic");
    page.pictures[2] = grid_wizard_picture("GridWizardPage3Custom");

    page.chooser = g_dialog_plus("grid_datasource_dialog", __FILE__, __LINE__);
    if (page.chooser) {
        vwindowSetLeader(page.chooser, d);
        grid_wizard_add_secondary(page.chooser);
        for (const char *n : {"ok", "cancel"})
            if (vdialogItem *b = find(page.chooser, n))
                vdialogItemSetNotify(b, &chooser_notify);
        vdialogSetNotify(page.chooser, &chooser_dialog_notify);
        page.chooser_view = dynamic_cast<vlistview *>(find(page.chooser, "datasource_list"));
        if (page.chooser_view) {
            vlistviewSetDimensions(page.chooser_view, 0, 1);
            vdialogItemSetNotify(page.chooser_view, &chooser_notify);
            vlistviewSetSelectMode(page.chooser_view, vlistviewSELECT_MULTIPLE);
        }
    }
    page.description_dialog = g_dialog_plus("grid_edit_band_description", __FILE__, __LINE__);
    if (page.description_dialog) {
        vwindowSetLeader(page.description_dialog, d);
        grid_wizard_add_secondary(page.description_dialog);
        if (vdialogItem *ok = find(page.description_dialog, "grid_edit_band_description_ok"))
            vdialogItemSetNotify(ok, &description_notify);
        page.description_text =
            dynamic_cast<vtextitem *>(find(page.description_dialog, "grid_band_description_text"));
        if (page.description_text)
            vdialogItemSetNotify(page.description_text, &description_notify);
    }
    page.mode_group = dynamic_cast<vcontainer *>(find(d, "grid_output_band_type"));
    page.thematic = dynamic_cast<vtoggle *>(find(d, "grid_thematic"));
    page.mosaic = dynamic_cast<vtoggle *>(find(d, "grid_mosaic"));
    page.custom = dynamic_cast<vtoggle *>(find(d, "grid_custom"));
    for (vtoggle *t : {page.thematic, page.mosaic, page.custom})
        if (t)
            vdialogItemSetNotify(t, &mode_notify);
    page.toolbar_container = find(d, "toolbar_container");
    page.line_item = find(d, "line_item");
    page.mask_item = find(d, "mask_item");
    for (Tool &t : tools) {
        t.button = dynamic_cast<vbutton *>(find(d, t.name));
        if (t.button)
            vdialogItemSetNotify(t.button, &toolbar_notify);
        xtooltipInitTip(vnameInternGlobal(t.name), vnameInternGlobal(t.tip),
                        vnameInternGlobal(t.tip), nullptr, nullptr, nullptr);
    }
    page.band_view = dynamic_cast<vlistview *>(find(d, "grid_band_listview"));
    if (page.band_view) {
        vlistviewSetDimensions(page.band_view, 0, 2);
        vdialogItemSetNotify(page.band_view, &band_view_notify);
    }
    locked_look();
}

void grid_bands_enter(int direction) {
    if (direction == -1 || (W().project_file && *W().project_file))
        grid_select_toggle(page.custom);
    if (W().grid && direction == 1)
        grid_select_toggle(W().grid->layers ? page.custom : page.thematic);
    apply_mode();
    grid_bands_refresh();
    refill_chooser();
}

void grid_bands_refresh() {
    if (!W().project || !W().grid || !page.band_view)
        return;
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
    int source_width = (r ? r->w : 0) - band_width - 5;
    for (size_t k = 0; k < rows.size(); ++k) {
        const bool first = k == 0 || rows[k - 1].band != rows[k].band;
        vlistviewSetCellText(view, int(k), 0,
                             first && rows[k].band->band ? rows[k].band->band : "");
        const char *desc =
            rows[k].source && rows[k].source->description ? rows[k].source->description : "";
        vlistviewSetCellText(view, int(k), 1, desc);
        source_width = std::max(source_width, text_width(view, desc));
    }
    vlistviewSetColumnWidth(view, 1, source_width);
    vlistviewGetSelectedCell(view, &row, &column);
    if (selectable() && (row < 0 || row >= int(rows.size())))
        vlistviewSelectCell(view, 0, 0);
}

void grid_bands_reset_mode() {
    grid_select_toggle(page.thematic);
}
