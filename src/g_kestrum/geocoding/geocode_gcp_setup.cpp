// The GCP Setup page of the geocoding wizard: where the CORRECTED coordinates of the control
// points come from (another algorithm or dataset, the digitizer, typing) and the coordinate
// space they are in; the choices live in the input header's warp control.
#include "dig_serial.h"
#include "dig_session.h"
#include "gcp.h"
#include "gcp_edit.h"
#include "geocodetool.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/chsr.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/tooltip.h"
#include "rovuzu/rovuzu.h"

#include <cstring>
#include <memory>

namespace {

// The page's items and the chooser of the corrected algorithm or dataset.
struct GcpSetupPage : GeocodePageObject {
    // The items are looked up by name when the page is set up, and any of them may be null if the
    // dialog lacks it, so the code tests a pointer before calling the toolkit on it directly.
    vtoggle *image_toggle = nullptr;
    vtextitem *alg_text = nullptr;
    vbutton *alg_button = nullptr;
    vtoggle *digitizer_toggle = nullptr;
    vbutton *session_button = nullptr;
    vtoggle *manual_toggle = nullptr;
    vdialogItem *datum_label = nullptr;
    vdialogItem *proj_label = nullptr;
    vdialogItem *cspace_label = nullptr;
    // Null if the chooser could not be created; the code that sets its file name tests for that.
    g_chsr_info *corrected_chooser = nullptr;
};

GcpSetupPage *page() {
    return geocode_page_object<GcpSetupPage>(GeoPageGcpSetup);
}

vwindow *wizard() {
    return reinterpret_cast<vwindow *>(geocode_get_dialog());
}

WarpControl *warp_of_input() {
    GeocodeToolInfo *info = geocode_info;
    return info && info->header ? info->header->rasterinfo.warp_control : nullptr;
}

// Makes the editor's record current and ties it to the input's header and warp control. The warp
// may be null here; the two hooks that call this have already returned in that case.
void point_editor_at_input() {
    GeocodeToolInfo *info = geocode_info;
    if (!info || !info->gcp)
        return;
    info->gcp->dshdr = info->header;
    info->gcp->warp = warp_of_input();
    gcp_edit_info = info->gcp;
}

bool empty(const char *s) {
    return !s || !*s;
}

// Replaces a null or empty name with a copy of the default that the field then owns, and leaves a
// name that is already set alone: an empty projection becomes "NUTM11", while "NUTM12" stays. The
// field is a reference to the pointer, so the record itself changes.
void fill_default(char *&field, const char *value) {
    if (empty(field)) {
        safe_free(field);
        field = strsave(value);
    }
}

// One handler for the page's three toggles; which of them was changed is told by comparing
// pointers. The enter hook also calls it directly, with a null event, to apply the digitizer
// toggle's effects.
void geocode_gcp_setup_toggle_notify(vdialogItem *item, vevent *, int) {
    GcpSetupPage *gs = page();
    if (!gs)
        return;
    GeocodeToolInfo *info = geocode_info;
    if (!info || !info->gcp) {
        g_pop_warning(wizard(), "Error obtaining gcp info struct from global information\n");
        return;
    }
    info->dirty = true;
    GcpEditInfo *g = info->gcp;
    WarpControl *w = warp_of_input();
    // Anything that is not a toggle gives null here, and then none of the branches below runs.
    auto *t = dynamic_cast<vtoggle *>(item);
    const bool on = t && vtoggleGetValue(t);
    if (t && t == gs->image_toggle) {
        // The choice is kept twice: as a flag in the input's warp control, which the enter and
        // check hooks read back, and as a bit in the editor's sources. Both must change together.
        if (w)
            w->ChooseGcpsFromImage = on;
        if (on) {
            g_item_set_enabled(gs->alg_text, true);
            g_item_set_shown(gs->alg_button, true);
            g->sources |= GcpFromImages;
            // The name chosen earlier stays in the warp control while the toggle is off, so
            // switching it on again brings the name back into the field.
            if (gs->alg_text)
                vtextitemSetText(gs->alg_text, w && w->GcpsChosenFrom ? w->GcpsChosenFrom : "");
        } else {
            // Clears this one bit; the digitizer and typing bits keep their state.
            g->sources &= ~GcpFromImages;
            g_item_set_enabled(gs->alg_text, false);
            g_item_set_shown(gs->alg_button, false);
        }
    } else if (t && t == gs->digitizer_toggle) {
        if (w)
            w->ChooseGcpsFromDigitizer = on;
        if (on)
            g->sources |= GcpFromDigitizer;
        else
            g->sources &= ~GcpFromDigitizer;
        // The button that opens a digitizer session is shown just while the digitizer is chosen.
        g_item_set_shown(gs->session_button, on);
    } else if (t && t == gs->manual_toggle) {
        // Typing has no flag in the warp control; its bit in the editor's sources is all that
        // records it.
        if (on)
            g->sources |= GcpFromTyping;
        else
            g->sources &= ~GcpFromTyping;
    }
}

void geocode_gcp_setup_digitizer_session_notify(vdialogItem *, vevent *, int) {
    dig_session_open();
}

int corrected_chosen(g_chsr_info *chooser, const char *name, void *, int) {
    return gcp_load_corrected_alg(chooser, name);
}

// Enter hook. It fills the missing parts of the warp control's coordinate space and then sets the
// items from the warp control, so the page shows what the input's header holds.
int geocode_update_gcp_setup_page(int, int) {
    GcpSetupPage *gs = page();
    if (!gs)
        return 0;
    GeocodeToolInfo *info = geocode_info;
    WarpControl *w = warp_of_input();
    if (!info || !info->gcp || !w)
        return 0;
    info->gcp->mode = 1;
    if (w->WarpType == Warp_Triangulated)
        w->WarpOrder = 1;
    point_editor_at_input();
    if (!empty(w->GcpsChosenFrom) && gs->corrected_chooser)
        g_chsr_set_fn(gs->corrected_chooser, w->GcpsChosenFrom);
    // A reference, so the defaults filled in below are stored in the input's warp control and not
    // in a copy.
    CoordSpace &s = w->CoordinateSpace;
    // The default goes in before the label is set, so the label shows the name that is really in
    // force.
    fill_default(s.projection, "NUTM11");
    g_item_set_label(gs->proj_label, s.projection);
    fill_default(s.datum, "NAD27");
    g_item_set_label(gs->datum_label, s.datum);
    // Here just the items are set from the flag. The matching bit in the editor's sources is
    // settled by the check hook, from the same flag.
    if (!w->ChooseGcpsFromImage) {
        if (gs->image_toggle)
            vtoggleSetValue(gs->image_toggle, 0);
        g_item_set_enabled(gs->alg_text, false);
        g_item_set_shown(gs->alg_button, false);
    } else {
        if (gs->image_toggle)
            vtoggleSetValue(gs->image_toggle, 1);
        g_item_set_enabled(gs->alg_text, true);
        g_item_set_shown(gs->alg_button, true);
        if (gs->alg_text)
            vtextitemSetText(gs->alg_text, w->GcpsChosenFrom ? w->GcpsChosenFrom : "");
    }
    if (w->ChooseGcpsFromDigitizer && gs->digitizer_toggle) {
        vtoggleSetValue(gs->digitizer_toggle, 1);
        // Called by hand so that the source bit and the session button follow the flag; it also
        // marks the tool's settings as changed.
        geocode_gcp_setup_toggle_notify(gs->digitizer_toggle, nullptr, 0);
    }
    // Type 0 stands for no choice yet and becomes eastings and northings. The check hook applies
    // the same rule.
    if (s.coordinate_type == 0)
        s.coordinate_type = CoordSys_EN;
    g_item_set_label(gs->cspace_label, g_coordsystype_get_as_string(s.coordinate_type));
    return 0;
}

// Check hook: 0 lets the wizard go on, -1 holds it after a warning. It works out the editor's
// source bits again from the warp control's flags, so they agree with the header whatever the
// toggle handler did before.
int geocode_check_gcp_setup_page(int, int) {
    GeocodeToolInfo *info = geocode_info;
    WarpControl *w = warp_of_input();
    if (!info || !info->gcp || !w)
        return 0;
    GcpEditInfo *g = info->gcp;
    // Typing is switched on at each check that gets this far, so the editor has at least one
    // source of corrected points.
    g->sources |= GcpFromTyping;
    point_editor_at_input();
    CoordSpace &s = w->CoordinateSpace;
    if (s.coordinate_type == 0)
        s.coordinate_type = CoordSys_EN;
    fill_default(s.datum, "NAD27");
    fill_default(s.projection, "NUTM11");
    // Whatever the units were, they are "natural" from here on: null, an empty string and any
    // other name are replaced by a fresh copy. The null test must come first, as strcmp cannot
    // take null.
    if (!s.units || std::strcmp(s.units, "natural") != 0) {
        safe_free(s.units);
        s.units = strsave("natural");
    }
    if (w->ChooseGcpsFromDigitizer) {
        g->sources |= GcpFromDigitizer;
        // A digitizer without a coordinate space has not been set up, and its points could not be
        // placed; the person must set it up or switch the toggle off.
        if (!dig_get_coordspace()) {
            g_pop_warning(wizard(),
                          "You have selected to use the digitizer for entering GCPs, but it has "
                          "not yet been set up. You will need to set up the digitizer before "
                          "using it to select GCPs.");
            return -1;
        }
    } else {
        g->sources &= ~GcpFromDigitizer;
    }
    if (w->ChooseGcpsFromImage) {
        g->sources |= GcpFromImages;
        // A missing name is caught before the load is tried, so the person is told to choose a
        // file and does not get a load error.
        if (empty(w->GcpsChosenFrom)) {
            g_pop_warning(wizard(),
                          "You have chosen to rectify your image to another algorithm or dataset, "
                          "but have not selected one. You must select one before continuing.");
            return -1;
        }
        // The load is repeated here because the name may come from saved settings and the file may
        // be gone. There is no chooser in this call, so null is passed; a result of 0 means
        // failure.
        if (!gcp_load_corrected_alg(nullptr, w->GcpsChosenFrom)) {
            g_pop_warning(wizard(),
                          "You have chosen to pick GCPs based on an algorithm, but there was as "
                          "error loading the previously saved algorithm name, or an error finding "
                          "the algorithm. Please choose another before continuing.");
            // After a failed load the half-made algorithm and the saved name are both dropped.
            // With the name null, the next check stops at the empty-name test above and does not
            // try the same file again.
            if (g->corrected_alg) {
                ef_algorithm(g->corrected_alg);
                g->corrected_alg = nullptr;
            }
            safe_free(w->GcpsChosenFrom);
            w->GcpsChosenFrom = nullptr;
            // The chooser and the text field are emptied too, so the page does not go on showing a
            // name that the warp control no longer holds.
            if (GcpSetupPage *gs = page()) {
                if (gs->corrected_chooser)
                    g_chsr_set_fn(gs->corrected_chooser, "");
                if (gs->alg_text)
                    vtextitemSetText(gs->alg_text, "");
            }
            g_pop_warning(wizard(),
                          "There was an error loading the corrected algorithm. Please choose "
                          "another.");
            return -1;
        }
    } else {
        g->sources &= ~GcpFromImages;
    }
    return 0;
}

int geocode_leave_gcp_setup_page(int, int) {
    return 0;
}

} // namespace

// This getter and the two after it give callers outside the page its labels for projection, datum
// and coordinate type. They return null when there is no page object, and may also return null
// when the dialog has no such item.
vdialogItem *geocode_get_gcp_setup_proj_text() {
    GcpSetupPage *gs = page();
    if (!gs)
        return nullptr;
    return gs->proj_label;
}

vdialogItem *geocode_get_gcp_setup_datum_text() {
    GcpSetupPage *gs = page();
    if (!gs)
        return nullptr;
    return gs->datum_label;
}

vdialogItem *geocode_get_gcp_setup_cspace_text() {
    GcpSetupPage *gs = page();
    if (!gs)
        return nullptr;
    return gs->cspace_label;
}

void geocode_init_gcp_setup_page() {
    // The page object is stored first because the handlers and hooks set below reach their items
    // through page().
    GcpSetupPage *gs = geocode_set_page_object(GeoPageGcpSetup, std::make_unique<GcpSetupPage>());
    if (!gs)
        return;
    vdialog *d = geocode_get_dialog();
    gs->image_toggle = g_item_as<vtoggle>(d, "geocode_gcp_setup_image");
    gs->alg_text = g_item_as<vtextitem>(d, "geocode_gcp_setup_alg_text");
    gs->alg_button = g_item_as<vbutton>(d, "geocode_gcp_setup_alg");
    gs->digitizer_toggle = g_item_as<vtoggle>(d, "geocode_gcp_setup_digitizer");
    gs->session_button = g_item_as<vbutton>(d, "geocode_gcp_setup_digitizer_session");
    gs->manual_toggle = g_item_as<vtoggle>(d, "geocode_gcp_setup_manual");
    gs->datum_label = g_item_as(d, "geocode_gcp_setup_datum_text");
    gs->proj_label = g_item_as(d, "geocode_gcp_setup_proj_text");
    gs->cspace_label = g_item_as(d, "geocode_gcp_setup_cspace");
    xtooltipInitTip(vnameInternGlobal("geocode_gcp_setup_alg"),
                    vnameInternGlobal("Load Corrected Algorithm or Dataset"),
                    vnameInternGlobal("Load Corrected Algorithm or Dataset"), nullptr, nullptr,
                    nullptr);
    if (gs->session_button)
        vdialogItemSetNotify(gs->session_button, &geocode_gcp_setup_digitizer_session_notify);
    for (vtoggle *t : {gs->image_toggle, gs->digitizer_toggle, gs->manual_toggle})
        if (t)
            vdialogItemSetNotify(t, &geocode_gcp_setup_toggle_notify);
    if (vdialogItem *change = g_item_as(d, "geocode_gcp_setup_change_cspace"))
        vdialogItemSetNotify(change, &geocode_change_cspace_notify);
    gs->corrected_chooser =
        g_chsr_create_info(10, "Geocode Tool Corrected Algorithm/Image or vectors", nullptr,
                           &corrected_chosen, nullptr);
    if (gs->corrected_chooser) {
        // The chooser is tied to the text field and button found above, so the lookups must come
        // before this.
        g_chsr_set_gui(gs->corrected_chooser, gs->alg_text, gs->alg_button);
        g_chsr_add_extents(gs->corrected_chooser, ".ksv", "Vector Map ", nullptr);
        g_chsr_set_parent(gs->corrected_chooser, wizard());
    }
    // The hooks are passed in the order check, leave, enter.
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageGcpSetup))
        hooks->set_hooks(&geocode_check_gcp_setup_page, &geocode_leave_gcp_setup_page,
                         &geocode_update_gcp_setup_page);
}

void geocode_close_gcp_setup_page() {}
