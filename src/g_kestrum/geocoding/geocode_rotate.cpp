// The Rotation Setup page (the rotation angle) and the Triangulation Setup page (whether the
// area outside the triangulation is rectified too) of the geocoding wizard.
#include "geocodetool.h"

#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/util/angles.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "rovuzu/rovuzu.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The item of the Rotation Setup page.
struct RotateSetupPage : GeocodePageObject {
    vtextitem *angle_text = nullptr;
};

// The item of the Triangulation Setup page.
struct TriangSetupPage : GeocodePageObject {
    vtoggle *background_toggle = nullptr;
};

// Remembers the form in which the angle was last entered, so the page shows it the same way: after
// "30:30:00" the update writes degrees, minutes and seconds, after "30.5" a decimal number. Both
// pieces of code share it, and it starts as decimal.
bool angle_decimal = true;

// Null when there is no wizard state, no open header or no warp control. A non-null result
// therefore also proves that geocode_info is set.
WarpControl *warp_of_input() {
    GeocodeToolInfo *info = geocode_info;
    return info && info->header ? info->header->rasterinfo.warp_control : nullptr;
}

int pass(int, int) {
    return 0;
}

// A colon selects the d:m:s reading. Empty text counts as "0", and atof also gives 0 for text that
// does not begin with a number.
double geocode_get_rotate_angle(vtextitem *item) {
    const std::string text = vtextitemGetText(item);
    const char *t = text.empty() ? "0" : text.c_str();
    if (std::strchr(t, ':')) {
        angle_decimal = false;
        return dmsstr_to_d(t);
    }
    angle_decimal = true;
    return std::atof(t);
}

// Any notification marks the state dirty, but the angle is stored only on a commit, so half-typed
// text does not reach the warp control.
void geocode_rotate_angle_notify(vdialogItem *item, vevent *, int code) {
    if (!geocode_info)
        return;
    geocode_info->dirty = true;
    WarpControl *w = warp_of_input();
    if (code == vnotifyCOMMIT && w)
        vexFrame([&] { w->Rotation = geocode_get_rotate_angle(static_cast<vtextitem *>(item)); });
}

// Runs in the opposite direction to the notification: it writes the stored angle into the text
// item, and leaves the page alone when the item or the warp control is missing.
int geocode_update_rotate_setup_page(int, int) {
    auto *rp = geocode_page_object<RotateSetupPage>(GeoPageRotateSetup);
    vtextitem *angle_text = rp ? rp->angle_text : nullptr;
    WarpControl *w = warp_of_input();
    if (!w || !angle_text)
        return 0;
    if (angle_decimal) {
        g_set_as_float(angle_text, w->Rotation, 4);
    } else {
        char text[96];
        d_to_dmsstr(text, sizeof text, w->Rotation);
        vtextitemSetText(angle_text, text);
    }
    return 0;
}

void geocode_triang_check_notify(vdialogItem *item, vevent *, int) {
    WarpControl *w = warp_of_input();
    if (!w)
        return;
    // Needs no check of geocode_info, since the warp control was reached through it.
    geocode_info->dirty = true;
    // The launch reads this flag for a triangulated run and adds "-b" when it is set.
    w->DoBackGround = vtoggleGetValue(static_cast<vtoggle *>(item)) ? 1 : 0;
}

int geocode_update_triang_setup_page(int, int) {
    auto *tp = geocode_page_object<TriangSetupPage>(GeoPageTriangulation);
    if (WarpControl *w = warp_of_input(); w && tp && tp->background_toggle)
        vtoggleSetValue(tp->background_toggle, w->DoBackGround ? 1 : 0);
    return 0;
}

} // namespace

// The page object is registered first, because the update hook looks it up again by page. If the
// dialog lacks the item, its pointer stays null and the update does nothing.
void geocode_init_rotate_setup_page() {
    auto *rp = geocode_set_page_object(GeoPageRotateSetup, std::make_unique<RotateSetupPage>());
    if (!rp)
        return;
    rp->angle_text = g_item_as<vtextitem>(geocode_get_dialog(), "geocode_rotate_angle");
    if (rp->angle_text)
        vdialogItemSetNotify(rp->angle_text, &geocode_rotate_angle_notify);
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageRotateSetup))
        hooks->set_hooks(&pass, &pass, &geocode_update_rotate_setup_page);
}

void geocode_init_triang_setup_page() {
    auto *tp = geocode_set_page_object(GeoPageTriangulation, std::make_unique<TriangSetupPage>());
    if (!tp)
        return;
    tp->background_toggle = g_item_as<vtoggle>(geocode_get_dialog(), "geocode_triang_check");
    if (tp->background_toggle)
        vdialogItemSetNotify(tp->background_toggle, &geocode_triang_check_notify);
    // Only the third hook does work here; the first two are the stub that returns 0.
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageTriangulation))
        hooks->set_hooks(&pass, &pass, &geocode_update_triang_setup_page);
}

// Nothing is released here: the page objects were handed over as unique_ptr when the pages were
// set up.
void geocode_close_rotate_setup_page() {}
void geocode_close_triang_setup_page() {}
