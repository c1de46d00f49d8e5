// The Polynomial Setup page of the geocoding wizard: the order of the polynomial warp (linear,
// quadratic or cubic) as the warp control's WarpOrder.
#include "geocodetool.h"

#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <memory>

namespace {

// The items of the Polynomial Setup page.
struct PolySetupPage : GeocodePageObject {
    vcontainer *poly_mode = nullptr;
    // Indexed by WarpOrder - 1, so the cubic toggle, at index 2, stands for order 3.
    vtoggle *order_toggles[3] = {nullptr, nullptr, nullptr}; // linear, quadratic, cubic
};

PolySetupPage *poly_page() {
    return geocode_page_object<PolySetupPage>(GeoPagePolynomial);
}

WarpControl *warp_of_input() {
    GeocodeToolInfo *info = geocode_info;
    return info && info->header ? info->header->rasterinfo.warp_control : nullptr;
}

vwindow *wizard() {
    return reinterpret_cast<vwindow *>(geocode_get_dialog());
}

// Finds the selected toggle among the three by its pointer and stores its place as the order: the
// quadratic toggle, at index 1, gives WarpOrder 2.
void geocode_poly_mode_notify(vdialogItem *, vevent *, int) {
    PolySetupPage *pp = poly_page();
    if (!geocode_info || !pp)
        return;
    geocode_info->dirty = true;
    vtoggle *on = pp->poly_mode ? vexclusiveGetSelected(pp->poly_mode) : nullptr;
    WarpControl *w = warp_of_input();
    for (int order = 1; order <= 3; ++order) {
        // The test of on comes first because an item that was not found leaves a null toggle,
        // which would otherwise match an empty selection.
        if (on && on == pp->order_toggles[order - 1]) {
            if (w)
                w->WarpOrder = order;
            // Returns even without a warp control, since the warning below is for a selection that
            // matches none of the toggles.
            return;
        }
    }
    g_pop_warning(wizard(), "Unkown item has selection in poly mode container.");
}

// The page's enter hook. It sets every toggle it has, not just the chosen one, so none keeps a
// stale state.
int geocode_update_poly_setup_page(int, int) {
    PolySetupPage *pp = poly_page();
    WarpControl *w = warp_of_input();
    if (!w || !pp)
        return 0;
    // An order of 0 counts as not yet chosen and becomes linear.
    if (w->WarpOrder == 0)
        w->WarpOrder = 1;
    if (w->WarpOrder >= 1 && w->WarpOrder <= 3) {
        for (int order = 1; order <= 3; ++order)
            if (vtoggle *t = pp->order_toggles[order - 1])
                vtoggleSetValue(t, order == w->WarpOrder ? 1 : 0);
    } else {
        g_pop_warning(wizard(), "Unkown polynomial order in geocode_update_poly_setup_page.");
    }
    return 0;
}

// Repeats the default for an order of 0, so the user can go on without having touched a toggle. An
// order above 3, which no toggle stands for, is refused with -1.
int geocode_check_poly_setup_page(int, int) {
    WarpControl *w = warp_of_input();
    if (!w)
        return 0;
    if (w->WarpOrder == 0) {
        w->WarpOrder = 1;
        // geocode_info needs no test here: warp_of_input returned a warp control, which it can
        // reach only through it.
        geocode_info->dirty = true;
    }
    if (w->WarpOrder > 3) {
        g_pop_warning(wizard(), "Unkown polynomial order in geocode_update_poly_setup_page.");
        return -1;
    }
    return 0;
}

// Has nothing to save, because geocode_poly_mode_notify stores the order with each selection.
int geocode_leave_poly_setup_page(int, int) {
    return 0;
}

} // namespace

void geocode_init_poly_setup_page() {
    PolySetupPage *pp =
        geocode_set_page_object(GeoPagePolynomial, std::make_unique<PolySetupPage>());
    if (!pp)
        return;
    vdialog *d = geocode_get_dialog();
    pp->poly_mode = g_item_as<vcontainer>(d, "geocode_poly_mode");
    const char *names[3] = {"geocode_poly_order_linear", "geocode_poly_order_quadratic",
                            "geocode_poly_order_cubic"};
    for (int i = 0; i < 3; ++i)
        pp->order_toggles[i] = g_item_as<vtoggle>(d, names[i]);
    // The callback sits on the container, not on the toggles, and asks the container which toggle
    // is selected.
    if (pp->poly_mode)
        vdialogItemSetNotify(pp->poly_mode, &geocode_poly_mode_notify);
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPagePolynomial))
        hooks->set_hooks(&geocode_check_poly_setup_page, &geocode_leave_poly_setup_page,
                         &geocode_update_poly_setup_page);
}

void geocode_close_poly_setup_page() {}
