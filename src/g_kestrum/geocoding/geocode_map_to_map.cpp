// The Map to Map Setup page of the geocoding wizard: the output datum, projection and coordinate
// type of a reprojection, and the approximate transformation's tolerance.
#include "geocodetool.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/choosers.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "rovuzu/rovuzu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The page's items: the input's space (1) and the output's (2).
struct MapToMapPage : GeocodePageObject {
    vdialogItem *start_file = nullptr, *proj1 = nullptr, *datum1 = nullptr, *coord1 = nullptr,
                *tolerance_label = nullptr;
    vtextitem *proj2 = nullptr, *datum2 = nullptr, *tolerance_text = nullptr;
    vbutton *proj_button = nullptr, *datum_button = nullptr;
    voptionmenu *coord2 = nullptr;
    vtoggle *optimize = nullptr;
};

// The handlers and hooks below test the result for null and do nothing with the page's items when
// there is no page object.
MapToMapPage *page() {
    return geocode_page_object<MapToMapPage>(GeoPageMapToMap);
}

// The input whose output names the page's fields show (null: the page has not been shown for the
// input yet, and its empty fields are nothing the person typed).
const DatasetHeader *fields_shown_for = nullptr;

DatasetHeader *input_header() {
    return geocode_info ? geocode_info->header : nullptr;
}

WarpControl *warp_of_input() {
    DatasetHeader *h = input_header();
    return h ? h->rasterinfo.warp_control : nullptr;
}

// The zeroed memory makes a new record's names null, which the code below reads as empty text. The
// record belongs to the warp control once it is stored there.
MapToMapInfo *new_map_info() {
    return static_cast<MapToMapInfo *>(std::calloc(1, sizeof(MapToMapInfo)));
}

// The output space proposed from the input's own: its datum, projection and type, units
// "natural" and no rotation.
void make_from_input(WarpControl *w) {
    // An existing record is kept, so the person's choices survive however often this is called.
    // Callers use it to be sure that the record is there before they read it.
    if (w->map_to_map_info)
        return;
    // The input header is not tested here: callers pass a warp control that came from that same
    // header, so it exists.
    const CoordSpace &in = input_header()->coordspace;
    MapToMapInfo *m = new_map_info();
    // The names are copied, because the output's fields are freed and replaced later and the
    // input's own strings must not be touched by that. A missing name becomes "RAW", which the
    // check hook later refuses.
    m->CoordinateSpace.datum = strsave(in.datum ? in.datum : "RAW");
    m->CoordinateSpace.projection = strsave(in.projection ? in.projection : "RAW");
    m->CoordinateSpace.coordinate_type = in.coordinate_type;
    m->CoordinateSpace.units = strsave("natural");
    m->CoordinateSpace.rotation = 0;
    w->map_to_map_info = m;
}

// Any type other than RAW and latitude/longitude is shown as eastings and northings.
const char *type_text(int type) {
    return type == CoordSys_RAW  ? "RAW"
           : type == CoordSys_LL ? "Latitude/Longitude"
                                 : "Eastings/Northings";
}

// Copies the toggle into the tool's settings and enables the tolerance field and its label to
// match. The enter hook calls it too, with a null event, so it must not rely on the event; a
// missing toggle counts as off.
void geocode_maptomap_optimize_notify(vdialogItem *, vevent *, int) {
    MapToMapPage *mp = page();
    if (!mp)
        return;
    GeocodeToolInfo *info = geocode_info;
    if (!info)
        return;
    info->dirty = true;
    info->map_use_tolerance = mp->optimize && vtoggleGetValue(mp->optimize) != 0;
    g_item_set_enabled(mp->tolerance_text, info->map_use_tolerance);
    g_item_set_enabled(mp->tolerance_label, info->map_use_tolerance);
}

void geocode_maptomap_coord_notify(vdialogItem *, vevent *, int) {
    MapToMapPage *mp = page();
    if (!mp)
        return;
    WarpControl *w = warp_of_input();
    if (!w)
        return;
    // No test is needed for the tool info: a warp control was found through it just above.
    geocode_info->dirty = true;
    make_from_input(w);
    // Entry 1 is latitude/longitude and entry 0 eastings and northings, in the order in which the
    // menu is built at set-up.
    w->map_to_map_info->CoordinateSpace.coordinate_type =
        voptionmenuGetSelection(mp->coord2) == 1 ? CoordSys_LL : CoordSys_EN;
}

// Shared by the two choosers and the typed fields: stores the name in the output space and shows
// it in the page's field. The name must not point into the field being replaced, because the old
// string is freed before the new one is copied.
void set_output_name(bool projection, const char *name) {
    MapToMapPage *mp = page();
    if (!mp)
        return;
    if (geocode_info)
        geocode_info->dirty = true;
    WarpControl *w = warp_of_input();
    if (!w || !name)
        return;
    if (!w->map_to_map_info)
        w->map_to_map_info = new_map_info();
    char *&field = projection ? w->map_to_map_info->CoordinateSpace.projection
                              : w->map_to_map_info->CoordinateSpace.datum;
    safe_free(field);
    field = strsave(name);
    if (vtextitem *t = projection ? mp->proj2 : mp->datum2)
        vtextitemSetText(t, name);
}

int geocode_maptomap_proj_chosen(vdialog *, const char *projection) {
    set_output_name(true, projection);
    return 1;
}

// The datum string is handed over to this callback, which frees it after set_output_name has made
// its own copy. The projection string above is const and is not freed.
int geocode_maptomap_datum_chosen(vdialog *, char *datum) {
    set_output_name(false, datum);
    safe_free(datum);
    return 1;
}

void geocode_maptomap_button_notify(vdialogItem *item, vevent *, int) {
    MapToMapPage *mp = page();
    if (!mp)
        return;
    if (item == mp->proj_button)
        g_select_proj(geocode_get_dialog(), &geocode_maptomap_proj_chosen);
    else if (item == mp->datum_button)
        g_select_datum(geocode_get_dialog(), &geocode_maptomap_datum_chosen);
}

// Any notification marks the settings as changed, but the number is read only on a commit, so
// half-typed values are not taken.
void geocode_maptomap_tolerance_notify(vdialogItem *item, vevent *, int code, void *) {
    GeocodeToolInfo *info = geocode_info;
    if (!info)
        return;
    info->dirty = true;
    if (code != vnotifyCOMMIT)
        return;
    vexFrame([&] {
        auto *t = static_cast<vtextitem *>(item);
        float v = static_cast<float>(vtextitemGetTextAsFloat(t));
        // Both ends of the range are allowed: 0 and 100 are kept. A value outside it, such as 150,
        // is replaced by 5, and the field is rewritten as "5.0000" so that it shows the tolerance
        // in use.
        if (v < 0.0f || v > 100.0f) {
            v = 5.0f;
            char text[32];
            std::snprintf(text, sizeof text, "%.4f", static_cast<double>(v));
            vtextitemSetText(t, text);
        }
        info->map_tolerance = v;
    });
}

// The output datum or projection typed into its field (Return or leaving it) counts as one
// chosen from the list; a name the library does not know is refused and the field shows the
// name in force again.
void take_typed_name(vtextitem *t) {
    MapToMapPage *mp = page();
    if (!mp)
        return;
    WarpControl *w = warp_of_input();
    if (!t || !w)
        return;
    std::string typed = vtextitemGetText(t);
    // Blanks and tabs are cut from both ends: " NAD27 " gives b = 1 and e = 5, so five characters
    // are kept from position 1. Text of blanks alone has no first position and becomes an empty
    // string.
    const size_t b = typed.find_first_not_of(" \t"), e = typed.find_last_not_of(" \t");
    typed = b == std::string::npos ? std::string() : typed.substr(b, e - b + 1);
    make_from_input(w);
    const CoordSpace &out = w->map_to_map_info->CoordinateSpace;
    const bool projection = t == mp->proj2;
    // Points into the record's own string, which set_output_name frees, so it must not be used
    // after that call.
    const char *now = projection ? out.projection : out.datum;
    // An unchanged name returns before the validity test. Leaving the field untouched therefore
    // neither marks the settings as changed nor brings a warning about a name already in force,
    // such as "RAW".
    if (typed == (now ? now : ""))
        return;
    // The library tests a datum and projection as a pair, so the typed name is joined with the
    // other one now in force. With datum "NAD27" in force, a typed "NUTM11" is tested as NAD27
    // with NUTM11.
    const std::string datum = projection ? (out.datum ? out.datum : "") : typed;
    const std::string proj = projection ? typed : (out.projection ? out.projection : "");
    if (typed.empty() || !coordspace_valid(datum.c_str(), proj.c_str(), "natural")) {
        g_pop_warning(geocode_get_dialog(), "Unknown %s: %s", projection ? "projection" : "datum",
                      typed.c_str());
        vtextitemSetText(t, now ? now : "");
        return;
    }
    set_output_name(projection, typed.c_str());
}

void geocode_maptomap_name_notify(vdialogItem *item, vevent *, int code) {
    // A commit counts only while the fields show the current input's names; otherwise text left
    // from another input, or an empty field, would be taken as a choice for this one.
    if (code == vnotifyCOMMIT && fields_shown_for == input_header())
        take_typed_name(dynamic_cast<vtextitem *>(item));
}

// Enter hook. It makes sure that an output space exists, fills the output fields from it, and
// shows the input's space beside it for comparison.
int geocode_update_maptomap_page(int, int) {
    MapToMapPage *mp = page();
    if (!mp)
        return 0;
    WarpControl *w = warp_of_input();
    if (!w)
        return 0;
    make_from_input(w);
    const CoordSpace &out = w->map_to_map_info->CoordinateSpace;
    if (mp->datum2)
        vtextitemSetText(mp->datum2, out.datum ? out.datum : "");
    if (mp->proj2)
        vtextitemSetText(mp->proj2, out.projection ? out.projection : "");
    if (mp->coord2)
        voptionmenuSetSelection(mp->coord2, out.coordinate_type == CoordSys_LL ? 1 : 0);
    // Set only after the output fields hold this input's names, since from here on the text in
    // them is accepted as the person's own.
    fields_shown_for = input_header();
    const CoordSpace &in = input_header()->coordspace;
    g_item_set_label(mp->proj1, in.projection);
    g_item_set_label(mp->datum1, in.datum);
    g_item_set_label(mp->coord1, type_text(in.coordinate_type));
    g_item_set_label(mp->start_file, geocode_info->input_file);
    // Run by hand so that the setting and the enabled state of the tolerance items agree with the
    // toggle, even if the person never clicks it.
    geocode_maptomap_optimize_notify(mp->optimize, nullptr, 0);
    if (mp->tolerance_text)
        g_text_force_float_with_precision(mp->tolerance_text, geocode_info->map_tolerance, 4,
                                          &geocode_maptomap_tolerance_notify, nullptr);
    return 0;
}

// Check hook: 0 lets the wizard go on, 16 holds it after a message. It takes in typed text first,
// then tests whether the input's space can be converted to the output's.
int geocode_check_maptomap_page(int, int) {
    vdialog *d = geocode_get_dialog();
    WarpControl *w = warp_of_input();
    if (!w) {
        g_pop_warning(d, "MapToMap Page: There is no warp control information in the dataset "
                         "header.");
        return 16;
    }
    // Text typed but not yet committed is taken now. The datum goes first, so the projection is
    // tested against the new datum. A refused name brings its own warning, and the check then goes
    // on with the name that was in force.
    if (MapToMapPage *mp = page(); mp && fields_shown_for == input_header()) {
        take_typed_name(mp->datum2);
        take_typed_name(mp->proj2);
    }
    // The record may still be missing here, because the block above is skipped when the page has
    // not been shown for this input.
    make_from_input(w);
    CoordSpace &out = w->map_to_map_info->CoordinateSpace;
    // Worked out after the names are final and before the conversion tests, which are handed this
    // same output space.
    out.unit_factor = get_meter_factor_from_datum_proj(out.datum, out.projection, out.units);
    const DatasetHeader *h = input_header();
    const CoordSpace &in = h->coordspace;
    const char *no_mapping = "There currently is no mapping between the input coordinate system "
                             "and the output coordinate system.\nPlease try selecting another "
                             "output datum and/or projection.";
    // A result of 0 from the comparison is not enough by itself: cell (0, 0) is also converted as
    // a trial, and the page passes only if that returns 0 as well.
    if (check_2_regs(&in, &out, 0) == 0) {
        Dscoord p{};
        if (cvt_cell_to_any_coord(h, 0.0, 0.0, &out, &p) == 0)
            return 0;
        g_pop_warning(d, "%s", no_mapping);
        return 16;
    }
    // A null name does not count as RAW.
    auto raw = [](const char *s) { return s && std::strcmp(s, "RAW") == 0; };
    // The input is tested before the output. An input in RAW also gets a proposed output in RAW,
    // and blaming the output would send the person to change a choice that cannot help.
    if (raw(in.projection) || raw(in.datum))
        g_pop_warning(d, "You cannot reproject a dataset that has a \"RAW\" datum or projection.");
    else if (raw(out.projection) || raw(out.datum) || out.coordinate_type == CoordSys_RAW)
        g_pop_warning(d, "You cannot reproject a map to a RAW coordinate space, datum or "
                         "projection.\nPlease choose another set of output coordinate space "
                         "parameters.");
    else
        g_pop_warning(d, "%s", no_mapping);
    return 16;
}

int geocode_leave_maptomap_page(int, int) {
    return 0;
}

} // namespace

// Finds the items, builds the coordinate type menu, attaches the handlers and sets the page's
// hooks. Values from the input are filled in later, by the enter hook.
void geocode_init_maptomap_page() {
    MapToMapPage *mp = geocode_set_page_object(GeoPageMapToMap, std::make_unique<MapToMapPage>());
    if (!mp)
        return;
    vdialog *d = geocode_get_dialog();
    mp->start_file = g_item_as<vdialogItem>(d, "geocode_start_file");
    mp->proj1 = g_item_as<vdialogItem>(d, "geocode_maptomap_proj1");
    mp->datum1 = g_item_as<vdialogItem>(d, "geocode_maptomap_datum1");
    mp->coord1 = g_item_as<vdialogItem>(d, "geocode_maptomap_coord1");
    mp->proj2 = g_item_as<vtextitem>(d, "geocode_maptomap_proj2");
    mp->datum2 = g_item_as<vtextitem>(d, "geocode_maptomap_datum2");
    mp->proj_button = g_item_as<vbutton>(d, "geocode_maptomap_proj_button");
    mp->datum_button = g_item_as<vbutton>(d, "geocode_maptomap_datum_button");
    mp->coord2 = g_item_as<voptionmenu>(d, "geocode_maptomap_coord2");
    mp->optimize = g_item_as<vtoggle>(d, "geocode_maptomap_optimize");
    mp->tolerance_text = g_item_as<vtextitem>(d, "geocode_maptomap_tolerance");
    mp->tolerance_label = g_item_as<vdialogItem>(d, "geocode_maptomap_tolerance_label");
    if (mp->coord2) {
        vmenu *m = vmenuCreate();
        // The order of the two entries is relied on wherever the selection is read or set: 0 for
        // eastings and northings, 1 for latitude/longitude.
        vmenuAppendItem(m, vmenuItemCreate("Eastings/Northings"));
        vmenuAppendItem(m, vmenuItemCreate("Latitude/Longitude"));
        voptionmenuSetMenu(mp->coord2, m);
        voptionmenuSetSelection(mp->coord2, 0);
        vdialogItemSetNotify(mp->coord2, &geocode_maptomap_coord_notify);
    }
    for (vtextitem *t : {mp->proj2, mp->datum2})
        if (t)
            vdialogItemSetNotify(t, &geocode_maptomap_name_notify);
    if (mp->optimize) {
        // Switched on before its handler is attached, so this starting value reaches the tool's
        // settings only when the enter hook runs the handler.
        vtoggleSetValue(mp->optimize, 1);
        vdialogItemSetNotify(mp->optimize, &geocode_maptomap_optimize_notify);
    }
    for (vbutton *b : {mp->proj_button, mp->datum_button})
        if (b)
            vdialogItemSetNotify(b, &geocode_maptomap_button_notify);
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageMapToMap))
        hooks->set_hooks(&geocode_check_maptomap_page, &geocode_leave_maptomap_page,
                         &geocode_update_maptomap_page);
}

void geocode_close_maptomap_page() {
    // Only the header's address is compared, so it is forgotten when the page closes; a later
    // header at the same address would otherwise make a new page's empty fields count as typed
    // text.
    fields_shown_for = nullptr;
}
