// The Cell Profile window: built once, opened by the Profile menu entry, following the pointer of
// the current image window while it is open; and the plot of its signature section.
#include "cell_profile.h"

#include "cell_profile_internal.h"
#include "notify.h"
#include "records.h"

#include "kestrum/records/algorithm.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"
#include "ksmguig/widgets.h"

#include <cstdio>
#include <sstream>

// Builds the profile dialog and its setup dialog on first use, then keeps both and only closes and
// reopens them. While the window is open, a registered listener turns pointer events and changes
// of window, algorithm, layer or dataset into calls of profile_update. Commands from the buttons
// arrive as selector numbers that show or hide sections and choose the signature slot to fill. The
// plot is a single domain object pointing at profile_struct, and its geometry is worked out afresh
// at each drawing. The dialogs, widgets and section flags sit in profile_window, so build has to
// succeed before the rest can work.
ProfileWindow profile_window;
ProfileStruct profile_struct;
ProfileSettings profile_settings;

namespace {

constexpr int kListenFlags =
    CHANGE_WINDOW | CHANGE_ALGORITHM | CHANGE_POINTER | CHANGE_LAYER | CHANGE_DATASET; // 0xa111

// Short name for the same global object; resetting w resets profile_window for its other users.
ProfileWindow &w = profile_window;

// Null before the dialog is built, so helpers that look up items by name can run without one.
vdialogItem *item(const char *name) {
    return w.dialog ? g_item_recurse_plus(w.dialog, name, __FILE__, __LINE__) : nullptr;
}

vtoggle *toggle(const char *name) {
    return dynamic_cast<vtoggle *>(item(name));
}

void profile_change_listener(int flag, void *data);

// Turning off registers the same listener with no flags.
void listen(bool on) {
    notify_register(on ? kListenFlags : 0, &profile_change_listener);
}

// Brings a section in line with its toggle and records the result in *flag. If the container or
// the split container can't be found, *flag keeps its old value; a missing toggle counts as off.
void profile_section_show(const char *toggle_name, const char *container_name, int *flag) {
    vdialogItem *container = item(container_name);
    if (!container)
        return;
    // Looked up on first need and then kept in w, where split_follow_size also expects it.
    if (!w.split)
        w.split = dynamic_cast<vcontainer *>(item("split_container"));
    if (!w.split)
        return;
    vtoggle *t = toggle(toggle_name);
    if (t && vtoggleGetValue(t) != 0) {
        *flag = 1;
        g_scShowItem(w.split, container);
    } else {
        *flag = 0;
        g_scHideItem(w.split, container);
    }
}

// The toggles are set first because profile_section_show takes its decision from them, not from
// value.
void show_all_sections(int value) {
    for (const char *name : {"show_signature", "show_values", "show_neighbors"})
        if (vtoggle *t = toggle(name))
            vtoggleSetValue(t, value);
    profile_section_show("show_signature", "signature_container", &w.show_signature);
    profile_section_show("show_values", "values_container", &w.show_values);
    profile_section_show("show_neighbors", "neighbors_container", &w.show_neighbors);
}

// Takes slots 1 to 8 and makes the chosen one current with its count back at zero, so collecting
// starts anew. Turning a toggle off changes nothing: the current slot and its contents stay.
void profile_slot_select(int slot) {
    SignatureStruct &s = profile_struct.slots[slot - 1];
    if (!s.item || vtoggleGetValue(s.item) == 0)
        return;
    profile_struct.current = &s;
    s.count = 0;
    profile_plot_refresh();
}

// Help, Close and Setup are left out, so they stay usable while the rest is disabled.
const char *const kEnabledItems[] = {
    "profile_dv",        "values_listview", "neighbors_listview", "band_opmenu",
    "signature_average", "show_signature",  "show_neighbors",     "show_values",
    "signature_1",       "signature_2",     "signature_3",        "signature_4",
    "signature_5",       "signature_6",     "signature_7",        "signature_8"};

void set_items_enabled(bool on) {
    // Pointer events call this again and again; the remembered state saves looking up every item
    // when nothing changes.
    if (w.items_enabled == (on ? 1 : 0))
        return;
    for (const char *name : kEnabledItems)
        if (vdialogItem *i = item(name))
            on ? vdialogItemEnable(i) : vdialogItemDisable(i);
    w.items_enabled = on ? 1 : 0;
}

// Null if there is no window, no algorithm or no current layer, so callers need a single test.
const Stream *usable_layer(const DestStruct *window) {
    const Algorithm *a = window ? window->algorithm : nullptr;
    return a ? a->current_layer : nullptr;
}

// The window shows the current image window's cell: the pointer events and changes announced are
// that window's.
void profile_change_listener(int flag, void *data) {
    const Stream *layer = usable_layer(app_current_window());
    if (flag == CHANGE_POINTER) {
        // The data is read as a pointer event under this flag alone; the other changes leave it
        // untouched.
        const auto *e = static_cast<const CanvasPointerEvent *>(data);
        if (!e || e->kind == 1 || !layer)
            return;
        // The pointer mode and the layer type are checked at each event, so the items follow a
        // change of either one at the next pointer event.
        if (get_pointer_mode() == 2 && layer->Type != Stream_DynamicLink) {
            set_items_enabled(true);
            profile_update(&e->world);
        } else {
            set_items_enabled(false);
        }
        return;
    }
    if (flag != CHANGE_WINDOW && flag != CHANGE_ALGORITHM && flag != CHANGE_LAYER &&
        flag != CHANGE_DATASET)
        return;
    if (!layer)
        return;
    // A change can disable the items but not enable them: after a move from a dynamic link to
    // another layer, they stay disabled until a pointer event enables them.
    if (layer->Type == Stream_DynamicLink)
        set_items_enabled(false);
    else if (w.items_enabled)
        profile_update(nullptr);
}

// The split container is laid out by its own arrangement, which the dialog's layout does not
// redo: a new size of the window lays its sections out again.
void split_follow_size() {
    vdialogItem *signature = item("signature_container");
    // The section's state does not change here; repeating the show or hide is what makes the
    // container lay itself out.
    if (w.split && signature)
        w.show_signature ? g_scShowItem(w.split, signature) : g_scHideItem(w.split, signature);
}

// Follows the window's own events: a resize lays out the sections, closing stops the listening,
// and a change of window state pauses or resumes it.
void profile_window_notify(vdialog *, vevent *event) {
    if (!event)
        return;
    if (event->type == veventRESIZE) {
        split_follow_size();
        return;
    }
    if (event->type == veventWINDOW_CLOSED && event->state == 1) {
        // The dialogs are closed, not destroyed, so the next opening finds them built and only has
        // to set the notify and the listener again.
        vdialogClose(w.dialog);
        if (w.setup)
            vdialogClose(w.setup);
        listen(false);
        vdialogSetNotify(w.dialog, nullptr);
    } else if (event->type == veventWINDOW_STATE) {
        if (event->state == 1) {
            listen(false);
        } else {
            listen(true);
            // Changes announced while the listener was off were missed, so the contents are
            // brought up to date here.
            profile_update(nullptr);
        }
    }
}

// Returns 1 for a selector it handles and 0 for others, such as 2, which no button uses. The
// numbers have to match the table in give_command_space.
int profile_command(vcommand *cmd, vobject *) {
    const int selector = vcommandGetSelector(cmd);
    switch (selector) {
    case 0:
        g_ksm_help(nullptr, "PROFILE");
        return 1;
    case 1:
        vdialogClose(w.dialog);
        vdialogSetNotify(w.dialog, nullptr);
        listen(false);
        return 1;
    case 3:
        profile_setup_open();
        return 1;
    case 4:
        profile_section_show("show_signature", "signature_container", &w.show_signature);
        return 1;
    case 5:
        profile_section_show("show_values", "values_container", &w.show_values);
        return 1;
    case 6:
        profile_section_show("show_neighbors", "neighbors_container", &w.show_neighbors);
        return 1;
    case 7: {
        vtoggle *t = toggle("signature_average");
        profile_struct.average = t && vtoggleGetValue(t) != 0 ? 1 : 0;
        return 1;
    }
    default:
        if (selector >= 8 && selector <= 15) {
            // Selectors 8 to 15 map to slots 1 to 8: the button signature_3 sends 10, which
            // selects slot 3. The range test keeps the slot inside the array.
            profile_slot_select(selector - 7);
            return 1;
        }
        return 0;
    }
}

// Ties each button name to a selector and a shortcut key. A new command needs a name, a table row
// pointing at it and a case in profile_command.
void give_command_space() {
    // Static, because the table keeps pointers to these names beyond this call.
    static vname names[] = {vnameInternGlobal("help"),
                            vnameInternGlobal("cancel"),
                            vnameInternGlobal("setup"),
                            vnameInternGlobal("show_signature"),
                            vnameInternGlobal("show_values"),
                            vnameInternGlobal("show_neighbors"),
                            vnameInternGlobal("signature_average"),
                            vnameInternGlobal("signature_1"),
                            vnameInternGlobal("signature_2"),
                            vnameInternGlobal("signature_3"),
                            vnameInternGlobal("signature_4"),
                            vnameInternGlobal("signature_5"),
                            vnameInternGlobal("signature_6"),
                            vnameInternGlobal("signature_7"),
                            vnameInternGlobal("signature_8")};
    // Both the Setup and the Close buttons would take c: Setup takes u.
    static const g_command_entry table[] = {{&names[0], 0, vkeyStroke('h', vkeyCOMMAND)},
                                            {&names[1], 1, vkeyStroke('c', vkeyCOMMAND)},
                                            {&names[2], 3, vkeyStroke('u', vkeyCOMMAND)},
                                            {&names[3], 4, vkeyStroke('s', vkeyCOMMAND)},
                                            {&names[4], 5, vkeyStroke('v', vkeyCOMMAND)},
                                            {&names[5], 6, vkeyStroke('n', vkeyCOMMAND)},
                                            {&names[6], 7, vkeyStroke('a', vkeyCOMMAND)},
                                            {&names[7], 8, vkeyStroke('1', vkeyCOMMAND)},
                                            {&names[8], 9, vkeyStroke('2', vkeyCOMMAND)},
                                            {&names[9], 10, vkeyStroke('3', vkeyCOMMAND)},
                                            {&names[10], 11, vkeyStroke('4', vkeyCOMMAND)},
                                            {&names[11], 12, vkeyStroke('5', vkeyCOMMAND)},
                                            {&names[12], 13, vkeyStroke('6', vkeyCOMMAND)},
                                            {&names[13], 14, vkeyStroke('7', vkeyCOMMAND)},
                                            {&names[14], 15, vkeyStroke('8', vkeyCOMMAND)},
                                            {nullptr, 0, 0}};
    g_create_dialog_command_space(w.dialog, table, &profile_command);
}

// The plot's domain is of its own class, spawned from the toolkit's, named as the dialog
// resources and other programs know it.
const vclass *profile_domain_class() {
    // Spawned once and shared by later calls, so there is a single class of this name.
    static vclass *cls = nullptr;
    if (!cls) {
        cls = vclassSpawn(vdomainGetDefaultClass());
        vclassSetName(cls, "cellprofile");
    }
    return cls;
}

// Loads both dialogs and connects their items; returns false after a warning if either is missing.
// The sections start hidden and are shown by profile_window_open once the window has its size.
bool build(vwindow *parent) {
    g_ksmguig_init();
    // The result is not used; the call is made for its effect before loading the dialog that holds
    // the split container.
    g_split_containerGetDefaultClass();
    w.dialog = g_dialog_plus("cell_text_dialog", __FILE__, __LINE__);
    if (!w.dialog) {
        g_pop_warning(parent, "%s", "Unable to obtain cell_text_dialog from resources");
        return false;
    }
    g_set_icon(w.dialog, "Profile", 0);
    w.setup = g_dialog_plus("cell_text_setup_dialog", __FILE__, __LINE__);
    if (!w.setup) {
        g_pop_warning(parent, "%s", "Unable to obtain Profile setup dialog");
        vdialogDestroy(w.dialog);
        // Without this reset w.dialog would point at the destroyed dialog, and the next opening
        // would skip the build and use it.
        w = ProfileWindow{};
        return false;
    }
    g_set_icon(w.setup, "Profile Setup", 0);
    vwindowSetLeader(w.setup, w.dialog);

    // Cleared before the loop, which then fills in each slot's toggle and colour.
    profile_struct = ProfileStruct{};
    for (int k = 0; k < 8; k++) {
        char name[16];
        snprintf(name, sizeof name, "signature_%d", k + 1);
        SignatureStruct &s = profile_struct.slots[k];
        s.item = toggle(name);
        // A slot's curve takes the background colour of its toggle, so the button serves as the
        // legend; a missing toggle gives black.
        s.colour =
            s.item ? vdialogDetermineItemColor(s.item, vcolorATTR_BACKGROUND) : vcolorGetBlack();
    }
    w.view = dynamic_cast<vdomainview *>(item("profile_dv"));
    w.values = dynamic_cast<vlistview *>(item("values_listview"));
    w.neighbors = dynamic_cast<vlistview *>(item("neighbors_listview"));
    w.font = w.values ? vdialogItemGetFont(w.values) : nullptr;
    if (!w.font)
        w.font = vfontGetDefault();
    // The values list's font sets the text height, with the default font as fallback and 12 if
    // there is no font at all.
    profile_struct.text_height = w.font ? vfontGetHeight(w.font) : 12;
    give_command_space();
    w.band_menu = dynamic_cast<voptionmenu *>(item("band_opmenu"));
    if (w.band_menu) {
        vdialogItemSetTitle(w.band_menu, "Band chooser");
        vdialogItemSetNotify(w.band_menu, &profile_band_menu_notify);
    }
    if (w.view) {
        w.domain = vdomainviewGetDomain(w.view);
        vdomainSetClass(w.domain, profile_domain_class());
        vdomainviewSetDrawObjectProc(w.view, &profile_plot_draw);
        // An empty procedure, so nothing extra is drawn over the plot for a selection.
        vdomainviewSetDrawSelectionProc(w.view,
                                        [](vdomainview *, vdomainObject *, const vrect *) {});
    }
    show_all_sections(0);
    profile_setup_init();
    return true;
}

// The plot's texts and lines go in the view's foreground where no slot gives a colour.
const vcolor *or_foreground(const vcolor *c, vdialogItem *view) {
    return c ? c : vdialogDetermineItemColor(view, vcolorATTR_FOREGROUND);
}

// Works out the plot for the view's present size, or for 0 by 0 without a view. The struct passed
// in can have its range changed, which is why profile_describe_plot gives a copy.
PlotGeometry current_geometry(ProfileStruct *p) {
    const vrect *r = w.view ? vdialogItemGetRect(w.view) : nullptr;
    return profile_plot_compute(p, profile_settings, r ? r->w : 0, r ? r->h : 0);
}

} // namespace

// Replaces the plot object with a new one covering the view and asks for a redraw. Does nothing
// until build has found the view and its domain.
void profile_plot_refresh() {
    if (!w.view || !w.domain)
        return;
    if (w.plot_object) {
        vdomainObjectSet *set = vdomainCreateObjectSet(w.domain);
        vdomainAddToObjectSet(set, w.plot_object);
        _vdomainRemoveObjects(w.domain, set);
        vdomainDestroyObjectSet(set);
        // Cleared once the object is out of the domain, so the old pointer can't be removed a
        // second time.
        w.plot_object = nullptr;
    }
    const vrect *r = vdialogItemGetRect(w.view);
    const vrect bounds{0, 0, r->w, r->h};
    // The object holds the address of profile_struct, not a copy, so each drawing shows the values
    // of that moment. profile_plot_draw casts this pointer back, so the two types have to agree.
    w.plot_object = vdomainAddObject(w.domain, 5, &bounds, &profile_struct);
    // The plot fills the view as a picture; it must not be picked or moved like an ordinary domain
    // object.
    w.plot_object->selectable = false;
    w.plot_object->draggable = false;
    vdialogItemInval(w.view);
}

// Draws the curves first, then the axes and ticks on top. The geometry is computed from the view's
// current size, so a resize needs no new object.
void profile_plot_draw(vdomainview *view, vdomainObject *object, const vrect *) {
    const vrect *r = vdialogItemGetRect(view);
    // The bounds were set when the object was added and would be out of date after a resize.
    object->bounds = vrect{0, 0, r->w, r->h};
    auto *p = static_cast<ProfileStruct *>(object->data);
    const PlotGeometry g = profile_plot_compute(p, profile_settings, r->w, r->h);
    // Returns before the graphics state is saved, so each save is matched by the restore at the
    // end.
    if (!g.drawn)
        return;
    vdrawGSave();
    // Strokes the points as one connected line in the colour and width set beforehand; the first
    // point only moves the pen.
    auto stroke = [](const std::vector<PlotPixel> &points) {
        vdrawNewPath();
        for (size_t i = 0; i < points.size(); i++)
            i == 0 ? vdrawMoveTo(points[i].x, points[i].y) : vdrawLineTo(points[i].x, points[i].y);
        vdrawStroke();
    };
    for (const PlotCurve &c : g.slots) {
        vdrawSetColor(or_foreground(c.colour, view));
        vdrawSetLineWidth(c.width);
        stroke(c.points);
    }
    for (const PlotCurve &c : g.spectra) {
        vdrawSetColor(or_foreground(c.colour, view));
        vdrawSetLineWidth(2);
        stroke(c.points);
    }
    vdrawSetColor(or_foreground(g.axis_colour, view));
    vdrawSetLineWidth(1);
    // In a view of 200 by 100 this runs from (0, 100) to (0, 1) and on to (200, 1), giving the
    // vertical and horizontal axes in one line.
    stroke({{0, g.height}, {0, 1}, {g.width, 1}});
    vdrawSetLineWidth(2);
    char text[64];
    // The lone tick sits in the middle: for a width of 200 it goes from (100, 1) to (101, 9).
    if (g.single_band_tick)
        stroke({{g.width / 2, 1}, {g.width / 2 + 1, 9}});
    for (const PlotTick &t : g.xticks) {
        // Wavelength ticks reach up to 9 and lean by one pixel; the others are upright and stop at
        // 5.
        if (g.wavelengths)
            stroke({{t.at, 1}, {t.at + 1, 9}});
        else
            stroke({{t.at, 1}, {t.at, 5}});
        // Ticks without a label are still drawn, so labels can be thinned out without losing
        // marks.
        if (t.label) {
            snprintf(text, sizeof text, "%g ", t.value);
            vdrawMoveTo(t.at, 10);
            vdrawShow(text);
        }
    }
    for (const PlotTick &t : g.yticks) {
        stroke({{0, t.at}, {8, t.at}});
        if (t.label) {
            snprintf(text, sizeof text, "%g", t.value);
            vdrawMoveTo(10, t.at);
            vdrawShow(text);
        }
    }
    vdrawGRestore();
}

void profile_cb(vobject *) {
    profile_window_open(app_main_window());
}

// Builds the dialogs if needed, then shows the window and fills it. After a failed build it
// returns with w.dialog null, so a later call tries again.
void profile_window_open(vwindow *parent) {
    if (!w.dialog && !build(parent))
        return;
    // Set at each opening because closing the window takes the notify away.
    vdialogSetNotify(w.dialog, &profile_window_notify);
    listen(true);
    g_show_raised(w.dialog);
    vwindowFlushRequests(); // the sections are laid out in the size the window opens at
    // Each opening turns all three sections on, whatever the toggles were when the window was
    // closed.
    show_all_sections(1);
    profile_plot_refresh();
    profile_update(nullptr);
}

// Expects both dialogs to exist, as they do when the Setup button of the built window calls it.
// The main dialog is blocked meanwhile, so any new way out of this method has to unblock it.
void profile_setup_open() {
    vwindowBlock(w.dialog);
    if (vwindowIsIconified(w.setup))
        vwindowUniconify(w.setup);
    vwindowRaise(w.setup);
    // Placed on the first opening only; later ones leave the dialog where the user moved it.
    if (!w.setup_placed)
        g_window_place(w.setup, vwindowGetRoot(), 6, 6);
    vdialogOpen(w.setup);
    g_set_title_icon(w.setup);
    vwindowRaise(w.setup);
    vwindowUnblock(w.dialog);
    w.setup_placed = 1;
}

vdialog *profile_dialog() {
    return w.dialog;
}

vdialog *profile_setup_dialog() {
    return w.setup;
}

// Writes both lists as text, one line per row with cells parted by bars, such as "values: a | b",
// followed by the enabled state. A missing list adds no lines.
std::string profile_describe_lists() {
    std::ostringstream out;
    auto rows = [&](const char *what, const vlistview *l) {
        for (int r = 0; l && r < vlistviewGetRowCount(l); r++) {
            out << what << ":";
            for (int c = 0; c < vlistviewGetColumnCount(l); c++)
                out << (c ? " | " : " ") << vlistviewGetCellText(l, r, c);
            out << "\n";
        }
    };
    rows("values", w.values);
    rows("neighbors", w.neighbors);
    out << "enabled: " << w.items_enabled << "\n";
    return out.str();
}

std::string profile_describe_plot() {
    // Working out the geometry can change the range in the struct, and a description must not
    // affect what is drawn next.
    ProfileStruct copy = profile_struct; // the stored range stays as the next drawing finds it
    const PlotGeometry g = current_geometry(&copy);
    std::ostringstream out;
    char text[160];
    const vclass *cls = w.domain ? vdomainGetClass(w.domain) : nullptr;
    out << "plot: domain " << (cls && cls->name ? cls->name : "-") << "\n";
    // Without a drawable plot there is no range or curve to report, so the text ends after the
    // domain line and this one.
    if (!g.drawn)
        return out.str() + "plot: nothing\n";
    snprintf(text, sizeof text, "plot: range %.13G %.13G x %.13G %.13G\n", g.ymin, g.ymax, g.xlo,
             g.xhi);
    out << text;
    for (const PlotCurve &c : g.slots) {
        out << "slot " << c.index << " width " << c.width << ":";
        for (size_t i = 0; i < c.bands.size(); i++) {
            // Band indexes count from 0 but are written from 1: index 0 with the value 12.5 at
            // pixel 40, 60 gives " b1=12.5@40,60". The bands, values and points of a curve must
            // have equal lengths.
            snprintf(text, sizeof text, " b%d=%.13G@%d,%d", c.bands[i] + 1, c.values[i],
                     c.points[i].x, c.points[i].y);
            out << text;
        }
        out << "\n";
    }
    for (const PlotCurve &c : g.spectra) {
        out << "spectrum " << c.index << ":";
        for (size_t i = 0; i < c.points.size(); i++) {
            snprintf(text, sizeof text, " %.13G@%d,%d", c.values[i], c.points[i].x, c.points[i].y);
            out << text;
        }
        out << "\n";
    }
    return out.str();
}
