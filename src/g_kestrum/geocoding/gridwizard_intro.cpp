// Page 1 of the gridding wizard: a new grid project or an existing ".kgp" file, and the check
// that binds every data source of a new or loaded project to a point extractor before the user
// may leave the page.
#include "gridwizard.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/point_extractor.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "rovuzu/rovuzu.h"
#include "rovuzu/vwindow_object.h"

#include <memory>

namespace {

// The items of the wizard's first page and its project chooser, kept by the wizard's dialog.
struct GridIntroPage : vwindowObject {
    g_chsr_info *project_chooser = nullptr;
    vcontainer *start_type = nullptr;
    vtoggle *new_toggle = nullptr, *existing_toggle = nullptr;
    vdialogItem *file_label = nullptr, *file_button = nullptr;
    vtextitem *file_text = nullptr;
};

GridIntroPage *intro_page() {
    return vwindowObjectOf<GridIntroPage>(grid_wizard_get_dialog());
}

void new_default_project() {
    grid_wizard_state &w = grid_wizard();
    safe_free(w.project_file);
    w.project_file = nullptr;
    grid_free_source_list(w.data_sources);
    w.data_sources = nullptr;
    ef_KSMProjectinfo(w.project);
    w.project = nullptr;
    w.grid = nullptr;
    df_KSMProjectinfo(&w.project);
    KSMProjectgridinfo *grid = nullptr;
    df_KSMProjectgridinfo(&grid);
    KSMProjectgridlayerinfo *band = nullptr;
    df_KSMProjectgridlayerinfo(&band);
    grid->layers = band;
    w.project->grids = grid;
    w.grid = grid;
}

int grid_intro_load_chosen(g_chsr_info *, const char *name, void *, int) {
    if (!name)
        return 0;
    vwindowBlock(grid_wizard_get_dialog());
    const int rc = grid_intro_load_project(name);
    vwindowUnblock(grid_wizard_get_dialog());
    if (rc != 0)
        return 0;
    grid_wizard().sources_unchecked = true;
    return 1;
}

void grid_intro_start_type_notify(vdialogItem *, vevent *, int) {
    grid_intro_apply_start_type();
}

int grid_intro_check_sources(vevent *ev) {
    auto *request = static_cast<grid_page_change *>(ev->clientData);
    grid_wizard_state &w = grid_wizard();
    if (!request) {
        g_close_pop_warning_no_ok();
        return 1;
    }
    if (!w.sources_unchecked) {
        g_close_pop_warning_no_ok();
        grid_wizard_change_page(request);
        return 1;
    }
    if (!w.project || !w.grid) {
        request->target_page = vnotebookGetPageAt(request->notebook, 0);
        request->target_index = 0;
        g_close_pop_warning_no_ok();
        g_pop_warning(grid_wizard_dialog(), "%s", "No grid project file");
        grid_wizard_change_page(request);
        return 1;
    }
    vwindowBlock(grid_wizard_dialog());
    KSMProjectgridlayerinfo *band = w.grid->layers;
    while (band && band->prev)
        band = band->prev;
    while (band) {
        KSMProjectgridlayerinfo *next_band = band->next;
        KSMProjectgridlayerinputinfo *source = band->inputs;
        while (source && source->prev)
            source = source->prev;
        bool removed = false;
        while (source) {
            KSMProjectgridlayerinputinfo *next = source->next;
            if (eg_point_extractor(source) != 0) {
                delete_KSMProjectgridlayerinputinfo(source, &band->inputs);
                g_pop_warning_append(grid_wizard_dialog(), "%s", KSS_error_text());
                removed = true;
            }
            source = next;
        }
        if (removed)
            grid_wizard_set_modified(true);
        // The band's list stays on its first element.
        while (band->inputs && band->inputs->prev)
            band->inputs = band->inputs->prev;
        if (!band->inputs)
            delete_KSMProjectgridlayerinfo(band, &w.grid->layers);
        band = next_band;
    }
    while (w.grid->layers && w.grid->layers->prev)
        w.grid->layers = w.grid->layers->prev;
    g_close_pop_warning_no_ok();
    vwindowUnblock(grid_wizard_dialog());
    grid_wizard_change_page(request);
    w.sources_unchecked = false;
    return 1;
}

} // namespace

void grid_intro_init() {
    vdialog *d = grid_wizard_get_dialog();
    if (!d)
        return;
    GridIntroPage *ip = intro_page();
    if (!ip)
        ip = vwindowAdopt(d, std::make_unique<GridIntroPage>());
    if (auto *image = g_item_as<vbutton>(d, "intro_image"))
        if (vimage *picture = grid_wizard_picture("GridWizardPage1"))
            vbuttonSetImage(image, picture);
    ip->file_text = g_item_as<vtextitem>(d, "grid_project_file_text");
    ip->file_button = g_item_as(d, "grid_project_file_button");
    ip->file_label = g_item_as(d, "grid_project_file_label");
    if (!ip->project_chooser) {
        g_chsr_info *c = g_chsr_create_info(0, "Load grid project file", nullptr,
                                            &grid_intro_load_chosen, nullptr);
        g_chsr_set_current_extent(c, ".kgp", "Grid Project File ");
        g_chsr_set_gui(c, ip->file_text, dynamic_cast<vbutton *>(ip->file_button));
        char *stored = g_load_string_pref("grid_project_filename", "-1none");
        if (stored && KSS_strcasecmp(stored, "-1none") != 0)
            g_chsr_set_fn(c, stored);
        safe_free(stored);
        g_chsr_set_modal(c, 1);
        ip->project_chooser = c;
    }
    ip->start_type = g_item_as<vcontainer>(d, "grid_start_type");
    if (ip->start_type)
        vdialogItemSetNotify(ip->start_type, &grid_intro_start_type_notify);
    ip->new_toggle = g_item_as<vtoggle>(d, "new_grid_project_file");
    ip->existing_toggle = g_item_as<vtoggle>(d, "existing_grid_project_file");
    if (ip->new_toggle)
        vdialogItemSetNotify(ip->new_toggle, &grid_intro_start_type_notify);
    if (ip->existing_toggle)
        vdialogItemSetNotify(ip->existing_toggle, &grid_intro_start_type_notify);
    new_default_project();
    g_item_set_enabled(ip->file_button, false);
    g_item_set_enabled(ip->file_text, false);
    g_item_set_enabled(ip->file_label, false);
}

void grid_intro_apply_start_type() {
    GridIntroPage *ip = intro_page();
    if (!ip)
        return;
    vdialogItem *file_button = ip->file_button, *file_label = ip->file_label;
    vtextitem *file_text = ip->file_text;
    grid_wizard_state &w = grid_wizard();
    w.sources_unchecked = true;
    vtoggle *selected = ip->start_type ? vexclusiveGetSelected(ip->start_type) : nullptr;
    if (selected && selected == ip->new_toggle) {
        g_item_set_enabled(file_button, false);
        if (file_button)
            vdialogItemHide(file_button);
        g_item_set_enabled(file_label, false);
        g_item_set_enabled(file_text, false);
        if (file_text)
            vdialogItemInval(file_text);
        new_default_project();
        grid_bands_reset_mode();
    } else if (selected && selected == ip->existing_toggle) {
        char *text = g_get_text_expand_textitem(file_text);
        g_item_set_enabled(file_button, true);
        if (file_button)
            vdialogItemShow(file_button);
        g_item_set_enabled(file_text, true);
        g_item_set_enabled(file_label, true);
        vwindowBlock(grid_wizard_dialog());
        const int rc = grid_intro_load_project(text);
        vwindowUnblock(grid_wizard_dialog());
        if (rc != 0)
            g_chsr_set_fn(ip->project_chooser, nullptr);
        safe_free(text);
    }
}

int grid_intro_load_project(const char *name) {
    grid_wizard_state &w = grid_wizard();
    ef_KSMProjectinfo(w.project);
    w.project = nullptr;
    w.grid = nullptr;
    if (!name || !*name)
        return 1;
    KSMProjectinfo *project = nullptr;
    if (const int rc = eg_KSMProjectinfo(&project, name); rc != 0) {
        g_pop_warning(grid_wizard_dialog(), "%s", KSS_error_text());
        ef_KSMProjectinfo(project);
        return rc;
    }
    w.project = project;
    grid_free_source_list(w.data_sources);
    w.data_sources = nullptr;
    w.grid = project->grids;
    while (w.grid && w.grid->prev)
        w.grid = w.grid->prev;
    w.modified = false;
    grid_wizard_set_save_name(name);
    safe_free(w.project_file);
    w.project_file = strsave(name);
    return 0;
}

void grid_intro_set_file_name(const char *name) {
    if (GridIntroPage *ip = intro_page())
        g_chsr_set_fn(ip->project_chooser, name);
}

void grid_intro_leave(grid_page_change *request) {
    grid_wizard_state &w = grid_wizard();
    if (GridIntroPage *ip = intro_page()) {
        char *text = g_get_text_expand_textitem(ip->file_text);
        vtoggle *selected = ip->start_type ? vexclusiveGetSelected(ip->start_type) : nullptr;
        if (selected && selected == ip->existing_toggle && (!text || !*text)) {
            grid_select_toggle(ip->new_toggle);
            grid_intro_apply_start_type();
        }
        safe_free(text);
    }
    if (w.sources_unchecked)
        g_pop_warning_no_ok(grid_wizard_dialog(), "%s", "Reading input data.\nPlease wait...");
    vevent *ev = g_create_mtclient();
    if (!ev) {
        delete request;
        return;
    }
    ev->handler = &grid_intro_check_sources;
    ev->priority = 0;
    ev->clientData = request;
    g_post_mtclient(ev);
}
