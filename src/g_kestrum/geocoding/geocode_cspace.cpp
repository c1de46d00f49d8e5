// The "Geocoding Wizard Output Coordinate Space" dialog: the datum, projection and coordinate
// type of the GCPs' CORRECTED space (or of the given exterior orientation), with the offer to
// convert existing control points into a new CORRECTED space.
#include "gcp.h"
#include "gcp_edit.h"
#include "geocodetool.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/choosers.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"
#include "rovuzu/rovuzu.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace {

const char *const kTitle = "Geocoding Wizard Output Coordinate Space";
const char *const kNoData = "Could not get output cspace data from dialog.";

// The dialog's object, kept by the dialog: its items and the space it shows.
struct CspaceDialogInfo : g_single_dialog<CspaceDialogInfo> {
    using g_single_dialog::g_single_dialog;
    // The two strings are copies made with strsave, so they are released here. The item pointers
    // are borrowed from the dialog and are not freed.
    ~CspaceDialogInfo() override {
        safe_free(datum);
        safe_free(projection);
    }
    vbutton *datum_button = nullptr;
    char *datum = nullptr; // owned
    vtextitem *datum_text = nullptr;
    vbutton *proj_button = nullptr;
    char *projection = nullptr; // owned
    vtextitem *proj_text = nullptr;
    // Seeds the type menu when the dialog opens, and stands in for the menu's value when the
    // dialog has no type_menu item.
    int32_t coordinate_type = 0;
    voptionmenu *type_menu = nullptr;
    int32_t mode = 0; // 1 the warp control's space, 2 the given exterior orientation's
};

vwindow *wizard() {
    return reinterpret_cast<vwindow *>(geocode_get_dialog());
}

CspaceDialogInfo *record() {
    return CspaceDialogInfo::the();
}

// Both modes reach the warp control through the point editor, not through the wizard's header, so
// a null here can also mean that there is no editor yet. Callers must test the result.
WarpControl *warp() {
    return gcp_edit_info ? gcp_edit_info->warp : nullptr;
}

// A dialog that was never created or is already closed is left alone, so callers need no test of
// their own.
void close_dialog() {
    vdialog *d = CspaceDialogInfo::the_dialog();
    if (d && vwindowIsOpen(d))
        vwindowClose(d);
}

// The copy is made before the old string is freed, so value may point into field itself. A null
// value is stored as an empty string, which means the field is not set to null here.
void replace(char *&field, const char *value) {
    char *copy = strsave(value ? value : "");
    safe_free(field);
    field = copy;
}

// The menu is read at the moment of the call. A change of type needs no notify, and
// r->coordinate_type may lag behind what the user sees.
int selected_type(CspaceDialogInfo *r) {
    return r->type_menu ? g_coordsystype_get_val(r->type_menu) : r->coordinate_type;
}

// The space the dialog describes, as a conversion takes it.
void new_space(CspaceDialogInfo *r, CoordSpace &s) {
    // The old contents are overwritten without being freed, so s must own no strings on entry. The
    // strings set below belong to s afterwards.
    s = CoordSpace{};
    s.datum = strsave(r->datum ? r->datum : "");
    s.projection = strsave(r->projection ? r->projection : "");
    s.coordinate_type = selected_type(r);
    s.units = strsave("natural");
    s.rotation = 0.0;
    // The factor is worked out from the three strings, so it has to come after they are set.
    s.unit_factor = get_meter_factor_from_datum_proj(s.datum, s.projection, s.units);
}

// Moves the space instead of copying it: target's old strings are released, the pointers are
// handed over, and source is emptied so that one owner remains. The two must be different objects,
// since target is released before source is read.
void take_space(CoordSpace &target, CoordSpace &source) {
    ef_coordspace_contents(&target);
    target = source;
    source = CoordSpace{};
}

// Changes the space in place. Unlike new_space it leaves units and rotation as they were, and the
// factor is recomputed last because it depends on the new names.
void apply_to(CoordSpace &s, CspaceDialogInfo *r) {
    replace(s.datum, r->datum);
    replace(s.projection, r->projection);
    s.coordinate_type = selected_type(r);
    s.unit_factor = get_meter_factor_from_datum_proj(s.datum, s.projection, s.units);
}

// Finishes what the OK button began once the user has answered the conversion question. Answer 1
// converts the points first; with another answer they keep their numbers. In both cases the new
// space then replaces the old one, the page's labels and the point list are refreshed, and the
// dialog closes. The dialog's record is looked up again because nothing is passed through the
// callback's data pointer.
void geocode_convert_gcps_answer(int answer, void *) {
    CspaceDialogInfo *r = record();
    WarpControl *w = warp();
    if (!r || !w)
        return;
    CoordSpace space{};
    new_space(r, space);
    // Not null here, because warp() returned a control and it does so only through gcp_edit_info.
    GcpEditInfo *g = gcp_edit_info;
    if (answer == 1) {
        // An edit still open in column 6 is ended before the loop below reads and rewrites the
        // points.
        if (g->gcp_editing && g->cur_col == 6)
            gcp_cell_edit_end();
        g->modified = true;
        // A reference, not a copy: the conversion needs the old space intact, so take_space must
        // not run until the loop is done.
        const CoordSpace &old = w->CoordinateSpace;
        // A nonzero result means that the two spaces cannot be converted into each other. The
        // points are then left alone, but the new space is still stored below, as the warning
        // tells the user.
        if (check_2_regs(&space, &old, 0) != 0) {
            g_pop_warning(wizard(),
                          "The new CORRECTED map projection/datum to be used for GCPs is not "
                          "compatible with the old CORRECTED map projection/datum for GCPs. The "
                          "existing GCPs could not be converted, and have been left as-is.  They "
                          "are likely to be wrong, so you should consider deleting all of the "
                          "existing GCPs.");
        } else {
            // Keeps the warning to one for the whole run, however many points fail.
            bool failed = false;
            for (int i = 0; i < w->NrControlPoints; ++i) {
                ControlPoint &p = w->ControlPoints[i];
                // A point with no corrected position yet holds GCP_NO_COORD, which would otherwise
                // be converted as if it were a real coordinate.
                if (p.ToX == GCP_NO_COORD || p.ToY == GCP_NO_COORD)
                    continue;
                const Dscoord from{p.ToX, p.ToY, p.ToZ};
                Dscoord to{};
                if (cvt_any_coord_to_coord(&old, &from, &space, &to) == 0) {
                    p.ToX = to.x;
                    p.ToY = to.y;
                    // The conversion supplies x and y; the height is only rescaled between the
                    // units of the two spaces. With an old factor of 1.0 and a new one of 0.3048,
                    // a ToZ of 100 becomes 100 * 1.0 / 0.3048, about 328.08.
                    if (old.unit_factor != space.unit_factor && p.ToZ != 0.0)
                        p.ToZ = p.ToZ * old.unit_factor / space.unit_factor;
                } else {
                    // A point that cannot be converted keeps its old numbers, which do not belong
                    // to the new space, so it is switched off to keep it from counting as a good
                    // one.
                    p.On = 0;
                    if (!failed)
                        g_pop_warning(wizard(), "Some points have failed to warp correctly and "
                                                "have been turned off.");
                    failed = true;
                }
            }
        }
    }
    // Reached for every answer. After this line old's strings are gone and space is empty, so the
    // label update below reads from the warp control.
    take_space(w->CoordinateSpace, space);
    geocode_show_gcp_space(w->CoordinateSpace);
    // The space and the points are the input header's: closing the wizard asks to save them.
    if (geocode_info)
        geocode_info->dirty = true;
    gcp_list_refresh();
    close_dialog();
}

// A datum or projection typed into the dialog's fields counts as one chosen from its list; one
// the library does not know keeps the dialog open. False when the typed space was refused.
bool take_typed_names(CspaceDialogInfo *r) {
    // A missing item reads as an empty text, which the fallback below turns into the name already
    // held.
    auto typed = [](vtextitem *t) { return std::string(t ? vtextitemGetText(t) : ""); };
    std::string datum = typed(r->datum_text), projection = typed(r->proj_text);
    auto trim = [](std::string &s) {
        // Blanks and tabs are cut from both ends. For two blanks, NAD27 and one blank, b is 2 and
        // e is 6, so five characters are kept. A text of blanks alone finds no b and becomes
        // empty.
        const size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
        s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    trim(datum);
    trim(projection);
    // An emptied field means no change, not an empty name: the datum held in the record is used
    // again.
    if (datum.empty())
        datum = r->datum ? r->datum : "";
    if (projection.empty())
        projection = r->projection ? r->projection : "";
    // Names equal to those in the record skip the library check, so a space that was loaded or
    // picked from a list is accepted as it stands. The comparison is case sensitive: nad27 typed
    // over NAD27 counts as a change and is checked.
    const bool changed =
        datum != (r->datum ? r->datum : "") || projection != (r->projection ? r->projection : "");
    if (changed && !coordspace_valid(datum.c_str(), projection.c_str(), "natural")) {
        g_pop_warning(reinterpret_cast<vwindow *>(r->dialog),
                      "Unknown datum or projection: %s / %s", datum.c_str(), projection.c_str());
        return false;
    }
    // The record is written only after both names have passed, so a refused entry leaves the
    // earlier pair in place.
    replace(r->datum, datum.c_str());
    replace(r->projection, projection.c_str());
    return true;
}

// Typed names are taken first, so the later steps work from the record alone. The exterior
// orientation's space is then stored directly. For the warp control's space the outcome depends on
// the points: none to convert means a direct store, an unchanged space means a plain close, and
// otherwise the user is asked about conversion.
void geocode_cspace_ok_notify(vdialogItem *, vevent *, int) {
    CspaceDialogInfo *r = record();
    if (!r) {
        g_pop_warning(wizard(), "%s", kNoData);
        return;
    }
    if (!take_typed_names(r))
        return;
    if (r->mode == 2) {
        if (GeocodeToolInfo *info = geocode_info; info && warp()) {
            // No conversion is offered in this mode. The space is overwritten in place and the
            // labels of the Exterior Orientation page are brought into line with it.
            CoordSpace &given = warp()->given_orientation.CoordinateSpace;
            apply_to(given, r);
            g_item_set_label(geocode_get_extorient_datum_text(), given.datum);
            g_item_set_label(geocode_get_extorient_proj_text(), given.projection);
            g_item_set_label(geocode_get_extorient_cspace_text(),
                             g_coordsystype_get_as_string(given.coordinate_type));
            info->dirty = true;
        }
        close_dialog();
        return;
    }
    WarpControl *w = warp();
    if (!w) {
        close_dialog();
        return;
    }
    // Must come before the test below, which relies on an up-to-date n_on.
    gcp_count_on();
    // A single blank row counts as no points: one point, none switched on, and ToX or ToY still
    // unset. With one complete point, or with two blank ones, the user is asked.
    const bool none =
        w->NrControlPoints == 0 ||
        (w->NrControlPoints == 1 && gcp_edit_info->n_on == 0 &&
         (w->ControlPoints[0].ToX == GCP_NO_COORD || w->ControlPoints[0].ToY == GCP_NO_COORD));
    if (!none) {
        const CoordSpace &s = w->CoordinateSpace;
        // Here case does not matter, so nad27 against NAD27 is the same datum. An unchanged space
        // closes the dialog without marking the wizard dirty.
        if (strcasecmp(r->datum ? r->datum : "", s.datum ? s.datum : "") == 0 &&
            strcasecmp(r->projection ? r->projection : "", s.projection ? s.projection : "") == 0 &&
            selected_type(r) == s.coordinate_type) {
            close_dialog();
            return;
        }
        // The dialog stays open and nothing has been stored yet. The answer callback reads the
        // record and the type menu again, then does the storing and closing.
        g_getync(reinterpret_cast<vwindow *>(r->dialog),
                 "Changing the projection or datum will require converting the ground control "
                 "points to the new coordinate space. Note that this may result in a loss of "
                 "accuracy.\n\nConvert ground control points?",
                 &geocode_convert_gcps_answer, nullptr);
        return;
    }
    apply_to(w->CoordinateSpace, r);
    geocode_show_gcp_space(w->CoordinateSpace);
    if (geocode_info)
        geocode_info->dirty = true;
    close_dialog();
}

// Nothing needs undoing: choices live in the dialog's record, which is reloaded the next time the
// dialog is opened.
void geocode_cspace_cancel_notify(vdialogItem *, vevent *, int) {
    close_dialog();
}

// Takes ownership of datum: replace makes its own copy, and the argument is freed even when the
// dialog's record is gone. The projection callback below gets a const string and does not free it.
int geocode_cspace_datum_chosen(vdialog *, char *datum) {
    if (CspaceDialogInfo *r = record()) {
        replace(r->datum, datum);
        if (r->datum_text)
            vtextitemSetText(r->datum_text, r->datum);
    } else {
        g_pop_warning(wizard(), "%s", kNoData);
    }
    safe_free(datum);
    return 1;
}

int geocode_cspace_proj_chosen(vdialog *, const char *projection) {
    if (CspaceDialogInfo *r = record()) {
        replace(r->projection, projection);
        if (r->proj_text)
            vtextitemSetText(r->proj_text, r->projection);
    } else {
        g_pop_warning(wizard(), "%s", kNoData);
    }
    return 1;
}

// Serves both buttons and tells them apart by pointer. The chosen name comes back later through
// the matching callback.
void geocode_cspace_select_notify(vdialogItem *item, vevent *, int) {
    CspaceDialogInfo *r = record();
    if (!r) {
        g_pop_warning(wizard(), "%s", kNoData);
        return;
    }
    if (item == r->datum_button)
        g_select_datum(wizard(), &geocode_cspace_datum_chosen);
    else if (item == r->proj_button)
        g_select_proj(wizard(), &geocode_cspace_proj_chosen);
}

// Builds the dialog but does not open it. On failure the dialog pointer stays null, which the
// caller tests for.
void geocode_create_cspace_dialog() {
    vdialog *d = g_dialog_plus("geocode_output_cspace", __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(wizard(), "Error obtaining coordinate space dialog from resources.");
        return;
    }
    g_set_icon(d, kTitle, 0);
    vwindowSetTitle(d, kTitle);
    g_window_place(d, wizard(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    vwindowSetLeader(d, wizard());
    // The record must be attached before the notifies are set, since they find their data through
    // it.
    CspaceDialogInfo *r = CspaceDialogInfo::adopt(d);
    r->datum_button = g_item_as<vbutton>(d, "geocode_cspace_datum");
    r->datum_text = g_item_as<vtextitem>(d, "geocode_cspace_datum_text");
    r->proj_button = g_item_as<vbutton>(d, "geocode_cspace_proj");
    r->proj_text = g_item_as<vtextitem>(d, "geocode_cspace_proj_text");
    r->type_menu = g_item_as<voptionmenu>(d, "geocode_cspace_csystype");
    if (auto *ok = g_item_as<vbutton>(d, "geocode_cspace_ok"))
        vdialogItemSetNotify(ok, &geocode_cspace_ok_notify);
    if (auto *cancel = g_item_as<vbutton>(d, "geocode_cspace_cancel"))
        vdialogItemSetNotify(cancel, &geocode_cspace_cancel_notify);
    // The menu's entries have to be in place before geocode_change_cspace_notify selects one of
    // them.
    if (r->type_menu)
        voptionmenuSetMenu(r->type_menu, g_coordsystype_menu());
    if (r->datum_button)
        vdialogItemSetNotify(r->datum_button, &geocode_cspace_select_notify);
    if (r->proj_button)
        vdialogItemSetNotify(r->proj_button, &geocode_cspace_select_notify);
}

} // namespace

vdialog *geocode_cspace_dialog() {
    return CspaceDialogInfo::the_dialog();
}

// Opens the dialog for the Change button of either page. The button's tag decides which space is
// loaded, and the mode kept in the record later tells OK where to store the result. The dialog is
// created on first use and reused after that, so the fields are reloaded on each opening.
void geocode_change_cspace_notify(vdialogItem *item, vevent *, int) {
    if (!CspaceDialogInfo::the_dialog())
        geocode_create_cspace_dialog();
    vdialog *cspace_dialog = CspaceDialogInfo::the_dialog();
    if (!cspace_dialog)
        return;
    CspaceDialogInfo *r = record();
    if (!r) {
        g_pop_warning(wizard(), "%s", kNoData);
        return;
    }
    safe_free(r->datum);
    safe_free(r->projection);
    // Set to null so that, with no space to load, the fields show as empty and the destructor does
    // not free the old strings again.
    r->datum = nullptr;
    r->projection = nullptr;
    const vname tag = item ? vobjectGetTag(item) : nullptr;
    const char *name = tag ? tag : "";
    WarpControl *w = warp();
    const CoordSpace *s = nullptr;
    if (std::strcmp(name, "geocode_gcp_setup_change_cspace") == 0) {
        r->mode = 1;
        s = w ? &w->CoordinateSpace : nullptr;
    } else if (std::strcmp(name, "geocode_extorient_change_cspace") == 0) {
        r->mode = 2;
        s = w ? &w->given_orientation.CoordinateSpace : nullptr;
    }
    if (s) {
        // Copies, so that editing in the dialog cannot touch the warp control before OK.
        r->datum = strsave(s->datum ? s->datum : "");
        r->projection = strsave(s->projection ? s->projection : "");
        r->coordinate_type = s->coordinate_type;
    }
    if (r->datum_text)
        vtextitemSetText(r->datum_text, r->datum ? r->datum : "");
    if (r->proj_text)
        vtextitemSetText(r->proj_text, r->projection ? r->projection : "");
    if (r->type_menu)
        g_coordsystype_set_value(r->type_menu, r->coordinate_type);
    g_vdialog_set_always_on_top(cspace_dialog, 1);
    g_window_place(cspace_dialog, wizard(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    g_vdialog_update_size(cspace_dialog, vwindowGetRect(cspace_dialog));
    if (vwindowIsIconified(cspace_dialog))
        vwindowUniconify(cspace_dialog);
    vwindowOpen(cspace_dialog);
    g_set_title_icon(cspace_dialog);
    vwindowRaise(cspace_dialog);
}

// Writes labels on the GCP setup page and changes no data, so call it after the space itself has
// been updated.
void geocode_show_gcp_space(const CoordSpace &s) {
    g_item_set_label(geocode_get_gcp_setup_datum_text(), s.datum);
    g_item_set_label(geocode_get_gcp_setup_proj_text(), s.projection);
    g_item_set_label(geocode_get_gcp_setup_cspace_text(),
                     g_coordsystype_get_as_string(s.coordinate_type));
}
