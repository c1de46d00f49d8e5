// The Rectify dialog of ksswarp's dialog mode: the main dialog (input, output, rectification
// type), the setup dialog (order, resampling, output cells, null value, rotation, target space,
// tolerance, background, output information) and the status window; each rectification runs as a
// child of this same program over the child channel, its messages and percentages shown in the
// status window, and can be stopped.

#include "rectify_dialog.h"
#include "dialog_words.h"
#include "warp_run.h"

#include "kestrum/coords/coord_strings.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/process.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/warp_extents.h"
#include "kestrum/util/numbers.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/progress.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace ksswarp {

namespace {

// The state that the toolkit callbacks share. They use g_dialog.run without testing it, so
// rectify_dialog sets it before it starts the toolkit or creates any window.
RectifyDialog g_dialog;
// Null unless set_dialog_probe_hooks was called, so each use tests both the table and the single
// hook. The pointer is kept as given, and the hooks must therefore outlive the dialog.
const DialogProbeHooks *g_hooks = nullptr;
// A copy of run.child_pid for dialog_child_pid, atomic so that another thread may read it while
// the dialog runs. It is -1 before the first child starts, after a stop, and once the channel has
// closed.
std::atomic<int> g_child_pid{-1};

// Numbered from 1, so that no command shares the 0 in the terminating entry of the command table.
enum Selector : short {
    kGo = 1,
    kOkSetup,
    kSetup,
    kSetExtents,
    kCloseExtents,
    kDefaultExtents,
    kQuit,
    kStatus,
    kProgressClose,
    kOutputInfo,
    kHelp,
    kDatum,
    kProjection,
    kOptimize,
    kPolyOrder,
    kBackground,
};
struct CommandName {
    const char *text;
    Selector selector;
    vname name;
};
// The names stay null until create_command_space interns them. The command table points at these
// name fields, so the array has to live as long as the command space does.
CommandName g_commands[] = {
    {"go", kGo, nullptr},
    {"ok_setup", kOkSetup, nullptr},
    {"setup", kSetup, nullptr},
    {"set_extents", kSetExtents, nullptr},
    {"close_extents", kCloseExtents, nullptr},
    {"default_extents", kDefaultExtents, nullptr},
    {"quit", kQuit, nullptr},
    {"status", kStatus, nullptr},
    {"progress_close", kProgressClose, nullptr},
    {"output_info", kOutputInfo, nullptr},
    {"help", kHelp, nullptr},
    {"datum", kDatum, nullptr},
    {"projection", kProjection, nullptr},
    {"optimize", kOptimize, nullptr},
    {"poly_order", kPolyOrder, nullptr},
    {"background", kBackground, nullptr},
};
constexpr int kCommandCount = sizeof g_commands / sizeof g_commands[0];

struct TypeEntry {
    const char *text;
    int warp_type;
};
// The position in this table is the selection index of both type menus: warp_type_chosen indexes
// it directly and type_index searches it the other way. Reordering the entries reorders the menus,
// and a type without an entry, such as Warp_OrthoAdvanced, gives index -1.
const TypeEntry kTypes[] = {
    {"Polynomial (Control Point)", Warp_Polynomial},
    {"Triangulation (Control Point)", Warp_Triangulated},
    {"Rotation", Warp_Rotation},
    {"Map to Map Transformation", Warp_Map},
    {"Orthorectification", Warp_Ortho},
};

// The type-dependent rows of the setup dialog and the one type that shows each.
struct Row {
    std::vector<const char *> items;
    int shown_for;
};
// A new type-dependent control belongs in a row here; otherwise set_item_states leaves it visible
// for every type. The items are looked up by name in the setup dialog, and type_dependent_items is
// built from the same rows.
const Row kRows[] = {
    {{"poly_order_label", "poly_order"}, Warp_Polynomial},
    {{"background_label", "background"}, Warp_Triangulated},
    {{"rotation_label", "rotation_text", "rotation_degrees_label"}, Warp_Rotation},
    {{"datum_label", "datum_text", "datum"}, Warp_Map},
    {{"projection_label", "projection_text", "projection"}, Warp_Map},
    {{"optimize_label", "optimize"}, Warp_Map},
    {{"error_tol_label", "error_tol_text", "error_tol_percent"}, Warp_Map},
};

// Null, empty and all-blank text give an empty string. For " 25 \n" the first and last kept
// positions are 1 and 2, so two characters are returned: "25".
std::string stripped_text(const char *text) {
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// A dialog that has not been created yields null instead of a lookup, so the helpers built on this
// can be called before the windows exist.
vdialogItem *item_of(vdialog *d, const char *name) {
    return d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
}

// The cast gives null both for an item that is missing and for one that is not a text field;
// callers need just one test.
vtextitem *text_of(const char *name) {
    return dynamic_cast<vtextitem *>(dialog_item(name));
}

void set_text(const char *name, const std::string &text) {
    if (vtextitem *t = text_of(name))
        vtextitemSetText(t, text.c_str());
}

std::string text(const char *name) {
    vtextitem *t = text_of(name);
    return t ? stripped_text(vtextitemGetText(t)) : std::string();
}

// The status window and the log hook are independent: a line reaches whichever of them exists.
void append_status(const char *line) {
    if (g_dialog.status)
        g_progress_append_text(g_dialog.status, line);
    if (g_hooks && g_hooks->log)
        g_hooks->log(line);
}

void set_gauge(int percent) {
    if (g_dialog.status)
        g_progress_update(g_dialog.status, static_cast<unsigned>(percent));
    if (g_hooks && g_hooks->gauge)
        g_hooks->gauge(percent);
}

// The formats used here pad to 12 characters, left-justified, so the trailing blanks are stripped:
// 0.5 with "%-12.7g" becomes "0.5". Text longer than 127 characters would be cut by the buffer.
std::string formatted(const char *format, double value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    return stripped_text(buffer);
}

void refresh_extents(bool force);
void to_space_for_warp_type(const DatasetHeader *h);
void read_setup_fields();

void enable_default(bool enabled) {
    if (vdialogItem *b = item_of(g_dialog.extents, "default_extents")) {
        if (enabled)
            vdialogItemEnable(b);
        else
            vdialogItemDisable(b);
    }
}

// --- the setup fields -----------------------------------------------------------------------

void fill_setup_fields() {
    WarpRun &run = *g_dialog.run;
    // A cell size of zero means that none is set and is shown as an empty field. read_number turns
    // an empty field back into 0, so the meaning survives the round trip.
    set_text("cell_width_text", run.cell_width == 0.0 ? "" : formatted("%-12.7g", run.cell_width));
    set_text("cell_height_text",
             run.cell_height == 0.0 ? "" : formatted("%-12.7g", run.cell_height));
    set_text("rotation_text", formatted("%-12.4lf", run.rotation));
    set_text("null_value_text", formatted("%-12.7g", run.null_value));
    set_text("error_tol_text", formatted("%-12.7f", run.tolerance));
    set_text("datum_text", run.to_space.datum ? run.to_space.datum : "");
    set_text("projection_text", run.to_space.projection ? run.to_space.projection : "");
}

// Takes the leading number and ignores what follows it, so "25 m" gives 25. Empty text or text
// without a leading number gives 0, which the caller cannot tell from a typed 0.
double read_number(const char *name) {
    double v = 0.0;
    if (std::sscanf(text(name).c_str(), "%lf", &v) != 1)
        v = 0.0;
    return v;
}

voptionmenu *menu_of(const char *name) {
    return dynamic_cast<voptionmenu *>(dialog_item(name));
}

// The entries of the order and resampling menus: each carries its name as its tag and stands for
// a value of the run.
struct MenuEntry {
    const char *tag;
    const char *title;
    int value;
};
// The values count from zero and also index run.coeffs in show_output_info: Quadratic is 1, not 2.
// The resampling values below count from 1.
constexpr MenuEntry kOrderEntries[] = {
    {"linear", "Linear", 0},
    {"quadratic", "Quadratic", 1},
    {"cubic", "Cubic", 2},
};
constexpr MenuEntry kSamplingEntries[] = {
    {"resample_neighbour", "Nearest Neighbor", 1},
    {"resample_bilinear", "Bilinear", 2},
    {"resample_cubic", "Cubic Convolution", 3},
};

// The value of the menu's chosen entry, found by the entry's tag; the fallback when none is.
template <size_t N> int entry_value(const char *name, const MenuEntry (&entries)[N], int fallback) {
    voptionmenu *m = menu_of(name);
    vmenuItem *item =
        m ? vmenuGetItemAt(voptionmenuGetMenu(m), voptionmenuGetSelection(m)) : nullptr;
    // Tags are compared as pointers, which works because both sides are interned names. Choosing
    // the entry tagged "quadratic" in the order menu returns 1, whatever its position or title.
    if (item && item->tag)
        for (const MenuEntry &e : entries)
            if (item->tag == vnameInternGlobal(e.tag))
                return e.value;
    return fallback;
}

void read_setup_fields() {
    WarpRun &run = *g_dialog.run;
    // The output cell and line counts depend on the cell size that is about to be read, so the
    // former ones are dropped.
    run.out_cells = 0;
    run.out_lines = 0;
    run.cell_width = read_number("cell_width_text");
    run.cell_height = read_number("cell_height_text");
    // The rotation field is hidden for the other types, and run.rotation keeps its value while one
    // of them is chosen. The null value and tolerance are not read here; dialog_command_line takes
    // them straight from their fields.
    if (run.warp_type == Warp_Rotation)
        run.rotation = read_number("rotation_text");
    run.poly_order = entry_value("poly_order", kOrderEntries, run.poly_order);
}

void set_item_states() {
    const int type = g_dialog.run->warp_type;
    // Relies on the types shown in the menus lying between Warp_Polynomial and Warp_Ortho. For a
    // type outside that range the items keep their present visibility.
    if (type < Warp_Polynomial || type > Warp_Ortho)
        return;
    for (const Row &r : kRows)
        for (const char *name : r.items)
            g_item_set_shown(item_of(g_dialog.setup, name), r.shown_for == type);
}

// --- the input header's defaults --------------------------------------------------------------

void to_space_for_warp_type(const DatasetHeader *h) {
    WarpRun &run = *g_dialog.run;
    const WarpControl *w = h->rasterinfo.warp_control;
    switch (run.warp_type) {
    case Warp_Polynomial:
    case Warp_Triangulated:
    case Warp_Ortho:
        // Control points carry their own coordinate space, which is the one the output is made in;
        // the dataset's own space stands in when there is no warp control.
        cp_coordspace_noalloc(&run.to_space, w ? &w->CoordinateSpace : &h->coordspace);
        break;
    case Warp_OrthoAdvanced:
        cp_coordspace_noalloc(&run.to_space,
                              w ? &w->given_orientation.CoordinateSpace : &h->coordspace);
        break;
    case Warp_Map:
        // Here the target is the user's choice, so the datum and projection are left alone, and
        // the coordinate type is filled in from the input only while it is still unset.
        if (run.to_space.coordinate_type == 0)
            run.to_space.coordinate_type = h->coordspace.coordinate_type;
        break;
    default:
        cp_coordspace_noalloc(&run.to_space, &h->coordspace);
        break;
    }
}

// The old string is released before the new one is copied, so value must not point into *field.
void replace_text(char **field, const char *value) {
    safe_free(*field);
    *field = value ? strsave(value) : nullptr;
}

void load_header_defaults() {
    WarpRun &run = *g_dialog.run;
    DatasetHeader *h = nullptr;
    // A header that cannot be read leaves the run and the fields as they were. The header h read
    // here is separate from run.from_header and is released on both ways out.
    if (run.from_path.empty() || eg_dshdr(&h, run.from_path.c_str()) != 0) {
        ef_dshdr(h);
        return;
    }
    const RasterInfo &r = h->rasterinfo;
    run.null_value = r.NullCellValue;
    run.cell_width = r.cellinfo.Xdimension;
    run.cell_height = r.cellinfo.Ydimension;
    // The strings are copied because h is released at the end of this function while to_space
    // lives on with the run.
    replace_text(&run.to_space.datum, h->coordspace.datum);
    replace_text(&run.to_space.projection, h->coordspace.projection);
    g_dialog.has_control_points = r.warp_control != nullptr;
    if (h->coordspace.projection && std::strcmp(h->coordspace.projection, "GEODETIC") == 0)
        run.tolerance = 0.00005;
    to_space_for_warp_type(h);
    // The fields must show the new cell size before refresh_extents runs: it calls
    // read_setup_fields, which would otherwise load the text of the previous dataset back into the
    // run.
    fill_setup_fields();
    check_warp(run);
    refresh_extents(true);
    double w = 0, hh = 0;
    // The cell size suggested for the output replaces the input's own when it can be worked out;
    // otherwise the values read from the header stand. The fields are then filled again, for the
    // same reason as before, ahead of the second refresh.
    if (run.from_header && KSMrect_get_to_cell_size(run.from_header, &w, &hh) == 0) {
        run.cell_width = w;
        run.cell_height = hh;
    }
    ef_dshdr(h);
    fill_setup_fields();
    refresh_extents(false);
}

// --- the extents dialog ----------------------------------------------------------------------

const char *const kXyFields[4] = {"tl_easting_text", "tl_northing_text", "br_easting_text",
                                  "br_northing_text"};
// Same corner order as kXyFields: top left x, top left y, bottom right x, bottom right y. Corner c
// therefore uses entries 2 * c and 2 * c + 1 of both arrays, and longitude has to come before
// latitude.
const char *const kLlFields[4] = {"tl_long_text", "tl_lat_text", "br_long_text", "br_lat_text"};
const char *const kEnHeadings[4] = {"en_east_label", "en_north_label", "ll_long_label",
                                    "ll_lat_label"};

void set_extents_text(const char *name, const std::string &value) {
    if (auto *t = dynamic_cast<vtextitem *>(item_of(g_dialog.extents, name)))
        vtextitemSetText(t, value.c_str());
}

void show_extents_items(const char *const *names, int count, bool shown) {
    for (int i = 0; i < count; ++i)
        g_item_set_shown(item_of(g_dialog.extents, names[i]), shown);
}

bool needs_control_points(int warp_type) {
    return warp_type == Warp_Polynomial || warp_type == Warp_Triangulated ||
           warp_type == Warp_Ortho;
}

// Besides the text fields, this brings the run itself up to date: setup values, target space,
// default corners and the corners in use. Callers that need those values while the extents dialog
// is closed must pass force, since without it a closed dialog makes the call return at once.
void refresh_extents(bool force) {
    RectifyDialog &d = g_dialog;
    WarpRun &run = *d.run;
    if (!d.extents || (!force && !vwindowIsOpen(d.extents)))
        return;
    read_setup_fields();
    check_warp(run);
    DatasetHeader *h = nullptr;
    if (run.from_path.empty() || eg_dshdr(&h, run.from_path.c_str()) != 0) {
        ef_dshdr(h);
        return;
    }
    to_space_for_warp_type(h);
    const char *const raw[2] = {"raw_x_label", "raw_y_label"};
    // The fields get a message instead of numbers, and the corners in the run are left untouched.
    // extent_xy_entered has a matching test, so that this message is not taken as a coordinate.
    if (needs_control_points(run.warp_type) && !d.has_control_points) {
        show_extents_items(kEnHeadings, 4, false);
        show_extents_items(kLlFields, 4, false);
        show_extents_items(raw, 2, true);
        for (const char *name : kXyFields)
            set_extents_text(name, "No Control Points");
        ef_dshdr(h);
        return;
    }
    double l = 0, t = 0, r = 0, b = 0;
    // If no header is loaded or the defaults cannot be computed, the previous defaults stay in
    // force.
    if (run.from_header &&
        KSMrect_get_default_nonLL_extents(run.from_header, 0, &l, &t, &r, &b) == 0) {
        run.default_tl_x = l;
        run.default_tl_y = t;
        run.default_br_x = r;
        run.default_br_y = b;
    }
    // Each coordinate is handled by itself: one that the user typed stays, the others follow the
    // new defaults. Typing just the top left easting thus leaves the other three free to move with
    // the cell size or projection.
    if (!run.tl_x_given)
        run.tl_x = run.default_tl_x;
    if (!run.tl_y_given)
        run.tl_y = run.default_tl_y;
    if (!run.br_x_given)
        run.br_x = run.default_br_x;
    if (!run.br_y_given)
        run.br_y = run.default_br_y;
    const Dscoord corners[2] = {{run.tl_x, run.tl_y, 0}, {run.br_x, run.br_y, 0}};
    const int type = run.to_space.coordinate_type;
    if (type == CoordSys_EN || type == CoordSys_LL) {
        show_extents_items(raw, 2, false);
        show_extents_items(kEnHeadings, 4, true);
        show_extents_items(kLlFields, 4, true);
        // For c = 1 the easting and northing go to kXyFields[2] and [3], and the longitude and
        // latitude to the same places in kLlFields. The strings belong to this loop and are
        // released on each pass; one that was not produced shows as empty.
        for (int c = 0; c < 2; ++c) {
            char *e = nullptr, *n = nullptr, *lat = nullptr, *lon = nullptr;
            KSS_coords_to_en_strings(&e, &n, &corners[c], nullptr, &run.to_space);
            KSS_coords_to_ll_strings(&lat, &lon, &corners[c], nullptr, &run.to_space);
            set_extents_text(kXyFields[2 * c], e ? e : "");
            set_extents_text(kXyFields[2 * c + 1], n ? n : "");
            set_extents_text(kLlFields[2 * c], lon ? lon : "");
            set_extents_text(kLlFields[2 * c + 1], lat ? lat : "");
            safe_free(e);
            safe_free(n);
            safe_free(lat);
            safe_free(lon);
        }
    } else {
        show_extents_items(kEnHeadings, 4, false);
        show_extents_items(kLlFields, 4, false);
        show_extents_items(raw, 2, true);
        // Other coordinate types have no easting or longitude form, so the plain numbers go into
        // the easting and northing fields under the raw headings, with three decimals.
        const double values[4] = {run.tl_x, run.tl_y, run.br_x, run.br_y};
        for (int k = 0; k < 4; ++k)
            set_extents_text(kXyFields[k], formatted("%-12.3f", values[k]));
    }
    ef_dshdr(h);
}

// The corner value and given flag of an extents field.
struct CornerRef {
    // Both pointers lead into the current run, so writing through them changes the run directly.
    double *value;
    int *given;
};

// The corner is taken from the item's name: "br_lat_text" has no "tl_" prefix and neither
// "easting" nor "long" in it, so it gives br_y and its flag. Extents fields must keep to this
// naming, because any other name falls through to a bottom right value.
CornerRef corner_of(const char *name) {
    WarpRun &run = *g_dialog.run;
    const std::string n = name ? name : "";
    const bool tl = n.rfind("tl_", 0) == 0;
    const bool x = n.find("easting") != std::string::npos || n.find("long") != std::string::npos;
    if (tl)
        return x ? CornerRef{&run.tl_x, &run.tl_x_given} : CornerRef{&run.tl_y, &run.tl_y_given};
    return x ? CornerRef{&run.br_x, &run.br_x_given} : CornerRef{&run.br_y, &run.br_y_given};
}

// Commits that arrive while another window has the focus are ignored by the extents handlers.
bool extents_focused() {
    return g_dialog.extents && vwindowGetFocusWindow() == g_dialog.extents;
}

void extent_xy_entered(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT || !extents_focused())
        return;
    auto *t = dynamic_cast<vtextitem *>(item);
    const CornerRef c = corner_of(item->tag);
    const double value = t ? std::strtod(vtextitemGetText(t), nullptr) : 0.0;
    const WarpRun &run = *g_dialog.run;
    // Without control points the fields hold "No Control Points", which strtod reads as 0. This
    // test keeps that 0 from becoming a corner.
    const bool allowed = (run.warp_type != Warp_Polynomial && run.warp_type != Warp_Triangulated) ||
                         g_dialog.has_control_points;
    // Compared as floats because the field shows fewer digits than the run holds. A raw corner of
    // 500000.0001 is shown as 500000.000; the two are equal as floats, so leaving the field
    // unedited does not mark the corner as given.
    if (static_cast<float>(value) != static_cast<float>(*c.value) && allowed) {
        *c.value = value;
        *c.given = 1;
        enable_default(true);
    }
    // Also runs when the value was not accepted, which puts the run's own value back into the
    // field.
    refresh_extents(true);
}

void extent_latlong_entered(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT || !extents_focused())
        return;
    WarpRun &run = *g_dialog.run;
    auto *t = dynamic_cast<vtextitem *>(item);
    const std::string name = item->tag ? item->tag : "";
    const bool latitude = name.find("lat") != std::string::npos;
    const bool tl = name.rfind("tl_", 0) == 0;
    // Latitude and longitude can be converted only as a pair, so the corner's present position
    // supplies the half that the user did not type.
    Dscoord corner = tl ? Dscoord{run.tl_x, run.tl_y, 0} : Dscoord{run.br_x, run.br_y, 0};
    char *old_lat = nullptr, *old_lon = nullptr;
    KSS_coords_to_ll_strings(&old_lat, &old_lon, &corner, nullptr, &run.to_space);
    const char *typed = t ? vtextitemGetText(t) : "";
    Dscoord point = corner;
    KSS_ll_strings_to_coords(latitude ? typed : (old_lat ? old_lat : ""),
                             latitude ? (old_lon ? old_lon : "") : typed, &point, nullptr,
                             &run.to_space, 1);
    char *new_lat = nullptr, *new_lon = nullptr;
    KSS_coords_to_ll_strings(&new_lat, &new_lon, &point, nullptr, &run.to_space);
    const char *before = latitude ? old_lat : old_lon;
    const char *after = latitude ? new_lat : new_lon;
    // The old and the new position are compared in the library's own notation, not as typed. The
    // same angle written in another way therefore does not count as a change.
    if (KSS_strcasecmp(before ? before : "", after ? after : "") != 0) {
        // Just the typed axis is stored. The conversion may shift the other axis a little as well,
        // and that shift is dropped so that it does not become a given value.
        const CornerRef c = corner_of(name.c_str());
        *c.value = latitude ? point.y : point.x;
        *c.given = 1;
        enable_default(true);
    }
    safe_free(old_lat);
    safe_free(old_lon);
    safe_free(new_lat);
    safe_free(new_lon);
    refresh_extents(true);
}

// --- the type menus ---------------------------------------------------------------------------

void warp_type_chosen(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    auto *menu = dynamic_cast<voptionmenu *>(item);
    const int index = menu ? voptionmenuGetSelection(menu) : -1;
    if (index < 0 || index >= static_cast<int>(std::size(kTypes)))
        return;
    g_dialog.run->warp_type = kTypes[index].warp_type;
    // The main and setup dialogs each have a type menu, and the one that was not used is set to
    // match.
    for (const char *name : {"main_warp_type", "setup_warp_type"})
        if (voptionmenu *other = menu_of(name); other && other != menu)
            voptionmenuSetSelection(other, index);
    set_item_states();
    // Target space, cell size and default corners depend on the type, so they are loaded from the
    // input header again. This replaces cell sizes typed earlier, while corners marked as given
    // are kept.
    load_header_defaults();
}

int type_index(int warp_type) {
    for (size_t i = 0; i < std::size(kTypes); ++i)
        if (kTypes[i].warp_type == warp_type)
            return static_cast<int>(i);
    return -1;
}

// The items get no tags here, so the choice is known by its index alone and the entries must come
// in the order of the table that the caller reads it with.
void fill_menu(const char *name, const std::vector<const char *> &entries, int selected) {
    voptionmenu *m = menu_of(name);
    if (!m)
        return;
    vmenu *menu = vmenuCreate();
    for (const char *e : entries)
        vmenuAppendItem(menu, vmenuItemCreate(e));
    voptionmenuSetMenu(m, menu);
    voptionmenuSetSelection(m, selected);
}

// A menu of tagged entries, the entry of the given value chosen. An entry's tag names no command
// of the dialogs, so choosing it issues nothing beyond the menu's own command.
template <size_t N>
void fill_tagged_menu(const char *name, const MenuEntry (&entries)[N], int value) {
    voptionmenu *m = menu_of(name);
    if (!m)
        return;
    vmenu *menu = vmenuCreate();
    // The first entry stays chosen when no entry has the given value.
    int selected = 0;
    for (size_t i = 0; i < N; ++i) {
        vmenuItem *item = vmenuItemCreate(entries[i].title);
        vobjectSetTag(item, entries[i].tag);
        vmenuAppendItem(menu, item);
        if (entries[i].value == value)
            selected = static_cast<int>(i);
    }
    voptionmenuSetMenu(m, menu);
    voptionmenuSetSelection(m, selected);
}

void build_warp_type_menus() {
    std::vector<const char *> texts;
    for (const TypeEntry &t : kTypes)
        texts.push_back(t.text);
    for (const char *name : {"main_warp_type", "setup_warp_type"}) {
        fill_menu(name, texts, type_index(g_dialog.run->warp_type));
        // The handler is attached after the initial selection has been made. A notification caused
        // by that selection would otherwise run warp_type_chosen and replace the run's cell sizes
        // with the header's defaults.
        if (voptionmenu *m = menu_of(name))
            vdialogItemSetNotify(m, &warp_type_chosen);
    }
}

// --- choosers ---------------------------------------------------------------------------------

bool same_file(const std::string &a, const char *b) {
    struct stat sa {
    }, sb{};
    if (a.empty() || b == nullptr || stat(a.c_str(), &sa) != 0 || stat(b, &sb) != 0)
        return false;
    // Device and inode numbers identify the file, so two paths to it, for instance through a
    // symbolic link, count as the same. A path that cannot be examined matches nothing.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Returns 1 when the dataset is accepted and 0 when it is not. All checks come before from_path is
// changed, so a refused choice leaves the former input in use.
int input_chosen(g_chsr_info *, const char *name, void *, int) {
    WarpRun &run = *g_dialog.run;
    if (name == nullptr || *name == '\0')
        return 0;
    // Choosing the current input again stops here, before the resets below, so typed corners and
    // setup values are kept.
    if (same_file(run.from_path, name))
        return 1;
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, name) != 0) {
        g_pop_warning(g_dialog.main, "Could not load dataset header: \n%s", KSS_error_text());
        ef_dshdr(h);
        return 0;
    }
    if (h->algorithm != nullptr) {
        g_pop_warning(g_dialog.main, "Unable to rectify virtual datasets");
        ef_dshdr(h);
        return 0;
    }
    ef_dshdr(h);
    run.from_path = name;
    // Corners typed for the previous dataset mean nothing for this one. With the flags cleared,
    // load_header_defaults fills all four from the new header.
    run.tl_x_given = run.tl_y_given = run.br_x_given = run.br_y_given = 0;
    enable_default(false);
    // The coefficients belong to the previous dataset's control points. The reference in the loop
    // matters: it clears the pointers in the run itself, so none is left pointing at released
    // memory.
    for (double *&c : run.coeffs) {
        safe_free(c);
        c = nullptr;
    }
    load_header_defaults();
    return 1;
}

// Whether the file exists is not looked at here; rectify_from_dialog asks about overwriting when
// the run starts.
int output_chosen(g_chsr_info *, const char *name, void *, int) {
    g_dialog.run->to_path = name ? name : "";
    return 1;
}

// The handler owns the datum string it is given, so it is released here after its last use. The
// projection handler gets a const string and leaves it alone.
int datum_chosen(vdialog *, char *datum) {
    WarpRun &run = *g_dialog.run;
    if (datum) {
        replace_text(&run.to_space.datum, datum);
        if (vtextitem *t = text_of("datum_text"))
            g_position_text(t, datum);
    }
    safe_free(datum);
    refresh_extents(false);
    return 1;
}

int projection_chosen(vdialog *, const char *projection) {
    WarpRun &run = *g_dialog.run;
    if (projection) {
        replace_text(&run.to_space.projection, projection);
        if (vtextitem *t = text_of("projection_text"))
            g_position_text(t, projection);
    }
    // The refresh comes first, so that check_warp has seen the new projection before the header
    // and the cell size are asked for below.
    refresh_extents(true);
    const char *from = run.from_header ? run.from_header->coordspace.projection : nullptr;
    const bool to_geo =
        run.to_space.projection && KSS_strcasecmp(run.to_space.projection, "GEODETIC") == 0;
    const bool from_geo = from && KSS_strcasecmp(from, "GEODETIC") == 0;
    double w = 0, h = 0;
    // Going between a geodetic and a projected space changes the unit of the cell size, so the old
    // numbers no longer fit and new ones are computed. Between two projected spaces the user's
    // cell size is kept.
    if (to_geo != from_geo && run.from_header &&
        KSMrect_get_to_cell_size(run.from_header, &w, &h) == 0) {
        run.cell_width = w;
        run.cell_height = h;
    }
    fill_setup_fields();
    return 1;
}

// --- output information -----------------------------------------------------------------------

void show_output_info(vwindow *parent) {
    WarpRun &run = *g_dialog.run;
    read_setup_fields();
    if (check_warp(run) != 0 || run.from_header == nullptr)
        return;
    double l = 0, t = 0, r = 0, b = 0;
    if (KSMrect_get_default_nonLL_extents(run.from_header, 0, &l, &t, &r, &b) != 0)
        return;
    // Typed corners take precedence over the defaults, as in refresh_extents, but here the result
    // stays local and the run's corners are not changed.
    l = run.tl_x_given ? run.tl_x : l;
    t = run.tl_y_given ? run.tl_y : t;
    r = run.br_x_given ? run.br_x : r;
    b = run.br_y_given ? run.br_y : b;
    int bands = 0;
    double bytes = 0;
    KSMrect_get_to_dataset_size(run.from_header, l, t, r, b, run.cell_width, run.cell_height,
                                &run.out_cells, &run.out_lines, &bands, &bytes);
    std::string paragraph;
    if (run.warp_type == Warp_Polynomial || run.warp_type == Warp_Triangulated) {
        const int order = run.warp_type == Warp_Polynomial ? run.poly_order : 0;
        bool zero = run.coeffs[order] == nullptr;
        for (int i = 0; !zero && i < run.coeff_counts[order]; ++i)
            zero = false;
        if (!zero) {
            zero = true;
            for (int i = 0; i < run.coeff_counts[order]; ++i)
                if (std::fabs(run.coeffs[order][i]) != 0.0)
                    zero = false;
        }
        if (zero) {
            static const char *names[3] = {"Linear", "Quadratic", "Cubic"};
            char text[512];
            std::snprintf(text, sizeof text,
                          "Polynomial coefficients for %s Rectification are all zero.\n This is "
                          "probably due to an insufficient number of control points having\n "
                          "been specified, or not enough control points turned on.\n",
                          names[std::clamp(order, 0, 2)]);
            paragraph = text;
        }
    }
    // Each factor is widened before multiplying, as the product soon passes the range of int: 4
    // bytes, 3 bands and 50000 by 50000 cells make 30,000,000,000, against a limit of
    // 2,147,483,647 for 32 bits.
    const unsigned long long size = static_cast<unsigned long long>(run.in_cell_bytes) *
                                    static_cast<unsigned long long>(run.in_bands) *
                                    static_cast<unsigned long long>(run.out_lines) *
                                    static_cast<unsigned long long>(run.out_cells);
    // The title is changed for this notice and put back right after it, so that later notices
    // carry the dialog's usual one.
    g_set_title("Rectify Dataset Output Information");
    g_pop_warning_append(parent,
                         "Output Cells Across: %d\nOutput Lines Down: %d\nOutput Number of "
                         "Bands: %d\n\n%s\nOutput File Size: %s bytes",
                         run.out_cells, run.out_lines, run.in_bands, paragraph.c_str(),
                         grouped_digits(size).c_str());
    g_set_title("Rectify Dataset");
}

// --- running ----------------------------------------------------------------------------------

void rectify_from_dialog(vwindow *parent);

// Carries the parent window from overwrite_answer to run_after_answer, which is called later with
// just an event.
vwindow *g_answer_parent = nullptr;

int run_after_answer(vevent *) {
    rectify_from_dialog(g_answer_parent);
    return 1;
}

// The run starts once the question's notice has closed: the answer comes from inside it.
void overwrite_answer(int yes, void *data) {
    // The run is started by calling rectify_from_dialog again from the top; this flag is what
    // takes it past the question the second time.
    g_dialog.overwrite_confirmed = yes != 0;
    if (!yes)
        return;
    g_answer_parent = static_cast<vwindow *>(data);
    vevent *ev = veventCreateClient();
    veventSetHandler(ev, &run_after_answer);
    veventPost(ev);
}

// Called for each event on the child's channel: 1 when it opens, 3 for messages that may be
// percentages, 4 for other text and 5 when it closes. Other kinds are ignored.
int child_channel_handler(int kind, char *data, int) {
    switch (kind) {
    case 1:
        append_status("Connection opened...\n");
        break;
    case 3:
        if (data && g_status_is_percent_complete(data)) {
            // The last percentage is kept as well as shown, because the verdict at closing depends
            // on it.
            g_dialog.last_percent = g_status_extract_percent_complete(data);
            set_gauge(g_dialog.last_percent);
        } else if (data) {
            append_status(data);
        }
        break;
    case 4:
        if (data)
            append_status(data);
        break;
    case 5: {
        // Both pids are cleared before the notice comes up, so that the stop and quit paths no
        // longer signal a process that has ended.
        g_child_pid = -1;
        g_dialog.run->child_pid = -1;
        append_status("Connection closed...\n");
        const char *verdict = "Rectification terminated abnormally";
        // Success is judged by the last percentage reported, not by an exit status: a child that
        // ends at 99 counts as failed. stop_count tells a child that was stopped from the dialog
        // from one that broke off by itself.
        if (g_dialog.last_percent == 100) {
            verdict = "Rectification finished successfully";
        } else if (g_dialog.stop_count > 0) {
            --g_dialog.stop_count;
            verdict = "Rectification stopped by user";
        }
        if (g_dialog.last_percent == 100)
            g_pop_info(g_dialog.main, "%s", verdict);
        else
            g_pop_warning(g_dialog.main, "%s", verdict);
        g_progress_set_running(g_dialog.status, 0);
        if (vdialogItem *go = item_of(g_dialog.main, "go"))
            vdialogItemEnable(go);
        break;
    }
    default:
        break;
    }
    return 1;
}

void rectify_from_dialog(vwindow *parent) {
    RectifyDialog &d = g_dialog;
    WarpRun &run = *d.run;
    if (run.from_path.empty()) {
        g_pop_warning(parent, "Please specify input dataset.");
        return;
    }
    if (run.to_path.empty()) {
        g_pop_warning(parent, "Please specify output dataset.");
        return;
    }
    // The question does not return an answer here. This call ends, and overwrite_answer starts the
    // run anew if the answer is yes.
    if (fileexists(run.to_path.c_str()) && !d.overwrite_confirmed) {
        const char *question = "Output dataset already exists. Do you wish to overwrite?";
        if (g_hooks && g_hooks->question)
            g_hooks->question(question);
        g_getyn(parent, question, &overwrite_answer, parent);
        return;
    }
    // Forced, because the corners and target space in the run must be current even if the extents
    // dialog was never opened.
    refresh_extents(true);
    std::vector<std::string> words = dialog_command_line(d);
    // An empty list means that dialog_command_line has refused the run and already told the user
    // why.
    if (words.empty())
        return;
    d.last_words = words;
    FILE *err = ksm_ReturnStdErr();
    for (size_t i = 1; i < words.size(); ++i)
        std::fprintf(err, "argv[%zu] = %s\n", i, words[i].c_str());
    std::fflush(err);
    // Must be reset for each run: a 100 left over from the previous one would make a child that
    // failed at once look successful.
    d.last_percent = 0;
    if (d.status) {
        g_progress_open(d.status);
        set_gauge(0);
        g_progress_set_running(d.status, 1);
    }
    append_status("Rectifying dataset...\n");
    if (vdialogItem *go = item_of(d.main, "go"))
        vdialogItemDisable(go);
    // The child is this program of the installation, never one found on the search path.
    char *path = nullptr;
    char reason[1024] = "";
    if (KSM_find_menu_program("ksswarp", &path, reason, sizeof reason) != 0 || !path) {
        g_pop_warning(parent, "g_vcomm_forkexecvp: %s\n", reason);
        // The window and button were set to running above, so each failure from here on has to
        // undo both; no child exists whose closing channel would do it.
        g_progress_set_running(d.status, 0);
        if (vdialogItem *go = item_of(d.main, "go"))
            vdialogItemEnable(go);
        return;
    }
    std::vector<char *> argv;
    // The located path takes the place of words[0]. The other entries point into the strings in
    // words, so that vector must stay unchanged until the child has been started. The null at the
    // end terminates the list.
    argv.push_back(path);
    for (size_t i = 1; i < words.size(); ++i)
        argv.push_back(words[i].data());
    argv.push_back(nullptr);
    ksm_pid pid = -1;
    char errbuf[1024] = "";
    const int failed = g_vcomm_forkexecvp(&pid, nullptr, nullptr, &child_channel_handler, errbuf,
                                          sizeof errbuf, argv.data());
    std::free(path);
    if (failed) {
        g_pop_warning(parent, "g_vcomm_forkexecvp: %s\n", errbuf);
        g_progress_set_running(d.status, 0);
        if (vdialogItem *go = item_of(d.main, "go"))
            vdialogItemEnable(go);
        return;
    }
    // Recorded once the start has succeeded. A positive value here is what makes the go command
    // refuse a second run and lets the stop button act.
    run.child_pid = static_cast<int>(pid);
    g_child_pid = static_cast<int>(pid);
}

void stop_rectify(vdialogItem *, vevent *, int code) {
    WarpRun &run = *g_dialog.run;
    // The pid test also keeps 0 and -1 away from the kill, where such values address groups of
    // processes instead of one. As the pid is set to -1 below, a second press neither signals nor
    // counts again.
    if (code == vnotifyACTIVATE && run.child_pid > 0) {
        ksm_kill(run.child_pid, 15);
        // Remembered for the closing of the channel, which arrives later and reports the stop in
        // place of an abnormal end.
        ++g_dialog.stop_count;
        run.child_pid = -1;
        g_child_pid = -1;
        append_status("Aborting...\n");
    }
}

// --- commands ---------------------------------------------------------------------------------

vdialog *sender_dialog(vobject *sender) {
    vdialog *d = g_sender_dialog(sender);
    // A command whose sender belongs to no dialog is treated as coming from the main dialog.
    return d ? d : g_dialog.main;
}

void open_window(vdialog *from, vdialog *target, bool place) {
    if (!target)
        return;
    // The window that issued the command is blocked while the target opens, and unblocked at the
    // end. There is no return between the two, and one added there would leave the window blocked.
    if (from)
        vwindowBlock(from);
    if (vwindowIsIconified(target))
        vwindowUniconify(target);
    // Centring is requested by the caller. For the setup dialog that happens on the first opening
    // only, so a later opening does not move it back to the centre.
    if (place)
        g_window_place(target, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    vdialogOpen(target);
    g_set_title_icon(target);
    vwindowRaise(target);
    if (from)
        vwindowUnblock(from);
}

// Reached from the quit command and from the main window's close hook. Stopping the event
// processing is the last step: it lets veventProcess return in rectify_dialog, which then does the
// final cleanup.
void quit_rectify_dialog() {
    RectifyDialog &d = g_dialog;
    if (d.run->child_pid > 0) {
        ksm_kill(d.run->child_pid, 15);
        ++d.stop_count;
    }
    g_chsr_free_info(d.input_chooser);
    g_chsr_free_info(d.output_chooser);
    d.input_chooser = d.output_chooser = nullptr;
    for (vdialog *w : {d.main, d.setup, d.extents})
        if (w && vwindowIsOpen(w))
            vdialogClose(w);
    veventStopProcessing();
}

// Returns 1 for a command handled here and 0 for a selector it does not know.
int dialog_command(vcommand *command, vobject *sender) {
    RectifyDialog &d = g_dialog;
    WarpRun &run = *d.run;
    vdialog *from = sender_dialog(sender);
    switch (vcommandGetSelector(command)) {
    case kGo:
        if (run.child_pid < 1)
            rectify_from_dialog(from);
        else
            g_pop_warning(from, "Already rectifying dataset.");
        return 1;
    case kOkSetup:
        if (d.setup)
            vdialogClose(d.setup);
        return 1;
    case kSetup:
        // The fields are filled from the run before the window shows, so edits that were not read
        // into the run are replaced.
        fill_setup_fields();
        open_window(from, d.setup, !d.setup_placed);
        d.setup_placed = true;
        return 1;
    case kSetExtents:
        refresh_extents(true);
        open_window(d.setup, d.extents, false);
        refresh_extents(true);
        return 1;
    case kCloseExtents:
        if (d.extents)
            vdialogClose(d.extents);
        return 1;
    case kDefaultExtents:
        // With the flags cleared, the refresh copies the default corners over the typed ones. The
        // button is then disabled, as nothing is left to reset, until a corner is typed again.
        run.tl_x_given = run.tl_y_given = run.br_x_given = run.br_y_given = 0;
        refresh_extents(false);
        enable_default(false);
        return 1;
    case kQuit:
        quit_rectify_dialog();
        return 1;
    case kStatus:
        open_window(from, d.status, false);
        return 1;
    case kProgressClose:
        if (from)
            vdialogClose(from);
        return 1;
    case kOutputInfo:
        show_output_info(from);
        return 1;
    case kHelp:
        g_ksm_help(nullptr, "KSSWARP");
        return 1;
    case kDatum:
        g_select_datum(from, &datum_chosen);
        return 1;
    case kProjection:
        g_select_proj(nullptr, &projection_chosen);
        return 1;
    case kOptimize: {
        // The value is flipped instead of being read from the toggle. The two agree because
        // rectify_dialog sets the toggle from run.fast_transform at the start; code that changes
        // one must change the other. The background command works in the same way.
        run.fast_transform = run.fast_transform ? 0 : 1;
        for (const char *name : {"error_tol_label", "error_tol_text", "error_tol_percent"})
            g_item_set_shown(item_of(from, name), run.fast_transform != 0);
        return 1;
    }
    case kPolyOrder:
        refresh_extents(false);
        return 1;
    case kBackground:
        run.background = run.background ? 0 : 1;
        refresh_extents(false);
        return 1;
    default:
        return 0;
    }
}

void create_command_space() {
    // Static, because the command space is handed a pointer to it and may use it after this
    // function returns. The extra element holds the terminating entry.
    static g_command_entry table[kCommandCount + 1];
    for (int i = 0; i < kCommandCount; ++i) {
        CommandName &c = g_commands[i];
        c.name = vnameInternGlobal(c.text);
        table[i] = {&c.name, c.selector, 0};
    }
    table[kCommandCount] = {nullptr, 0, 0};
    g_create_application_command_space(table, &dialog_command);
}

vbool main_closed(vwindow *) {
    quit_rectify_dialog();
    return 1;
}

void poly_order_chosen(vdialogItem *, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    g_dialog.run->poly_order = entry_value("poly_order", kOrderEntries, g_dialog.run->poly_order);
    refresh_extents(false);
}

void sampling_chosen(vdialogItem *, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    g_dialog.run->sampling = entry_value("resample_type", kSamplingEntries, g_dialog.run->sampling);
}

void setup_size_entered(vdialogItem *, vevent *, int code) {
    // The values need not be stored here: refresh_extents reads the fields if the extents dialog
    // is open, and the later steps that depend on them read them again.
    if (code == vnotifyCOMMIT && vwindowGetFocusWindow() == g_dialog.setup)
        refresh_extents(false);
}

// The names of the dialogs, their items and the order and resampling entries, interned once at
// start.
void intern_item_names() {
    static const char *const kNames[] = {
        "main_dialog",
        "input_dataset",
        "input_dataset_text",
        "output_dataset",
        "output_dataset_text",
        "main_warp_type_label",
        "main_warp_type",
        "go",
        "quit",
        "setup",
        "status",
        "help",
        "setup_dialog",
        "setup_warp_type_label",
        "setup_warp_type",
        "poly_order_label",
        "poly_order",
        "resample_label",
        "resample_type",
        "cell_width_label",
        "cell_width_text",
        "cell_width_units",
        "cellheight_label",
        "cell_height_text",
        "cell_height_units",
        "Null_value_label",
        "null_value_text",
        "null_value_hint",
        "rotation_label",
        "rotation_text",
        "rotation_degrees_label",
        "datum_label",
        "datum_text",
        "datum",
        "projection_label",
        "projection_text",
        "projection",
        "optimize_label",
        "optimize",
        "error_tol_label",
        "error_tol_text",
        "error_tol_percent",
        "background_label",
        "background",
        "set_extents",
        "output_info",
        "ok_setup",
        "extents_dialog",
        "en_east_label",
        "en_north_label",
        "ll_long_label",
        "ll_lat_label",
        "raw_x_label",
        "raw_y_label",
        "tl_label",
        "tl_easting_text",
        "tl_northing_text",
        "tl_long_text",
        "tl_lat_text",
        "br_label",
        "br_easting_text",
        "br_northing_text",
        "br_long_text",
        "br_lat_text",
        "default_extents",
        "close_extents",
        "linear",
        "quadratic",
        "cubic",
        "resample_neighbour",
        "resample_bilinear",
        "resample_cubic",
    };
    for (const char *name : kNames)
        vnameInternGlobal(name);
}

int probe_event(vevent *) {
    if (g_hooks && g_hooks->started)
        g_hooks->started();
    return 1;
}

} // namespace

// Gives callers the live state, not a copy, so changes made through the reference take effect in
// the dialog.
RectifyDialog &rectify_dialog_state() {
    return g_dialog;
}

void set_dialog_probe_hooks(const DialogProbeHooks *hooks) {
    g_hooks = hooks;
}

int dialog_child_pid() {
    return g_child_pid.load();
}

// The dialogs are searched in the order main, setup, extents and the first match wins, so item
// names should be unique across the three. The status window is not searched.
vdialogItem *dialog_item(const char *name) {
    for (vdialog *d : {g_dialog.main, g_dialog.setup, g_dialog.extents})
        if (vdialogItem *i = item_of(d, name))
            return i;
    return nullptr;
}

const std::vector<const char *> &extents_headings() {
    static const std::vector<const char *> names{"en_east_label", "en_north_label", "ll_long_label",
                                                 "ll_lat_label",  "raw_x_label",    "raw_y_label"};
    return names;
}

const std::vector<const char *> &type_dependent_items() {
    // Built once, on the first call. The entries are the pointers held by kRows, which itself
    // lasts for the whole program.
    static std::vector<const char *> names = [] {
        std::vector<const char *> all;
        for (const Row &r : kRows)
            all.insert(all.end(), r.items.begin(), r.items.end());
        return all;
    }();
    return names;
}

std::string grouped_digits(unsigned long long value) {
    std::string digits = std::to_string(value);
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in where the digits still to come are a multiple of three. For 1234567 that
        // is at i = 1, with six left, and at i = 4, with three left, giving 1,234,567. The test on
        // i prevents a leading comma for values such as 123.
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::vector<std::string> dialog_command_line(RectifyDialog &d) {
    WarpRun &run = *d.run;
    // Shows the reason and returns the empty list that tells the caller not to start.
    auto refuse = [&](const char *text) {
        g_pop_warning(d.main, "%s\n", text);
        return std::vector<std::string>();
    };
    const bool control_points = run.warp_type == Warp_Polynomial ||
                                run.warp_type == Warp_Triangulated || run.warp_type == Warp_Ortho;
    if (control_points && !d.has_control_points)
        return refuse(run.warp_type == Warp_Ortho
                          ? "Control points are required for Orthorectification. Please use the "
                            "Define Ground Control points option"
                          : "Control points and Rectification Polynomial not defined in dataset "
                            "header");
    if (run.warp_type == Warp_Ortho) {
        const SensorInfo *sensor =
            run.from_header ? run.from_header->rasterinfo.sensor_info : nullptr;
        // A header that is not loaded counts as one without sensor information. This test has to
        // precede the next one, which reads through the pointer.
        if (sensor == nullptr)
            return refuse("Sensor Information is required for Orthorectification. Please use the "
                          "Orthorectification wizard to add the sensor information");
        if (sensor->fiducial_info == nullptr)
            return refuse("Fiducial Information is required for Orthorectification. Please use "
                          "the Orthorectification wizard to add the fiducial point information");
    }
    DialogChoices c;
    c.program = d.program;
    c.overwrite = d.overwrite_confirmed;
    // A confirmation is good for one run, so the next run onto an existing file asks again.
    d.overwrite_confirmed = false;
    c.warp_type = run.warp_type;
    run.poly_order = entry_value("poly_order", kOrderEntries, run.poly_order);
    c.poly_order = run.poly_order;
    c.background = run.background != 0;
    c.fast_transform = run.fast_transform != 0;
    run.sampling = entry_value("resample_type", kSamplingEntries, run.sampling);
    c.sampling = run.sampling;
    // These go on as the text in the fields, without a trip through a double, so the child gets
    // just the digits the user sees or typed.
    c.rotation = text("rotation_text");
    c.cell_width = text("cell_width_text");
    c.cell_height = text("cell_height_text");
    c.null_value = text("null_value_text");
    c.tolerance = text("error_tol_text");
    // Only a map transformation lets the user name the target, so the fields are read for it
    // alone. The other types keep the space that to_space_for_warp_type has chosen.
    if (run.warp_type == Warp_Map) {
        replace_text(&run.to_space.datum, text("datum_text").c_str());
        replace_text(&run.to_space.projection, text("projection_text").c_str());
    }
    c.datum = run.to_space.datum ? run.to_space.datum : "";
    c.projection = run.to_space.projection ? run.to_space.projection : "";
    const int given[4] = {run.tl_x_given, run.tl_y_given, run.br_x_given, run.br_y_given};
    const double value[4] = {run.tl_x, run.tl_y, run.br_x, run.br_y};
    for (int k = 0; k < 4; ++k) {
        // The flag goes along with the value, so that typed corners can be told from defaults when
        // the words are made.
        c.given[k] = given[k] != 0;
        c.corner[k] = value[k];
    }
    c.from_path = run.from_path;
    c.to_path = run.to_path;
    return rectify_words(c);
}

int issue_dialog_command(const char *name, vdialog *sender) {
    return vcommandIssueNamed(sender ? sender : g_dialog.main, vnameInternGlobal(name));
}

// Returns 1 if the toolkit cannot be started and 0 otherwise, even when a dialog is missing from
// the resources. The call blocks until the dialog is closed, and run must stay valid for that
// time.
int rectify_dialog(WarpRun &run, const char *program, int kit_argc, char **kit_argv) {
    RectifyDialog &d = g_dialog;
    d.run = &run;
    d.program = program ? program : "ksswarp";
    if (!g_start_toolkit(d.program.c_str(), kit_argc, kit_argv))
        return 1;
    // Set after the toolkit has started, so that it overrides a numeric locale chosen there. With
    // a decimal comma in force, sscanf and strtod would read "0.5" as 0, and the numbers shown in
    // the fields would contain commas.
    std::setlocale(LC_NUMERIC, "C");
    g_set_vr_file_name("ksswarp");
    g_get_preferences_init(vresourceGetCompiledIn("ksswarp"));
    g_autoReposGetClass();
    g_ksmguig_init();
    g_setup_mtclient();
    intern_item_names();
    g_set_title("Rectify Dataset");
    d.main = g_dialog_main_plus("main_dialog");
    // Each dialog is asked for only if the one before it was found, so the single test below
    // covers all three.
    d.setup = d.main ? g_dialog_plus("setup_dialog", __FILE__, __LINE__) : nullptr;
    d.extents = d.setup ? g_dialog_plus("extents_dialog", __FILE__, __LINE__) : nullptr;
    if (!d.main || !d.setup || !d.extents) {
        std::fprintf(ksm_ReturnStdErr(), "%s:  unable to obtain dialog from resource file\n",
                     d.program.c_str());
        return 0;
    }
    vwindowSetCloseHook(d.main, &main_closed);
    for (const char *name : kXyFields)
        if (vdialogItem *i = item_of(d.extents, name))
            vdialogItemSetNotify(i, &extent_xy_entered);
    for (const char *name : kLlFields)
        if (vdialogItem *i = item_of(d.extents, name))
            vdialogItemSetNotify(i, &extent_latlong_entered);
    show_extents_items(kEnHeadings, 4, true);
    for (const char *name : {"raw_x_label", "raw_y_label"})
        g_item_set_shown(item_of(d.extents, name), false);
    for (const char *name : {"rotation_text", "cell_height_text", "cell_width_text"})
        if (vdialogItem *i = item_of(d.setup, name))
            vdialogItemSetNotify(i, &setup_size_entered);
    vwindowSetTitle(d.extents, "Rectification Extents");
    vwindowSetTitle(d.main, "Rectify Dataset");
    g_set_icon(d.main, "Rectify Dataset", 1);
    create_command_space();

    // The controls.
    d.status = g_progress_create("Rectify Dataset Status", 1);
    // As with the type menus, the menu is filled and its entry selected before the handler is
    // attached.
    fill_tagged_menu("poly_order", kOrderEntries, run.poly_order);
    if (voptionmenu *m = menu_of("poly_order"))
        vdialogItemSetNotify(m, &poly_order_chosen);
    fill_tagged_menu("resample_type", kSamplingEntries, run.sampling);
    if (voptionmenu *m = menu_of("resample_type"))
        vdialogItemSetNotify(m, &sampling_chosen);
    if (auto *t = dynamic_cast<vtoggle *>(item_of(d.setup, "optimize")))
        vtoggleSetValue(t, run.fast_transform);
    if (auto *t = dynamic_cast<vtoggle *>(item_of(d.setup, "background")))
        vtoggleSetValue(t, run.background);
    if (d.status) {
        g_set_progress_stop_notify(d.status, &stop_rectify);
        vwindowSetLeader(d.status, d.main);
        set_gauge(0);
    }
    vwindowSetLeader(d.setup, d.main);
    vwindowSetLeader(d.extents, d.setup);
    enable_default(false);

    d.input_chooser = g_chsr_create_info(12, "Open Dataset", nullptr, &input_chosen, nullptr);
    d.output_chooser = g_chsr_create_info(13, "Open Dataset", nullptr, &output_chosen, nullptr);
    g_chsr_set_gui(d.input_chooser, text_of("input_dataset_text"),
                   dynamic_cast<vbutton *>(item_of(d.main, "input_dataset")));
    g_chsr_set_gui(d.output_chooser, text_of("output_dataset_text"),
                   dynamic_cast<vbutton *>(item_of(d.main, "output_dataset")));
    if (!run.from_path.empty()) {
        if (vtextitem *t = text_of("input_dataset_text"))
            g_position_text(t, run.from_path.c_str());
        // Without a loaded header the presence of control points is unknown and is taken as yes,
        // so that a run is not refused on that ground.
        d.has_control_points =
            run.from_header == nullptr || run.from_header->rasterinfo.warp_control != nullptr;
    }
    if (!run.to_path.empty())
        if (vtextitem *t = text_of("output_dataset_text"))
            g_position_text(t, run.to_path.c_str());
    // The fields are filled from the run before anything reads them back; read_setup_fields would
    // otherwise take empty fields as zero cell sizes.
    fill_setup_fields();
    set_item_states();
    build_warp_type_menus();
    refresh_extents(false);
    enable_default(false);

    g_window_place(d.main, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    if (vwindowIsIconified(d.main))
        vwindowUniconify(d.main);
    vdialogOpen(d.main);
    g_set_title_icon(d.main);
    vwindowRaise(d.main);
    if (g_hooks && g_hooks->started) {
        // The hook is called through a posted event, so it runs once event processing has begun
        // and the main window has been opened.
        vevent *ev = veventCreateClient();
        veventSetHandler(ev, &probe_event);
        veventPost(ev);
    }
    veventProcess();
    // A child that is still running must not outlive the dialog whose channel it reports to.
    if (run.child_pid > 0)
        ksm_kill(run.child_pid, 15);
    // From here on append_to_dialog_notice returns false, and dialog_item no longer searches the
    // main dialog.
    d.main = nullptr;
    g_vcleanup();
    return 0;
}

// The result tells the caller whether the text was shown; false means that there is no dialog and
// the message has to go elsewhere.
bool append_to_dialog_notice(const char *text) {
    if (g_dialog.main == nullptr)
        return false;
    g_pop_warning_append(g_dialog.main, "%s\n", text);
    return true;
}

} // namespace ksswarp
