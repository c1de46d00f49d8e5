// The split container "g_split_container": its items stand one above the other with a divider
// ("g_splitter") between neighbours, which the user drags by its grip to move height from one item
// to the next. A change of the container's height is shared among the items by the height they
// have beyond their natural one. The layout is a spring layout the container rebuilds after every
// change of its items; the dividers exist only as part of it.
#include "ksmguig/commands.h"
#include "ksmguig/resources.h"
#include "ksmguig/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kGap = 4;            // between an item and the sides, the top, the bottom, a divider
constexpr int kDividerHeight = 15; // natural and minimum size of a divider: 15 x 15
constexpr int kMinMove = 5;        // a drag draws a new line after moving this far

vclass *g_split_class = nullptr;
vclass *g_splitter_class = nullptr;
vcursor *g_divider_cursor = nullptr;

bool is_divider(const vdialogItem *item) {
    return item && vobjectIsKindOf(item, g_splitter_class);
}

std::vector<vdialogItem *> content_items(vcontainer *c) {
    std::vector<vdialogItem *> v;
    for (int k = 0; k < vcontainerGetItemCount(c); ++k)
        if (!is_divider(vcontainerGetItemAt(c, k)))
            v.push_back(vcontainerGetItemAt(c, k));
    return v;
}

int natural_h(vdialogItem *item) {
    int w = 0, h = 0;
    vdialogItemNaturalSize(item, &w, &h);
    return h;
}

// Negative for an item squeezed below its natural height; lay_out and splitter_down cut that to 0.
int extra_h(vdialogItem *item) {
    return vdialogItemGetRect(item)->h - natural_h(item);
}

// Drops the old dividers, appends a fresh one for each item but the last, and compiles the springs
// that place them. Unless no item is shown, the container then holds its n content items at 0 to n
// - 1 and the dividers at n to 2n - 2, hidden ones included; split_set_rect and splitter_down
// compute indices from this order.
void lay_out(vcontainer *c) {
    // Backwards, so that a deletion does not shift the indices still to be visited.
    for (int k = vcontainerGetItemCount(c) - 1; k >= 0; --k)
        if (vdialogItem *item = vcontainerGetItemAt(c, k); is_divider(item))
            vcontainerDeleteItem(c, item);
    std::vector<vdialogItem *> items = content_items(c);
    int n = 0, base = 0, extra = 0;
    for (vdialogItem *item : items)
        if (vdialogItemIsShown(item)) {
            ++n;
            base += natural_h(item);
            extra += std::max(0, extra_h(item));
        }
    if (n == 0) {
        // Without a layout, split_set_rect passes the rectangle straight on and splitter_down
        // refuses the drag.
        vcontainerSetArrangement(c, nullptr);
        return;
    }
    int inner_w = 0, inner_h = 0;
    vcontainerGetInnerSize(c, &inner_w, &inner_h);
    // What is left once natural heights, gaps and dividers are paid for. Two items of natural
    // height 50 and 80 in 300 leave 300 - 130 - 16 - 15 = 139.
    double free_h = inner_h - base - 2 * kGap * n - kDividerHeight * (n - 1);
    auto share = [&](vdialogItem *item) -> double {
        if (free_h <= 0)
            return 0;
        // Items keep the proportions of their present surplus: surpluses of 30 and 10 take 104.25
        // and 34.75 of 139. Where no item has a surplus, the shown ones get equal parts.
        if (extra > 0)
            return free_h * std::max(0, extra_h(item)) / extra;
        return free_h / n;
    };
    int last_shown = -1;
    for (int k = 0; k < int(items.size()); ++k)
        if (vdialogItemIsShown(items[k]))
            last_shown = k;
    vspringdom *d = vspringdomCreate();
    d->itemList = c;
    d->indexHook = &g_connect_index;
    std::vector<vspringdomObject *> objs;
    for (vdialogItem *item : items)
        objs.push_back(vspringdomAddObject(d, item));
    int k_items = int(items.size());
    double p = 0;
    bool shown_before = false;
    vspringdomObject *prev_divider = nullptr;
    for (int i = 0; i < k_items; ++i) {
        vdialogItem *item = items[i];
        vspringdomObject *o = objs[i];
        bool shown = vdialogItemIsShown(item);
        vspringdomObject *divider = nullptr;
        if (i + 1 < k_items) {
            auto *dv = vdialogItemCreate(g_splitter_class);
            vcontainerAppendItem(c, dv);
            vdialogItemSetCursor(dv, g_divider_cursor);
            // A hidden item's divider exists but is hidden, which keeps the index order regular.
            // The last shown item's divider is hidden as well, so n shown items have n - 1 shown
            // dividers, the number free_h counted.
            if (!shown || i == last_shown)
                vdialogItemHide(dv);
            divider = vspringdomAddObject(d, dv);
        }
        if (shown) {
            int nw = 0, nh = 0;
            vdialogItemNaturalSize(item, &nw, &nh);
            // p is the distance from the container's top to the divider below this item. With the
            // numbers above, the first item gives 50 + 8 + 0 + 104 = 162; a later shown item also
            // adds the divider above it.
            p += nh + 2 * kGap + (shown_before ? kDividerHeight : 0) + std::trunc(share(item));
            g_connect(d, o, vspringWIDTH, o, vspringEDGE_RIGHT, 0, nw, 1);
            g_connect(d, o, vspringHEIGHT, o, vspringEDGE_BOTTOM, 0, nh, 1);
            g_connect(d, o, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, kGap, 0);
            g_connect(d, o, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0, kGap, 0);
            // The first shown item hangs from the container's top, the others from the divider
            // above them.
            if (shown_before && prev_divider)
                g_connect(d, o, vspringTOP_OUT, prev_divider, vspringEDGE_BOTTOM, 0, kGap, 0);
            else
                g_connect(d, o, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, kGap, 0);
            // The last shown item is tied to the container's bottom, even if a hidden divider
            // follows, so it takes up whatever truncation left over.
            if (i == last_shown || !divider)
                g_connect(d, o, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, 0, kGap, 0);
            else
                g_connect(d, o, vspringBOTTOM_OUT, divider, vspringEDGE_TOP, 0, kGap, 0);
            shown_before = true;
        }
        if (divider) {
            g_connect(d, divider, vspringWIDTH, divider, vspringEDGE_RIGHT, 1, 0, 1);
            g_connect(d, divider, vspringHEIGHT, divider, vspringEDGE_BOTTOM, 1, 0, 0);
            g_connect(d, divider, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, kGap, 0);
            g_connect(d, divider, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0, kGap, 0);
            g_connect(d, divider, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, 0, 0, 1);
            // This fixed distance decides where the divider stands, and the items are tied to the
            // divider. Moving a divider therefore means changing its vspringTOP_OUT base, as
            // split_set_rect and splitter_up do.
            g_connect(d, divider, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, int(p), 0);
            // A hidden item's divider is passed over, so the next shown item hangs from the
            // nearest shown one above.
            if (shown)
                prev_divider = divider;
        }
    }
    vcontainerSetArrangement(c, vspringdomCompile(d));
    vspringdomDestroy(d);
}

// --- container methods ------------------------------------------------------------------------
void split_load(vobject *o, vresource *templ) {
    vclassSuper<vobjectLoadMethod>(g_split_class, vobjectLOAD)(o, templ);
    lay_out(static_cast<vcontainer *>(o));
}

// The base class supplies the width; its height is dropped for a sum over shown items and
// dividers. Items of 50 and 80 with one divider give 58 + 88 + 15 = 161, the same total lay_out
// subtracts from the inner height.
template <bool Minimum> void split_size(vobject *o, int *w, int *h) {
    auto *c = static_cast<vcontainer *>(o);
    int slot = Minimum ? vobjectMIN_SIZE : vobjectNATURAL_SIZE;
    int sw = 0, sh = 0;
    vclassSuper<vobjectSizeMethod>(g_split_class, slot)(o, &sw, &sh);
    int height = 0;
    for (int k = 0; k < vcontainerGetItemCount(c); ++k) {
        vdialogItem *item = vcontainerGetItemAt(c, k);
        if (!vdialogItemIsShown(item))
            continue;
        int iw = 0, ih = 0;
        if (Minimum)
            vdialogItemMinSize(item, &iw, &ih);
        else
            vdialogItemNaturalSize(item, &iw, &ih);
        height += ih + (is_divider(item) ? 0 : 2 * kGap);
    }
    *w = sw;
    *h = height;
}

void split_set_rect(vobject *o, const vrect *r) {
    auto *c = static_cast<vcontainer *>(o);
    auto apply = [&] { vclassSuper<vobjectRectMethod>(g_split_class, vobjectSET_RECT)(o, r); };
    // Measured against the old rectangle, so it must be taken before apply hands on the new one.
    int dh = r->h - c->rect.h;
    int count = vcontainerGetItemCount(c);
    vspringSolution *layout = vcontainerGetArrangement(c);
    if (dh == 0 || count < 2 || !layout) {
        apply();
        return;
    }
    std::vector<vdialogItem *> items = content_items(c);
    int nw = 0, nh = 0;
    vdialogItemNaturalSize(c, &nw, &nh);
    int extra = c->rect.h - nh;
    std::vector<int> shares(items.size(), 0);
    if (extra == 0) {
        int shown = 0;
        for (vdialogItem *item : items)
            shown += vdialogItemIsShown(item) ? 1 : 0;
        if (shown == 0) {
            apply();
            return;
        }
        // Integer division may leave a rest: 10 over 3 items gives 3 each, and the last shown
        // item, tied to the bottom, gets the remaining 1.
        for (std::size_t i = 0; i < items.size(); ++i)
            shares[i] = vdialogItemIsShown(items[i]) ? dh / shown : 0;
    } else {
        // With a surplus of 40 in the container, an item holding 30 of it takes 15 of a growth of
        // 20. The division is done in double, and truncation goes towards zero for shrinking too:
        // -10 gives -7.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (vdialogItemIsShown(items[i]))
                shares[i] = int(std::trunc(double(extra_h(items[i])) / extra * dh));
    }
    // Each shown divider moves down by the shares of the items above it.
    vspringdom *d = vspringSolutionDecompile(layout);
    int sum = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        sum += shares[i];
        vdialogItem *dv = vcontainerGetItemAt(c, int(items.size() + i));
        if (!is_divider(dv) || !vdialogItemIsShown(dv))
            continue;
        if (vspringdomObject *o2 = vspringdomFindObject(d, dv))
            vspringdomSetFixedBase(d, o2, vspringTOP_OUT, o2->conn[vspringTOP_OUT].base + sum);
    }
    // The shifted layout has to be in place before apply, so that the base class arranges the
    // items in the new rectangle with it.
    vcontainerSetArrangement(c, vspringdomCompile(d));
    vspringdomDestroy(d);
    apply();
}

void split_append(vobject *o, vdialogItem *item) {
    vclassSuper<vcontainerItemMethod>(g_split_class, vcontainerAPPEND)(o, item);
    // lay_out appends dividers itself; without this test each of them would start another rebuild.
    if (!is_divider(item))
        lay_out(static_cast<vcontainer *>(o));
}

void split_delete(vobject *o, vdialogItem *item) {
    vclassSuper<vcontainerItemMethod>(g_split_class, vcontainerDELETE)(o, item);
    if (!is_divider(item))
        lay_out(static_cast<vcontainer *>(o));
}

// --- dividers ---------------------------------------------------------------------------------
struct Drag {
    vcontainer *container = nullptr;
    vdialogItem *divider = nullptr;
    vspringdom *work = nullptr; // the working copy of the layout
    int start = 0, last = 0;    // pointer positions in the container (y-up)
    int upper = 0, lower = 0;
    bool nothing_drawn = true;
};
// One drag at a time; a null divider means none is running.
Drag g_drag;

void splitter_size(vobject *, int *w, int *h) {
    *w = kDividerHeight;
    *h = kDividerHeight;
}

// A raised (or, pressed, sunken) rectangle outline in lines of `width`.
void bevel(int x, int y, int w, int h, int width, const vcolor *light, const vcolor *dark) {
    vdrawSetLineWidth(width);
    vdrawSetColor(light);
    vdrawNewPath();
    vdrawMoveTo(x, y);
    vdrawLineTo(x, y + h - 1);
    vdrawLineTo(x + w - 1, y + h - 1);
    vdrawStroke();
    vdrawSetColor(dark);
    vdrawNewPath();
    vdrawMoveTo(x + w - 1, y + h - 1);
    vdrawLineTo(x + w - 1, y);
    vdrawLineTo(x, y);
    vdrawStroke();
}

void splitter_draw(vobject *o) {
    auto *item = static_cast<vdialogItem *>(o);
    int w = item->rect.w, h = item->rect.h;
    const vcolor *light = vdialogDetermineItemColor(item, vcolorATTR_LIGHT);
    const vcolor *dark = vdialogDetermineItemColor(item, vcolorATTR_SHADOW);
    const vcolor *face = vdialogDetermineItemColor(item, vcolorATTR_BACKGROUND);
    bool pressed = g_drag.divider == item;
    vdrawGSave();
    bevel(0, h / 2 - 2, w, 4, 1, light, dark);
    vdrawSetColor(face);
    // The grip is a square as wide as the divider is high, at the right end: for 200 x 15 it
    // starts at x = 185. splitter_down accepts presses in this same square.
    vdrawRectFill(w - h, 0, h, h);
    if (pressed)
        bevel(w - h, 0, h, h, 2, dark, light);
    else
        bevel(w - h, 0, h, h, 2, light, dark);
    vdrawGRestore();
}

// The divider's position in the container (y-up) of a pointer event on it.
int container_y(vdialogItem *divider, vevent *ev) {
    // The drag itself does not move the divider before the button is released, so its rectangle
    // serves as a fixed origin throughout.
    return vdialogItemGetRect(divider)->y + ev->y;
}

void draw_line(int y) {
    vcontainer *c = g_drag.container;
    const vrect *dr = vdialogItemGetRect(g_drag.divider);
    vdrawBeginItem(c);
    vdrawSetLineWidth(1);
    // Complement drawing undoes itself: the same line drawn a second time disappears, which
    // splitter_motion uses to erase the old one.
    vdrawSetComplement();
    vdrawNewPath();
    vdrawMoveTo(dr->x, y);
    vdrawLineTo(dr->x + dr->w, y);
    vdrawStroke();
    vdrawEnd();
}

void end_drag() {
    if (g_drag.work)
        vspringdomDestroy(g_drag.work);
    vdialogItem *dv = g_drag.divider;
    // Reset before the redraw is requested, since splitter_draw takes the pressed look from
    // g_drag.
    g_drag = Drag{};
    if (dv)
        vdialogItemInval(dv);
}

int splitter_down(vobject *o, vevent *ev) {
    auto *dv = static_cast<vdialogItem *>(o);
    vcontainer *c = vdialogItemGetContainer(dv);
    const vrect &r = dv->rect;
    if (!ev || !c || ev->x < r.w - r.h || ev->x >= r.w || ev->y < 0 || ev->y >= r.h ||
        !vcontainerGetArrangement(c))
        return 0;
    end_drag();
    std::vector<vdialogItem *> items = content_items(c);
    int id = vcontainerGetItemIndex(c, dv);
    int count = vcontainerGetItemCount(c);
    // The reverse of lay_out's order. With 3 items and 2 dividers the count is 5, so the divider
    // at index 4 gives 4 - 1 - 2 = 1, the second item.
    int above = id - 1 - (count - 1) / 2;
    if (above < 0 || above >= int(items.size()))
        return 0;
    vdialogItem *below = nullptr;
    for (std::size_t k = std::size_t(above) + 1; k < items.size() && !below; ++k)
        if (vdialogItemIsShown(items[k]))
            below = items[k];
    g_drag.container = c;
    g_drag.divider = dv;
    g_drag.work = vspringSolutionDecompile(vcontainerGetArrangement(c));
    g_drag.start = g_drag.last = container_y(dv, ev);
    // y grows upwards, so moving up takes height from the item above and moving down from the one
    // below, each no further than its natural height. From a start of 100, surpluses of 30 and 20
    // allow 80 to 130.
    g_drag.upper = g_drag.start + std::max(0, extra_h(items[std::size_t(above)]));
    g_drag.lower = g_drag.start - (below ? std::max(0, extra_h(below)) : 0);
    g_drag.nothing_drawn = true;
    vdialogItemInval(dv);
    vdialogItemSetCursor(c, g_divider_cursor);
    return 1;
}

int splitter_motion(vobject *o, vevent *ev) {
    auto *dv = static_cast<vdialogItem *>(o);
    if (g_drag.divider != dv || !ev)
        return 0;
    int y = std::clamp(container_y(dv, ev), g_drag.lower, g_drag.upper);
    // last begins as start, so the first line also needs a move of 5; a plain click draws none and
    // splitter_up then leaves the layout alone.
    if (std::abs(y - g_drag.last) < kMinMove)
        return 1;
    if (!g_drag.nothing_drawn)
        draw_line(g_drag.last);
    draw_line(y);
    g_drag.last = y;
    g_drag.nothing_drawn = false;
    return 1;
}

int splitter_up(vobject *o, vevent *) {
    auto *dv = static_cast<vdialogItem *>(o);
    if (g_drag.divider != dv)
        return 0;
    vcontainer *c = g_drag.container;
    vdialogItemSetCursor(c, nullptr);
    if (g_drag.nothing_drawn) {
        end_drag();
        return 1;
    }
    vdrawClearOverlay(c);
    if (vspringdomObject *d = vspringdomFindObject(g_drag.work, dv)) {
        // The base counts down from the top while the pointer's y counts up, hence start minus
        // last: from 130 to 110, a base of 162 becomes 182. The last drawn line decides, not the
        // place of the release.
        int base = d->conn[vspringTOP_OUT].base + (g_drag.start - g_drag.last);
        vspringdomSetFixedBase(g_drag.work, d, vspringTOP_OUT, base);
        vcontainerSetArrangement(c, vspringdomCompile(g_drag.work));
    }
    end_drag();
    vcontainerArrange(c);
    vdialogItemInval(c);
    return 1;
}

} // namespace

const vclass *g_split_containerGetDefaultClass() {
    if (!g_split_class) {
        // Both classes are made together, as lay_out and is_divider need the divider class as soon
        // as a container exists.
        g_splitter_class = vclassSpawn(vdialogGetDefaultItemClass());
        vclassSet(g_splitter_class, vobjectNATURAL_SIZE, &splitter_size);
        vclassSet(g_splitter_class, vobjectMIN_SIZE, &splitter_size);
        vclassSet(g_splitter_class, vobjectDRAW, &splitter_draw);
        vclassSet(g_splitter_class, vobjectBUTTON_DOWN, &splitter_down);
        vclassSet(g_splitter_class, vobjectBUTTON_UP, &splitter_up);
        vclassSet(g_splitter_class, vobjectMOTION, &splitter_motion);
        vclassSetName(g_splitter_class, "g_splitter");

        g_split_class = vclassSpawn(vcontainerGetDefaultClass());
        vclassSet(g_split_class, vobjectLOAD, &split_load);
        vclassSet(g_split_class, vobjectNATURAL_SIZE, &split_size<false>);
        vclassSet(g_split_class, vobjectMIN_SIZE, &split_size<true>);
        vclassSet(g_split_class, vobjectSET_RECT, &split_set_rect);
        vclassSet(g_split_class, vcontainerAPPEND, &split_append);
        vclassSet(g_split_class, vcontainerDELETE, &split_delete);
        vclassSetName(g_split_class, "g_split_container");

        vresource *cursors = g_dictionary_plus(g_kit_name(KN_Cursors), __FILE__, __LINE__);
        if (cursors)
            g_divider_cursor = g_cursor_plus(cursors, g_kit_name(KN_UpDown), __FILE__, __LINE__);
    }
    return g_split_class;
}

void g_scShowItem(vcontainer *c, vdialogItem *item) {
    if (!c || !item)
        return;
    // Visibility first: lay_out reads it to choose the shown dividers and to share out the height.
    vdialogItemShow(item);
    lay_out(c);
}

void g_scHideItem(vcontainer *c, vdialogItem *item) {
    if (!c || !item)
        return;
    vdialogItemHide(item);
    lay_out(c);
}
