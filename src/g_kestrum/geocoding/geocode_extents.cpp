// The output extents dialog of the geocoding wizard: maximum, optimum or custom corners, typed as
// eastings/northings or latitude/longitude, or taken from the current image window.
#include "geocode_rectify.h"
#include "geocodetool.h"

#include "records.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/coord_strings.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/warp_extents.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"
#include "rovuzu/rovuzu.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <tuple>

namespace {

// The dialog's object, kept by the dialog: its items and the corners it shows.
struct OutputExtentsInfo : g_single_dialog<OutputExtentsInfo> {
    using g_single_dialog::g_single_dialog;
    // Working copies of the corners, kept as eastings and northings even when the output space is
    // latitude/longitude. They reach the warp control when OK is pressed.
    Dscoord top_left{};
    Dscoord bottom_right{};
    vcontainer *extents_choice = nullptr;
    // Holds the corner fields, and is enabled while the custom choice is on.
    vcontainer *custom_container = nullptr;
    vdialogItem *east_label = nullptr, *north_label = nullptr, *long_label = nullptr,
                *lat_label = nullptr;
    vtextitem *east_tl = nullptr, *east_br = nullptr, *north_tl = nullptr, *north_br = nullptr,
              *latt_tl = nullptr, *latt_br = nullptr, *long_tl = nullptr, *long_br = nullptr;
    vbutton *ok = nullptr, *cancel = nullptr, *from_window_button = nullptr;
    // The index carries the meaning: 0 maximum, 1 optimum, 2 custom.
    vtoggle *members[3] = {};
};

OutputExtentsInfo *record_of_dialog() {
    return OutputExtentsInfo::the();
}

// Null when there is no wizard, no header or no warp control. A non-null result therefore proves
// that geocode_info and its header are set, which the choice notify relies on.
WarpControl *warp_of_input() {
    GeocodeToolInfo *info = geocode_info;
    return info && info->header ? info->header->rasterinfo.warp_control : nullptr;
}

// A pointer to the space itself, not a copy, so callers copy it before changing its type.
CoordSpace *output_space() {
    return geocode_info ? geocode_output_cspace(geocode_info->header) : nullptr;
}

void set_text(vtextitem *t, const char *text) {
    if (t)
        vtextitemSetText(t, text ? text : "");
}

// Rewrites all the corner texts from the two stored corners. The notifies change the corners and
// then call this, so the projected and the geographic fields always describe the same points.
void geocode_extents_show() {
    OutputExtentsInfo *x = record_of_dialog();
    CoordSpace *s = output_space();
    if (!x || !s)
        return;
    // A plain member copy that shares its strings with the output space, so it must not be
    // released. Its purpose is to carry a different coordinate type: the corners are held as
    // eastings and northings, and an LL type would make the converters misread them.
    CoordSpace en = *s;
    if (en.coordinate_type == CoordSys_LL)
        en.coordinate_type = CoordSys_EN;
    // Raw coordinates are plain numbers, so they are printed with two decimals and not through the
    // converter: 1234.567 shows as 1234.57.
    if (s->coordinate_type == CoordSys_RAW) {
        vdialogItemSetTitle(x->east_label, "Meters X:");
        vdialogItemSetTitle(x->north_label, "Meters Y:");
        char text[64];
        const double v[4] = {x->top_left.x, x->top_left.y, x->bottom_right.x, x->bottom_right.y};
        vtextitem *t[4] = {x->east_tl, x->north_tl, x->east_br, x->north_br};
        for (int i = 0; i < 4; ++i) {
            std::snprintf(text, sizeof text, "%.2f", v[i]);
            set_text(t[i], text);
        }
    } else {
        vdialogItemSetTitle(x->east_label, "Eastings:");
        vdialogItemSetTitle(x->north_label, "Northings:");
        for (auto [p, e, n] : {std::tuple{&x->top_left, x->east_tl, x->north_tl},
                               std::tuple{&x->bottom_right, x->east_br, x->north_br}}) {
            // The converter hands back strings that this code must free. Starting from null means
            // that a conversion that yields nothing clears the text.
            char *east = nullptr, *north = nullptr;
            KSS_coords_to_en_strings(&east, &north, p, nullptr, &en);
            set_text(e, east);
            set_text(n, north);
            safe_free(east);
            safe_free(north);
        }
    }
    // The same corners once more, as latitude and longitude. This also runs for a raw space, where
    // the opening code has disabled these four fields.
    for (auto [p, la, lo] : {std::tuple{&x->top_left, x->latt_tl, x->long_tl},
                             std::tuple{&x->bottom_right, x->latt_br, x->long_br}}) {
        char *lat = nullptr, *lon = nullptr;
        KSS_coords_to_ll_strings(&lat, &lon, p, nullptr, &en);
        set_text(la, lat);
        set_text(lo, lon);
        safe_free(lat);
        safe_free(lon);
    }
}

// Reads the toggles instead of its arguments, so the opening code can call it with nulls to bring
// the dialog into line with the current choice.
void geocode_extents_choice_notify(vdialogItem *, vevent *, int) {
    OutputExtentsInfo *x = record_of_dialog();
    WarpControl *w = warp_of_input();
    if (!x || !w)
        return;
    vdialog *dialog = x->dialog;
    // The dialog is blocked while the extents are computed. There is no return between here and
    // the unblock below; one added later would leave the dialog blocked.
    vwindowBlock(dialog);
    geocode_info->dirty = true;
    // Maximum is the result when no toggle is on.
    int member = 0;
    for (int i = 0; i < 3; ++i)
        if (x->members[i] && vtoggleGetValue(x->members[i]))
            member = i;
    if (member == 2) {
        // The corners are left alone, so custom editing starts from whatever was shown last, such
        // as the maximum extents.
        w->ExtentsUsed = Extents_Custom;
        g_item_set_enabled(x->custom_container, true);
    } else {
        w->ExtentsUsed = member == 1 ? Extents_Optimum : Extents_Maximum;
        g_item_set_enabled(x->custom_container, false);
        // The second argument is true for maximum and false for optimum. The results go into the
        // dialog's corners, not into the warp control.
        KSMrect_get_default_nonLL_extents(geocode_info->header, member == 0, &x->top_left.x,
                                          &x->top_left.y, &x->bottom_right.x, &x->bottom_right.y);
        geocode_extents_show();
    }
    vwindowUnblock(dialog);
}

// Acts on committed text alone, not on each keystroke. An easting or northing changes one number,
// while a latitude or longitude needs its partner, since the two are converted as a pair.
void geocode_extents_text_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT)
        return;
    OutputExtentsInfo *x = record_of_dialog();
    CoordSpace *s = output_space();
    if (!x || !s)
        return;
    auto *t = static_cast<vtextitem *>(item);
    const std::string text = vtextitemGetText(t);
    const bool en_text = t == x->east_tl || t == x->east_br || t == x->north_tl || t == x->north_br;
    double sign = 1.0;
    // In a GEODETIC projection the eastings and northings are degrees and may end in a hemisphere
    // letter. W and S make the value negative: 33.5S is read by atof as 33.5 and stored as -33.5,
    // while 115.2E stays 115.2. The empty test protects the call to back().
    if (s->projection && strcasecmp(s->projection, "GEODETIC") == 0 && en_text && !text.empty() &&
        std::strchr("WwSs", text.back()))
        sign = -1.0;
    if (en_text) {
        // atof stops at the first character that is not part of a number, so the trailing letter
        // does no harm. Text with no number at all gives 0.
        const double v = std::atof(text.c_str()) * sign;
        if (t == x->east_tl)
            x->top_left.x = v;
        else if (t == x->north_tl)
            x->top_left.y = v;
        else if (t == x->east_br)
            x->bottom_right.x = v;
        else
            x->bottom_right.y = v;
    } else {
        // Finds the corner from the field that changed, then reads both of that corner's texts.
        const bool tl = t == x->latt_tl || t == x->long_tl;
        Dscoord *corner = tl ? &x->top_left : &x->bottom_right;
        const std::string lat = vtextitemGetText(tl ? x->latt_tl : x->latt_br);
        const std::string lon = vtextitemGetText(tl ? x->long_tl : x->long_br);
        // Works on a copy, so a text that cannot be read leaves the stored corner untouched, and
        // the redraw at the end puts the old values back.
        Dscoord p = *corner;
        CoordSpace en = *s;
        if (en.coordinate_type == CoordSys_LL)
            en.coordinate_type = CoordSys_EN;
        DatasetHeader *scratch = nullptr;
        ea_dshdr(&scratch);
        // The pair is read in the space's own form; an LL space keeps its corners as its
        // eastings/northings form.
        if (KSS_ll_strings_to_coords(lat.c_str(), lon.c_str(), &p, nullptr, s, 1) == 0) {
            // For an LL space the pair has been read in LL form, and is brought back to the form
            // in which the corners are kept. Without this step the next redraw would take degrees
            // for eastings.
            if (s->coordinate_type == CoordSys_LL) {
                Dscoord q{};
                if (cvt_coord_to_coord(s, &p, &en, &q) == 0)
                    p = q;
            }
            corner->x = p.x;
            corner->y = p.y;
        }
        if (scratch)
            ef_dshdr(scratch);
    }
    // Also runs when nothing was accepted. The user's text is replaced by the stored value in
    // standard form, and the other pair of fields follows.
    geocode_extents_show();
}

// The extents of the window's algorithm (none: no window is open).
void from_window(OutputExtentsInfo *x, const DestStruct *window) {
    vdialog *dialog = x->dialog;
    if (!window || !window->algorithm) {
        g_pop_warning(dialog, "There are no image windows open.");
        return;
    }
    // From here on the window has an algorithm; its corners and coordinate space describe what the
    // window shows.
    const Algorithm *a = window->algorithm;
    CoordSpace *s = output_space();
    DatasetHeader *h = geocode_info->header;
    const char *desc = a->Description ? a->Description : "";
    // These windows show the scan before correction, so their corners are not in the output space.
    // Each corner is turned into a cell of the input image and then, through the warp, into an
    // approximate output coordinate.
    if (std::strcmp(desc, "UNCORRECTED GCP ZOOM") == 0 ||
        std::strcmp(desc, "UNCORRECTED GCP") == 0) {
        Dscoord corners[2] = {a->TopLeftCorner, a->BottomRightCorner};
        Dscoord out[2] = {};
        for (int i = 0; i < 2; ++i) {
            Dscoord cell{};
            if (cvt_any_coord_to_cell(&a->coordspace, &corners[i], h, &cell.x, &cell.y) != 0 ||
                KSMrect_cvt_cell_to_nonLL_coord_approx(h, &cell, &out[i]) != 0) {
                // Nothing has been stored yet at this point: the results are collected in out, so
                // a failure on the second corner does not leave a half-changed pair.
                g_pop_warning(dialog, "%s", KSS_error_text());
                return;
            }
        }
        x->top_left.x = out[0].x;
        x->top_left.y = out[0].y;
        x->bottom_right.x = out[1].x;
        x->bottom_right.y = out[1].y;
    } else {
        // Another window's corners are copied without conversion, so its space has to be
        // compatible with the output space. A missing output space is refused as well.
        if (!s || check_2_regs(&a->coordspace, s, 1) != 0) {
            g_pop_warning(dialog, "The current window is not in a compatible coordinate system.");
            return;
        }
        x->top_left.x = a->TopLeftCorner.x;
        x->top_left.y = a->TopLeftCorner.y;
        x->bottom_right.x = a->BottomRightCorner.x;
        x->bottom_right.y = a->BottomRightCorner.y;
    }
    geocode_extents_show();
}

void geocode_extents_button_notify(vdialogItem *item, vevent *, int) {
    OutputExtentsInfo *x = record_of_dialog();
    WarpControl *w = warp_of_input();
    if (!x)
        return;
    if (item == x->ok) {
        if (geocode_info)
            geocode_info->dirty = true;
        // Closing does not end the record, which belongs to the dialog; the corners are still read
        // from x below.
        vdialogClose(x->dialog);
        if (w) {
            // Only here do the dialog's corners become the rectification's extents. Just x and y
            // are copied.
            w->extents.TopLeftCorner.x = x->top_left.x;
            w->extents.TopLeftCorner.y = x->top_left.y;
            w->extents.BottomRightCorner.x = x->bottom_right.x;
            w->extents.BottomRightCorner.y = x->bottom_right.y;
        }
        // Comes after the extents are stored, so that the size is worked out from the new corners.
        geocode_rectify_size_update();
    } else if (item == x->cancel) {
        // The working corners are simply dropped, because the next opening loads them again from
        // the warp control.
        vdialogClose(x->dialog);
    } else if (item == x->from_window_button && w) {
        from_window(x, app_current_window());
    }
}

// Loads the dialog from the warp control and shows it. The order matters: corners first, then the
// toggles, then the choice notify, which reads the toggles and may replace the corners.
void geocode_rectify_edit_extents_notify(vdialogItem *, vevent *, int) {
    OutputExtentsInfo *x = record_of_dialog();
    WarpControl *w = warp_of_input();
    CoordSpace *s = output_space();
    if (!x || !w || !s)
        return;
    // Without usable extents there would be nothing sensible to show, so the user gets the notice
    // and the dialog stays shut.
    if (geocode_extents_unset(w, s)) {
        geocode_extents_unset_notice();
        return;
    }
    vdialog *dialog = x->dialog;
    vwindowPlace(dialog, geocode_get_dialog(), 6, 6);
    g_vdialog_update_size(dialog, vwindowGetRect(dialog));
    x->top_left.x = w->extents.TopLeftCorner.x;
    x->top_left.y = w->extents.TopLeftCorner.y;
    x->bottom_right.x = w->extents.BottomRightCorner.x;
    x->bottom_right.y = w->extents.BottomRightCorner.y;
    geocode_extents_show();
    g_item_set_enabled(x->from_window_button, app_current_window() != nullptr);
    // Optimum extents are offered for the two ortho warps and for no other type.
    const bool ortho = w->WarpType == Warp_Ortho || w->WarpType == Warp_OrthoAdvanced;
    g_item_set_enabled(x->members[1], ortho);
    // An Optimum setting left from an ortho warp falls back to Maximum when the warp type is now
    // another one, and the warp control is corrected too. The index then stays 0.
    int member = 0;
    if (w->ExtentsUsed == Extents_Optimum && ortho)
        member = 1;
    else if (w->ExtentsUsed == Extents_Optimum)
        w->ExtentsUsed = Extents_Maximum;
    else if (w->ExtentsUsed == Extents_Custom)
        member = 2;
    // The toggles are set one by one so that exactly one is on, since the choice notify takes the
    // last one it finds on.
    for (int i = 0; i < 3; ++i)
        if (x->members[i])
            vtoggleSetValue(x->members[i], i == member ? 1 : 0);
    // A raw space has no link to the globe, so latitude and longitude cannot be typed for it.
    const bool raw = s->coordinate_type == CoordSys_RAW;
    for (vdialogItem *i :
         {static_cast<vdialogItem *>(x->latt_tl), static_cast<vdialogItem *>(x->latt_br),
          static_cast<vdialogItem *>(x->long_tl), static_cast<vdialogItem *>(x->long_br),
          x->lat_label, x->long_label})
        g_item_set_enabled(i, !raw);
    // Called by hand to enable or disable the custom fields and, for maximum or optimum, to
    // compute the corners afresh. The corners loaded above therefore survive for the custom choice
    // alone.
    geocode_extents_choice_notify(nullptr, nullptr, 0);
    g_show_raised(dialog);
}

} // namespace

// Unset extents are inside out: the left edge at DBL_MAX and the right at -DBL_MAX. In y the
// direction depends on the space. Northings grow upwards, so an unset top is -DBL_MAX; raw y grows
// downwards, so it is DBL_MAX. One such value among the four is enough, and a null space is
// treated as not raw.
bool geocode_extents_unset(const WarpControl *w, const CoordSpace *s) {
    const Extents &e = w->extents;
    const bool raw = s && s->coordinate_type == CoordSys_RAW;
    return e.TopLeftCorner.x == DBL_MAX || e.BottomRightCorner.x == -DBL_MAX ||
           e.TopLeftCorner.y == (raw ? DBL_MAX : -DBL_MAX) ||
           e.BottomRightCorner.y == (raw ? -DBL_MAX : DBL_MAX);
}

void geocode_extents_unset_notice() {
    g_pop_warning(geocode_get_dialog(),
                  "There was an error determining the output extents of the rectification. This "
                  "is possibly due to bad control points (high rms errors) or bad exterior "
                  "orientation parameters.\n\nPlease correct these values before continuing.");
}

vdialog *geocode_extents_dialog() {
    return OutputExtentsInfo::the_dialog();
}

// Creates the dialog without showing it and connects the wizard's edit button to it. The wizard's
// own dialog must exist already, since the button is looked up there. If creation fails, the
// button is left unconnected.
void geocode_init_extents_dialog() {
    vdialog *dialog = g_dialog_plus("geocode_output_extents", __FILE__, __LINE__);
    if (!dialog) {
        g_pop_warning(geocode_get_dialog(), "Error creating output extents dialog from resources.");
        return;
    }
    if (auto *b = dynamic_cast<vbutton *>(g_item_recurse_plus(
            geocode_get_dialog(), "geocode_rectify_edit_extents", __FILE__, __LINE__)))
        vdialogItemSetNotify(b, &geocode_rectify_edit_extents_notify);
    // Comes before the notifies below are set, since they find their fields through this record.
    OutputExtentsInfo *x = OutputExtentsInfo::adopt(dialog);
    x->ok = g_item_as<vbutton>(dialog, "geocode_extents_ok");
    x->cancel = g_item_as<vbutton>(dialog, "geocode_extents_cancel");
    x->from_window_button = g_item_as<vbutton>(dialog, "geocode_extents_from_zoom");
    for (vbutton *b : {x->ok, x->cancel, x->from_window_button})
        if (b)
            vdialogItemSetNotify(b, &geocode_extents_button_notify);
    x->extents_choice = g_item_as<vcontainer>(dialog, "geocode_extents_exclgrp");
    // The order must match the index meaning used by the choice notify and the opening code.
    const char *members[3] = {"geocode_extents_maximum", "geocode_extents_optimum",
                              "geocode_extents_custom"};
    for (int i = 0; i < 3; ++i) {
        x->members[i] = g_item_as<vtoggle>(dialog, members[i]);
        if (x->members[i])
            vdialogItemSetNotify(x->members[i], &geocode_extents_choice_notify);
    }
    x->custom_container = g_item_as<vcontainer>(dialog, "geocode_extents_custom_cont");
    x->east_label = g_item_as<vdialogItem>(dialog, "grid_extents_eastings_label");
    x->north_label = g_item_as<vdialogItem>(dialog, "grid_extents_northings_label");
    x->long_label = g_item_as<vdialogItem>(dialog, "grid_extents_long_label");
    x->lat_label = g_item_as<vdialogItem>(dialog, "grid_extents_lat_label");
    x->east_tl = g_item_as<vtextitem>(dialog, "geocode_output_extents_east_tl");
    x->east_br = g_item_as<vtextitem>(dialog, "geocode_output_extents_east_br");
    x->north_tl = g_item_as<vtextitem>(dialog, "geocode_output_extents_north_tl");
    x->north_br = g_item_as<vtextitem>(dialog, "geocode_output_extents_north_br");
    x->latt_tl = g_item_as<vtextitem>(dialog, "geocode_output_extents_latt_tl");
    x->latt_br = g_item_as<vtextitem>(dialog, "geocode_output_extents_latt_br");
    x->long_tl = g_item_as<vtextitem>(dialog, "geocode_output_extents_long_tl");
    x->long_br = g_item_as<vtextitem>(dialog, "geocode_output_extents_long_br");
    // One handler serves all eight texts and tells them apart by pointer, so a new text needs a
    // branch there as well as an entry here.
    for (vtextitem *t : {x->east_tl, x->east_br, x->north_tl, x->north_br, x->latt_tl, x->latt_br,
                         x->long_tl, x->long_br})
        if (t)
            vdialogItemSetNotify(t, &geocode_extents_text_notify);
}

void geocode_close_extents_dialog() {
    // An open dialog is closed without storing its corners. One that was never created or is not
    // open is left alone.
    if (vdialog *dialog = OutputExtentsInfo::the_dialog(); dialog && vwindowIsOpen(dialog))
        vdialogClose(dialog);
}
