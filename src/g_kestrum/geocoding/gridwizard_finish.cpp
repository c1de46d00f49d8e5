// Page 5 of the gridding wizard: the output dataset, cell sizes, null value and cell type with
// the output's size; its extents and coordinate space dialogs; and the gridding run.
#include "gridwizard.h"
#include "gridwizard_rules.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/extents.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "ksmguig/chsr.h"
#include "ksmguig/notices.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "rovuzu/rovuzu.h"

#include <cstdio>
#include <string>

namespace {

const char *const kCellTypes[] = {
    "Unsigned8BitInteger", "Unsigned16BitInteger", "Unsigned32BitInteger", "Signed8BitInteger",
    "Signed16BitInteger",  "Signed32BitInteger",   "IEEE4ByteReal",        "IEEE8ByteReal"};

struct grid_output_page {
    g_chsr_info *output_chooser = nullptr;
    vbutton *projection_button = nullptr, *extents_button = nullptr;
    vtextitem *cellx_field = nullptr, *celly_field = nullptr, *null_field = nullptr;
    voptionmenu *celltype_menu = nullptr;
    vtextitem *nr_cells = nullptr, *nr_lines = nullptr, *nr_bands = nullptr, *size = nullptr;
    double shown_cellx = 0, shown_celly = 0;
} out;

grid_wizard_state &W() {
    return grid_wizard();
}

vdialogItem *page_item(const char *name) {
    return g_item_recurse_plus(grid_wizard_get_dialog(), name, __FILE__, __LINE__);
}

void set_text(vtextitem *t, const char *text) {
    if (t)
        vtextitemSetText(t, text);
}

void grid_cell_fields_notify(vdialogItem *item, vevent *, int code, void *);

void write_cell_fields() {
    KSMProjectgridinfo *g = W().grid;
    if (!g)
        return;
    const int digits = grid_cellsize_digits();
    if (out.cellx_field)
        g_text_force_float_with_precision(out.cellx_field, g->cellinfo.Xdimension, digits,
                                          &grid_cell_fields_notify, nullptr);
    if (out.celly_field)
        g_text_force_float_with_precision(out.celly_field, g->cellinfo.Ydimension, digits,
                                          &grid_cell_fields_notify, nullptr);
    if (out.null_field)
        g_text_force_float_with_precision(out.null_field, g->null_cell_value, 3,
                                          &grid_cell_fields_notify, nullptr);
    out.shown_cellx = g->cellinfo.Xdimension;
    out.shown_celly = g->cellinfo.Ydimension;
}

void grid_cell_fields_notify(vdialogItem *item, vevent *, int code, void *) {
    if (code != vnotifyCOMMIT)
        return;
    const double x = g_get_as_float(out.cellx_field, 50.0);
    const double y = g_get_as_float(out.celly_field, 50.0);
    const double null_value = g_get_as_float(out.null_field, -50000.0);
    if (item == out.cellx_field && x == out.shown_cellx)
        return;
    if (item == out.celly_field && y == out.shown_celly)
        return;
    if (KSMProjectgridinfo *g = W().grid) {
        const double old_x = g->cellinfo.Xdimension, old_y = g->cellinfo.Ydimension;
        if (x > 0)
            g->cellinfo.Xdimension = x;
        if (y > 0)
            g->cellinfo.Ydimension = y;
        grid_output_update_size();
        if (g->cellinfo.Xdimension != old_x || g->cellinfo.Ydimension != old_y ||
            g->null_cell_value != null_value)
            grid_wizard_set_modified(true);
        g->null_cell_value = null_value;
    }
    write_cell_fields();
}

void grid_celltype_notify(vdialogItem *, vevent *, int code) {
    if (code != vnotifyVALUE || !W().grid || !out.celltype_menu)
        return;
    const int kept = W().grid->cell_type;
    const int chosen = voptionmenuGetSelection(out.celltype_menu) + 2;
    W().grid->cell_type = chosen;
    if (grid_output_update_size() != 0) {
        W().grid->cell_type = kept;
        voptionmenuSetSelection(out.celltype_menu, kept - 2);
    }
    if (chosen != kept)
        grid_wizard_set_modified(true);
}

int grid_output_file_chosen(g_chsr_info *, const char *name, void *, int) {
    if (!name)
        return 0;
    if (!W().project || !W().grid) {
        g_pop_warning(W().dialog, "%s", "Internal error");
        return 0;
    }
    KSMProjectgridinfo *g = W().grid;
    char *kept = g->output ? strsave(g->output) : nullptr;
    safe_free(g->output);
    g->output = strsave(name);
    if (KSMgrid_check_grid_output_filename(g) != 0) {
        safe_free(g->output);
        g->output = kept;
        g_pop_warning(W().dialog, "%s", KSS_error_text());
        return 0;
    }
    safe_free(kept);
    grid_wizard_set_modified(true);
    return 1;
}

} // namespace

void grid_output_page_init() {
    if (auto *image = dynamic_cast<vbutton *>(page_item("create_grid_image")))
        if (vimage *picture = grid_wizard_picture("GridWizardPage5"))
            vbuttonSetImage(image, picture);
    W().progress_window = g_progress_create("Gridding Status", 1);
    if (W().progress_window)
        g_set_progress_stop_notify(W().progress_window, &grid_run_stop_notify);
    out.output_chooser = g_chsr_create_info(13, "Gridding Wizard Output File", nullptr,
                                            &grid_output_file_chosen, nullptr);
    g_chsr_set_gui(out.output_chooser,
                   dynamic_cast<vtextitem *>(page_item("grid_output_file_text")),
                   dynamic_cast<vbutton *>(page_item("grid_output_file_button")));
    g_chsr_set_modal(out.output_chooser, 1);
    out.projection_button = dynamic_cast<vbutton *>(page_item("grid_set_projection"));
    out.extents_button = dynamic_cast<vbutton *>(page_item("grid_edit_extents"));
    for (vbutton *b : {out.projection_button, out.extents_button})
        if (b)
            vdialogItemSetNotify(b, &grid_output_button_notify);
    grid_cspace_dialog_create();
    grid_extents_dialog_create();
    out.cellx_field = dynamic_cast<vtextitem *>(page_item("grid_cellx"));
    out.celly_field = dynamic_cast<vtextitem *>(page_item("grid_celly"));
    out.null_field = dynamic_cast<vtextitem *>(page_item("grid_null"));
    out.celltype_menu = dynamic_cast<voptionmenu *>(page_item("grid_celltype"));
    out.nr_cells = dynamic_cast<vtextitem *>(page_item("grid_nr_cells"));
    out.nr_lines = dynamic_cast<vtextitem *>(page_item("grid_nr_lines"));
    out.nr_bands = dynamic_cast<vtextitem *>(page_item("grid_nr_bands"));
    out.size = dynamic_cast<vtextitem *>(page_item("grid_size"));
    if (out.celltype_menu) {
        vmenu *menu = vmenuCreate();
        for (const char *name : kCellTypes)
            vmenuAppendItem(menu, vmenuItemCreate(name));
        voptionmenuSetMenu(out.celltype_menu, menu);
        vdialogItemSetNotify(out.celltype_menu, &grid_celltype_notify);
    }
}

void grid_output_page_enter() {
    KSMProjectgridinfo *g = W().grid;
    if (!g)
        return;
    if (!g->output || !*g->output) {
        char *dir = KSM_get_private_temp_dir();
        char *temp = dir ? KSM_tempname(dir, "gridded_file") : nullptr;
        if (temp) {
            // The placeholder reserved the name; the dataset takes the name with its extension.
            remove(temp);
            safe_free(g->output);
            g->output = KSM_replace_ext(temp, ".kss");
        }
        safe_free(temp);
        safe_free(dir);
    }
    if (KSMgrid_check_grid_output_filename(g) != 0) {
        g_pop_warning(W().dialog, "%s", KSS_error_text());
        safe_free(g->output);
        g->output = strsave("");
        grid_wizard_set_modified(true);
    }
    g_chsr_set_fn(out.output_chooser, g->output);
    if (!g->output || !*g->output)
        if (auto *t = dynamic_cast<vtextitem *>(page_item("grid_output_file_text")))
            vtextitemSetText(t, "");
    grid_output_update_size();
    write_cell_fields();
    if (out.celltype_menu && g->cell_type >= 2 && g->cell_type <= 9)
        voptionmenuSetSelection(out.celltype_menu, g->cell_type - 2);
}

int grid_output_update_size() {
    KSMProjectgridinfo *g = W().grid;
    if (!W().project || !g)
        return 1;
    const bool had_extents = g->output_extents != nullptr;
    const int rc = KSMgrid_setup_output(W().project, g);
    if (!had_extents) {
        ef_extents(g->output_extents);
        g->output_extents = nullptr;
    }
    if (rc != 0) {
        for (vtextitem *t : {out.nr_cells, out.nr_lines, out.nr_bands, out.size})
            set_text(t, "0");
        return 1;
    }
    set_text(out.nr_cells, std::to_string(g->cells_across).c_str());
    set_text(out.nr_lines, std::to_string(g->lines_down).c_str());
    set_text(out.nr_bands, std::to_string(g->number_of_layers).c_str());
    set_text(out.size, grid_size_text(g->output_size).c_str());
    return 0;
}

void grid_output_cspace(CoordSpace **space) {
    *space = nullptr;
    KSMProjectgridinfo *g = W().project ? W().grid : nullptr;
    const CoordSpace *from = nullptr;
    if (g && g->coordspace)
        from = g->coordspace;
    else if (g)
        if (KSMProjectgridlayerinfo *b = grid_list_head(g->layers))
            if (KSMProjectgridlayerinputinfo *s = grid_list_head(b->inputs))
                from = s->coordspace;
    if (from)
        cp_coordspace(space, from);
    else
        df_coordspace(space);
}

int grid_cellsize_digits() {
    CoordSpace *space = nullptr;
    grid_output_cspace(&space);
    const int digits = grid_cellsize_digits_for(space ? space->projection : nullptr);
    ef_coordspace(space);
    return digits;
}

// The dialogs and the run come with their own code.
void grid_output_button_notify(vdialogItem *, vevent *, int) {}
void grid_cspace_dialog_create() {}
void grid_extents_dialog_create() {}
void grid_run_stop_notify(vdialogItem *, vevent *, int) {}
void grid_run_start() {}
const char *grid_run_temp_project() {
    return nullptr;
}
