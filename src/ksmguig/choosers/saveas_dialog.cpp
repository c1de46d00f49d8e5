// The "Save as Dataset" dialog (see ksmguig/saveas.h): set-up for an algorithm, opening with an
// opener's state block, the output modes and cell types, the null value, the size, resolution
// and cell-size rules with the file-size estimate, OK and Cancel.
#include "ksmguig/saveas.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/vds_description.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/engine/output_header.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/world_file.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "saveas_internal.h"
#include "saveas_rules.h"

#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int kMultiLayer = 3;
enum Units : int { kCells = 0, kInches = 1, kCentimetres = 2 };
constexpr const char *kNotPositive = "Value must be greater than zero";
constexpr const char *kMissingDialog = "Could not find \"Save as Dataset\" dialog";

// The dialog's state: one set per process.
struct SaveAs {
    // True once the items are found and the preferences are loaded. The size rules, menu
    // notifications and commands do nothing before that, so values placed during set-up do not set
    // them off.
    bool set_up = false;
    // Owned here: created by load_dialog and destroyed by g_saveas_gui_close.
    vdialog *dialog = nullptr;
    // The algorithm, the record and the state block belong to the caller. They are only pointed
    // to, so the first two must outlive the dialog.
    Algorithm *algorithm = nullptr;
    g_saveas_info *info = nullptr;
    g_saveas_state *state = nullptr;
    g_saveas_done done = nullptr;
    // Worked out once, when the dialog is set up; used for the estimate in multi-layer mode.
    int32_t band_count = 0;
    // Whether exact extents are kept; passed on whenever the default dimensions are asked for.
    int32_t preserve = 0;
    // Units in which the width and height items are shown. The record itself holds cells and
    // inches, never centimetres.
    int units = kCells;
    // Grows in step with the menu, so a menu position is also the index here. The same holds for
    // cell_codes.
    std::vector<int32_t> mode_ids;   // identifiers of the output_mode entries
    std::vector<int32_t> cell_codes; // cell types of the output_data_type entries
    voptionmenu *mode = nullptr, *cell_type = nullptr, *size_mode = nullptr, *dpi_menu = nullptr;
    vdialogItem *mode_text = nullptr, *cell_type_text = nullptr, *null_text = nullptr;
    vtextitem *null_value = nullptr, *width = nullptr, *height = nullptr, *xdpi = nullptr,
              *ydpi = nullptr, *cell_w = nullptr, *cell_h = nullptr;
    vdialogItem *xdpi_text = nullptr, *ydpi_text = nullptr, *cell_text = nullptr;
    vdialogItem *file_size = nullptr, *what = nullptr, *options = nullptr;
    vtoggle *square = nullptr, *preserve_toggle = nullptr, *transform = nullptr, *world = nullptr,
            *page = nullptr;
};

SaveAs &S() {
    // Allocated once and not deleted, so no destructor runs for it at process exit, when the
    // toolkit may already have shut down.
    static auto *s = new SaveAs;
    return *s;
}

template <typename T> T *item(g_resource_name_index name) {
    // The cast gives null for an item that is missing or of another kind, which is why the code
    // using these pointers tests them first.
    return dynamic_cast<T *>(
        g_item_recurse_plus(S().dialog, g_resource_names[name], __FILE__, __LINE__));
}

bool toggle_on(vtoggle *t) {
    return t && vtoggleGetValue(t);
}

void set_label(vdialogItem *i, const std::string &text) {
    if (i)
        vdialogItemSetTitle(i, text.c_str());
}

// ---- band count and default dimensions ----

// The bands the engine writes for the algorithm in multi-layer mode: those of the header it
// builds once the algorithm opens for output to a dataset (layers turned off give none).
int32_t output_band_count(Algorithm *a) {
    // Views other than planimetric 2D count as three bands without opening the algorithm.
    if (a->ViewMode != ViewMode_Planimetric2D)
        return 3;
    // These fields are set on the caller's algorithm itself and are not put back afterwards; only
    // the output name is restored.
    a->OutputType = CellType_Unsigned8BitInteger;
    a->ProcessVectors = 1;
    a->Colour24Flag = 0;
    ksm_rethink_alg(a, 300, 300, 70.0, 70.0);
    // The header names the output; the dialog's algorithm has none until the user has chosen.
    const bool unnamed = a->OutputFile == nullptr;
    if (unnamed)
        a->OutputFile = strsave("saveas");
    char *error = nullptr;
    int32_t count = 0;
    if (VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr)) {
        // The message is freed and cleared even though the open succeeded, so the next call starts
        // with a null pointer and nothing is freed twice.
        safe_free(error);
        error = nullptr;
        DatasetHeader *h = nullptr;
        // Here a non-zero result means success, unlike the set-up calls that return 0. The count
        // is read before the header is released.
        if (PE_setup_output_dsh(vds, &h, &error) != 0 && h) {
            count = h->rasterinfo.NrOfBands;
            ef_dshdr(h);
        }
        vds_close(&vds);
    }
    safe_free(error);
    // Only the placeholder name is taken away again; a name the algorithm already had is left
    // alone.
    if (unnamed) {
        safe_free(a->OutputFile);
        a->OutputFile = nullptr;
    }
    // Still 0 when the algorithm could not be opened or its header not built.
    return count;
}

struct Dims {
    // Default cells across, lines down and cell size in algorithm units. The ones stand in when
    // there is no algorithm or its dimensions cannot be found, so the rules still have non-zero
    // numbers to calculate with.
    int32_t w0 = 1, h0 = 1;
    double cx0 = 1.0, cy0 = 1.0;
};

Dims default_dims() {
    Dims d;
    Algorithm *a = S().algorithm;
    if (!a)
        return d;
    int32_t lines = 0, cells = 0;
    double x = 0, y = 0;
    // The library gives lines before cells, while Dims holds cells first; the assignment below
    // swaps them.
    if (KSM_get_algorithm_default_image_and_cell_dimensions(a, &lines, &cells, &x, &y,
                                                            S().preserve) != 0)
        return d;
    d = {cells, lines, x, y};
    if (a->coordspace.projection && strcasecmp(a->coordspace.projection, "GEODETIC") == 0) {
        // Geodetic cell sizes arrive in radians and are shown in degrees: 0.001 becomes about
        // 0.0573.
        d.cx0 *= 180.0 / M_PI;
        d.cy0 *= 180.0 / M_PI;
    }
    return d;
}

// Distances across and down of the algorithm's extents, or of its page, in metres.
void extent_deltas(double *dx, double *dy) {
    *dx = *dy = 0;
    Algorithm *a = S().algorithm;
    if (!a)
        return;
    // Reads output_page from the record, so page_choice must store the user's choice before it
    // runs the width rule. Both distances stay 0 without an algorithm.
    if (S().info->output_page == 1)
        delta_coords_meters(&a->coordspace, &a->pagesize.PageExtents.TopLeftCorner,
                            &a->pagesize.PageExtents.BottomRightCorner, dx, dy);
    else
        delta_coords_meters(&a->coordspace, &a->TopLeftCorner, &a->BottomRightCorner, dx, dy);
}

// ---- size items and the estimate ----

void size_estimate();
void width_height_rule(vdialogItem *changed, vevent *, int, void *);
void resolution_rule(vdialogItem *changed, vevent *, int, void *);
void cell_size_rule(vdialogItem *changed, vevent *, int, void *);

// Puts a value into an item together with the rule that is to run when the user leaves it. Width
// and height share one rule, which tells them apart by the item it is given.
void show_cells(vtextitem *t, int32_t v, g_text_force_notify rule) {
    if (t)
        g_text_force_int(t, v, rule, nullptr);
}
void show_real(vtextitem *t, double v, int digits, g_text_force_notify rule) {
    if (t)
        g_text_force_float_with_precision(t, v, digits, rule, nullptr);
}

// Shows the record in the size items; `units_changed` when the user picked other units.
void refresh_size_items(bool units_changed) {
    // Copies the record to the items, never the other way. The rules therefore correct the record
    // first and then call this, which also replaces a rejected entry with the value still in
    // force.
    SaveAs &s = S();
    g_saveas_info *r = s.info;
    if (!r)
        return;
    // The menu is read afresh each time, so setting its selection is enough to change the units as
    // long as this runs afterwards.
    if (s.size_mode)
        s.units = voptionmenuGetSelection(s.size_mode);
    // On a change to inches or centimetres the cell counts stay and the lengths are derived from
    // them: 1500 cells at 300 dots per inch make 5 inches. A resolution of 0 or less leaves the
    // old length.
    if (units_changed && s.units != kCells) {
        if (r->x_resolution > 0)
            r->width_inches = double(r->width) / r->x_resolution;
        if (r->y_resolution > 0)
            r->height_inches = double(r->height) / r->y_resolution;
    }
    if (s.units == kInches || s.units == kCentimetres) {
        // Lengths are kept in inches and converted only for display, so 5 inches are shown as 12.7
        // centimetres.
        double f = s.units == kCentimetres ? 2.54 : 1.0;
        show_real(s.width, r->width_inches * f, 4, &width_height_rule);
        show_real(s.height, r->height_inches * f, 4, &width_height_rule);
    } else {
        show_cells(s.width, r->width, &width_height_rule);
        show_cells(s.height, r->height, &width_height_rule);
    }
    show_cells(s.xdpi, r->x_resolution, &resolution_rule);
    show_cells(s.ydpi, r->y_resolution, &resolution_rule);
    // Nine decimals, because a cell size in degrees can be very small; 0.000277778 would show as
    // 0.0003 with the four used for lengths.
    show_real(s.cell_w, r->cell_width, 9, &cell_size_rule);
    show_real(s.cell_h, r->cell_height, 9, &cell_size_rule);
}

// Reads only the record and the band count, so it must run after the record has been changed. It
// stores the result in the record, where ok() checks it, and shows it as text.
void size_estimate() {
    g_saveas_info *r = S().info;
    if (!r)
        return;
    int32_t bytes = saveas::bytes_per_cell(r->cell_type);
    int32_t bands = S().band_count;
    // The image modes are written as three bands of one byte, whatever cell type the record names.
    if (r->output_mode != kMultiLayer) {
        bands = 3;
        bytes = 1;
    }
    // Cleared first, so a format that has no size function leaves 0, which stands for unknown.
    r->size_estimate = 0;
    if (!r->translator) {
        r->size_estimate = saveas::own_format_estimate(r->width, r->height, bands, bytes);
    } else {
        // The translator's function pointers are loaded here, before GetFileSize is tested and
        // called.
        ksm_raster_load_symbols(r->translator);
        if (r->translator->GetFileSize) {
            // The translator reads these by position: resolution, cell size and size in inches,
            // each across before down.
            const double values[6] = {double(r->x_resolution), double(r->y_resolution),
                                      r->cell_width,           r->cell_height,
                                      r->width_inches,         r->height_inches};
            int64_t estimate = 0;
            r->translator->GetFileSize(r->output_mode, r->width, r->height, values, bytes, bands,
                                       &estimate);
            r->size_estimate = estimate;
        }
    }
    set_label(S().file_size, saveas::file_size_text(r->size_estimate));
}

// The rules run when the focus leaves an item while the dialog has it (the forced items'
// checkers see to that).
void width_height_rule(vdialogItem *changed, vevent *, int, void *) {
    SaveAs &s = S();
    g_saveas_info *r = s.info;
    if (!r || !s.set_up)
        return;
    // With this toggle on, the side that was not edited follows the edited one, so that cells stay
    // square and the shape of the extent is kept.
    const bool square = toggle_on(s.square);
    // Any item other than the width counts as the height.
    const bool is_width = changed == s.width;
    const Dims d = default_dims();
    double dx = 0, dy = 0;
    extent_deltas(&dx, &dy);
    if (s.units == kCells) {
        if (is_width) {
            // The record's own width is the fallback. A value below 1 brings a warning and leaves
            // the record alone, and the lines after it then work with the old width.
            int w = g_get_as_int(s.width, r->width);
            if (w < 1)
                g_pop_warning(s.dialog, "%s", kNotPositive);
            else
                r->width = w;
            // The extent is fixed, so fewer cells mean larger ones: with 1000 default cells of 30
            // units, a width of 500 gives cells of 60.
            r->cell_width = d.w0 / double(r->width) * d.cx0;
            if (square) {
                r->cell_height = r->cell_width;
                // The height is taken from the new width in the proportion of the distance down to
                // the distance across.
                r->height = saveas::follow_extent(r->width, dy, dx);
            }
        } else {
            int h = g_get_as_int(s.height, r->height);
            if (h < 1)
                g_pop_warning(s.dialog, "%s", kNotPositive);
            else
                r->height = h;
            r->cell_height = d.h0 / double(r->height) * d.cy0;
            if (square) {
                r->cell_width = r->cell_height;
                r->width = saveas::follow_extent(r->height, dx, dy);
            }
        }
    } else {
        const double f = s.units == kCentimetres ? 2.54 : 1.0;
        if (is_width) {
            // The fallback is converted to the units on display, since the entered value is
            // divided by the same factor below.
            double v = g_get_as_float(s.width, r->width_inches * f);
            if (v <= 0) {
                g_pop_warning(s.dialog, "%s", kNotPositive);
            } else {
                // With centimetres chosen, 12.7 is stored as 5 inches, which at 300 dots per inch
                // gives 1500 cells.
                r->width_inches = v / f;
                r->width = saveas::cells_from_inches(r->x_resolution, r->width_inches);
            }
            // A short length at a low resolution may come to no cells at all; the old cell size is
            // then kept and a division by zero avoided.
            if (r->width > 0)
                r->cell_width = d.w0 / double(r->width) * d.cx0;
            // An extent with no distance across has no proportion to follow, so the height is left
            // as it is.
            if (square && dx != 0) {
                r->cell_height = r->cell_width;
                r->height_inches = r->width_inches * dy / dx;
                r->height = saveas::cells_from_inches(r->y_resolution, r->height_inches);
            }
        } else {
            double v = g_get_as_float(s.height, r->height_inches * f);
            if (v <= 0) {
                g_pop_warning(s.dialog, "%s", kNotPositive);
            } else {
                r->height_inches = v / f;
                r->height = saveas::cells_from_inches(r->y_resolution, r->height_inches);
            }
            if (r->height > 0)
                r->cell_height = d.h0 / double(r->height) * d.cy0;
            // The same guard for the other direction, where the distance down is the divisor.
            if (square && dy != 0) {
                r->cell_width = r->cell_height;
                r->width_inches = r->height_inches * dx / dy;
                r->width = saveas::cells_from_inches(r->x_resolution, r->width_inches);
            }
        }
    }
    refresh_size_items(false);
    if (s.units == kCells)
        size_estimate();
}

void resolution_rule(vdialogItem *changed, vevent *, int, void *) {
    SaveAs &s = S();
    g_saveas_info *r = s.info;
    if (!r || !s.set_up)
        return;
    const bool square = toggle_on(s.square);
    const bool is_x = changed == s.xdpi;
    vtextitem *t = is_x ? s.xdpi : s.ydpi;
    // References into the record, so one piece of code serves both axes and an assignment to `res`
    // changes the record directly.
    int32_t &res = is_x ? r->x_resolution : r->y_resolution;
    int32_t &other = is_x ? r->y_resolution : r->x_resolution;
    int v = g_get_as_int(t, res);
    if (v < 1)
        g_pop_warning(s.dialog, "%s", kNotPositive);
    else
        res = v;
    if (s.units == kInches) {
        if (is_x)
            r->width = saveas::cells_from_inches(r->x_resolution, r->width_inches);
        else
            r->height = saveas::cells_from_inches(r->y_resolution, r->height_inches);
    } else if (s.units == kCentimetres) {
        if (is_x && r->x_resolution > 0)
            r->width_inches = double(r->width) / r->x_resolution;
        else if (!is_x && r->y_resolution > 0)
            r->height_inches = double(r->height) / r->y_resolution;
    }
    if (square)
        other = res;
    refresh_size_items(false);
}

void cell_size_rule(vdialogItem *changed, vevent *, int, void *) {
    SaveAs &s = S();
    g_saveas_info *r = s.info;
    if (!r || !s.set_up)
        return;
    const bool is_width = changed == s.cell_w;
    // The fallback 0.0 fails the test below, so an entry that gives no number is met with the same
    // warning as zero, and the record keeps its cell size.
    double v = g_get_as_float(is_width ? s.cell_w : s.cell_h, 0.0);
    if (v <= 0)
        g_pop_warning(s.dialog, "%s", kNotPositive);
    else
        (is_width ? r->cell_width : r->cell_height) = v;
    // The defaults supply the extent as a count and a cell size. Both cell counts are worked out
    // from them below, also for the side that was not edited, since the square toggle may have
    // changed its cell size too.
    const Dims d = default_dims();
    if (toggle_on(s.square)) {
        if (is_width)
            r->cell_height = r->cell_width;
        else
            r->cell_width = r->cell_height;
    }
    r->width = saveas::cells_from_cell_size(d.w0, r->cell_width, d.cx0);
    r->height = saveas::cells_from_cell_size(d.h0, r->cell_height, d.cy0);
    refresh_size_items(false);
    size_estimate();
}

void preset_resolution(int entry) {
    g_saveas_info *r = S().info;
    // In the order of the menu entries: the first sets 96, the third 300. An entry outside the
    // list leaves the resolution unchanged.
    static const int32_t presets[] = {96, 72, 300, 600};
    if (entry >= 0 && entry < 4)
        r->x_resolution = r->y_resolution = presets[entry];
    // With lengths in inches or centimetres the printed size holds and the cell counts change: 5
    // inches go from 1500 cells at 300 to 3000 at 600. In cells, the counts hold.
    if (S().units != kCells) {
        r->width = saveas::cells_from_inches(r->x_resolution, r->width_inches);
        r->height = saveas::cells_from_inches(r->y_resolution, r->height_inches);
    }
    refresh_size_items(false);
    size_estimate();
}

void page_choice() {
    SaveAs &s = S();
    // Stored first because extent_deltas chooses between page and algorithm extents by it.
    s.info->output_page = toggle_on(s.page) ? 1 : 0;
    const Dims d = default_dims();
    show_cells(s.width, d.w0, &width_height_rule);
    show_cells(s.height, d.h0, &width_height_rule);
    // Runs the rule as if the user had just left the width item, which brings the record, the cell
    // size and, in cells, the estimate into line with the new numbers.
    width_height_rule(s.width, nullptr, vnotifyCOMMIT, nullptr);
}

// ---- null value and cell type ----

void check_null() {
    SaveAs &s = S();
    if (!s.null_value || !s.info)
        return;
    std::string text = vtextitemGetText(s.null_value);
    // The rule works on a copy of the value and its flag and may change both, as well as the text.
    // All three are written back, so the item and the record agree.
    saveas::NullValue nv{s.info->null_value, s.info->null_value_set};
    saveas::check_null_value(s.info->cell_type, text, nv);
    s.info->null_value = nv.value;
    s.info->null_value_set = nv.set;
    vtextitemSetText(s.null_value, text.c_str());
}

void null_notify(vdialogItem *i, vevent *, int code) {
    // Checks only while this dialog has the focus, so switching to another window in the middle of
    // an entry does not set it off.
    if (code == vnotifyCOMMIT && vwindowGetFocusWindow() == vdialogItemGetDialog(i))
        check_null();
}

void select_cell_type(int32_t code) {
    SaveAs &s = S();
    if (!s.cell_type)
        return;
    // A type that is not among those offered leaves the selection as it was.
    for (std::size_t k = 0; k < s.cell_codes.size(); ++k)
        if (s.cell_codes[k] == code) {
            voptionmenuSetSelection(s.cell_type, int(k));
            return;
        }
}

int32_t selected_cell_type() {
    SaveAs &s = S();
    int k = s.cell_type ? voptionmenuGetSelection(s.cell_type) : -1;
    // Falls back to Unsigned8BitInteger when the menu is missing, empty or has nothing selected,
    // so callers get a usable code in each case.
    return k >= 0 && std::size_t(k) < s.cell_codes.size() ? s.cell_codes[k]
                                                          : CellType_Unsigned8BitInteger;
}

// ---- output modes ----

void apply_output_mode(int32_t id) {
    SaveAs &s = S();
    g_saveas_info *r = s.info;
    g_item_set_enabled(s.mode, true);
    g_item_set_enabled(s.mode_text, true);
    RasterTranslator *t = r->translator;
    // The translator's symbols must be loaded before its options dialog is looked for below.
    if (t)
        ksm_raster_load_symbols(t);
    if (!t) {
        // The system's own format has no use for the world file toggle here, and a foreign format
        // only if its extensions support such files.
        g_item_set_enabled(s.world, false);
    } else {
        g_item_set_enabled(s.options, t->OpenSaveOptionsGui != nullptr);
        if (!KSM_translator_supports_world_files(t->extensions))
            g_item_set_enabled(s.world, false);
    }
    const PageSize &p = s.algorithm->pagesize;
    // Output over the page can be chosen only when the algorithm has a page with a width and a
    // height.
    g_item_set_enabled(s.what, p.PageWidth > 0 && p.PageHeight > 0);
    r->output_mode = id;
    const bool multi = id == kMultiLayer;
    // The units menu is disabled in multi-layer mode, so it is set to cells first; otherwise the
    // user would be left with inches and no way to change them. The refresh at the end reads this
    // selection.
    if (multi && s.size_mode)
        voptionmenuSetSelection(s.size_mode, kCells);
    // A null value and a cell type can be chosen only for a multi-layer dataset. Units and
    // resolution, in the next loop, are the reverse and belong to the image modes.
    for (vdialogItem *i : {static_cast<vdialogItem *>(s.null_value), s.null_text,
                           static_cast<vdialogItem *>(s.cell_type), s.cell_type_text})
        g_item_set_enabled(i, multi);
    for (vdialogItem *i : {static_cast<vdialogItem *>(s.size_mode),
                           static_cast<vdialogItem *>(s.xdpi), static_cast<vdialogItem *>(s.ydpi),
                           static_cast<vdialogItem *>(s.dpi_menu), s.xdpi_text, s.ydpi_text})
        g_item_set_enabled(i, !multi);
    refresh_size_items(false);
}

void mode_changed() {
    SaveAs &s = S();
    int k = voptionmenuGetSelection(s.mode);
    if (k < 0 || std::size_t(k) >= s.mode_ids.size())
        return;
    int32_t id = s.mode_ids[k];
    // Image modes use 8-bit cells. Going back to multi-layer takes up the type still selected in
    // the menu, which was only disabled meanwhile.
    s.info->cell_type = id == kMultiLayer ? selected_cell_type() : CellType_Unsigned8BitInteger;
    apply_output_mode(id);
    // Must follow apply_output_mode, which stores the mode the estimate depends on.
    size_estimate();
}

void option_notify(vdialogItem *i, vevent *, int code) {
    SaveAs &s = S();
    if (code != vnotifyVALUE || !s.set_up || !s.info)
        return;
    if (i == s.mode) {
        mode_changed();
    } else if (i == s.cell_type) {
        s.info->cell_type = selected_cell_type();
        size_estimate();
        // The null value is judged against the cell type, so it is checked again once the new type
        // is in the record.
        check_null();
    } else if (i == s.size_mode) {
        // Passing true makes the lengths in inches follow the current cell counts before they are
        // shown.
        refresh_size_items(true);
    } else if (i == s.dpi_menu) {
        preset_resolution(voptionmenuGetSelection(s.dpi_menu));
    }
}

void page_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifyVALUE && S().set_up)
        page_choice();
}

// ---- defaults ----

void apply_defaults() {
    SaveAs &s = S();
    Algorithm *a = s.algorithm;
    g_saveas_info *r = s.info;
    // Without a current layer nothing is changed, and the items and the record keep what they
    // hold.
    if (!a || !r || !a->current_layer)
        return;
    DatasetHeader *h = nullptr;
    bool made = false;
    Stream *layer = a->current_layer;
    // The header comes from the current layer if that is an active raster layer, else from the
    // first active raster layer. Only when there is neither is one made up from the algorithm.
    if (layer->dshdr && !layer->TurnedOff && layer->dshdr->DataType == DataType_Raster)
        h = layer->dshdr;
    else if (Stream *first = first_active_raster_stream_in_alg(a))
        h = first->dshdr;
    if (!h) {
        ea_dshdr(&h);
        KSS_setup_fake_dshdr(h, a);
        // Marks the header as belonging to this function. A layer's header must not be freed at
        // the end, and a made-up one has no null value or cell type worth taking over.
        made = true;
    }
    if (!made && h->DataType == DataType_Raster && h->rasterinfo.null_value_set) {
        // The item shows six significant digits, while the record is given the header's full
        // value.
        if (s.null_value)
            vtextitemSetText(s.null_value,
                             kestrum::text::format_text("%G", h->rasterinfo.NullCellValue).c_str());
        r->null_value = h->rasterinfo.NullCellValue;
        r->null_value_set = 1;
    } else {
        if (s.null_value)
            vtextitemSetText(s.null_value, "");
        r->null_value = 0;
        r->null_value_set = 0;
    }
    int32_t type = CellType_Unsigned8BitInteger;
    // A header's type counts only for a multi-layer dataset in the system's own format, and only
    // from code 2 upwards; otherwise the record's type stays. All other output starts with 8-bit
    // cells.
    if (r->output_mode == kMultiLayer && !r->translator)
        type = !made && h->rasterinfo.CellType > 1 ? h->rasterinfo.CellType : r->cell_type;
    r->cell_type = type;
    select_cell_type(type);
    // Runs after the type and the null value are both in place, since it tests the one against the
    // other.
    check_null();
    const Dims d = default_dims();
    r->cell_width = d.cx0;
    r->cell_height = d.cy0;
    show_real(s.cell_w, d.cx0, 9, &cell_size_rule);
    show_real(s.cell_h, d.cy0, 9, &cell_size_rule);
    show_cells(s.width, d.w0, &width_height_rule);
    show_cells(s.height, d.h0, &width_height_rule);
    // Read back from the items just filled, so the record holds what the user sees; without an
    // item the default itself is used.
    r->width = s.width ? g_get_as_int(s.width, 512) : d.w0;
    r->height = s.height ? g_get_as_int(s.height, 512) : d.h0;
    // The sizes above were shown as cells, so the units must say the same.
    if (s.size_mode)
        voptionmenuSetSelection(s.size_mode, kCells);
    s.units = kCells;
    if (made)
        ef_dshdr(h); // made from the algorithm's space and corners only: nothing else to keep
    size_estimate();
}

// ---- commands ----

void ok() {
    SaveAs &s = S();
    g_saveas_info *r = s.info;
    // The limit depends on the format's description and the last estimate. Returning here leaves
    // the dialog open, so the user can choose a smaller size or cancel.
    if (r->translator &&
        saveas::exceeds_format_limit(r->translator->description, r->size_estimate)) {
        g_pop_warning(s.dialog, "GeoTiff/Tiff files can not be greater than 4.00 Gigabytes in "
                                "size.");
        return;
    }
    // The choices go into the caller's record and the preferences before the dialog is closed,
    // because closing destroys the toggles they are read from.
    r->delete_output_transforms = toggle_on(s.transform) ? 1 : 0;
    r->maintain_aspect = toggle_on(s.square) ? 1 : 0;
    g_save_int_pref("save_as_output_trans", r->delete_output_transforms);
    g_save_int_pref("save_as_maintain_aspect", r->maintain_aspect);
    KSM_set_world_file_save_as_pref(toggle_on(s.world) ? 1 : 0);
    s.preserve = toggle_on(s.preserve_toggle) ? 1 : 0;
    g_save_int_pref("preserve_exact_extents", s.preserve);
    // Copied first because closing resets the whole state, including this pointer. The caller is
    // told only after the dialog is gone, so it is free to start a new one from the callback.
    g_saveas_done done = s.done;
    g_saveas_gui_close();
    if (done)
        done(1);
}

void cancel() {
    // As in ok(), the callback is saved before closing clears it. No preferences are stored.
    g_saveas_done done = S().done;
    g_saveas_gui_close();
    if (done)
        done(0);
}

using OptionsGui = int (*)(raster_feature_set *options, const char *description);

int command_handler(vcommand *command, vobject *) {
    SaveAs &s = S();
    // Commands that arrive before set-up is complete, or after closing, are reported as handled
    // and do nothing.
    if (!s.algorithm || !s.set_up)
        return 1;
    g_saveas_info *r = s.info;
    // The selectors are the numbers in command_table, so the two must be changed together. 1 means
    // handled and 0 leaves the command to others.
    switch (vcommandGetSelector(command)) {
    case 1:
        check_null();
        return 1;
    case 3: {
        int w = g_get_as_int(s.width, 512);
        // A negative entry is replaced by the record's width; the record is not changed.
        if (w < 0)
            g_set_as_int(s.width, r->width);
        else
            r->width = w;
        return 1;
    }
    case 4:
        r->height = g_get_as_int(s.height, 512);
        return 1;
    case 5:
        page_choice();
        return 1;
    case 6:
        r->x_resolution = g_get_as_int(s.xdpi, 512);
        return 1;
    case 7:
        r->y_resolution = g_get_as_int(s.ydpi, 512);
        return 1;
    case 8:
        ok();
        return 1;
    case 9:
        cancel();
        return 1;
    case 10:
        // The function pointer is tested here as well as when the button is enabled, since the
        // command also has a key. The dialog edits the format options inside the caller's record.
        if (r->translator && r->translator->OpenSaveOptionsGui)
            // The slot holds the translator's options dialog, whose true type is OptionsGui.
            reinterpret_cast<OptionsGui>(reinterpret_cast<void (*)()>(
                r->translator->OpenSaveOptionsGui))(&r->format_options, r->translator->description);
        return 1;
    case 11:
        apply_defaults();
        return 1;
    case 13:
        g_ksm_help(nullptr, "SAVEASDS");
        return 1;
    case 14:
        // Takes effect the next time the default dimensions are worked out, for example by
        // Defaults or by the next size rule.
        s.preserve = toggle_on(s.preserve_toggle) ? 1 : 0;
        return 1;
    default:
        return 0;
    }
}

int key(char letter) {
    return vkeyStroke(letter, vkeyCOMMAND);
}

// The cell-type row has no key: c belongs to Cancel.
const g_command_entry *command_table() {
    // Static, so the pointer handed to the dialog's command space stays valid after the return.
    // The row with the null name ends the table.
    static const g_command_entry table[] = {
        {&g_resource_kit_names[KN_output_data_type], 1, 0},
        {&g_resource_kit_names[KN_output_width], 3, key('w')},
        {&g_resource_kit_names[KN_output_height], 4, key('l')},
        {&g_resource_kit_names[KN_output_what], 5, key('a')},
        {&g_resource_kit_names[KN_output_xdpi], 6, key('x')},
        {&g_resource_kit_names[KN_output_ydpi], 7, key('y')},
        {&g_resource_kit_names[KN_output_ok], 8, key('o')},
        {&g_resource_kit_names[KN_output_cancel], 9, key('c')},
        {&g_resource_kit_names[KN_output_options], 10, key('p')},
        {&g_resource_kit_names[KN_output_defaults], 11, key('d')},
        {&g_resource_kit_names[KN_output_help], 13, key('h')},
        {&g_resource_kit_names[KN_preserve_exact_extents], 14, key('e')},
        {nullptr, 0, 0},
    };
    return table;
}

bool load_dialog() {
    SaveAs &s = S();
    // A dialog already loaded is used again, so both g_saveas_gui_init and g_saveas_gui_open can
    // call this in either order.
    if (s.dialog)
        return true;
    // The module is initialised before its dialog is looked up by resource name.
    g_ksmguig_init();
    s.dialog = g_dialog_plus(g_resource_names[KN_save_as_ds_dialog], __FILE__, __LINE__);
    if (!s.dialog) {
        g_pop_warning(nullptr, "%s", kMissingDialog);
        return false;
    }
    return true;
}

void find_items() {
    SaveAs &s = S();
    s.mode = item<voptionmenu>(KN_output_mode);
    s.mode_text = item<vdialogItem>(KN_output_mode_text);
    s.cell_type = item<voptionmenu>(KN_output_data_type);
    s.cell_type_text = item<vdialogItem>(KN_output_data_type_text);
    s.null_value = item<vtextitem>(KN_output_null_value);
    s.null_text = item<vdialogItem>(KN_output_null_value_text);
    s.width = item<vtextitem>(KN_output_width);
    s.height = item<vtextitem>(KN_output_height);
    s.size_mode = item<voptionmenu>(KN_output_size_mode);
    s.xdpi = item<vtextitem>(KN_output_xdpi);
    s.ydpi = item<vtextitem>(KN_output_ydpi);
    s.xdpi_text = item<vdialogItem>(KN_output_xdpi_text);
    s.ydpi_text = item<vdialogItem>(KN_output_ydpi_text);
    s.dpi_menu = item<voptionmenu>(KN_output_dpi_menu);
    s.cell_w = item<vtextitem>(KN_output_cell_dim);
    // The cell height item goes by the general name KN_TextItem, and the world file toggle further
    // down by KN_save.
    s.cell_h = item<vtextitem>(KN_TextItem);
    s.cell_text = item<vdialogItem>(KN_output_cell_dim_text);
    s.file_size = item<vdialogItem>(KN_output_file_size);
    s.square = item<vtoggle>(KN_output_square_pixels);
    s.preserve_toggle = item<vtoggle>(KN_preserve_exact_extents);
    s.transform = item<vtoggle>(KN_output_transform);
    s.world = item<vtoggle>(KN_save);
    s.what = item<vdialogItem>(KN_output_what);
    s.page = item<vtoggle>(KN_output_page);
    s.options = item<vdialogItem>(KN_output_options);
    // The handlers are attached after all pointers are stored, because option_notify recognises an
    // item by comparing it with them.
    if (s.null_value)
        vdialogItemSetNotify(s.null_value, &null_notify);
    for (voptionmenu *o : {s.mode, s.cell_type, s.size_mode, s.dpi_menu})
        if (o)
            vdialogItemSetNotify(o, &option_notify);
    if (s.page)
        vdialogItemSetNotify(s.page, &page_notify);
}

vmenu *menu_of(voptionmenu *o) {
    if (!o)
        return nullptr;
    vmenu *m = voptionmenuGetMenu(o);
    // An option menu without a menu is given an empty one, so the callers can append straight
    // away. Null comes back only when the item itself is missing.
    if (!m) {
        m = vmenuCreate();
        voptionmenuSetMenu(o, m);
    }
    return m;
}

// Bit (code - 1) of each cell type, in code order.
const char *const kCellTypeNames[] = {
    "Unsigned8BitInteger", "Unsigned16BitInteger", "Unsigned32BitInteger", "Signed8BitInteger",
    "Signed16BitInteger",  "Signed32BitInteger",   "IEEE4ByteReal",        "IEEE8ByteReal"};

} // namespace

uint8_t g_saveas_gui_init(Algorithm *algorithm, g_saveas_info *info, g_saveas_state *state,
                          g_saveas_done done) {
    if (!algorithm || !info)
        return 0;
    SaveAs &s = S();
    // Taken over on every call, also when the dialog is already set up, so a second call moves the
    // dialog to another algorithm and record.
    s.algorithm = algorithm;
    s.info = info;
    s.state = state;
    s.done = done;
    if (!s.set_up) {
        g_autoReposGetClass();
        // Set-up stays incomplete, so the commands and rules remain inactive and a later call
        // tries again.
        if (!load_dialog())
            return 1;
        g_create_dialog_command_space(s.dialog, command_table(), &command_handler);
        g_set_icon(s.dialog, "Save DS", 0);
        find_items();
        // The toggles take their saved values once per dialog. Square cells are on unless the user
        // has turned them off; the other choices start off.
        if (s.transform)
            vtoggleSetValue(s.transform, g_load_int_pref("save_as_output_trans", 0) ? 1 : 0);
        if (s.square)
            vtoggleSetValue(s.square, g_load_int_pref("save_as_maintain_aspect", 1) ? 1 : 0);
        // Must be set before apply_defaults below, which asks for the default dimensions with it.
        s.preserve = g_load_int_pref("preserve_exact_extents", 0) ? 1 : 0;
        if (s.preserve_toggle)
            vtoggleSetValue(s.preserve_toggle, s.preserve);
        if (s.world)
            vtoggleSetValue(s.world, KSM_get_world_file_save_as_pref(0) ? 1 : 0);
        // Opens the algorithm for output, so it is done once per dialog and not at each estimate.
        s.band_count = output_band_count(algorithm);
        s.set_up = true;
    }
    apply_defaults();
    return 1;
}

int g_saveas_gui_open(g_saveas_state *state) {
    SaveAs &s = S();
    if (!load_dialog())
        return 1;
    s.state = state;
    g_set_icon(s.dialog, "Save DS", 0);
    // Set before the dialog is opened, so it is modal from the moment it appears.
    vwindowSetModal(s.dialog, 1);
    if (s.info && s.info->translator)
        vwindowSetTitle(
            s.dialog, kestrum::text::format_text("Save As %s", s.info->translator->description
                                                                   ? s.info->translator->description
                                                                   : "")
                          .c_str());
    else
        vwindowSetTitle(s.dialog, "Save As Kestrum Dataset");
    if (vwindowIsIconified(s.dialog))
        vwindowUniconify(s.dialog);
    vdialogOpen(s.dialog);
    g_set_title_icon(s.dialog);
    vwindowRaise(s.dialog);
    // Fills the menus and mode_ids, so it has to come before the selected mode is looked up below.
    g_saveas_gui_set_state(state);
    if (s.info && s.algorithm) {
        int k = s.mode ? voptionmenuGetSelection(s.mode) : -1;
        // Puts the first mode offered into the record and enables the items that belong to it, as
        // if the user had picked it.
        if (k >= 0 && std::size_t(k) < s.mode_ids.size())
            apply_output_mode(s.mode_ids[k]);
        size_estimate();
    }
    return 1;
}

int g_saveas_gui_set_state(g_saveas_state *state) {
    if (!state)
        return 0;
    SaveAs &s = S();
    // Without a dialog there is nothing to fill, yet the answer is still 1; 0 is kept for a
    // missing block.
    if (!s.dialog)
        return 1;
    if (state->flags & G_SAVEAS_MODES) {
        if (vmenu *m = menu_of(s.mode)) {
            // Entries are added behind those the menu already holds, and their identifiers behind
            // those in mode_ids, which keeps positions and indices equal. A null name ends the
            // list.
            for (const g_saveas_mode *p = state->modes; p && p->name; ++p) {
                vmenuAppendItem(m, vmenuItemCreate(p->name));
                s.mode_ids.push_back(p->identifier);
            }
            voptionmenuSetMenu(s.mode, m);
            voptionmenuSetSelection(s.mode, 0);
        } else {
            g_pop_warning(s.dialog, "Could not get popdown menu for Output Mode");
        }
    }
    if (state->flags & G_SAVEAS_CELL_TYPES) {
        if (vmenu *m = menu_of(s.cell_type)) {
            for (int32_t code = CellType_Unsigned8BitInteger; code <= CellType_IEEE8ByteReal;
                 ++code)
                if (state->cell_types & (1 << (code - 1))) {
                    vmenuAppendItem(m, vmenuItemCreate(kCellTypeNames[code - 2]));
                    s.cell_codes.push_back(code);
                }
            voptionmenuSetMenu(s.cell_type, m);
            // The record's type is selected if it is among those just added; the record is not
            // changed.
            if (s.info)
                select_cell_type(s.info->cell_type);
        } else {
            g_pop_warning(s.dialog, "Could not get popdown menu for Cell Type");
        }
    }
    if (s.info)
        check_null();
    auto show = [](vtextitem *t, const char *text) {
        if (t)
            vtextitemSetText(t, text);
    };
    if (state->flags & G_SAVEAS_SIZE) {
        show(s.width, kestrum::text::format_text("%d", state->width).c_str());
        show(s.height, kestrum::text::format_text("%d", state->height).c_str());
    } else {
        // Sizes and resolutions that the block does not give are filled with fixed numbers in the
        // items only.
        show(s.width, "500");
        show(s.height, "500");
    }
    if (state->flags & G_SAVEAS_RESOLUTION) {
        show(s.xdpi, kestrum::text::format_text("%d", state->x_resolution).c_str());
        show(s.ydpi, kestrum::text::format_text("%d", state->y_resolution).c_str());
        // The resolution also goes into the record, because refresh_size_items and the size rules
        // read it from there and not from the items.
        if (s.info) {
            s.info->x_resolution = state->x_resolution;
            s.info->y_resolution = state->y_resolution;
        }
    } else {
        show(s.xdpi, "70");
        show(s.ydpi, "70");
    }
    return 1;
}

int g_saveas_gui_get_state(g_saveas_state *state) {
    if (!state)
        return 0;
    SaveAs &s = S();
    // The block is left as it came, so the result 1 alone does not show that values were filled
    // in.
    if (!s.dialog)
        return 1;
    // Only the fields whose flags the caller has set are written; the flags themselves stay
    // unchanged.
    if (state->flags & G_SAVEAS_CELL_TYPES)
        state->cell_types = selected_cell_type();
    // The block holds a float, so a null value with more digits is rounded; the record keeps the
    // double.
    if ((state->flags & G_SAVEAS_NULL_VALUE) && s.null_value)
        state->null_value = float(g_get_as_float(s.null_value, 0.0));
    if (state->flags & G_SAVEAS_SIZE) {
        state->width = s.width ? g_get_as_int(s.width, 0) : 0;
        state->height = s.height ? g_get_as_int(s.height, 0) : 0;
    }
    if (state->flags & G_SAVEAS_RESOLUTION) {
        state->x_resolution = s.xdpi ? g_get_as_int(s.xdpi, 0) : 0;
        state->y_resolution = s.ydpi ? g_get_as_int(s.ydpi, 0) : 0;
    }
    return 1;
}

int g_saveas_gui_close() {
    SaveAs &s = S();
    vdialog *d = s.dialog;
    // The state is reset before the dialog is destroyed, so a notification sent during destruction
    // finds set_up false and no record to write to. The next g_saveas_gui_init then starts afresh,
    // with empty menus and newly read preferences.
    s = SaveAs{};
    // With no dialog loaded, closing only resets the state, so it can be called at any time.
    if (d)
        vdialogDestroy(d);
    return 1;
}

vdialog *ksmguig::saveas_dialog() {
    return S().dialog;
}
