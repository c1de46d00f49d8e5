// ADD, DELETE and DUPLICATE: surfaces, layers, transforms and filters put into the current
// algorithm or layer, taken out of it, and copied in place; files and directories removed.
#include "be_structure.h"

#include "be_exec.h"
#include "be_host_entries.h"
#include "be_lexer.h"
#include "be_objects.h"

#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"

#include <string>

namespace {

// Carries out the statements that add, delete and duplicate parts of an algorithm by relinking
// doubly linked lists of surfaces, layers, transforms and filters. A new or removed object is held
// in the object registry; adding links it into a list and then unregisters it, and deleting
// unlinks it and registers it again. The shared be_current tells where to insert and which object
// is current, and each change to it here is followed by be_current_follow. Failed checks go to
// be_yyerror, which throws on the parser thread, so they come before the lists are changed.
template <typename T> bool in_list(const T *first, const T *item) {
    for (const T *i = first; i; i = i->next)
        if (i == item)
            return true;
    return false;
}

// Sees only neighbours, so the sole member of a list looks unlinked. The callers therefore also
// ask in_list and be_held_by_an_algorithm.
bool linked(const Transform *t) {
    return t->prev || t->next;
}
bool linked(const Kernel *k) {
    return k->prev || k->next;
}

// Inserts the item after `after` (null: at the end) of a doubly linked list.
template <typename T> void insert_after(T **first, T *after, T *item, T *T::*back) {
    // An empty list takes the item as its head without touching the item's links, so these must
    // already be null.
    if (!*first) {
        *first = item;
        return;
    }
    if (!after) {
        after = *first;
        while (after->next)
            after = after->next;
    }
    // The item's own next link is set before after->next is overwritten, or the rest of the list
    // would be lost. `back` names the backward link, which is `previous` in surfaces and layers
    // but `prev` in transforms and filters.
    item->next = after->next;
    if (after->next)
        after->next->*back = item;
    item->*back = after;
    after->next = item;
}

// The item must be in the list that starts at *first. Its own links are cleared last, after the
// neighbours have been joined through them; once cleared, the item passes the link checks when it
// is added again.
template <typename T> void unlink(T **first, T *item, T *T::*back) {
    if (*first == item)
        *first = item->next;
    if (item->*back)
        (item->*back)->next = item->next;
    if (item->next)
        item->next->*back = item->*back;
    item->*back = nullptr;
    item->next = nullptr;
}

Surface *surface_holding(Algorithm *a, const Stream *layer) {
    return a ? surface_of_stream(a, layer) : nullptr;
}

void add_surface(Surface *s) {
    if (!s)
        be_yyerror("Surface is invalid");
    // A surface of an algorithm would be linked into a second list (or into its own).
    if (s->previous || s->next || be_held_by_an_algorithm(s))
        be_yyerror("Surface is already part of an Algorithm");
    Algorithm *a = be_current.algorithm;
    if (!a)
        be_yyerror("No Current Algorithm");
    // After the current surface when it is one of this algorithm's; the current surface of NEW
    // SURFACE is the new surface itself, and one of another algorithm lies in another list:
    // then after the algorithm's own current surface.
    Surface *after = be_current.surface;
    if (!in_list(a->surfaces, after))
        after = in_list(a->surfaces, a->current_surface) ? a->current_surface : nullptr;
    insert_surface_into_alg(a, s, after);
    // Unregistering waits until the surface is linked. A check that throws earlier leaves it
    // registered, so the object is not lost between the two owners.
    be_obj_unregister(BE_REG_SURFACE, s);
    be_current.surface = s;
    be_current_follow();
}

void add_layer(Stream *l) {
    if (!l)
        be_yyerror("Layer is invalid");
    if (l->previous || l->next || be_held_by_an_algorithm(l))
        be_yyerror("Layer is already part of an Algorithm");
    Algorithm *a = be_current.algorithm;
    if (!a)
        be_yyerror("No Current Algorithm");
    if (!be_current.layer)
        be_yyerror("No Current Layer");
    if (!be_current.surface)
        be_yyerror("No Current Surface");
    // The layer goes into the surface that really holds the current layer, looked up in the
    // algorithm, and not simply into be_current.surface.
    Surface *s = surface_holding(a, be_current.layer);
    if (!s)
        be_yyerror("Current Layer is not in this Algorithm");
    insert_after(&s->streams, be_current.layer, l, &Stream::previous);
    // A layer whose type does not suit the surface's colour mode is still added, but turned off.
    if (!check_stream_type(s->ColorMode, l))
        l->TurnedOff = 1;
    be_obj_unregister(BE_REG_LAYER, l);
    a->current_layer = l;
    be_current.layer = l;
    be_current_follow();
    // The layer is linked and current before its dataset is loaded, so a failed load reports its
    // error with the layer already in place.
    if (l->Dataset && *l->Dataset && be_load_layer_hook &&
        be_load_layer_hook(a, l, l->Dataset) != 0)
        be_yyerror(KSS_error_text());
}

// A null input means the layer's own transform list, otherwise that input's list is used. In an
// empty list the transform becomes the head. In a filled one it goes after the current transform,
// which must be a member.
void add_transform(Transform *t, StreamInput *input) {
    if (linked(t))
        be_yyerror("Transform is already part of an Algorithm");
    Stream *layer = be_current.layer;
    if (!layer)
        be_yyerror("Could not add Transform - no Current Layer");
    Transform **first = input ? &input->transforms : &layer->transforms;
    // Only the layer's own list insists on a current transform. For an input, `after` then stays
    // null and the transform is appended at the end.
    if (*first && !be_current.transform && !input)
        be_yyerror("No Current Transform");
    if (in_list(*first, t))
        be_yyerror("Transform is already part of Current Layer");
    if (be_held_by_an_algorithm(t)) // the only transform of another list
        be_yyerror("Transform is already part of an Algorithm");
    Transform *after = nullptr;
    if (*first && be_current.transform) {
        if (!in_list(*first, be_current.transform))
            be_yyerror(input ? "Current Transform is not a part of the specified Current Layer "
                               "INPUT"
                             : "Current Transform is not a part of the Current Layer");
        after = be_current.transform;
    }
    insert_after(first, after, t, &Transform::prev);
    be_obj_unregister(BE_REG_TRANSFORM, t);
    be_current.transform = t;
    be_current_follow();
}

// Follows the same placement rules as add_transform, with the layer's or the input's filter list
// and the current filter.
void add_filter(Kernel *k, StreamInput *input) {
    if (linked(k))
        be_yyerror("Filter is already part of an Algorithm");
    Stream *layer = be_current.layer;
    if (!layer)
        be_yyerror("Could not add Filter - no Current Layer");
    Kernel **first = input ? &input->kernels : &layer->kernels;
    if (*first && !be_current.filter && !input)
        be_yyerror("No Current Filter");
    // Tested before the membership check, because a current filter that is in this list would
    // otherwise get the more general message.
    if (*first && k == be_current.filter)
        be_yyerror("Cannot add a filter to a layer if that layer already\nhas filters and the "
                   "filter is the current filter.");
    if (in_list(*first, k))
        be_yyerror("Filter is already part of Current Layer");
    if (be_held_by_an_algorithm(k)) // the only filter of another list
        be_yyerror("Filter is already part of an Algorithm");
    Kernel *after = nullptr;
    if (*first && be_current.filter) {
        if (!in_list(*first, be_current.filter))
            be_yyerror(input ? "Current Filter is not a part of the specified Current Layer INPUT"
                             : "Current Filter is not a part of the Current Layer");
        after = be_current.filter;
    }
    insert_after(first, after, k, &Kernel::prev);
    be_obj_unregister(BE_REG_FILTER, k);
    be_current.filter = k;
    be_current_follow();
}

// On the parser thread the result is never null, as a missing layer or input number ends in
// be_yyerror.
StreamInput *input_of(int n) {
    StreamInput *in = be_current.layer ? nth_stream_input(be_current.layer, n) : nullptr;
    if (!in)
        be_yyerror("Current Layer has no Layer Inputs");
    return in;
}

} // namespace

// Creates a default object of the given kind and adds it at once; a kind other than transform or
// filter makes a layer. The input value is read and freed first.
void be_add_new(int kind, int type, BeValue *input) {
    if (input && !be_current.layer)
        be_yyerror("No Current Layer");
    // Zero stands for no input, so an input operand that converts to 0 also selects the layer's
    // own list.
    int n = 0;
    if (input) {
        n = be_to_int32(input->v.number);
        be_value_free(input);
    }
    if (kind == BE_TRANSFORM) {
        Transform *t = nullptr;
        if (df_transform(&t, type) != 0 || !t) {
            if (t)
                ef_transform(t); // a type without a default
            be_yyerror("NEW TRANSFORM Failed");
        }
        // Registered before it is added, so if add_transform throws, the new transform still has
        // an owner. add_transform unregisters it after linking.
        be_obj_register(BE_REG_TRANSFORM, t);
        add_transform(t, n ? input_of(n) : nullptr);
    } else if (kind == BE_FILTER) {
        Kernel *k = nullptr;
        if (df_kernel(&k, 3) != 0 || !k) {
            if (k)
                ef_kernel(k);
            be_yyerror("NEW type FILTER Failed");
        }
        // The kernel is built with defaults first and then given the requested type.
        k->Type = type;
        be_obj_register(BE_REG_FILTER, k);
        add_filter(k, n ? input_of(n) : nullptr);
    } else {
        Stream *l = nullptr;
        if (df_stream(&l, type) != 0 || !l) {
            if (l)
                ef_stream(l);
            be_yyerror("NEW LAYER Failed");
        }
        be_obj_register(BE_REG_LAYER, l);
        add_layer(l);
    }
}

// A missing object is treated as BE_LABEL, a kind that matches no case below, so nothing is added.
// With an input number only transforms and filters are added; other kinds are just freed.
void be_add_object(BeValue *object, BeValue *input) {
    const int kind = object ? object->kind : BE_LABEL;
    void *o = object ? object->v.object : nullptr;
    if (input) {
        if (input->kind != BE_NUMBER)
            be_yyerror("Layer Input count must be an integer");
        const int n = be_to_int32(input->v.number);
        if (kind == BE_TRANSFORM && o) {
            // Tested here ahead of add_transform, so that with an input the message speaks of a
            // layer instead of an algorithm.
            if (linked(static_cast<Transform *>(o)))
                be_yyerror("Transform is already part of a Layer");
            if (!be_current.layer)
                be_yyerror("Could not add Transform - no Current Layer");
            add_transform(static_cast<Transform *>(o), input_of(n));
        } else if (kind == BE_FILTER && o) {
            if (linked(static_cast<Kernel *>(o)))
                be_yyerror("Filter is already part of a Layer");
            if (!be_current.layer)
                be_yyerror("Could not add Filter - no Current Layer");
            add_filter(static_cast<Kernel *>(o), input_of(n));
        }
        be_value_free(input);
        be_value_free(object);
        return;
    }
    switch (kind) {
    case BE_SURFACE:
        add_surface(static_cast<Surface *>(o));
        break;
    case BE_LAYER:
        add_layer(static_cast<Stream *>(o));
        break;
    case BE_FORMULA:
        if (!be_current.layer)
            be_yyerror("No Current Layer for Add Formula");
        // The formula is copied into the layer's own record, not linked, so the operand remains a
        // separate object. Copying the layer's formula onto itself is skipped.
        if (o && o != &be_current.layer->formula)
            cp_formula_noalloc(&be_current.layer->formula, static_cast<Formula *>(o));
        break;
    case BE_TRANSFORM:
        if (o && o == be_current.transform)
            be_yyerror("Cannot Add Current Transform to a Layer - A Transform can be added after "
                       "the Current Transform in the Current Layer");
        if (o)
            add_transform(static_cast<Transform *>(o), nullptr);
        break;
    case BE_FILTER:
        if (o)
            add_filter(static_cast<Kernel *>(o), nullptr);
        break;
    default:
        break;
    }
    be_value_free(object);
}

// Objects are taken out of their lists and given back to the registry, not freed here; a formula
// is reset in place, and a string names something for the system to remove. A current object that
// is deleted hands its role to a neighbour first.
void be_delete(BeValue *object) {
    const int kind = object ? object->kind : BE_LABEL;
    void *o = object ? object->v.object : nullptr;
    switch (kind) {
    case BE_STRING: {
        const std::string name = object->v.text ? object->v.text : "";
        // The entry returns an error text, empty on success. It only sets $ERROR to 0 or 1 and
        // fills $ERROR_TEXT, so a failed removal does not stop the script.
        const std::string error = be_system_entries().remove(name.c_str());
        BePayload p{};
        p.number = error.empty() ? 0 : 1;
        be_var_set("$ERROR", BE_NUMBER, p);
        BePayload t{};
        t.text = be_strdup(error.c_str());
        be_var_set("$ERROR_TEXT", BE_STRING, t);
        break;
    }
    case BE_WINDOW:
        if (o) {
            be_gui_request ? be_gui_request(11, reinterpret_cast<long>(o), 0) : 0;
            // The replacement is looked up while the window is still registered, because the
            // search starts from its place in the registry. The next window is preferred, then the
            // previous one.
            if (be_current.window == o) {
                void *next = be_obj_next(BE_REG_WINDOW, o);
                be_current.window = next ? next : be_obj_prev(BE_REG_WINDOW, o);
                be_current_follow();
            }
            be_obj_unregister(BE_REG_WINDOW, o);
        }
        break;
    case BE_ALGORITHM:
        if (o) {
            // The same order matters here: the neighbour is sought first, and only then does the
            // algorithm move to the register of deleted ones.
            if (be_current.algorithm == o) {
                void *next = be_obj_next(BE_REG_ALGORITHM, o);
                be_current.algorithm =
                    static_cast<Algorithm *>(next ? next : be_obj_prev(BE_REG_ALGORITHM, o));
                be_current_follow();
            }
            // Out of the searches, but still the script's: freed when the job ends.
            if (be_obj_unregister(BE_REG_ALGORITHM, o))
                be_obj_register(BE_REG_DELETED_ALGORITHM, o);
        }
        break;
    case BE_SURFACE: {
        Algorithm *a = be_current.algorithm;
        if (!a)
            be_yyerror("No Current Algorithm");
        auto *s = static_cast<Surface *>(o);
        // Comes before the membership test, so while the algorithm has a single surface the
        // statement does nothing, whichever surface is named.
        if (!a->surfaces || !a->surfaces->next)
            break; // the only surface stays
        if (!in_list(a->surfaces, s))
            be_yyerror("Surface is not part of current algorithm");
        if (be_current.surface == s) {
            // Must precede unlink, which clears both links. For surfaces A, B, C, deleting B makes
            // C current and deleting C makes B current.
            be_current.surface = s->next ? s->next : s->previous;
            be_current_follow();
        }
        if (a->current_surface == s)
            a->current_surface = be_current.surface;
        unlink(&a->surfaces, s, &Surface::previous);
        be_obj_register(BE_REG_SURFACE, s);
        break;
    }
    case BE_LAYER: {
        Surface *s = be_current.surface;
        if (!s)
            be_yyerror("No Current Surface");
        auto *l = static_cast<Stream *>(o);
        // Unlike for surfaces, membership is tested first, so a layer from elsewhere is an error
        // even when this surface has a single layer.
        if (!in_list(s->streams, l))
            be_yyerror("Layer is not part of the Current Surface");
        if (!s->streams->next)
            break; // the only layer of a surface is not deleted
        if (be_current.layer == l) {
            // Layers prefer the previous neighbour: of A, B, C, deleting B makes A current and
            // deleting A makes B current.
            be_current.layer = l->previous ? l->previous : l->next;
            be_current_follow();
        }
        if (be_current.algorithm && be_current.algorithm->current_layer == l)
            be_current.algorithm->current_layer = be_current.layer;
        unlink(&s->streams, l, &Stream::previous);
        be_obj_register(BE_REG_LAYER, l);
        break;
    }
    case BE_FORMULA:
        if (!be_current.layer)
            be_yyerror("No Current Layer for Delete Formula");
        // The formula is a member of the layer, so its contents are freed and default ones built
        // in the same place. The operand only selects this case; it is always the current layer's
        // formula that is reset.
        ef_formula_contents(&be_current.layer->formula);
        df_formula_noalloc(&be_current.layer->formula);
        break;
    case BE_TRANSFORM: {
        Stream *layer = be_current.layer;
        if (!layer)
            be_yyerror("No Current Layer");
        auto *t = static_cast<Transform *>(o);
        // unlink needs the head of the list that really holds the transform. The layer's own list
        // is tried first, then each input's until one matches.
        Transform **first = in_list(layer->transforms, t) ? &layer->transforms : nullptr;
        for (StreamInput *in = layer->inputs; !first && in; in = in->next)
            if (in_list(in->transforms, t))
                first = &in->transforms;
        if (!first)
            be_yyerror("Transform is not part of the Current Layer");
        if (be_current.transform == t) {
            // With neither neighbour the current transform becomes null. A later add to that now
            // empty list is accepted without one.
            be_current.transform = t->prev ? t->prev : t->next;
            be_current_follow();
        }
        unlink(first, t, &Transform::prev);
        be_obj_register(BE_REG_TRANSFORM, t);
        break;
    }
    case BE_FILTER: {
        Stream *layer = be_current.layer;
        if (!layer)
            be_yyerror("No Current Layer");
        auto *k = static_cast<Kernel *>(o);
        // Finds the owning list as for transforms: the layer's own first, then those of its
        // inputs.
        Kernel **first = in_list(layer->kernels, k) ? &layer->kernels : nullptr;
        for (StreamInput *in = layer->inputs; !first && in; in = in->next)
            if (in_list(in->kernels, k))
                first = &in->kernels;
        if (!first)
            be_yyerror("Kernel is not part of the Current Layer");
        if (be_current.filter == k) {
            be_current.filter = k->prev ? k->prev : k->next;
            be_current_follow();
        }
        unlink(first, k, &Kernel::prev);
        be_obj_register(BE_REG_FILTER, k);
        break;
    }
    default:
        break;
    }
    be_value_free(object);
}

// Places a point given in the transform's input and output units into its line, whose points are
// stored as fractions of both ranges. Nothing is added if there is no line, a range is empty or no
// segment fits.
void be_add_point(BeValue *transform, BeValue *x, BeValue *y) {
    if (!transform || transform->kind != BE_TRANSFORM)
        be_yyerror("Cannot add a point to a non-transform object");
    if (!x || !y || x->kind != BE_NUMBER || y->kind != BE_NUMBER)
        be_yyerror("A point must consist of X & Y numerical values");
    auto *t = static_cast<Transform *>(transform->v.object);
    if (t) {
        const double in = t->MaximumInputValue - t->MinimumInputValue;
        const double out = t->MaximumOutputValue - t->MinimumOutputValue;
        // Only types 2 to 5 take points; for others the script stops through be_abandon, without
        // an error report.
        if (t->Type < 2 || t->Type > 5)
            be_abandon();
        LinearDef *def = transform_lineardef(t);
        // An empty input or output range has no unit square to place the point in.
        if (def && in != 0 && out != 0) {
            // With an input range of 0 to 200 and an output range of 0 to 100, the point 50, 80
            // becomes 0.25, 0.8.
            const double px = (x->v.number - t->MinimumInputValue) / in;
            const double py = (y->v.number - t->MinimumOutputValue) / out;
            for (int i = 0; i + 1 < def->NumberOfPoints; i++) {
                // A segment accepts values up to 0.01 beyond its ends, so one just outside the
                // first or last point still finds a place. The first segment that fits wins.
                if (!(def->Points[i].x - 0.01 < px && def->Points[i + 1].x + 0.01 > px))
                    continue;
                auto *points = static_cast<TransformPoint *>(
                    malloc(sizeof(TransformPoint) * static_cast<size_t>(def->NumberOfPoints + 1)));
                if (!points)
                    break;
                // The point goes between the segment's ends. For points at 0 and 1 and px 0.25, i
                // is 0: the old point 0 stays at index 0, the new one takes index 1 and the old
                // point 1 moves to index 2.
                for (int j = 0; j <= i; j++)
                    points[j] = def->Points[j];
                points[i + 1] = {px, py};
                for (int j = i + 1; j < def->NumberOfPoints; j++)
                    points[j + 1] = def->Points[j];
                // The old array is released only after its points are copied, and the count grows
                // once the new array is in place; a failed allocation leaves the line unchanged.
                free(def->Points);
                def->Points = points;
                def->NumberOfPoints++;
                break;
            }
        }
    }
    be_value_free(transform);
    be_value_free(x);
    be_value_free(y);
}

// The copy is linked beside its original, becomes current and is returned in a new value. Nothing
// is registered, since the copy belongs to the list it was put into.
BeValue *be_duplicate(BeValue *object) {
    const int kind = object ? object->kind : BE_LABEL;
    void *o = object ? object->v.object : nullptr;
    BeValue *result = nullptr;
    switch (kind) {
    case BE_SURFACE: {
        Algorithm *a = be_current.algorithm;
        if (!a)
            be_yyerror("No Current Algorithm");
        auto *s = static_cast<Surface *>(o);
        if (!s || !in_list(a->surfaces, s))
            be_yyerror("Could not duplicate Surface");
        Surface *copy = nullptr;
        if (cp_surface(&copy, s) != 0 || !copy)
            be_yyerror("Could not duplicate Surface");
        copy->previous = copy->next = nullptr;
        // A surface's copy goes behind its original: duplicating A in A, B gives A, A copy, B.
        insert_after(&a->surfaces, s, copy, &Surface::previous);
        be_current.surface = copy;
        be_current_follow();
        result = be_value_new(BE_SURFACE);
        result->v.object = copy;
        break;
    }
    case BE_LAYER: {
        Surface *s = be_current.surface;
        if (!s)
            be_yyerror("No Current Algorithm");
        auto *l = static_cast<Stream *>(o);
        if (!l || !in_list(s->streams, l))
            be_yyerror("Could not duplicate overlay");
        Stream *copy = nullptr;
        if (cp_stream(&copy, l) != 0 || !copy)
            be_yyerror("Could not duplicate overlay");
        // In front of the layer it copies.
        copy->previous = l->previous;
        // insert_after can only place an item behind another, so the links are set by hand.
        // Duplicating A, the head of A, B, gives A copy, A, B and therefore moves the surface's
        // head pointer as well.
        copy->next = l;
        if (l->previous)
            l->previous->next = copy;
        else
            s->streams = copy;
        l->previous = copy;
        be_current.layer = copy;
        be_current_follow();
        // As in add_layer, the dataset is loaded once the copy is linked and current.
        if (copy->Dataset && *copy->Dataset && be_current.algorithm && be_load_layer_hook &&
            be_load_layer_hook(be_current.algorithm, copy, copy->Dataset) != 0)
            be_yyerror(KSS_error_text());
        result = be_value_new(BE_LAYER);
        result->v.object = copy;
        break;
    }
    case BE_TRANSFORM:
    case BE_FILTER: {
        const bool filter = kind == BE_FILTER;
        Surface *s = be_current.surface;
        if (!s)
            be_yyerror("No Current Algorithm");
        void *copy = nullptr;
        // All layers of the current surface are searched, with their inputs, so the original need
        // not be in the current layer. The loop ends at the first copy made.
        for (Stream *l = s->streams; l && !copy; l = l->next) {
            if (filter) {
                auto *k = static_cast<Kernel *>(o);
                Kernel **first = in_list(l->kernels, k) ? &l->kernels : nullptr;
                for (StreamInput *in = l->inputs; !first && in; in = in->next)
                    if (in_list(in->kernels, k))
                        first = &in->kernels;
                Kernel *c = nullptr;
                if (first && cp_kernel(&c, k) == 0 && c) {
                    c->prev = c->next = nullptr;
                    // The copy lands directly behind its original, in the same list, whether that
                    // belongs to the layer or to one of its inputs.
                    insert_after(first, k, c, &Kernel::prev);
                    copy = c;
                }
            } else {
                auto *t = static_cast<Transform *>(o);
                Transform **first = in_list(l->transforms, t) ? &l->transforms : nullptr;
                for (StreamInput *in = l->inputs; !first && in; in = in->next)
                    if (in_list(in->transforms, t))
                        first = &in->transforms;
                Transform *c = nullptr;
                if (first && cp_transform(&c, t) == 0 && c) {
                    c->prev = c->next = nullptr;
                    insert_after(first, t, c, &Transform::prev);
                    copy = c;
                }
            }
        }
        // Reached without a copy both when no list holds the original and when copying it failed;
        // the two share one message.
        if (!copy)
            be_yyerror(filter ? "Current Filter is not part of Current Algorithm"
                              : "Current Transform is not part of Current Algorithm");
        if (filter)
            be_current.filter = static_cast<Kernel *>(copy);
        else
            be_current.transform = static_cast<Transform *>(copy);
        be_current_follow();
        be_set_error(0, nullptr);
        result = be_value_new(kind);
        result->v.object = copy;
        break;
    }
    default:
        be_yyerror("Cannot duplicate that type");
    }
    be_value_free(object);
    return result;
}
