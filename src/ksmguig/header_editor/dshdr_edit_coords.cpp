// The header editor's coordinate rows (datum and projection with their choosers, the units menu)
// and coordinate pages (vector extents, registration point, warp control points), whose labels
// and values follow the coordinate type, and the change of coordinate type, which converts the
// header's coordinates into the new type.
#include "dshdr_edit_internal.h"
#include "hdr_edit_values.h"
#include "ksmguig/choosers.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/util/angles.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace dse {
namespace {

// The header keeps LL points in radians with the longitude in x, while the text fields show the
// latitude first, in degrees; the code here carries values between those two forms. build_extents
// and build_reg read the edit copy, fill the fields and attach the notifies, and a committed entry
// goes back through commit_point_field into that same copy. coord_type_changed works above them:
// it sets the new type, converts the stored points and builds the pages again, which then read the
// new type from the header. The state shared by these steps is the one behind editor().
constexpr double kDeg = M_PI / 180.0;

// Null when the page has no dialog, so callers test the result before they use it: set_label, show
// and notify_fields skip an item that is not there.
vdialogItem *find(Page page, g_resource_name_index name) {
    vdialog *d = editor().pages[page].dialog;
    return d ? g_item_recurse_plus(d, g_resource_names[name], __FILE__, __LINE__) : nullptr;
}

// The cast gives null both for a null item and for an item that is not a text item, so one test by
// the caller covers both cases.
vtextitem *field(Page page, g_resource_name_index name) {
    return dynamic_cast<vtextitem *>(find(page, name));
}

void set_label(Page page, g_resource_name_index name, const char *text) {
    if (vdialogItem *l = find(page, name))
        vdialogItemSetTitle(l, text);
}

std::string fixed(double v) {
    // %f writes the largest double with 309 digits before the point; with a sign, the point and
    // six decimals that makes 317 characters, which the buffer has to hold.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

std::string dms(double degrees) {
    char buf[96];
    d_to_dmsstr(buf, sizeof buf, degrees);
    return buf;
}

// The labels of a coordinate of that type.
void coord_labels(int type, const char **first, const char **second) {
    *first = type == CoordSys_LL ? "Latitude:" : type == CoordSys_EN ? "Eastings:" : "X:";
    *second = type == CoordSys_LL ? "Longitude:" : type == CoordSys_EN ? "Northings:" : "Y:";
}

// With a type outside these three, commit_point_field drops the entry and build_reg leaves its
// page alone, while build_extents keeps the labels as they are and shows the corners as plain
// numbers.
bool known_type(int type) {
    return type == CoordSys_RAW || type == CoordSys_EN || type == CoordSys_LL;
}

// The two texts of a point: under LL the latitude (y) then the longitude (x) as d:m:s.
void point_texts(const Dscoord &p, int type, std::string *first, std::string *second) {
    // Example under LL: a point with x = 0.523599 and y = 0.785398 gives 45 degrees as the first
    // text and 30 degrees as the second. Under the other types x comes first and neither number is
    // scaled.
    if (type == CoordSys_LL) {
        *first = dms(p.y / kDeg);
        *second = dms(p.x / kDeg);
    } else {
        *first = fixed(p.x);
        *second = fixed(p.y);
    }
}

// Reads a field typed for a point: the value in the form the field shows (LL in degrees).
double typed_value(vtextitem *t, bool angle) {
    // A null text is read as an empty one. For a plain number atof gives 0 when the text does not
    // start with a number, so such an entry is stored as 0 and not refused.
    const char *text = vtextitemGetText(t);
    return angle ? dmsstr_to_d(text ? text : "") : std::atof(text ? text : "");
}

void show(vtextitem *t, const std::string &text) {
    if (t)
        g_position_text(t, text.c_str());
}

// Shows a point in the page's fields `x` and `y` (under LL the latitude in the first).
void show_point(Page page, const Dscoord &p, int type, g_resource_name_index x,
                g_resource_name_index y) {
    std::string first, second;
    point_texts(p, type, &first, &second);
    show(field(page, x), first);
    show(field(page, y), second);
}

// Has `notify` called on the page's text fields `names`.
void notify_fields(Page page, std::initializer_list<g_resource_name_index> names,
                   vdialogItemNotify notify) {
    for (auto n : names)
        if (vtextitem *t = field(page, n))
            vdialogItemSetNotify(t, notify);
}

// --- datum, projection and units rows ----------------------------------------------------------

void store_string(Page page, const char *keyword, g_resource_name_index item, const char *value) {
    PageRecord &p = editor().pages[page];
    Binding *b = binding_named(p, keyword);
    // A page that binds no string under this keyword is left as it is, and the header is not
    // marked changed.
    if (!b || b->kind != Field::String)
        return;
    auto **slot = static_cast<char **>(b->at);
    // The old string is freed before the new one is copied, so `value` must not point into the
    // string the header holds at that moment.
    safe_free(*slot);
    *slot = strsave(value);
    mark_changed();
    // The header has its new value by now; a page without a dialog only misses the refresh of its
    // field.
    if (p.dialog)
        g_position_text(dynamic_cast<vtextitem *>(g_item_recurse_plus(
                            p.dialog, g_resource_names[item], __FILE__, __LINE__)),
                        value);
}

// The chooser hands `datum` over to this callback, which frees it once store_string has made the
// header's own copy. A null datum stores nothing.
int datum_chosen(void *data, const char *, char *datum) {
    if (datum)
        store_string(static_cast<Page>(reinterpret_cast<intptr_t>(data)), "Datum", KN_datum, datum);
    safe_free(datum);
    return 1;
}

// Unlike the datum, the projection text is only borrowed: store_string copies it and nothing is
// freed here.
int proj_chosen(void *data, const char *, const char *projection) {
    if (projection)
        store_string(static_cast<Page>(reinterpret_cast<intptr_t>(data)), "Projection", KN_proj,
                     projection);
    return 1;
}

void chooser_pressed(vdialogItem *item, vevent *, int code) {
    PageRecord *page = page_of_item(item);
    if (code != vnotifyACTIVATE || !page || !editing())
        return;
    // The page travels through the chooser as its number packed into the pointer, and the
    // callbacks unpack it to index the page table. The Coord, FFTCspace and WarpCspace pages each
    // bind a Datum and a Projection of their own, so this number decides which space gets the
    // answer.
    void *data = reinterpret_cast<void *>(static_cast<intptr_t>(page->kind));
    if (item->tag == g_kit_name(KN_get_datum))
        g_select_datum_cont(page->dialog, data, "Datum", &datum_chosen);
    else
        g_select_proj_cont(page->dialog, data, "Projection", &proj_chosen);
}

void units_chosen(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    auto *menu = static_cast<voptionmenu *>(item);
    // The geodetic menu's one entry names the units a geodetic space always has: nothing to store.
    if (vmenuGetItemCount(voptionmenuGetMenu(menu)) < hdr_edit::kUnitsCount)
        return;
    store_member_text(item, hdr_edit::units_name(voptionmenuGetSelection(menu)));
}

// The menu depends on the projection bound on the same page: GEODETIC, in upper or lower case,
// gets a single fixed entry, and anything else, a null projection included, gets the full list
// with the entry for `units` selected. units_chosen tells the two menus apart by their number of
// entries, so the full list must keep all kUnitsCount of them.
void fill_units(voptionmenu *menu, PageRecord &page, const char *units) {
    Binding *proj = binding_named(page, "Projection");
    const char *projection = proj ? *static_cast<char **>(proj->at) : nullptr;
    vmenu *m = vmenuCreate();
    if (projection && KSS_strcasecmp(projection, "GEODETIC") == 0) {
        vmenuAppendItem(m, vmenuItemCreate("Decimal Degrees"));
        voptionmenuSetMenu(menu, m);
        voptionmenuSetSelection(menu, 0);
        return;
    }
    for (int k = 0; k < hdr_edit::kUnitsCount; ++k)
        vmenuAppendItem(m, vmenuItemCreate(hdr_edit::units_name(k)));
    voptionmenuSetMenu(menu, m);
    voptionmenuSetSelection(menu, hdr_edit::units_entry(units));
}

void warn_missing_row(const char *) {
    const char *why = KSS_error_text();
    g_pop_warning(header_window(), "Unable to find row_container resource:  %s\n", why ? why : "");
}

// --- extents, registration and warp pages ------------------------------------------------------

// A committed entry in a field of a point: `angle(type)` tells whether the field holds an angle
// (typed as d:m:s, in degrees) in a space of that type, `store(header, value, angle)` puts the
// value into the header edited; the field then shows the value again in its own form.
template <class Angle, class Store>
void commit_point_field(vdialogItem *item, int code, Angle angle, Store store) {
    // Other notify codes, such as those sent while the user is still typing, pass without effect;
    // the header is written on a commit only.
    if (code != vnotifyCOMMIT || !editing())
        return;
    DatasetHeader *h = editor().edit;
    const int type = h->coordspace.coordinate_type;
    if (!known_type(type))
        return;
    auto *t = static_cast<vtextitem *>(item);
    // The answer is taken once and used for reading, storing and showing alike, so the three steps
    // cannot disagree about the unit. `v` is in degrees when it is true, and `store` has to turn
    // it into radians.
    const bool ll = angle(type);
    const double v = typed_value(t, ll);
    store(*h, v, ll);
    mark_changed();
    show(t, ll ? dms(v) : fixed(v));
}

void extents_notify(vdialogItem *item, vevent *, int code) {
    commit_point_field(
        item, code, [](int type) { return type == CoordSys_LL; },
        [item](DatasetHeader &h, double v, bool ll) {
            ::Extents &e = h.vectorinfo.extents;
            // Two tests on the tag pick the corner and the field within it. Example under LL: 45.5
            // degrees typed in the first field of the top left corner goes into TopLeftCorner.y as
            // 0.794125 radians; under EN the same field writes TopLeftCorner.x unscaled.
            const bool top =
                item->tag == g_kit_name(KN_top_left_x) || item->tag == g_kit_name(KN_top_left_y);
            const bool first =
                item->tag == g_kit_name(KN_top_left_x) || item->tag == g_kit_name(KN_btm_right_x);
            Dscoord &p = top ? e.TopLeftCorner : e.BottomRightCorner;
            if (ll)
                (first ? p.y : p.x) = v * kDeg;
            else
                (first ? p.x : p.y) = v;
        });
}

void reg_notify(vdialogItem *item, vevent *, int code) {
    // Cell positions are plain numbers under every type, so the two cell fields never count as
    // angles. Under LL, 12.5 typed as the cell x is stored as 12.5, whereas 12.5 degrees in the
    // first point field becomes 0.218166 in RegistrationCoord.y.
    const bool cell =
        item->tag == g_kit_name(KN_reg_cell_x) || item->tag == g_kit_name(KN_reg_cell_y);
    commit_point_field(
        item, code, [cell](int type) { return type == CoordSys_LL && !cell; },
        [item](DatasetHeader &h, double v, bool ll) {
            RasterInfo &ri = h.rasterinfo;
            if (item->tag == g_kit_name(KN_reg_cell_x))
                ri.RegistrationCellX = v;
            else if (item->tag == g_kit_name(KN_reg_cell_y))
                ri.RegistrationCellY = v;
            else if (item->tag == g_kit_name(KN_reg_point_x))
                (ll ? ri.RegistrationCoord.y : ri.RegistrationCoord.x) = ll ? v * kDeg : v;
            else
                (ll ? ri.RegistrationCoord.x : ri.RegistrationCoord.y) = ll ? v * kDeg : v;
        });
}

// Converts a point between two spaces in place; false (the point unchanged) when it cannot be.
bool convert(const CoordSpace *from, const CoordSpace *to, Dscoord *p) {
    // The result goes into a copy first, so whatever a failed conversion has written there does
    // not reach the caller's point.
    Dscoord out = *p;
    if (cvt_any_coord_to_coord(from, p, to, &out) != 0)
        return false;
    *p = out;
    return true;
}

// A null name equals an empty one and letter case is ignored. Units and rotation are not compared,
// so two spaces that differ only in those count as the same.
bool same_space(const CoordSpace &a, const CoordSpace &b) {
    auto eq = [](const char *x, const char *y) {
        return KSS_strcasecmp(x ? x : "", y ? y : "") == 0;
    };
    return a.coordinate_type == b.coordinate_type && eq(a.datum, b.datum) &&
           eq(a.projection, b.projection);
}

// Converts every control point's target from the warp control's space into that space with a
// new coordinate type, which the warp control then takes. False when a point failed.
bool convert_targets(WarpControl *w, int type) {
    // Both spaces are copies, so the conversion does not depend on the warp control's own space
    // while it changes. They differ in the coordinate type alone; datum and projection are the
    // same on both sides.
    CoordSpace *old_space = nullptr, *new_space = nullptr;
    cp_coordspace(&old_space, &w->CoordinateSpace);
    cp_coordspace(&new_space, &w->CoordinateSpace);
    new_space->coordinate_type = type;
    bool ok = true;
    for (int k = 0; k < w->NrControlPoints; ++k) {
        ControlPoint &c = w->ControlPoints[k];
        Dscoord p{c.ToX, c.ToY, c.ToZ};
        // A point that fails keeps its numbers and the loop goes on, so one bad point does not
        // keep the others from being converted; the caller learns of it through the result.
        if (!convert(old_space, new_space, &p)) {
            ok = false;
            continue;
        }
        c.ToX = p.x;
        c.ToY = p.y;
        c.ToZ = p.z;
    }
    w->CoordinateSpace.coordinate_type = type;
    ef_coordspace(old_space);
    ef_coordspace(new_space);
    return ok;
}

void conversion_failed() {
    const char *why = KSS_error_text();
    g_pop_warning(header_window(), "%s", why && *why ? why : "Cannot convert coordinates");
}

} // namespace

// Both a resource that is not found and a loaded object that is no container set `missing` and
// return null. The caller shows the warning and owns the row it gets.
vcontainer *load_row(const char *resource, bool *missing) {
    vresource *r = nullptr;
    *missing = false;
    if (g_find_resource_with_name(&r, resource) != 0) {
        *missing = true;
        return nullptr;
    }
    vcontainer *row = nullptr;
    vexFrame([&] {
        vobject *o = vobjectLoad(r);
        row = dynamic_cast<vcontainer *>(o);
        // An object of another kind is destroyed here, because the null returned would leave
        // nobody holding it.
        if (!row && o)
            vobjectDestroy(o);
    });
    *missing = row == nullptr;
    return row;
}

// Builds the row for one member, by keyword: Units and Datum have their own resources and any
// other keyword gets the projection row. It reads page.map at the member's index, so setup_offsets
// must have bound the page first; a member without a binding gives a row with no value.
vcontainer *coord_row(PageRecord &page, int member) {
    const char *kw = page.members[member].keyword;
    const Binding &b = page.map[static_cast<size_t>(member)];
    const char *value = b.at ? *static_cast<char **>(b.at) : nullptr;
    const bool units = std::strcmp(kw, "Units") == 0;
    const bool datum = std::strcmp(kw, "Datum") == 0;
    const char *resource = units   ? "dse_unit_container"
                           : datum ? "dse_datum_container"
                                   : "dse_proj_container";
    bool missing = false;
    vcontainer *row = load_row(resource, &missing);
    if (!row) {
        warn_missing_row(resource);
        return nullptr;
    }
    void *index = reinterpret_cast<void *>(static_cast<intptr_t>(member));
    if (units) {
        if (auto *menu = dynamic_cast<voptionmenu *>(
                vcontainerFindItemRecursive(row, g_kit_name(KN_unit)))) {
            fill_units(menu, page, value);
            // The member's index goes in as item data because that is how store_member_text finds
            // the string to replace. The notify is attached after fill_units, so selecting the
            // first entry there does not come back as a choice by the user.
            vdialogItemSetData(menu, index);
            vdialogItemSetNotify(menu, &units_chosen);
        }
        return row;
    }
    if (auto *t = dynamic_cast<vtextitem *>(
            vcontainerFindItemRecursive(row, g_kit_name(datum ? KN_datum : KN_proj)))) {
        vdialogItemSetData(t, index);
        vdialogItemSetNotify(t, &member_text_notify);
        if (value && *value) {
            g_position_text(t, value);
        }
    }
    if (vdialogItem *button =
            vcontainerFindItemRecursive(row, g_kit_name(datum ? KN_get_datum : KN_get_proj)))
        vdialogItemSetNotify(button, &chooser_pressed);
    return row;
}

void build_extents() {
    if (!editing())
        return;
    const DatasetHeader *h = editor().edit;
    const int type = h->coordspace.coordinate_type;
    if (known_type(type)) {
        const char *first, *second;
        coord_labels(type, &first, &second);
        set_label(Extents, KN_top_left_x_label, first);
        set_label(Extents, KN_top_left_y_label, second);
        set_label(Extents, KN_btm_right_x_label, first);
        set_label(Extents, KN_btm_right_y_label, second);
    }
    // The global qualifier is needed: inside this namespace the plain name Extents is the page's
    // enumerator.
    const ::Extents &e = h->vectorinfo.extents;
    show_point(Extents, e.TopLeftCorner, type, KN_top_left_x, KN_top_left_y);
    show_point(Extents, e.BottomRightCorner, type, KN_btm_right_x, KN_btm_right_y);
    notify_fields(Extents, {KN_top_left_x, KN_top_left_y, KN_btm_right_x, KN_btm_right_y},
                  &extents_notify);
}

void build_reg() {
    if (!editing())
        return;
    DatasetHeader *h = editor().edit;
    const int type = h->coordspace.coordinate_type;
    if (!known_type(type))
        return;
    const char *first, *second;
    coord_labels(type, &first, &second);
    set_label(Reg, KN_label1, first);
    set_label(Reg, KN_label2, second);
    const RasterInfo &ri = h->rasterinfo;
    show(field(Reg, KN_reg_cell_x), fixed(ri.RegistrationCellX));
    show(field(Reg, KN_reg_cell_y), fixed(ri.RegistrationCellY));
    // Building the page also writes to the header here: under LL the edit copy's units become an
    // owned copy of "natural", and the string held before is freed.
    if (type == CoordSys_LL) {
        safe_free(h->coordspace.units);
        h->coordspace.units = strsave("natural");
    }
    show_point(Reg, ri.RegistrationCoord, type, KN_reg_point_x, KN_reg_point_y);
    notify_fields(Reg, {KN_reg_cell_x, KN_reg_cell_y, KN_reg_point_x, KN_reg_point_y}, &reg_notify);
}

void build_warp() {
    PageRecord &page = editor().pages[Warp];
    if (!page.container || !editing())
        return;
    bool missing = false;
    // One row is loaded before anything is cleared, so when the resource is missing the warning
    // comes up and the rows already on the page stay.
    vcontainer *probe = load_row("dse_control_container", &missing);
    if (!probe) {
        warn_missing_row("dse_control_container");
        return;
    }
    clear_container(page.container);
    page.rows.clear();
    const WarpControl *w = editor().edit->rasterinfo.warp_control;
    const int type = w ? w->CoordinateSpace.coordinate_type : CoordSys_RAW;
    const char *first, *second;
    coord_labels(type, &first, &second);
    std::vector<RowItems> rows;
    for (int k = 0; w && k < w->NrControlPoints; ++k) {
        // The row loaded as a test serves the first control point and later points load their own:
        // three points make two more loads. With no points the test row is left over and destroyed
        // after the loop.
        vcontainer *row = probe ? probe : load_row("dse_control_container", &missing);
        probe = nullptr;
        if (!row)
            break;
        const ControlPoint &c = w->ControlPoints[k];
        const bool ll = type == CoordSys_LL;
        // The target is put into display order and unit: under LL ToX = 0.523599 and ToY =
        // 0.785398 appear as 45, then 30. The cell position is shown as stored.
        const double to[2] = {ll ? c.ToY / kDeg : c.ToX, ll ? c.ToX / kDeg : c.ToY};
        const double values[4] = {c.CellX, c.CellY, to[0], to[1]};
        const g_resource_name_index names[4] = {KN_from_x, KN_from_y, KN_to_x, KN_to_y};
        for (int f = 0; f < 4; ++f)
            if (auto *t = dynamic_cast<vtextitem *>(
                    vcontainerFindItemRecursive(row, g_kit_name(names[f])))) {
                g_set_as_float(t, values[f], 15);
                vtextitemSetEditable(t, 0);
            }
        if (vdialogItem *l = vcontainerFindItemRecursive(row, g_kit_name(KN_label1)))
            vdialogItemSetTitle(l, first);
        if (vdialogItem *l = vcontainerFindItemRecursive(row, g_kit_name(KN_label2)))
            vdialogItemSetTitle(l, second);
        rows.push_back({nullptr, row});
        page.rows.push_back(row);
    }
    if (probe)
        vobjectDestroy(probe);
    stack_rows(page.container, rows);
}

// The page's kind says which space changes: the FFT space takes the type and converts nothing, the
// warp space converts its control points, and any other page stands for the dataset's own space.
void coord_type_changed(PageRecord &page, int value) {
    if (!editing())
        return;
    DatasetHeader *h = editor().edit;
    if (page.kind == FFTCspace) {
        h->fftinfo.coordspace.coordinate_type = value;
        return;
    }
    if (page.kind == WarpCspace) {
        if (WarpControl *w = h->rasterinfo.warp_control) {
            if (!convert_targets(w, value))
                conversion_failed();
            build_warp();
        }
        return;
    }
    CoordSpace *old_space = nullptr, *new_space = nullptr;
    cp_coordspace(&old_space, &h->coordspace);
    cp_coordspace(&new_space, &h->coordspace);
    new_space->coordinate_type = value;
    // The type is set before the pages are built, since build_reg and build_extents read it from
    // the header. From here on only old_space still tells what the stored points were measured in,
    // which is why the comparison with the warp space below uses it.
    h->coordspace.coordinate_type = value;
    bool ok = true;
    if (h->DataType == DataType_Raster) {
        ok = convert(old_space, new_space, &h->rasterinfo.RegistrationCoord);
        build_reg();
        if (WarpControl *w = h->rasterinfo.warp_control) {
            // The control points follow the dataset when they are in its space.
            if (same_space(w->CoordinateSpace, *old_space)) {
                // The conversion stands before `&& ok` so that it runs even when the registration
                // point has failed already; the other way round, the control points would be
                // skipped. The second corner below is handled the same way.
                ok = convert_targets(w, value) && ok;
                build_rows(editor().pages[WarpCspace]);
            }
            build_warp();
        }
    } else {
        ok = convert(old_space, new_space, &h->vectorinfo.extents.TopLeftCorner);
        ok = convert(old_space, new_space, &h->vectorinfo.extents.BottomRightCorner) && ok;
        build_extents();
    }
    if (!ok)
        conversion_failed();
    ef_coordspace(old_space);
    ef_coordspace(new_space);
}

} // namespace dse
