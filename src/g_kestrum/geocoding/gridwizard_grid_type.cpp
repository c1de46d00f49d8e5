// Page 4 of the gridding wizard: one row per output band with its description and its method
// (triangulation or minimum curvature), the all-bands buttons, and the minimum-curvature
// parameters dialog.
#include "gridwizard.h"
#include "gridwizard_rules.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridproject.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "ksmguig/vdialog_ext.h"
#include "rovuzu/rovuzu.h"
#include "rovuzu/vwindow_object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Ties a band to the items that show it. The pointers are plain ones: the items belong to the rows
// container, which destroys them when the rows are rebuilt, and the band belongs to the project's
// layer list. The toggle or the button stays null when the row template has no such item.
struct band_row {
    KSMProjectgridlayerinfo *band;
    vcontainer *row;
    vtoggle *toggle;
    vbutton *advanced;
};

// The items of the grid type page and its rows, one per band, kept by the wizard's dialog.
struct GridTypePage : vwindowObject {
    vbutton *image_item = nullptr;
    // Indexed by show_picture: 0 when every band uses minimum curvature, 1 when none does, 2 for a
    // mixture.
    vimage *type_images[3] = {}; // MINC, TIN, MINCandTIN
    vbutton *all_tin = nullptr, *all_minc = nullptr, *all_advanced = nullptr;
    // Null when the resource was not found; build_rows then makes no rows.
    vresource *row_template = nullptr;
    vcontainer *rows_container = nullptr;
    // A row's position here is the index stored in its items' data, so the order must not change
    // while those items exist.
    std::vector<band_row> band_rows;
    // The band whose values fill the parameters dialog when it is opened for all bands. build_rows
    // sets it to the first band, and opening the dialog from a row changes it to that row's band.
    KSMProjectgridlayerinfo *params_band = nullptr;
};

// The minimum-curvature parameters dialog's object, kept by the dialog.
struct MincParamsDialog : g_single_dialog<MincParamsDialog> {
    using g_single_dialog::g_single_dialog;
    // The data of the ok button holds the target of the dialog: a row index, or -1 for all bands.
    vbutton *ok = nullptr, *cancel = nullptr, *defaults = nullptr, *help = nullptr;
    vtextitem *interior = nullptr, *boundary = nullptr, *convergence = nullptr, *relax = nullptr,
              *iterations = nullptr, *aspect = nullptr;
    vcontrol *interior_slider = nullptr, *boundary_slider = nullptr, *relax_slider = nullptr;
};

// The page's object: the page's callbacks run only once the wizard has built it.
GridTypePage &type_page() {
    return *vwindowObjectOf<GridTypePage>(grid_wizard_get_dialog());
}

grid_wizard_state &W() {
    return grid_wizard();
}

// Packs a row index into the data pointer of an item. The pointer is a number, not an address, so
// it must not be dereferenced or freed; data_index turns it back.
void *index_data(size_t i) {
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(i));
}

size_t data_index(vdialogItem *item) {
    return static_cast<size_t>(reinterpret_cast<std::uintptr_t>(vdialogItemGetData(item)));
}

void show_picture(int k) {
    GridTypePage &page = type_page();
    if (page.image_item && page.type_images[k])
        vbuttonSetImage(page.image_item, page.type_images[k]);
}

// The tests run from the outside in, so the grid is known to exist before its layers are read.
bool have_bands() {
    return W().project && W().grid && W().grid->layers;
}

// Derives the picture and the state of the all-bands parameters button from the methods of the
// bands. The bands are the source here, not the toggles, so a caller must change the band before
// calling this.
void update_summary() {
    GridTypePage &page = type_page();
    if (!have_bands())
        return;
    bool minc = false, other = false;
    // The conditional picks which of the two flags to set, so one pass finds both kinds. With one
    // minimum-curvature band and one triangulated band both become true and picture 2 is shown;
    // with two triangulated bands only other is set, which gives picture 1.
    for (KSMProjectgridlayerinfo *b = grid_list_head(W().grid->layers); b; b = b->next)
        (b->interpolation == Interpolation_Mincurve ? minc : other) = true;
    g_item_set_enabled(page.all_advanced, minc);
    show_picture(minc && !other ? 0 : minc ? 2 : 1);
}

// Brings the toggles and buttons of the rows in line with their bands, after the rows are built or
// an all-bands button has changed every method.
void show_rows() {
    GridTypePage &page = type_page();
    for (band_row &r : page.band_rows) {
        const bool minc = r.band->interpolation == Interpolation_Mincurve;
        if (r.toggle)
            vtoggleSetValue(r.toggle, minc ? 1 : 0);
        g_item_set_enabled(r.advanced, minc);
    }
}

// The parameters dialog's texts read, with the defaults for a text that is no number.
GridMincShown read_params(const MincParamsDialog &pd) {
    // A default-constructed value carries the defaults, one for each field, used as the fallbacks
    // below.
    const GridMincShown d;
    GridMincShown s;
    s.interior = g_get_as_float(pd.interior, d.interior);
    s.boundary = g_get_as_float(pd.boundary, d.boundary);
    s.convergence = g_get_as_float(pd.convergence, d.convergence);
    s.speed = g_get_as_float(pd.relax, d.speed);
    s.iterations = g_get_as_int(pd.iterations, d.iterations);
    s.aspect = g_get_as_float(pd.aspect, d.aspect);
    return s;
}

// Declared ahead because write_params hands over its address, while its own body calls
// write_params.
void params_text_notify(vdialogItem *, vevent *, int code, void *);

// A slider's position for a shown value: a project file may hold any number, and the slider
// only goes from 0 to 100.
int slider_position(double v) {
    // The cast is reached only for values above 0 and up to 100, where it fits an int; the
    // fraction is dropped. So 37.9 gives 37, 250 gives 100, and -3 gives 0. A NaN fails both
    // comparisons and also gives 0.
    return v > 100 ? 100 : v > 0 ? static_cast<int>(v) : 0;
}

void set_sliders(const MincParamsDialog &pd, const GridMincShown &s) {
    if (pd.interior_slider)
        vcontrolSetValue(pd.interior_slider, slider_position(s.interior));
    if (pd.boundary_slider)
        vcontrolSetValue(pd.boundary_slider, slider_position(s.boundary));
    if (pd.relax_slider)
        vcontrolSetValue(pd.relax_slider, slider_position(s.speed));
}

// params_store reads the values back from these texts, so what is written here is what the ok
// button later stores.
void write_params(const MincParamsDialog &pd, const GridMincShown &s) {
    auto put = [](vtextitem *t, double v, int digits) {
        if (t)
            g_text_force_float_with_precision(t, v, digits, &params_text_notify, nullptr);
    };
    put(pd.interior, s.interior, 3);
    put(pd.boundary, s.boundary, 3);
    put(pd.convergence, s.convergence, 4);
    put(pd.relax, s.speed, 3);
    if (pd.iterations)
        g_text_force_int(pd.iterations, s.iterations, &params_text_notify, nullptr);
    put(pd.aspect, s.aspect, 3);
}

// Changes only the dialog's items. The bands keep their values until the ok button calls
// params_store, which is why the defaults button can use this and still be cancelled.
void params_fill(const MincParamsDialog &pd, const KSMProjectgridlayerinfo *band) {
    const GridMincShown s = grid_minc_from_band(band);
    write_params(pd, s);
    set_sliders(pd, s);
}

// Normalizes the whole dialog when a text is committed: all the texts are read, clamped and
// written back, then the sliders follow. A text that is no number is thus replaced by its default
// on screen.
void params_text_notify(vdialogItem *, vevent *, int code, void *) {
    const MincParamsDialog *pd = MincParamsDialog::the();
    if (code != vnotifyCOMMIT || !pd)
        return;
    GridMincShown s = read_params(*pd);
    grid_minc_clamp(s);
    write_params(*pd, s);
    set_sliders(*pd, s);
}

// Copies a moved slider's value into its text, since the texts, not the sliders, are what gets
// stored.
void params_slider_notify(vdialogItem *item, vevent *, int) {
    auto *slider = dynamic_cast<vcontrol *>(item);
    const MincParamsDialog *pd = MincParamsDialog::the();
    if (!slider || !pd)
        return;
    const double v = vcontrolGetValue(slider);
    if (slider == pd->interior_slider && pd->interior)
        g_text_force_float_with_precision(pd->interior, v, 3, &params_text_notify, nullptr);
    else if (slider == pd->boundary_slider && pd->boundary)
        g_text_force_float_with_precision(pd->boundary, v, 3, &params_text_notify, nullptr);
    else if (slider == pd->relax_slider && pd->relax)
        g_text_force_float_with_precision(pd->relax, v, 4, &params_text_notify, nullptr);
}

void params_store(const MincParamsDialog &pd) {
    GridTypePage &page = type_page();
    const GridMincShown s = read_params(pd);
    // Read as a signed number so that the -1 for all bands can be told apart from the row indices
    // 0 and up.
    const auto target = reinterpret_cast<std::intptr_t>(vdialogItemGetData(pd.ok));
    for (size_t i = 0; i < page.band_rows.size(); ++i)
        if (target == -1 || static_cast<size_t>(target) == i)
            if (grid_minc_store(s, page.band_rows[i].band))
                grid_wizard_set_modified(true);
}

void params_button_notify(vdialogItem *item, vevent *, int) {
    const MincParamsDialog *pd = MincParamsDialog::the();
    if (!pd)
        return;
    if (item == pd->ok) {
        // Stored before the window closes, while the texts still hold the user's values. Cancel
        // closes without this step.
        params_store(*pd);
        vwindowClose(pd->dialog);
    } else if (item == pd->cancel) {
        vwindowClose(pd->dialog);
    } else if (item == pd->defaults) {
        params_fill(*pd, nullptr);
    } else if (item == pd->help) {
        if (g_ksm_help(nullptr, "GRID_MINC_PARAMS") != 0)
            g_pop_warning(pd->dialog, "%s",
                          "Could not get help for minimum curvature parameters dialog.");
    }
}

// One dialog serves all rows and the all-bands button. The target says where the ok button stores,
// while the band says only whose values are shown at first, so for target -1 the values of a
// single band are offered for all.
void open_params(std::intptr_t target, KSMProjectgridlayerinfo *band) {
    type_page().params_band = band;
    const MincParamsDialog *pd = MincParamsDialog::the();
    if (!pd)
        return;
    if (pd->ok)
        vdialogItemSetData(pd->ok, reinterpret_cast<void *>(target));
    params_fill(*pd, band);
    grid_wizard_show_window(pd->dialog);
}

void row_toggle_notify(vdialogItem *item, vevent *, int) {
    GridTypePage &page = type_page();
    const size_t i = data_index(item);
    // Guards against an index that has no row, which would otherwise read past the vector.
    if (i >= page.band_rows.size())
        return;
    band_row &r = page.band_rows[i];
    const int want = vtoggleGetValue(r.toggle) ? Interpolation_Mincurve : Interpolation_Triangle;
    // Compared before the assignment, so that choosing the method a band already has does not mark
    // the project modified.
    if (r.band->interpolation != want)
        grid_wizard_set_modified(true);
    r.band->interpolation = want;
    g_item_set_enabled(r.advanced, want == Interpolation_Mincurve);
    // One row can turn a uniform grid into a mixture or back, so the picture and the all-bands
    // button are worked out again from all bands.
    update_summary();
}

void row_text_notify(vdialogItem *item, vevent *, int code) {
    GridTypePage &page = type_page();
    // Only a finished edit reaches the band; other text events are ignored.
    if (code != vnotifyCOMMIT)
        return;
    const size_t i = data_index(item);
    auto *t = dynamic_cast<vtextitem *>(item);
    if (t && i < page.band_rows.size() &&
        grid_rules_set_description(page.band_rows[i].band, vtextitemGetText(t)))
        grid_wizard_set_modified(true);
}

void row_advanced_notify(vdialogItem *item, vevent *, int) {
    GridTypePage &page = type_page();
    const size_t i = data_index(item);
    if (i < page.band_rows.size())
        open_params(static_cast<std::intptr_t>(i), page.band_rows[i].band);
}

// Shared by the three all-bands buttons. The parameters button is handled first and returns, so
// below it anything other than the minimum-curvature button means triangulation.
void all_notify(vdialogItem *item, vevent *, int) {
    GridTypePage &page = type_page();
    if (item == page.all_advanced) {
        open_params(-1, page.params_band);
        return;
    }
    const int want = item == page.all_minc ? Interpolation_Mincurve : Interpolation_Triangle;
    // Walks the project's list rather than the rows, so bands are changed even if they have no
    // row.
    if (have_bands())
        for (KSMProjectgridlayerinfo *b = grid_list_head(W().grid->layers); b; b = b->next) {
            if (b->interpolation != want)
                grid_wizard_set_modified(true);
            b->interpolation = want;
        }
    g_item_set_enabled(page.all_advanced, want == Interpolation_Mincurve);
    // Every band now has the same method, so picture 2 cannot apply and no new count is needed.
    show_picture(want == Interpolation_Mincurve ? 0 : 1);
    show_rows();
}

// Stacks the rows by attaching each one to the row before it; the first has none above and passes
// null.
void lay_out_rows() {
    GridTypePage &page = type_page();
    vspringdom *d = vspringdomCreate();
    vspringdomObject *above = nullptr;
    for (band_row &r : page.band_rows) {
        vspringdomObject *o = vspringdomAddObject(d, r.row);
        g_connect_stacked(d, o, above, 2);
        above = o;
    }
    // The last row is also tied to the bottom edge of the container. Without rows there is nothing
    // to tie.
    if (above)
        g_connect(d, above, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, 0, 2, 1);
    vcontainerSetArrangement(page.rows_container, vspringdomCompile(d));
    vspringdomDestroy(d);
}

// Rebuilds the rows from the current layer list, so bands added or removed since the last visit
// are picked up.
void build_rows() {
    GridTypePage &page = type_page();
    if (!have_bands() || !page.rows_container || !page.row_template)
        return;
    while (vcontainerGetItemCount(page.rows_container) > 0) {
        // Deleting the item from its container destroys it.
        vcontainerDeleteItem(page.rows_container, vcontainerGetItemAt(page.rows_container, 0));
    }
    // The old entries point to items destroyed just above, so they have to go before anything
    // walks the rows again.
    page.band_rows.clear();
    page.params_band = grid_list_head(W().grid->layers);
    for (KSMProjectgridlayerinfo *b = page.params_band; b; b = b->next) {
        band_row r{b, nullptr, nullptr, nullptr};
        vexFrame([&] { r.row = dynamic_cast<vcontainer *>(vobjectLoad(page.row_template)); });
        // Without a container there is no row to fill, so building stops here; the rows already
        // made are still shown and laid out.
        if (!r.row)
            break;
        vcontainerAppendItem(page.rows_container, r.row);
        // Taken before the push_back below, so it equals the position this row is about to get: 0
        // for the first row, 1 for the second.
        void *index = index_data(page.band_rows.size());
        if (auto *t = dynamic_cast<vtextitem *>(
                vcontainerFindItemRecursive(r.row, vnameInternGlobal("band_description_text")))) {
            vtextitemSetText(t, b->band ? b->band : "");
            vdialogItemSetData(t, index);
            vdialogItemSetNotify(t, &row_text_notify);
        }
        r.toggle = dynamic_cast<vtoggle *>(
            vcontainerFindItemRecursive(r.row, vnameInternGlobal("grid_gridtype")));
        if (r.toggle) {
            vdialogItemSetData(r.toggle, index);
            vdialogItemSetNotify(r.toggle, &row_toggle_notify);
        }
        r.advanced = dynamic_cast<vbutton *>(
            vcontainerFindItemRecursive(r.row, vnameInternGlobal("advanced_button")));
        if (r.advanced) {
            vdialogItemSetData(r.advanced, index);
            vdialogItemSetNotify(r.advanced, &row_advanced_notify);
        }
        // A band with no method yet takes triangulation, which matches the toggle's off state set
        // by show_rows.
        if (b->interpolation == Interpolation_Unknown)
            b->interpolation = Interpolation_Triangle;
        page.band_rows.push_back(r);
    }
    show_rows();
    lay_out_rows();
}

} // namespace

void grid_type_init() {
    vdialog *d = grid_wizard_get_dialog();
    if (!d)
        return;
    GridTypePage *made = vwindowObjectOf<GridTypePage>(d);
    // A second call reuses the object the dialog already keeps. It must be adopted before
    // update_summary runs, as that fetches it through type_page and dereferences the result.
    GridTypePage &page = made ? *made : *vwindowAdopt(d, std::make_unique<GridTypePage>());
    page.image_item = g_item_as<vbutton>(d, "grid_type_image");
    page.type_images[0] = grid_wizard_picture("GridWizardPage4MINC");
    page.type_images[1] = grid_wizard_picture("GridWizardPage4TIN");
    page.type_images[2] = grid_wizard_picture("GridWizardPage4MINCandTIN");
    page.all_tin = g_item_as<vbutton>(d, "grid_all_tin_button");
    page.all_minc = g_item_as<vbutton>(d, "grid_all_minc_button");
    page.all_advanced = g_item_as<vbutton>(d, "grid_all_advanced_button");
    for (vbutton *b : {page.all_tin, page.all_minc, page.all_advanced})
        if (b)
            vdialogItemSetNotify(b, &all_notify);
    update_summary();
    if (g_find_resource_with_name(&page.row_template, "grid_cont") != 0) {
        g_pop_warning(d, "Unable to find grid_row_container resource:  %s\n", KSS_error_text());
        page.row_template = nullptr;
    } else {
        page.rows_container = g_item_as<vcontainer>(d, "grid_gridtype_container");
    }
    vdialog *p = g_dialog_plus("grid_minc_params", __FILE__, __LINE__);
    MincParamsDialog *pd = MincParamsDialog::adopt(p);
    // Without this dialog the rest of the page still works, as open_params returns when there is
    // no dialog object.
    if (!pd)
        return;
    grid_wizard_add_secondary(p);
    g_set_icon(p, "Gridding Wizard Minimum Curvature Parameters", 0);
    g_window_place(p, d, vrectPLACE_CENTER, vrectPLACE_CENTER);
    vwindowSetLeader(p, d);
    pd->ok = g_item_as<vbutton>(p, "grid_minc_ok");
    pd->cancel = g_item_as<vbutton>(p, "grid_minc_cancel");
    pd->defaults = g_item_as<vbutton>(p, "grid_minc_defaults");
    pd->help = g_item_as<vbutton>(p, "grid_minc_help");
    // Starts with the all-bands target; open_params overwrites it each time the dialog is opened.
    if (pd->ok)
        vdialogItemSetData(pd->ok, reinterpret_cast<void *>(std::intptr_t(-1)));
    for (vbutton *b : {pd->ok, pd->cancel, pd->defaults, pd->help})
        if (b)
            vdialogItemSetNotify(b, &params_button_notify);
    pd->interior = g_item_as<vtextitem>(p, "grid_interior_tension_text");
    pd->boundary = g_item_as<vtextitem>(p, "grid_bound_tension_text");
    pd->convergence = g_item_as<vtextitem>(p, "grid_convergence_text");
    pd->relax = g_item_as<vtextitem>(p, "grid_relax_text");
    pd->iterations = g_item_as<vtextitem>(p, "grid_nr_iterations_text");
    pd->aspect = g_item_as<vtextitem>(p, "grid_aspect_ratio_text");
    pd->interior_slider = g_item_as<vcontrol>(p, "grid_interior_tension_slider");
    pd->boundary_slider = g_item_as<vcontrol>(p, "grid_boundary_tension_slider");
    pd->relax_slider = g_item_as<vcontrol>(p, "grid_relax_slider");
    for (vcontrol *s : {pd->interior_slider, pd->boundary_slider, pd->relax_slider})
        if (s) {
            vdialogItemSetNotify(s, &params_slider_notify);
            // The same limits as in slider_position, so the two have to be changed together.
            vcontrolSetRange(s, 0, 100);
            vcontrolSetIncrements(s, 1, 10);
        }
}

// Rows come first: build_rows settles bands of unknown method before the summary reads them.
void grid_type_enter() {
    build_rows();
    update_summary();
}
