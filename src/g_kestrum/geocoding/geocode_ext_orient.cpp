// The Fiducial Point Edit and Exterior Orientation Setup pages of the geocoding wizard: marking
// the camera's fiducial marks on the scanned photograph, and a known attitude, exposure centre and
// scale with the coordinate space they are given in.
#include "gcp.h"
#include "gcp_edit.h"
#include "gcp_windows.h"
#include "geocodetool.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/commands.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "notify.h"
#include "records.h"
#include "rovuzu/rovuzu.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

// omega, phi, kappa, scale, then the exposure centre: the order the texts are read in.
const char *const kTextNames[7] = {"geocode_extorient_omega", "geocode_extorient_phi",
                                   "geocode_extorient_kappa", "geocode_extorient_scale",
                                   "geocode_extorient_expX",  "geocode_extorient_expY",
                                   "geocode_extorient_expZ"};
// The items of the Exterior Orientation Setup page: the seven values, then the space's.
struct ExteriorPage : GeocodePageObject {
    // Indexed like kTextNames and member(): the three must keep the same order, or a value typed
    // in one field lands in another.
    vtextitem *texts[7] = {};
    vdialogItem *datum_text = nullptr, *proj_text = nullptr, *cspace_text = nullptr;
    vbutton *change_button = nullptr;
};

// Can be null, so the users of the page object test it before touching an item.
ExteriorPage *page() {
    return geocode_page_object<ExteriorPage>(GeoPageExterior);
}

DatasetHeader *input() {
    return geocode_info ? geocode_info->header : nullptr;
}
// The orientation lives inside the input header's warp control. The pointer is looked up on each
// call instead of being kept, and is null when there is no header or the header has no warp
// control.
GivenOrthoInfo *orientation() {
    DatasetHeader *h = input();
    WarpControl *w = h ? h->rasterinfo.warp_control : nullptr;
    return w ? &w->given_orientation : nullptr;
}

// Maps a text's index to its field, so that reading, showing and checking can share one loop;
// index 3, for example, is SCALE. The index is not checked and must be 0 to 6.
double *member(GivenOrthoInfo &o, int i) {
    double *members[7] = {&o.AttitudeOmega,   &o.AttitudePhi,     &o.AttitudeKappa,  &o.SCALE,
                          &o.ExposureCenterX, &o.ExposureCenterY, &o.ExposureCenterZ};
    return members[i];
}

// A text item takes its value as text, while another kind of item, such as a label, takes it as
// its title. The dynamic_cast decides, so callers can hold both as vdialogItem.
void show(vdialogItem *i, const char *text) {
    if (!i)
        return;
    if (auto *t = dynamic_cast<vtextitem *>(i))
        vtextitemSetText(t, text ? text : "");
    else
        vdialogItemSetTitle(i, text ? text : "");
}

bool empty(const char *s) {
    return !s || !*s;
}
// Frees before copying, so value must not point into the string being replaced. The callers here
// pass literals.
void set_string(char **member, const char *value) {
    safe_free(*member);
    *member = strsave(value);
}

// A notify marks the wizard dirty whatever its code, but values are read on commit alone. All
// seven texts are then read again, not just the one that changed.
void geocode_extorient_notify(vdialogItem *, vevent *, int code, void *) {
    ExteriorPage *ep = page();
    if (!ep)
        return;
    if (geocode_info)
        geocode_info->dirty = true;
    GivenOrthoInfo *o = orientation();
    if (code != vnotifyCOMMIT || !o)
        return;
    // A text that is no number ends the reading there, as the kit's exception would.
    for (int i = 0; i < 7; ++i) {
        // With 1.5 in omega and abc in phi, omega is stored and the loop stops, so phi and the
        // five values after it keep what they had. A number followed by other characters, such as
        // 12.5x, is read as 12.5. A missing item also ends the loop.
        const char *text = ep->texts[i] ? vtextitemGetText(ep->texts[i]) : nullptr;
        char *end = nullptr;
        const double v = text ? std::strtod(text, &end) : 0.0;
        if (!text || end == text)
            break;
        *member(*o, i) = v;
    }
}

// Run on entering the page. It puts the stored values into the texts and fills gaps in the
// coordinate space. The defaults are written to the record itself, not just displayed, so the
// space dialog starts from them too.
int geocode_update_exterior_page(int, int) {
    ExteriorPage *ep = page();
    if (!ep)
        return 0;
    GivenOrthoInfo *o = orientation();
    if (!o)
        return 0;
    for (int i = 0; i < 7; ++i)
        if (ep->texts[i])
            g_text_force_float(ep->texts[i], *member(*o, i), &geocode_extorient_notify, nullptr);
    CoordSpace &cs = o->CoordinateSpace;
    // Datum and projection are filled separately here, so one that is already set is kept.
    if (empty(cs.datum))
        set_string(&cs.datum, "NAD27");
    if (empty(cs.projection))
        set_string(&cs.projection, "NUTM11");
    if (cs.coordinate_type == 0)
        cs.coordinate_type = CoordSys_EN;
    show(ep->datum_text, cs.datum);
    show(ep->proj_text, cs.projection);
    show(ep->cspace_text, g_coordsystype_get_as_string(cs.coordinate_type));
    return 0;
}

// Decides whether the wizard may go on: 0 accepts, and a nonzero result comes after a warning. The
// tests run from the most general to the most specific, so the user sees one message at a time.
int geocode_check_exterior_page(int, int) {
    vdialog *d = geocode_get_dialog();
    GivenOrthoInfo *o = orientation();
    if (!o)
        return 0;
    bool all_zero = true;
    // One nonzero value among the seven is enough to pass this test.
    for (int i = 0; i < 7; ++i)
        all_zero = all_zero && *member(*o, i) == 0.0;
    if (all_zero) {
        g_pop_warning(d, "%s",
                      "You have not correctly defined the exterior orientation parameters.\n"
                      "Please try again.");
        return -1;
    }
    // Reached only when some other value is nonzero, so it catches an orientation filled in
    // without its scale.
    if (o->SCALE == 0.0) {
        g_pop_warning(d, "%s",
                      "The scale value is equal to 0.0 and is not valid. The scale value should be "
                      "expressed as a decimal value greater than 0.0");
        return -1;
    }
    CoordSpace &cs = o->CoordinateSpace;
    // If either name is missing both are replaced, so the result is a pair that belongs together:
    // a datum of WGS84 with no projection becomes NAD27 and NUTM11.
    if (empty(cs.datum) || empty(cs.projection)) {
        set_string(&cs.datum, "NAD27");
        set_string(&cs.projection, "NUTM11");
    }
    if (cs.coordinate_type == 0)
        cs.coordinate_type = CoordSys_EN;
    // Both names are non-null by now because of the defaults above, as strcasecmp requires. RAW in
    // any one of the three places is refused.
    if (strcasecmp(cs.datum, "RAW") == 0 || strcasecmp(cs.projection, "RAW") == 0 ||
        cs.coordinate_type == CoordSys_RAW) {
        g_pop_warning(d, "%s",
                      "You must define a valid output coordinate space before continuing.");
        return 187;
    }
    // Set once the space has been accepted; a refused page keeps its old units.
    set_string(&cs.units, "natural");
    return 0;
}

int leave_exterior_page(int, int) {
    return 0;
}

// The editor pointed at the input header and its fiducial marks.
FiducialInfo *point_editor() {
    GcpEditInfo *g = gcp_edit_info;
    DatasetHeader *h = input();
    if (!g)
        return nullptr;
    // The pointers are refreshed from the current header on each call, and become null when there
    // is no header. A header without sensor information gives null fiducials, which the caller
    // must allow for.
    g->dshdr = h;
    g->warp = h ? h->rasterinfo.warp_control : nullptr;
    SensorInfo *s = h ? h->rasterinfo.sensor_info : nullptr;
    g->fiducials = s ? s->fiducial_info : nullptr;
    return g->fiducials;
}

// Run on entering the page. The editor is put in mode 2 and pointed at the header before its
// windows and list are built, because those steps work on the editor's state.
int geocode_update_fiducial_edit_page(int, int) {
    if (geocode_info && geocode_info->gcp)
        gcp_edit_info = geocode_info->gcp;
    GcpEditInfo *g = gcp_edit_info;
    if (!g)
        return 0;
    g->mode = 2;
    point_editor();
    notify_register(0x38c, &gcp_change_notify);
    gcp_edit_build();
    // Set again so that the mode is 2 for the steps below, whatever the build left there.
    g->mode = 2;
    // Marks in the windows of the scan that are already open.
    for (DestStruct *d = current_device ? current_device->first_dest : nullptr; d; d = d->next) {
        // Windows are recognised by the exact name of their algorithm. This pass comes before
        // gcp_open_windows, so it deals with windows that were there already.
        const char *title = d->algorithm ? d->algorithm->Name : nullptr;
        if (title && (std::strcmp(title, "UNCORRECTED GCP ZOOM") == 0 ||
                      std::strcmp(title, "UNCORRECTED GCP") == 0))
            gcp_place_fiducials(d, true, -1);
    }
    gcp_open_windows(true, false);
    fp_list_setup();
    // Raised last, because the windows opened above may have covered the wizard.
    if (vdialog *d = geocode_get_dialog())
        vwindowRaise(d);
    return 0;
}

// The editor is pointed at the header again before counting. Slots may be null, and a mark that is
// switched off does not count: with four marks of which two are on, the count is 2 and the page is
// refused. No fiducial record at all counts as zero.
int geocode_check_fiducial_edit_page(int, int) {
    const FiducialInfo *f = point_editor();
    int on = 0;
    for (int s = 0; f && s < KSS_FIDUCIAL_SLOTS; ++s)
        if (f->points[s] && f->points[s]->IsOn)
            ++on;
    if (on < 3) {
        g_pop_warning(geocode_get_dialog(), "%s",
                      "You must define at least three fiducial points before continuing.");
        return -1;
    }
    return 0;
}

// Undoes the entry step: the mode goes back to 0, the windows' records are freed, and the change
// notify is registered with 0 in place of the mask given on entry.
int geocode_leave_fiducial_edit_page(int, int) {
    if (GcpEditInfo *g = gcp_edit_info)
        g->mode = 0;
    gcp_expose_windows();
    gcp_window_info_free_all();
    notify_register(0, &gcp_change_notify);
    return 0;
}

} // namespace

vbutton *geocode_get_extorient_change_button() {
    ExteriorPage *ep = page();
    if (!ep)
        return nullptr;
    return ep->change_button;
}
// This and the two functions after it let the coordinate space dialog update the page's labels
// without knowing the page object. They return null until the page has been set up.
vdialogItem *geocode_get_extorient_datum_text() {
    ExteriorPage *ep = page();
    if (!ep)
        return nullptr;
    return ep->datum_text;
}
vdialogItem *geocode_get_extorient_proj_text() {
    ExteriorPage *ep = page();
    if (!ep)
        return nullptr;
    return ep->proj_text;
}
vdialogItem *geocode_get_extorient_cspace_text() {
    ExteriorPage *ep = page();
    if (!ep)
        return nullptr;
    return ep->cspace_text;
}

void geocode_init_exterior_page() {
    // Ownership of the page object passes to the wizard; ep is a borrowed pointer for filling in
    // the items.
    ExteriorPage *ep = geocode_set_page_object(GeoPageExterior, std::make_unique<ExteriorPage>());
    if (!ep)
        return;
    vdialog *d = geocode_get_dialog();
    for (int i = 0; i < 7; ++i)
        ep->texts[i] = g_item_as<vtextitem>(d, kTextNames[i]);
    ep->datum_text = g_item_as<vdialogItem>(d, "geocode_extorient_datum_text");
    ep->proj_text = g_item_as<vdialogItem>(d, "geocode_extorient_proj_text");
    ep->cspace_text = g_item_as<vdialogItem>(d, "geocode_extorient_cspace");
    ep->change_button = g_item_as<vbutton>(d, "geocode_extorient_change_cspace");
    // The handler is shared with the GCP setup page. It recognises this button by its tag,
    // geocode_extorient_change_cspace, so renaming the item means changing the comparison there as
    // well.
    if (ep->change_button)
        vdialogItemSetNotify(ep->change_button, &geocode_change_cspace_notify);
    // The wizard drives the page through these three hooks, so without them the page would be
    // neither filled nor checked.
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageExterior)) {
        hooks->check = &geocode_check_exterior_page;
        hooks->enter = &geocode_update_exterior_page;
        hooks->leave = &leave_exterior_page;
    }
}

void geocode_close_exterior_page() {}

// This page keeps no object of its own: its state is in the point editor, so setting the hooks is
// all that is needed.
void geocode_init_fiducial_edit_page() {
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageFiducialEdit)) {
        hooks->check = &geocode_check_fiducial_edit_page;
        hooks->enter = &geocode_update_fiducial_edit_page;
        hooks->leave = &geocode_leave_fiducial_edit_page;
    }
}

void geocode_close_fiducial_edit_page() {
    if (GcpEditInfo *g = gcp_edit_info) {
        g->mode = 0;
        gcp_window_info_free_all();
    }
}
