// Page 2 of the gridding wizard: the data sources. Each added file becomes a data source read
// by the point extractor that takes it; reading happens in a client event behind a please-wait
// notice. The wizard's list holds copies, never shared with the bands.
#include "gridwizard.h"
#include "gridwizard_rules.h"

#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/extents.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/point_extractor.h"
#include "ksmguig/chsr.h"
#include "ksmguig/commands.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "rovuzu/rovuzu.h"
#include "rovuzu/vwindow_object.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr const char *kPleaseWait = "Reading input data.\nPlease wait...";

// The items of the data sources page and its source chooser, kept by the wizard's dialog.
struct GridSourcesPage : vwindowObject {
    vlistview *view = nullptr;
    vbutton *add_button = nullptr, *delete_button = nullptr, *options_button = nullptr;
    g_chsr_info *source_chooser = nullptr;
};

GridSourcesPage *sources_page() {
    return vwindowObjectOf<GridSourcesPage>(grid_wizard_get_dialog());
}

struct grid_source_read {
    KSMProjectgridlayerinputinfo *sources = nullptr;
    bool adding = false;
};

grid_wizard_state &W() {
    return grid_wizard();
}

void grid_sources_sync_bands() {
    if (W().project && W().grid && grid_rules_sync_bands(W().grid, W().data_sources))
        grid_wizard_set_modified(true);
}

bool has_edit(const KSMProjectgridlayerinputinfo *s) {
    return s && s->extractor &&
           (s->extractor->EditDataSourceSpecifications ||
            s->extractor->EditDataSourceSpecificationsWithNotify);
}

KSMProjectgridlayerinputinfo *selected_source() {
    GridSourcesPage *sp = sources_page();
    vlistview *view = sp ? sp->view : nullptr;
    if (!view || vlistviewGetRowCount(view) == 0)
        return nullptr;
    const int row = vlistviewGetSelectedRow(view);
    return row >= 0 ? static_cast<KSMProjectgridlayerinputinfo *>(vlistviewGetRowData(view, row))
                    : nullptr;
}

void grid_sources_select_changed() {
    GridSourcesPage *sp = sources_page();
    if (!sp)
        return;
    KSMProjectgridlayerinputinfo *s = selected_source();
    if (s) {
        W().data_sources = s;
        if (!(s->extractor && s->extractor->GetDataSourceSpecifications)) {
            char *file = nullptr;
            if (KSMgrid_get_value_from_label(s->DataSourceSpecification, "file=", &file) == 0)
                g_chsr_set_fn(sp->source_chooser, file);
            safe_free(file);
        }
    }
    if (sp->options_button) {
        if (has_edit(s))
            vdialogItemEnable(sp->options_button);
        else
            vdialogItemDisable(sp->options_button);
    }
}

void grid_sources_select_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifySELECT)
        grid_sources_select_changed();
    else if (code == vnotifyDOUBLE_CLICK)
        grid_sources_edit_selected();
}

void free_chain(KSMProjectgridlayerinputinfo *chain) {
    grid_free_source_list(chain);
}

void incompatible_message(const KSMProjectgridlayerinputinfo *s, const CoordSpace *out) {
    auto text = [](const char *t) { return t ? t : ""; };
    auto type = [](const CoordSpace *c) {
        const char *t = c ? g_coordsystype_get_as_string(c->coordinate_type) : nullptr;
        return t ? t : "";
    };
    g_pop_warning(grid_wizard_dialog(),
                  "Could not add or update data source. \nThe coordinate space specified for this "
                  "datasource is incompatible with the specified output coordinate space.\n\n"
                  "Datasource Coordinate Space details:-\nDatum: %s\nProjection: %s\nCoordinate "
                  "system type: %s\n\nOutput Coordinate Space details:-\nDatum: %s\nProjection: "
                  "%s\nCoordinate system type: %s",
                  text(s->coordspace ? s->coordspace->datum : nullptr),
                  text(s->coordspace ? s->coordspace->projection : nullptr), type(s->coordspace),
                  text(out ? out->datum : nullptr), text(out ? out->projection : nullptr),
                  type(out));
}

int grid_sources_drop_incompatible(vevent *) {
    if (W().grid) {
        KSMProjectgridlayerinputinfo *s = grid_list_head(W().data_sources);
        while (s) {
            KSMProjectgridlayerinputinfo *next = s->next;
            if (!grid_sources_compatible(s, W().grid->coordspace)) {
                delete_KSMProjectgridlayerinputinfo(s, &W().data_sources);
                grid_wizard_set_modified(true);
                grid_sources_sync_bands();
            }
            s = next;
        }
    }
    grid_sources_refresh(W().data_sources);
    return 1;
}

int grid_sources_read(vevent *ev) {
    auto *read = static_cast<grid_source_read *>(ev->clientData);
    if (!read) {
        g_close_pop_warning_no_ok();
        return 1;
    }
    if (!read->sources || !W().project || !W().grid) {
        g_close_pop_warning_no_ok();
        if (read->adding)
            free_chain(read->sources);
        delete read;
        return 1;
    }
    vwindowBlock(grid_wizard_dialog());
    bool incompatible = false;
    for (KSMProjectgridlayerinputinfo *s = grid_list_head(read->sources); s; s = s->next) {
        if (!s->extents) {
            if (eg_point_extractor(s) != 0) {
                g_pop_warning(grid_wizard_dialog(), "%s", KSS_error_text());
                grid_wizard_set_modified(true);
                break;
            }
            if (!W().grid->coordspace) {
                cp_coordspace(&W().grid->coordspace, s->coordspace);
            } else if (!grid_sources_compatible(s, W().grid->coordspace)) {
                incompatible_message(s, W().grid->coordspace);
                incompatible = true;
            }
        }
        grid_wizard_set_modified(true);
    }
    vwindowUnblock(grid_wizard_dialog());
    if (read->adding) {
        if (!incompatible)
            insert_KSMProjectgridlayerinputinfo(read->sources, &W().data_sources);
        else
            free_chain(read->sources);
        grid_sources_sync_bands();
        grid_sources_refresh(W().data_sources);
    } else if (incompatible) {
        if (vevent *drop = g_create_mtclient()) {
            drop->handler = &grid_sources_drop_incompatible;
            drop->priority = 0;
            g_post_mtclient(drop);
        }
    } else {
        grid_sources_sync_bands();
        grid_sources_refresh(W().data_sources);
    }
    g_close_pop_warning_no_ok();
    delete read;
    return 1;
}

void post_read(KSMProjectgridlayerinputinfo *sources, bool adding) {
    vevent *ev = g_create_mtclient();
    if (!ev) {
        if (adding)
            free_chain(sources);
        return;
    }
    auto *read = new grid_source_read{sources, adding};
    ev->handler = &grid_sources_read;
    ev->priority = 0;
    ev->clientData = read;
    g_post_mtclient(ev);
}

void grid_sources_add_done(KSMProjectgridlayerinputinfo *source) {
    if (!source)
        return;
    g_pop_warning_no_ok(grid_wizard_dialog(), "%s", kPleaseWait);
    post_read(source, true);
}

void grid_sources_edit_done(KSMProjectgridlayerinputinfo *source) {
    if (!source)
        return;
    g_pop_warning_no_ok(grid_wizard_dialog(), "%s", kPleaseWait);
    post_read(source, false);
}

point_extractor *pick_extractor(KSMProjectgridlayerinputinfo *s, const char *type) {
    point_extractor *list = ksm_point_extractor_get_extractor_list();
    for (point_extractor *p = list; p; p = p->next)
        if (p->description && *p->description && type &&
            KSS_strcasecmp(p->description, type) == 0 && p->CheckIsValidDataSource &&
            p->CheckIsValidDataSource(s) == 0)
            return p;
    for (point_extractor *p = list; p; p = p->next)
        if (p->CheckIsValidDataSource && p->CheckIsValidDataSource(s) == 0)
            return p;
    return nullptr;
}

int grid_sources_chosen(g_chsr_info *record, const char *name, void *, int) {
    if (!name)
        return 0;
    const char *type = g_chsr_get_ext_description(record);
    KSMProjectgridlayerinputinfo *s = nullptr;
    df_KSMProjectgridlayerinputinfo(&s);
    if (KSMgrid_replace_label_value_in_specification(&s->DataSourceSpecification, "file=", name) !=
        0) {
        g_pop_warning(grid_wizard_dialog(), "%s", KSS_error_text());
        ef_KSMProjectgridlayerinputinfo(s);
        return 0;
    }
    point_extractor *p = pick_extractor(s, type);
    if (!p) {
        g_pop_warning(nullptr, "Could not find point extractor for file: %s\n", name);
        ef_KSMProjectgridlayerinputinfo(s);
        return 0;
    }
    s->extractor = p;
    if (W().project && W().grid && W().grid->coordspace) {
        ef_coordspace(s->coordspace);
        s->coordspace = nullptr;
        cp_coordspace(&s->coordspace, W().grid->coordspace);
    }
    if (p->EditDataSourceSpecificationsWithNotify) {
        vwindowBlock(grid_wizard_dialog());
        const int rc = p->EditDataSourceSpecificationsWithNotify(s, &grid_sources_add_done);
        vwindowUnblock(grid_wizard_dialog());
        if (rc != 0) {
            g_pop_warning(nullptr, "Point extractor edit datasource function failed: %s",
                          KSS_error_text());
            ef_KSMProjectgridlayerinputinfo(s);
            return 0;
        }
        return 1;
    }
    if (p->EditDataSourceSpecifications && p->EditDataSourceSpecifications(s) != 0) {
        g_pop_warning(nullptr, "Point extractor edit datasource function failed: %s",
                      KSS_error_text());
        ef_KSMProjectgridlayerinputinfo(s);
        return 0;
    }
    g_pop_warning_no_ok(grid_wizard_dialog(), "%s", kPleaseWait);
    post_read(s, true);
    return 1;
}

void make_chooser(GridSourcesPage *sp) {
    if (sp->source_chooser)
        return;
    g_chsr_info *source_chooser = g_chsr_create_info(0, "$$PTEXTRACT::Open data source", nullptr,
                                                     &grid_sources_chosen, nullptr);
    point_extractor *last = nullptr;
    for (point_extractor *p = ksm_point_extractor_get_extractor_list(); p; p = p->next) {
        if (p->extension && *p->extension) // an empty extension would end the list
            g_chsr_add_extents(source_chooser, p->extension, p->description ? p->description : "",
                               nullptr);
        if (p->extension && KSS_strcasecmp(p->extension, ".kss") == 0) {
            g_chsr_add_extents(source_chooser, ".kss", "Kestrum Virtual Dataset ", ".alg",
                               "Kestrum Algorithm ", nullptr);
            for (RasterTranslator *t = ksm_raster_get_translator_list(); t; t = t->next)
                if ((t->mode == 1 || t->mode == 3) && t->extensions && *t->extensions)
                    g_chsr_add_extents(source_chooser, t->extensions,
                                       t->description ? t->description : "", nullptr);
        }
        last = p;
    }
    if (last)
        g_chsr_set_current_extent(source_chooser, last->extension ? last->extension : "",
                                  last->description ? last->description : "");
    g_chsr_set_modal(source_chooser, 1);
    sp->source_chooser = source_chooser;
}

void grid_sources_button_notify(vdialogItem *item, vevent *, int) {
    GridSourcesPage *sp = sources_page();
    if (!sp)
        return;
    if (item == sp->add_button) {
        g_chsr_open(sp->source_chooser);
    } else if (item == sp->delete_button) {
        KSMProjectgridlayerinputinfo *s = selected_source();
        if (!s)
            return;
        vlistviewRemoveRow(sp->view, vlistviewGetSelectedRow(sp->view));
        delete_KSMProjectgridlayerinputinfo(s, &W().data_sources);
        grid_sources_sync_bands();
        grid_wizard_set_modified(true);
        grid_sources_refresh(W().data_sources);
    } else if (item == sp->options_button) {
        grid_sources_edit_selected();
    }
}

} // namespace

void grid_sources_edit_selected() {
    KSMProjectgridlayerinputinfo *s = selected_source();
    if (!s || !s->extractor)
        return;
    point_extractor *p = s->extractor;
    if (p->EditDataSourceSpecificationsWithNotify) {
        ef_extents(s->extents);
        s->extents = nullptr;
        vwindowBlock(grid_wizard_dialog());
        const int rc = p->EditDataSourceSpecificationsWithNotify(s, &grid_sources_edit_done);
        vwindowUnblock(grid_wizard_dialog());
        if (rc != 0)
            g_pop_warning(nullptr, "Point extractor edit datasource function failed: %s",
                          KSS_error_text());
    } else if (p->EditDataSourceSpecifications) {
        ef_extents(s->extents);
        s->extents = nullptr;
        if (p->EditDataSourceSpecifications(s) != 0) {
            g_pop_warning(nullptr, "Point extractor edit datasource function failed: %s",
                          KSS_error_text());
        } else {
            g_pop_warning_no_ok(grid_wizard_dialog(), "%s", kPleaseWait);
            post_read(s, false);
        }
    }
}

void grid_sources_init() {
    vdialog *d = grid_wizard_get_dialog();
    if (!d)
        return;
    GridSourcesPage *sp = sources_page();
    if (!sp)
        sp = vwindowAdopt(d, std::make_unique<GridSourcesPage>());
    if (auto *image = g_item_as<vbutton>(d, "datasource_image"))
        if (vimage *picture = grid_wizard_picture("GridWizardPage2"))
            vbuttonSetImage(image, picture);
    sp->add_button = g_item_as<vbutton>(d, "grid_add_datasource");
    sp->delete_button = g_item_as<vbutton>(d, "grid_delete_datasource");
    sp->options_button = g_item_as<vbutton>(d, "grid_edit_options");
    for (vbutton *b : {sp->add_button, sp->delete_button, sp->options_button})
        if (b)
            vdialogItemSetNotify(b, &grid_sources_button_notify);
    sp->view = g_item_as<vlistview>(d, "grid_datasource_listview");
    if (sp->view) {
        vdialogItemSetNotify(sp->view, &grid_sources_select_notify);
        vlistviewSetDimensions(sp->view, 0, 1);
        vlistviewSetSelectMode(sp->view, vlistviewSELECT_SINGLE);
    }
    make_chooser(sp);
}

void grid_sources_enter() {
    if (W().project && W().grid)
        grid_rules_merge_bands(W().grid, &W().data_sources);
    grid_sources_refresh(W().data_sources);
}

int grid_sources_check() {
    grid_sources_enter();
    if (!W().data_sources) {
        g_pop_warning(grid_wizard_dialog(), "%s", "Please specify a datasource");
        return 1;
    }
    return 0;
}

void grid_sources_refresh(KSMProjectgridlayerinputinfo *handle) {
    GridSourcesPage *sp = sources_page();
    vlistview *view = sp ? sp->view : nullptr;
    if (!view)
        return;
    const vrect *r = vdialogItemGetRect(view);
    int width = (r ? r->w : 0) - 3;
    if (!handle) {
        vlistviewSetDimensions(view, 0, 1);
        grid_sources_select_changed();
        return;
    }
    int rows = 0, current = 0;
    for (KSMProjectgridlayerinputinfo *s = grid_list_head(handle); s; s = s->next, ++rows)
        if (s == handle)
            current = rows;
    const bool had_selection = vlistviewGetSelectedRow(view) >= 0;
    vlistviewSetDimensions(view, rows, 1);
    vfont *font = vdialogItemGetFont(view);
    int row = 0;
    for (KSMProjectgridlayerinputinfo *s = grid_list_head(handle); s; s = s->next, ++row) {
        const char *text = s->description ? s->description : "";
        if (font)
            width = std::max(width, int((vfontSizedStringWidth(font, text) + 0x8000) >> 16));
        vlistviewSetCellText(view, row, 0, text);
        vlistviewSetRowData(view, row, s);
    }
    vlistviewSetColumnWidth(view, 0, width);
    if (!had_selection || vlistviewGetSelectedRow(view) < 0 ||
        vlistviewGetSelectedRow(view) >= rows) {
        vlistviewClearSelection(view);
        vlistviewSelectRow(view, current, 1);
    }
    grid_sources_select_changed();
}
