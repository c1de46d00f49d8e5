// The handles that mark the selected annotation objects (annot_handles.h). The tree's root is a
// fixed node at (0, 0); levels compare y, x, y, ... from the root down. The tree is rebuilt
// balanced (the part of it that got lopsided) when an insertion path grows deeper than
// 2 log2(n) + 8, so that a line of thousands of vertices in one direction does not make it a
// chain; searches walk it without recursion.
#include "annot_handles.h"

#include "annot_items.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/vector/vector_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The root is held by value, is not counted and is marked by kind 0xffff, which keeps it from
// being drawn or found. The count only grows, since nodes are never taken out one by one: clear
// drops the whole tree.
struct HandleTree {
    SelectionHandle root;
    std::size_t count = 0;
};

// Null until the first handle is added; readers must allow for that, while insertion goes through
// tree_for.
HandleTree *tree_of(AnnotDataStruct *s) {
    return static_cast<HandleTree *>(s->handle_tree);
}

HandleTree *tree_for(AnnotDataStruct *s) {
    if (!s->handle_tree) {
        auto *t = new HandleTree;
        t->root.kind = 0xffff;
        s->handle_tree = t;
    }
    return tree_of(s);
}

// The axis comes from the level alone, so a node is valid only at the depth it was placed for.
// Moving a subtree up or down a level, or changing x or y in place, would make searches miss
// nodes.
int coordinate(const SelectionHandle *h, int level) {
    return level % 2 == 0 ? h->y : h->x;
}

// The handle's square on the canvas item's overlay: drawn once it shows, drawn again it goes.
void square(AnnotDataStruct *s, const SelectionHandle *h, bool outline) {
    // Without a view or its peer nothing is painted, yet draw and erase still update the drawn
    // flag.
    if (!s->view || !s->view->peer)
        return;
    vdrawBeginItem(s->view);
    vdrawGSave();
    vdrawSetColor(vdialogDetermineItemColor(s->view, 2));
    vdrawSetComplement();
    // The handle's position is the centre: one at (50, 30) covers {46, 26, 8, 8}.
    const vrect r{static_cast<short>(h->x - 4), static_cast<short>(h->y - 4), 8, 8};
    if (outline)
        vdrawRectsStrokeInside(&r, 1);
    else
        vdrawRectsFill(&r, 1);
    vdrawGRestore();
    vdrawEnd();
}

// An unselected handle that already shows is left alone, because painting it again in complement
// would remove it. Unselected handles are filled squares, selected ones outlines.
void draw(AnnotDataStruct *s, SelectionHandle *h) {
    if (h->kind == 0xffff)
        return;
    if (!h->selected) {
        if (!h->drawn)
            square(s, h, false);
    } else {
        square(s, h, true);
        if (h->drawn)
            square(s, h, false);
    }
    h->drawn = 1;
}

// Repaints the shape that is showing, so it must run while selected still has the value it was
// drawn with. Code that changes the selection therefore erases, changes the flag and draws again,
// in that order.
void erase(AnnotDataStruct *s, SelectionHandle *h) {
    if (!h->drawn)
        return;
    square(s, h, h->selected != 0);
    h->drawn = 0;
}

// The data pointer is untyped, so the kind decides which struct is deleted. A handle's kind must
// match the struct it was added with.
void free_data(SelectionHandle *h) {
    if (h->kind == ANNOT_HANDLE_VERTEX)
        delete static_cast<VertexHandleData *>(h->data);
    else
        delete static_cast<CornerHandleData *>(h->data);
    h->data = nullptr;
}

// Every node below the root in tree order (left before right, a node before its subtrees).
std::vector<SelectionHandle *> collect(HandleTree *t) {
    std::vector<SelectionHandle *> out, stack;
    if (!t)
        return out;
    for (SelectionHandle *c : {t->root.right, t->root.left})
        if (c)
            stack.push_back(c);
    // After the reversal the root's right child is on top of the stack, so the nodes to the right
    // of the root are collected first; further down a left subtree precedes the right one.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        SelectionHandle *h = stack.back();
        stack.pop_back();
        out.push_back(h);
        if (h->right)
            stack.push_back(h->right);
        if (h->left)
            stack.push_back(h->left);
    }
    return out;
}

// A balanced subtree of the nodes [first, last) at a level; its depth comes back in depth.
SelectionHandle *build(std::vector<SelectionHandle *>::iterator first,
                       std::vector<SelectionHandle *>::iterator last, int level, int *depth) {
    // A range still to be arranged and the child link that will point to its middle node. The
    // links live in the nodes, or in top, so they stay valid when the job vector grows.
    struct Job {
        std::vector<SelectionHandle *>::iterator first, last;
        int level;
        SelectionHandle **slot;
    };
    SelectionHandle *top = nullptr;
    std::vector<Job> jobs{{first, last, level, &top}};
    *depth = 0;
    while (!jobs.empty()) {
        Job j = jobs.back();
        jobs.pop_back();
        // An empty range writes a null link, so each node placed gets both its child links set and
        // none keeps an old one.
        if (j.first == j.last) {
            *j.slot = nullptr;
            continue;
        }
        auto by = [l = j.level](const SelectionHandle *a, const SelectionHandle *b) {
            return coordinate(a, l) < coordinate(b, l);
        };
        // Each level sorts its range anew, since the axis changes from one level to the next.
        std::sort(j.first, j.last, by);
        auto mid = j.first + (j.last - j.first) / 2;
        // Equal coordinates go right: the node is the first of its run of equal values.
        while (mid != j.first && coordinate(*(mid - 1), j.level) == coordinate(*mid, j.level))
            --mid;
        SelectionHandle *h = *mid;
        *j.slot = h;
        *depth = std::max(*depth, j.level);
        jobs.push_back({j.first, mid, j.level + 1, &h->left});
        jobs.push_back({mid + 1, j.last, j.level + 1, &h->right});
    }
    return top;
}

// Rearranges everything below the root. The root stays where it is, so nodes are first divided by
// its y, as insert does, and both halves are built from level 1, where x is compared.
void rebalance(HandleTree *t) {
    std::vector<SelectionHandle *> nodes = collect(t);
    std::vector<SelectionHandle *> low, high;
    for (SelectionHandle *h : nodes) {
        h->left = h->right = nullptr;
        (h->y < t->root.y ? low : high).push_back(h);
    }
    int dl = 0, dh = 0;
    t->root.left = build(low.begin(), low.end(), 1, &dl);
    t->root.right = build(high.begin(), high.end(), 1, &dh);
}

// The nodes of a subtree.
void subtree(SelectionHandle *top, std::vector<SelectionHandle *> &out) {
    // A null top is accepted and adds nothing, which insert relies on when a node has no second
    // child.
    std::vector<SelectionHandle *> stack{top};
    while (!stack.empty()) {
        SelectionHandle *h = stack.back();
        stack.pop_back();
        if (!h)
            continue;
        out.push_back(h);
        stack.push_back(h->right);
        stack.push_back(h->left);
    }
}

// Inserts a node. When the insertion path grows too deep, the subtree of the lowest node on it
// that holds more than 7/10 of its own subtree in the path's child is rebuilt balanced (a
// scapegoat tree: amortised logarithmic also for nodes inserted in order).
void insert(HandleTree *t, SelectionHandle *n) {
    // The path starts with the root, so the index of a node in it is also its level.
    std::vector<SelectionHandle *> path{&t->root};
    for (;;) {
        SelectionHandle *at = path.back();
        const int level = static_cast<int>(path.size()) - 1;
        SelectionHandle **next =
            coordinate(n, level) < coordinate(at, level) ? &at->left : &at->right;
        if (!*next) {
            *next = n;
            break;
        }
        path.push_back(*next);
    }
    path.push_back(n);
    // Counted before the depth test, so the logarithm below never gets zero.
    t->count++;
    const int depth = static_cast<int>(path.size()) - 1;
    // With 1000 nodes the limit is about 27.9: a new node at depth 27 is accepted, one at depth 28
    // starts a rebuild.
    if (depth <= 2 * std::log2(static_cast<double>(t->count)) + 8)
        return;
    // Sizes up the path: the child's size is known, the other child's subtree is counted.
    std::size_t size = 1;
    std::vector<SelectionHandle *> nodes;
    // Climbs from the new node's parent towards the root, but stops at level 1, since the root
    // itself is fixed.
    for (int k = static_cast<int>(path.size()) - 2; k >= 1; k--) {
        SelectionHandle *node = path[static_cast<std::size_t>(k)], *child = path[k + 1];
        nodes.clear();
        subtree(node->left == child ? node->right : node->left, nodes);
        const std::size_t total = size + nodes.size() + 1;
        // Integer form of the 7/10 test: a child with 8 of 11 nodes gives 80 > 77 and triggers the
        // rebuild, one with 7 of 10 gives 70 > 70 and does not.
        if (size * 10 > total * 7) {
            nodes.clear();
            subtree(node, nodes);
            // The parent lies outside the rebuilt nodes, so its link can be overwritten with the
            // new top. The build starts at level k, the old node's own level, so that the axes
            // still match the depth.
            SelectionHandle *parent = path[static_cast<std::size_t>(k - 1)];
            SelectionHandle **slot = parent->left == node ? &parent->left : &parent->right;
            for (SelectionHandle *h : nodes)
                h->left = h->right = nullptr;
            int below = 0;
            *slot = build(nodes.begin(), nodes.end(), k, &below);
            return;
        }
        size = total;
    }
    // Reached when no node on the path is lopsided enough by itself, although the path is too
    // deep.
    rebalance(t);
}

// The nodes whose centres lie in the rectangle, in tree order.
template <class F> int search(HandleTree *t, const vrect &r, F each) {
    // The callback may change a handle's drawing or selection, but must not free or move nodes,
    // because the links of h are read after it.
    if (!t)
        return 0;
    int found = 0;
    struct Step {
        SelectionHandle *node;
        int level;
    };
    std::vector<Step> stack{{&t->root, 0}};
    while (!stack.empty()) {
        const Step st = stack.back();
        stack.pop_back();
        SelectionHandle *h = st.node;
        const int low = st.level % 2 == 0 ? r.y : r.x, size = st.level % 2 == 0 ? r.h : r.w;
        const int value = coordinate(h, st.level);
        // The bounds are half open: a 1 by 1 rectangle at (10, 10) matches only the handle exactly
        // there. The sums are made in int, so x + w does not wrap at the 16-bit limit.
        if (h->kind != 0xffff && r.x <= h->x && h->x < r.x + r.w && r.y <= h->y &&
            h->y < r.y + r.h) {
            found++;
            each(h);
        }
        // A right subtree holds values from this one upwards, a left one only smaller values, so a
        // side is skipped when the rectangle cannot reach it. The test for the right is one step
        // wider than needed, which costs visits but adds no matches.
        if (h->right && value <= low + size)
            stack.push_back({h->right, st.level + 1});
        if (h->left && low < value)
            stack.push_back({h->left, st.level + 1});
    }
    return found;
}

void clear(AnnotDataStruct *s, bool drawing) {
    HandleTree *t = tree_of(s);
    // The nodes are listed before the first one is deleted, so the loop never follows a link out
    // of freed memory. Erasing comes before freeing, since it reads the handle.
    if (t)
        for (SelectionHandle *h : collect(t)) {
            if (drawing && app_current_window())
                erase(s, h);
            free_data(h);
            delete h;
        }
    delete t;
    s->handle_tree = nullptr;
    // The hit handle points into the tree and would dangle once the nodes are gone.
    s->hit_handle = nullptr;
}

// Tool classes 1 and 2 are their own style, 3 to 6 take the edit submode, and any other gives 0,
// for which object_handles_make adds nothing.
int style_of(const AnnotDataStruct *s) {
    if (s->tool_class == 1 || s->tool_class == 2)
        return s->tool_class;
    if (s->tool_class >= 3 && s->tool_class <= 6)
        return s->edit_submode;
    return 0;
}

// Takes ownership of data: it passes to the new handle, or is deleted here when a handle already
// marks the place. Callers must not use the pointer afterwards.
void add_if_new(AnnotDataStruct *s, double x, double y, int kind, void *data) {
    // Canvas positions are 16-bit, as the handle keeps them (a box at the edge of the range
    // wraps the same way in the test and in the handle).
    const int ix = static_cast<int16_t>(std::lround(x)), iy = static_cast<int16_t>(std::lround(y));
    if (annot_handle_find_near(s, ix, iy, kind)) {
        if (kind == ANNOT_HANDLE_VERTEX)
            delete static_cast<VertexHandleData *>(data);
        else
            delete static_cast<CornerHandleData *>(data);
        return;
    }
    annot_handle_add(s, ix, iy, kind, data);
}

void vertex(AnnotDataStruct *s, vdomainObject *o, double x, double y, int index, int page) {
    double cx = 0, cy = 0;
    // A vertex that cannot be converted gets no handle. The others keep their real index, because
    // it is stored in the data and not taken from the order of the handles.
    if (annot_point_convert(s, x, y, &cx, &cy, 0, page) != 0)
        return;
    add_if_new(s, cx, cy, ANNOT_HANDLE_VERTEX,
               new VertexHandleData{o, static_cast<int16_t>(index)});
}

void object_corners(AnnotDataStruct *s, vdomainObject *o, const vrect &r) {
    const short x = r.x, y = r.y, w = r.w, h = r.h;
    // Each row is a corner followed by the one opposite. For {10, 20, 30, 40} the first handle
    // sits at (10, 20) and its data begins with (40, 60), the point a corner drag keeps still.
    const short corners[4][4] = {{x, y, static_cast<short>(x + w), static_cast<short>(y + h)},
                                 {x, static_cast<short>(y + h), static_cast<short>(x + w), y},
                                 {static_cast<short>(x + w), static_cast<short>(y + h), x, y},
                                 {static_cast<short>(x + w), y, x, static_cast<short>(y + h)}};
    for (const auto &c : corners)
        add_if_new(s, c[0], c[1], ANNOT_HANDLE_OBJECT_CORNER,
                   new CornerHandleData{c[2], c[3], c[0], c[1], o});
}

// Adds handles without taking old ones down; places already marked are skipped by add_if_new.
void object_handles_make(AnnotDataStruct *s, vdomainObject *o) {
    const int style = style_of(s);
    if (!style || !o)
        return;
    auto *data = static_cast<AnnotItemData *>(o->data);
    if (s->kind == 0 || s->kind == 1) {
        VectorObject *v = data ? data->object : nullptr;
        if (!v)
            return;
        switch (o->type) {
        case VOBJ_POLY:
        case VOBJ_POLYGON:
        case VOBJ_MAP_POLYGON:
            // The handles mark the defining points and not the smoothed curve, so their indexes
            // agree with line_points in the drag code.
            for (int i = 0; i < v->poly.npts; i++)
                vertex(s, o, v->poly.pts[i].x, v->poly.pts[i].y, i, v->page_flag);
            break;
        case VOBJ_BOX:
        case VOBJ_OVAL:
        case VOBJ_VTEXT:
        case VOBJ_MAP_BOX:
            // Style 2 leaves the single object's corners out, as it does for labels below;
            // vertices of lines and polygons are marked in both styles.
            if (style != 2)
                object_corners(s, o, o->bounds);
            break;
        case VOBJ_TEXT:
        case VOBJ_POINT:
            vertex(s, o, v->x, v->y, 0, v->page_flag);
            break;
        default:
            break;
        }
    } else if (s->kind == 2 && data && data->feature) {
        if (o->type == ANNOT_ITEM_ARC) {
            const auto *a = static_cast<const ArcArc *>(data->feature);
            for (int i = 0; i < a->vertex_count; i++)
                vertex(s, o, a->vertices[2 * i], a->vertices[2 * i + 1], i, 0);
        } else if (o->type == ANNOT_ITEM_LABEL && style != 2) {
            const auto *l = static_cast<const ArcLabel *>(data->feature);
            vertex(s, o, l->x, l->y, 0, 0);
        }
    }
}

// Vertex handles first, by descending vertex index; every other handle after them.
bool annot_handle_order(const SelectionHandle *a, const SelectionHandle *b) {
    // Indexes 2, 7 and 5 come out as 7, 5, 2, so work done from the front does not shift the
    // vertices still to come. Two handles without vertex data compare as equal, which keeps this a
    // valid sort order.
    const bool va = a->kind == ANNOT_HANDLE_VERTEX && a->data,
               vb = b->kind == ANNOT_HANDLE_VERTEX && b->data;
    if (va != vb)
        return va;
    return va && static_cast<VertexHandleData *>(a->data)->index >
                     static_cast<VertexHandleData *>(b->data)->index;
}

} // namespace

// Makes no test for a handle already there, and the tree owns data from here on. The position is
// set before the insertion because the node's place in the tree depends on it.
void annot_handle_add(AnnotDataStruct *s, double x, double y, int kind, void *data) {
    if (!s)
        return;
    auto *n = new SelectionHandle;
    n->x = static_cast<int16_t>(std::lround(x));
    n->y = static_cast<int16_t>(std::lround(y));
    n->kind = static_cast<uint16_t>(kind);
    n->data = data;
    insert(tree_for(s), n);
    draw(s, n);
}

// Finding also draws: each handle met is shown if it was not. The kind passed in only chooses how
// wide to look and is not compared with the kind of the handle found.
int annot_handle_find_near(AnnotDataStruct *s, int x, int y, int kind) {
    int found = 0;
    auto take = [&](SelectionHandle *h) {
        draw(s, h);
        found = 1;
    };
    // The handle exactly there always counts (searched on its own, so that the square
    // around a position at the edge of the 16-bit range cannot miss it).
    search(tree_of(s), vrect{static_cast<short>(x), static_cast<short>(y), 1, 1}, take);
    // The wider square reaches from x - 4 up to but not including x + 4: a handle at x + 3 counts,
    // one at x + 4 does not. Lower kinds are duplicates only at the exact position.
    if (!found && kind >= ANNOT_HANDLE_BOX_CENTRE)
        search(tree_of(s), vrect{static_cast<short>(x - 4), static_cast<short>(y - 4), 8, 8}, take);
    return found;
}

// Counts the handles in the rectangle whose kind matches (-1 takes any kind). A toggle comes
// before the operation, which draws for 1, erases for 2 and only counts for other values.
int annot_handles_search(AnnotDataStruct *s, const vrect *r, int operation, int kind, int toggle) {
    if (!s || !r)
        return 0;
    int matched = 0;
    search(tree_of(s), *r, [&](SelectionHandle *h) {
        if (kind != -1 && h->kind != kind)
            return;
        matched++;
        if (toggle) {
            erase(s, h);
            h->selected = h->selected ? 0 : 1;
            draw(s, h);
        }
        if (operation == 1)
            draw(s, h);
        else if (operation == 2)
            erase(s, h);
    });
    return matched;
}

int annot_handle_hit(AnnotDataStruct *s, int x, int y, int toggle, int keep) {
    if (!s)
        return 0;
    // The toggle argument decides only whether the earlier selection is dropped first; the search
    // below flips what it finds in either case.
    if (toggle && !keep)
        annot_handles_unselect(s);
    const vrect r{static_cast<short>(x - 5), static_cast<short>(y - 5), 10, 10};
    const int matched = annot_handles_search(s, &r, 0, -1, 1);
    // One press may flip several crowded handles; without keep only the nearest selected one
    // survives. For a press at (50, 50), a handle at (50, 52) is 2 away and beats one at (53, 54),
    // which is 5 away. On a tie the earlier in the list stays.
    if (!keep && matched > 1) {
        std::vector<SelectionHandle *> picked = annot_handles_selected(s);
        SelectionHandle *best = nullptr;
        double nearest = 0;
        for (SelectionHandle *h : picked) {
            const double d = std::hypot(h->x - x, h->y - y);
            if (!best || d < nearest) {
                best = h;
                nearest = d;
            }
        }
        for (SelectionHandle *h : picked)
            if (h != best) {
                erase(s, h);
                h->selected = 0;
                draw(s, h);
            }
    }
    // Tells that a handle lay under the pointer, even if the toggle has just unselected it.
    return matched > 0 ? 1 : 0;
}

void annot_handles_unselect(AnnotDataStruct *s) {
    for (SelectionHandle *h : annot_handles_all(s))
        if (h->selected) {
            erase(s, h);
            h->selected = 0;
            draw(s, h);
        }
}

int annot_handles_erase_in_rect(AnnotDataStruct *s, const vrect *rect) {
    if (!s || !rect)
        return 0;
    // The search tests centres, while a square reaches 4 cells from its centre, hence the margin.
    // A rectangle {100, 100, 50, 50} is searched as {96, 96, 58, 58}.
    const vrect r{static_cast<short>(rect->x - 4), static_cast<short>(rect->y - 4),
                  static_cast<short>(rect->w + 8), static_cast<short>(rect->h + 8)};
    return annot_handles_search(s, &r, 2, -1, 0) > 0;
}

int annot_handles_draw_in_rect(AnnotDataStruct *s, const vrect *rect) {
    if (!s || !rect)
        return 0;
    // Must grow by the same amount as the erasing, so that the handles taken off for a repaint are
    // the ones put back.
    const vrect r{static_cast<short>(rect->x - 4), static_cast<short>(rect->y - 4),
                  static_cast<short>(rect->w + 8), static_cast<short>(rect->h + 8)};
    return annot_handles_search(s, &r, 1, -1, 0) > 0;
}

// A snapshot in the order of collect. The pointers remain the tree's and die with it at the next
// refresh or drop.
std::vector<SelectionHandle *> annot_handles_all(AnnotDataStruct *s) {
    return s ? collect(tree_of(s)) : std::vector<SelectionHandle *>{};
}

std::vector<SelectionHandle *> annot_handles_selected(AnnotDataStruct *s) {
    std::vector<SelectionHandle *> out;
    for (SelectionHandle *h : annot_handles_all(s))
        if (h->selected)
            out.push_back(h);
    // The size test comes first and also shields a null state, for which the list is empty. The
    // stable sort keeps tree order among handles that compare equal; tool classes 2 and 6 keep
    // tree order throughout.
    if (out.size() >= 2 && s->tool_class != 2 && s->tool_class != 6)
        std::stable_sort(out.begin(), out.end(), &annot_handle_order);
    return out;
}

void annot_refresh_handles(AnnotDataStruct *s) {
    if (s)
        clear(s, true);
}

// Frees the handles without touching the canvas, for when what is painted there no longer matters.
void annot_drop_handles(AnnotDataStruct *s) {
    if (s)
        clear(s, false);
}

void annot_object_handles_draw(AnnotDataStruct *s, vdomainObject *o, int flag) {
    if (!s || s->tool_class == 2)
        return;
    // Flag 0 takes down the handles of all objects and not just those of o; any other value adds
    // the handles of o to what is there.
    if (flag == 0)
        annot_refresh_handles(s);
    else
        object_handles_make(s, o);
}

void annot_selection_box_handles(AnnotDataStruct *s, const vrect *rect) {
    if (!s)
        return;
    if (!rect) {
        annot_refresh_handles(s);
        return;
    }
    const bool box = s->tool_class == 2 || s->tool_class == 6 ||
                     ((s->tool_class == 3 || s->tool_class == 4) && s->edit_submode == 2);
    if (!box)
        return;
    // Remembered as the reference that box handle drags start from; outside box mode it keeps its
    // earlier value.
    s->drag_start_rect = *rect;
    const int x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    auto corner = [](int ax, int ay, int cx, int cy) {
        return new CornerHandleData{static_cast<int16_t>(ax), static_cast<int16_t>(ay),
                                    static_cast<int16_t>(cx), static_cast<int16_t>(cy), nullptr};
    };
    // The centre goes in first and wins where places coincide: in an 8 by 8 box all nine positions
    // are the same, so only the centre handle remains.
    add_if_new(s, x + w / 2, y + h / 2, ANNOT_HANDLE_BOX_CENTRE, corner(0, 0, 0, 0));
    // Corner handles sit 4 cells inside, so their squares stay within the box, but the anchors are
    // the true corners: for {0, 0, 100, 50} the handle is at (4, 4) and its anchor at (100, 50).
    add_if_new(s, x + 4, y + 4, ANNOT_HANDLE_BOX_CORNER, corner(x + w, y + h, x, y));
    add_if_new(s, x + 4, y + h - 4, ANNOT_HANDLE_BOX_CORNER, corner(x + w, y, x, y + h));
    add_if_new(s, x + w - 4, y + h - 4, ANNOT_HANDLE_BOX_CORNER, corner(x, y, x + w, y + h));
    add_if_new(s, x + w - 4, y + 4, ANNOT_HANDLE_BOX_CORNER, corner(x, y + h, x + w, y));
    // Edge handles have no anchor; they carry just the coordinate of their edge.
    add_if_new(s, x + w / 2, y + 4, ANNOT_HANDLE_BOX_BOTTOM, corner(0, 0, 0, y));
    add_if_new(s, x + w / 2, y + h - 4, ANNOT_HANDLE_BOX_TOP, corner(0, 0, 0, y + h));
    add_if_new(s, x + 4, y + h / 2, ANNOT_HANDLE_BOX_LEFT, corner(0, 0, x, 0));
    add_if_new(s, x + w - 4, y + h / 2, ANNOT_HANDLE_BOX_RIGHT, corner(0, 0, x + w, 0));
}

void annot_selection_marks_refresh(AnnotDataStruct *s) {
    vdomainObjectSet *set = annot_selection_set(s);
    if (!set)
        return;
    // The old handles must go first, or their places would count as taken and pointers to earlier
    // objects would stay in the tree. The set is owned here and released at the end.
    annot_refresh_handles(s);
    for (vdomainObject *o : set->objects)
        annot_object_handles_draw(s, o, 1);
    vrect all{0, 0, 0, 0};
    annot_selection_rect(s->domain, &all, set);
    annot_selection_box_handles(s, &all);
    vdomainDestroyObjectSet(set);
}
