// The scattergram's setup dialog: the input, the axes, the colouring and the commands of the
// current scattergram.
#include "scatter.h"
#include "scatter_internal.h"

#include "notify.h"
#include "records.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/lut.h"
#include "ksmguig/chsr.h"
#include "ksmguig/colors.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/widgets.h"
#include "rovuzu/rovuzu.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Created by scatter_setup_connect and set back to null by scatter_setup_free.
g_chsr_info *open_chooser = nullptr, *save_chooser = nullptr, *ellipse_chooser = nullptr;
g_colorchooser_info *scatter_colour_chooser = nullptr, *region_colour_chooser = nullptr;

// Gives null while there is no setup dialog. Callers that pass the result through dynamic_cast
// then get null as well and skip the item.
vdialogItem *setup_item(const char *name) {
    return scatter_setup_dialog()
               ? g_item_recurse_plus(scatter_setup_dialog(), name, __FILE__, __LINE__)
               : nullptr;
}

vdialogItem *image_item(ScatterInfo *si, const char *name) {
    return si && si->p_dialog ? g_item_recurse_plus(si->p_dialog, name, __FILE__, __LINE__)
                              : nullptr;
}

// Works on the labels in the scattergram's own window, not in the setup dialog; a label that is
// not found is skipped.
void show_freq_labels(ScatterInfo *si, bool on) {
    for (const char *name : {"max_freq_label", "data_label", "freq_label", "min_freq_label"})
        if (vdialogItem *i = image_item(si, name)) {
            g_item_set_enabled(i, on);
            on ? vdialogItemShow(i) : vdialogItemHide(i);
        }
}

// Ignores case and accepts any leading part of "SOLID COLOR", so "solid" matches and so does an
// empty name. A name longer than the 11 characters does not.
bool solid(const std::string &name) {
    static const char kSolid[] = "SOLID COLOR";
    return name.size() <= std::strlen(kSolid) &&
           strncasecmp(kSolid, name.c_str(), name.size()) == 0;
}

void rgb_of(const vcolor *c, unsigned short *r, unsigned short *g, unsigned short *b) {
    vcolorSpec spec;
    vcolorGetSpec(c, &spec);
    // The colour may be held in another model, so it is converted before the RGB components are
    // read.
    vcolorConvertSpec(&spec, vcolorMODEL_RGB);
    *r = vcolorGetSpecRGBRed(&spec);
    *g = vcolorGetSpecRGBGreen(&spec);
    *b = vcolorGetSpecRGBBlue(&spec);
}

// Makes name the input of the current scattergram. Returns 1 when the input is accepted or already
// in use, and 0 when there is no current scattergram or the header cannot be loaded.
int open_input_answer(g_chsr_info *, const char *name, void *, int) {
    ScatterInfo *si = p_current_si;
    if (!si)
        return 0;
    // The same name in any letter case changes nothing, so regions and classes survive choosing
    // the same input again.
    if (name && strcasecmp(si->dataset_name.c_str(), name) == 0)
        return 1;
    // Regions and the class count go before the new header is loaded, so they are lost even if
    // that load fails.
    scatter_image_regions_reset(si);
    si->num_classes = 0;
    const std::string old = si->dataset_name;
    si->dataset_name = name ? name : "";
    if (si->p_dshdr)
        ef_dshdr(si->p_dshdr);
    si->p_dshdr = nullptr;
    if (scatter_load_header(si) != 0)
        return 0;
    // An algorithm draws on several datasets, so the choice made from its own header is replaced
    // by a look at each layer's dataset. One layer of real cells is enough to turn integer bins
    // off; layers without a readable header have no say.
    if (Algorithm *a = si->p_dshdr->algorithm) {
        scatter_busy_on();
        si->integer_bins = 1;
        for (Surface *s = a->surfaces; s; s = s->next)
            for (Stream *l = s->streams; l; l = l->next) {
                DatasetHeader *h = nullptr;
                if (!l->Dataset || eg_dshdr(&h, l->Dataset) != 0 || !h)
                    continue;
                // The cell type is read out before the header is released.
                const int type = h->rasterinfo.CellType;
                ef_dshdr(h);
                if (type == CellType_IEEE4ByteReal || type == CellType_IEEE8ByteReal) {
                    si->integer_bins = 0;
                    // Leaves both loops at once, as no later layer can change the outcome. The
                    // label sits before scatter_busy_off, so the busy state ends on this path too.
                    goto done;
                }
            }
    done:
        scatter_busy_off();
    }
    scatter_busy_on();
    // False keeps the regions the scattergram has and mirrors them again, where
    // scatter_use_current_layer asks for an import.
    scatter_input_changed(si, false);
    scatter_busy_off();
    return 1;
}

// Hands over the setup dialog as parent, so the overwrite question belongs to it.
int save_answer(g_chsr_info *, const char *name, void *, int) {
    return scatter_save_cb(name, scatter_setup_dialog());
}

// The high bytes of a chosen colour's components.
bool take_colour(const vcolor *c, uint8_t out[3]) {
    // This test must stay ahead of any write: scatter_colour_chosen passes a null out when there
    // is no current scattergram. On false, out is untouched.
    if (!p_current_si || !c)
        return false;
    unsigned short rgb[3] = {0, 0, 0};
    rgb_of(c, &rgb[0], &rgb[1], &rgb[2]);
    // Components are 16 bits wide: 65535 becomes 255 and 32768 becomes 128.
    for (int i = 0; i < 3; i++)
        out[i] = static_cast<uint8_t>(rgb[i] >> 8);
    return true;
}

// The colour is written straight into the current scattergram, which is then computed again.
void scatter_colour_chosen(const vcolor *c, void *) {
    if (take_colour(c, p_current_si ? p_current_si->scatter_colour : nullptr))
        scatter_recompute(p_current_si, false);
}

void region_colour_chosen(const vcolor *c, void *) {
    uint8_t rgb[3];
    if (take_colour(c, rgb))
        scatter_region_colour_chosen(rgb);
}

// Only a changed value counts; other notifications are ignored. scatter_lut_select does not redraw
// the scattergram, so the recompute follows here.
void lut_menu_notify(vdialogItem *i, vevent *, int code) {
    auto *o = dynamic_cast<voptionmenu *>(i);
    if (code != vnotifyVALUE || !o || !p_current_si)
        return;
    const char *t = voptionmenuGetSelectionTitle(o);
    scatter_lut_select(p_current_si, t ? t : "");
    scatter_recompute(p_current_si, false);
}

// Serves both axis menus. setup_band_menus gives the X menu non-null item data and the Y menu
// null, and that alone tells them apart here.
void band_menu_notify(vdialogItem *i, vevent *, int code) {
    auto *o = dynamic_cast<voptionmenu *>(i);
    ScatterInfo *si = p_current_si;
    if (code != vnotifyVALUE || !o || !si || !si->p_algorithm)
        return;
    const bool x = vdialogItemGetData(o) != nullptr;
    // Menu positions start at 0 and bands at 1, so the third entry gives "3".
    const std::string band = std::to_string(voptionmenuGetSelection(o) + 1);
    std::string &field = x ? si->x_band : si->y_band;
    if (strcasecmp(field.c_str(), band.c_str()) == 0)
        return;
    // The new band is stored first, because the calls below receive only si and learn of the
    // change through it.
    field = band;
    scatter_update_statistics(si);
    scatter_set_axis_bands(si);
    scatter_show_band_pair_objects(si);
    scatter_recompute(si, false);
}

// Setting a toggle runs no notification.
void set_toggle(const char *name, int value) {
    if (auto *t = dynamic_cast<vtoggle *>(setup_item(name)))
        vtoggleSetValue(t, value);
}

// Taking an ellipse dataset can change show_means, so the toggle is brought into line with it
// afterwards.
int open_ellipse_answer(g_chsr_info *, const char *name, void *, int) {
    ScatterInfo *si = p_current_si;
    if (scatter_take_ellipse_dataset(si, name) == 0)
        return 0;
    set_toggle("grid_toggle", si->show_means);
    return 1;
}

// Handles the four toggles, told apart by their tag. Means and ellipses are linked, and since
// set_toggle runs no notification, each branch has to set the partner's field as well as its
// toggle.
void toggle_notify(vdialogItem *i, vevent *, int code) {
    auto *t = dynamic_cast<vtoggle *>(i);
    ScatterInfo *si = p_current_si;
    if (code != vnotifyVALUE || !t || !si)
        return;
    const vname tag = vobjectGetTag(t);
    const std::string name = tag ? tag : "";
    const int value = vtoggleGetValue(t) ? 1 : 0;
    if (name == "log_lut") {
        si->log_scale = value;
        if (si->p_lut_display)
            g_lut_displaySetLogarithmic(si->p_lut_display, value);
        scatter_recompute(si, false);
    } else if (name == "grid_toggle") {
        si->show_means = value;
        // Turning means on turns ellipses on too. The statistics are brought up to date before the
        // objects are invalidated.
        if (value) {
            set_toggle("show_ellipses", 1);
            si->show_ellipses = 1;
            scatter_busy_on();
            scatter_update_statistics(si);
            scatter_busy_off();
            scatter_stats_objects_invalidate(si);
        } else {
            scatter_remove_stats_objects(si, 1, 4);
            set_toggle("show_ellipses", 0);
            si->show_ellipses = 0;
            // Turning means off also lets go of a chosen ellipse dataset and empties its name in
            // the dialog.
            if (si->p_ellipse_dshdr) {
                scatter_forget_ellipse_dataset(si);
                if (auto *text = dynamic_cast<vtextitem *>(setup_item("ellipse_dataset_text")))
                    vtextitemSetText(text, "");
            }
        }
    } else if (name == "show_ellipses") {
        si->show_ellipses = value;
        if (value) {
            set_toggle("grid_toggle", 1);
            si->show_means = 1;
            scatter_busy_on();
            scatter_update_statistics(si);
            scatter_busy_off();
            scatter_stats_objects_invalidate(si);
        } else {
            scatter_remove_stats_objects(si, 1, 2);
            // Without an ellipse dataset means go off together with ellipses; with one they stay
            // on.
            if (!si->p_ellipse_dshdr) {
                set_toggle("grid_toggle", 0);
                si->show_means = 0;
            }
        }
    } else if (name == "def_display") {
        // The toggle has the opposite sense of the field: when it is set, automatic display is off
        // and the display button becomes available.
        si->auto_display = value ? 0 : 1;
        g_item_set_enabled(setup_item("display_button"), !si->auto_display);
        // Returning to automatic display computes at once, and the regions are placed again only
        // if that succeeded.
        if (si->auto_display && scatter_recompute(si, false) == 0)
            for (int r = 0; r < static_cast<int>(si->p_sf.size()); r++)
                scatter_region_place(si, r);
    }
}

void setup_notify(vdialog *d, vevent *e) {
    if (e && e->type == veventWINDOW_CLOSED)
        vdialogClose(d);
}

} // namespace

// Opens an input from code along the same path as a choice in the dialog, with the same results: 1
// for accepted, 0 for failed.
int scatter_open_input(const char *name) {
    if (auto *t = dynamic_cast<vtextitem *>(setup_item("dataset_text")))
        g_position_text(t, name);
    return open_input_answer(open_chooser, name, nullptr, 0);
}

// Wires up the setup dialog, which must exist by now: creates the choosers, attaches the
// notifications and commands, and starts with the result buttons disabled.
void scatter_setup_connect() {
    auto text = [](const char *name) { return dynamic_cast<vtextitem *>(setup_item(name)); };
    auto button = [](const char *name) { return dynamic_cast<vbutton *>(setup_item(name)); };
    open_chooser =
        g_chsr_create_info(10, "Open Dataset or Algorithm", nullptr, &open_input_answer, nullptr);
    if (open_chooser) {
        open_chooser->parent = scatter_setup_dialog();
        g_chsr_set_gui(open_chooser, text("dataset_text"), button("dataset_button"));
    }
    save_chooser = g_chsr_create_info(13, "Save Scattergram as Dataset and Algorithm", nullptr,
                                      &save_answer, nullptr);
    if (save_chooser) {
        save_chooser->parent = scatter_setup_dialog();
        // The save chooser has a button but no text item, so the output name is not shown in the
        // dialog.
        g_chsr_set_gui(save_chooser, nullptr, button("save_button"));
    }
    scatter_colour_chooser = g_color_chooser_set_gui_with_title(
        "Scattergram Color", text("scatter_color_text"), setup_item("scatter_color_button"),
        &scatter_colour_chosen, 0, 0, 0, nullptr);
    // The region colour starts as full red, the scattergram colour above as black;
    // scatter_setup_refresh later shows the colours of the current scattergram.
    region_colour_chooser = g_color_chooser_set_gui_with_title(
        "Region Color", text("region_color_text"), setup_item("region_color_button"),
        &region_colour_chosen, 65535, 0, 0, nullptr);
    vdialogSetNotify(scatter_setup_dialog(), &setup_notify);
    ellipse_chooser =
        g_chsr_create_info(10, "Open Dataset", nullptr, &open_ellipse_answer, nullptr);
    if (ellipse_chooser) {
        ellipse_chooser->parent = scatter_setup_dialog();
        g_chsr_set_gui(ellipse_chooser, text("ellipse_dataset_text"),
                       button("ellipse_dataset_button"));
    }
    for (const char *name : {"log_lut", "def_display", "grid_toggle", "show_ellipses"})
        if (vdialogItem *i = setup_item(name))
            vdialogItemSetNotify(i, &toggle_notify);
    // Only an initial state; scatter_setup_refresh replaces it with the scattergram's own
    // log_scale.
    if (auto *t = dynamic_cast<vtoggle *>(setup_item("log_lut")))
        vtoggleSetValue(t, 1);
    // The names are static because the command table stores their addresses, which must stay valid
    // after this function returns.
    static vname display = vnameInternGlobal("display_button"),
                 cancel = vnameInternGlobal("cancel_button"),
                 help = vnameInternGlobal("help_button"), clone = vnameInternGlobal("clone_button"),
                 print = vnameInternGlobal("print_button"),
                 limits = vnameInternGlobal("limits_to_actual"),
                 del = vnameInternGlobal("delete_obj");
    // The second value in each entry is the selector that scatter_setup_command switches on, so
    // the two must be changed together. Selector 2 has no entry.
    static const g_command_entry table[] = {{&display, 0, 0}, {&cancel, 1, 'q'}, {&help, 5, 'h'},
                                            {&clone, 3, '0'}, {&print, 4, 0},    {&limits, 6, 0},
                                            {&del, 7, 0},     {nullptr, 0, 0}};
    g_create_dialog_command_space(scatter_setup_dialog(), table, &scatter_setup_command);
    if (auto *o = dynamic_cast<voptionmenu *>(setup_item("lut_opmenu"))) {
        // The extra entry must keep the text that solid() compares with, or choosing it would be
        // treated as the name of a lookup table.
        g_setup_lut_menu(scatter_setup_dialog(), o, 0, "SOLID COLOR");
        vdialogItemSetNotify(o, &lut_menu_notify);
    }
    // Disabled until there is something to act on; scatter_setup_refresh and a successful display
    // command enable them.
    for (const char *name : {"display_button", "save_button", "print_button", "limits_to_actual"})
        g_item_set_enabled(setup_item(name), false);
}

// Frees the choosers and closes the dialog without destroying it. The pointers are cleared so that
// scatter_set_chooser_name does nothing afterwards.
void scatter_setup_free() {
    for (g_chsr_info **c : {&open_chooser, &save_chooser, &ellipse_chooser}) {
        g_chsr_free_info(*c);
        *c = nullptr;
    }
    for (g_colorchooser_info **c : {&scatter_colour_chooser, &region_colour_chooser}) {
        g_colorchooser_free_info(*c);
        *c = nullptr;
    }
    if (scatter_setup_dialog()) {
        vdialogClose(scatter_setup_dialog());
        // With the notification removed, later window events no longer reach setup_notify.
        vdialogSetNotify(scatter_setup_dialog(), nullptr);
    }
}

// Switches between one solid colour and a lookup table, and adjusts the dialog and frequency
// labels to match. It computes nothing, so callers that want a new picture must call
// scatter_recompute.
void scatter_lut_select(ScatterInfo *si, const char *name) {
    if (si->p_lut)
        ef_lut(si->p_lut);
    si->p_lut = nullptr;
    si->lut_name = name;
    // In solid mode p_lut stays null, the colour controls are enabled and the frequency labels are
    // hidden. With a table it is the other way round.
    if (solid(si->lut_name)) {
        if (si->p_lut_display)
            g_lut_displaySetLut(si->p_lut_display, nullptr);
        g_item_set_enabled(setup_item("scatter_color_button"), true);
        g_item_set_enabled(setup_item("scatter_color_text"), true);
        show_freq_labels(si, false);
        return;
    }
    g_item_set_enabled(setup_item("scatter_color_button"), false);
    g_item_set_enabled(setup_item("scatter_color_text"), false);
    show_freq_labels(si, true);
    // If the table cannot be loaded, the user is warned and p_lut stays null, while lut_name keeps
    // the requested name.
    if (eg_lut_standard(&si->p_lut, name) != 0) {
        g_pop_warning(scatter_setup_dialog(), "eg_lut_standard() failed on \"%s\"", name);
        si->p_lut = nullptr;
    }
    if (si->p_lut_display) {
        g_lut_displaySetLut(si->p_lut_display, si->p_lut);
        // The logarithmic setting is passed on again after each change of table.
        g_lut_displaySetLogarithmic(si->p_lut_display, si->log_scale);
    }
}

// Applies only if the menu lists "pseudocolor", so the menu must have been filled by
// scatter_setup_connect. Otherwise the current table is left as it is.
void scatter_set_default_lut(ScatterInfo *si) {
    auto *o = dynamic_cast<voptionmenu *>(setup_item("lut_opmenu"));
    const int index = o ? g_get_menu_item_index(voptionmenuGetMenu(o), "pseudocolor") : -1;
    if (index < 0)
        return;
    voptionmenuSetSelection(o, index);
    scatter_lut_select(si, "pseudocolor");
}

// Replaces p_dshdr with the header of dataset_name. Returns 0 on success; on failure it warns,
// returns 1 and leaves p_dshdr null, the old header being already released.
int scatter_load_header(ScatterInfo *si) {
    if (si->p_dshdr)
        ef_dshdr(si->p_dshdr);
    si->p_dshdr = nullptr;
    if (eg_dshdr(&si->p_dshdr, si->dataset_name.c_str()) != 0 || !si->p_dshdr) {
        si->p_dshdr = nullptr;
        g_pop_warning(si->p_dialog, "Could not load input dataset header: %s", KSS_error_text());
        return 1;
    }
    const int type = si->p_dshdr->rasterinfo.CellType;
    // Real cells turn integer bins off. Other types leave the setting alone, so an earlier 0 is
    // not raised to 1 here.
    if (type == CellType_IEEE4ByteReal || type == CellType_IEEE8ByteReal)
        si->integer_bins = 0;
    if (Algorithm *a = si->p_dshdr->algorithm)
        if (a->ViewMode >= 1 && a->ViewMode <= 3)
            a->ViewMode = ViewMode_Planimetric2D;
    return 0;
}

void scatter_set_chooser_name(const char *name) {
    if (open_chooser)
        g_chsr_set_fn(open_chooser, name);
}

// Takes the input from an algorithm's current layer if that is a raster layer, otherwise from the
// first raster layer in surface order. If none has a dataset name, the scattergram keeps its
// input.
void scatter_use_current_layer(ScatterInfo *si, const Algorithm *a) {
    if (!a)
        return;
    const Stream *layer =
        a->current_layer && is_raster_stream(a->current_layer) ? a->current_layer : nullptr;
    // Both loop conditions test layer, so the search stops at the first match without a jump.
    for (const Surface *s = a->surfaces; s && !layer; s = s->next)
        for (const Stream *l = s->streams; l && !layer; l = l->next)
            if (is_raster_stream(l))
                layer = l;
    if (!layer || !layer->Dataset || !*layer->Dataset)
        return;
    si->dataset_name = layer->Dataset;
    if (scatter_load_header(si) != 0)
        return;
    scatter_busy_on();
    // The dialog shows only the current scattergram, so for another one the text is left alone.
    if (si == p_current_si)
        if (auto *t = dynamic_cast<vtextitem *>(setup_item("dataset_text")))
            g_position_text(t, si->dataset_name.c_str());
    scatter_input_changed(si, true);
    scatter_busy_off();
}

// Rebuilds everything that depends on the input. p_dshdr must be loaded first, because the band
// menus are made from it.
void scatter_input_changed(ScatterInfo *si, bool import_regions) {
    setup_band_menus(si, -1, -1);
    std::string error;
    if (scatter_build_algorithm(si, &error) != 0) {
        g_pop_warning(si->p_dialog, "%s", error.c_str());
        // After a failed build neither regions nor picture are touched, since both steps come
        // later.
        return;
    }
    // Regions are settled before the recompute, either imported or mirrored again from those
    // already held.
    if (import_regions)
        scatter_import_regions(si);
    else
        scatter_regions_remirror(si);
    scatter_recompute(si, false);
    if (si == p_current_si)
        scatter_setup_refresh();
}

// Sets the axis bands and, for the current scattergram, rebuilds both menus. An x of -1 asks for
// the defaults: bands 1 and 2, or band 1 on both axes when the dataset has just one.
void setup_band_menus(ScatterInfo *si, int x, int y) {
    if (!si->p_dshdr) {
        g_pop_warning(si->p_dialog, "%s", "Input dshdr is NULL, in setup_band_menus");
        return;
    }
    const int bands = si->p_dshdr->rasterinfo.NrOfBands;
    if (x != -1) {
        si->x_band = std::to_string(x);
        si->y_band = std::to_string(y);
    } else {
        si->x_band = std::string(1, '1');
        si->y_band = std::string(1, bands > 1 ? '2' : '1');
    }
    // Another scattergram gets its band fields but leaves the menus alone, as they belong to the
    // current one.
    if (si != p_current_si)
        return;
    int tag = 1;
    for (const char *name : {"x_axis_opmenu", "y_axis_opmenu"}) {
        auto *o = dynamic_cast<voptionmenu *>(setup_item(name));
        if (!o)
            continue;
        voptionmenuSetMenu(o, g_band_menu(si->p_dshdr));
        vdialogItemSetTitle(o, "Band chooser");
        // Non-null data marks the X menu for band_menu_notify; the value itself is not used.
        vdialogItemSetData(o, tag ? o : nullptr);
        vdialogItemSetNotify(o, &band_menu_notify);
        // Bands count from 1 and menu entries from 0, so band "3" selects entry 2.
        voptionmenuSetSelection(o, std::atoi((tag ? si->x_band : si->y_band).c_str()) - 1);
        tag = 0;
    }
}

// Copies the state of the current scattergram into the dialog, for example after another one has
// become current. The toggles run no notification when set, so showing their state does not
// trigger their actions.
void scatter_setup_refresh() {
    ScatterInfo *si = p_current_si;
    if (!si || !scatter_setup_dialog())
        return;
    if (auto *t = dynamic_cast<vtextitem *>(setup_item("dataset_text")))
        g_position_text(t, si->dataset_name.c_str());
    if (si->p_dshdr)
        setup_band_menus(si, std::atoi(si->x_band.c_str()), std::atoi(si->y_band.c_str()));
    if (auto *o = dynamic_cast<voptionmenu *>(setup_item("lut_opmenu"))) {
        const int index = g_get_menu_item_index(voptionmenuGetMenu(o), si->lut_name.c_str());
        // A table that the menu does not list leaves the selection unchanged.
        if (index >= 0)
            voptionmenuSetSelection(o, index);
    }
    // The chooser takes 16-bit components, so each byte is shifted up: 255 becomes 65280, which
    // take_colour turns back into 255.
    g_color_chooser_reset_gui(setup_item("scatter_color_button"), si->scatter_colour[0] << 8,
                              si->scatter_colour[1] << 8, si->scatter_colour[2] << 8, 0);
    g_color_chooser_reset_gui(setup_item("region_color_button"), si->region_colour[0] << 8,
                              si->region_colour[1] << 8, si->region_colour[2] << 8, 0);
    g_item_set_enabled(setup_item("scatter_color_button"), solid(si->lut_name));
    g_item_set_enabled(setup_item("scatter_color_text"), solid(si->lut_name));
    if (auto *t = dynamic_cast<vtoggle *>(setup_item("def_display")))
        vtoggleSetValue(t, si->auto_display ? 0 : 1);
    g_item_set_enabled(setup_item("display_button"), !si->auto_display);
    if (auto *t = dynamic_cast<vtoggle *>(setup_item("grid_toggle")))
        vtoggleSetValue(t, si->show_means);
    if (auto *t = dynamic_cast<vtoggle *>(setup_item("show_ellipses")))
        vtoggleSetValue(t, si->show_ellipses);
    if (auto *t = dynamic_cast<vtoggle *>(setup_item("log_lut")))
        vtoggleSetValue(t, si->log_scale);
    for (const char *name : {"save_button", "print_button", "limits_to_actual"})
        g_item_set_enabled(setup_item(name), si->p_dshdr != nullptr);
}

// Carries out the dialog's commands on the current scattergram. Returns 1 for a known selector,
// even if the command failed, and also when there is no scattergram; an unknown selector gives 0.
int scatter_setup_command(vcommand *cmd, vobject *) {
    const int command = vcommandGetSelector(cmd);
    ScatterInfo *si = p_current_si;
    if (!si) {
        g_pop_warning(nullptr, "%s", "p_current_si is NULL");
        return 1;
    }
    switch (command) {
    case 0:
        // The display command alone passes true to scatter_recompute. The result buttons are
        // enabled only after it succeeds.
        if (scatter_recompute(si, true) == 0) {
            scatter_refresh_current_window(si);
            for (const char *name : {"save_button", "print_button", "limits_to_actual"})
                g_item_set_enabled(setup_item(name), true);
        }
        return 1;
    case 1:
        vdialogClose(scatter_setup_dialog());
        return 1;
    case 3:
        scatter_clone();
        return 1;
    case 4:
        if (!si->p_algorithm) {
            g_pop_warning(scatter_setup_dialog(), "%s", "No Scattergram to Print");
            return 1;
        }
        scatter_busy_on();
        status_message("Opening hardcopy engine");
        // The scattergram is saved for printing before scatter_print is called.
        scatter_save_for_print(si);
        scatter_print(si);
        scatter_busy_off();
        return 1;
    case 5:
        if (g_ksm_help(nullptr, "SCATTERGRAM") != 0)
            g_pop_warning(scatter_setup_dialog(), "%s", "No Help Available");
        return 1;
    case 6: {
        // An x_min at either extreme of double means that no limits are available: only there is
        // the difference below 1. With x_min = 250 it is still about DBL_MAX and the command goes
        // on.
        if (DBL_MAX - std::fabs(si->actual_limits.x_min) < 1) {
            g_pop_warning(scatter_setup_dialog(), "%s", "Input limits not available");
            return 1;
        }
        // The ranges are recomputed from the new input limits before the picture, and the regions
        // are placed again because the axes have changed.
        si->input_limits = si->actual_limits;
        scatter_show_limits(si);
        scatter_recompute_ranges(si);
        scatter_recompute(si, false);
        for (int r = 0; r < static_cast<int>(si->p_sf.size()); r++)
            scatter_region_place(si, r);
        // With automatic display off, the objects are redrawn explicitly.
        if (!si->auto_display)
            scatter_redraw_objects(si->p_dialog);
        return 1;
    }
    case 7:
        scatter_busy_on();
        scatter_delete_selected(si);
        scatter_busy_off();
        return 1;
    default:
        return 0;
    }
}

// Sends the change notice only if the window has an algorithm and its coordinate space agrees with
// that of the input, which check_2_regs reports as 0. Any missing piece makes the call do nothing.
void scatter_refresh_current_window(ScatterInfo *si) {
    const DestStruct *window = app_current_window();
    if (si && si->p_dshdr && window && window->algorithm &&
        check_2_regs(&si->p_dshdr->coordspace, &window->algorithm->coordspace, 1) == 0)
        notify_change(CHANGE_ALGORITHM, si);
}
