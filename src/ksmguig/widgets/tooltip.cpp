// The tooltip manager: one tip window and one table of tips per process, driven by the events of
// the extended dialogs.
#include "ksmguig/tooltip.h"

#include "kestrum/platform/memory.h"
#include "ksmguig/colors.h"
#include "ksmguig/drag.h"
#include "widgets_internal.h"

#include <cstring>

namespace {

constexpr int kHMargin = 2;
constexpr int kVMargin = 1;
constexpr int kGrowth = 100;
constexpr long kTenth = 100000000; // nanoseconds

// Shared by the handlers, the timers and the tip window's methods. Motion records dialog, pointer
// and item and restarts the timers; the dwell tick looks up the item under a resting pointer and
// opens `tip` with its table entry. Handlers act on motion only while `started`, `enabled`,
// `tracking` and `focused` all hold. `item` serves only to notice a change and is compared, not
// followed. The table owns its icon clones; colours are borrowed pointers.
struct Manager {
    bool started = false;
    bool enabled = false;
    bool tracking = false;
    bool focused = false;
    vdialog *dialog = nullptr;   // the current dialog
    vdialogItem *item = nullptr; // the current item
    bool palette = false;        // the current item is a palette
    int last_row = -1, last_col = -1;
    short x = -1, y = -1;           // the pointer, in the current dialog's coordinates
    short prev_x = -1, prev_y = -1; // the pointer at the previous dwell tick
    const vclass *tree_class = nullptr;
    bool tree_show_once = true;
    vtimer *dwell = nullptr;
    vtimer *leave = nullptr;
    long dwell_s = 0, dwell_ns = 250000000;
    vclass *tip_class = nullptr;
    vdialog *tip = nullptr;
    const vcolor *foreground = nullptr;
    const vcolor *background = nullptr;
    int reference_height = 0;
    xtooltip_entry *table = nullptr;
    int count = 0;
    int capacity = 0;
    vrect item_rect{};       // the item rectangle of the last show, in the dialog's coordinates
    bool at_pointer = false; // the last show is placed at the pointer
};
Manager m;

// The tip's own font once one is set, otherwise the toolkit's default; it also works before
// startup, when there is no tip window.
vfont *tip_font() {
    vfont *f = m.tip ? m.tip->font : nullptr;
    return f ? f : vfontGetDefault();
}

// Both periods begin anew, so steady movement keeps pushing the dwell tick away. The dwell timer
// stands for the pair: startup creates and shutdown destroys them together.
void restart_timers() {
    if (!m.dwell)
        return;
    vtimerStop(m.dwell);
    vtimerStop(m.leave);
    vtimerStart(m.dwell);
    vtimerStart(m.leave);
}

void stop_timers() {
    if (!m.dwell)
        return;
    vtimerStop(m.dwell);
    vtimerStop(m.leave);
}

void close_tip() {
    if (m.tip && vwindowIsOpen(m.tip))
        vwindowClose(m.tip);
}

// Searches from the end, while the public lookups search from the start. They agree because
// xtooltipInitTip appends only when this finds nothing, so it enters a tag once.
xtooltip_entry *last_entry(vname tag) {
    for (int k = m.count - 1; k >= 0; --k)
        if (m.table[k].tag == tag)
            return &m.table[k];
    return nullptr;
}

// The tip window's size for a text and an icon.
void tip_size(const char *text, const vimage *icon, int *w, int *h) {
    // Without an icon a text 50 wide gives 50 + 4 * 2 = 58. With a 16 by 16 icon the width is 16 +
    // 8 * 2 + 50 = 82 and the height the larger of the reference height and 16 + 4 = 20.
    int tw = int(vfontStringWidth(tip_font(), text ? text : ""));
    if (icon) {
        *w = vimageGetWidth(icon) + 8 * kHMargin + tw;
        *h = std::max(m.reference_height, vimageGetHeight(icon) + 4 * kVMargin);
    } else {
        *w = tw + 4 * kHMargin;
        *h = m.reference_height;
    }
}

// The tip window's "set title": the text, and the size it needs.
void tip_set_title(const xtooltip_entry *e) {
    // Runs before the window opens: tip_open places the tip by the width and height set here. The
    // position in the rectangle is left as it was.
    vwindowSetTitle(m.tip, e->tip ? e->tip : "");
    int w, h;
    tip_size(e->tip, e->icon, &w, &h);
    vrect r = *vwindowGetRect(m.tip);
    r.w = short(w);
    r.h = short(h);
    vwindowSetRect(m.tip, &r);
}

// Draws in the window's own coordinates, hence the origin 0, 0 instead of the window's place on
// the screen. The entry comes from show_tip_for through the dialog data; without one an empty box
// is drawn.
void tip_draw(vobject *obj) {
    auto *tip = static_cast<vdialog *>(obj);
    auto *e = static_cast<const xtooltip_entry *>(vdialogGetData(tip));
    const vrect *wr = vwindowGetRect(tip);
    vrect r{0, 0, wr->w, wr->h};
    // show_tip_for copies the entry's colours to the tip before each open; the manager's defaults
    // stand in for a null one.
    vdrawSetColor(tip->colors[vcolorATTR_BACKGROUND] ? tip->colors[vcolorATTR_BACKGROUND]
                                                     : m.background);
    vdrawRectFill(r.x, r.y, r.w, r.h);
    vdrawSetColor(tip->colors[vcolorATTR_FOREGROUND] ? tip->colors[vcolorATTR_FOREGROUND]
                                                     : m.foreground);
    vdrawSetLineWidth(1);
    vdrawRectsStrokeInside(&r, 1);
    vrect in;
    vrectInset(&r, kHMargin, kVMargin, &in);
    vdrawSetFont(tip_font());
    const char *text = e && e->tip ? e->tip : "";
    if (e && e->icon) {
        vdrawImage(e->icon, in.x + 2, in.y + 1);
        // Moves the text past the icon. In the 82 wide tip with a 16 wide icon, the inset leaves
        // 78 and the shift of 20 leaves 58 for a text of 50.
        int shift = vimageGetWidth(e->icon) + 2 * kHMargin;
        in.x = short(in.x + shift);
        in.w = short(in.w - shift);
        vdrawRectText(&in, text, vfontJUSTIFY_LEFT | vfontJUSTIFY_MIDDLE);
    } else {
        vdrawRectText(&in, text, vfontJUSTIFY_CENTER | vfontJUSTIFY_MIDDLE);
    }
}

// The tip window's open: placed below the item's centre (above it near the bottom of the
// screen), or at the pointer for the tree view, and kept on the screen.
void tip_open(vobject *obj) {
    auto *tip = static_cast<vdialog *>(obj);
    vrect r = *vwindowGetRect(tip);
    vrect none{0, 0, 0, 0};
    // Only the origin of the dialog rectangle is used, so an empty rectangle at 0, 0 can stand in
    // when there is no current dialog.
    ksmguig::tooltip_place(m.dialog ? vwindowGetRect(m.dialog) : &none, &m.item_rect, m.x, m.y,
                           m.at_pointer, vwindowGetRect(vwindowGetRoot()), &r);
    // The rectangle is set before the superclass opens the window, so that it opens in its final
    // place.
    vwindowSetRect(tip, &r);
    if (auto super = vclassSuper<vobjectInitMethod>(m.tip_class, vwindowOPEN))
        super(obj);
    if (tip->leader)
        vwindowSetLeader(tip, tip->leader);
    // One window serves all tips, so its contents are asked to be redrawn for the new entry.
    vwindowInval(tip);
}

// The left and lower-coordinate edges belong to the rectangle and the far edges do not: x = 10
// with width 5 covers 10 to 14. Adjacent items therefore never both match.
bool contains(const vrect *r, int x, int y) {
    return x >= r->x && x < r->x + r->w && y >= r->y && y < r->y + r->h;
}

// The innermost item under a point of a container (the point in its coordinates).
vdialogItem *find_in(vcontainer *c, int x, int y, bool top) {
    // The first item in list order that contains the point decides; later ones are not tried even
    // if nothing is found inside it. Hidden items are skipped below the root, while at the root
    // level item_under checks the result instead.
    for (vdialogItem *item : c->items) {
        if (!top && !vdialogItemIsShown(item))
            continue;
        const vrect *r = vdialogItemGetRect(item);
        if (!contains(r, x, y))
            continue;
        // Children are placed relative to their container, so the point is shifted on each level:
        // 75, 40 in an item at 60, 30 becomes 15, 10.
        int lx = x - r->x, ly = y - r->y;
        if (vobjectIsKindOf(item, vnotebookGetDefaultClass())) {
            // Only the current page is searched. Its rectangle lies within the notebook, so its
            // origin is subtracted as well. A point on no page item yields the notebook itself.
            vnotebookPage *page = vnotebookGetCurrentPage(static_cast<vnotebook *>(item));
            if (page && vdialogItemIsShown(page)) {
                const vrect *pr = vdialogItemGetRect(page);
                if (vdialogItem *found = find_in(page, lx - pr->x, ly - pr->y, false))
                    return found;
            }
            return item;
        }
        if (vobjectIsKindOf(item, vpaletteGetDefaultClass())) {
            // Only a palette directly under the root is treated cell by cell; a nested one counts
            // as a plain item and shows the tip of its own tag.
            m.palette = top;
            return item;
        }
        if (vobjectIsKindOf(item, vcontainerGetDefaultClass())) {
            vdialogItem *found = find_in(static_cast<vcontainer *>(item), lx, ly, false);
            return found ? found : item;
        }
        return item;
    }
    return nullptr;
}

vdialogItem *item_under(vdialog *d, int x, int y) {
    // Each lookup sets `m.palette` afresh as a second result, so callers must read it before the
    // next lookup.
    m.palette = false;
    if (!d || !d->root)
        return nullptr;
    vdialogItem *item = find_in(d->root, x, y, true);
    return item && vdialogItemIsShown(item) ? item : nullptr;
}

// Does nothing while a tip is open, so a move to another item must close the old tip first, as the
// motion handler does.
void show_tip_for(vdialogItem *item) {
    if (!item || !m.tip || vwindowIsOpen(m.tip))
        return;
    vname tag;
    vrect rect;
    if (m.palette) {
        auto *p = static_cast<vpalette *>(item);
        int row = 0, col = 0;
        // All cells belong to one palette item, so the tag and the rectangle come from the cell
        // under the pointer.
        vdialogItem *cell = g_xy_to_palette_row_col(p, m.x, m.y, &row, &col);
        if (!cell)
            return;
        // Remembered so that the motion handler can tell when the pointer moves to another cell of
        // the same palette.
        m.last_row = row;
        m.last_col = col;
        tag = vobjectGetTag(cell);
        rect = vdialogItemGetDialogRect(cell);
    } else {
        tag = vobjectGetTag(item);
        rect = vdialogItemGetDialogRect(item);
    }
    xtooltip_entry *e = nullptr;
    // Entries without a tip text are passed over: a tag with only a status text opens no window.
    for (int k = 0; k < m.count; ++k)
        if (m.table[k].tag == tag && m.table[k].tip) {
            e = &m.table[k];
            break;
        }
    if (!e)
        return;
    m.at_pointer = m.tree_class && vobjectIsKindOf(item, m.tree_class);
    if (m.at_pointer) {
        // Items of the tree class share one showing: the flag is cleared here, and in this file
        // only the reset in xtooltipShutdown sets it again.
        if (!m.tree_show_once)
            return;
        m.tree_show_once = false;
    }
    // Everything tip_open and tip_draw read, the rectangle, entry, size and colours, has to be in
    // place before the window is opened.
    m.item_rect = rect;
    vdialogSetData(m.tip, e);
    tip_set_title(e);
    m.tip->colors[vcolorATTR_FOREGROUND] = e->foreground;
    m.tip->colors[vcolorATTR_BACKGROUND] = e->background;
    vwindowOpen(m.tip);
}

// The pointer has left the current dialog (and the tip).
bool left() {
    // The tip itself counts as part of the dialog; otherwise a tip that comes to lie under the
    // pointer would close itself.
    vwindow *under = vwindowGetPointerWindow(nullptr, nullptr);
    if (under == m.dialog || under == m.tip)
        return false;
    close_tip();
    stop_timers();
    return true;
}

// Polls every tenth of a second, since a pointer that has gone elsewhere sends this dialog no more
// motion events.
void leave_tick(vtimer *) {
    left();
}

void dwell_tick(vtimer *) {
    if (left())
        return;
    // A tip needs the same position at two ticks in a row. After a move the first tick normally
    // only records the new position and the next one shows the tip, so with the default of 0.25
    // seconds it takes about half a second.
    if (m.x == m.prev_x && m.y == m.prev_y)
        show_tip_for(item_under(m.dialog, m.x, m.y));
    m.prev_x = m.x;
    m.prev_y = m.y;
}

// The tip window's leader changes along with the current dialog.
void set_current(vdialog *d) {
    m.dialog = d;
    xtooltipSetLeader(d);
}

void fill_entry(xtooltip_entry *e, vname tip, vname status, vimage *icon, const vcolor *fg,
                const vcolor *bg) {
    // The names are interned, so the entry does not depend on the caller's strings. A null tip or
    // status clears the old one here, unlike in the setters for single texts.
    e->tip = tip ? vnameInternGlobal(tip) : nullptr;
    e->status = status ? vnameInternGlobal(status) : nullptr;
    if (e->icon)
        vimageDestroy(e->icon);
    // The entry owns this clone, and the caller keeps its own icon. Colours are stored as pointers
    // and must outlive the entry.
    e->icon = icon ? vimageClone(icon) : nullptr;
    e->foreground = fg ? fg : m.foreground;
    e->background = bg ? bg : m.background;
}

// Calls the method of the toolkit's dialog class directly, not the dialog's own: the focus methods
// of g_vdialog lead here, and going through the dialog's class would call them again.
int dialog_focus_method(vdialog *d, vevent *ev, int slot) {
    auto base = vclassGet<vobjectEventMethod>(vdialogGetDefaultClass(), slot);
    return base ? base(d, ev) : 0;
}

} // namespace

namespace ksmguig {
void tooltip_place(const vrect *dialog, const vrect *item, int pointer_x, int pointer_y,
                   bool at_pointer, const vrect *screen, vrect *tip) {
    // The y coordinate grows upwards, so subtracting 20 puts the tip below the pointer.
    if (at_pointer) {
        tip->x = short(pointer_x + dialog->x);
        tip->y = short(pointer_y + dialog->y - 20);
    } else {
        // With the dialog at 100, 5, an item at 40, 10 sized 60 by 20 and a tip 18 high, x is 40 +
        // 30 + 100 = 170. y is 10 - 18 + 5 = -3, below the screen, so it becomes 10 + 20 + 5 = 35,
        // above the item.
        tip->x = short(item->x + item->w / 2 + dialog->x);
        tip->y = short(item->y - tip->h + dialog->y);
        if (tip->y < 0) // below the screen: above the item instead
            tip->y = short(item->y + item->h + dialog->y);
    }
    vrectPin(tip, screen);
}

int tooltip_table_capacity() {
    return m.capacity;
}
int tooltip_table_count() {
    return m.count;
}
vdialog *tooltip_window() {
    return m.tip;
}
} // namespace ksmguig

void xtooltipStartup() {
    if (m.started)
        return;
    // The delay may have been set before startup; xtooltipSetDelay keeps it in the manager and it
    // takes effect here.
    m.dwell = vtimerCreate();
    vtimerSetPeriod(m.dwell, m.dwell_s, m.dwell_ns);
    vtimerSetNotify(m.dwell, &dwell_tick);
    m.leave = vtimerCreate();
    vtimerSetPeriod(m.leave, 0, kTenth);
    vtimerSetNotify(m.leave, &leave_tick);
    m.tip_class = vclassSpawn(vdialogGetDefaultClass(), 0, 4);
    vclassSetName(m.tip_class, "xtooltip");
    // The methods are set on the class before the one tip window is created from it.
    vclassSet(m.tip_class, vwindowOPEN, &tip_open);
    vclassSet(m.tip_class, vobjectDRAW, &tip_draw);
    m.tip = static_cast<vdialog *>(vobjectCreate(m.tip_class));
    vwindowSetStyle(m.tip, vwindowSTYLE_FLOATING);
    unsigned short r, g, b;
    g_get_color_values("255,255,220", &r, &g, &b);
    m.background = vcolorInternRGB(r, g, b);
    m.foreground = vcolorGetBlack();
    vrect bounds{};
    // A fixed sample text gives all tips without an icon the same height, whatever letters they
    // contain: bounds 12 high give 12 + 4 = 16.
    vfontSizedStringBounds(tip_font(), "MyGuPpyIsgOiNgTojUmPquItEHigh", &bounds);
    m.reference_height = bounds.h + 4 * kVMargin;
    m.capacity = kGrowth;
    m.count = 0;
    m.table = static_cast<xtooltip_entry *>(malloc_or_die(sizeof(xtooltip_entry) * kGrowth));
    // The entries must start as zeros, because fill_entry destroys any icon it finds in one.
    std::memset(m.table, 0, sizeof(xtooltip_entry) * kGrowth);
    m.started = true;
    vclientRegisterShutdown(&xtooltipShutdown);
}

void xtooltipShutdown() {
    if (!m.started)
        return;
    // The timers go first, so that no tick can reach the tip, and the window goes before the class
    // it was created from.
    stop_timers();
    vtimerDestroy(m.dwell);
    vtimerDestroy(m.leave);
    vobjectDestroy(m.tip);
    vclassDestroy(m.tip_class);
    for (int k = 0; k < m.count; ++k)
        if (m.table[k].icon)
            vimageDestroy(m.table[k].icon);
    safe_free(m.table);
    // Clears the pointers, so a later startup begins afresh. The delay, the tree class and the
    // enabled flag fall back to their defaults too.
    m = Manager{};
}

// Tracking does not begin here but with the next button release or focus gain.
void xtooltipEnable() {
    m.enabled = true;
}

void xtooltipDisable() {
    stop_timers();
    m.enabled = false;
    m.tracking = false;
}

void xtooltipSetLeader(vwindow *window) {
    if (m.tip)
        vwindowSetLeader(m.tip, window);
}

void xtooltipDestroyTip() {}

// Adds the tooltip of a tag or replaces all of it, null arguments included. Before startup the
// call is ignored, as there is neither a table nor default colours.
void xtooltipInitTip(vname tag, vname tip, vname status, vimage *icon, const vcolor *foreground,
                     const vcolor *background) {
    if (!m.started)
        return;
    xtooltip_entry *e = last_entry(tag);
    if (!e) {
        if (m.count == m.capacity) {
            // A full table of 100 grows to 200, and entries 100 to 199 are zeroed for fill_entry.
            m.capacity += kGrowth;
            m.table = static_cast<xtooltip_entry *>(
                realloc_or_die(m.table, sizeof(xtooltip_entry) * std::size_t(m.capacity)));
            std::memset(m.table + m.count, 0, sizeof(xtooltip_entry) * kGrowth);
        }
        // Taken only after the growth, since the reallocation may move the table.
        e = &m.table[m.count++];
        e->tag = tag;
    }
    fill_entry(e, tip, status, icon, foreground, background);
}

void xtooltipSetItemTag(xtooltip_entry *entry, vname tag) {
    if (!entry)
        return;
    xtooltipInitTip(tag, entry->tip, entry->status, entry->icon, entry->foreground,
                    entry->background);
    entry->tip = nullptr;
    entry->status = nullptr;
    if (entry->icon)
        vimageDestroy(entry->icon);
    entry->icon = nullptr;
}

// Entries are never removed, so an index stays valid until shutdown, whereas growth can move the
// entry itself.
int xtooltipGetTooltipIndex(vname tag) {
    for (int k = 0; k < m.count; ++k)
        if (m.table[k].tag == tag)
            return k;
    return -1;
}

xtooltip_entry *xtooltipFindTooltip(vname tag) {
    int k = xtooltipGetTooltipIndex(tag);
    return k < 0 ? nullptr : &m.table[k];
}

// True for any entry, even one without a tip text, for which no window would open.
int xtooltipTagHasTooltip(vname tag) {
    return xtooltipGetTooltipIndex(tag) >= 0;
}

namespace {

// The text in `field` of the tooltip of `tag`; null where there is no tooltip or no text.
vname entry_text(vname tag, vname xtooltip_entry::*field) {
    xtooltip_entry *e = xtooltipFindTooltip(tag);
    return e ? e->*field : nullptr;
}

// Puts `text` (a copy) in `field` of the tooltip of `tag`; a null text changes nothing.
void set_entry_text(vname tag, vname xtooltip_entry::*field, vname text) {
    if (xtooltip_entry *e = xtooltipFindTooltip(tag); e && text)
        e->*field = vnameInternGlobal(text);
}

} // namespace

vname xtooltipGetTipScribed(vname tag) {
    return entry_text(tag, &xtooltip_entry::tip);
}

// As null is ignored, taking a text away needs xtooltipInitTip with a null one.
void xtooltipSetTipScribed(vname tag, vname text) {
    set_entry_text(tag, &xtooltip_entry::tip, text);
}

vname xtooltipGetp_statusScribed(vname tag) {
    return entry_text(tag, &xtooltip_entry::status);
}

void xtooltipSetp_statusScribed(vname tag, vname text) {
    set_entry_text(tag, &xtooltip_entry::status, text);
}

vimage *xtooltipGetIcon(vname tag) {
    xtooltip_entry *e = xtooltipFindTooltip(tag);
    return e ? e->icon : nullptr;
}

void xtooltipSetIcon(vname tag, vimage *icon) {
    if (xtooltip_entry *e = xtooltipFindTooltip(tag); e && icon) {
        if (e->icon)
            vimageDestroy(e->icon);
        e->icon = vimageClone(icon);
    }
}

const vcolor *xtooltipGetForeground(vname tag) {
    xtooltip_entry *e = xtooltipFindTooltip(tag);
    return e ? e->foreground : nullptr;
}

const vcolor *xtooltipGetBackground(vname tag) {
    xtooltip_entry *e = xtooltipFindTooltip(tag);
    return e ? e->background : nullptr;
}

void xtooltipSetForeground(vname tag, const vcolor *color) {
    if (xtooltip_entry *e = xtooltipFindTooltip(tag); e && color)
        e->foreground = color;
}

void xtooltipSetBackground(vname tag, const vcolor *color) {
    if (xtooltip_entry *e = xtooltipFindTooltip(tag); e && color)
        e->background = color;
}

// Sets only the width and height, using the measurement the tip window itself gets; x and y keep
// the caller's values. Without a tooltip the rectangle stays untouched.
void xtooltipGetBounds(vname tag, vrect *rect) {
    xtooltip_entry *e = xtooltipFindTooltip(tag);
    if (!e || !rect)
        return;
    int w, h;
    tip_size(e->tip, e->icon, &w, &h);
    rect->w = short(w);
    rect->h = short(h);
}

// Seconds are held to 0 to 10 and tenths to 0 to 9, with a tenth as the shortest delay. 12 and 15
// give 10.9 seconds, 0 and -3 give 0.1, and 3 and -2 give 3.0.
void xtooltipSetDelay(int seconds, int tenths) {
    seconds = seconds < 0 ? 0 : seconds > 10 ? 10 : seconds;
    if (tenths > 9)
        tenths = 9;
    if (seconds <= 0 && tenths <= 0)
        tenths = 1;
    if (tenths < 0)
        tenths = 0;
    m.dwell_s = seconds;
    m.dwell_ns = tenths * kTenth;
    if (m.dwell)
        vtimerSetPeriod(m.dwell, m.dwell_s, m.dwell_ns);
}

int xtooltipGetDelay(int *seconds, int *tenths) {
    if (seconds)
        *seconds = int(m.dwell_s);
    // Whole tenths only: the initial 250000000 nanoseconds are reported as 2.
    if (tenths)
        *tenths = int(m.dwell_ns / kTenth);
    return 1;
}

void xtooltipSetFont(vfont *font) {
    if (font && m.tip)
        vdialogSetFont(m.tip, font);
}

vfont *xtooltipGetFont() {
    return tip_font();
}

void g_algtreeviewSetClassToolTip(const vclass *cls) {
    m.tree_class = cls;
}

int _xtooltipHandleWindowMotion(vdialog *dialog, vevent *event) {
    if (!m.started || !m.tracking || !m.focused || !m.enabled)
        return 1;
    set_current(dialog);
    m.x = event->x;
    m.y = event->y;
    vdialogItem *item = item_under(dialog, m.x, m.y);
    // Copied at once, because the flag belongs to the lookup just made.
    bool palette = m.palette;
    if (item) {
        // The status text goes by the item's own tag, even for a palette, and appears without
        // waiting for the dwell. Leaving the item does not clear it.
        if (vtextitem *status = ksmguig::vdialog_status_item(dialog))
            for (int k = 0; k < m.count; ++k)
                if (m.table[k].tag == vobjectGetTag(item) && m.table[k].status)
                    vtextitemSetText(status, m.table[k].status);
    }
    if (item != m.item) {
        close_tip();
        restart_timers();
    } else if (item && palette) {
        // The item stays the same across a palette, so row and column are compared with those of
        // the last tip shown.
        int row = 0, col = 0;
        g_xy_to_palette_row_col(static_cast<vpalette *>(item), m.x, m.y, &row, &col);
        if (row != m.last_row || col != m.last_col)
            close_tip();
        restart_timers();
    } else {
        // Movement within one item leaves an open tip alone and only starts the wait again.
        restart_timers();
    }
    m.item = item;
    return 1;
}

int _xtooltipHandleWindowButtonDown(vdialog *, vevent *) {
    close_tip();
    stop_timers();
    // No tips while a button is held; the release turns tracking on again if tooltips are enabled.
    m.tracking = false;
    return 1;
}

int _xtooltipHandleWindowButtonUp(vdialog *dialog, vevent *) {
    if (m.enabled)
        m.tracking = true;
    // Forgetting the item makes the next motion count as entering a new one.
    m.item = nullptr;
    set_current(dialog);
    if (m.started)
        restart_timers();
    return 1;
}

int _xtooltipHandleWindowFocusAcquire(vdialog *dialog, vevent *event) {
    if (!m.started)
        return 0;
    if (m.enabled)
        m.tracking = true;
    m.item = nullptr;
    set_current(dialog);
    m.focused = true;
    // The dialog's focus method relies on this call for the toolkit's own focus handling and
    // returns its result unchanged.
    return dialog_focus_method(dialog, event, vobjectFOCUS_ACQUIRE);
}

int _xtooltipHandleWindowFocusLose(vdialog *dialog, vevent *event) {
    if (!m.started)
        return 0;
    close_tip();
    stop_timers();
    m.tracking = false;
    m.focused = false;
    // The tip must not stay tied to a dialog that no longer has the focus; the next current dialog
    // becomes its leader.
    xtooltipSetLeader(nullptr);
    return dialog_focus_method(dialog, event, vobjectFOCUS_LOSE);
}
