// The probe's steps for map-composition items (probe_map.h).
#include "probe_map.h"
#include "current_window.h"

#include "annot_map_item.h"
#include "annot_state.h"
#include "records.h"

#include "kestrum/records/header_records.h"
#include "kestrum/records/legendrule.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/resources.h"
#include "rovuzu/vdrag.h"

#include <cstdio>
#include <cstring>

namespace {

// Keeps a value on one output line: each line feed becomes a backslash and an n, so "a", line
// feed, "b" prints as four characters. Backslashes already in the text pass through unchanged, so
// the result can't be turned back with certainty. Null text gives an empty string.
std::string escaped(const char *text) {
    std::string out;
    for (const char *c = text; c && *c; ++c)
        out += *c == '\n' ? std::string("\\n") : std::string(1, *c);
    return out;
}

// The attribute dialog is searched before the chooser, so a name found in both resolves to the
// attribute dialog's item. A dialog that does not exist yet is skipped, and null means that
// neither has the item.
vdialogItem *map_item(const std::string &name) {
    for (vdialog *d : {map_attr_dialog(), map_select_dlg()})
        if (vdialogItem *i = d ? g_item_recurse_plus(d, name.c_str(), __FILE__, __LINE__) : nullptr)
            return i;
    return nullptr;
}

// A text item gives its content, any other item its title. Null is accepted, since the cast of a
// null pointer yields null, and gives an empty string, so callers can pass a failed lookup
// straight in.
std::string text_of(vdialogItem *i) {
    if (auto *t = dynamic_cast<vtextitem *>(i))
        return vtextitemGetText(t);
    return i ? vdialogItemGetTitle(i) : "";
}

// The user types into the attribute dialog, which has the focus.
void focus_attribute_dialog() {
    vwindowRaise(map_attr_dialog());
    // Focus can arrive some events after the raise, so the loop pumps events for at most 50 rounds
    // of 20. It gives up silently, and the caller goes on even without the focus.
    for (int k = 0; k < 50 && vwindowGetFocusWindow() != map_attr_dialog(); k++)
        veventProcessFor(20);
}

// The category is optional: without one the menu is left alone and the step only reports. The
// listing comes after the choice, so the entries printed are those the chooser shows once its
// handler has run.
void palette_step(std::istringstream &words) {
    std::string category;
    auto *menu = dynamic_cast<voptionmenu *>(map_item("map_directory_list"));
    if (words >> category && menu) {
        vmenu *m = voptionmenuGetMenu(menu);
        for (int i = 0; m && i < vmenuGetItemCount(m); i++)
            if (vmenuGetItemAt(m, i)->title == category) {
                voptionmenuSetSelection(menu, i);
                // The selection is set before the handler is notified, because a handler that
                // reads the menu must find the new entry there.
                vdialogItemNotifyCode(menu, nullptr, vnotifyVALUE);
            }
    }
    // The menu is fetched again after the notification rather than kept from the loop above, so
    // the listing does not depend on a pointer taken before the handler ran.
    vmenu *m = menu ? voptionmenuGetMenu(menu) : nullptr;
    for (int i = 0; m && i < vmenuGetItemCount(m); i++)
        printf("category %s\n", vmenuGetItemAt(m, i)->title.c_str());
    const char *shown = menu ? voptionmenuGetSelectionTitle(menu) : nullptr;
    printf("shown %s\n", shown ? shown : "-");
    auto *p = dynamic_cast<vpalette *>(map_item("map_palette"));
    for (int i = 0; p && i < vpaletteGetEntryCount(p); i++) {
        vbutton *e = vpaletteGetEntry(p, i);
        vimage *img = vpaletteGetEntryImage(p, i);
        // A cheap fingerprint of the picture: a pixel of 10, 20, 30 with alpha 255 adds 315. An
        // entry without an image prints size 0 0 and sum 0, while a blank opaque image still has a
        // non-zero sum through its alpha.
        unsigned long sum = 0;
        const int w = img ? vimageGetWidth(img) : 0, h = img ? vimageGetHeight(img) : 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                unsigned char r = 0, g = 0, b = 0, a = 0;
                vimageGetPixel(img, x, y, &r, &g, &b, &a);
                sum += r + g + b + a;
            }
        // The entry's data pointer is read as the rule's name in C string form; drag_step finds
        // its entry by the same data, so the two must stay in agreement.
        const auto *name = static_cast<const char *>(e ? vdialogItemGetData(e) : nullptr);
        printf("entry %s %d %d %lu\n", name ? name : "-", w, h, sum);
    }
    printf("status: %s\n", text_of(map_item("status_text")).c_str());
}

void row_step(std::istringstream &words) {
    std::string name, value;
    words >> name;
    // The name is a single word, but the value is the rest of the line with leading blanks
    // dropped, so a value may itself contain blanks.
    std::getline(words >> std::ws, value);
    MapParamRow *row = nullptr;
    // The search does not stop at a match, so if two rows share a name the last one is used.
    for (int i = 0; i < map_param_row_count; i++)
        if (map_param_rows[i].parameter && map_param_rows[i].parameter->Name &&
            name == map_param_rows[i].parameter->Name)
            row = &map_param_rows[i];
    if (!row || !row->value) {
        printf("map-row: no row %s\n", name.c_str());
        return;
    }
    const UserParameter *p = row->parameter;
    focus_attribute_dialog();
    if (p->Type == UserParam_YesNo) {
        // Yes and no are two separate toggles, and each is chosen by switching it on, never by
        // switching the other off. A value other than "yes" takes the no toggle.
        vtoggle *t = value == "yes" ? dynamic_cast<vtoggle *>(row->value) : row->value_no;
        if (t) {
            vtoggleSetValue(t, 1);
            vdialogItemNotifyCode(t, nullptr, vnotifyVALUE);
        }
    } else if (p->Type == UserParam_List) {
        auto *menu = dynamic_cast<voptionmenu *>(row->value);
        // The index in the allowed list is used directly as the menu index, so the menu must hold
        // its entries in the same order as the parameter's allowed values. A value outside the
        // list changes nothing.
        for (int i = 0; menu && i < p->allowed_count; i++)
            if (p->allowed[i] && value == p->allowed[i]) {
                voptionmenuSetSelection(menu, i);
                vdialogItemNotifyCode(menu, nullptr, vnotifyVALUE);
            }
    } else if (auto *t = dynamic_cast<vtextitem *>(row->value)) {
        vtextitemSetText(t, value.c_str());
        // Text rows are reported as committed, not merely changed, which stands for the user
        // finishing the entry.
        vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
    }
    // What is printed is read back from the row, not echoed from the input, so a value that was
    // not taken over shows up as the old one.
    printf("map-row: %s = %s\n", name.c_str(), param_row_value(row));
}

void attr_step() {
    VectorObject *o = annot_selected_object();
    if (o)
        printf("map-attr: %s\n", escaped(o->attrib).c_str());
    else
        printf("map-attr: none\n");
    printf("map-name: %s\n", text_of(map_item("map_item_name")).c_str());
    printf("map-desc: %s\n", text_of(map_item("map_item_description")).c_str());
    printf("map-toggles: fast preview %d page relative %d\n", map_attr_toggle("fast_preview"),
           map_attr_toggle("page_relative"));
    for (int i = 0; i < map_param_row_count; i++) {
        const MapParamRow &r = map_param_rows[i];
        // Only a row with a container can be marked hidden; its stored value is still printed, so
        // hidden rows can be checked too.
        const bool hidden = r.container && !vdialogItemIsShown(r.container);
        printf("map-param: %s = %s%s\n", r.parameter && r.parameter->Name ? r.parameter->Name : "-",
               param_row_value(&r), hidden ? " hidden" : "");
    }
}

// The pointer pressed on a palette entry, moved past the drag threshold and let go over a canvas
// pixel of the current window, as the user drags.
void drag_step(std::istringstream &words) {
    std::string rule;
    int x = 0, y = 0;
    words >> rule >> x >> y;
    auto *p = dynamic_cast<vpalette *>(map_item("map_palette"));
    int entry = -1;
    // The loop ends at the first entry whose data matches the rule; entry stays -1 when there is
    // none or the chooser has no palette.
    for (int i = 0; p && i < vpaletteGetEntryCount(p) && entry < 0; i++) {
        const auto *name = static_cast<const char *>(vdialogItemGetData(vpaletteGetEntry(p, i)));
        if (name && rule == name)
            entry = i;
    }
    vdialogItem *canvas =
        current_dest && current_dest->canvas ? current_dest->canvas->item : nullptr;
    if (entry < 0 || !canvas) {
        printf("map-drag: no entry %s\n", rule.c_str());
        return;
    }
    const vrect e = vpaletteGetEntryRect(p, entry);
    const vrect pr = vdialogItemGetDialogRect(p);
    const vrect *pd = vwindowGetRect(vdialogItemGetDialog(p));
    // Builds a pointer event from a position relative to the palette. Screen coordinates add the
    // window's origin and the palette's place in it: with 100, 10 and 40 across, screenX is 150.
    auto event = [&](int type, int ex, int ey) {
        vevent ev;
        ev.type = type;
        ev.target = p;
        ev.button = 1;
        ev.x = static_cast<short>(ex);
        ev.y = static_cast<short>(ey);
        ev.screenX = static_cast<short>(pd->x + pr.x + ex);
        ev.screenY = static_cast<short>(pd->y + pr.y + ey);
        return ev;
    };
    const int ex = e.x + e.w / 2, ey = e.y + e.h / 2;
    vevent down = event(veventBUTTON_DOWN, ex, ey);
    // The palette's handlers are called directly instead of queueing events. The press must come
    // before the motion, since the motion is judged against where the button went down.
    vobjectMethod<vobjectEventMethod>(p, vobjectBUTTON_DOWN)(p, &down);
    vevent move = event(veventMOTION, ex + 12, ey);
    vobjectMethod<vobjectEventMethod>(p, vobjectMOTION)(p, &move);
    vdrag *d = vdragGetActive();
    if (!d) {
        printf("map-drag: no drag\n");
        return;
    }
    const vrect cr = vdialogItemGetDialogRect(canvas);
    const vrect *cw = vwindowGetRect(vdialogItemGetDialog(canvas));
    // The drop position is in screen coordinates, so the canvas pixel is offset by the canvas
    // item's place in its window and by that window's origin.
    vdragDropAt(d, static_cast<short>(cw->x + cr.x + x), static_cast<short>(cw->y + cr.y + y));
    veventProcessFor(50);
    AnnotDataStruct *s = annot_current();
    // Events were given time to run first, so that work queued by the drop is counted. A count of
    // -1 means there is no annotation state, as opposed to 0 for an empty one.
    printf("map-drag: objects %d\n", s ? s->object_count : -1);
}

} // namespace

// True means the step's name was recognised, even if the step itself failed and printed so; false
// lets the caller offer the step elsewhere.
bool map_probe_step(const std::string &step, std::istringstream &words) {
    if (step == "map-show") {
        show_map_comp_dialogs(annot_selected_object());
        veventProcessFor(50);
        printf("map-show: attr %s select %s\n",
               map_attr_dialog() && vwindowIsOpen(map_attr_dialog()) ? "open" : "closed",
               map_select_dlg() && vwindowIsOpen(map_select_dlg()) ? "open" : "closed");
        return true;
    }
    if (step == "map-palette") {
        palette_step(words);
        return true;
    }
    if (step == "map-drop") {
        std::string rule, target;
        int x = 0, y = 0, from_dialog = 0;
        words >> rule >> target >> x >> y >> from_dialog;
        // The canvas window is used only when it was asked for and exists; otherwise the drop goes
        // to the attribute dialog. An omitted from_dialog stays 0.
        vwindow *w = target == "canvas" && current_dest && current_dest->canvas
                         ? static_cast<vwindow *>(current_dest->canvas->window)
                         : static_cast<vwindow *>(map_attr_dialog());
        map_item_drop(rule.c_str(), w, x, y, from_dialog);
        AnnotDataStruct *s = annot_current();
        const VectorObject *o = annot_selected_object();
        printf("map-drop: objects %d selected %s\n", s ? s->object_count : -1,
               o ? std::to_string(o->type).c_str() : "none");
        return true;
    }
    if (step == "map-drag") {
        drag_step(words);
        return true;
    }
    if (step == "map-row") {
        row_step(words);
        return true;
    }
    if (step == "map-attr") {
        attr_step();
        return true;
    }
    if (step == "map-press") {
        std::string name;
        words >> name;
        vdialogItem *i = map_item(name);
        if (auto *b = dynamic_cast<vbutton *>(i))
            vbuttonPress(b);
        veventProcessFor(50);
        printf("map-press: %s %s\n", name.c_str(), i ? "pressed" : "missing");
        return true;
    }
    return false;
}
