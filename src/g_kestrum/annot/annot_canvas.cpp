// The annotation canvas class and the operations on the selected objects of an annotated
// window.
#include "annot_canvas.h"
#include "annot_hit.h"
#include "annot_objset.h"
#include "canvas_service.h"
#include "rwl_link.h"

#include "annot_draw.h"
#include "annot_entry.h"
#include "annot_handles.h"
#include "annot_move.h"
#include "annot_observer.h"
#include "annot_palette.h"
#include "annot_pointer.h"
#include "notify.h"
#include "window_commands.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/console.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/help.h"
#include "rovuzu/vexception.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Turns an annotated window's canvas item into one that draws, tracks and repaints for the
// annotation editor, by swapping the item's class on bind and restoring the image canvas class on
// unbind. The method table built here sends kit calls to small adapters, which find the state
// through the item's canvas and window and then either do the editor's work or pass the call to
// the inherited class. The state's canvas_update flag ties painting to updates: a background draw
// can clear it, and the area update method reads it to decide what reaches the kit. The remaining
// functions work on the domain's selected objects: deletion with undo, their bounds and their
// repainting.
vclass *annot_class = nullptr;

// Null when the item belongs to no window's canvas or the window has no annotation, so callers
// test the result before using it.
AnnotDataStruct *bound_state(vdialogItem *item) {
    return annot_state_of(canvas_find_dest(canvas_service().of_item(item)));
}

int issue_method(vobject *obj, int selector, vdict *context) {
    return annot_canvas_command(static_cast<vdialogItem *>(obj), selector, context);
}

void draw_method(vobject *obj) {
    AnnotDataStruct *s = bound_state(static_cast<vdialogItem *>(obj));
    // The value 3 swallows exactly one draw: it is reset here, so the next call goes to the
    // inherited method again. Other values have no effect on drawing.
    if (s && s->draw_skip == 3) {
        s->draw_skip = 0;
        return;
    }
    vclassSuper<vobjectInitMethod>(annot_class, vobjectDRAW)(obj);
}

void background_method(vobject *obj) {
    annot_canvas_draw_background(static_cast<vdialogItem *>(obj));
}

// The drag outline of the selected objects moved by dx, dy.
void outline_method(vobject *obj, short dx, short dy) {
    auto *v = static_cast<vdomainview *>(obj);
    // The set is a separate object made for this call and is destroyed below once its rectangles
    // have been copied out.
    vdomainObjectSet *set =
        v->domain && v->selection ? vdomainGetObjectSet(v->domain, v->selection) : nullptr;
    if (!set)
        return;
    std::vector<vrect> rects;
    vrect all{0, 0, 0, 0};
    for (vdomainObject *o : set->objects) {
        // Works on a copy, so the object keeps its place while it is dragged. An object at x 100
        // with dx 5 is outlined at x 105 while its bounds still say 100.
        vrect r = o->bounds;
        r.x = static_cast<short>(r.x + dx);
        r.y = static_cast<short>(r.y + dy);
        rects.push_back(r);
        vrectUnion(&all, &r, &all);
    }
    vdomainDestroyObjectSet(set);
    annot_canvas_draw_selection(v, rects.data(), static_cast<int>(rects.size()), &all);
}

void stroke(const vrect *r) {
    vdrawRectsStroke(r, 1);
}

void (*paint_observer)(const char *, const vrect *) = nullptr;

void paint_observed(const char *what, const vrect *r) {
    if (paint_observer)
        paint_observer(what, r);
}

// The area update: gated by the canvas-update flag; the group highlight follows either way.
void inval_method(vobject *obj, const vrect *r, int flags) {
    // canvas_update has three cases. At 1, or with no state, the update goes on to the inherited
    // class. At 2 this one update is dropped and the flag returns to 1, so the next passes. At 0
    // updates are dropped until other code sets the flag.
    auto *item = static_cast<vdialogItem *>(obj);
    AnnotDataStruct *s = bound_state(item);
    vrect grown;
    // The negative inset widens the rectangle by 4 on each side for the group highlight; the
    // inherited update below still gets the caller's own rectangle.
    vrectInset(r, -4, -4, &grown);
    if (!s || s->canvas_update == 1) {
        paint_observed("area", r);
        // The lowest flag bit is forced on whatever the caller passed: flags 0 arrives as 1 and
        // flags 2 as 3.
        vclassSuper<vdomainviewInvalMethod>(annot_class, vdomainviewINVAL_RECT)(obj, r, flags | 1);
    } else if (s->canvas_update == 2) {
        s->canvas_update = 1;
    }
    if (s)
        annot_group_highlight(s, &grown, 1);
}

void band_method(vobject *obj, const vrect *band) {
    annot_canvas_draw_drag_box(static_cast<vdialogItem *>(obj), band);
}

// The annotation canvas never scrolls.
void translation_method(vobject *obj, short, short) {
    // The requested offsets are dropped, but the inherited method still runs, with 0, 0. A request
    // for (10, 20) therefore leaves the canvas at its origin.
    vclassSuper<vdomainviewTranslateMethod>(annot_class, vdomainviewSET_TRANSLATION)(obj, 0, 0);
}

} // namespace

void annot_canvas_set_paint_observer(void (*observer)(const char *what, const vrect *rect)) {
    paint_observer = observer;
}

const vclass *annot_canvas_get_class() {
    if (annot_class)
        return annot_class;
    // The class is built once and kept for the life of the program. The adapters look up their
    // inherited methods through this same pointer, so it has to be set before an item of this
    // class gets a call.
    annot_class = vclassSpawn(canvas_service().get_class(), 0, 0);
    vclassSet(annot_class, vobjectISSUE, &issue_method);
    vclassSet(annot_class, vobjectDRAW, &draw_method);
    vclassSet(annot_class, vdomainviewDRAW_BACKGROUND, &background_method);
    vclassSet(annot_class, vdomainviewDRAW_OUTLINES, &outline_method);
    vclassSet(annot_class, vdomainviewINVAL_RECT, &inval_method);
    vclassSet(annot_class, vdomainviewDRAW_BAND, &band_method);
    vclassSet(annot_class, vdomainviewSET_TRANSLATION, &translation_method);
    // The unary plus turns the captureless lambda into an ordinary function pointer, the same kind
    // of value the entries above pass with &.
    vclassSet(
        annot_class, vdomainviewTRACK, +[](vobject *obj, vevent *ev) -> int {
            return annot_canvas_track(static_cast<vdomainview *>(obj), ev);
        });
    vclassSet(
        annot_class, vdomainviewDROP,
        +[](vobject *obj, vdomainObjectSet *moved, short dx, short dy) -> int {
            return annot_canvas_drop(static_cast<vdomainview *>(obj), moved, dx, dy, 0);
        });
    vclassSetName(annot_class, "AnnotCanvasItem");
    return annot_class;
}

void annot_canvas_bind(AnnotDataStruct *s) {
    if (!s || !s->view)
        return;
    // The annotation class adds no fields, so the item keeps its record as it changes class.
    s->view->cls = annot_canvas_get_class();
    vdomainviewSetDrawObjectProc(s->view, &annot_draw_object_proc);
    vdomainviewSetPointerBehaviour(s->view, s->canvas_behaviour);
    // The editor's handles mark the selected objects.
    vdomainviewSetDrawSelectionProc(s->view, [](vdomainview *, vdomainObject *, const vrect *) {});
    // Clicks pick objects by their shapes.
    if (vdomain *d = vdomainviewGetDomain(s->view))
        vdomainSetHitProc(d, [](vdomain *dom, vdomainObject *o, const vrect *r) -> vbool {
            auto *state = static_cast<AnnotDataStruct *>(vdomainGetData(dom));
            if (!state || !annot_state_alive(state) || state->domain != dom)
                state = nullptr; // the object's rectangle decides
            return annot_hit_test(state, o, r);
        });
    annot_observer_attach(s);
    vdialogItemInval(s->view);
}

void annot_canvas_unbind(AnnotDataStruct *s) {
    // The class comparison makes a second unbind, or one for an item that was never bound, do
    // nothing.
    if (!s || !s->view || s->view->cls != annot_class)
        return;
    annot_refresh_handles(s);
    if (vdomain *d = vdomainviewGetDomain(s->view))
        vdomainSetHitProc(d, nullptr);
    annot_observer_detach(s);
    // The selection is emptied before the default selection drawing comes back, so the plain
    // canvas does not start out with objects marked.
    vdomainviewSetSelection(s->view, nullptr);
    vdomainviewSetDrawSelectionProc(s->view, nullptr);
    s->view->cls = canvas_service().get_class();
    vdomainviewSetDrawObjectProc(s->view, nullptr);
    vdomainviewSetPointerBehaviour(s->view, 3);
    vdialogItemInval(s->view);
}

// Command 1 opens the help page, 18 to 24 do nothing, 25 runs the hardcopy command, and the rest
// go to the inherited method when there is one. The result is 1 in each case, also for a swallowed
// command.
int annot_canvas_command(vdialogItem *item, int command, vdict *context) {
    if (command == 1) {
        g_ksm_help(nullptr, "OVERLAYS");
    } else if (command >= 18 && command <= 24) {
        // Swallowed.
    } else if (command == 25) {
        window_command_run(window_commands::open_hardcopy);
    } else if (auto super =
                   vclassSuper<vobjectIssueMethod>(annot_canvas_get_class(), vobjectISSUE)) {
        super(item, command, context);
    }
    return 1;
}

void annot_canvas_draw_background(vdialogItem *item) {
    DestStruct *dest = canvas_find_dest(canvas_service().of_item(item));
    if (!dest)
        dest = app_current_window(); // an item of no window's canvas draws the current one's
    if (!dest || !dest->canvas)
        return;
    CanvasStruct *c = dest->canvas;
    AnnotDataStruct *s = annot_state_of(dest);
    // vexFrame reports whether the body ran to its end. An exception raised while painting stops
    // at this frame and is only printed, instead of passing up into the kit's drawing code.
    const bool done = vexFrame([&] {
        annot_render_map_items(s);
        vdrawGSave();
        vrect exposed[64];
        // At most 64 rectangles are taken. A count of 0 is handled below as a repaint of the whole
        // picture, without the link and overlay steps.
        const int n = vdrawGetExposedRects(exposed, 64);
        if (s && s->group_tree && n > 0) {
            vrect all = exposed[0];
            for (int i = 1; i < n; i++)
                vrectUnion(&all, &exposed[i], &all);
            vdrawNewPath();
            vdrawMoveTo(all.x, all.y);
            vdrawLineTo(all.x + all.w, all.y);
            vdrawLineTo(all.x + all.w, all.y + all.h);
            vdrawLineTo(all.x, all.y + all.h);
            vdrawClosePath();
            // From here inval_method passes no area update to the inherited class until the flag
            // is set to 1, or to 2 for one more dropped update.
            s->canvas_update = 0;
            vrectInset(&all, -4, -4, &all);
            annot_group_highlight(s, &all, 2);
        }
        // The engine counts rows downward from the top, the kit upward from the bottom.
        auto repaint = [&](const vrect &r) {
            // The flip measures from the other edge to the rectangle's far side. With a canvas 400
            // high, a kit rectangle at y 50 and 100 high starts at engine row 400 - 50 - 100 =
            // 250.
            const vrect engine{r.x, static_cast<short>(c->height - r.y - r.h), r.w, r.h};
            paint_observed("repaint", &engine);
            canvas_service().paint_rect(c, engine.x, engine.y, engine.w, engine.h);
        };
        const vrect whole{0, 0, static_cast<short>(c->width), static_cast<short>(c->height)};
        if (n == 0) {
            // The picture goes first and the link and overlay after it, so that they are not
            // painted over. The partial case below keeps the overlay last too.
            repaint(whole);
        } else if (n == 1 && exposed[0].x == 0 && exposed[0].y == 0 && exposed[0].w == whole.w &&
                   exposed[0].h == whole.h) {
            repaint(whole);
            paint_observed("link", &exposed[0]);
            rwl_window_draw_rect(dest, &exposed[0]);
            paint_observed("overlay", nullptr);
            gcp_draw_overlay(dest);
        } else {
            for (int i = 0; i < n; i++) {
                vrect r = exposed[i];
                // With a state, only the part inside the page is repainted, and a rectangle wholly
                // outside is skipped. Without one the exposed rectangle is used as it is.
                if (!s || vrectIntersect(&r, &s->page_rect, &r))
                    repaint(r);
                // The link is told about the first exposed rectangle only, even when that one lay
                // outside the page and was not repainted.
                if (i == 0) {
                    paint_observed("link", &exposed[0]);
                    rwl_window_draw_rect(dest, &exposed[0]);
                }
            }
            paint_observed("overlay", nullptr);
            gcp_draw_overlay(dest);
        }
        vdrawGRestore();
    });
    if (!done) {
        ksm_printf("Exception in background drawing procedure\n");
        fflush(stdout);
    }
}

void annot_canvas_draw_selection(vdialogItem *item, const vrect *rects, int count,
                                 const vrect *enclosing) {
    AnnotDataStruct *s = bound_state(item);
    // A move of the selected objects, or a handle's drag.
    if (!s || (s->tool_class != 2 && s->tool_class != 6) || count < 1)
        return;
    // One object is outlined by its own rectangle, several by the single rectangle around them
    // all; the individual ones are then not drawn.
    const vrect *outline = count > 1 ? enclosing : rects;
    paint_observed("outline", outline);
    vdrawGSave();
    vdrawSetLineWidth(0);
    vdrawSetColor(vdialogDetermineItemColor(item, 2));
    vdrawSetComplement();
    stroke(outline);
    vdrawGRestore();
}

void annot_canvas_draw_drag_box(vdialogItem *item, const vrect *rect) {
    AnnotDataStruct *s = bound_state(item);
    // Not while points are added to a line or a handle is dragged.
    if (!s || s->tool_class < 1 || s->tool_class > 4 || s->marquee_suppression != 0 || !rect)
        return;
    paint_observed("marquee", rect);
    vdrawGSave();
    // The band is stroked twice along the same edge: a line of width 2 in complement mode, then a
    // line of width 1 in copy mode over it.
    vdrawSetLineWidth(2);
    vdrawSetColor(vdialogDetermineItemColor(item, 2));
    vdrawSetComplement();
    stroke(rect);
    vdrawSetLineWidth(1);
    vdrawSetFunction(vdrawFUNC_COPY);
    stroke(rect);
    vdrawGRestore();
}

void annot_delete_selected(AnnotDataStruct *s) {
    if (!s || !s->domain)
        return;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return;
    // The announcement is a one-time request: the flag is cleared here, so a later deletion is
    // silent unless the flag is set again.
    if (s->announce_deletion) {
        char text[64];
        snprintf(text, sizeof text, "Deleted %d objects", static_cast<int>(set->objects.size()));
        annot_status(text);
        s->announce_deletion = 0;
    }
    annot_undo_begin(s);
    // The handles name the items that go.
    annot_refresh_handles(s);
    for (vdomainObject *o : set->objects) {
        // Cleared even for an object without a data record, so that the state never points at an
        // item about to leave the domain.
        if (o == s->current_item)
            s->current_item = nullptr;
        auto *data = static_cast<AnnotItemData *>(o->data);
        if (!data)
            continue;
        if (o->type >= 0 && o->type <= 11) {
            if (data->object) {
                // The object is saved for undo while it is still linked, and only then taken out
                // of the state's list. It is not freed here.
                annot_undo_save(s, data->object);
                vf_obj_from_list(data->object, &s->last, &s->first);
            }
            s->object_count--;
        } else if (o->type == ANNOT_ITEM_ARC) {
            if (auto *arc = static_cast<ArcArc *>(data->feature)) {
                // The arc's record stays in the coverage and is only emptied. Count and pointer
                // are cleared together, so no reader finds a count without vertices.
                arc->vertex_count = 0;
                free(arc->vertices);
                arc->vertices = nullptr;
            }
            s->object_count--;
        } else if (o->type == ANNOT_ITEM_LABEL) {
            if (auto *label = static_cast<ArcLabel *>(data->feature)) {
                // The selected label itself is deleted, whether or not the coverage has
                // polygons.
                if (s->cover && s->cover->labels)
                    for (int i = 1; i <= s->cover->lab_count; i++)
                        if (&s->cover->labels[i] == label) {
                            ksmarc_delete_point(s->cover, i);
                            break;
                        }
            }
            s->object_count--;
        }
        data->object = nullptr;
        delete data;
        // The null marks the record as already gone. A removal method that deletes the object's
        // data then deletes a null pointer, which does nothing.
        o->data = nullptr;
    }
    _vdomainRemoveObjects(s->domain, set);
    vdomainDestroyObjectSet(set);
    annot_selection_frame_clear(s);
    annot_update_scroll_extent(s);
    s->modified = 1;
    s->current_object = nullptr;
    s->last_object = nullptr;
    annot_palette_update_undo(s);
    // Sent last, when the domain, the frame and the state's object pointers no longer refer to the
    // deleted items.
    notify_change(CHANGE_ANNOTATION, nullptr);
}

void annot_invalidate_object(AnnotDataStruct *s, vdomainObject *object) {
    if (!s || !s->view)
        return;
    const vrect *item = annot_item_rect(s->domain, object);
    if (!item)
        return;
    // The rectangle is copied before it is grown, so the domain's own record keeps its size. The
    // growth makes the repaint cover the handles around the object too.
    vrect r = *item;
    annot_grow_handles(&r);
    vdomainviewInvalRect(s->view, &r, 0);
}

void annot_update_selection_bounds(AnnotDataStruct *s) {
    if (!s || !s->domain)
        return;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return;
    annot_selection_frame_clear(s);
    vrect all{0, 0, 0, 0};
    for (vdomainObject *o : set->objects) {
        // Each rectangle is recomputed before it is read, so the union reflects the objects as
        // they are now and not as they were last drawn.
        annot_refresh_object_rect(s, o, 1);
        if (const vrect *r = annot_item_rect(s->domain, o))
            vrectUnion(&all, r, &all);
    }
    annot_show_selection_rect(s, &all, 0);
    vdomainDestroyObjectSet(set);
}

void annot_show_selection_rect(AnnotDataStruct *s, const vrect *rect, int) {
    annot_selection_frame_show(s, rect);
}

vbool annot_object_filter(vdomainObject *object, void *) {
    // A null object is refused rather than dereferenced, and the second argument is not used.
    return object && object->type < ANNOT_ITEM_PLACEHOLDER_FIRST;
}
