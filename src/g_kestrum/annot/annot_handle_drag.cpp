// Dragging a selection handle: the rubber band while the pointer moves (the lines from a
// vertex's neighbours, or the rectangle the selection or object would take) and what the
// release applies: a vertex moved, the selection or one object resized or moved.
#include "annot_handles.h"
#include "annot_line_edit.h"
#include "annot_palette.h"
#include "annot_pointer.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/vector/vector_object.h"

#include <vector>

namespace {

// The aspect lock of a drag on a text's handles, and its width-to-height ratio.
bool aspect_lock = false;
// Meaningful only while aspect_lock is true: one_text_selected leaves it untouched when it returns
// false.
double locked_ratio = 1.0;

// Kinds by role: corner, top, bottom, right, left, centre (one object's or the selection box's).
int role_of(int kind) {
    // Box and object corners share role 17, so one branch of annot_handle_drag_rect serves both.
    if (kind == ANNOT_HANDLE_BOX_CORNER || kind == ANNOT_HANDLE_OBJECT_CORNER)
        return 17;
    // The four object edges land on the box's edge roles: 26 becomes 18, and 29 becomes 21.
    if (kind >= 26 && kind <= 29)
        return kind - 8;
    return kind;
}

// Decides which struct a handle's data pointer is cast to, so it must be asked before data is
// read.
bool is_vertex(int kind) {
    return kind == ANNOT_HANDLE_VERTEX || kind == 24;
}

// A range test: it relies on the box kinds being numbered without a gap from the corner to the
// centre.
bool is_box(int kind) {
    return (kind >= ANNOT_HANDLE_BOX_CORNER && kind <= ANNOT_HANDLE_BOX_CENTRE) || kind == 30;
}

// Null for a handle without data, and also for selection box handles, whose corner data is made
// with a null object.
vdomainObject *object_of(const SelectionHandle *h) {
    if (!h->data)
        return nullptr;
    if (is_vertex(h->kind))
        return static_cast<VertexHandleData *>(h->data)->object;
    return static_cast<CornerHandleData *>(h->data)->object;
}

// The canvas positions of a line's vertices, and whether it is closed; empty for other items.
std::vector<vpoint> line_points(AnnotDataStruct *s, vdomainObject *item, bool *closed) {
    // One point is pushed per vertex, whatever the conversion returns, so a position in the result
    // equals the vertex index a handle carries.
    std::vector<vpoint> out;
    *closed = false;
    auto *data = item ? static_cast<AnnotItemData *>(item->data) : nullptr;
    if (!data)
        return out;
    auto add = [&](double x, double y, int page) {
        double cx = 0, cy = 0;
        annot_point_convert(s, x, y, &cx, &cy, 0, page);
        out.push_back({static_cast<short>(cx), static_cast<short>(cy)});
    };
    // Arc vertices lie interleaved: vertex i has its x at 2 * i and its y at 2 * i + 1.
    if (item->type == ANNOT_ITEM_ARC && s->kind == 2 && data->feature) {
        const auto *a = static_cast<const ArcArc *>(data->feature);
        for (int i = 0; a->vertices && i < a->vertex_count; i++)
            add(a->vertices[2 * i], a->vertices[2 * i + 1], 0);
        return out;
    }
    const VectorObject *o = data->object;
    if (!o || item->type > 11 ||
        (o->type != VOBJ_POLY && o->type != VOBJ_POLYGON && o->type != VOBJ_MAP_POLYGON))
        return out;
    *closed = o->type != VOBJ_POLY;
    for (int i = 0; i < o->poly.npts; i++)
        add(o->poly.pts[i].x, o->poly.pts[i].y, o->page_flag);
    return out;
}

// Opens the item and the graphics state for complement drawing, in which the same lines drawn a
// second time vanish. Each call needs its end_band.
void begin_band(vdomainview *item) {
    vdrawBeginItem(item);
    vdrawGSave();
    vdrawFSetLineWidth(0);
    vdrawSetComplement();
}

void end_band() {
    vdrawGRestore();
    vdrawEnd();
}

// The lines from a dragged vertex's neighbours to the pointer.
void vertex_band(vdomainview *item, AnnotDataStruct *s, const SelectionHandle *h, vpoint now) {
    const auto *v = static_cast<const VertexHandleData *>(h->data);
    bool closed = false;
    const std::vector<vpoint> p = line_points(s, v ? v->object : nullptr, &closed);
    const int n = static_cast<int>(p.size()), i = v ? v->index : -1;
    // Covers a handle without data (i is -1), an index beyond the line's present vertices, and a
    // line with no neighbour to draw from.
    if (i < 0 || i >= n || n < 2)
        return;
    std::vector<vpoint> path;
    // An end vertex of an open line has one neighbour and gives one segment; in a closed figure
    // the other end is its second neighbour. With n = 4 and i = 0 the path is p[1], now, p[3].
    if (i == 0) {
        path = {p[1], now};
        if (closed)
            path.push_back(p[n - 1]);
    } else if (i == n - 1) {
        path = {p[n - 2], now};
        if (closed)
            path.push_back(p[0]);
    } else {
        path = {p[i - 1], now, p[i + 1]};
    }
    begin_band(item);
    vdrawSetColor(vdialogDetermineItemColor(item, 2));
    vdrawNewPath();
    vdrawMoveTo(path[0].x, path[0].y);
    for (size_t k = 1; k < path.size(); k++)
        vdrawLineTo(path[k].x, path[k].y);
    vdrawStroke();
    end_band();
}

// The object whose handle is dragged, when exactly one is selected and it is a text.
bool one_text_selected(AnnotDataStruct *s, double *ratio) {
    vdomainObjectSet *set = s->domain ? vdomainGetObjectSet(s->domain, s->selection) : nullptr;
    bool text = false;
    // The zero-height test guards the division. Bounds 120 wide and 40 high give a ratio of 3.
    if (set && set->objects.size() == 1) {
        vdomainObject *o = set->objects[0];
        if ((o->type == VOBJ_TEXT || o->type == VOBJ_VTEXT) && o->bounds.h != 0) {
            text = true;
            *ratio = static_cast<double>(o->bounds.w) / o->bounds.h;
        }
    }
    // The object set belongs to this function and is released on every path, after the last use of
    // its objects.
    if (set)
        vdomainDestroyObjectSet(set);
    return text;
}

// Box handles measure against the whole selection's rectangle as it was when the handles were
// made, object handles against their own object's bounds.
vrect reference_of(AnnotDataStruct *s, const SelectionHandle *h) {
    if (is_box(h->kind))
        return s->drag_start_rect;
    vdomainObject *o = object_of(h);
    return o ? o->bounds : s->drag_start_rect;
}

// Vertex handles carry another struct, so they get zeros here instead of a wrong cast.
CornerHandleData corner_data(const SelectionHandle *h) {
    if (h->data && !is_vertex(h->kind))
        return *static_cast<const CornerHandleData *>(h->data);
    return CornerHandleData{0, 0, 0, 0, nullptr};
}

} // namespace

// Works from its arguments alone and changes no state. Canvas y grows upwards here: y is the
// bottom edge and y + h the top. With the lock on, the height leads and the width is derived from
// it at the end.
vrect annot_handle_drag_rect(int kind, const vrect &ref, const CornerHandleData &data,
                             vpoint handle, vpoint press, vpoint now, bool lock, double ratio) {
    const int role = role_of(kind);
    const bool inside = vrectContainsPoint(&ref, now.x, now.y) != 0;
    vrect r = ref;
    bool locked_step = false;
    switch (role) {
    case 17:
        vrectSetPoints(data.anchor_x, data.anchor_y, now.x, now.y, &r);
        // Outside the reference the left edge goes back to ref.x, so a locked rectangle grows from
        // its old left side.
        if (!inside && lock) {
            r.w = static_cast<short>(r.x + r.w - ref.x);
            r.x = ref.x;
        }
        locked_step = true;
        break;
    case 18:
    case 19:
    case 20:
    case 21:
        // Inside the reference the dragged edge follows the pointer and the opposite one stays.
        // With x = 10 and w = 100, the left edge dragged to 30 gives x = 30 and w = 80. Under the
        // lock the left and right edges do nothing here.
        if (inside) {
            if (role == 18) {
                r.h = static_cast<short>(now.y - ref.y);
                locked_step = true;
            } else if (role == 19) {
                r.y = now.y;
                r.h = static_cast<short>(ref.y + ref.h - now.y);
                locked_step = true;
            } else if (role == 20 && !lock) {
                r.w = static_cast<short>(now.x - ref.x);
            } else if (role == 21 && !lock) {
                r.x = now.x;
                r.w = static_cast<short>(ref.x + ref.w - now.x);
            }
        } else {
            // Outside, the handle's 8 by 8 square is shifted by the pointer's travel and united
            // with the reference. With ref {0, 0, 100, 50}, a handle at x = 96, a press at 97 and
            // the pointer at 120, the square starts at 115 and the width becomes 123.
            const vrect square{static_cast<short>(handle.x - 4 + now.x - press.x),
                               static_cast<short>(handle.y - 4 + now.y - press.y), 8, 8};
            vrectUnion(&ref, &square, &r);
            if (role == 21 && lock) {
                r.w = static_cast<short>(r.x + r.w - ref.x);
                r.x = ref.x;
            }
            locked_step = true;
        }
        break;
    case ANNOT_HANDLE_BOX_CENTRE:
        // The size stays and the middle goes to the pointer; the half is an integer, so a width of
        // 101 puts x 50 to the left.
        r.x = static_cast<short>(now.x - ref.w / 2);
        r.y = static_cast<short>(now.y - ref.h / 2);
        break;
    default:
        break;
    }
    if (lock && locked_step)
        r.w = static_cast<short>(r.h * ratio);
    return r;
}

// Kind 1 chooses the handle and sets the aspect lock, kinds 2, 3 and 5 compute and draw the band,
// and kind 4 clears the lock. The result is 0 when the handle or the kind is not dealt with here.
int annot_handle_drag_feedback(vdomainview *item, AnnotDataStruct *s, int kind, vpoint press,
                               vpoint now) {
    if (!s)
        return 1;
    // The first selected handle leads the drag. Where annot_handles_selected sorts, that is the
    // vertex with the highest index.
    if (kind == 1 && s->handle_hit) {
        const std::vector<SelectionHandle *> picked = annot_handles_selected(s);
        s->hit_handle = picked.empty() ? nullptr : picked.front();
    }
    auto *h = static_cast<SelectionHandle *>(s->hit_handle);
    if (!h) {
        s->drag_rect = s->drag_start_rect;
        return 1;
    }
    if (is_vertex(h->kind)) {
        if (kind == 2 || kind == 3 || kind == 5) {
            vertex_band(item, s, h, now);
            return 1;
        }
        return kind == 1 || kind == 4 ? 1 : 0;
    }
    if (!is_box(h->kind) && !(h->kind >= ANNOT_HANDLE_OBJECT_CORNER && h->kind <= 29))
        return 0;
    if (kind == 1) {
        aspect_lock = one_text_selected(s, &locked_ratio);
        return 1;
    }
    if (kind == 4) {
        aspect_lock = false;
        return 1;
    }
    if (kind != 2 && kind != 3 && kind != 5)
        return 0;
    // Kind 30 counts as handled, but draws no band and leaves drag_rect as it was.
    if (h->kind == 30)
        return 1;
    s->drag_rect = annot_handle_drag_rect(h->kind, reference_of(s, h), corner_data(h), {h->x, h->y},
                                          press, now, aspect_lock, locked_ratio);
    if (aspect_lock)
        s->locked_width = s->drag_rect.w;
    vrect band = s->drag_rect;
    // Only the local copy is rebuilt from its two corners for drawing; s->drag_rect keeps the
    // computed value.
    vrectSetPoints(band.x, band.y, static_cast<short>(band.x + band.w),
                   static_cast<short>(band.y + band.h), &band);
    begin_band(item);
    vdrawSetRGBColor(65535, 65535, 65535);
    vdrawRectsStroke(&band, 1);
    end_band();
    return 1;
}

void annot_handle_drag_release(AnnotDataStruct *s, vpoint at) {
    if (!s)
        return;
    auto back = [s] {
        if (s->edit_submode == 2)
            annot_palette_select_move_resize(s);
        else
            annot_palette_select_edit_points(s);
    };
    auto *h = static_cast<SelectionHandle *>(s->hit_handle);
    if (!h) {
        back();
        if (s->view)
            vdomainviewSetSelection(s->view, nullptr);
        return;
    }
    // The handle goes with the tree when the handles are made again: what it names is kept.
    const int kind = h->kind;
    vdomainObject *object = object_of(h);
    const int index =
        is_vertex(kind) && h->data ? static_cast<VertexHandleData *>(h->data)->index : -1;
    // Must be worked out before the vertex branch zeroes press_x and press_y. A release exactly
    // where the press was applies no change.
    const bool moved = at.x != s->press_x || at.y != s->press_y;
    if (s->view)
        vdomainviewSetSelection(s->view, nullptr);
    back();
    if (is_box(kind)) {
        if (moved)
            annot_size_apply(s);
    } else if (is_vertex(kind) && object) {
        if (moved) {
            // The press position is cleared before the vertex is moved, so annot_move_vertex
            // already sees it as zero.
            s->press_x = s->press_y = 0;
            annot_move_vertex(s, object, index, at.x, at.y);
        }
    } else if (kind >= ANNOT_HANDLE_OBJECT_CORNER && kind <= 29 && object) {
        if (moved)
            annot_size_object(object, s);
    }
    annot_handle_gesture = false;
}
