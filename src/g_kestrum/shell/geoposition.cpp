// The Geoposition dialog: a working copy of the current window's extents, size and geolink mode,
// shown in every form the user may type, validated and written back by Apply.
#include "geoposition.h"
#include "current_window.h"
#include "rwl_link.h"

#include "canvas.h"
#include "later.h"
#include "notify.h"
#include "records.h"
#include "zoom.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/coord_strings.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "ksmde/roam.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A field number less 35 is its index in kFieldNames, in state.texts and in the dialog's items, so
// 38 ("tl_lat") has index 3. Inserting or reordering a name shifts the literal numbers used
// further down.
enum { kFirstField = 35, kLastField = 61, kFieldCount = kLastField - kFirstField + 1 };

// Field items by number from 35.
constexpr const char *kFieldNames[kFieldCount] = {
    "window_width", "window_height", "cells_per_pixel", "tl_lat",     "tl_long",     "tl_east",
    "tl_north",     "tl_cellx",      "tl_celly",        "br_lat",     "br_long",     "br_east",
    "br_north",     "br_cellx",      "br_celly",        "sz_lat",     "sz_long",     "sz_east",
    "sz_north",     "sz_cellx",      "sz_celly",        "center_lat", "center_long", "center_east",
    "center_north", "center_cellx",  "center_celly"};

// Entry m stands for geolink mode m + 1 and for command 30 + m.
constexpr const char *kGeolinkNames[5] = {"geolink_none", "geolink_window", "geolink_screen",
                                          "geolink_overview_zoom", "geolink_overview_roam"};

// {button, command number}; commands 10 to 29 run the zoom command of the second table.
constexpr const char *kCommandNames[] = {"help",
                                         "close",
                                         "ok",
                                         "apply",
                                         "reset",
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         "zoom_previous",
                                         "zoom_window",
                                         "zoom_all",
                                         "zoom_current",
                                         "zoom_raster",
                                         "zoom_vector",
                                         "zoom_page",
                                         "zoom_contents",
                                         "zoom_in_100",
                                         "zoom_in_50",
                                         "zoom_out_100",
                                         "zoom_out_50",
                                         "pan_left",
                                         "pan_right",
                                         "pan_up",
                                         "pan_down",
                                         "pan_left_up",
                                         "pan_right_up",
                                         "pan_left_down",
                                         "pan_right_down",
                                         "geolink_none",
                                         "geolink_window",
                                         "geolink_screen",
                                         "geolink_overview_zoom",
                                         "geolink_overview_roam"};
// 35 entries. An entry's position is its command number, so the five null entries must stay to
// keep the zoom commands starting at 10 and the geolink ones at 30.
constexpr int kCommandCount = sizeof kCommandNames / sizeof *kCommandNames;
// Indexed by command number less 10: "zoom_all" is command 12, so it runs zoom code 3.
constexpr int kZoomCodes[20] = {2,  11, 3,  4,  6,  5,  8,  7,  26, 25,
                                29, 28, 12, 13, 14, 15, 16, 17, 18, 19};

// Edits gather here and reach the algorithm and canvas through apply(); geoposition_refresh()
// overwrites them with the current window's values. The dataset and space pointers refer to
// objects of the current algorithm and are not owned.
struct State {
    bool ready = false, no_dataset = true, modified = false;
    int geolink = 1;
    const DatasetHeader *dataset = nullptr;
    const CoordSpace *space = nullptr;
    int width = 0, height = 0;
    Dscoord tl{}, br{}, centre{};
    // The text last written by set_field(). A field whose item shows something else has been
    // edited by the user.
    std::string texts[kFieldCount];
    // False makes the next set_field() write the item even if the text is the same.
    bool has_text[kFieldCount] = {};
    // Number of the field last focused or selected, 0 for none. apply() uses it to pick up typing
    // that was never committed.
    int editing = 0;
} state;

// The Geoposition dialog's object, kept by the dialog: its fields and geolink toggles.
struct GeopositionDialog : g_single_dialog<GeopositionDialog> {
    using g_single_dialog::g_single_dialog;
    // Indexed by field number less 35; an entry is null where the dialog resource has no such
    // item.
    vdialogItem *items[kFieldCount] = {};
    vtoggle *geolink_toggles[5] = {};
};

// Takes a number from 35 to 61, unchecked. The result is null without a dialog, for a missing item
// and for an item that is not a text item, so callers have to test it.
vtextitem *field_item(int number) {
    const GeopositionDialog *gd = GeopositionDialog::the();
    return gd ? dynamic_cast<vtextitem *>(gd->items[number - kFirstField]) : nullptr;
}

// What the field shows: its item's text, or the text last written into it.
const char *field_text(int number) {
    vtextitem *t = field_item(number);
    return t ? vtextitemGetText(t) : state.texts[number - kFirstField].c_str();
}

// Skips the write when the same non-empty text is already there. geoposition_parse_field() clears
// has_text first, because the result can equal the old text: with the width at 128, typing 50
// gives 128 again, and without the clearing the item would go on showing 50.
void set_field(int number, const char *text) {
    const int i = number - kFirstField;
    if (text && text[0] && state.has_text[i] && state.texts[i] == text)
        return;
    state.texts[i] = text ? text : "";
    state.has_text[i] = true;
    if (vtextitem *t = field_item(number))
        vtextitemSetText(t, text ? text : "");
}

void set_number(int number, const char *format, double value) {
    char text[64];
    snprintf(text, sizeof text, format, value);
    set_field(number, text);
}

// Writes the latitude/longitude and easting/northing texts of a point (q null) or of the
// difference between two points into the four fields from `first`.
void set_text_fields(int first, const Dscoord *p, const Dscoord *q) {
    // Start as null so that a string the conversion leaves unset shows as an empty field. The
    // strings belong to this function, which frees them once set_field() has copied them.
    char *lat = nullptr, *lon = nullptr, *east = nullptr, *north = nullptr;
    KSS_coords_to_ll_strings(&lat, &lon, p, q, state.space);
    KSS_coords_to_en_strings(&east, &north, p, q, state.space);
    set_field(first, lat ? lat : "");
    set_field(first + 1, lon ? lon : "");
    set_field(first + 2, east ? east : "");
    set_field(first + 3, north ? north : "");
    safe_free(lat);
    safe_free(lon);
    safe_free(east);
    safe_free(north);
}

// Writes the whole working copy into the dialog, because one edit can change many fields: a new
// top-left corner also alters the size, the centre and the cells per pixel.
void fill_fields() {
    const GeopositionDialog *gd = GeopositionDialog::the();
    // Modes 0 and 1 both tick the first toggle; after that toggle m stands for mode m + 1, so mode
    // 3 ticks toggle 2.
    for (int m = 0; gd && m < 5; m++)
        if (vtoggle *t = gd->geolink_toggles[m])
            vtoggleSetValue(t, m == 0 ? state.geolink <= 1 : state.geolink == m + 1);
    set_number(35, "%.0f", state.width);
    set_number(36, "%.0f", state.height);
    double x1, y1, x2, y2;
    // Runs parallel to values[] below: cells per pixel, then the x and y of top-left,
    // bottom-right, size and centre. The two orders must match.
    static constexpr int kCellFields[] = {37, 42, 43, 48, 49, 54, 55, 60, 61};
    // Both corners must convert to cells; if either fails, or there is no dataset, all nine cell
    // fields are blanked rather than left with old numbers.
    if (!state.no_dataset && state.dataset &&
        cvt_any_coord_to_cell(state.space, &state.tl, state.dataset, &x1, &y1) == 0 &&
        cvt_any_coord_to_cell(state.space, &state.br, state.dataset, &x2, &y2) == 0) {
        // With x1 = 100, x2 = 900 and a width of 400 this gives 2 cells per pixel and a centre of
        // 500. A width of 0 gives 0 instead of a division by zero.
        const double values[] = {state.width > 0 ? (x2 - x1) / state.width : 0,
                                 x1,
                                 y1,
                                 x2,
                                 y2,
                                 x2 - x1,
                                 y2 - y1,
                                 x1 + (x2 - x1) / 2,
                                 y1 + (y2 - y1) / 2};
        for (int i = 0; i < 9; i++)
            set_number(kCellFields[i], "%.2f", values[i]);
    } else {
        for (int f : kCellFields)
            set_field(f, "");
    }
    switch (state.space ? state.space->coordinate_type : 0) {
    case CoordSys_RAW:
        // Raw coordinates have no latitude or longitude, so those fields are blank and the easting
        // and northing fields carry plain x and y.
        for (int f : {38, 39, 44, 45, 50, 51, 56, 57})
            set_field(f, "");
        set_number(40, "%-.2lf", state.tl.x);
        set_number(41, "%-.2lf", state.tl.y);
        set_number(46, "%-.2lf", state.br.x);
        set_number(47, "%-.2lf", state.br.y);
        set_number(52, "%-.2lf", state.br.x - state.tl.x);
        set_number(53, "%-.2lf", state.br.y - state.tl.y);
        set_number(58, "%-.2lf", state.centre.x);
        set_number(59, "%-.2lf", state.centre.y);
        break;
    case CoordSys_EN:
    case CoordSys_LL:
        // Fills 38 to 41; 42 and 43 are the group's cell fields, already written above. The next
        // group starts six numbers on, at 44.
        set_text_fields(38, &state.tl, nullptr);
        set_text_fields(44, &state.br, nullptr);
        set_text_fields(50, &state.tl, &state.br);
        set_text_fields(56, &state.centre, nullptr);
        break;
    default:
        break;
    }
}

// Moves both corners by as much as the centre has moved, which keeps the size. If the centre's x
// goes from 50 to 60, corners at 0 and 100 become 10 and 110.
void recentre(const Dscoord &old_centre) {
    const double dx = state.centre.x - old_centre.x, dy = state.centre.y - old_centre.y;
    state.tl.x += dx, state.tl.y += dy;
    state.br.x += dx, state.br.y += dy;
}

// The partner of a latitude, longitude, cell x or cell y field (they come in pairs).
int partner(int number) {
    // The groups start at 38 and have an even length of six, so an even offset is the first of a
    // pair: 42 goes with 43. Not meant for fields 35 to 37.
    return (number - 38) % 2 == 0 ? number + 1 : number - 1;
}

bool is_first_of_pair(int number) {
    return (number - 38) % 2 == 0;
}

// Applies a latitude/longitude, easting/northing or cell field of one of the four groups; 0, or
// non-zero when the text does not convert.
int parse_group_field(int number, const char *text) {
    // Field 53, for example, has offset 15: group 2 and kind 3, the northing of the size.
    const int group = (number - 38) / 6; // 0 top-left, 1 bottom-right, 2 size, 3 centre
    const int kind = (number - 38) % 6;  // 0, 1 lat/long; 2, 3 east/north; 4, 5 cells
    Dscoord *target = group == 0 ? &state.tl : group == 1 ? &state.br : &state.centre;
    // Copied before the conversion, which writes a new centre straight into state.centre.
    const Dscoord old_centre = state.centre;
    // A size is measured from the top-left corner, which stays put while the bottom-right one
    // receives the result. In the other groups the point itself is the target and there is no
    // second point.
    Dscoord *base = group == 2 ? &state.tl : target;
    Dscoord *result = group == 2 ? &state.br : nullptr;
    // These conversions need both halves of the pair, so the half not being edited is taken from
    // what its field shows.
    const char *first = is_first_of_pair(number) ? text : field_text(partner(number));
    const char *second = is_first_of_pair(number) ? field_text(partner(number)) : text;
    int rc = 0;
    if (kind < 2) {
        // Latitude comes first, longitude second.
        rc = KSS_ll_strings_to_coords(first, second, base, result, state.space, 1);
    } else if (kind < 4) {
        char *end = nullptr;
        const double v = strtod(text, &end);
        // Text with no leading number is refused; "12abc" is accepted as 12.
        if (end == text)
            return 1;
        // The working copy holds no size, so the other half has to come from its field. For a
        // corner or the centre, the stored coordinate is used instead, which spares the untouched
        // axis the rounding of the displayed text.
        if (group == 2) {
            const double other = strtod(field_text(partner(number)), nullptr);
            rc = KSS_en_to_coords(kind == 2 ? v : other, kind == 2 ? other : v, base, result,
                                  state.space, 1);
        } else {
            rc = KSS_en_to_coords(kind == 2 ? v : target->x, kind == 2 ? target->y : v, base,
                                  result, state.space, 1);
        }
    } else {
        rc = KSS_cellxy_strings_to_coords(first, second, base, result, state.space, state.dataset);
    }
    if (rc != 0)
        return rc;
    // A new centre drags the corners along; a new corner or size moves the centre to the midpoint.
    // Either way the three points agree again afterwards.
    if (group == 3)
        recentre(old_centre);
    else
        state.centre = {state.tl.x - (state.tl.x - state.br.x) / 2,
                        state.tl.y - (state.tl.y - state.br.y) / 2, state.centre.z};
    return 0;
}

void apply(bool close_after);

// Returns 1 for a handled command and 0 for an unknown number. Numbers 5 to 9 have no button and
// count as handled without doing anything.
int geoposition_command(vcommand *cmd, vobject *) {
    const int n = vcommandGetSelector(cmd);
    if (n == 0) {
        g_ksm_help(nullptr, "GEOPOSITION");
    } else if (n == 1) {
        geoposition_close();
    } else if (n == 2 || n == 3) {
        apply(n == 2);
    } else if (n == 4) {
        // Reset rereads the algorithm and canvas, which drops edits not yet applied.
        geoposition_refresh();
    } else if (n >= 10 && n <= 29) {
        zoom_command(kZoomCodes[n - 10]);
    } else if (n >= 30 && n <= 34) {
        // Command 30 gives mode 1 and command 34 mode 5. The canvas keeps its old mode until
        // apply().
        state.geolink = n - 29;
        state.modified = true;
        if (state.ready)
            fill_fields();
    } else if (n < 5 || n > 9) {
        return 0;
    }
    return 1;
}

// Does nothing until a refresh has found a window to edit, which also covers notifications sent
// while the dialog is being built.
void field_notify(vdialogItem *item, vevent *, int code) {
    if (!state.ready)
        return;
    // The field number that create_dialog() stored as the item's data.
    const int number = static_cast<int>(reinterpret_cast<intptr_t>(vdialogItemGetData(item)));
    if (number < kFirstField || number > kLastField)
        return;
    if (code == vnotifyTEXT_SELECTION || code == vnotifyFOCUS_GAINED) {
        state.editing = number;
    } else if (code == vnotifyCOMMIT) {
        const char *text = field_text(number);
        const int i = number - kFirstField;
        // Committing an untouched field is ignored, so passing through it neither marks the copy
        // as modified nor replaces an exact coordinate with its rounded text. An empty text is
        // always parsed.
        if (!text[0] || !state.has_text[i] || state.texts[i] != text) {
            // Parsing ends by rewriting the fields, which can change the storage that text points
            // to, so it works on a copy cut to 255 characters.
            char copy[256];
            snprintf(copy, sizeof copy, "%s", text);
            geoposition_parse_field(number, copy);
        }
    }
}

vbool close_hook(vwindow *) {
    // geoposition_close() clears this hook before it closes the dialog, so that close cannot come
    // back here.
    geoposition_close();
    return 0;
}

// A change reported from elsewhere replaces the working copy, unapplied edits included.
void geoposition_changed_cb(int, void *) {
    geoposition_refresh();
}

// Turns a point counter-clockwise by the magnitude of the rotation.
Dscoord turned(const Dscoord &p, double rotation) {
    // The rotation goes straight into cos and sin and so is taken in radians. A quarter turn takes
    // (1, 0) to (0, 1).
    const double r = std::fabs(rotation), c = std::cos(r), s = std::sin(r);
    return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}

// Null when the corners are valid for the space, else the warning's comparison and type texts.
bool corners_invalid(const char **comparison, const char **type) {
    // Works on turned copies, so the test is made along the rotated axes while the working corners
    // stay as they are. The two texts are set for the three known types even when the corners are
    // valid, so the return value decides.
    Dscoord a = state.tl, b = state.br;
    if (state.space->rotation != 0) {
        a = turned(a, state.space->rotation);
        b = turned(b, state.space->rotation);
    }
    switch (state.space->coordinate_type) {
    case CoordSys_RAW:
        *comparison = ">=", *type = "RAW";
        // Raw y grows downwards, so top-left has the smaller y; in the two cases below it has the
        // larger. Corners (500, 200) and (900, 100) are valid there but not here. Equal
        // coordinates fail, and so does a NaN, since the test is a negated comparison.
        return !(a.x < b.x && a.y < b.y);
    case CoordSys_EN:
        *comparison = "<=", *type = "UTM";
        return !(a.x < b.x && a.y > b.y);
    case CoordSys_LL:
        *comparison = "<=", *type = "LatLong";
        return !(a.x < b.x && a.y > b.y);
    default:
        return false;
    }
}

bool finite(const Dscoord &p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Order matters: take in pending typing, check the corners, then write the geolink mode, the
// extents and the window size, and last reread everything. Nothing has been written to the window
// when the check fails.
void apply(bool close_after) {
    // The buttons can be used while a field still holds uncommitted typing, which is parsed here
    // first. An empty field is ignored, unlike on a commit.
    if (state.ready && state.editing) {
        const int i = state.editing - kFirstField;
        const char *text = field_text(state.editing);
        if (text[0] && state.has_text[i] && state.texts[i] != text) {
            char copy[256];
            snprintf(copy, sizeof copy, "%s", text);
            geoposition_parse_field(state.editing, copy);
        }
    }
    DestStruct *dest = current_dest;
    Algorithm *a = dest ? dest->algorithm : nullptr;
    CanvasStruct *c = dest ? dest->canvas : nullptr;
    if (!a || !c || !state.modified) {
        if (close_after)
            geoposition_close();
        return;
    }
    // An exact comparison works because a refresh copies these values unchanged; any difference
    // comes from an edit.
    const bool moved = state.tl.x != a->TopLeftCorner.x || state.tl.y != a->TopLeftCorner.y ||
                       state.br.x != a->BottomRightCorner.x || state.br.y != a->BottomRightCorner.y;
    if (moved) {
        const char *comparison = nullptr, *type = nullptr;
        if (state.space && corners_invalid(&comparison, &type)) {
            g_pop_warning(nullptr,
                          "Extents Warning: New Topleft extents %s Bottomright extents.  This is "
                          "invalid for a %s coordinate system.  Algorithm extents have NOT been "
                          "updated.",
                          comparison, type);
            // Leaves before the geolink mode and window size are written too, and keeps the dialog
            // open even for "ok", so the user can correct the corners.
            return;
        }
    }
    bool changed = false;
    // Mode 0 counts as 1, in line with the toggles.
    const int link = state.geolink == 0 ? 1 : state.geolink;
    if (link != canvas_get_geolink_mode(c)) {
        canvas_set_geolink_mode(c, link);
        dest_update_title(dest);
        rwl_window_changed(dest);
        canvas_update_scrollbars(c);
    }
    // Nothing that is not a number is written into the algorithm.
    if (moved && finite(state.tl) && finite(state.br)) {
        // Must come before the assignments, while the algorithm still holds the old corners.
        if (c->roam_view)
            KSMroam_put_zoom_history(c->roam_view);
        a->TopLeftCorner = state.tl;
        a->BottomRightCorner = state.br;
        changed = true;
    }
    if (changed)
        canvas_rethink_alg(c);
    if (state.width != c->width || state.height != c->height) {
        canvas_set_window_size(c, c->window_x, c->window_y, c->canvas_x, c->canvas_y, state.width,
                               state.height);
        // Reads back the size the canvas really has, which need not be the one asked for.
        state.width = c->width;
        state.height = c->height;
        if (c->view_mode == 0)
            alg_fit_extents_to_canvas(c, a);
    }
    if (changed) {
        // This dialog listens for the same change. A refresh from here is harmless, since the
        // edits are already in the algorithm and canvas.
        notify_change(CHANGE_EXTENTS, nullptr);
        if (c->view_mode == 0)
            canvas_fit_size_to_alg(c, a);
    }
    // Picks up whatever the fitting above altered and clears the modified and editing marks.
    geoposition_refresh();
    if (close_after)
        geoposition_close();
}

const g_command_entry *command_table() {
    // Built on the first call and kept for the life of the program, so the entries handed to the
    // dialog stay valid.
    static const g_command_table table(kCommandNames, kCommandCount);
    return table.entries();
}

// Returns false after a warning if the resource has no such dialog. Missing field items are
// tolerated.
bool create_dialog() {
    GeopositionDialog *gd =
        GeopositionDialog::adopt(g_dialog_plus("geoposition_dialog", __FILE__, __LINE__));
    if (!gd) {
        g_pop_warning(nullptr, "%s", "Error obtaining Geoposition dialog from resource file");
        return false;
    }
    vdialog *dialog = gd->dialog;
    g_set_icon(dialog, "Geoposition", 0);
    // No command in the table belongs to this button, so it is taken out of use.
    if (vdialogItem *fit = g_item_recurse_plus(dialog, "fit_window", __FILE__, __LINE__)) {
        vdialogItemDisable(fit);
        vdialogItemHide(fit);
    }
    for (int m = 0; m < 5; m++)
        gd->geolink_toggles[m] = g_item_as<vtoggle>(dialog, kGeolinkNames[m]);
    g_create_dialog_command_space(dialog, command_table(), &geoposition_command);
    for (int i = 0; i < kFieldCount; i++) {
        vdialogItem *item = g_item_recurse_plus(dialog, kFieldNames[i], __FILE__, __LINE__);
        gd->items[i] = item;
        // The texts outlast a dialog; clearing the marks makes the first fill write into the new
        // items even where the text is the same.
        state.has_text[i] = false;
        if (item) {
            vdialogItemSetData(item, reinterpret_cast<void *>(intptr_t(i + kFirstField)));
            vdialogItemSetNotify(item, &field_notify);
        }
    }
    return true;
}

} // namespace

// Hands out the corners as edited, whether or not they have been applied.
void geoposition_working_corners(Dscoord *top_left, Dscoord *bottom_right) {
    *top_left = state.tl;
    *bottom_right = state.br;
}

vdialog *geoposition_dialog() {
    return GeopositionDialog::the_dialog();
}

void geoposition_cb(vobject *) {
    if (!GeopositionDialog::the()) {
        // With ready false, field_notify() ignores anything the items send while they are being
        // set up; the refresh at the end turns it on.
        state.ready = state.modified = false;
        if (!create_dialog())
            return;
    }
    vdialog *dialog = GeopositionDialog::the_dialog();
    vdialogOpen(dialog);
    g_set_title_icon(dialog);
    vwindowRaise(dialog);
    // The hook and the change callback are set at each opening because geoposition_close() takes
    // them back.
    vwindowSetCloseHook(dialog, &close_hook);
    notify_register(CHANGE_DATASET | CHANGE_EXTENTS | CHANGE_VIEW | CHANGE_WINDOW_SIZE |
                        CHANGE_WINDOW,
                    &geoposition_changed_cb);
    geoposition_refresh();
}

// Undoes what geoposition_cb() set up, before the dialog closes. Edits not applied are not written
// anywhere.
void geoposition_close() {
    vdialog *dialog = GeopositionDialog::the_dialog();
    if (!dialog)
        return;
    vwindowSetCloseHook(dialog, nullptr);
    notify_register(0, &geoposition_changed_cb);
    vdialogClose(dialog);
}

void geoposition_refresh() {
    DestStruct *dest = current_dest;
    Algorithm *a = dest ? dest->algorithm : nullptr;
    // Needs an algorithm, a canvas and a current layer. Otherwise the fields keep their old
    // contents, and edits are ignored until a later refresh succeeds.
    state.ready = a && dest->canvas && a->current_layer;
    if (!state.ready)
        return;
    const Stream *layer = a->current_layer;
    // A layer that is turned off gives way to the first active one. If there is none, the dataset
    // is null and just the width and height can be edited.
    if (layer->TurnedOff)
        layer = first_active_stream_in_alg(a);
    state.dataset = layer ? layer->dshdr : nullptr;
    state.no_dataset = state.dataset == nullptr;
    state.modified = false;
    state.editing = 0;
    state.tl = a->TopLeftCorner;
    state.br = a->BottomRightCorner;
    state.centre = {state.tl.x - (state.tl.x - state.br.x) / 2,
                    state.tl.y - (state.tl.y - state.br.y) / 2, state.tl.z};
    state.geolink = canvas_get_geolink_mode(dest->canvas);
    // Points into the algorithm rather than copying, so it is good only as long as that algorithm
    // exists.
    state.space = &a->coordspace;
    state.width = dest->canvas->width;
    state.height = dest->canvas->height;
    fill_fields();
}

// Changes the working copy, never the window, and then refills all the fields.
void geoposition_parse_field(int number, const char *text) {
    if (number < kFirstField || number > kLastField || !state.ready)
        return;
    // The fields from 37 on need a dataset to convert against.
    if (state.no_dataset && number != 35 && number != 36)
        return;
    state.has_text[number - kFirstField] = false;
    state.modified = true;
    if (number == 35 || number == 36) {
        long v = strtol(text, nullptr, 10);
        const DeviceStruct *d = current_device;
        const long screen = d ? (number == 35 ? d->screen_width : d->screen_height) : 0;
        // With a screen of 1000, 50 becomes 128, 2000 is kept and 2001 becomes 1000. Text without
        // a number reads as 0 and so gives 128. With no device there is no upper limit.
        if (v < 128)
            v = 128;
        else if (screen > 0 && v > 2 * screen)
            v = screen;
        (number == 35 ? state.width : state.height) = static_cast<int>(v);
    } else if (number == 37) {
        // The reverse of the cells per pixel in fill_fields(): the top-left corner stays and the
        // other moves. From cell 100, a width of 400 at 2 cells per pixel puts the right edge at
        // 900. Zero, negative and non-finite values change nothing.
        const double v = strtod(text, nullptr);
        double x1, y1;
        // A local point, so a failed conversion leaves state.br untouched.
        Dscoord br{};
        if (v > 0 && std::isfinite(v) &&
            cvt_any_coord_to_cell(state.space, &state.tl, state.dataset, &x1, &y1) == 0 &&
            cvt_cell_to_any_coord(state.dataset, x1 + state.width * v, y1 + state.height * v,
                                  state.space, &br) == 0 &&
            finite(br)) {
            state.br = br;
            state.centre = {state.tl.x - (state.tl.x - state.br.x) / 2,
                            state.tl.y - (state.tl.y - state.br.y) / 2, state.centre.z};
        }
    } else {
        // Unparsable texts leave the working copy as it was.
        const Dscoord tl = state.tl, br = state.br, centre = state.centre;
        // parse_group_field() writes straight into the working copy and strtod accepts "inf" and
        // "nan", so all three points are checked afterwards and restored together.
        if (parse_group_field(number, text) != 0 || !finite(state.tl) || !finite(state.br) ||
            !finite(state.centre)) {
            state.tl = tl;
            state.br = br;
            state.centre = centre;
        }
    }
    // Runs after a refused text as well, which puts the last good value back into the field.
    fill_fields();
}
