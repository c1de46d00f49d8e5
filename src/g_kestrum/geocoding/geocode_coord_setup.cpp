// Known-point registration: the Coordinate System Setup page (the dataset's own coordinate
// space) and the Registration Point Edit page (the registration cell, its coordinate and the cell
// size) of the geocoding wizard. Both write into the dataset header itself.
#include "geocodetool.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/angles.h"
#include "ksmguig/choosers.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "rovuzu/rovuzu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <strings.h>

namespace {

// The items of the Coordinate System Setup page.
struct CoordSetupPage : GeocodePageObject {
    // Looked up by name when the page is set up; an item the dialog lacks may stay null, so most
    // uses test the pointer first.
    vtextitem *datum_text = nullptr, *proj_text = nullptr, *rotation_text = nullptr;
    vbutton *datum_button = nullptr, *proj_button = nullptr;
    voptionmenu *sys_menu = nullptr, *units_menu = nullptr;
    // Takes the place of the units menu while the projection is geodetic; exactly one of the two
    // is meant to be shown.
    vdialogItem *port_label = nullptr;
};

// The items of the Registration Point Edit page.
struct KnownPointPage : GeocodePageObject {
    // With latitude/longitude coordinates the east box holds the latitude and the north box the
    // longitude, so these two names fit only the RAW and EN types.
    vtextitem *cellx = nullptr, *celly = nullptr, *east = nullptr, *north = nullptr,
              *dimx = nullptr, *dimy = nullptr;
    // Their titles change with the coordinate type each time the page is refreshed.
    vdialogItem *label_x = nullptr, *label_y = nullptr;
};

// Callers take null to mean that the page has not been set up, and return without touching the
// header.
CoordSetupPage *coord_page() {
    return geocode_page_object<CoordSetupPage>(GeoPageCoordSetup);
}

KnownPointPage *point_page() {
    return geocode_page_object<KnownPointPage>(GeoPageKnownPointReg);
}

// The form in which each angle was last typed, decimal or d:m:s, so that a refresh shows it the
// same way. They live outside the page objects, and the two cell dimensions are remembered
// separately.
bool rotation_decimal = true, dimx_decimal = true, dimy_decimal = true;

// Gives the live header, not a copy: whatever a notify stores through it takes effect at once.
// Null when no geocoding session exists.
DatasetHeader *input_header() {
    return geocode_info ? geocode_info->header : nullptr;
}

// A missing projection counts as not geodetic, and case is ignored. The answer decides the units
// and whether cell sizes are read as angles or as plain numbers.
bool geodetic(const CoordSpace &c) {
    return c.projection && strcasecmp(c.projection, "GEODETIC") == 0;
}

// Fills the two page hooks that have nothing to do here; only the third hook, the refresh, does
// work.
int pass(int, int) {
    return 0;
}

// Degrees of an angle text (d:m:s when it holds ':'); *decimal tells which form was typed.
double angle_of(vtextitem *item, bool *decimal) {
    // The string must outlive t, which points into it. Empty text reads as 0 and counts as
    // decimal.
    const std::string text = vtextitemGetText(item);
    const char *t = text.empty() ? "0" : text.c_str();
    const bool dms = std::strchr(t, ':') != nullptr;
    if (decimal)
        *decimal = !dms;
    // Text without a leading number gives 0 here, while number_of raises an error for it.
    return dms ? dmsstr_to_d(t) : std::atof(t);
}

// Reads degrees and also records the typed form in rotation_decimal, so it suits only the rotation
// box.
double geocode_get_angle(vtextitem *item) {
    return angle_of(item, &rotation_decimal);
}

// Leaves the remembered forms alone, since registration coordinates are always shown again as
// decimals.
double geocode_get_angle_radians(vtextitem *item) {
    return angle_of(item, nullptr) * std::numbers::pi / 180.0;
}

// The digits argument matters only for decimal output: a negative value asks for full precision,
// otherwise it is handed to g_set_as_float. The d:m:s form ignores it.
void show_angle(vtextitem *t, double degrees, bool decimal, int digits) {
    if (!t)
        return;
    if (decimal) {
        if (digits < 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", degrees);
            vtextitemSetText(t, text);
        } else {
            g_set_as_float(t, degrees, digits);
        }
    } else {
        char text[96];
        d_to_dmsstr(text, sizeof text, degrees);
        vtextitemSetText(t, text);
    }
}

// Seventeen significant digits let a double survive being shown and read back unchanged, so
// committing an untouched box does not shift the value.
void show_number(vtextitem *t, double v) {
    if (!t)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    vtextitemSetText(t, text);
}

double number_of(vtextitem *t) {
    const std::string text = vtextitemGetText(t);
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Nothing was converted, as with empty text. Trailing text is accepted: "12abc" gives 12.
    if (end == text.c_str())
        vexRaise(vexKind::BadArgument, "not a number");
    return v;
}

// Keeps units and projection in step: a geodetic projection forces the units to "natural" and
// hides the menu. It runs after a projection is chosen and on each refresh.
void geocode_coord_units_rule() {
    CoordSetupPage *cs = coord_page();
    if (!cs)
        return;
    DatasetHeader *h = input_header();
    if (!h)
        return;
    CoordSpace &c = h->coordspace;
    const bool natural = geodetic(c);
    if (natural) {
        safe_free(c.units);
        // The header's strings are heap copies that get freed on replacement, so a literal must
        // not be assigned directly.
        c.units = strsave("natural");
        if (vmenu *m = cs->units_menu ? voptionmenuGetMenu(cs->units_menu) : nullptr)
            for (int i = 0; i < vmenuGetItemCount(m); ++i)
                if (strcasecmp(vmenuGetItemAt(m, i)->title.c_str(), "natural") == 0)
                    voptionmenuSetSelection(cs->units_menu, i);
    }
    g_item_set_shown(cs->units_menu, !natural);
    g_item_set_shown(cs->port_label, natural);
}

void geocode_coord_rotation_notify(vdialogItem *item, vevent *, int code) {
    DatasetHeader *h = input_header();
    if (!h)
        return;
    // Set for every notification, even before a commit; the rotation itself changes only on
    // commit.
    geocode_info->dirty = true;
    if (code == vnotifyCOMMIT)
        vexFrame([&] {
            // The box is in degrees, the header in radians: 45:30:00 reads as 45.5 and is stored
            // as about 0.794.
            h->coordspace.rotation =
                geocode_get_angle(static_cast<vtextitem *>(item)) * std::numbers::pi / 180.0;
        });
}

// This callback owns name: it stores its own copy and frees the argument on every path, including
// when there is no header. The projection callback takes a const name and does not free it.
int geocode_coord_datum_chosen(vdialog *, char *name) {
    DatasetHeader *h = input_header();
    if (h && name) {
        geocode_info->dirty = true;
        safe_free(h->coordspace.datum);
        h->coordspace.datum = strsave(name);
        if (CoordSetupPage *cs = coord_page(); cs && cs->datum_text)
            vtextitemSetText(cs->datum_text, name);
    }
    safe_free(name);
    return 1;
}

int geocode_coord_proj_chosen(vdialog *, const char *name) {
    DatasetHeader *h = input_header();
    if (h && name) {
        geocode_info->dirty = true;
        safe_free(h->coordspace.projection);
        h->coordspace.projection = strsave(name);
        if (CoordSetupPage *cs = coord_page(); cs && cs->proj_text)
            vtextitemSetText(cs->proj_text, name);
        // Must follow the store above, because the rule reads the new projection from the header.
        geocode_coord_units_rule();
    }
    return 1;
}

void geocode_coord_button_notify(vdialogItem *item, vevent *, int) {
    CoordSetupPage *cs = coord_page();
    if (!cs)
        return;
    if (item == cs->datum_button)
        g_select_datum(geocode_get_dialog(), &geocode_coord_datum_chosen);
    else if (item == cs->proj_button)
        g_select_proj(geocode_get_dialog(), &geocode_coord_proj_chosen);
}

void geocode_coord_menu_notify(vdialogItem *item, vevent *, int) {
    CoordSetupPage *cs = coord_page();
    if (!cs)
        return;
    DatasetHeader *h = input_header();
    if (!h)
        return;
    if (item == cs->sys_menu) {
        const int i = voptionmenuGetSelection(cs->sys_menu);
        // The positions follow the order in which the menu was filled: 0 RAW, 1
        // eastings/northings, 2 latitude/longitude. Any other selection falls back to RAW.
        h->coordspace.coordinate_type = i == 1 ? CoordSys_EN : i == 2 ? CoordSys_LL : CoordSys_RAW;
    } else if (item == cs->units_menu) {
        if (char *units = g_unit_menu_get_string(cs->units_menu)) {
            safe_free(h->coordspace.units);
            // The returned string is kept without copying, so the header now owns it and frees it
            // at the next change. A null result leaves the old units in place.
            h->coordspace.units = units;
        }
    }
}

int geocode_update_coord_setup_page(int, int) {
    CoordSetupPage *cs = coord_page();
    if (!cs)
        return 0;
    DatasetHeader *h = input_header();
    if (!h)
        return 0;
    CoordSpace &c = h->coordspace;
    if (cs->proj_text)
        vtextitemSetText(cs->proj_text, c.projection ? c.projection : "");
    if (cs->datum_text)
        vtextitemSetText(cs->datum_text, c.datum ? c.datum : "");
    // Refreshing can therefore alter the header: an out-of-range type is replaced by RAW, which
    // also keeps the menu index below valid.
    if (c.coordinate_type < CoordSys_RAW || c.coordinate_type > CoordSys_LL)
        c.coordinate_type = CoordSys_RAW;
    // Relies on the three types being consecutive from 1, in menu order, so that RAW selects item
    // 0.
    if (cs->sys_menu)
        voptionmenuSetSelection(cs->sys_menu, c.coordinate_type - 1);
    // Runs before the units are looked up, since it may replace c.units, which the loop below
    // reads.
    geocode_coord_units_rule();
    if (cs->units_menu) {
        vmenu *m = voptionmenuGetMenu(cs->units_menu);
        // Units that are null or not in the menu show the first item, while the header keeps its
        // own value.
        int shown = 0;
        for (int i = 0; m && c.units && i < vmenuGetItemCount(m); ++i)
            if (strcasecmp(vmenuGetItemAt(m, i)->title.c_str(), c.units) == 0)
                shown = i;
        voptionmenuSetSelection(cs->units_menu, shown);
    }
    show_angle(cs->rotation_text, c.rotation * 180.0 / std::numbers::pi, rotation_decimal, 4);
    return 0;
}

void geocode_reg_point_notify(vdialogItem *item, vevent *, int code) {
    KnownPointPage *kp = point_page();
    if (!kp)
        return;
    DatasetHeader *h = input_header();
    if (!h)
        return;
    geocode_info->dirty = true;
    if (code != vnotifyCOMMIT)
        return;
    RasterInfo &r = h->rasterinfo;
    const int type = h->coordspace.coordinate_type;
    auto *t = static_cast<vtextitem *>(item);
    // number_of can raise, so parsing happens inside the frame; the assignment is then not reached
    // and the field keeps its old value.
    vexFrame([&] {
        if (t == kp->cellx) {
            r.RegistrationCellX = number_of(t);
        } else if (t == kp->celly) {
            r.RegistrationCellY = number_of(t);
        } else if (t == kp->dimx || t == kp->dimy) {
            bool *flag = t == kp->dimx ? &dimx_decimal : &dimy_decimal;
            // Geodetic cell sizes are stored in degrees, not radians, so 0:0:30 becomes about
            // 0.00833. Other projections take a plain number.
            const double v = geodetic(h->coordspace) ? angle_of(t, flag) : number_of(t);
            (t == kp->dimx ? r.cellinfo.Xdimension : r.cellinfo.Ydimension) = v;
        } else if (t == kp->east || t == kp->north) {
            // RAW and EN store east in x and north in y as typed. LL swaps them and converts to
            // radians: 30 typed in the east box is a latitude and sets y to about 0.5236. Other
            // types store nothing.
            if (type == CoordSys_RAW || type == CoordSys_EN)
                (t == kp->east ? r.RegistrationCoord.x : r.RegistrationCoord.y) = number_of(t);
            else if (type == CoordSys_LL)
                (t == kp->east ? r.RegistrationCoord.y : r.RegistrationCoord.x) =
                    geocode_get_angle_radians(t);
        }
    });
}

// Mirrors the mapping used on commit; the two must change together or values would move between
// boxes on a refresh.
int geocode_update_known_point_reg_page(int, int) {
    KnownPointPage *kp = point_page();
    if (!kp)
        return 0;
    DatasetHeader *h = input_header();
    if (!h)
        return 0;
    const CoordSpace &c = h->coordspace;
    const RasterInfo &r = h->rasterinfo;
    switch (c.coordinate_type) {
    case CoordSys_RAW:
    case CoordSys_EN:
        vdialogItemSetTitle(kp->label_x, c.coordinate_type == CoordSys_RAW ? "X:" : "Eastings:");
        vdialogItemSetTitle(kp->label_y, c.coordinate_type == CoordSys_RAW ? "Y:" : "Northings:");
        show_number(kp->east, r.RegistrationCoord.x);
        show_number(kp->north, r.RegistrationCoord.y);
        break;
    case CoordSys_LL:
        vdialogItemSetTitle(kp->label_x, "Latitude:");
        vdialogItemSetTitle(kp->label_y, "Longitude:");
        // Latitude comes from y and longitude from x, turned from radians into decimal degrees
        // even if they were typed as d:m:s.
        show_number(kp->east, r.RegistrationCoord.y * 180.0 / std::numbers::pi);
        show_number(kp->north, r.RegistrationCoord.x * 180.0 / std::numbers::pi);
        break;
    default:
        // An unknown type is refused before any box is filled; unlike the setup page, this one
        // does not reset it.
        return -1;
    }
    show_number(kp->cellx, r.RegistrationCellX);
    show_number(kp->celly, r.RegistrationCellY);
    if (geodetic(c)) {
        // Full precision is requested because cell sizes in degrees are often tiny, and rounding
        // to a few decimals would lose them.
        show_angle(kp->dimx, r.cellinfo.Xdimension, dimx_decimal, -1);
        show_angle(kp->dimy, r.cellinfo.Ydimension, dimy_decimal, -1);
    } else {
        show_number(kp->dimx, r.cellinfo.Xdimension);
        show_number(kp->dimy, r.cellinfo.Ydimension);
    }
    return 0;
}

} // namespace

void geocode_init_coord_setup_page() {
    CoordSetupPage *cs =
        geocode_set_page_object(GeoPageCoordSetup, std::make_unique<CoordSetupPage>());
    if (!cs)
        return;
    vdialog *d = geocode_get_dialog();
    cs->datum_text = g_item_as<vtextitem>(d, "geocode_coord_datum");
    cs->proj_text = g_item_as<vtextitem>(d, "geocode_coord_proj");
    cs->datum_button = g_item_as<vbutton>(d, "geocode_coord_datum_button");
    cs->proj_button = g_item_as<vbutton>(d, "geocode_coord_proj_button");
    cs->sys_menu = g_item_as<voptionmenu>(d, "geocode_coord_sys");
    cs->units_menu = g_item_as<voptionmenu>(d, "geocode_coord_units");
    cs->port_label = g_item_as<vdialogItem>(d, "port_label");
    cs->rotation_text = g_item_as<vtextitem>(d, "geocode_coord_rotation");
    // Not editable by typing: both names change only through the chooser buttons, whose callbacks
    // keep the header and the text in step.
    for (vtextitem *t : {cs->datum_text, cs->proj_text})
        if (t)
            vtextitemSetEditable(t, 0);
    for (vbutton *b : {cs->datum_button, cs->proj_button})
        if (b)
            vdialogItemSetNotify(b, &geocode_coord_button_notify);
    if (cs->sys_menu) {
        vmenu *m = vmenuCreate();
        // The order is a contract with the menu notify and the refresh, which both work by
        // position.
        for (const char *e : {"RAW", "Eastings/Northings", "Latitude/Longitude"})
            vmenuAppendItem(m, vmenuItemCreate(e));
        voptionmenuSetMenu(cs->sys_menu, m);
        vdialogItemSetNotify(cs->sys_menu, &geocode_coord_menu_notify);
    }
    if (cs->units_menu) {
        voptionmenuSetMenu(cs->units_menu, g_unit_menu_create());
        vdialogItemSetNotify(cs->units_menu, &geocode_coord_menu_notify);
    }
    if (cs->rotation_text)
        vdialogItemSetNotify(cs->rotation_text, &geocode_coord_rotation_notify);
    // The refresh is registered as a hook, so the boxes are not filled here.
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageCoordSetup))
        hooks->set_hooks(&pass, &pass, &geocode_update_coord_setup_page);
}

void geocode_init_known_point_reg_page() {
    KnownPointPage *kp =
        geocode_set_page_object(GeoPageKnownPointReg, std::make_unique<KnownPointPage>());
    if (!kp)
        return;
    vdialog *d = geocode_get_dialog();
    kp->cellx = g_item_as<vtextitem>(d, "geocode_reg_cellx");
    kp->celly = g_item_as<vtextitem>(d, "geocode_reg_celly");
    kp->east = g_item_as<vtextitem>(d, "geocode_reg_east");
    kp->north = g_item_as<vtextitem>(d, "geocode_reg_north");
    kp->dimx = g_item_as<vtextitem>(d, "geocode_reg_dimx");
    kp->dimy = g_item_as<vtextitem>(d, "geocode_reg_dimy");
    kp->label_x = g_item_as<vdialogItem>(d, "geocode_reg_point_label_x");
    kp->label_y = g_item_as<vdialogItem>(d, "geocode_reg_point_label_y");
    // One notify serves all six boxes and tells them apart by comparing item pointers.
    for (vtextitem *t : {kp->cellx, kp->celly, kp->east, kp->north, kp->dimx, kp->dimy})
        if (t)
            vdialogItemSetNotify(t, &geocode_reg_point_notify);
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageKnownPointReg))
        hooks->set_hooks(&pass, &pass, &geocode_update_known_point_reg_page);
}

// Nothing to release: the page objects were handed over as unique_ptr at set-up, and their item
// pointers are not owned.
void geocode_close_coord_setup_page() {}
void geocode_close_known_point_reg_page() {}
