// The annotation canvas class and the operations on the selected objects of an annotated
// window.
#include "annot_canvas.h"

#include "annot_draw.h"
#include "annot_entry.h"
#include "canvas.h"
#include "notify.h"
#include "print.h"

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

vclass *annot_class = nullptr;

AnnotState *bound_state(vdialogItem *item) {
    return annot_state_of(canvas_find_dest(canvas_of_item(item)));
}

int issue_method(vobject *obj, int selector, vdict *context) {
    return annot_canvas_command(static_cast<vdialogItem *>(obj), selector, context);
}

void draw_method(vobject *obj) {
    AnnotState *s = bound_state(static_cast<vdialogItem *>(obj));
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
    vdomainObjectSet *set =
        v->domain && v->selection ? vdomainGetObjectSet(v->domain, v->selection) : nullptr;
    if (!set)
        return;
    std::vector<vrect> rects;
    vrect all{0, 0, 0, 0};
    for (vdomainObject *o : set->objects) {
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

} // namespace

const vclass *annot_canvas_get_class() {
    if (annot_class)
        return annot_class;
    annot_class = vclassSpawn(canvas_get_class(), 0, 0);
    vclassSet(annot_class, vobjectISSUE, &issue_method);
    vclassSet(annot_class, vobjectDRAW, &draw_method);
    vclassSet(annot_class, vdomainviewDRAW_BACKGROUND, &background_method);
    vclassSet(annot_class, vdomainviewDRAW_OUTLINES, &outline_method);
    vclassSetName(annot_class, "AnnotCanvasItem");
    return annot_class;
}

void annot_canvas_bind(AnnotState *s) {
    if (!s || !s->view)
        return;
    // The annotation class adds no fields, so the item keeps its record as it changes class.
    s->view->cls = annot_canvas_get_class();
    vdomainviewSetDrawObjectProc(s->view, &annot_draw_object_proc);
    vdialogItemInval(s->view);
}

void annot_canvas_unbind(AnnotState *s) {
    if (!s || !s->view || s->view->cls != annot_class)
        return;
    s->view->cls = canvas_get_class();
    vdomainviewSetDrawObjectProc(s->view, nullptr);
    vdialogItemInval(s->view);
}

int annot_canvas_command(vdialogItem *item, int command, vdict *context) {
    if (command == 1) {
        g_ksm_help(nullptr, "OVERLAYS");
    } else if (command >= 18 && command <= 24) {
        // Swallowed.
    } else if (command == 25) {
        open_hardcopy_cb(nullptr);
    } else if (auto super =
                   vclassSuper<vobjectIssueMethod>(annot_canvas_get_class(), vobjectISSUE)) {
        super(item, command, context);
    }
    return 1;
}

void annot_canvas_draw_background(vdialogItem *item) {
    DestStruct *dest = canvas_find_dest(canvas_of_item(item));
    if (!dest)
        dest = current_dest;
    if (!dest)
        return;
    AnnotState *s = annot_state_of(dest);
    const bool done = vexFrame([&] {
        vdrawGSave();
        if (s && s->group_tree) {
            s->canvas_update = 0;
            vrect r = s->page_rect;
            r.x = static_cast<short>(r.x - 4);
            r.y = static_cast<short>(r.y - 4);
            r.w = static_cast<short>(r.w + 8);
            r.h = static_cast<short>(r.h + 8);
            annot_group_highlight(s, &r, 2);
        }
        // The kit hands over no list of exposed rectangles: the whole window is repainted, and
        // no overlay is drawn, as for an exposure without rectangles.
        vclassSuper<vobjectInitMethod>(annot_canvas_get_class(), vdomainviewDRAW_BACKGROUND)(item);
        vdrawGRestore();
    });
    if (!done) {
        ksm_printf("Exception in background drawing procedure\n");
        fflush(stdout);
    }
}

void annot_canvas_draw_selection(vdialogItem *item, const vrect *rects, int count,
                                 const vrect *enclosing) {
    AnnotState *s = bound_state(item);
    if (!s || (s->pointer_mode != 2 && s->pointer_mode != 6) || count < 1)
        return;
    vdrawGSave();
    vdrawSetLineWidth(0);
    vdrawSetColor(vdialogDetermineItemColor(item, 2));
    vdrawSetComplement();
    stroke(count > 1 ? enclosing : rects);
    vdrawGRestore();
}

void annot_canvas_draw_drag_box(vdialogItem *item, const vrect *rect) {
    AnnotState *s = bound_state(item);
    if (!s || s->pointer_mode < 1 || s->pointer_mode > 4 || s->marquee_suppression != 0 || !rect)
        return;
    vdrawGSave();
    vdrawSetLineWidth(2);
    vdrawSetColor(vdialogDetermineItemColor(item, 2));
    vdrawSetComplement();
    stroke(rect);
    vdrawSetLineWidth(1);
    vdrawSetFunction(vdrawFUNC_COPY);
    stroke(rect);
    vdrawGRestore();
}

void annot_delete_selected(AnnotState *s) {
    if (!s || !s->domain)
        return;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return;
    if (s->announce_deletion) {
        char text[64];
        snprintf(text, sizeof text, "Deleted %d objects", static_cast<int>(set->objects.size()));
        annot_status_line(text);
        s->announce_deletion = 0;
    }
    annot_undo_begin(s);
    for (vdomainObject *o : set->objects) {
        auto *data = static_cast<AnnotItemData *>(o->data);
        if (!data)
            continue;
        if (o->type >= 0 && o->type <= 11) {
            if (data->object) {
                annot_undo_add(s, data->object);
                vf_obj_from_list(data->object, &s->last, &s->first);
            }
            s->object_count--;
        } else if (o->type == ANNOT_ITEM_ARC) {
            if (auto *arc = static_cast<ArcArc *>(data->feature)) {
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
        o->data = nullptr;
    }
    _vdomainRemoveObjects(s->domain, set);
    vdomainDestroyObjectSet(set);
    annot_selection_frame_clear(s);
    annot_update_extents(s);
    s->modified = 1;
    s->current_object = nullptr;
    s->last_object = nullptr;
    notify_change(CHANGE_ANNOTATION, nullptr);
}

void annot_invalidate_object(AnnotState *s, vdomainObject *object) {
    if (!s || !s->view)
        return;
    vrect r = annot_object_rect(s->domain, object);
    annot_rect_grow8(&r);
    vdomainviewInvalRect(s->view, &r, 0);
}

void annot_update_selection_bounds(AnnotState *s) {
    if (!s || !s->domain)
        return;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return;
    annot_selection_frame_clear(s);
    vrect all{0, 0, 0, 0};
    for (vdomainObject *o : set->objects) {
        annot_refresh_object_rect(s, o, 1);
        const vrect r = annot_object_rect(s->domain, o);
        vrectUnion(&all, &r, &all);
    }
    annot_show_selection_rect(s, &all, 0);
    vdomainDestroyObjectSet(set);
}

void annot_show_selection_rect(AnnotState *s, const vrect *rect, int) {
    annot_selection_frame_show(s, rect);
}

vbool annot_object_filter(vdomainObject *object, void *) {
    return object && object->type < ANNOT_ITEM_PLACEHOLDER_FIRST;
}
