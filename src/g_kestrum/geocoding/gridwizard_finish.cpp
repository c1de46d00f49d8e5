// Page 5 of the gridding wizard: the output dataset, cell sizes, null value and cell type with
// the output's size; its extents and coordinate space dialogs; and the gridding run.
#include "gridwizard.h"
#include "gridwizard_rules.h"

#include "batch.h"
#include "be_gui.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/coords/coord_strings.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/extents.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "ksmguig/choosers.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"
#include "ksmguig/status.h"
#include "ksmguig/text_values.h"
#include "ksmguig/vcomm.h"
#include "ksmguig/vdialog_ext.h"
#include "proposed_folders.h"
#include "rovuzu/rovuzu.h"
#include "rovuzu/vwindow_object.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The position in this list plus 2 is the grid's cell_type, so the order must not change:
// "Unsigned8BitInteger" at position 0 is 2, "IEEE4ByteReal" at 6 is 8 and "IEEE8ByteReal" at 7 is
// 9.
const char *const kCellTypes[] = {
    "Unsigned8BitInteger", "Unsigned16BitInteger", "Unsigned32BitInteger", "Signed8BitInteger",
    "Signed16BitInteger",  "Signed32BitInteger",   "IEEE4ByteReal",        "IEEE8ByteReal"};

// The items of the output page and its output chooser, kept by the wizard's dialog.
struct grid_output_page : vwindowObject {
    g_chsr_info *output_chooser = nullptr;
    vbutton *projection_button = nullptr, *extents_button = nullptr;
    vtextitem *cellx_field = nullptr, *celly_field = nullptr, *null_field = nullptr;
    voptionmenu *celltype_menu = nullptr;
    vtextitem *nr_cells = nullptr, *nr_lines = nullptr, *nr_bands = nullptr, *size = nullptr;
    // The cell sizes last written into the fields; a commit that reads the same number back from a
    // cell size field is ignored.
    double shown_cellx = 0, shown_celly = 0;
};

// The page's object: the page's callbacks run only once the wizard has built it.
grid_output_page &output_page() {
    return *vwindowObjectOf<grid_output_page>(grid_wizard_get_dialog());
}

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

// Declared ahead because write_cell_fields hands it to the text fields, and the handler itself
// ends by calling write_cell_fields.
void grid_cell_fields_notify(vdialogItem *item, vevent *, int code, void *);

void write_cell_fields() {
    grid_output_page &out = output_page();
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
    grid_output_page &out = output_page();
    if (code != vnotifyCOMMIT)
        return;
    const double x = g_get_as_float(out.cellx_field, 50.0);
    const double y = g_get_as_float(out.celly_field, 50.0);
    const double null_value = g_get_as_float(out.null_field, -50000.0);
    // An unchanged cell size stops here, so merely passing through its field does not set the
    // output up again. The null field has no such test: its commit goes the whole way.
    if (item == out.cellx_field && x == out.shown_cellx)
        return;
    if (item == out.celly_field && y == out.shown_celly)
        return;
    if (KSMProjectgridinfo *g = W().grid) {
        const double old_x = g->cellinfo.Xdimension, old_y = g->cellinfo.Ydimension;
        // Zero and negative sizes are not stored. With 25 in the grid and -5 typed, the dimension
        // stays 25 and write_cell_fields puts 25 back into the field.
        if (x > 0)
            g->cellinfo.Xdimension = x;
        if (y > 0)
            g->cellinfo.Ydimension = y;
        grid_output_update_size();
        if (g->cellinfo.Xdimension != old_x || g->cellinfo.Ydimension != old_y ||
            g->null_cell_value != null_value)
            grid_wizard_set_modified(true);
        // Stored after the comparison, which needs the previous null value.
        g->null_cell_value = null_value;
    }
    write_cell_fields();
}

void grid_celltype_notify(vdialogItem *, vevent *, int code) {
    grid_output_page &out = output_page();
    if (code != vnotifyVALUE || !W().grid || !out.celltype_menu)
        return;
    const int kept = W().grid->cell_type;
    const int chosen = voptionmenuGetSelection(out.celltype_menu) + 2;
    W().grid->cell_type = chosen;
    // The output is set up with the new type as a trial; if that fails, the former type goes back
    // into both the grid and the menu.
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
        g_pop_warning(grid_wizard_dialog(), "%s", "Internal error");
        return 0;
    }
    KSMProjectgridinfo *g = W().grid;
    // The name check reads the name from the grid, so the new one is put in first and a copy of
    // the old one is kept. A refused name is swapped for that copy and 0 is returned; an accepted
    // one gives 1.
    char *kept = g->output ? strsave(g->output) : nullptr;
    safe_free(g->output);
    g->output = strsave(name);
    if (KSMgrid_check_grid_output_filename(g) != 0) {
        safe_free(g->output);
        g->output = kept;
        g_pop_warning(grid_wizard_dialog(), "%s", KSS_error_text());
        return 0;
    }
    safe_free(kept);
    grid_wizard_set_modified(true);
    return 1;
}

} // namespace

void grid_output_page_init() {
    vdialog *wizard = grid_wizard_get_dialog();
    if (!wizard)
        return;
    // A second call refills the object already attached to the dialog instead of attaching
    // another.
    grid_output_page *made = vwindowObjectOf<grid_output_page>(wizard);
    grid_output_page &out =
        made ? *made : *vwindowAdopt(wizard, std::make_unique<grid_output_page>());
    if (auto *image = dynamic_cast<vbutton *>(page_item("create_grid_image")))
        if (vimage *picture = grid_wizard_picture("GridWizardPage5"))
            vbuttonSetImage(image, picture);
    // Handed to the wizard's object first, since grid_progress_window() reads it back from there,
    // here and during the run.
    grid_wizard_set_progress_window(g_progress_create("Gridding Status", 1));
    if (vdialog *progress = grid_progress_window())
        g_set_progress_stop_notify(progress, &grid_run_stop_notify);
    out.output_chooser = g_chsr_create_info(13, "Gridding Wizard Output File", nullptr,
                                            &grid_output_file_chosen, nullptr);
    // The chooser is given the text field and the button itself, which is why that button gets no
    // handler below.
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

// Runs at each move to page 5, so it refreshes rather than starts anew: an output name already
// chosen is kept and checked again.
void grid_output_page_enter() {
    grid_output_page &out = output_page();
    KSMProjectgridinfo *g = W().grid;
    if (!g)
        return;
    if (!g->output || !*g->output) {
        // A dataset in the private temporary folder would go with it when the program ends: the
        // name is proposed in the person's folder instead, one that names no file yet.
        const std::string folder = proposal_folder_of({});
        std::string name;
        // The names tried are gridded_file.kss, gridded_file2.kss and so on up to
        // gridded_file999.kss; if all of them exist, the last one is proposed. With an empty
        // folder the loop does not run and the output name becomes empty.
        for (int n = 1; !folder.empty() && n < 1000; ++n) {
            name = folder + "/gridded_file" + (n > 1 ? std::to_string(n) : "") + ".kss";
            if (!fileexists(name.c_str()))
                break;
        }
        safe_free(g->output);
        g->output = strsave(name.c_str());
    }
    // A refused name gives way to an empty one, so the page shows a blank field rather than a name
    // that the run would turn down.
    if (KSMgrid_check_grid_output_filename(g) != 0) {
        g_pop_warning(grid_wizard_dialog(), "%s", KSS_error_text());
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
    // Types outside 2 to 9 have no menu entry; the menu is then left as it stands. Type 9 selects
    // position 7, the last one.
    if (out.celltype_menu && g->cell_type >= 2 && g->cell_type <= 9)
        voptionmenuSetSelection(out.celltype_menu, g->cell_type - 2);
}

// Returns 0 when the library could set the output up and 1 otherwise. The cell type handler undoes
// its change on 1, and the run does not start.
int grid_output_update_size() {
    grid_output_page &out = output_page();
    KSMProjectgridinfo *g = W().grid;
    if (!W().project || !g)
        return 1;
    // Null output extents mean that the extents are computed. KSMgrid_setup_output fills them in,
    // so if they were null before the call they are removed again; left in place, they would be
    // taken for custom extents when the extents dialog opens.
    const bool had_extents = g->output_extents != nullptr;
    const int rc = KSMgrid_setup_output(W().project, g);
    if (!had_extents) {
        ef_extents(g->output_extents);
        g->output_extents = nullptr;
    }
    if (rc != 0) {
        // Zeros keep the sizes of an earlier, successful setup from standing on the page.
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

// Gives the caller a space of its own, to be freed with ef_coordspace. The grid's chosen space
// comes first, then that of the first input of the first layer, then the library's default. If the
// first layer has no inputs the default is used, even when a later layer has some.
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

// --- the output extents and coordinate space dialogs ------------------------------------------

namespace {

// The output extents dialog's object, kept by the dialog: its items and the extents it started
// from.
struct grid_extents_dialog : g_single_dialog<grid_extents_dialog> {
    using g_single_dialog::g_single_dialog;
    // Position 0 leaves the extents to be computed, position 1 takes the corners typed into the
    // fields.
    voptionmenu *mode = nullptr;
    vdialogItem *corners = nullptr;
    vtoggle *use_outside = nullptr;
    vtextitem *east_tl = nullptr, *north_tl = nullptr, *lat_tl = nullptr, *long_tl = nullptr;
    vtextitem *east_br = nullptr, *north_br = nullptr, *lat_br = nullptr, *long_br = nullptr;
    vdialogItem *en_labels[4] = {}; // eastings, northings, latitude, longitude
    vdialogItem *meter_labels[2] = {};
    vbutton *ok = nullptr, *cancel = nullptr, *help = nullptr;
    // The state at opening, taken by open_extents: Cancel puts it back and OK compares with it.
    // The saved Extents are copies owned by this object and replaced through set_extents.
    int saved_use_outside = 1;
    bool saved_custom = false;
    Extents *saved_output_extents = nullptr, *saved_input_extents = nullptr;
    double saved_tl_e = 0, saved_tl_n = 0, saved_br_e = 0, saved_br_n = 0;
    std::string shown_lat_tl, shown_long_tl, shown_lat_br, shown_long_br;
};

// The output coordinate space dialog's object, kept by the dialog: its items and the space it
// started from.
struct grid_cspace_dialog : g_single_dialog<grid_cspace_dialog> {
    using g_single_dialog::g_single_dialog;
    vtextitem *datum = nullptr, *projection = nullptr;
    vbutton *datum_button = nullptr, *projection_button = nullptr, *ok = nullptr, *cancel = nullptr,
            *defaults = nullptr, *help = nullptr;
    // Owned copy of the space at opening, by which OK sees whether anything changed. After a
    // Cancel it stays until the next opening frees it.
    CoordSpace *saved_cspace = nullptr;
};

// The dialogs' objects: their callbacks run only while the dialogs live.
grid_extents_dialog &extents_dialog() {
    return *grid_extents_dialog::the();
}
grid_cspace_dialog &cspace_dialog() {
    return *grid_cspace_dialog::the();
}

// atof reads "12.5 m" as 12.5 and a text without a leading number as 0, so a blank or missing
// field counts as 0.
double leading_number(vtextitem *t) {
    return t ? atof(vtextitemGetText(t)) : 0;
}

// Null stays null, since missing extents are a meaningful state here and must survive being saved
// and restored.
Extents *copy_extents(const Extents *e) {
    if (!e)
        return nullptr;
    Extents *c = nullptr;
    ea_extents(&c);
    *c = *e;
    return c;
}

// The old value is freed before the copy is made, so value must not point to the same object as
// field.
void set_extents(Extents *&field, const Extents *value) {
    ef_extents(field);
    field = copy_extents(value);
}

bool is_geo(const CoordSpace *s) {
    return s && (s->coordinate_type == CoordSys_EN || s->coordinate_type == CoordSys_LL);
}

// The corner's four fields; the edited field's own text is compared with the last one shown so
// that writing the fields, which notifies them again, ends there.
void grid_extents_show_corner(const Dscoord &c, const CoordSpace *space, bool top_left,
                              vtextitem *edited) {
    grid_extents_dialog &ext = extents_dialog();
    char *east = nullptr, *north = nullptr, *lat = nullptr, *lon = nullptr;
    KSS_coords_to_en_strings(&east, &north, &c, nullptr, space);
    KSS_coords_to_ll_strings(&lat, &lon, &c, nullptr, space);
    std::string &shown_lat = top_left ? ext.shown_lat_tl : ext.shown_lat_br;
    std::string &shown_long = top_left ? ext.shown_long_tl : ext.shown_long_br;
    vtextitem *lat_field = top_left ? ext.lat_tl : ext.lat_br;
    vtextitem *long_field = top_left ? ext.long_tl : ext.long_br;
    bool unchanged = false;
    const std::string new_lat = lat ? lat : "", new_long = lon ? lon : "";
    // Only an edit of a latitude or longitude can end as unchanged. An edited easting or northing
    // matches none of these branches, so all four texts are rewritten from the converted position
    // and the remembered texts stay as they were.
    if (edited && edited == lat_field) {
        unchanged = KSS_strcasecmp(new_lat.c_str(), shown_lat.c_str()) == 0;
        shown_lat = new_lat;
    } else if (edited && edited == long_field) {
        unchanged = KSS_strcasecmp(new_long.c_str(), shown_long.c_str()) == 0;
        shown_long = new_long;
    } else if (!edited) {
        // With no edited field the dialog is being filled; both texts are remembered before they
        // are written, so the notifications that follow find nothing new.
        shown_lat = new_lat;
        shown_long = new_long;
    }
    if (!unchanged) {
        set_text(top_left ? ext.east_tl : ext.east_br, east ? east : "");
        set_text(top_left ? ext.north_tl : ext.north_br, north ? north : "");
        set_text(lat_field, new_lat.c_str());
        set_text(long_field, new_long.c_str());
    }
    safe_free(east);
    safe_free(north);
    safe_free(lat);
    safe_free(lon);
}

// Three decimals with the padding taken off: 12.5 is printed as "12.500" followed by six spaces
// and comes back as "12.500".
std::string plain(double v) {
    char text[64];
    snprintf(text, sizeof text, "%-12.3f", v);
    std::string s = text;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

void grid_extents_fill() {
    grid_extents_dialog &ext = extents_dialog();
    KSMProjectgridinfo *g = W().project ? W().grid : nullptr;
    if (!g)
        return;
    Extents *shown_extents = nullptr;
    if (g->output_extents) {
        shown_extents = copy_extents(g->output_extents);
    } else {
        // Without custom extents the computed ones are borrowed: set up, copied for display and
        // taken out of the grid again, so that merely looking at the dialog does not make them
        // custom. A failed setup leaves the fields as they were.
        const int rc = KSMgrid_setup_output(W().project, g);
        if (rc == 0)
            shown_extents = copy_extents(g->output_extents);
        ef_extents(g->output_extents);
        g->output_extents = nullptr;
        if (rc != 0)
            return;
    }
    CoordSpace *space = nullptr;
    grid_output_cspace(&space);
    if (is_geo(space)) {
        g_item_set_shown(ext.meter_labels[0], false);
        g_item_set_shown(ext.meter_labels[1], false);
        for (vtextitem *t : {ext.lat_tl, ext.long_tl, ext.lat_br, ext.long_br})
            g_item_set_shown(t, true);
        for (vdialogItem *l : ext.en_labels)
            g_item_set_shown(l, true);
        grid_extents_show_corner(shown_extents->TopLeftCorner, space, true, nullptr);
        grid_extents_show_corner(shown_extents->BottomRightCorner, space, false, nullptr);
    } else {
        for (vtextitem *t : {ext.lat_tl, ext.long_tl, ext.lat_br, ext.long_br})
            g_item_set_shown(t, false);
        for (int k = 2; k < 4; ++k)
            g_item_set_shown(ext.en_labels[k], false);
        g_item_set_shown(ext.en_labels[0], false);
        g_item_set_shown(ext.en_labels[1], false);
        g_item_set_shown(ext.meter_labels[0], true);
        g_item_set_shown(ext.meter_labels[1], true);
        set_text(ext.east_tl, plain(shown_extents->TopLeftCorner.x).c_str());
        set_text(ext.north_tl, plain(shown_extents->TopLeftCorner.y).c_str());
        set_text(ext.east_br, plain(shown_extents->BottomRightCorner.x).c_str());
        set_text(ext.north_br, plain(shown_extents->BottomRightCorner.y).c_str());
    }
    ef_coordspace(space);
    ef_extents(shown_extents);
}

// A corner's position from its fields: eastings and northings read as such in every space
// (converted into latitude and longitude for an LL space, as OK does), or the latitude and
// longitude texts.
bool corner_from_fields(bool top_left, vtextitem *edited, const CoordSpace *space, Dscoord &c) {
    grid_extents_dialog &ext = extents_dialog();
    vtextitem *east = top_left ? ext.east_tl : ext.east_br;
    vtextitem *north = top_left ? ext.north_tl : ext.north_br;
    vtextitem *lat = top_left ? ext.lat_tl : ext.lat_br;
    vtextitem *lon = top_left ? ext.long_tl : ext.long_br;
    c = Dscoord{};
    // The edited field decides which pair is read, because the other pair still holds the old
    // position until grid_extents_show_corner rewrites it. Editing the northing reads easting and
    // northing; editing the longitude reads latitude and longitude.
    if (edited == east || edited == north)
        return KSS_en_to_coords(leading_number(east), leading_number(north), &c, nullptr, space,
                                1) == 0;
    return KSS_ll_strings_to_coords(vtextitemGetText(lat), vtextitemGetText(lon), &c, nullptr,
                                    space, 1) == 0;
}

// An edit in one pair of fields is converted and shown in both. In a space that is not
// geo-referenced nothing is converted, and a failed conversion leaves the typed text standing.
void corner_changed(vdialogItem *item, int code, bool top_left) {
    if (code != vnotifyCOMMIT || !W().grid)
        return;
    CoordSpace *space = nullptr;
    grid_output_cspace(&space);
    Dscoord c{};
    auto *edited = dynamic_cast<vtextitem *>(item);
    if (is_geo(space) && corner_from_fields(top_left, edited, space, c))
        grid_extents_show_corner(c, space, top_left, edited);
    ef_coordspace(space);
}

void grid_extents_tl_changed(vdialogItem *item, vevent *, int code) {
    corner_changed(item, code, true);
}

void grid_extents_br_changed(vdialogItem *item, vevent *, int code) {
    corner_changed(item, code, false);
}

// Both go together: null output extents mean computed ones again, and null input extents lift the
// limit on the data used.
void discard_grid_extents() {
    if (!W().project || !W().grid)
        return;
    ef_extents(W().grid->output_extents);
    W().grid->output_extents = nullptr;
    ef_extents(W().grid->input_extents);
    W().grid->input_extents = nullptr;
}

// Position 0 changes the grid at once, before OK is pressed; Cancel can undo it because
// open_extents kept copies. Position 1 only opens the fields, and the grid gets the corners on OK.
void mode_changed(int position) {
    grid_extents_dialog &ext = extents_dialog();
    if (position == 0) {
        discard_grid_extents();
        g_item_set_enabled(ext.corners, false);
    } else {
        g_item_set_enabled(ext.corners, true);
    }
}

void grid_extents_mode_notify(vdialogItem *, vevent *, int code) {
    grid_extents_dialog &ext = extents_dialog();
    if (code == vnotifyVALUE && ext.mode)
        mode_changed(voptionmenuGetSelection(ext.mode));
}

// Only the easting and northing fields are read. A committed latitude or longitude has already
// been carried into them by corner_changed.
int grid_extents_apply() {
    grid_extents_dialog &ext = extents_dialog();
    KSMProjectgridinfo *g = W().project ? W().grid : nullptr;
    if (!g)
        return 0;
    const double tl_e = leading_number(ext.east_tl), tl_n = leading_number(ext.north_tl);
    const double br_e = leading_number(ext.east_br), br_n = leading_number(ext.north_br);
    CoordSpace *space = nullptr;
    grid_output_cspace(&space);
    Dscoord tl{}, br{};
    if (is_geo(space)) {
        KSS_en_to_coords(tl_e, tl_n, &tl, nullptr, space, 1);
        KSS_en_to_coords(br_e, br_n, &br, nullptr, space, 1);
    } else {
        tl = Dscoord{tl_e, tl_n, 0};
        br = Dscoord{br_e, br_n, 0};
    }
    ef_coordspace(space);
    if (!g->output_extents)
        ea_extents(&g->output_extents);
    g->output_extents->TopLeftCorner = tl;
    g->output_extents->BottomRightCorner = br;
    // With the extents now present, grid_output_update_size leaves them in place while it
    // refreshes the sizes on the page.
    grid_output_update_size();
    const int outside = ext.use_outside ? vtoggleGetValue(ext.use_outside) : 1;
    // Exact comparison of doubles works because both sides come from leading_number on the same
    // fields: a text left alone gives the same number, even where it is a rounded form of the real
    // corner.
    if (outside != ext.saved_use_outside || tl_e != ext.saved_tl_e || tl_n != ext.saved_tl_n ||
        br_e != ext.saved_br_e || br_n != ext.saved_br_n)
        grid_wizard_set_modified(true);
    // With the toggle off, the input is limited to the output area. The limit is a separate copy,
    // as each of the two extents is freed on its own.
    if (!outside)
        set_extents(g->input_extents, g->output_extents);
    else
        set_extents(g->input_extents, nullptr);
    return 0;
}

void grid_extents_button_notify(vdialogItem *item, vevent *, int) {
    grid_extents_dialog &ext = extents_dialog();
    if (item == ext.ok) {
        if (ext.mode && voptionmenuGetSelection(ext.mode) == 0)
            discard_grid_extents();
        else
            grid_extents_apply();
        vwindowClose(ext.dialog);
    } else if (item == ext.cancel) {
        if (ext.use_outside)
            vtoggleSetValue(ext.use_outside, ext.saved_use_outside);
        if (ext.mode)
            voptionmenuSetSelection(ext.mode, ext.saved_custom ? 1 : 0);
        // Must come before the extents are put back: for position 0 it throws both of them away,
        // and would take the restored copies with them.
        mode_changed(ext.saved_custom ? 1 : 0);
        if (W().project && W().grid) {
            set_extents(W().grid->input_extents, ext.saved_input_extents);
            set_extents(W().grid->output_extents, ext.saved_output_extents);
        }
        vwindowClose(ext.dialog);
    } else if (item == ext.help) {
        if (g_ksm_help(nullptr, "GRID_EXTENTS") != 0)
            g_pop_warning(ext.dialog, "%s", "Could not get help for extents dialog.");
    }
}

void open_extents() {
    grid_extents_dialog &ext = extents_dialog();
    grid_extents_fill();
    // Read from the fields after the fill, not from the extents, so that they carry the same
    // rounding OK will read. In a RAW space a corner at 1234.56789 is shown as 1234.568; saved and
    // later read as 1234.568, it does not count as a change.
    ext.saved_tl_e = leading_number(ext.east_tl);
    ext.saved_tl_n = leading_number(ext.north_tl);
    ext.saved_br_e = leading_number(ext.east_br);
    ext.saved_br_n = leading_number(ext.north_br);
    KSMProjectgridinfo *g = W().project ? W().grid : nullptr;
    // Missing input extents mean that data outside the output area is used, which is the toggle's
    // on state.
    ext.saved_use_outside = g && g->input_extents ? 0 : 1;
    set_extents(ext.saved_input_extents, g ? g->input_extents : nullptr);
    ext.saved_custom = g && g->output_extents;
    set_extents(ext.saved_output_extents, ext.saved_custom ? g->output_extents : nullptr);
    if (ext.mode)
        voptionmenuSetSelection(ext.mode, ext.saved_custom ? 1 : 0);
    g_item_set_enabled(ext.corners, ext.saved_custom);
    if (ext.use_outside)
        vtoggleSetValue(ext.use_outside, ext.saved_use_outside);
    grid_wizard_show_window(ext.dialog);
}

void grid_cspace_fill() {
    grid_cspace_dialog &csp = cspace_dialog();
    if (!W().project || !W().grid)
        return;
    CoordSpace *space = nullptr;
    // A grid without a space of its own shows the first source's space or the default here, so the
    // fields are filled even before a choice was made.
    grid_output_cspace(&space);
    g_position_text(csp.datum, space && space->datum ? space->datum : "");
    g_position_text(csp.projection, space && space->projection ? space->projection : "");
    ef_coordspace(space);
}

// Whether the data sources can be converted into the candidate space.
bool grid_cspace_check_sources(const CoordSpace *candidate, KSMProjectgridinfo *g) {
    grid_cspace_dialog &csp = cspace_dialog();
    if (!candidate || !g)
        return true;
    // Extents set up just for this test are taken out again, on failure as well, so that the check
    // does not turn computed extents into custom ones.
    bool computed = false;
    if (!g->output_extents) {
        computed = true;
        if (KSMgrid_setup_output(W().project, g) != 0) {
            ef_extents(g->output_extents);
            g->output_extents = nullptr;
            return false;
        }
    }
    bool ok = true;
    for (KSMProjectgridlayerinfo *b = grid_list_head(g->layers); b && ok; b = b->next) {
        KSMProjectgridlayerinputinfo *s = grid_list_head(b->inputs);
        if (!s)
            continue;
        Dscoord outp{};
        // One corner is tried per layer, against the space of that layer's first input, and the
        // first failure ends the loop. The warning takes the file name from the "file=" label of
        // the source, or leaves it blank if none is found.
        if (cvt_any_coord_to_coord(candidate, &g->output_extents->BottomRightCorner, s->coordspace,
                                   &outp) != 0) {
            char *file = nullptr;
            KSMgrid_get_value_from_label(s->DataSourceSpecification, "file=", &file);
            g_pop_warning(csp.dialog,
                          "Datasource %s is incompatible with output coordinate "
                          "space",
                          file ? file : "");
            safe_free(file);
            ok = false;
        }
    }
    if (computed) {
        ef_extents(g->output_extents);
        g->output_extents = nullptr;
    }
    return ok;
}

// The order protects the grid: the candidate space is built and tried first, custom extents are
// converted next, and only then is the grid's own space replaced. Leaving early therefore keeps
// the previous space.
int grid_cspace_apply() {
    grid_cspace_dialog &csp = cspace_dialog();
    KSMProjectgridinfo *g = W().project ? W().grid : nullptr;
    if (!g)
        return 0;
    CoordSpace *space = nullptr;
    df_coordspace(&space);
    safe_free(space->units);
    space->units = strsave("natural");
    safe_free(space->datum);
    space->datum = strsave(vtextitemGetText(csp.datum));
    safe_free(space->projection);
    space->projection = strsave(vtextitemGetText(csp.projection));
    // A chosen datum and projection make a geo-referenced space unless either is RAW.
    space->coordinate_type =
        KSS_strcasecmp(space->datum, "RAW") == 0 || KSS_strcasecmp(space->projection, "RAW") == 0
            ? CoordSys_RAW
            : CoordSys_EN;
    if (!grid_cspace_check_sources(space, g)) {
        ef_coordspace(space);
        return 0;
    }
    CoordSpace *kept = nullptr;
    if (g->coordspace)
        cp_coordspace(&kept, g->coordspace);
    // Custom extents are carried into the new space; corners that cannot be converted keep
    // the previous space and extents.
    if (g->output_extents && kept && !coordspaces_equal(kept, space)) {
        // Converted into a local copy and stored only after both corners succeed; otherwise the
        // grid could hold one corner in the new space and one in the old.
        Extents converted = *g->output_extents;
        // The library's strict conversion refuses another datum or projection outright.
        if (cvt_any_coord_to_coord(kept, &g->output_extents->TopLeftCorner, space,
                                   &converted.TopLeftCorner) != 0 ||
            cvt_any_coord_to_coord(kept, &g->output_extents->BottomRightCorner, space,
                                   &converted.BottomRightCorner) != 0) {
            g_pop_warning(csp.dialog, "%s", KSS_error_text());
            ef_coordspace(space);
            ef_coordspace(kept);
            return 0;
        }
        *g->output_extents = converted;
        // The input limit was made by grid_extents_apply as a copy of the output extents, so it
        // moves with them.
        if (g->input_extents)
            *g->input_extents = converted;
    }
    ef_coordspace(g->coordspace);
    g->coordspace = nullptr;
    cp_coordspace(&g->coordspace, space);
    grid_output_update_size();
    // Compared with the space at opening, so pressing OK on an unchanged datum and projection does
    // not mark the project as modified.
    if (csp.saved_cspace && !coordspaces_equal(csp.saved_cspace, space))
        grid_wizard_set_modified(true);
    ef_coordspace(csp.saved_cspace);
    csp.saved_cspace = nullptr;
    ef_coordspace(kept);
    ef_coordspace(space);
    return 0;
}

int grid_datum_chosen(vdialog *, char *name) {
    grid_cspace_dialog &csp = cspace_dialog();
    if (name && *name)
        g_position_text(csp.datum, name);
    // This callback frees the name it was given, unlike the projection one below, which gets a
    // const text and leaves it alone.
    safe_free(name);
    // The dialog gave up being modal when the datum chooser was opened; it becomes modal again
    // here whether or not a name came.
    vwindowSetModal(csp.dialog, 1);
    return 1;
}

int grid_projection_chosen(vdialog *, const char *name) {
    grid_cspace_dialog &csp = cspace_dialog();
    if (name && *name)
        g_position_text(csp.projection, name);
    vwindowSetModal(csp.dialog, 1);
    return 1;
}

void grid_cspace_button_notify(vdialogItem *item, vevent *, int) {
    grid_cspace_dialog &csp = cspace_dialog();
    if (item == csp.ok) {
        grid_cspace_apply();
        vwindowClose(csp.dialog);
    } else if (item == csp.cancel) {
        vwindowClose(csp.dialog);
    } else if (item == csp.defaults) {
        if (W().project && W().grid) {
            // With the grid's own space gone, the fill below falls back to the space of the first
            // source, or to the library's default.
            ef_coordspace(W().grid->coordspace);
            W().grid->coordspace = nullptr;
        }
        grid_cspace_fill();
    } else if (item == csp.help) {
        if (g_ksm_help(nullptr, "GRID_CSPACE") != 0)
            g_pop_warning(csp.dialog, "%s", "Could not get help for coordinate space dialog.");
    } else if (item == csp.datum_button) {
        vwindowSetModal(csp.dialog, 0);
        g_select_datum(csp.dialog, &grid_datum_chosen);
    } else if (item == csp.projection_button) {
        vwindowSetModal(csp.dialog, 0);
        g_select_proj(csp.dialog, &grid_projection_chosen);
    }
}

// Null means that the dialog could not be loaded. Its object is then not created, which
// grid_output_button_notify tests before it opens either dialog.
vdialog *load_secondary(const char *name, const char *icon_text) {
    vdialog *d = g_dialog_plus(name, __FILE__, __LINE__);
    if (!d)
        return nullptr;
    g_set_icon(d, icon_text, 0);
    g_window_place(d, grid_wizard_dialog(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    vwindowSetLeader(d, grid_wizard_dialog());
    grid_wizard_add_secondary(d);
    return d;
}

} // namespace

void grid_output_button_notify(vdialogItem *item, vevent *, int) {
    grid_output_page &out = output_page();
    if (item == out.projection_button) {
        if (!grid_cspace_dialog::the())
            return;
        grid_cspace_dialog &csp = cspace_dialog();
        grid_cspace_fill();
        // A copy may remain from an earlier opening that was cancelled, so it is freed before the
        // new one is taken.
        ef_coordspace(csp.saved_cspace);
        csp.saved_cspace = nullptr;
        grid_output_cspace(&csp.saved_cspace);
        grid_wizard_show_window(csp.dialog);
    } else if (item == out.extents_button && grid_extents_dialog::the()) {
        open_extents();
    }
}

void grid_cspace_dialog_create() {
    vdialog *d = load_secondary("grid_output_cspace", "Gridding Wizard Output Coordinate Space");
    if (!d)
        return;
    grid_cspace_dialog &csp = *grid_cspace_dialog::adopt(d);
    auto in = [d](const char *name) { return g_item_recurse_plus(d, name, __FILE__, __LINE__); };
    csp.datum = dynamic_cast<vtextitem *>(in("grid_datum_text"));
    csp.projection = dynamic_cast<vtextitem *>(in("grid_projection_text"));
    csp.datum_button = dynamic_cast<vbutton *>(in("grid_datum_button"));
    csp.projection_button = dynamic_cast<vbutton *>(in("grid_projection_button"));
    csp.ok = dynamic_cast<vbutton *>(in("grid_projection_ok"));
    csp.cancel = dynamic_cast<vbutton *>(in("grid_projection_cancel"));
    csp.defaults = dynamic_cast<vbutton *>(in("grid_projection_defaults"));
    csp.help = dynamic_cast<vbutton *>(in("grid_projection_help"));
    for (vbutton *b :
         {csp.datum_button, csp.projection_button, csp.ok, csp.cancel, csp.defaults, csp.help})
        if (b)
            vdialogItemSetNotify(b, &grid_cspace_button_notify);
}

void grid_extents_dialog_create() {
    vdialog *d = load_secondary("grid_extents", "Gridding Wizard Output Extents");
    if (!d)
        return;
    grid_extents_dialog &ext = *grid_extents_dialog::adopt(d);
    auto in = [d](const char *name) { return g_item_recurse_plus(d, name, __FILE__, __LINE__); };
    auto text = [&](const char *name) { return dynamic_cast<vtextitem *>(in(name)); };
    // The resource names give no hint of the use: "scatter_color_button" is the mode menu, and
    // "region_color_button" is the item enabled and disabled with the corners.
    ext.mode = dynamic_cast<voptionmenu *>(in("scatter_color_button"));
    if (ext.mode)
        vdialogItemSetNotify(ext.mode, &grid_extents_mode_notify);
    ext.corners = in("region_color_button");
    ext.use_outside = dynamic_cast<vtoggle *>(in("grid_extents_use_data_outside"));
    ext.east_tl = text("grid_extents_east_tl");
    ext.north_tl = text("grid_extents_north_tl");
    ext.lat_tl = text("grid_extents_lat_tl");
    ext.long_tl = text("grid_extents_long_tl");
    ext.east_br = text("grid_extents_east_br");
    ext.north_br = text("grid_extents_north_br");
    ext.lat_br = text("grid_extents_lat_br");
    ext.long_br = text("grid_extents_long_br");
    // Each corner has its own handler, which is how corner_changed learns which set of fields to
    // convert.
    for (vtextitem *t : {ext.east_tl, ext.north_tl, ext.lat_tl, ext.long_tl})
        if (t)
            vdialogItemSetNotify(t, &grid_extents_tl_changed);
    for (vtextitem *t : {ext.east_br, ext.north_br, ext.lat_br, ext.long_br})
        if (t)
            vdialogItemSetNotify(t, &grid_extents_br_changed);
    // The order is fixed by grid_extents_fill, which treats entries 0 and 1 as the eastings and
    // northings labels and entries 2 and 3 as latitude and longitude.
    const char *labels[4] = {"grid_extents_eastings_label", "grid_extents_northings_label",
                             "grid_extents_lat_label", "grid_extents_long_label"};
    for (int k = 0; k < 4; ++k)
        ext.en_labels[k] = in(labels[k]);
    ext.meter_labels[0] = in("grid_extents_meters_x_label");
    ext.meter_labels[1] = in("grid_extents_meters_y_label");
    ext.ok = dynamic_cast<vbutton *>(in("grid_extents_ok"));
    ext.cancel = dynamic_cast<vbutton *>(in("grid_extents_cancel"));
    ext.help = dynamic_cast<vbutton *>(in("grid_extents_help"));
    for (vbutton *b : {ext.ok, ext.cancel, ext.help})
        if (b)
            vdialogItemSetNotify(b, &grid_extents_button_notify);
}

// --- the gridding run ---------------------------------------------------------------------------

namespace {

// Carries the answers from one call of grid_run_start to the next: it returns to ask a question
// and is called again once the answer is noted here.
struct grid_run_state {
    bool overwrite_confirmed = false;
    // Atomic because grid_kill_job may run on a thread other than the one that started the job.
    std::atomic<bool> stop_requested{false};
    bool use_temp_project = false;
    char *temp_project_file = nullptr;
    // The run counts as successful only if this stands at 100 when the channel closes; a job that
    // ends after reporting 99 is announced as abnormal.
    int last_percent = 0;
} run;

std::thread::id gui_thread;

bool toggle_on(const char *name) {
    auto *t = dynamic_cast<vtoggle *>(page_item(name));
    return t && vtoggleGetValue(t);
}

void append(const char *text) {
    if (grid_progress_window())
        g_progress_append_text(grid_progress_window(), text);
}

void drop_temp_project() {
    if (run.temp_project_file && *run.temp_project_file)
        remove(run.temp_project_file);
    safe_free(run.temp_project_file);
    run.temp_project_file = nullptr;
}

void set_job_running(bool on) {
    g_progress_set_running(grid_progress_window(), on);
}

int grid_run_channel_handler(int kind, char *text, int) {
    switch (kind) {
    case 1:
        append("Connection opened...\n");
        break;
    case 3:
        // Percentage lines move the bar and are kept out of the text shown in the status window.
        if (text && g_status_is_percent_complete(text)) {
            run.last_percent = g_status_extract_percent_complete(text);
            if (grid_progress_window())
                g_progress_update(grid_progress_window(), unsigned(run.last_percent));
        } else if (text) {
            append(text);
        }
        break;
    case 4:
        if (text)
            append(text);
        break;
    case 5: {
        // The job is over, so its state is cleared before any notice or closing: with the pid back
        // at -1 the menu opens the wizard again, and the temporary project is deleted only now
        // that the program no longer reads it.
        W().grid_job_pid = -1;
        run.overwrite_confirmed = false;
        run.use_temp_project = false;
        set_job_running(false);
        drop_temp_project();
        append("Connection closed...\n");
        // exchange reads and clears the flag in one step, so the next run starts without it. It is
        // tested before the percentage: a job stopped by the user at 100 is still reported as
        // stopped.
        if (run.stop_requested.exchange(false)) {
            g_thread_pop_warning(nullptr, "%s", "Gridding stopped by user");
            grid_wizard_close();
        } else if (run.last_percent == 100) {
            g_thread_pop_info(nullptr, "%s", "Gridding finished successfully");
            grid_run_display_result();
        } else {
            g_thread_pop_warning(nullptr, "%s", "Gridding terminated abnormally");
            grid_wizard_close();
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

void start_posted(void *) {
    grid_run_start();
}

// Answers run in their notice's handler: the run, which closes the wizard and with it the
// notices over it, starts once the notice is done.
void start_later() {
    // If the call cannot be posted, the run is started directly instead of being lost.
    if (!g_send_data(nullptr, 0, &start_posted))
        grid_run_start();
}

void grid_run_save_answer(int answer, void *) {
    if (answer == 1) {
        run.use_temp_project = false;
        grid_wizard_save_project(2);
        return;
    }
    // Without saving, the project is written to a temporary copy for the gridding program, and
    // neither the project's own file nor the modified flag is touched. If no temporary folder or
    // name can be had, temp_project_file stays null and the attempt ends with a warning.
    char *dir = KSM_get_private_temp_dir();
    char *temp = dir ? KSM_tempname(dir, "temp_grid_project_file") : nullptr;
    safe_free(dir);
    drop_temp_project();
    if (temp) {
        // The placeholder reserved the name; the copy takes the name with its extension.
        remove(temp);
        run.temp_project_file = KSM_replace_ext(temp, ".kgp");
        safe_free(temp);
    }
    if (!run.temp_project_file || ep_KSMProjectinfo(W().project, run.temp_project_file) != 0) {
        g_pop_warning(grid_wizard_dialog(), "%s", KSS_error_text());
        drop_temp_project();
        return;
    }
    // Set before the restart, so that grid_run_start passes over the save question although the
    // project still counts as modified.
    run.use_temp_project = true;
    start_later();
}

void grid_run_overwrite_answer(int answer, void *) {
    if (answer == 1) {
        run.overwrite_confirmed = true;
        start_later();
        return;
    }
    // Both flags are cleared so that the next Finish asks its questions afresh.
    run.use_temp_project = false;
    run.overwrite_confirmed = false;
    // The copy written for this attempt goes with it.
    drop_temp_project();
}

void show_wizard_again() {
    if (!grid_wizard_dialog())
        return;
    vwindowOpen(grid_wizard_dialog());
    vwindowRaise(grid_wizard_dialog());
}

} // namespace

void grid_run_start_later() {
    start_later();
}

// Runs from the top after each answered question. With a modified project and an existing output
// file, the first call asks about saving and returns; the answer "no" writes the copy and starts a
// second call, which asks about overwriting; the answer "yes" starts a third call, which passes
// both tests and launches the program. Each call checks the output setup and the file name again.
void grid_run_start() {
    const bool inputs_on = toggle_on("grid_display_image_inputs");
    if (!W().project || !W().grid) {
        g_pop_warning(grid_wizard_dialog(), "%s", "Internal error");
        return;
    }
    if (grid_output_update_size() != 0) {
        g_pop_warning(grid_wizard_dialog(), "%s", KSS_error_text());
        return;
    }
    KSMProjectgridinfo *g = W().grid;
    // The name is taken from the field again, so a text typed there counts even if it did not come
    // through the chooser.
    char *name = g_get_as_text(dynamic_cast<vtextitem *>(page_item("grid_output_file_text")), "");
    safe_free(g->output);
    g->output = name && *name ? strsave(name) : nullptr;
    safe_free(name);
    if (KSMgrid_check_grid_output_filename(g) != 0) {
        g_pop_warning(grid_wizard_dialog(), "%s", KSS_error_text());
        return;
    }
    if (grid_wizard_is_modified() && !run.use_temp_project) {
        std::string question = "Do you want to save your changes before finishing ?";
        if (inputs_on)
            question += "\n(NOTE: You have selected the \"Display gridded image with input\" "
                        "checkbox, and an up to date project file is required for this option.)";
        g_getync(grid_wizard_dialog(), question.c_str(), &grid_run_save_answer, nullptr);
        return;
    }
    if (fileexists(g->output) && !run.overwrite_confirmed) {
        g_getyn(grid_wizard_dialog(), "Output dataset already exists. Do you wish to overwrite?",
                &grid_run_overwrite_answer, grid_wizard_dialog());
        return;
    }
    // The program gets the name of a project file and not the data in memory, which is why unsaved
    // changes must first be saved or written to the copy.
    const char *project = run.use_temp_project ? run.temp_project_file : W().project_file;
    char *program = nullptr;
    char message[1024] = "";
    gui_thread = std::this_thread::get_id();
    // Only the window is closed, not the wizard through grid_wizard_close: the project must stay
    // in memory for showing the result, or for coming back if the launch fails.
    vwindowClose(grid_wizard_dialog());
    vdialog *p = grid_progress_window();
    if (p) {
        if (vwindowIsIconified(p))
            vwindowUniconify(p);
        vwindowRaise(p);
        g_progress_update(p, 0);
        // Reset so that a 100 left from an earlier run cannot make this one look successful.
        run.last_percent = 0;
        set_job_running(true);
        grid_wizard_show_window(p);
        append("Gridding underway...\n");
    }
    // Only the installation's own program runs, never one found on the PATH.
    int rc = KSM_find_menu_program("ksm_grid", &program, message, sizeof message);
    if (rc == 0) {
        // The argument vector needs writable, null-terminated texts, which these local strings
        // provide; they stay alive until the launch call has returned.
        std::string arg0 = program, arg1 = project ? project : "";
        char *argv[] = {arg0.data(), arg1.data(), nullptr};
        ksm_pid pid = -1;
        rc = g_vcomm_forkexecvp(&pid, nullptr, nullptr, &grid_run_channel_handler, message,
                                sizeof message, argv);
        if (rc == 0)
            W().grid_job_pid = static_cast<int>(pid);
    }
    safe_free(program);
    // Reached with the same rc whether the program was not found or could not be launched; both
    // calls were given message for the text shown.
    if (rc != 0) {
        g_pop_warning(grid_wizard_dialog(), "g_vcomm_forkexecvp: %s\n", message);
        // The wizard comes back on its page with its project; the copy made for the run goes.
        run.use_temp_project = false;
        run.overwrite_confirmed = false;
        drop_temp_project();
        set_job_running(false);
        show_wizard_again();
    }
}

void grid_run_display_result() {
    const bool image = toggle_on("grid_display_image");
    const bool sunshade = toggle_on("grid_display_image_sunshade");
    const bool inputs = toggle_on("grid_display_image_inputs");
    if (!W().project || !W().grid)
        return;
    if (image || sunshade || inputs) {
        be_gui_setup();
        // The script can show the inputs only from a project file on disk, so without one that
        // option is dropped and the rest is still displayed.
        const bool with_project = inputs && W().project_file && *W().project_file;
        // Each word has its fixed place, so an option that is off passes an empty text instead of
        // being left out. With only the image wanted, the words after the output name are "IMAGE"
        // and three empty ones.
        std::string words[6] = {
            "DisplayGriddedImage.ksb",    W().grid->output ? W().grid->output : "",
            image ? "IMAGE" : "",         sunshade ? "SUNSHADE" : "",
            with_project ? "INPUTS" : "", with_project ? W().project_file : ""};
        char *argv[7];
        for (int k = 0; k < 6; ++k)
            argv[k] = words[k].data();
        argv[6] = nullptr;
        be_run_batch_script(6, argv, nullptr, nullptr);
    }
    // Comes last, because it frees the project whose output name was used above.
    grid_wizard_close();
}

void grid_kill_job() {
    const int pid = W().grid_job_pid;
    // Nothing is signalled without a real job: to a POSIX kill, a pid of 0 or below would mean a
    // whole group of processes.
    if (pid <= 0)
        return;
    ksm_kill(pid, 15);
    // With the pid gone a second Stop does nothing. The flag is read when the channel closes,
    // which then reports a stop by the user and not an abnormal end.
    W().grid_job_pid = -1;
    run.stop_requested = true;
    // The kill-request watcher touches no window.
    if (std::this_thread::get_id() == gui_thread)
        append("Aborting...\n");
}

void grid_run_stop_notify(vdialogItem *, vevent *, int) {
    grid_kill_job();
}

// Null when there is no copy. The text belongs to the run state and becomes invalid once
// drop_temp_project has run, so it should not be kept.
const char *grid_run_temp_project() {
    return run.temp_project_file;
}
