// The class editor (see ksmguig/classedit.h): the main dialog with one row per region of a private
// copy of the header, and the auto-generate dialog that colours every class from statistics.
// Both dialogs are loaded afresh by each call; the copy lives until the rows are built again.
#include "ksmguig/classedit.h"
#include "choosers_internal.h"
#include "kestrum/engine/colour.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/choosers.h"
#include "ksmguig/colors.h"
#include "ksmguig/commands.h"
#include "ksmguig/error_stream.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/widgets.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lets the user rename and recolour the regions of a raster header without touching the caller's
// header. One shared state, reached through E(), holds both dialogs, the edited copy and the rows,
// so there is a single editor at a time. g_ksm_classedit_cont loads the dialogs and build_rows
// makes the copy and its rows; after that, the row callbacks and generate() write straight into
// the copy and set the changed flag. Accepting passes the copy to the caller's callback, and
// g_classedit_apply can carry such a copy's names and colours over to a header.
struct ClassRow {
    RegionInfo *region = nullptr;
    RGBcolour shown{}; // the colour the row last showed
    vcontainer *container = nullptr;
    vtextitem *name = nullptr;
    vtextitem *colour_text = nullptr;
    g_colorchooser_info *colour = nullptr;
};

// opened_on is kept only to be handed back to the callback, which can tell from it which header
// was edited. auto_gen_shown means that the dialog has been placed once since it was loaded, not
// that it is open now.
struct ClassEditor {
    vdialog *main = nullptr;
    vdialog *auto_gen = nullptr;
    bool auto_gen_shown = false;
    DatasetHeader *copy = nullptr;
    const DatasetHeader *opened_on = nullptr;
    g_classedit_done done = nullptr;
    void *done_data = nullptr;
    std::vector<ClassRow> rows;
    bool changed = false;
};

// Allocated once and never deleted, so no destructor runs over toolkit objects at program exit.
ClassEditor &E() {
    static auto *e = new ClassEditor;
    return *e;
}

vdialogItem *item_of(vdialog *d, int name) {
    return d ? g_item_recurse_plus(d, g_resource_names[name], __FILE__, __LINE__) : nullptr;
}

// Null when the dialog is null, the item is missing or it has another class; callers test for it.
template <class T> T *item_as(vdialog *d, int name) {
    return dynamic_cast<T *>(item_of(d, name));
}

void enable(vdialog *d, int name) {
    if (vdialogItem *i = item_of(d, name))
        vdialogItemEnable(i);
}

// Only the colour chooser records are owned by the rows. The containers belong to the main dialog
// and the regions to the copy, so the rows must go before either of those does.
void free_rows() {
    for (ClassRow &r : E().rows)
        g_colorchooser_free_info(r.colour);
    E().rows.clear();
}

// --- band texts -------------------------------------------------------------------------------
int band_of(vdialog *d, int name) {
    // Accepts a whole number from 1 up, with trailing spaces: "3 " gives 3. Text such as "", "2x"
    // or "0" is replaced by "1" in the field, so the user sees the band that is really used. The
    // number is not compared with the band count of the copy.
    auto *t = item_as<vtextitem>(d, name);
    if (!t)
        return 1;
    const char *text = vtextitemGetText(t);
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise make a
    // good number look bad.
    errno = 0;
    const long v = std::strtol(text ? text : "", &end, 10);
    bool whole = end && end != text && errno == 0;
    while (whole && *end == ' ')
        ++end;
    // The INT32_MAX test matters where long has 64 bits; where it has 32, errno has already caught
    // the overflow.
    if (!whole || *end || v < 1 || v > INT32_MAX) {
        vtextitemSetText(t, "1");
        return 1;
    }
    return static_cast<int>(v);
}

int band_chosen(void *data, const char *, const char *bands) {
    // Only into a band text of the auto-generate dialog that is still there.
    for (int name : {KN_red_text, KN_green_text, KN_blue_text})
        if (bands && data && item_of(E().auto_gen, name) == data)
            vtextitemSetText(static_cast<vtextitem *>(data), bands);
    return 1;
}

void choose_band(int text_name, const char *title) {
    ClassEditor &e = E();
    auto *t = item_as<vtextitem>(e.auto_gen, text_name);
    if (t)
        g_select_band_cont(e.auto_gen, t, e.copy, title, 1, 0, "", &band_chosen);
}

// --- rows -------------------------------------------------------------------------------------
std::size_t row_index(const void *data) {
    // Reverses the cast in build_rows, where row 2 is stored as the pointer value 2. It is not an
    // address and must not be dereferenced; callers check it against the number of rows.
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(data));
}

void name_checker(vdialogItem *item, vevent *, int code) {
    ClassEditor &e = E();
    const std::size_t k = row_index(vdialogItemGetData(item));
    if (code != vnotifyCOMMIT || k >= e.rows.size())
        return;
    RegionInfo *region = e.rows[k].region;
    const char *text = vtextitemGetText(static_cast<vtextitem *>(item));
    // A missing name and an empty text count as equal, so committing an untouched blank field does
    // not mark the copy as changed.
    const char *now = region->RegionName ? region->RegionName : "";
    if ((*now || *text) && std::strcmp(now, text) != 0) {
        // The comparison above reads the old name through this same pointer, so the free has to
        // come after it.
        safe_free(region->RegionName);
        region->RegionName = strsave(text);
        e.changed = true;
    }
}

void colour_changed(const vcolor *colour, void *data) {
    ClassEditor &e = E();
    const std::size_t k = row_index(data);
    if (!colour || k >= e.rows.size())
        return;
    const RGBcolour c{colour->r, colour->g, colour->b};
    e.rows[k].region->colour = c;
    // Keeping shown in step lets generate() tell which rows really need a new colour on screen.
    e.rows[k].shown = c;
    e.changed = true;
}

// One row per region of the copy, top to bottom in the scroll container, each as wide as it.
void lay_out_rows(vcontainer *container) {
    // Chains each row below the one before it. With no rows, above stays null and the bottom
    // connection is left out.
    ClassEditor &e = E();
    vspringdom *d = vspringdomCreate();
    vspringdomObject *above = nullptr;
    for (ClassRow &r : e.rows) {
        vspringdomObject *o = vspringdomAddObject(d, r.container);
        g_connect_stacked(d, o, above, 5);
        above = o;
    }
    if (above)
        g_connect(d, above, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, 0, 5, 1);
    vcontainerSetArrangement(container, vspringdomCompile(d));
    vspringdomDestroy(d);
    int nw = 0, nh = 0;
    ksmguig::container_natural_size(container, &nw, &nh);
    const vrect &view = container->rect;
    // The content is at least as high as the view, and its top edge, y + h, meets the top of the
    // view. With a view of 200 and rows needing 500, h is 500 and y is -300; with rows needing
    // 120, h is 200 and y is 0.
    const int h = std::max<int>(view.h, nh);
    // Scrolled to the top: the first row shows.
    const vrect content{0, short(view.h - h), short(nw), short(h)};
    ksmguig::scont_set_content_rect(container, &content);
}

void build_rows(const DatasetHeader *header) {
    // The row template is looked up before anything is torn down, so a missing resource leaves the
    // earlier rows and copy as they were. A null header is allowed: it ends with no copy and no
    // rows.
    ClassEditor &e = E();
    vresource *templ = nullptr;
    if (g_find_resource_with_name(&templ, g_resource_names[KN_ksmclassedit_row_container]) != 0) {
        g_pop_warning(e.main, "Unable to find row_container resource:  %s\n", KSS_error_text());
        return;
    }
    auto *container = item_as<vcontainer>(e.main, KN_main_container);
    // The rows point into the containers and the copy that are removed next, so they are cleared
    // first.
    free_rows();
    if (container)
        while (vcontainerGetItemCount(container) > 0)
            vcontainerDeleteItem(container, vcontainerGetItemAt(container, 0));
    if (e.copy)
        ef_dshdr(e.copy);
    // Cleared before copying, so that a null header leaves null here rather than a pointer to the
    // released copy.
    e.copy = nullptr;
    if (header)
        cp_dshdr(&e.copy, header);
    e.changed = false;
    enable(e.main, KN_ok_button);
    enable(e.main, KN_auto_gen_button);
    // Defaults go in only until the dialog is first shown, so later choices are not overwritten.
    // Seven bands give red 3, green 2, blue 1; two give 2, 2, 1; one gives 1, 1, 1.
    if (!e.auto_gen_shown && e.auto_gen) {
        const int bands = e.copy ? e.copy->rasterinfo.NrOfBands : 0;
        const int defaults[3] = {std::min(3, bands), std::min(2, bands), 1};
        const int texts[3] = {KN_red_text, KN_green_text, KN_blue_text};
        for (int k = 0; k < 3; ++k)
            if (auto *t = item_as<vtextitem>(e.auto_gen, texts[k]))
                vtextitemSetText(t, std::to_string(defaults[k]).c_str());
    }
    if (!container || !e.copy)
        return;
    for (RegionInfo *region = e.copy->rasterinfo.regions; region; region = region->next) {
        ClassRow row;
        row.region = region;
        row.shown = region->colour;
        vexFrame([&] { row.container = dynamic_cast<vcontainer *>(vobjectLoad(templ)); });
        // If a row cannot be loaded, the loop stops, and the rows made so far are still laid out
        // and can be edited.
        if (!row.container)
            break;
        vcontainerAppendItem(container, row.container);
        // The index, not the address, of the row is passed on, because rows may move in memory as
        // the vector grows. It equals the position that the push_back at the end of this pass will
        // fill.
        void *index = reinterpret_cast<void *>(static_cast<std::uintptr_t>(e.rows.size()));
        auto find = [&](int name) {
            return vcontainerFindItemRecursive(row.container, g_resource_kit_names[name]);
        };
        // Only regions of type Region_Class show their number; others get a blank label.
        if (auto *label = find(KN_class_label))
            vdialogItemSetTitle(label, region->Type == Region_Class
                                           ? std::to_string(region->ClassNumber).c_str()
                                           : " ");
        row.name = dynamic_cast<vtextitem *>(find(KN_name_text));
        if (row.name) {
            vdialogItemSetData(row.name, index);
            vtextitemSetText(row.name, region->RegionName ? region->RegionName : "");
            vdialogItemSetNotify(row.name, &name_checker);
        }
        row.colour_text = dynamic_cast<vtextitem *>(find(KN_color_text));
        row.colour = g_color_chooser_set_gui(row.colour_text, find(KN_color_button),
                                             &colour_changed, region->colour.Red,
                                             region->colour.Green, region->colour.Blue, index);
        // Until this push the row's index is out of range, so a callback fired while the row is
        // being set up is ignored and cannot mark the copy as changed.
        e.rows.push_back(row);
    }
    lay_out_rows(container);
}

// --- generating -------------------------------------------------------------------------------
void generate() {
    // The new colours are written into the copy first, then each row is compared with what it last
    // showed. A message from the generator ends the pass before any row is refreshed; the message
    // string is freed here.
    ClassEditor &e = E();
    const int red = band_of(e.auto_gen, KN_red_text);
    const int green = band_of(e.auto_gen, KN_green_text);
    const int blue = band_of(e.auto_gen, KN_blue_text);
    auto *check = item_as<vtoggle>(e.auto_gen, KN_checkbox);
    const bool saturate = check && vtoggleGetValue(check);
    char *message = nullptr;
    generate_default_colours(e.copy, red, green, blue, &message);
    if (message) {
        g_pop_warning(e.main, "%s", message);
        safe_free(message);
        return;
    }
    for (ClassRow &r : e.rows) {
        RGBcolour &c = r.region->colour;
        if (saturate) {
            // Works in 8 bits per component: the hue and value are kept and the saturation is
            // raised to 255. Multiplying by 65535 / 255, that is 257, takes the result back to the
            // full 16-bit range: 255 becomes 65535 and 128 becomes 32896.
            uint8_t h = 0, s = 0, v = 0, r8 = 0, g8 = 0, b8 = 0;
            rgb_to_hsv(uint8_t(c.Red >> 8), uint8_t(c.Green >> 8), uint8_t(c.Blue >> 8), &h, &s,
                       &v);
            hsv_to_rgb(h, 255, v, &r8, &g8, &b8);
            c = RGBcolour{uint16_t(r8 * 65535 / 255), uint16_t(g8 * 65535 / 255),
                          uint16_t(b8 * 65535 / 255)};
        }
        // Rows whose colour stays the same are left alone, so generating the same colours again
        // does not set the changed flag.
        if (c.Red != r.shown.Red || c.Green != r.shown.Green || c.Blue != r.shown.Blue) {
            if (r.colour_text)
                g_color_chooser_reset_gui(r.colour_text, c.Red, c.Green, c.Blue, 0);
            r.shown = c;
            e.changed = true;
        }
    }
    // The generated colours are already in the copy and closing this dialog does not take them
    // back, so "Cancel" would no longer be true.
    if (vdialogItem *cancel = item_of(e.auto_gen, KN_cancel_button))
        vdialogItemSetTitle(cancel, "Close");
}

void open_auto_gen() {
    ClassEditor &e = E();
    if (!e.auto_gen)
        return;
    vwindowBlock(e.main);
    // Centred over the main dialog the first time only; after that it reopens where the user left
    // it.
    if (!e.auto_gen_shown) {
        vwindowPlace(e.auto_gen, e.main, vrectPLACE_CENTER, vrectPLACE_CENTER);
        e.auto_gen_shown = true;
    }
    g_show_raised(e.auto_gen);
    vwindowUnblock(e.main);
}

// --- closing ----------------------------------------------------------------------------------
void close_editor(bool hand_back) {
    // The callback runs only when the edits are accepted, something changed and there is a copy.
    // The copy stays the editor's property and is released by a later build_rows, so a callback
    // that wants to keep data must duplicate it.
    ClassEditor &e = E();
    if (hand_back && e.changed && e.done && e.copy)
        e.done(e.done_data, e.opened_on, e.copy);
    // Forgotten after the first close, so a second one cannot deliver the same edits twice.
    e.done = nullptr;
    e.done_data = nullptr;
    if (e.auto_gen && vwindowIsOpen(e.auto_gen))
        vdialogClose(e.auto_gen);
    if (e.main && vwindowIsOpen(e.main))
        vdialogClose(e.main);
}

vbool main_close_hook(vwindow *) {
    // Closing the window by its frame counts as cancelling: the edits are not handed back.
    close_editor(false);
    return 0;
}

int main_commands(vcommand *command, vobject *) {
    // The numbers are those of main_table, and the two must change together. A result of 0 leaves
    // a command unhandled.
    switch (vcommandGetSelector(command)) {
    case 1:
        close_editor(true);
        return 1;
    case 2:
        close_editor(false);
        return 1;
    case 3:
        open_auto_gen();
        return 1;
    case 4:
        if (g_ksm_help(nullptr, "KSM_CLASSEDIT") != 0)
            g_pop_warning(E().main, "No Help Available");
        return 1;
    default:
        return 0;
    }
}

int auto_gen_commands(vcommand *command, vobject *) {
    ClassEditor &e = E();
    // Numbers come from auto_gen_table. Generating leaves the dialog open, so other bands can be
    // tried at once.
    switch (vcommandGetSelector(command)) {
    case 1:
        generate();
        return 1;
    case 2:
        if (e.auto_gen)
            vdialogClose(e.auto_gen);
        return 1;
    case 5:
        choose_band(KN_red_text, "Red band");
        return 1;
    case 6:
        choose_band(KN_green_text, "Green band");
        return 1;
    case 7:
        choose_band(KN_blue_text, "Blue band");
        return 1;
    default:
        return 0;
    }
}

const g_command_entry *main_table() {
    static const g_command_entry table[] = {
        {&g_resource_kit_names[KN_ok_button], 1, 0},
        {&g_resource_kit_names[KN_cancel_button], 2, vkeyStroke('q', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_auto_gen_button], 3, vkeyStroke('g', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_help_button], 4, vkeyStroke('h', vkeyCOMMAND)},
        {nullptr, 0, 0},
    };
    return table;
}

// Numbers 1 and 2 and the "g" key mean something else here than in main_table, which works because
// each dialog has a command space of its own.
const g_command_entry *auto_gen_table() {
    static const g_command_entry table[] = {
        {&g_resource_kit_names[KN_ok_button], 1, vkeyStroke('o', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_cancel_button], 2, vkeyStroke('q', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_red_button], 5, vkeyStroke('r', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_green_button], 6, vkeyStroke('g', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_blue_button], 7, vkeyStroke('b', vkeyCOMMAND)},
        {nullptr, 0, 0},
    };
    return table;
}

// The dialogs of an earlier call go once the current event is done.
void drop_dialogs() {
    // The copy is not released here; build_rows does that. Once the pointers are null, item_of
    // finds nothing, so a band picked late for a dropped dialog is ignored by band_chosen.
    ClassEditor &e = E();
    free_rows();
    for (vdialog **d : {&e.main, &e.auto_gen})
        if (*d) {
            if (vwindowIsOpen(*d))
                vdialogClose(*d);
            vinstanceDestroyLater(*d);
            *d = nullptr;
        }
}

} // namespace

// 0 gives the main dialog, any other number the auto-generate one; null before the first call and
// after a failed load.
vdialog *ksmguig::classedit_dialog(int which) {
    return which == 0 ? E().main : E().auto_gen;
}

int g_ksm_classedit(const DatasetHeader *header) {
    // Without a callback the edits stay in the editor's copy and are handed to nobody.
    return g_ksm_classedit_cont(header, nullptr, nullptr);
}

int g_ksm_classedit_cont(const DatasetHeader *header, g_classedit_done done, void *data) {
    // Returns 1 once the editor is shown and 0 when a dialog cannot be loaded; the edits
    // themselves arrive through done. Calling it while an editor is open discards that editor's
    // edits without calling its callback.
    ClassEditor &e = E();
    g_ksmguig_init();
    g_scont_init();
    drop_dialogs();
    e.main = g_dialog_plus(g_resource_names[KN_ksmclassedit_dialog], __FILE__, __LINE__);
    e.auto_gen =
        g_dialog_plus(g_resource_names[KN_ksmclassedit_auto_gen_dialog], __FILE__, __LINE__);
    if (!e.main || !e.auto_gen) {
        // A library never ends its host program: the caller learns it from the result.
        ksmguig::print_error_stream("Unable to obtain dialogs from resource file\n");
        // One of the two may have loaded, so both are dropped together.
        drop_dialogs();
        return 0;
    }
    g_set_icon(e.main, "", 1);
    vwindowSetLeader(e.auto_gen, e.main);
    e.opened_on = header;
    e.done = done;
    e.done_data = data;
    // Each dialog answers its own buttons (an application-wide table would take over the
    // "ok_button" and "cancel_button" of every other dialog of the program).
    g_create_dialog_command_space(e.main, main_table(), &main_commands);
    g_create_dialog_command_space(e.auto_gen, auto_gen_table(), &auto_gen_commands);
    vwindowSetCloseHook(e.main, &main_close_hook);
    // Has to come before build_rows, which fills in the default bands only while this is false.
    e.auto_gen_shown = false;
    build_rows(header);
    g_show_raised(e.main);
    return 1;
}

int g_classedit_apply(DatasetHeader *header, const DatasetHeader *edited) {
    if (!header || !edited)
        return -1;
    // Regions are paired by position, not by class number. The counts are compared before anything
    // is written, so a result of -1 means the header is unchanged, and from cannot run out before
    // to does.
    int n = 0, m = 0;
    for (const RegionInfo *r = header->rasterinfo.regions; r; r = r->next)
        ++n;
    for (const RegionInfo *r = edited->rasterinfo.regions; r; r = r->next)
        ++m;
    if (n != m)
        return -1;
    int changed = 0;
    const RegionInfo *from = edited->rasterinfo.regions;
    for (RegionInfo *to = header->rasterinfo.regions; to; to = to->next, from = from->next) {
        const char *a = to->RegionName ? to->RegionName : "";
        const char *b = from->RegionName ? from->RegionName : "";
        const bool renamed = std::strcmp(a, b) != 0;
        const bool recoloured = to->colour.Red != from->colour.Red ||
                                to->colour.Green != from->colour.Green ||
                                to->colour.Blue != from->colour.Blue;
        if (renamed) {
            safe_free(to->RegionName);
            // The header gets a string of its own, so it stays valid after the edited copy is
            // released.
            to->RegionName = from->RegionName ? strsave(from->RegionName) : nullptr;
        }
        to->colour = from->colour;
        // A region both renamed and recoloured counts once: with one such region and another only
        // renamed, the result is 2. 0 means that nothing differed.
        changed += renamed || recoloured ? 1 : 0;
    }
    return changed;
}
