// Small dialog and item helpers: the end of a long text kept visible, sizing and placing
// windows, menu look-ups, the linear-unit menu, exclusive groups, destroying items later, the
// default system font.
#include "ksmguig/dialog_utils.h"

#include "glue_internal.h"
#include "kestrum/engine/samples_and_bands.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/resources.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Collects largely independent helpers for dialogs, items, menus and windows. One group keeps the
// end of a long text visible: g_position_text sets text and caret together, and it runs again from
// a posted event or, for items of the g_autoRepos class, whenever their rectangle is set. The unit
// menu and its look-ups share this table, whose order fixes the unit numbers. Exclusive groups are
// read and set by item position, and destroying an object can be handed to a sent call.
const char *const kLinearUnits[] = {"Meters", "Feet",  "Yards",        "Links",
                                    "Chains", "Roods", "Korvel Units", "Natural"};
// Has to equal the number of names in kLinearUnits, because the look-ups use it as their bound.
constexpr int kUnitCount = 8;
constexpr int kTextInset = 2;
constexpr int kRepositionPriority = 63;

// The nearest font set wins: the item's, then its dialog's, then the default. Text widths are
// measured with the result.
vfont *font_of(const vtextitem *item) {
    if (item->font)
        return item->font;
    if (item->dialog && item->dialog->font)
        return item->dialog->font;
    return vfontGetDefault();
}

vcontainer *group_of(vdialog *dialog, const char *name) {
    return dynamic_cast<vcontainer *>(g_item_plus(dialog, name, __FILE__, __LINE__));
}

int reposition_handler(vevent *ev) {
    auto *item = static_cast<vtextitem *>(veventGetClientData(ev));
    if (item) {
        // Setting the same text again works out the caret afresh for the item's present width. The
        // text is copied first because g_position_text replaces it.
        std::string text = vtextitemGetText(item);
        g_position_text(item, text.c_str());
    }
    return 1;
}

// The inherited method runs first, so that the new width is in place when g_position_text compares
// the text with it.
void auto_repos_set_rect(vobject *obj, const vrect *r) {
    if (auto base = vclassSuper<vobjectRectMethod>(g_autoReposGetClass(), vobjectSET_RECT))
        base(obj, r);
    auto *item = static_cast<vtextitem *>(obj);
    std::string text = vtextitemGetText(item);
    g_position_text(item, text.c_str());
}

// The pointer must have entered the void * as a vobject *, as g_dialog_destroy_item_later passes
// it, for the cast back to hold. An item inside a container is deleted through the container,
// which would otherwise keep a pointer to it.
void destroy_item(void *obj) {
    auto *o = static_cast<vobject *>(obj);
    if (auto *item = dynamic_cast<vdialogItem *>(o); item && item->container)
        vcontainerDeleteItem(item->container, item);
    else
        vobjectDestroy(o);
}

} // namespace

// Accepts a dialog or any item in one; null, or an object of another kind, gives null.
vdialog *g_sender_dialog(vobject *sender) {
    if (auto *dialog = dynamic_cast<vdialog *>(sender))
        return dialog;
    auto *item = dynamic_cast<vdialogItem *>(sender);
    return item ? vdialogItemGetDialog(item) : nullptr;
}

void g_position_text(vtextitem *item, const char *text) {
    if (!item)
        return;
    std::string shown = text && *text ? _vcharScribeASCIIToWindows(text) : std::string();
    vfont *f = font_of(item);
    // The width of a "W" is added as spare room and the inset taken off on both sides. A text 300
    // wide with a "W" of 12 needs 308: an item 305 wide gets the caret at the end, one 308 wide
    // gets it at 0.
    long needed = vfontStringWidth(f, shown.c_str()) + vfontStringWidth(f, "W") - 2 * kTextInset;
    vtextitemSetText(item, shown.c_str());
    // The caret decides what a one-line item shows: at the end, the text's last characters.
    long caret = needed > vdialogItemGetRect(item)->w ? long(shown.size()) : 0;
    vtextitemSetSelection(item, caret, caret);
}

// The event carries the bare pointer, so the item has to exist until the event has been handled.
void g_reposition_text_later(vtextitem *item) {
    if (!item)
        return;
    vevent *ev = veventCreateClient();
    veventSetClientData(ev, item);
    veventSetPriority(ev, kRepositionPriority);
    veventSetHandler(ev, &reposition_handler);
    veventPost(ev);
}

const vclass *g_autoReposGetClass() {
    // The class is built on the first call and kept; it differs from the default text item only in
    // its name and its set-rectangle method.
    static const vclass *cls = [] {
        vclass *c = vclassSpawn(vtextitemGetDefaultClass());
        vclassSet(c, vobjectSET_RECT, &auto_repos_set_rect);
        vclassSetName(c, "g_autoRepos");
        return c;
    }();
    return cls;
}

// -1 leaves a width or height as it is, and centres the window in the direction of an x or y. The
// result is 1 when a size was given, even if it equals the old one.
int g_size_and_place(vwindow *window, int x, int y, int width, int height) {
    int resized = 0;
    if (width != -1 || height != -1) {
        vrect r = *vwindowGetRect(window);
        if (width != -1)
            r.w = short(width);
        if (height != -1)
            r.h = short(height);
        vwindowSetRect(window, &r);
        resized = 1;
    }
    // A copy of the root window's rectangle serves as the reference: with x 100 its left edge
    // moves to 100 and the window is placed against that edge. Sizing comes before this, since
    // centring depends on the final size.
    vrect ref = vwindowGetRoot()->rect;
    int h = vrectPLACE_CENTER, v = vrectPLACE_CENTER;
    if (x != -1) {
        ref.x = short(x);
        h = vrectPLACE_LEFT;
    }
    if (y != -1) {
        ref.y = short(y);
        v = vrectPLACE_BOTTOM;
    }
    vwindowPlaceRect(window, &ref, h, v);
    return resized;
}

int g_get_menu_item_index(vmenu *menu, const char *name) {
    if (!menu || !name || !*name)
        return -1;
    for (int k = 0; k < vmenuGetItemCount(menu); ++k) {
        vmenuItem *i = vmenuGetItemAt(menu, k);
        // A tag takes precedence over the title, so an item can be found by a name other than the
        // one it shows. The comparison respects case.
        const char *item_name = i->tag ? i->tag : i->title.c_str();
        if (std::strcmp(item_name, name) == 0)
            return k;
    }
    return -1;
}

vmenu *g_unit_menu_create() {
    vmenu *m = vmenuCreate();
    for (const char *u : kLinearUnits) {
        vmenuItem *i = vmenuItemCreate(u);
        // The tag is what g_get_menu_item_index compares first.
        vobjectSetTag(i, vnameInternGlobal(u));
        vmenuAppendItem(m, i);
    }
    return m;
}

char *g_unit_menu_get_string(voptionmenu *menu) {
    int k = menu ? voptionmenuGetSelection(menu) : -1;
    // A null menu or a selection outside the table gives a copy of "", so the caller receives a
    // string from strsave in every case.
    return strsave(k >= 0 && k < kUnitCount ? kLinearUnits[k] : "");
}

// Case is ignored. Unknown text gives 0, which is also the number of "Meters", so the result
// cannot tell the two apart.
int g_unit_menu_get_value(const char *text) {
    for (int k = 0; k < kUnitCount; ++k)
        if (KSS_strcasecmp(kLinearUnits[k], text) == 0)
            return k;
    return 0;
}

// The buffer must hold G_BAND_STRING_SIZE bytes; a longer text is cut to fit.
void band_string(char *buffer, const DatasetHeader *header, int band) {
    const BandId *entry = nullptr;
    // Bands count from 1 and the array from 0: band 3 reads bandids[2]. A band out of range, or a
    // header without band records, leaves the entry null, and the "B3:" prefix is still written.
    if (header && band >= 1 && band <= header->rasterinfo.NrOfBands && header->rasterinfo.bandids)
        entry = &header->rasterinfo.bandids[band - 1];
    char label[G_BAND_STRING_SIZE];
    pr_band_info(label, sizeof label, entry);
    std::snprintf(buffer, G_BAND_STRING_SIZE, "B%d:%s", band, label);
}

// Bands are added in order from 1, so menu position k stands for band k + 1. Without a raster
// header the menu holds the single entry "No Bands", which is no band.
vmenu *g_band_menu(const DatasetHeader *header) {
    vmenu *m = vmenuCreate();
    if (header && header->DataType == DataType_Raster) {
        char title[G_BAND_STRING_SIZE];
        for (int band = 1; band <= header->rasterinfo.NrOfBands; ++band) {
            band_string(title, header, band);
            vmenuAppendItem(m, vmenuItemCreate(_vcharScribeASCIIToWindows(title).c_str()));
        }
    } else {
        vmenuSetTitle(m, "Empty");
        vmenuAppendItem(m, vmenuItemCreate("No Bands"));
    }
    return m;
}

// -1 means either that the group is missing or that nothing in it is selected.
int g_exclusive_get_value(vdialog *dialog, const char *name) {
    vcontainer *group = group_of(dialog, name);
    if (!group)
        return -1;
    vtoggle *chosen = vexclusiveGetSelected(group);
    return chosen ? vcontainerGetItemIndex(group, chosen) : -1;
}

void g_exclusive_set_value(vdialog *dialog, const char *name, int index) {
    vcontainer *group = group_of(dialog, name);
    if (!group || group->items.empty())
        return;
    int last = int(group->items.size()) - 1;
    // Out-of-range positions are pulled to the nearest end: in a group of three, 7 selects
    // position 2 and -1 selects position 0.
    index = index < 0 ? 0 : index > last ? last : index;
    // Positions count all items of the group, toggles or not, which matches the index
    // g_exclusive_get_value returns.
    for (int k = 0; k <= last; ++k)
        if (auto *t = dynamic_cast<vtoggle *>(group->items[std::size_t(k)]))
            vtoggleSetValue(t, k == index);
}

// Sending the item to destroy_item, instead of destroying it here, lets a notify ask for the end
// of the item it was called for.
void g_dialog_destroy_item_later(vobject *item) {
    if (item)
        g_send_data(item, 0, &destroy_item);
}

void g_item_set_enabled(vdialogItem *item, bool on) {
    if (!item)
        return;
    if (on)
        vdialogItemEnable(item);
    else
        vdialogItemDisable(item);
}

void g_item_set_shown(vdialogItem *item, bool on) {
    if (!item)
        return;
    // Showing also enables, so an item that should be visible but disabled needs
    // g_item_set_enabled with false after this call.
    g_item_set_enabled(item, on);
    if (on)
        vdialogItemShow(item);
    else
        vdialogItemHide(item);
}

void g_item_set_label(vdialogItem *item, const char *text) {
    if (!item)
        return;
    if (auto *t = dynamic_cast<vtextitem *>(item))
        vtextitemSetText(t, text ? text : "");
    else
        vdialogItemSetTitle(item, text ? text : "");
}

void g_item_set_default_system_font(vdialogItem *item) {
    // The font is set only when the family list contains Arial; otherwise the item keeps the font
    // it has.
    for (int k = 0; k < vfontGetFamilyCount(); ++k)
        if (KSS_strcasecmp(vfontGetFamilyAt(k), "Arial") == 0) {
            vdialogItemSetFont(item, vfontFindScribed("family:Arial-size:8"));
            return;
        }
}

void g_dialog_set_always_on_top() {}

const char *g_get_default_trasport() {
    return "local";
}

void g_debug_clip_path(const char *label, int which) {
    std::string out;
    if (label)
        out += ksmguig::format_text("%s:  ", label);
    // The toolkit clips a drawing to its target; there is no second clip list.
    int w = 0, h = 0;
    bool drawing = vexFrame([&] { vdrawGetTargetSize(&w, &h); });
    // One rectangle, the whole target, is reported for `which` 0 while drawing. Any other case
    // prints "0 view clip rects:" with no coordinates.
    int count = drawing && which == 0 ? 1 : 0;
    out += ksmguig::format_text("%d view clip rect%s  ", count, count == 1 ? ":" : "s:");
    if (count == 1)
        out += ksmguig::format_text("(%d %d %d %d)%c", 0, 0, w, h, '\n');
    ksmguig::print_error_stream(out.c_str());
}
