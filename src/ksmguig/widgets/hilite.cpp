// The highlight classes: "g_hiliteBox", a box item that can be highlighted and marked invalid,
// and "g_hilite", a scroll container that keeps none, exactly one or any number of its boxes
// highlighted as the user clicks and drags over them.
#include "kestrum/platform/memory.h"
#include "ksmguig/widgets.h"
#include "widget_kit.h"

#include <set>

namespace {

// --- boxes ------------------------------------------------------------------------------------
struct BoxFields {
    // Holds 0 or 1. box_set_highlight reduces its flag to that first, because the code compares
    // this field directly with other 0/1 values such as drag_state.
    int highlighted;
    int valid;
    // The colour put back when the highlight goes off. Highlighting replaces the item's own
    // background, so it could not be read from the item at that point.
    const vcolor *saved_background;
};

vclass *g_box_class = nullptr;
vimage *g_hatch[2] = {}; // pattern A (sparse lines), pattern B (its inverse)

constexpr int kHatchW = 401, kHatchH = 40;

BoxFields *box(vobject *o) {
    return vobjectFields<BoxFields>(o, g_box_class);
}

// False for a null item, and also as long as the box class has not been created.
bool is_box(const vdialogItem *item) {
    return g_box_class && item && vobjectIsKindOf(item, g_box_class);
}

// Pixel (x, y) of pattern A is set when (x + y) mod 7 is 0; pattern B is its inverse.
void make_hatches() {
    for (int k = 0; k < 2; ++k) {
        vimage *img = vimageCreateSpecific(kHatchW, kHatchH, vimageDEPTH_1);
        for (int y = 0; y < kHatchH; ++y)
            for (int x = 0; x < kHatchW; ++x) {
                bool set = (x + y) % 7 == 0;
                // At x = 3, y = 4 the sum is 7, so the pixel is set in pattern A and left alone in
                // pattern B; at x = 3, y = 5 it is the other way round.
                if (set != (k == 1))
                    vimageSetPixel(img, x, y, 1, 0, 0);
            }
        g_hatch[k] = img;
    }
}

const vcolor *own_background(vdialogItem *item) {
    return vdialogDetermineItemColor(item, vcolorATTR_BACKGROUND);
}

void box_init(vobject *o) {
    // The superclass goes first, so that the item is set up before its background colour is asked
    // for below.
    vclassSuper<vobjectInitMethod>(g_box_class, vobjectINIT)(o);
    BoxFields *f = box(o);
    f->highlighted = 0;
    f->valid = 1;
    f->saved_background = own_background(static_cast<vdialogItem *>(o));
}

void box_destroy(vobject *o) {
    vcolorDestroy(box(o)->saved_background);
    vclassSuper<vobjectInitMethod>(g_box_class, vobjectDESTROY)(o);
}

void box_copy(vobject *src, vobject *dst) {
    vclassSuper<vobjectCopyMethod>(g_box_class, vobjectCOPY)(src, dst);
    BoxFields *s = box(src), *d = box(dst);
    d->highlighted = s->highlighted;
    d->valid = s->valid;
    d->saved_background = own_background(static_cast<vdialogItem *>(dst));
}

void box_load(vobject *o, vresource *templ) {
    vclassSuper<vobjectLoadMethod>(g_box_class, vobjectLOAD)(o, templ);
    BoxFields *f = box(o);
    f->highlighted = 0;
    // Taken again after the superclass's load, since the template can give the item another colour
    // than it had at init.
    f->saved_background = own_background(static_cast<vdialogItem *>(o));
}

// An invalid box shows its hatch in its foreground colour over its background.
void box_draw(vobject *o) {
    // The ordinary box is drawn first, so that the hatch lies on top of it.
    vclassSuper<vobjectInitMethod>(g_box_class, vobjectDRAW)(o);
    BoxFields *f = box(o);
    if (f->valid)
        return;
    auto *item = static_cast<vdialogItem *>(o);
    // A plain box gets the foreground on about one pixel in seven, a highlighted one on about six
    // in seven, so the two states stay distinguishable while invalid.
    vimage *mask = g_hatch[f->highlighted ? 1 : 0];
    vimage *ink = vimageCreate(kHatchW, kHatchH);
    const vcolor *fg = vdialogDetermineItemColor(item, vcolorATTR_FOREGROUND);
    // Colour components are 16 bits wide and the fill takes 8: 65535 becomes 255.
    vimageFill(ink, static_cast<unsigned char>(fg->r >> 8), static_cast<unsigned char>(fg->g >> 8),
               static_cast<unsigned char>(fg->b >> 8));
    // y grows upwards, so this lines the top of the hatch up with the top of the box. A box 30
    // high gives y = -10, one 60 high gives y = 20.
    vrect at{0, short(item->rect.h - kHatchH), kHatchW, kHatchH};
    vdrawRectImageMasked(ink, mask, &at);
    vimageDestroy(ink);
}

void box_set_highlight(vdialogItem *item, int flag) {
    BoxFields *f = box(item);
    flag = flag ? 1 : 0;
    // Without a change of state there is no colour change and no redraw.
    if (f->highlighted == flag)
        return;
    f->highlighted = flag;
    vdialogItemSetColor(item, vcolorATTR_BACKGROUND,
                        flag ? vdialogDetermineItemColor(item, vcolorATTR_SELECTION)
                             : f->saved_background);
    vdialogItemInval(item);
}

using BoxHighlight = void (*)(vdialogItem *, int);

// --- containers -------------------------------------------------------------------------------
struct HiliteFields {
    // 0 keeps no box highlighted, 1 keeps exactly one as long as there are boxes; other values
    // leave the number free.
    int mode;
    // Newest box first, because boxes are added at the head. The list owns its nodes but not the
    // boxes they point to.
    g_hilite_box_node *boxes;
    // Separate nodes for the highlighted boxes. It has to agree with the boxes' own flags, which
    // is why select_only and mark change both together.
    g_hilite_box_node *selected;
    // Set when a press or drag alters the selection, read at button up, and cleared by the next
    // press.
    unsigned char changed;
    // The state a drag in the free mode gives to the boxes it passes over, fixed by the box under
    // the press.
    unsigned char drag_state;
};

vclass *g_hilite_class = nullptr;
bool g_building = false; // a copy or a load fills the lists itself
// Containers between their init and their destroy. A posted event can outlive its container, so
// its handler looks the pointer up here before using it.
std::set<vcontainer *> *g_alive = nullptr;

HiliteFields *hil(vobject *o) {
    return vobjectFields<HiliteFields>(o, g_hilite_class);
}

void set_highlight(vdialogItem *b, int flag) {
    // Goes through the class's method slot rather than calling box_set_highlight, so a subclass
    // that replaces the method is respected.
    ksmguig::added_method<BoxHighlight>(b, g_box_class, 0)(b, flag);
}

int highlighted(vdialogItem *b) {
    return box(b)->highlighted;
}

// Frees the nodes, not the boxes, and leaves the caller's pointer null, so the list can be filled
// again or freed twice.
void free_list(g_hilite_box_node *&list) {
    while (list) {
        g_hilite_box_node *next = list->next;
        safe_free(list);
        list = next;
    }
}

bool in_list(g_hilite_box_node *list, vdialogItem *b) {
    for (; list; list = list->next)
        if (list->box == b)
            return true;
    return false;
}

constexpr int kSelectNotify = vnotifySELECT;

int run_posted_notify(vevent *ev) {
    auto *c = static_cast<vcontainer *>(veventGetClientData(ev));
    if (g_alive && g_alive->count(c))
        vdialogItemNotifyCode(c, ev, kSelectNotify);
    return 1;
}

// The container's notify with a new client event, from the event loop.
void post_notify(vcontainer *c) {
    vevent *ev = veventCreateClient();
    veventSetHandler(ev, &run_posted_notify);
    veventSetClientData(ev, c);
    ev->target = c;
    veventPost(ev);
}

// Brings the selection into line with the mode and returns whether a highlight changed. A change
// is announced by a posted event, so the notify runs from the event loop and not inside the
// append, load or mode change that caused it.
bool normalise(vcontainer *c) {
    HiliteFields *f = hil(c);
    bool changed = false;
    if (f->mode == 0) {
        for (g_hilite_box_node *n = f->selected; n; n = n->next) {
            set_highlight(n->box, 0);
            changed = true;
        }
        free_list(f->selected);
    } else if (f->mode == 1) {
        if (!f->selected) {
            if (f->boxes) {
                // With nothing selected the head of the list is taken, which is the box added
                // last.
                set_highlight(f->boxes->box, 1);
                g_hiliteBoxListAddBox(&f->selected, f->boxes->box);
                changed = true;
            }
        } else {
            // The head survives, being the latest selected: a selection of C, B, A is cut down to
            // C.
            while (f->selected->next) {
                g_hilite_box_node *extra = f->selected->next;
                set_highlight(extra->box, 0);
                f->selected->next = extra->next;
                safe_free(extra);
                changed = true;
            }
        }
    }
    if (changed)
        post_notify(c);
    return changed;
}

// Makes `b` the only selected box (single mode).
void select_only(vcontainer *c, vdialogItem *b) {
    HiliteFields *f = hil(c);
    // The new box is lit before the old one is cleared. When both are the same box the clearing is
    // skipped, or it would end up dark while still listed.
    set_highlight(b, 1);
    if (f->selected) {
        if (f->selected->box != b)
            set_highlight(f->selected->box, 0);
        f->selected->box = b;
    } else {
        g_hiliteBoxListAddBox(&f->selected, b);
    }
}

void mark(vcontainer *c, vdialogItem *b, int flag) {
    HiliteFields *f = hil(c);
    set_highlight(b, flag);
    // The list check keeps a box from being entered twice, because g_hiliteBoxListAddBox does not
    // look for duplicates.
    if (flag && !in_list(f->selected, b))
        g_hiliteBoxListAddBox(&f->selected, b);
    else if (!flag)
        g_hiliteBoxListDeleteBox(&f->selected, b);
}

vdialogItem *hit(vcontainer *c, short x, short y) {
    vrect content;
    ksmguig::scont_content_rect(c, &content);
    if (!vrectContainsPoint(&content, x, y))
        return nullptr;
    // Box rectangles are relative to the content area: with the content at x = 10, a pointer at x
    // = 30 is tested as 20.
    short ix = short(x - content.x), iy = short(y - content.y);
    // The list runs newest first, so where boxes overlap the one added last is hit.
    for (g_hilite_box_node *n = hil(c)->boxes; n; n = n->next)
        if (vrectContainsPoint(vdialogItemGetRect(n->box), ix, iy))
            return n->box;
    return nullptr;
}

// The boxes of the container, last item first; the highlighted ones selected.
void collect(vcontainer *c) {
    HiliteFields *f = hil(c);
    for (int k = 0; k < vcontainerGetItemCount(c); ++k) {
        vdialogItem *item = vcontainerGetItemAt(c, k);
        if (is_box(item))
            g_hiliteBoxListAddBox(&f->boxes, item);
    }
}

void hilite_init(vobject *o) {
    vclassSuper<vobjectInitMethod>(g_hilite_class, vobjectINIT)(o);
    HiliteFields *f = hil(o);
    f->mode = 1;
    f->boxes = f->selected = nullptr;
    g_alive->insert(static_cast<vcontainer *>(o));
}

void hilite_destroy(vobject *o) {
    HiliteFields *f = hil(o);
    // With the lists emptied before the superclass's destroy, a delete arriving during it finds no
    // box listed and sends no notify.
    free_list(f->boxes);
    free_list(f->selected);
    g_alive->erase(static_cast<vcontainer *>(o));
    vclassSuper<vobjectInitMethod>(g_hilite_class, vobjectDESTROY)(o);
}

void hilite_copy(vobject *src, vobject *dst) {
    auto *s = static_cast<vcontainer *>(src);
    auto *d = static_cast<vcontainer *>(dst);
    bool was = g_building;
    // Holds hilite_append back from filling the copy's lists while the superclass copies, as they
    // are rebuilt below. The old value is restored afterwards, so a container copied inside
    // another does not end the outer copy's guard early.
    g_building = true;
    vclassSuper<vobjectCopyMethod>(g_hilite_class, vobjectCOPY)(src, dst);
    g_building = was;
    HiliteFields *sf = hil(src), *df = hil(dst);
    df->mode = sf->mode;
    df->changed = sf->changed;
    df->drag_state = sf->drag_state;
    // The copy's lists in the source's order, holding the copy's clones of the source's boxes.
    auto rebuild = [&](g_hilite_box_node *from) {
        g_hilite_box_node *head = nullptr, **tail = &head;
        for (; from; from = from->next) {
            // Clones are matched by position: the source's item 3 corresponds to the copy's item
            // 3.
            vdialogItem *clone = vcontainerGetItemAt(d, vcontainerGetItemIndex(s, from->box));
            if (!clone)
                continue;
            auto *n = static_cast<g_hilite_box_node *>(malloc_or_die(sizeof(g_hilite_box_node)));
            *n = {clone, nullptr};
            *tail = n;
            // Adding at the tail keeps the source's order; g_hiliteBoxListAddBox would reverse it.
            tail = &n->next;
        }
        return head;
    };
    df->boxes = rebuild(sf->boxes);
    df->selected = rebuild(sf->selected);
}

void hilite_load(vobject *o, vresource *templ) {
    bool was = g_building;
    g_building = true;
    vclassSuper<vobjectLoadMethod>(g_hilite_class, vobjectLOAD)(o, templ);
    g_building = was;
    auto *c = static_cast<vcontainer *>(o);
    HiliteFields *f = hil(o);
    f->mode = 1;
    free_list(f->boxes);
    free_list(f->selected);
    collect(c);
    // Nothing is selected at this point and the mode is 1, so the last box gets the highlight:
    // items 0, 1, 2 are collected as 2, 1, 0 and box 2 is lit.
    normalise(c);
}

int hilite_button_down(vobject *o, vevent *ev) {
    auto *c = static_cast<vcontainer *>(o);
    HiliteFields *f = hil(o);
    f->changed = 0;
    auto super = vclassSuper<vobjectEventMethod>(g_hilite_class, vobjectBUTTON_DOWN);
    if (f->mode == 0)
        return super(o, ev);
    vdialogItem *b = ev ? hit(c, ev->x, ev->y) : nullptr;
    if (b) {
        if (f->mode == 1) {
            if (!highlighted(b)) {
                select_only(c, b);
                f->changed = 1;
            }
        } else {
            // Pressing a highlighted box gives 0, and the drag then clears the boxes it crosses;
            // pressing a plain one gives 1, and the drag highlights them.
            f->drag_state = highlighted(b) ? 0 : 1;
            mark(c, b, f->drag_state);
            f->changed = 1;
        }
    }
    int r = super(o, ev);
    // A press on a box counts as handled whatever the superclass returns.
    return r == 0 && !b ? 0 : 1;
}

int hilite_button_up(vobject *o, vevent *ev) {
    // One notify covers the whole press and drag, however many boxes changed on the way.
    if (hil(o)->changed)
        vdialogItemNotifyCode(static_cast<vcontainer *>(o), ev, kSelectNotify);
    return vclassSuper<vobjectEventMethod>(g_hilite_class, vobjectBUTTON_UP)(o, ev);
}

int hilite_motion(vobject *o, vevent *ev) {
    int r = vclassSuper<vobjectEventMethod>(g_hilite_class, vobjectMOTION)(o, ev);
    // Motion the superclass has used must not alter the selection as well.
    if (r)
        return 1;
    HiliteFields *f = hil(o);
    if (f->mode == 0 || !ev || !ev->button)
        return r;
    auto *c = static_cast<vcontainer *>(o);
    vdialogItem *b = hit(c, ev->x, ev->y);
    if (!b)
        return 0;
    if (f->mode == 1) {
        if (!highlighted(b)) {
            select_only(c, b);
            f->changed = 1;
        }
    } else if (highlighted(b) != f->drag_state) {
        mark(c, b, f->drag_state);
        f->changed = 1;
    }
    return 1;
}

void hilite_append(vobject *o, vdialogItem *item) {
    vclassSuper<vcontainerItemMethod>(g_hilite_class, vcontainerAPPEND)(o, item);
    if (g_building || !is_box(item))
        return;
    HiliteFields *f = hil(o);
    g_hiliteBoxListAddBox(&f->boxes, item);
    if (highlighted(item))
        g_hiliteBoxListAddBox(&f->selected, item);
    // In single mode the first box appended becomes highlighted. A later one that arrives
    // highlighted is now at the head of the selection, so it stays and the earlier one is cleared.
    normalise(static_cast<vcontainer *>(o));
}

void hilite_delete(vobject *o, vdialogItem *item) {
    auto *c = static_cast<vcontainer *>(o);
    HiliteFields *f = hil(o);
    bool was_selected = false;
    if (is_box(item) && in_list(f->boxes, item)) {
        // Both lists let go of the item before the superclass's delete, and the item is not looked
        // at after that call.
        g_hiliteBoxListDeleteBox(&f->boxes, item);
        if (highlighted(item) && in_list(f->selected, item)) {
            g_hiliteBoxListDeleteBox(&f->selected, item);
            was_selected = true;
        }
    }
    vclassSuper<vcontainerItemMethod>(g_hilite_class, vcontainerDELETE)(o, item);
    // If normalise chose a replacement it has already posted a notify. Otherwise, as when the last
    // box goes or in the free mode, the loss is announced here, with a null event.
    if (was_selected && !normalise(c))
        vdialogItemNotifyCode(c, nullptr, kSelectNotify);
}

void hilite_set_select_mode(vcontainer *c, int mode) {
    HiliteFields *f = hil(c);
    if (f->mode == mode)
        return;
    f->mode = mode;
    normalise(c);
}

void hilite_set_box_highlight(vcontainer *c, vdialogItem *b, int flag) {
    HiliteFields *f = hil(c);
    flag = flag ? 1 : 0;
    if (highlighted(b) == flag || f->mode == 0)
        return;
    if (f->mode != 1) {
        mark(c, b, flag);
        return;
    }
    if (flag) {
        select_only(c, b);
        return;
    }
    // Single mode cannot simply turn its box off, so the highlight moves to the first other box in
    // the list. With boxes C, B, A, turning off C lights B. A lone box stays highlighted.
    vdialogItem *other = nullptr;
    for (g_hilite_box_node *n = f->boxes; n && !other; n = n->next)
        if (n->box != b)
            other = n->box;
    if (!other)
        return;
    select_only(c, other);
}

using SelectMode = void (*)(vcontainer *, int);
using SetBoxHighlight = void (*)(vcontainer *, vdialogItem *, int);

} // namespace

const vclass *g_hiliteBoxGetDefaultClass() {
    if (!g_box_class) {
        make_hatches();
        // The last argument reserves one added method slot, filled below with box_set_highlight
        // and called as index 0 by set_highlight.
        g_box_class = vclassSpawn(vboxGetDefaultClass(), sizeof(BoxFields), 1);
        vclassSet(g_box_class, vobjectINIT, &box_init);
        vclassSet(g_box_class, vobjectDESTROY, &box_destroy);
        vclassSet(g_box_class, vobjectCOPY, &box_copy);
        vclassSet(g_box_class, vobjectLOAD, &box_load);
        vclassSet(g_box_class, vobjectDRAW, &box_draw);
        vclassSet(g_box_class, vclassFirstAddedMethod(g_box_class), &box_set_highlight);
        vclassSetName(g_box_class, "g_hiliteBox");
    }
    return g_box_class;
}

const vclass *g_hiliteGetDefaultClass() {
    if (!g_hilite_class) {
        // Must come before the spawn below, which uses g_scontainerClass as its superclass.
        g_scont_init();
        g_hiliteBoxGetDefaultClass();
        // Created before the class, because hilite_init inserts into it without a check.
        g_alive = new std::set<vcontainer *>;
        g_hilite_class = vclassSpawn(g_scontainerClass, sizeof(HiliteFields), 2);
        vclassSet(g_hilite_class, vobjectINIT, &hilite_init);
        vclassSet(g_hilite_class, vobjectDESTROY, &hilite_destroy);
        vclassSet(g_hilite_class, vobjectCOPY, &hilite_copy);
        vclassSet(g_hilite_class, vobjectLOAD, &hilite_load);
        vclassSet(g_hilite_class, vobjectBUTTON_DOWN, &hilite_button_down);
        vclassSet(g_hilite_class, vobjectBUTTON_UP, &hilite_button_up);
        vclassSet(g_hilite_class, vobjectMOTION, &hilite_motion);
        vclassSet(g_hilite_class, vcontainerAPPEND, &hilite_append);
        vclassSet(g_hilite_class, vcontainerDELETE, &hilite_delete);
        int first = vclassFirstAddedMethod(g_hilite_class);
        // This order has to match the indices 0 and 1 used by g_hiliteSetSelectMode and
        // g_hiliteSetBoxHighlight.
        vclassSet(g_hilite_class, first, &hilite_set_select_mode);
        vclassSet(g_hilite_class, first + 1, &hilite_set_box_highlight);
        vclassSetName(g_hilite_class, "g_hilite");
    }
    return g_hilite_class;
}

int g_hiliteBoxSetIsValid(vdialogItem *b, int valid) {
    if (!is_box(b))
        return 0;
    BoxFields *f = box(b);
    valid = valid ? 1 : 0;
    if (f->valid == valid)
        return 0;
    f->valid = valid;
    vdialogItemInval(b);
    return 0;
}

void g_hiliteBoxListAddBox(g_hilite_box_node **list, vdialogItem *b) {
    auto *n = static_cast<g_hilite_box_node *>(malloc_or_die(sizeof(g_hilite_box_node)));
    *n = {b, *list};
    *list = n;
}

void g_hiliteBoxListDeleteBox(g_hilite_box_node **list, vdialogItem *b) {
    // Walking the links themselves lets the head be removed like a later node. A box that is not
    // listed changes nothing.
    for (g_hilite_box_node **p = list; *p; p = &(*p)->next)
        if ((*p)->box == b) {
            g_hilite_box_node *gone = *p;
            *p = gone->next;
            safe_free(gone);
            return;
        }
}

// Changes the box alone. For a box inside a g_hilite container, g_hiliteSetBoxHighlight also keeps
// the selected list and the mode's rule.
void g_hiliteBoxSetHighlight(vdialogItem *b, int flag) {
    if (is_box(b))
        set_highlight(b, flag);
}

int g_hiliteBoxIsHighlighted(vdialogItem *b) {
    return is_box(b) ? box(b)->highlighted : 0;
}

// Something that is not a box gives 0, the same answer as an invalid box.
int g_hiliteBoxIsValid(vdialogItem *b) {
    return is_box(b) ? box(b)->valid : 0;
}

void g_hiliteSetSelectMode(vcontainer *c, int mode) {
    if (c && vobjectIsKindOf(c, g_hiliteGetDefaultClass()))
        ksmguig::added_method<SelectMode>(c, g_hilite_class, 0)(c, mode);
}

void g_hiliteSetBoxHighlight(vcontainer *c, vdialogItem *b, int flag) {
    if (c && is_box(b) && vobjectIsKindOf(c, g_hiliteGetDefaultClass()))
        ksmguig::added_method<SetBoxHighlight>(c, g_hilite_class, 1)(c, b, flag);
}

// Hands out the container's own list, not a copy: the caller must not free it, and adding or
// deleting boxes changes it.
g_hilite_box_node *g_hiliteGetBoxList(vcontainer *c) {
    return c && vobjectIsKindOf(c, g_hiliteGetDefaultClass()) ? hil(c)->boxes : nullptr;
}

g_hilite_box_node *g_hiliteGetSelectedList(vcontainer *c) {
    return c && vobjectIsKindOf(c, g_hiliteGetDefaultClass()) ? hil(c)->selected : nullptr;
}
