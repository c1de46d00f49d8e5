// The page set-up dialog: built once from "page_dialog" and reused; its items bound to the page
// set-up model, which items may be edited in which mode, its commands and its reaction to
// changes elsewhere in the program.
#include "pagesize.h"
#include "pagesize_internal.h"

#include "canvas_service.h"
#include "notify.h"
#include "records.h"
#include "zoom_codes.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "ksmde/roam.h"
#include "ksmguig/colors.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"
#include "ksmguig/widgets.h"
#include "rovuzu/vwindow_object.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// A text's position is its mode number: the menu's selection goes unchanged to
// pagesize_mode_item_states and to the model, so choosing "Auto Vary: Borders" gives 2. Another
// order here would change which fields a choice locks.
const char *const kModeTexts[] = {"Fixed Page: Extents from Zoom", "Auto Vary: Page",
                                  "Auto Vary: Borders", "Auto Vary: Scale"};
// The index is handed to the model's border_change_notify, so the order matters: right (2) comes
// before left (3), unlike the argument order of page_get_borders.
const char *const kBorders[] = {"border_top", "border_bottom", "border_right", "border_left"};
const char *const kExtents[] = {"extents_tl_x", "extents_tl_y", "extents_br_x", "extents_br_y"};

// The dialog's object: the dialog and its items by name, found on first use; the dialog keeps
// it, and the one pointer to it goes with it.
struct PageDialog : vwindowObject {
    explicit PageDialog(vdialog *d);
    ~PageDialog() override;
    vdialog *const dialog;
    std::map<std::string, vdialogItem *> items;
};
// Set in first_opening and cleared by the object's destructor, so null means that no dialog exists
// and the next opening has to build one.
PageDialog *page = nullptr;
PageDialog::PageDialog(vdialog *d) : dialog(d) {}
// Runs when the dialog lets go of its object. The pointer is cleared only if it still names this
// object, so one already replaced by a newer dialog's is left alone.
PageDialog::~PageDialog() {
    if (page == this)
        page = nullptr;
}
vdialog *page_dialog() {
    return page ? page->dialog : nullptr;
}
// Outlives the dialog it was made for: first_opening frees an earlier one just before making the
// next.
g_colorchooser_info *colour_chooser = nullptr;
vclass *toggle_class = nullptr;
// True while pagesize_dialog_open calls pagesize_open, which calls pagesize_dialog_open again; the
// inner call sees it and does not go round once more.
bool refreshing = false;
// The window the dialog shows: the current one, given at each opening and followed at each change.
DestStruct *shown = nullptr;

// That window while it is open; null once it has gone (at exit the windows are closed after the
// listeners are, while the dialog may still paint).
DestStruct *window_shown() {
    // The pointer is only compared with the windows still listed, not followed, so a window that
    // has been closed simply is not found.
    for (DeviceStruct *d = device_list; shown && d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (w == shown)
                return shown;
    return nullptr;
}
// The answers still owed, by notice. An entry is taken out before its function is called, so a
// notice answers once even if both its button hook and its close hook run.
std::map<vnotice *, std::function<void(int)>> asked;

// The result of the first look-up is kept whatever it is, so a null is remembered too. text_notify
// relies on this map to get from an item back to its name.
vdialogItem *item(const char *name) {
    if (!page)
        return nullptr;
    auto it = page->items.find(name);
    if (it != page->items.end())
        return it->second;
    vdialogItem *found = g_item_as(page->dialog, name);
    page->items[name] = found;
    return found;
}

// Null for a missing item and also for one of another kind, so callers need a single test.
vtextitem *text_item(const char *name) {
    return dynamic_cast<vtextitem *>(item(name));
}

void enable(const char *name, bool on) {
    g_item_set_enabled(item(name), on);
}

// A text field editable (and enabled), or shown but fixed.
void editable(const char *name, bool on) {
    // The item is enabled in both cases and only its editable state follows the argument; a field
    // disabled earlier therefore comes back enabled even with false.
    if (vtextitem *t = text_item(name)) {
        vdialogItemEnable(t);
        vtextitemSetEditable(t, on);
    }
}

// Metric unless a configuration is present and its Units is 1; with no configuration at all the
// display is metric.
bool metric_display() {
    return !(p_current_config && p_current_config->Units == 1);
}

// The way the model reaches the dialog: it reads and writes items by name and knows no widget. A
// missing item, or no dialog, reads as empty text, selection 0 or an unset toggle, and writing to
// it does nothing, so the model can also be used before the first opening.
class DialogFields : public PageFields {
  public:
    std::string text(const char *field) override {
        vtextitem *t = text_item(field);
        const char *s = t ? vtextitemGetText(t) : nullptr;
        return s ? s : "";
    }
    void set_text(const char *field, const std::string &text) override {
        if (vtextitem *t = text_item(field))
            vtextitemSetText(t, text.c_str());
    }
    int menu(const char *name) override {
        auto *o = dynamic_cast<voptionmenu *>(item(name));
        return o ? voptionmenuGetSelection(o) : 0;
    }
    void set_menu(const char *name, int index) override {
        if (auto *o = dynamic_cast<voptionmenu *>(item(name)))
            voptionmenuSetSelection(o, index);
    }
    void warning(const std::string &text, bool over_dialog) override {
        g_pop_warning(over_dialog ? page_dialog() : nullptr, "%s", text.c_str());
    }
    // Puts no question and answers 0 at once. Questions go through ask, whose answer arrives later
    // from the notice's hooks.
    int choose(const std::string &, const std::string &, const std::string &) override { return 0; }
    void ask(const std::string &text, const std::string &first, const std::string &second,
             std::function<void(int)> answer) override {
        pagesize_two_choice_notice(text, first, second, std::move(answer));
    }
    // Clearing has to come first, because drawing only adds objects to the view's domain; without
    // it the old page and contents rectangles would stay beside the new ones.
    void redraw() override {
        pagesize_clear_preview();
        pagesize_draw_preview();
        pagesize_update_hardcopy_info();
    }
    bool toggle(const char *name) override {
        auto *t = dynamic_cast<vtoggle *>(item(name));
        return t && vtoggleGetValue(t);
    }
    void set_toggle(const char *name, bool on) override {
        if (auto *t = dynamic_cast<vtoggle *>(item(name)))
            vtoggleSetValue(t, on ? 1 : 0);
    }
    void set_colour(const char *name, uint16_t r, uint16_t g, uint16_t b) override {
        if (vdialogItem *i = item(name))
            g_color_chooser_reset_gui(i, r, g, b, 0);
    }
    int pc_printing_preference() override {
        return g_load_int_app_pref("Default PC Printing Flag", 1, "g_kestrum");
    }
    const Hardcopyinfo *hardcopy() override { return pagesize_device(); }
    // Hands out a copy of the window's algorithm, so that the model's edits do not reach the
    // window before apply. The corners are the copy's own unless the canvas has a roam view.
    bool current_window(Algorithm **copy, Dscoord *view_tl, Dscoord *view_br) override {
        DestStruct *window = window_shown();
        if (!window || !window->algorithm)
            return false;
        *copy = nullptr;
        if (cp_algorithm(copy, window->algorithm) != 0 || !*copy)
            return false;
        *view_tl = (*copy)->TopLeftCorner;
        *view_br = (*copy)->BottomRightCorner;
        CanvasStruct *c = window->canvas;
        // While the window roams, the extents come from the roam view's clipping and replace the
        // corners just taken from the copy.
        if (c && c->roam_view)
            KSMroam_calc_clip_extents(c->roam_view, view_tl, view_br);
        return true;
    }
};

DialogFields fields;

vbool notice_answered(vnotice *n, vevent *) {
    auto it = asked.find(n);
    if (it == asked.end())
        return 1;
    // The function is moved out and its entry erased before the call, because the answer may
    // itself open a notice and so change the map.
    std::function<void(int)> answer = std::move(it->second);
    asked.erase(it);
    // OK stands for the first choice (1) and No for the second (2), matching the titles set in
    // pagesize_two_choice_notice.
    const int choice = vnoticeGetAnswer(n) == vnoticeOK   ? 1
                       : vnoticeGetAnswer(n) == vnoticeNO ? 2
                                                          : 0;
    // The destruction is put off because this hook is still running on behalf of the notice.
    g_destroy_notice_later(n);
    answer(choice);
    return 1;
}

vbool notice_closed(vwindow *w) {
    auto *n = static_cast<vnotice *>(w);
    // A notice closed without a choice answers 0. If a button has already answered, its entry is
    // gone and nothing is called a second time.
    auto it = asked.find(n);
    if (it != asked.end()) {
        std::function<void(int)> answer = std::move(it->second);
        asked.erase(it);
        g_destroy_notice_later(n);
        answer(0);
    }
    return 1;
}

// The dialog holds the keyboard focus.
bool has_focus() {
    return page_dialog() && vwindowGetFocusWindow() == page_dialog();
}

// A committed entry of a text field, while the dialog has the focus.
void text_notify(vdialogItem *i, vevent *, int code) {
    if (code != vnotifyCOMMIT || !has_focus())
        return;
    std::string tag;
    // The sender's name is found by searching the look-up map backwards. That works because
    // first_opening attaches this procedure through item(), which enters the item in the map; an
    // item fetched by another route would leave the tag empty and be ignored.
    for (const auto &[n, it] : page ? page->items : std::map<std::string, vdialogItem *>{})
        if (it == i)
            tag = n;
    PageModel &m = pagesize_model();
    if (tag == "page_width" || tag == "page_height") {
        m.page_size_changed();
    } else if (tag == "scale") {
        m.page_scale_changed();
    } else {
        // The position in kBorders tells the model which border was edited: "border_right" arrives
        // as 2.
        for (int w = 0; w < 4; w++)
            if (tag == kBorders[w]) {
                m.border_change_notify(w);
                return;
            }
        for (const char *e : kExtents)
            if (tag == e) {
                // One edited corner value makes the model read the four fields again, since the
                // contents are given to it as two whole corners.
                Dscoord tl{}, br{};
                m.pagesize_read_extents(&tl, &br);
                m.page_contents_changed(tl, br);
                return;
            }
    }
}

void button_notify(vdialogItem *i, vevent *, int) {
    if (i == item("annot_align_horz_center"))
        pagesize_model().page_centre_horizontally();
    else if (i == item("annot_align_vert_center"))
        pagesize_model().page_centre_vertically();
}

void default_colour_notify(vdialogItem *i, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    // Acts only when the toggle has been switched on; switching it off leaves the background as it
    // is.
    if (auto *t = dynamic_cast<vtoggle *>(i); t && vtoggleGetValue(t))
        pagesize_model().default_colour_notify();
}

void background_colour_chosen(const vcolor *colour, void *) {
    if (!colour)
        return;
    pagesize_model().background_colour_chosen(static_cast<uint16_t>(colour->r),
                                              static_cast<uint16_t>(colour->g),
                                              static_cast<uint16_t>(colour->b));
}

void constraint_notify(vdialogItem *i, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    // The selection is the mode itself. Choosing "Auto Vary: Page" gives 1, which fixes the page
    // size fields and frees the scale, and then the model is told of the new mode.
    const int mode = voptionmenuGetSelection(static_cast<voptionmenu *>(i));
    pagesize_mode_item_states(mode);
    pagesize_model().page_mode_changed(mode);
}

void standard_notify(vdialogItem *i, vevent *, int code) {
    if (code == vnotifyVALUE)
        pagesize_model().page_standard_chosen(
            voptionmenuGetSelection(static_cast<voptionmenu *>(i)));
}

// Writes the model's set-up into the window's own algorithm and then announces it, in that order,
// so that listeners find the new values. Does nothing without an open window, its algorithm or the
// model's working algorithm.
void apply() {
    DestStruct *window = window_shown();
    Algorithm *a = window ? window->algorithm : nullptr;
    PageModel &m = pagesize_model();
    if (!a || !m.working())
        return;
    m.pagesize_apply(a);
    pagesize_mode_item_states(fields.menu("constraint"));
    notify_change(CHANGE_VIEW, nullptr);
    // Only an algorithm with an active stream has its page view mode changed: mode 0 gives the
    // normal view, modes 1 to 3 the layout view. The change is made after the first announcement,
    // so it needs a second one.
    if (first_active_stream_in_alg(a)) {
        const bool normal = fields.menu("constraint") == 0;
        a->PageViewMode = normal ? PageView_Normal : PageView_Layout;
        notify_change(CHANGE_VIEW, nullptr);
        // The page zoom follows the announcement, when the layout view is already set.
        if (!normal)
            canvas_service().zoom_command(ZOOM_BUTTON_PAGE);
    }
}

int pagesize_command(vcommand *cmd, vobject *) {
    PageModel &m = pagesize_model();
    // The selectors are the numbers in first_opening's command table; a change in one place needs
    // the same change in the other.
    switch (vcommandGetSelector(cmd)) {
    case 0:
        apply();
        // Closing keeps the dialog and its object, so the next opening takes the short way through
        // pagesize_dialog_open.
        vdialogClose(page_dialog());
        break;
    case 1:
        vdialogClose(page_dialog());
        break;
    case 2:
        apply();
        break;
    case 3:
        // Reset is a new opening on the same window: the fields are loaded again from its
        // algorithm and entries not yet applied are lost. The 0 leaves out the raise at the end of
        // pagesize_open.
        pagesize_open(window_shown(), 0);
        break;
    case 4:
        m.page_max_scale_command();
        break;
    case 5:
        if (g_ksm_help(nullptr, "PAGESIZE") != 0)
            g_pop_warning(page_dialog(), "%s", "No Help Available");
        break;
    case 6:
        m.page_snapshot();
        break;
    case 7:
    case 8: {
        // The two toggles act as a pair: both are set on each choice, so that exactly one is on
        // whichever was pressed, even the one already on.
        const bool pc = vcommandGetSelector(cmd) == 7;
        fields.set_toggle("hardcopy_type_pc", pc);
        fields.set_toggle("hardcopy_type_hc", !pc);
        pagesize_set_print_mode(pc ? 1 : 0);
        break;
    }
    default:
        break;
    }
    return 1;
}

// Kind 5 with bit 0x2: a resize; kind 12: the window manager's close (1) or activation (5).
vbool pagesize_dialog_hook(vwindow *) {
    vdialogClose(page_dialog());
    return 0;
}

void dialog_event(vdialog *, vevent *event) {
    // The layout is made for one size of the view, so a resized dialog has to lay its preview out
    // again.
    if (event && event->type == veventRESIZE)
        fields.redraw();
}

// The toggle class the resource names: the toggle's own size and drawing.
void toggle_natural(vobject *o, int *w, int *h) {
    // This and the next two methods pass straight on to the parent of toggle_class, so a toggle of
    // this class measures and draws itself like a plain one.
    vclassSuper<void (*)(vobject *, int *, int *)>(toggle_class, vobjectNATURAL_SIZE)(o, w, h);
}
void toggle_minimum(vobject *o, int *w, int *h) {
    vclassSuper<void (*)(vobject *, int *, int *)>(toggle_class, vobjectMIN_SIZE)(o, w, h);
}
void toggle_draw(vobject *o) {
    vclassSuper<void (*)(vobject *)>(toggle_class, vobjectDRAW)(o);
}

// Has to run before the dialog is loaded, because the resource refers to the class by name. The
// early return keeps the class from being made again when a dialog is built anew.
void register_toggle_class() {
    if (toggle_class)
        return;
    toggle_class = vclassSpawn(vtoggleGetDefaultClass(), 0, 0);
    vclassSetName(toggle_class, "g_pagesize_toggle");
    vclassSet(toggle_class, vobjectNATURAL_SIZE, &toggle_natural);
    vclassSet(toggle_class, vobjectMIN_SIZE, &toggle_minimum);
    vclassSet(toggle_class, vobjectDRAW, &toggle_draw);
}

// Items keep the order of the array, which lets the callers use a menu selection directly as an
// index into their texts.
vmenu *menu_of(const char *const *texts, int count) {
    vmenu *menu = vmenuCreate();
    for (int i = 0; i < count; i++)
        vmenuAppendItem(menu, vmenuItemCreate(texts[i]));
    return menu;
}

// Builds the dialog in a fixed order: classes, dialog, items and menus, print set-up, commands,
// opening, preview, then the values. False leaves no dialog behind, and pagesize_open finds that
// out through page_dialog() instead of the result.
bool first_opening(const Algorithm *algorithm) {
    PageModel &m = pagesize_model();
    m.metric = metric_display();
    g_opmenu_init();
    register_toggle_class();
    pagesize_preview_register_class();
    vdialog *dialog = g_dialog_plus("page_dialog", __FILE__, __LINE__);
    if (!dialog) {
        g_pop_warning(nullptr, "%s", "Unable to Locate PageSize Dialog in Resource File");
        return false;
    }
    // From here on the dialog owns the object and item() can find things; before this line a
    // look-up gives null.
    page = vwindowAdopt(dialog, std::make_unique<PageDialog>(dialog));
    g_set_icon(dialog, "Page", 0);
    for (const char *e : kExtents)
        vdialogItemSetNotify(item(e), &text_notify);
    if (colour_chooser)
        g_colorchooser_free_info(colour_chooser);
    // The algorithm's background has 8 bits a channel and the chooser takes 16, so a channel is
    // multiplied by 65535 / 255: 128 becomes 32896 and 255 becomes 65535. Without an algorithm the
    // chooser starts black.
    const unsigned char *bg = algorithm ? algorithm->BackGroundColour : nullptr;
    colour_chooser = g_color_chooser_set_gui_with_title(
        "", text_item("color_name"), item("color"), &background_colour_chosen,
        static_cast<unsigned short>(bg ? bg[0] * 65535 / 255 : 0),
        static_cast<unsigned short>(bg ? bg[1] * 65535 / 255 : 0),
        static_cast<unsigned short>(bg ? bg[2] * 65535 / 255 : 0), nullptr);
    enable("hardcopy_type_pc", true);
    enable("hardcopy_type_hc", true);
    m.reset_state();
    if (auto *o = dynamic_cast<voptionmenu *>(item("constraint"))) {
        voptionmenuSetMenu(o, menu_of(kModeTexts, 4));
        voptionmenuSetSelection(o, 0);
        vdialogItemSetNotify(o, &constraint_notify);
    }
    if (auto *o = dynamic_cast<voptionmenu *>(item("standard"))) {
        // The table of sizes ends at a null name. The menu has the table's order, so
        // standard_notify can pass its selection on as the table's index.
        std::vector<const char *> names;
        for (int i = 0; page_standard_sizes[i].name; i++)
            names.push_back(page_standard_sizes[i].name);
        voptionmenuSetMenu(o, menu_of(names.data(), static_cast<int>(names.size())));
        voptionmenuSetSelection(o, 0);
        vdialogItemSetNotify(o, &standard_notify);
    }
    if (vtextitem *t = text_item("extents_tl_x"))
        vtextitemSetJustification(t, 1);
    if (vtextitem *t = text_item("extents_br_x"))
        vtextitemSetJustification(t, 1);
    // Without the print set-up the half-built dialog is given up. Destroying it also sets page
    // back to null, so a later opening tries again from the beginning.
    if (!pagesize_print_setup()) {
        vdialogDestroy(dialog); // and its object with it
        return false;
    }
    // Static because the command table below holds the addresses of these names and is static
    // itself.
    static vname names[9] = {vnameInternGlobal("ok"),
                             vnameInternGlobal("close"),
                             vnameInternGlobal("apply"),
                             vnameInternGlobal("reset"),
                             vnameInternGlobal("max_scale"),
                             vnameInternGlobal("help"),
                             vnameInternGlobal("snapshot"),
                             vnameInternGlobal("hardcopy_type_pc"),
                             vnameInternGlobal("hardcopy_type_hc")};
    static const g_command_entry table[] = {{&names[0], 0, vkeyStroke('o', vkeyCOMMAND)},
                                            {&names[1], 1, vkeyStroke('c', vkeyCOMMAND)},
                                            {&names[2], 2, vkeyStroke('a', vkeyCOMMAND)},
                                            {&names[3], 3, vkeyStroke('r', vkeyCOMMAND)},
                                            {&names[4], 4, vkeyStroke('m', vkeyCOMMAND)},
                                            {&names[5], 5, vkeyStroke('h', vkeyCOMMAND)},
                                            {&names[6], 6, vkeyStroke('s', vkeyCOMMAND)},
                                            {&names[7], 7, 0},
                                            {&names[8], 8, 0},
                                            {nullptr, 0, 0}};
    g_create_dialog_command_space(dialog, table, &pagesize_command);
    enable("hardcopy_type_pc", true);
    enable("hardcopy_type_hc", true);
    vwindowSetCloseHook(dialog, &pagesize_dialog_hook);
    vdialogSetNotify(dialog, &dialog_event);
    g_window_place(dialog, nullptr, 6, 6);
    vdialogOpen(dialog);
    vwindowRaise(dialog);
    // The preview's view must be known before the redraw below; until then clearing and drawing
    // find no view and return.
    pagesize_preview_setup(dialog, item("layout"));
    if (algorithm)
        m.pagesize_load_alg(algorithm);
    else
        m.pagesize_load_defaults();
    m.page_fix_borders();
    fields.redraw();
    m.page_contents_from_zoom();
    vdialogItemSetNotify(item("annot_align_horz_center"), &button_notify);
    vdialogItemSetNotify(item("annot_align_vert_center"), &button_notify);
    for (const char *f : {"page_width", "page_height", "scale", "border_top", "border_bottom",
                          "border_left", "border_right"})
        vdialogItemSetNotify(item(f), &text_notify);
    vdialogItemSetNotify(item("default_color"), &default_colour_notify);
    return true;
}

// The first opening does its own loading and returns. Later ones reuse the dialog: they load the
// values again, bring it up and refresh the print mode from the preference.
void pagesize_dialog_open(const Algorithm *algorithm) {
    if (!page_dialog()) {
        first_opening(algorithm);
        return;
    }
    PageModel &m = pagesize_model();
    m.metric = metric_display();
    if (vwindowIsIconified(page_dialog()))
        vwindowUniconify(page_dialog());
    if (algorithm)
        m.pagesize_load_alg(algorithm);
    else
        m.pagesize_load_defaults();
    // The outer call opens and raises the dialog, then goes through pagesize_open, which comes
    // back here with the flag set, skips this block, loads and redraws, and sets the item states.
    // After that the outer call carries on with its own redraw.
    if (!refreshing) {
        refreshing = true;
        vdialogOpen(page_dialog());
        g_set_title_icon(page_dialog());
        vwindowRaise(page_dialog());
        g_set_icon(page_dialog(), "Page", 0);
        pagesize_open(window_shown(), 0);
        refreshing = false;
    }
    m.page_fix_borders();
    fields.redraw();
    m.page_contents_from_zoom();
    pagesize_print_refresh();
}

void pagesize_change_listener(int flag, void *) {
    // A change announced anywhere: the dialog follows the window that is current now.
    shown = app_current_window();
    if (!page_dialog() || !vwindowIsOpen(page_dialog()) || vwindowIsIconified(page_dialog()))
        return;
    // The window's algorithm refitted to the window, while the dialog shows it (a refit on every
    // announcement moved the conversions of rotated annotated windows).
    DestStruct *window = window_shown();
    // Reached only with the dialog open and not iconified, so windows are not refitted on behalf
    // of a dialog nobody sees.
    if (window && window->canvas)
        canvas_service().rethink_alg(window->canvas);
    PageModel &m = pagesize_model();
    switch (flag) {
    case CHANGE_WINDOW:
    case CHANGE_ALGORITHM:
        pagesize_open(window_shown(), 0);
        break;
    case CHANGE_VIEW:
        // A changed view takes over the background and the item states without going through
        // pagesize_open, so the dialog is not loaded anew from the algorithm.
        if (window && window->algorithm)
            m.page_window_background(window->algorithm);
        pagesize_enable_items(1);
        break;
    case CHANGE_EXTENTS:
        m.page_contents_from_zoom();
        break;
    case CHANGE_PROCESSING_DONE:
        // The preview waits when it had to show its cross, for instance because the window was
        // busy. The end of processing is the time to take the contents up again; otherwise there
        // is nothing to do.
        if (pagesize_preview_waiting())
            m.page_contents_from_zoom();
        break;
    default:
        break;
    }
}

} // namespace

PageModel &pagesize_model() {
    // Made at the first call and kept, so the model's values outlast a dialog that is destroyed
    // and built again.
    static PageModel model(fields);
    return model;
}

PageFields &pagesize_fields() {
    return fields;
}

vdialogItem *pagesize_item(const char *name) {
    return page_dialog() ? item(name) : nullptr;
}

void pagesize_two_choice_notice(const std::string &text, const std::string &first,
                                const std::string &second, std::function<void(int)> answer) {
    vnotice *n = vnoticeCreate();
    vnoticeSetTitle(n, g_get_title());
    vnoticeSetText(n, text.c_str());
    vnoticeSetOkTitle(n, ("&" + first).c_str());
    vnoticeSetNoTitle(n, ("&" + second).c_str());
    vnoticeShowNo(n, 1);
    vnoticeShowCancel(n, 0);
    vnoticeSetOkHook(n, &notice_answered);
    vnoticeSetNoHook(n, &notice_answered);
    vwindowSetCloseHook(n, &notice_closed);
    // Stored before the notice opens, because the hooks find the function through this map. The
    // answer comes through the function, not as a result: 1 or 2 for the buttons, 0 for closing.
    asked[n] = std::move(answer);
    if (page_dialog())
        vwindowPlace(n, page_dialog(), 6, 6);
    g_notice_shown(text.c_str());
    vnoticeOpen(n);
}

// Fixes what a mode works out for itself and frees the rest. In mode 3 the scale is fixed while
// page size, borders and extents can be typed; in mode 0 borders and extents are fixed; in mode 1
// the page size and its standard are.
void pagesize_mode_item_states(int mode) {
    if (!page_dialog())
        return;
    enable("standard", mode != 1);
    editable("scale", mode == 1 || mode == 2);
    editable("page_width", mode != 1);
    editable("page_height", mode != 1);
    for (const char *b : kBorders)
        editable(b, mode != 0);
    enable("max_scale", true);
    enable("snapshot", mode != 0);
    enable("snapshot_button_label", mode != 0);
    enable("annot_align_horz_center", mode != 0);
    enable("annot_align_vert_center", mode != 0);
    for (const char *e : kExtents)
        editable(e, mode != 0);
}

void pagesize_enable_items(int on) {
    if (!page_dialog())
        return;
    const char *commands[] = {"constraint",
                              "standard",
                              "max_scale",
                              "snapshot",
                              "annot_align_horz_center",
                              "annot_align_vert_center"};
    const char *lengths[] = {"scale",         "page_width",  "page_height", "border_top",
                             "border_bottom", "border_left", "border_right"};
    if (!on) {
        // With no window the fields show the defaults, and then both the commands and the fields
        // are locked.
        pagesize_model().pagesize_load_defaults();
        for (const char *c : commands)
            enable(c, false);
        for (const char *c : {"apply", "ok", "reset", "color", "default_color"})
            enable(c, false);
        for (const char *l : lengths)
            editable(l, false);
        editable("color_name", false);
        return;
    }
    const DestStruct *window = window_shown();
    const Algorithm *a = window ? window->algorithm : nullptr;
    // Only an algorithm with ViewMode 0 can be edited here. For another one the commands go off
    // and the lengths are fixed, while ok, apply, reset and the colour items keep the state they
    // had.
    const bool planar = a && a->ViewMode == 0;
    for (const char *c : commands)
        enable(c, planar);
    for (const char *l : lengths)
        editable(l, planar);
    if (planar) {
        for (const char *c : {"apply", "ok", "reset", "color", "default_color"})
            enable(c, true);
        editable("color_name", true);
    }
}

DestStruct *pagesize_window() {
    return window_shown();
}

void pagesize_open(DestStruct *window, int raise) {
    // Set first, since the functions called below ask window_shown() for the window instead of
    // taking it as an argument.
    shown = window;
    if (window && window->algorithm) {
        pagesize_dialog_open(window->algorithm);
        // A first opening that failed leaves no dialog, so there are no items to set.
        if (!page_dialog())
            return;
        pagesize_mode_item_states(fields.menu("constraint"));
        pagesize_enable_items(1);
    } else {
        pagesize_dialog_open(nullptr);
        pagesize_enable_items(0);
    }
    if (raise && page_dialog())
        vwindowRaise(page_dialog());
}

void pagesize_register_listener() {
    notify_register(CHANGE_EXTENTS | CHANGE_VIEW | CHANGE_PROCESSING_DONE,
                    &pagesize_change_listener);
}

vdialog *pagesize_dialog() {
    return page_dialog();
}
