// The row classes: "g_row", a highlight box standing behind one row of dialog items, and
// "g_rowContainer", a highlight container whose rows stand top to bottom, laid out by springs,
// where the user selects rows and drags them to new places. Also the clearing of any container
// and the menu of a raster header's regions.
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/commands.h"
#include "ksmguig/widgets.h"
#include "widget_kit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both class records stay null until the matching GetDefaultClass function spawns them. The field
// accessors and inherited-method calls below look things up through these pointers, so a class
// must be spawned before an object of it is touched.
vclass *g_row_class = nullptr;
vclass *g_rows_class = nullptr;

// The lookup makes no kind check here, so the object must already be known to be a row. Code
// holding an arbitrary item goes through g_rowFields, which checks first.
g_row_fields *rowf(vobject *o) {
    return vobjectFields<g_row_fields>(o, g_row_class);
}
g_row_container_fields *rc(vobject *o) {
    return vobjectFields<g_row_container_fields>(o, g_rows_class);
}

// --- rows -------------------------------------------------------------------------------------
void row_init(vobject *o) {
    vclassSuper<vobjectInitMethod>(g_row_class, vobjectINIT)(o);
    *rowf(o) = g_row_fields{};
}

void row_destroy(vobject *o) {
    // Only the array of pointers belongs to the row. The items it points at live in the container
    // and are not destroyed here.
    safe_free(rowf(o)->items);
    rowf(o)->items = nullptr;
    vclassSuper<vobjectInitMethod>(g_row_class, vobjectDESTROY)(o);
}

void row_copy(vobject *src, vobject *dst) {
    vclassSuper<vobjectCopyMethod>(g_row_class, vobjectCOPY)(src, dst);
    g_row_fields *s = rowf(src), *d = rowf(dst);
    d->count = s->count;
    // The destination must never keep the source's array pointer, or destroying both rows would
    // free one array twice. Clearing it first also leaves a row with no items holding a null
    // array.
    d->items = nullptr;
    if (s->count > 0) {
        d->items = static_cast<vdialogItem **>(
            malloc_array_or_die(std::size_t(s->count), sizeof(vdialogItem *)));
        for (int k = 0; k < s->count; ++k)
            d->items[k] = static_cast<vdialogItem *>(vobjectClone(s->items[k]));
    }
}

void row_load(vobject *o, vresource *templ) {
    // Nothing of a row's item list comes from the resource: a loaded row starts with default
    // fields, whatever the template held.
    vclassSuper<vobjectLoadMethod>(g_row_class, vobjectLOAD)(o, templ);
    *rowf(o) = g_row_fields{};
}

// --- spring editing ---------------------------------------------------------------------------
// The container's arrangement opened for editing: its objects stand for the container's items.
vspringdom *open_domain(vcontainer *c) {
    // A container without an arrangement gets an empty domain. Edits made to the domain reach the
    // container only once it is compiled and set again, so each opening needs a matching compile
    // and destroy.
    vspringSolution *s = vcontainerGetArrangement(c);
    vspringdom *d = s ? vspringSolutionDecompile(s) : vspringdomCreate();
    d->itemList = c;
    d->indexHook = &g_connect_index;
    return d;
}

void close_domain(vcontainer *c, vspringdom *d) {
    // Compiling reads the domain, so it has to come before the destroy.
    vcontainerSetArrangement(c, vspringdomCompile(d));
    vspringdomDestroy(d);
}

vspringdomObject *obj(vspringdom *d, vdialogItem *item) {
    return vspringdomFindObject(d, item);
}

// One connection of an object taken over by another (its target, edge, base and stretch).
void take_connection(vspringdom *d, vspringdomObject *to, vspringdomObject *from, int conn) {
    if (!to || !from)
        return;
    const vspringConnection &c = from->conn[conn];
    // A connection the source lacks is removed from the receiver too, so that the receiver does
    // not keep its old tie, for example one to a row about to vanish.
    if (!c.set) {
        vspringdomDisconnect(d, to, conn);
        return;
    }
    // If the first row hangs 4 below the container's top and is removed, the row below it receives
    // that tie with base 4 in place of its own tie with base 0 to the removed row.
    g_connect(d, to, conn, c.target, c.targetEdge, c.natural, c.base, c.stretch);
}

// Besides finding the node, this serves as the membership test: null means the row is not in this
// container's list.
g_row_node *node_of(vcontainer *c, vdialogItem *row) {
    for (g_row_node *n = rc(c)->rows; n; n = n->next)
        if (n->row == row)
            return n;
    return nullptr;
}

// Null has two meanings here: the row is the last one, or it is not in the list at all. Callers
// that care check node_of first.
vdialogItem *row_below(vcontainer *c, vdialogItem *row) {
    g_row_node *n = node_of(c, row);
    return n && n->next ? n->next->row : nullptr;
}

// The row passed as except is skipped, which lets move_row ask for the last row among the others
// while the moved one is still listed. A null except gives the plain last row.
vdialogItem *last_row(vcontainer *c, vdialogItem *except) {
    vdialogItem *last = nullptr;
    for (g_row_node *n = rc(c)->rows; n; n = n->next)
        if (n->row != except)
            last = n->row;
    return last;
}

bool is_text_entry(vdialogItem *item) {
    return vobjectIsKindOf(item, vtextitemGetDefaultClass());
}

// Puts an item at the front of the container's list, as its new spring object stands at the
// front of the domain's.
vspringdomObject *add_front(vcontainer *c, vspringdom *d, vdialogItem *item) {
    // Each call pushes earlier items back by one. Adding a row and then its items a and b leaves
    // the front of the list as b, a, row, so the row comes after its own items.
    vcontainerAppendItem(c, item);
    vcontainerSetItemIndex(c, item, 0);
    return vspringdomAddObject(d, item);
}

void layout_items(vcontainer *c, vspringdom *d, vspringdomObject *row, int count,
                  vdialogItem **items) {
    // The last two arguments are the base length and the stretch. The row's width may grow, while
    // its height of 10 is a rigid placeholder that survives only if the row has no items.
    g_connect(d, row, vspringWIDTH, row, vspringEDGE_RIGHT, 0, 10, 1);
    g_connect(d, row, vspringHEIGHT, row, vspringEDGE_BOTTOM, 0, 10, 0);
    vspringdomObject *prev = nullptr, *tallest = nullptr;
    int tallest_h = -1;
    bool has_text = false;
    for (int k = 0; k < count; ++k) {
        vdialogItem *item = items[k];
        vspringdomObject *o = add_front(c, d, item);
        // A text entry starts from a base width of 100 and stretches to take up spare room; other
        // items keep their natural width.
        if (is_text_entry(item)) {
            has_text = true;
            g_connect(d, o, vspringWIDTH, o, vspringEDGE_RIGHT, 0, 100, 1);
        } else {
            g_connect(d, o, vspringWIDTH, o, vspringEDGE_RIGHT, 1, 0, 0);
        }
        g_connect(d, o, vspringHEIGHT, o, vspringEDGE_BOTTOM, 1, 0, 0);
        if (!prev) {
            g_connect(d, o, vspringLEFT_OUT, row, vspringEDGE_LEFT, 0, 4, 0);
        } else {
            g_connect(d, o, vspringLEFT_OUT, prev, vspringEDGE_RIGHT, 0, 4, 0);
            // The gap of 4 is stated from both sides, so neighbouring items agree on the distance
            // between them.
            g_connect(d, prev, vspringRIGHT_OUT, o, vspringEDGE_LEFT, 0, 4, 0);
        }
        // Equal stretch above and below centres items shorter than the row. With a tallest item of
        // 22 the row is 28 high, and an item of 16 gets 6 on each side.
        g_connect(d, o, vspringTOP_OUT, row, vspringEDGE_TOP, 0, 3, 1);
        g_connect(d, o, vspringBOTTOM_OUT, row, vspringEDGE_BOTTOM, 0, 3, 1);
        int nw = 0, nh = 0;
        vdialogItemNaturalSize(item, &nw, &nh);
        // Starting from -1 lets even an item of height 0 become the tallest, so tallest is set
        // whenever prev is. On a tie the earlier item stays.
        if (nh > tallest_h) {
            tallest_h = nh;
            tallest = o;
        }
        prev = o;
    }
    if (prev) {
        // The gap after the last item stretches when the row has no text entry to absorb the spare
        // width, and also when force_no_stretchy is set. Otherwise it is a rigid 4.
        bool stretch = !(has_text && !rc(c)->force_no_stretchy);
        g_connect(d, prev, vspringRIGHT_OUT, row, vspringEDGE_RIGHT, 0, 4, stretch);
        // The tallest item fixes the row's height (its own default height would contradict it).
        g_connect(d, tallest, vspringTOP_OUT, row, vspringEDGE_TOP, 0, 3, 0);
        g_connect(d, tallest, vspringBOTTOM_OUT, row, vspringEDGE_BOTTOM, 0, 3, 0);
        vspringdomDisconnect(d, row, vspringHEIGHT);
    }
    // The hook runs after the default connections are made and while the domain is still open, so
    // it can replace them. During add_row the new row is not yet in the container's list at this
    // point.
    if (rc(c)->layout_hook)
        rc(c)->layout_hook(c, d, row);
}

// Takes a row, its items and its node out of the container and destroys them, within an open
// domain: the row below takes the removed row's place in the chain.
void remove_row(vcontainer *c, vspringdom *d, vdialogItem *row) {
    vspringdomObject *ro = obj(d, row);
    // This must come before the row's object and node go: row_below reads the list, and the tie to
    // hand over is stored in the object.
    if (vdialogItem *below = row_below(c, row))
        take_connection(d, obj(d, below), ro, vspringTOP_OUT);
    g_row_fields *f = rowf(row);
    for (int k = 0; k < f->count; ++k) {
        vdialogItem *item = f->items[k];
        if (!item)
            continue;
        // The spring object is found by its item, so it is removed while the item still exists.
        vspringdomRemoveObject(d, obj(d, item));
        // An item that has been moved to another container, or to none, cannot be deleted through
        // this one and is destroyed directly.
        if (vdialogItemGetContainer(item) == c)
            vcontainerDeleteItem(c, item);
        else
            vdialogItemDestroy(item);
        f->items[k] = nullptr;
    }
    vspringdomRemoveObject(d, ro);
    g_rowListDeleteRow(&rc(c)->rows, row);
    // The row goes last, because its fields hold the item array walked above; f must not be used
    // after this.
    vcontainerDeleteItem(c, row);
}

// --- row containers ---------------------------------------------------------------------------
void rows_init(vobject *o) {
    vclassSuper<vobjectInitMethod>(g_rows_class, vobjectINIT)(o);
    g_row_container_fields *f = rc(o);
    f->rows = nullptr;
    f->layout_hook = nullptr;
    f->reorder_notify = nullptr;
    // Dragging is on by default. The press handler compares this field with exactly 1, so another
    // nonzero value also turns dragging off.
    f->drag_enabled = 1;
}

// The list head is taken by reference and ends up null, so a second call does nothing. Only the
// nodes are freed, never the rows they name.
void free_rows(g_row_node *&list) {
    while (list) {
        g_row_node *next = list->next;
        safe_free(list);
        list = next;
    }
}

void rows_destroy(vobject *o) {
    free_rows(rc(o)->rows);
    vclassSuper<vobjectInitMethod>(g_rows_class, vobjectDESTROY)(o);
}

// The inherited copy clones the items; the rest rebuilds the row list by matching positions. The
// item at index 5 of the source corresponds to index 5 of the copy, so both containers must hold
// their items in the same order.
void rows_copy(vobject *src, vobject *dst) {
    auto *s = static_cast<vcontainer *>(src);
    auto *d = static_cast<vcontainer *>(dst);
    vclassSuper<vobjectCopyMethod>(g_rows_class, vobjectCOPY)(src, dst);
    g_row_container_fields *sf = rc(src), *df = rc(dst);
    df->rows = nullptr; // the copied fields share the source's nodes
    df->layout_hook = sf->layout_hook;
    df->reorder_notify = sf->reorder_notify;
    df->drag_enabled = sf->drag_enabled;
    df->force_no_stretchy = sf->force_no_stretchy;
    // The copy's rows are its own clones of the source's rows, and their items its own clones of
    // the source's row items (the clones each row's copy made are not needed).
    for (g_row_node *n = sf->rows; n; n = n->next) {
        auto *row = vcontainerGetItemAt(d, vcontainerGetItemIndex(s, n->row));
        if (!row)
            continue;
        g_row_fields *from = rowf(n->row), *to = rowf(row);
        for (int k = 0; k < to->count; ++k) {
            vdialogItem *own = vcontainerGetItemAt(d, vcontainerGetItemIndex(s, from->items[k]));
            // When the copy has a counterpart, the spare clone made by row_copy is destroyed and
            // its slot points at the container's own item. Without a counterpart the clone stays.
            if (own && to->items[k] != own) {
                vdialogItemDestroy(to->items[k]);
                to->items[k] = own;
            }
        }
        // A null before_row appends, so the copy's list keeps the source's order.
        g_rowListAddRow(&df->rows, row, nullptr);
    }
}

void rows_load(vobject *o, vresource *templ) {
    vclassSuper<vobjectLoadMethod>(g_rows_class, vobjectLOAD)(o, templ);
    g_row_container_fields *f = rc(o);
    // Items loaded from the resource are not entered as rows; the list fills only through later
    // calls that add rows.
    f->rows = nullptr;
    f->layout_hook = nullptr;
    f->reorder_notify = nullptr;
    f->drag_enabled = 1;
}

// The row under a point of the container (its own coordinates), first in list order.
vdialogItem *row_at(vcontainer *c, short x, short y) {
    // Row rectangles are relative to the content area, whose origin moves with scrolling. A row at
    // y 50 in content whose origin is at -30 is found at y 20 of the container.
    vrect content;
    ksmguig::scont_content_rect(c, &content);
    for (g_row_node *n = rc(c)->rows; n; n = n->next) {
        vrect r;
        vrectOffset(vdialogItemGetRect(n->row), content.x, content.y, &r);
        if (vrectContainsPoint(&r, x, y))
            return n->row;
    }
    return nullptr;
}

int count_rows(vcontainer *c) {
    int n = 0;
    for (g_row_node *p = rc(c)->rows; p; p = p->next)
        ++n;
    return n;
}

struct DragPair {
    vcontainer *container;
    vdialogItem *row;
};
// One pair serves all containers, so only one row drag can be in progress. The press handler fills
// it and row_drop empties it.
DragPair g_drag{};

void row_drop(vdrag *, vwindow *from, vwindow *to, vevent *ev) {
    DragPair pair = g_drag;
    // Clearing comes before the checks, so every early return leaves no old container or row
    // behind for the next drop.
    g_drag = DragPair{};
    vcontainer *c = pair.container;
    if (!c || !pair.row || !ev || to != from || !to)
        return;
    // The pointer in the window's coordinates, then in the container's.
    const vrect *wr = vwindowGetRect(to);
    // With the pointer at screen (500, 400), the window at (300, 100) and the container at (20,
    // 50), the window point is (200, 300) and the container point (180, 250).
    short wx = short(ev->screenX - wr->x), wy = short(ev->screenY - wr->y);
    vrect cr = vdialogItemGetDialogRect(c);
    if (!vrectContainsPoint(&cr, wx, wy))
        return;
    // A null target means the drop hit the container but no row, which moves the row to the end.
    vdialogItem *target = row_at(c, short(wx - cr.x), short(wy - cr.y));
    // Rows are inserted before the target, so dropping a row on itself or on the one just below it
    // would change nothing. A last row dropped on empty space also stops here, as both sides are
    // null.
    if (target == pair.row || target == row_below(c, pair.row))
        return;
    g_rowContainerMoveRow(c, pair.row, target);
    // The owner is told after the move, so it sees the new order; a null target tells it the row
    // went to the end.
    if (rc(c)->reorder_notify)
        rc(c)->reorder_notify(c, pair.row, target);
}

// The outline of a row, inset by 1 pixel on every side.
vimage *outline_image(int w, int h) {
    // The minimum of 3 keeps the stroked rectangle at least 1 by 1 after the inset.
    vimage *img = vimageCreate(std::max(w, 3), std::max(h, 3));
    vdrawBeginImage(img);
    vdrawSetColor(vcolorGetBlack());
    vdrawRectStroke(1, 1, vimageGetWidth(img) - 2, vimageGetHeight(img) - 2);
    vdrawEnd();
    return img;
}

int rows_button_down(vobject *o, vevent *ev) {
    auto *c = static_cast<vcontainer *>(o);
    auto super = vclassSuper<vobjectEventMethod>(g_rows_class, vobjectBUTTON_DOWN);
    vrect own{0, 0, c->rect.w, c->rect.h};
    vdialogItem *row = nullptr;
    // A drag needs the command key and at least two rows. Every other press, including one that
    // hits no row, goes to the inherited handler.
    if (ev && rc(c)->drag_enabled == 1 && count_rows(c) >= 2 && (ev->modifiers & vkeyCOMMAND) &&
        vrectContainsPoint(&own, ev->x, ev->y))
        row = row_at(c, ev->x, ev->y);
    if (!row)
        return super(o, ev);
    vrect content;
    ksmguig::scont_content_rect(c, &content);
    const vrect *rr = vdialogItemGetRect(row);
    vdrag *drag = vdragCreate();
    vdragSetImage(drag, outline_image(rr->w, rr->h));
    // The hot spot is the pointer's offset inside the row, so the outline stays under the pointer
    // where the row was gripped. A press at x 60 on a row at x 4 with unscrolled content gives 56.
    vdragSetHotSpot(drag, ev->x - (rr->x + content.x), ev->y - (rr->y + content.y));
    // The pair must be filled before the drag starts, because row_drop reads g_drag itself.
    g_drag = DragPair{c, row};
    vdragSetData(drag, &g_drag);
    vdragSetDropProc(drag, &row_drop);
    vdragStart(drag, c, ev);
    return 1;
}

using AddRow = vdialogItem *(*)(vcontainer *, vdialogItem *, int, vdialogItem **);
using RowOp = void (*)(vcontainer *, vdialogItem *);
using ContainerOp = void (*)(vcontainer *);
using MoveRow = void (*)(vcontainer *, vdialogItem *, vdialogItem *);

// The new row enters the list only at the end, so the searches for the last row see the old rows
// alone. On return the row owns the items array, which must come from the allocator that safe_free
// releases.
vdialogItem *add_row(vcontainer *c, vdialogItem *before, int count, vdialogItem **items) {
    vspringdom *d = open_domain(c);
    auto *row = vdialogItemCreate(g_rowGetDefaultClass());
    vspringdomObject *ro = add_front(c, d, row);
    g_connect(d, ro, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, 4, 0);
    g_connect(d, ro, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0, 4, 0);
    // The distance to the container's bottom can stretch, so spare height collects below the rows
    // and does not pull them apart.
    g_connect(d, ro, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, 0, 4, 1);
    rowf(row)->count = count;
    rowf(row)->items = items;
    layout_items(c, d, ro, count, items);
    if (!before) {
        if (vdialogItem *last = last_row(c, nullptr))
            g_connect(d, ro, vspringTOP_OUT, obj(d, last), vspringEDGE_BOTTOM, 0, 0, 0);
        else
            g_connect(d, ro, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, 4, 0);
    } else {
        vspringdomObject *bo = obj(d, before);
        // The order of these two steps matters. If B hangs under A and N goes before B, N first
        // takes B's tie to A, then B is hung under N; reversed, N would be tied to itself.
        take_connection(d, ro, bo, vspringTOP_OUT);
        g_connect(d, bo, vspringTOP_OUT, ro, vspringEDGE_BOTTOM, 0, 0, 0);
    }
    close_domain(c, d);
    g_rowContainerAdjustBounds(c);
    g_rowListAddRow(&rc(c)->rows, row, before);
    return row;
}

void delete_row(vcontainer *c, vdialogItem *row) {
    if (!row || !node_of(c, row))
        return;
    vspringdom *d = open_domain(c);
    remove_row(c, d, row);
    close_domain(c, d);
    g_rowContainerAdjustBounds(c);
}

void delete_selected_rows(vcontainer *c) {
    // The chosen rows are collected first because remove_row frees list nodes, which would break a
    // walk still in progress.
    std::vector<vdialogItem *> chosen;
    for (g_row_node *n = rc(c)->rows; n; n = n->next)
        if (g_hiliteBoxIsHighlighted(n->row))
            chosen.push_back(n->row);
    if (chosen.empty())
        return;
    vspringdom *d = open_domain(c);
    // All removals share one domain, and ties pass down the chain. Deleting A and B from A, B, C
    // gives B the tie of A to the top, then hands it to C.
    for (vdialogItem *row : chosen)
        remove_row(c, d, row);
    vcontainerSetArrangement(c, vspringdomCompile(d));
    g_rowContainerAdjustBounds(c);
    vspringdomDestroy(d);
}

void delete_all_rows(vcontainer *c) {
    g_ContainerDeleteAllItems(c, 1);
    // The nodes now name destroyed rows, so they are freed without looking at what they point to.
    free_rows(rc(c)->rows);
    // The arrangement stood for the items just destroyed; the next row starts a new one.
    vcontainerSetArrangement(c, nullptr);
}

void move_row(vcontainer *c, vdialogItem *row, vdialogItem *before) {
    // Requests that would leave the order unchanged end here. That includes a null before for the
    // last row, so past this point a move to the end has at least one other row to hang from.
    if (!row || row == before || !node_of(c, row) || row_below(c, row) == before)
        return;
    if (before && !node_of(c, before))
        return;
    vspringdom *d = open_domain(c);
    vspringdomObject *ro = obj(d, row);
    // The gap is closed before the row is placed anew. Moving A before C in A, B, C ties B to the
    // top, gives A the old tie of C to B, and hangs C under A: B, A, C.
    if (vdialogItem *below = row_below(c, row))
        take_connection(d, obj(d, below), ro, vspringTOP_OUT);
    if (!before) {
        g_connect(d, ro, vspringTOP_OUT, obj(d, last_row(c, row)), vspringEDGE_BOTTOM, 0, 0, 0);
    } else {
        vspringdomObject *bo = obj(d, before);
        take_connection(d, ro, bo, vspringTOP_OUT);
        g_connect(d, bo, vspringTOP_OUT, ro, vspringEDGE_BOTTOM, 0, 0, 0);
    }
    close_domain(c, d);
    vrect content;
    ksmguig::scont_content_rect(c, &content);
    // An origin of (0, 0) lines the content's lower left corner up with that of the visible area,
    // whatever the scroll position was before.
    content.x = 0;
    content.y = 0;
    ksmguig::scont_set_content_rect(c, &content);
    // The list changes last, since row_below and last_row above depend on the old order.
    g_rowListDeleteRow(&rc(c)->rows, row);
    g_rowListAddRow(&rc(c)->rows, row, before);
}

bool is_rows(vcontainer *c) {
    return c && vobjectIsKindOf(c, g_rowContainerGetDefaultClass());
}

} // namespace

const vclass *g_rowGetDefaultClass() {
    if (!g_row_class) {
        g_row_class = vclassSpawn(g_hiliteBoxGetDefaultClass(), sizeof(g_row_fields), 0);
        vclassSet(g_row_class, vobjectINIT, &row_init);
        vclassSet(g_row_class, vobjectDESTROY, &row_destroy);
        vclassSet(g_row_class, vobjectCOPY, &row_copy);
        vclassSet(g_row_class, vobjectLOAD, &row_load);
        vclassSetName(g_row_class, "g_row");
    }
    return g_row_class;
}

const vclass *g_rowContainerGetDefaultClass() {
    if (!g_rows_class) {
        // Row fields are looked up through the row class, so it is made to exist before any
        // container can work with rows.
        g_rowGetDefaultClass();
        g_rows_class = vclassSpawn(g_hiliteGetDefaultClass(), sizeof(g_row_container_fields), 5);
        vclassSet(g_rows_class, vobjectINIT, &rows_init);
        vclassSet(g_rows_class, vobjectDESTROY, &rows_destroy);
        vclassSet(g_rows_class, vobjectCOPY, &rows_copy);
        vclassSet(g_rows_class, vobjectLOAD, &rows_load);
        vclassSet(g_rows_class, vobjectBUTTON_DOWN, &rows_button_down);
        // The last argument of the spawn reserves five added methods. Their order here must match
        // the numbers 0 to 4 used by the public functions below, and each signature must match the
        // function type used there.
        int first = vclassFirstAddedMethod(g_rows_class);
        vclassSet(g_rows_class, first, &add_row);
        vclassSet(g_rows_class, first + 1, &delete_row);
        vclassSet(g_rows_class, first + 2, &delete_selected_rows);
        vclassSet(g_rows_class, first + 3, &delete_all_rows);
        vclassSet(g_rows_class, first + 4, &move_row);
        vclassSetName(g_rows_class, "g_rowContainer");
    }
    return g_rows_class;
}

g_row_container_fields *g_rowContainerFields(vcontainer *c) {
    return is_rows(c) ? rc(c) : nullptr;
}

g_row_fields *g_rowFields(vdialogItem *row) {
    return row && vobjectIsKindOf(row, g_rowGetDefaultClass()) ? rowf(row) : nullptr;
}

// The result is 0 in every case and says nothing about whether the row was valid.
int g_rowSetIsValid(vdialogItem *row, int valid) {
    if (row)
        g_hiliteBoxSetIsValid(row, valid);
    return 0;
}

void g_rowListAddRow(g_row_node **list, vdialogItem *row, vdialogItem *before_row) {
    auto *n = static_cast<g_row_node *>(malloc_or_die(sizeof(g_row_node)));
    n->row = row;
    n->next = nullptr;
    // Walking the links themselves means inserting at the head needs no special case. For A, B
    // with B as before_row, p stops at A's next link and the list becomes A, new, B.
    g_row_node **p = list;
    while (*p && (*p)->row != before_row)
        p = &(*p)->next;
    // A before_row not in the list puts the row at the end.
    n->next = *p;
    *p = n;
}

void g_rowListDeleteRow(g_row_node **list, vdialogItem *row) {
    // Only the first matching node is unlinked and freed; the row itself is left alone, and a row
    // not in the list changes nothing.
    for (g_row_node **p = list; *p; p = &(*p)->next)
        if ((*p)->row == row) {
            g_row_node *gone = *p;
            *p = gone->next;
            safe_free(gone);
            return;
        }
}

void g_rowContainerAdjustBounds(vcontainer *c) {
    if (!is_rows(c))
        return;
    vrect content;
    ksmguig::scont_content_rect(c, &content);
    vrect visible{0, 0, c->rect.w, c->rect.h};
    vdialogItem *first = nullptr;
    // Only the first highlighted row counts, even if several are selected.
    for (g_row_node *n = rc(c)->rows; n && !first; n = n->next)
        if (g_hiliteBoxIsHighlighted(n->row))
            first = n->row;
    if (first) {
        vrect items{0, 0, 0, 0};
        g_row_fields *f = rowf(first);
        for (int k = 0; k < f->count; ++k) {
            if (!f->items[k])
                continue;
            vrect r;
            vrectOffset(vdialogItemGetRect(f->items[k]), content.x, content.y, &r);
            vrectUnion(&items, &r, &items);
        }
        vrect u;
        vrectUnion(&visible, &items, &u);
        // If the union with the visible area equals the visible area, the items are already in
        // view. A highlighted row without items causes no scrolling either.
        if (!vrectIsEmpty(&items) && !vrectEqual(&u, &visible)) {
            // Only the vertical position is corrected. In a view 200 high, items reaching down to
            // -30 raise the content by 30, while items reaching up to 220 lower it by 20.
            if (u.y < visible.y)
                content.y = short(content.y + (visible.y - u.y));
            else
                content.y = short(content.y + ((visible.y + visible.h) - (u.y + u.h)));
        }
    }
    ksmguig::scont_set_content_rect(c, &content);
}

// The flag is read while a row is being laid out, so changing it affects rows added later and not
// those already standing.
void g_rowContainerSetForceNoStretchy(vcontainer *c, int flag) {
    if (is_rows(c))
        rc(c)->force_no_stretchy = flag;
}

vdialogItem *g_rowContainerAddRow(vcontainer *c, vdialogItem *before_row, int count,
                                  vdialogItem **items) {
    if (!is_rows(c))
        return nullptr;
    // The call goes through the added method numbered 0 in the class set-up. When the container is
    // of another kind, null is returned and the items array remains the caller's.
    return ksmguig::added_method<AddRow>(c, g_rows_class, 0)(c, before_row, count, items);
}

void g_rowContainerDeleteRow(vcontainer *c, vdialogItem *row) {
    if (is_rows(c))
        ksmguig::added_method<RowOp>(c, g_rows_class, 1)(c, row);
}

void g_rowContainerDeleteSelectedRows(vcontainer *c) {
    if (is_rows(c))
        ksmguig::added_method<ContainerOp>(c, g_rows_class, 2)(c);
}

void g_rowContainerDeleteAllRows(vcontainer *c) {
    if (is_rows(c))
        ksmguig::added_method<ContainerOp>(c, g_rows_class, 3)(c);
}

void g_rowContainerMoveRow(vcontainer *c, vdialogItem *row, vdialogItem *before_row) {
    if (is_rows(c))
        ksmguig::added_method<MoveRow>(c, g_rows_class, 4)(c, row, before_row);
}

void g_ContainerDeleteAllItems(vcontainer *c, int destroy) {
    if (!c)
        return;
    // Counting down keeps the remaining indices valid as items are taken out.
    for (int k = vcontainerGetItemCount(c) - 1; k >= 0; --k) {
        vdialogItem *item = vcontainerGetItemAt(c, k);
        std::string why;
        // Each item has its own exception frame, so a failure on one is reported and the loop
        // carries on with the rest.
        if (!vexFrame(
                [&] {
                    vcontainerRemoveItem(c, item);
                    if (destroy)
                        vdialogItemDestroy(item);
                },
                nullptr, &why))
            ksm_printf("Error on item %d Destroy:%s\n", k, destroy ? "TRUE" : "FALSE");
    }
}

vmenu *g_region_menu(const DatasetHeader *header) {
    vmenu *m = vmenuCreate();
    // A missing header or one that is not raster still yields a menu, titled but without items, so
    // the caller need not handle null.
    if (!header || header->DataType != DataType_Raster) {
        vmenuSetTitle(m, "Empty");
        return m;
    }
    // Menu positions follow the region list one for one; a region without a name gets an empty
    // title and so still keeps its place.
    for (const RegionInfo *r = header->rasterinfo.regions; r; r = r->next)
        vmenuAppendItem(
            m, vmenuItemCreate(
                   _vcharScribeASCIIToWindows(r->RegionName ? r->RegionName : "").c_str()));
    return m;
}

// Titles must match the name exactly, and the first of several equal ones wins. A null menu, a
// null or empty name, or no match gives -1.
int g_region_menu_index(vmenu *menu, const char *name) {
    if (!menu || !name || !*name)
        return -1;
    for (int k = 0; k < vmenuGetItemCount(menu); ++k)
        if (vmenuGetItemAt(menu, k)->title == name)
            return k;
    return -1;
}
