// Dropping tree rows: layers move within and between surfaces, surfaces after other surfaces;
// moving the only layer of a surface deletes that surface after a question.
#include "algtree_drag.h"

#include "alg_window.h"
#include "algtree.h"

#include "canvas.h"
#include "notify.h"
#include "records.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"

void (*algtree_ask)(vwindow *, const char *, g_answer_func, void *) = &g_getyn;

namespace {

struct MoveLastLayer {
    Stream *dragged;
    Stream *target;
};

void last_layer_answer(int answer, void *data) {
    auto *pair = static_cast<MoveLastLayer *>(data);
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    if (answer == 1 && a) {
        Surface *from = surface_of_stream(a, pair->dragged);
        Surface *to = surface_of_stream(a, pair->target);
        Stream *copy = nullptr;
        if (from && to && cp_stream(&copy, pair->dragged) == 0 && copy) {
            safe_free(copy->PostScriptFilename);
            copy->PostScriptFilename = nullptr;
            algtree_insert_layer(to, copy, pair->target, 1);
            delete_surface(a, from);
            algtree_rebuild(algtree_view());
            notify_change(CHANGE_ALGORITHM, nullptr);
        }
    }
    free(pair);
}

} // namespace

void algtree_unlink_layer(Surface *s, Stream *l) {
    if (l->previous)
        l->previous->next = l->next;
    else if (s)
        s->streams = l->next;
    if (l->next)
        l->next->previous = l->previous;
    l->previous = l->next = nullptr;
}

void algtree_insert_layer(Surface *s, Stream *l, Stream *t, int above) {
    if (!l || !t)
        return;
    if (above) {
        l->previous = t;
        l->next = t->next;
        if (t->next)
            t->next->previous = l;
        t->next = l;
        return;
    }
    l->next = t;
    l->previous = t->previous;
    if (t->previous)
        t->previous->next = l;
    else if (s)
        s->streams = l;
    t->previous = l;
}

void algtree_drop_row(const AlgTreeRow *dragged, const AlgTreeRow *target, bool upper) {
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    if (!a || !dragged || !target)
        return;
    Stream *layer = dragged->layer, *onto = target->layer;
    if (!dragged->is_surface) {
        // A surface without layers takes the dropped layer as its only one.
        if (!onto && target->surface && layer) {
            Surface *from = surface_of_stream(a, layer);
            if (!from || nr_streams_in_surface(from) == 1)
                return;
            algtree_unlink_layer(from, layer);
            target->surface->streams = layer;
            algtree_rebuild(algtree_view());
            notify_change(CHANGE_LAYER, nullptr);
            return;
        }
        if (!layer || !onto || layer == onto)
            return;
        Surface *from = surface_of_stream(a, layer);
        Surface *to = surface_of_stream(a, onto);
        if (from != to && from && nr_streams_in_surface(from) == 1) {
            if (layer->BeingAnnotated) {
                g_pop_warning(alg_window_dialog(), "%s",
                              "You cannot move a map composition layer from one surface to "
                              "another while it it being annotated.\n\nClose the map composition "
                              "system before attempting this operation.\n");
                return;
            }
            auto *pair = static_cast<MoveLastLayer *>(malloc_or_die(sizeof(MoveLastLayer)));
            *pair = {layer, onto};
            algtree_ask(alg_window_dialog(),
                        "If you move the last layer in this surface to another surface, the "
                        "current surface will be deleted.\n\nDo you want to move the layer and "
                        "delete this surface?\n",
                        &last_layer_answer, pair);
            return;
        }
        algtree_unlink_layer(from, layer);
        algtree_insert_layer(to, layer, onto, upper ? 1 : 0);
        algtree_rebuild(algtree_view());
        notify_change(CHANGE_LAYER, nullptr);
        if (current_dest)
            canvas_auto_refresh(current_dest->canvas);
        algtree_rebuild(algtree_view());
        return;
    }
    Surface *s = dragged->surface, *t = target->surface;
    if (!s || !t || s == t)
        return;
    if (s->previous)
        s->previous->next = s->next;
    else
        a->surfaces = s->next;
    if (s->next)
        s->next->previous = s->previous;
    s->previous = s->next = nullptr;
    insert_surface_into_alg(a, s, t);
    algtree_rebuild(algtree_view());
    if (current_dest) {
        canvas_auto_refresh(current_dest->canvas);
        canvas_redraw_transforms(current_dest->canvas);
    }
    notify_change(CHANGE_ALGORITHM, nullptr);
}
