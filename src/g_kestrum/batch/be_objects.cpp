// The objects a batch script works on: the registry of what it created, the current objects and
// how they follow one another, and the statements that make, select, find and copy objects.
#include "be_objects.h"

#include "be_exec.h"
#include "be_lexer.h"
#include "be_values.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/transform.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

int32_t be_to_int32(double x);

long (*be_gui_request)(int, long, long) = nullptr;
int (*be_load_layer_hook)(Algorithm *algorithm, Stream *layer, const char *dataset) = nullptr;

namespace {

struct Entry {
    int id;
    int count;
    int kind;
    void *object;
};

std::vector<Entry> registry;
int next_id = 1;
BeCurrentObjects remembered;

long request(int code, long first = 0, long second = 0) {
    return be_gui_request ? be_gui_request(code, first, second) : 0;
}

int reg_kind(int value_kind) {
    return value_kind - BE_WINDOW;
}

BeValue *object_value(int kind, void *object) {
    BeValue *v = be_value_new(kind);
    v->v.object = object;
    return v;
}

void set_current(int kind, void *object) {
    switch (kind) {
    case BE_WINDOW:
        be_current.window = object;
        break;
    case BE_ALGORITHM:
        be_current.algorithm = static_cast<Algorithm *>(object);
        break;
    case BE_SURFACE:
        be_current.surface = static_cast<Surface *>(object);
        break;
    case BE_LAYER:
        be_current.layer = static_cast<Stream *>(object);
        break;
    case BE_FORMULA:
        be_current.formula = static_cast<Formula *>(object);
        break;
    case BE_TRANSFORM:
        be_current.transform = static_cast<Transform *>(object);
        break;
    case BE_FILTER:
        be_current.filter = static_cast<Kernel *>(object);
        break;
    default:
        break;
    }
}

void from_layer(Stream *layer) {
    be_current.layer = layer;
    be_current.formula = layer ? &layer->formula : nullptr;
    be_current.transform = layer ? last_stream_output_transform(layer) : nullptr;
    be_current.filter = layer ? last_stream_output_kernel(layer) : nullptr;
}

void from_surface(Surface *surface) {
    be_current.surface = surface;
    from_layer(surface ? get_last_stream_in_surface(surface) : nullptr);
}

bool in_alg(const Algorithm *a, const Surface *s) {
    for (const Surface *i = a->surfaces; i; i = i->next)
        if (i == s)
            return true;
    return false;
}

bool is_vector_layer(const Stream *l, bool dynamic_link_only) {
    return dynamic_link_only ? l->Type == 12 : !is_raster_stream(l);
}

} // namespace

int be_obj_register(int kind, void *object) {
    for (Entry &e : registry)
        if (e.kind == kind && e.object == object) {
            e.count++;
            return e.id;
        }
    registry.push_back({next_id++, 1, kind, object});
    return 1;
}

int be_obj_unregister(int kind, void *object) {
    for (size_t i = 0; i < registry.size(); i++)
        if (registry[i].kind == kind && registry[i].object == object) {
            if (--registry[i].count <= 0)
                registry.erase(registry.begin() + static_cast<long>(i));
            return 1;
        }
    return 0;
}

void *be_obj_first(int kind) {
    for (const Entry &e : registry)
        if (e.kind == kind)
            return e.object;
    return nullptr;
}

void *be_obj_last(int kind) {
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (it->kind == kind)
            return it->object;
    return nullptr;
}

void *be_obj_next(int kind, void *object) {
    bool seen = false;
    for (const Entry &e : registry) {
        if (e.kind != kind)
            continue;
        if (seen)
            return e.object;
        seen = e.object == object;
    }
    return nullptr;
}

void *be_obj_prev(int kind, void *object) {
    void *before = nullptr;
    for (const Entry &e : registry) {
        if (e.kind != kind)
            continue;
        if (e.object == object)
            return before;
        before = e.object;
    }
    return nullptr;
}

void be_obj_release_all() {
    std::vector<Entry> all;
    all.swap(registry);
    for (const Entry &e : all) {
        switch (e.kind) {
        case BE_REG_ALGORITHM:
        case BE_REG_DELETED_ALGORITHM:
            ef_algorithm(static_cast<Algorithm *>(e.object));
            break;
        case BE_REG_SURFACE:
            ef_surface(static_cast<Surface *>(e.object));
            break;
        case BE_REG_LAYER:
            ef_stream(static_cast<Stream *>(e.object));
            break;
        case BE_REG_FORMULA:
            ef_formula(static_cast<Formula *>(e.object));
            break;
        case BE_REG_TRANSFORM:
            ef_transform(static_cast<Transform *>(e.object));
            break;
        case BE_REG_FILTER:
            ef_kernel(static_cast<Kernel *>(e.object));
            break;
        default:
            break;
        }
    }
    be_current = {};
    remembered = {};
}

Algorithm *be_algorithm_of_layer(const Stream *layer) {
    for (const Entry &e : registry)
        if (e.kind == BE_REG_ALGORITHM)
            if (surface_of_stream(static_cast<Algorithm *>(e.object), layer))
                return static_cast<Algorithm *>(e.object);
    return nullptr;
}

namespace {

bool algorithm_holds(const Algorithm *a, const void *object) {
    for (const Surface *s = a ? a->surfaces : nullptr; s; s = s->next) {
        if (s == object)
            return true;
        for (const Stream *l = s->streams; l; l = l->next) {
            if (l == object)
                return true;
            for (const Transform *t = l->transforms; t; t = t->next)
                if (t == object)
                    return true;
            for (const Kernel *k = l->kernels; k; k = k->next)
                if (k == object)
                    return true;
            for (const StreamInput *in = l->inputs; in; in = in->next) {
                for (const Transform *t = in->transforms; t; t = t->next)
                    if (t == object)
                        return true;
                for (const Kernel *k = in->kernels; k; k = k->next)
                    if (k == object)
                        return true;
            }
        }
    }
    return false;
}

} // namespace

bool be_held_by_an_algorithm(const void *object) {
    if (!object)
        return false;
    if (algorithm_holds(be_current.algorithm, object))
        return true;
    for (const Entry &e : registry)
        if ((e.kind == BE_REG_ALGORITHM || e.kind == BE_REG_DELETED_ALGORITHM) &&
            algorithm_holds(static_cast<const Algorithm *>(e.object), object))
            return true;
    return false;
}

void be_current_follow() {
    BeCurrentObjects &c = be_current;
    if (c.window != remembered.window) {
    } else if (c.algorithm != remembered.algorithm) {
        from_surface(c.algorithm ? c.algorithm->surfaces : nullptr);
    } else if (c.surface != remembered.surface) {
        from_surface(c.surface);
    } else if (c.layer != remembered.layer) {
        from_layer(c.layer);
    }
    remembered = c;
}

namespace {

// A new record from `make`, or null when it fails; what it made in part is freed.
template <class T, class Make, class Free> void *make_whole(Make make, Free free) {
    T *object = nullptr;
    if (make(&object) == 0)
        return object;
    if (object)
        free(object);
    return nullptr;
}

// A copy of `object` by `copy`, or null when it fails.
template <class T, class Copy> T *copy_record(Copy copy, void *object) {
    T *made = nullptr;
    return copy(&made, static_cast<T *>(object)) == 0 ? made : nullptr;
}

} // namespace

BeValue *be_new_object(int kind, int type) {
    void *object = nullptr;
    const char *failed = "";
    switch (kind) {
    case BE_ALGORITHM:
        object = make_whole<Algorithm>(df_algorithm, ef_algorithm);
        failed = "NEW ALGORITHM Failed";
        break;
    case BE_SURFACE:
        object = make_whole<Surface>(df_surface, ef_surface);
        failed = "NEW SURFACE Failed";
        break;
    case BE_LAYER:
        object = make_whole<Stream>([type](Stream **l) { return df_stream(l, type); }, ef_stream);
        failed = "NEW LAYER Failed";
        break;
    case BE_FORMULA:
        object = make_whole<Formula>(df_formula, ef_formula);
        failed = "NEW FORMULA Failed";
        break;
    case BE_TRANSFORM:
        object = make_whole<Transform>([type](Transform **t) { return df_transform(t, type); },
                                       ef_transform);
        failed = "NEW TRANSFORM Failed";
        break;
    default: {
        // A 3 x 3 filter with the 1 at the centre, whatever its type.
        Kernel *k = nullptr;
        if (df_kernel(&k, 3) == 0 && k) {
            k->Type = type;
            object = k;
        } else if (k)
            ef_kernel(k);
        failed = "NEW type FILTER Failed";
    }
    }
    if (!object)
        be_yyerror(failed);
    be_obj_register(reg_kind(kind), object);
    set_current(kind, object);
    be_current_follow();
    return object_value(kind, object);
}

BeValue *be_new_window(BeValue *x, BeValue *y, BeValue *w, BeValue *h) {
    BeValue *parts[4] = {x, y, w, h};
    long rect = 0;
    int16_t dims[4] = {0, 0, 0, 0};
    if (x) {
        for (int i = 0; i < 4; i++) {
            if (!parts[i] || parts[i]->kind != BE_NUMBER)
                be_yyerror("Window dimensions must be numbers");
            dims[i] = static_cast<int16_t>(be_to_int32(parts[i]->v.number));
        }
        rect = reinterpret_cast<long>(dims);
    }
    for (BeValue *p : parts)
        be_value_free(p);
    void *window = reinterpret_cast<void *>(request(1, rect));
    if (!window)
        be_yyerror("NEW WINDOW Failed");
    be_current.window = window;
    be_current_follow();
    be_obj_register(BE_REG_WINDOW, window);
    return object_value(BE_WINDOW, window);
}

void be_select(BeValue *v) {
    if (!v || v->kind < BE_WINDOW || v->kind > BE_FILTER)
        be_abandon();
    set_current(v->kind, v->v.object);
    if (v->kind == BE_WINDOW && v->v.object)
        request(2, reinterpret_cast<long>(v->v.object));
    be_current_follow();
    be_value_free(v);
}

BeValue *be_current_query(int kind) {
    void *object = be_current_of(kind);
    return object ? object_value(kind, object) : nullptr;
}

BeValue *be_step_object(int which, int kind) {
    static const char *const kWords[] = {"FIRST", "LAST", "NEXT", "PREV"};
    void *found = nullptr;
    std::string message;
    if (kind == BE_WINDOW) {
        found =
            reinterpret_cast<void *>(request(4 + which, reinterpret_cast<long>(be_current.window)));
        message = std::string(kWords[which]) + " WINDOW Failed";
    } else if (kind == BE_ALGORITHM) {
        found = which == 0   ? be_obj_first(BE_REG_ALGORITHM)
                : which == 1 ? be_obj_last(BE_REG_ALGORITHM)
                : which == 2 ? be_obj_next(BE_REG_ALGORITHM, be_current.algorithm)
                             : be_obj_prev(BE_REG_ALGORITHM, be_current.algorithm);
        message = std::string(kWords[which]) + " ALGORITHM Failed";
    } else {
        Algorithm *a = be_current.algorithm;
        Surface *s = be_current.surface;
        message = std::string(kWords[which]) + " SURFACE Failed";
        if (which == 0)
            found = a ? a->surfaces : nullptr;
        else if (which == 1) {
            Surface *last = a ? a->surfaces : nullptr;
            while (last && last->next)
                last = last->next;
            found = last;
        } else if (which == 2) {
            if (!a || !s)
                message = "NEXT SURFACE Failed - no current Algorithm";
            else if (!s->next)
                message = "NEXT SURFACE Failed - current surface is last surface in Algorithm";
            found = a && s ? s->next : nullptr;
        } else
            found = a && s ? s->previous : nullptr;
    }
    if (!found) {
        be_set_error(1, "%s", message.c_str());
        return be_value_new(kind);
    }
    set_current(kind, found);
    be_current_follow();
    be_set_error(0, nullptr);
    return object_value(kind, found);
}

int be_layer_type_of(BeValue *v) {
    int code = -1;
    if (v && v->kind == BE_LAYER_TYPE)
        code = v->v.code;
    else if (v && v->kind == BE_PSEUDO_LAYER_TYPE)
        code = 8;
    else if (v && v->kind == BE_HEIGHT_LAYER_TYPE)
        code = 9;
    be_value_free(v);
    if (code < 0)
        be_yyerror("");
    return code;
}

namespace {

// The messages of the layer searches: when there is no start (no current surface or layers for
// FIRST and LAST, no current layer for NEXT and PREV) and when nothing is found.
struct LayerSearchText {
    int which;
    bool active;
    int layer_class; // 0 any, 1 raster, 2 vector, 3 a type
    const char *no_start;
    const char *not_found;
};

const LayerSearchText kLayerSearchTexts[] = {
    {0, false, 0, "FIRST LAYER Failed", "FIRST LAYER Failed"},
    {0, false, 1, "FIRST RASTER LAYER Failed", "FIRST RASTER LAYER Failed - no raster layers"},
    {0, false, 2, "FIRST VECTOR LAYER Failed", "FIRST VECTOR LAYER Failed - no vector layers"},
    {0, false, 3, "FIRST LAYER Failed", "FIRST LAYER Failed - no active layer of given type"},
    {0, true, 0, "FIRST ACTIVE LAYER Failed", "FIRST ACTIVE LAYER Failed - no active layers"},
    {0, true, 1, "FIRST ACTIVE RASTER LAYER Failed",
     "FIRST ACTIVE RASTER LAYER Failed - no active raster layers"},
    {0, true, 2, "FIRST ACTIVE VECTOR LAYER Failed",
     "FIRST ACTIVE VECTOR LAYER Failed - no active vector layers"},
    {0, true, 3, "FIRST ACTIVE LAYER Failed",
     "FIRST ACTIVE LAYER Failed - no active layer of given type"},
    {1, false, 0, "LAST LAYER Failed", ""},
    {1, false, 1, "LAST RASTER LAYER Failed - no current Algorithm",
     "LAST RASTER LAYER Failed - no raster layers"},
    {1, false, 2, "LAST VECTOR LAYER Failed - no current Algorithm",
     "LAST VECTOR LAYER Failed - no vector layers"},
    {1, false, 3, "LAST LAYER Failed - no current Algorithm",
     "LAST LAYER Failed - no layer of given type"},
    {1, true, 0, "LAST ACTIVE LAYER Failed - no current Algorithm",
     "LAST ACTIVE LAYER Failed - no active layers"},
    {1, true, 1, "LAST ACTIVE RASTER LAYER Failed - no current Algorithm",
     "LAST ACTIVE RASTER LAYER Failed - no active raster layers"},
    {1, true, 2, "LAST ACTIVE VECTOR LAYER Failed - no current Algorithm",
     "LAST ACTIVE VECTOR LAYER Failed - no active vector layers"},
    {1, true, 3, "LAST ACTIVE LAYER Failed - no current Algorithm",
     "LAST ACTIVE LAYER Failed - no active layer of given type"},
    {2, false, 0, "NEXT LAYER Failed - no current layer",
     "NEXT RASTER LAYER Failed - no raster layer after current layer"},
    {2, false, 1, "NEXT RASTER LAYER Failed - no current layer",
     "NEXT RASTER LAYER Failed - no raster layer after current layer"},
    {2, false, 2, "NEXT VECTOR LAYER Failed - no current layer",
     "NEXT VECTOR LAYER Failed - no vector layer after current layer"},
    {2, false, 3, "NEXT LAYER Failed - no current layer",
     "NEXT LAYER Failed - no layer after current layer of given type"},
    {2, true, 0, "NEXT ACTIVE LAYER Failed - no current layer",
     "NEXT ACTIVE LAYER Failed - no active layer after current layer"},
    {2, true, 1, "NEXT ACTIVE RASTER LAYER Failed - no current layer",
     "NEXT ACTIVE RASTER LAYER Failed - no active raster layer after current layer"},
    {2, true, 2, "NEXT ACTIVE VECTOR LAYER Failed - no current layer",
     "NEXT ACTIVE VECTOR LAYER Failed - no active vector layer after current layer"},
    {2, true, 3, "NEXT ACTIVE LAYER Failed - no current layer",
     "NEXT ACTIVE LAYER Failed - no active layer after current layer of given type"},
    {3, false, 0, "PREV LAYER Failed - no current layer",
     "PREV LAYER Failed - no raster layers before current layer"},
    {3, false, 1, "PREV RASTER LAYER Failed - no current layer",
     "PREV RASTER LAYER Failed - no raster layers before current layer"},
    {3, false, 2, "PREV VECTOR LAYER Failed - no current layer",
     "PREV VECTOR LAYER Failed - no vector layers before current layer"},
    {3, false, 3, "PREV LAYER Failed - no current layer",
     "PREV LAYER Failed - no vector layers before current layer of given type"},
    {3, true, 0, "PREV ACTIVE LAYER Failed - no current layer",
     "PREV ACTIVE LAYER Failed - no active layers before current layer"},
    {3, true, 1, "PREV ACTIVE RASTER LAYER Failed - no current layer",
     "PREV ACTIVE RASTER LAYER Failed - no active raster layers before current layer"},
    {3, true, 2, "PREV ACTIVE VECTOR LAYER Failed - no current layer",
     "PREV ACTIVE VECTOR LAYER Failed - no active vector layers before current layer"},
    {3, true, 3, "PREV ACTIVE LAYER Failed - no current layer",
     "PREV ACTIVE LAYER Failed - no active vector layers before current layer of given type"},

};

const LayerSearchText &layer_search_text(int which, bool active, int layer_class) {
    for (const LayerSearchText &t : kLayerSearchTexts)
        if (t.which == which && t.active == active && t.layer_class == layer_class)
            return t;
    return kLayerSearchTexts[0];
}

} // namespace

BeValue *be_step_layer(int which, bool active, int layer_class, int type) {
    Stream *start = nullptr;
    const bool forward = which == 0 || which == 2;
    Surface *s = be_current.surface;
    if (which == 0)
        start = s ? s->streams : nullptr;
    else if (which == 1)
        start = s ? get_last_stream_in_surface(s) : nullptr;
    else if (be_current.layer)
        start = which == 2 ? be_current.layer->next : be_current.layer->previous;
    const bool no_start = which <= 1 ? !s || !s->streams : !be_current.layer;
    Stream *found = nullptr;
    for (Stream *l = start; l; l = forward ? l->next : l->previous) {
        if (active && l->TurnedOff)
            continue;
        if (layer_class == 1 && !is_raster_stream(l))
            continue;
        if (layer_class == 2 && !is_vector_layer(l, which == 0))
            continue;
        if (layer_class == 3 && l->Type != type)
            continue;
        found = l;
        break;
    }
    if (!found) {
        const LayerSearchText &t = layer_search_text(which, active, layer_class);
        // FIRST RASTER LAYER on a surface without layers reports as finding none.
        const bool start_missing = no_start && !(which == 0 && !active && layer_class == 1 && s);
        const char *message = start_missing || !*t.not_found ? t.no_start : t.not_found;
        be_set_error(1, "%s", message);
        return be_value_new(BE_LAYER);
    }
    be_current.layer = found;
    be_current_follow();
    be_set_error(0, nullptr);
    return object_value(BE_LAYER, found);
}

BeValue *be_navigation_rhs(BeValue *v, int which) {
    if (!v || !v->v.object) {
        be_value_free(v);
        static const char *const kWords[] = {"No First Object", "No Last Object", "No Next Object",
                                             "No Previous Object"};
        be_yyerror(which < 0 ? "No Current Object" : kWords[which]);
    }
    return v;
}

BeValue *be_copy_value(BeValue *v) {
    void *copy = nullptr;
    const int kind = v ? v->kind : BE_LABEL;
    if (kind < BE_WINDOW || kind > BE_FILTER)
        be_yyerror("Attempt to copy non-reference object");
    static const char *const kFailed[] = {"Could not Copy Window",  "Could not copy Algorithm",
                                          "Could not copy Surface", "Could not copy Layer",
                                          "Could not copy Formula", "Could not copy Transform",
                                          "Could not copy Filter"};
    if (!v->v.object)
        be_yyerror(kFailed[kind - BE_WINDOW]);
    switch (kind) {
    case BE_WINDOW:
        copy = reinterpret_cast<void *>(request(3, reinterpret_cast<long>(v->v.object)));
        break;
    case BE_ALGORITHM:
        copy = copy_record<Algorithm>(cp_algorithm, v->v.object);
        break;
    case BE_SURFACE:
        copy = copy_record<Surface>(cp_surface, v->v.object);
        break;
    case BE_LAYER:
        if (Stream *l = copy_record<Stream>(cp_stream, v->v.object)) {
            l->previous = l->next = nullptr;
            copy = l;
        }
        break;
    case BE_FORMULA:
        copy = copy_record<Formula>(cp_formula, v->v.object);
        break;
    case BE_TRANSFORM:
        if (Transform *t = copy_record<Transform>(cp_transform, v->v.object)) {
            t->prev = t->next = nullptr;
            copy = t;
        }
        break;
    case BE_FILTER:
        if (Kernel *k = copy_record<Kernel>(cp_kernel, v->v.object)) {
            k->prev = k->next = nullptr;
            copy = k;
        }
        break;
    default:
        break;
    }
    be_value_free(v);
    if (!copy)
        be_yyerror(kFailed[kind - BE_WINDOW]);
    be_obj_register(reg_kind(kind), copy);
    set_current(kind, copy);
    be_current_follow();
    be_set_error(0, nullptr);
    return object_value(kind, copy);
}

BeValue *be_copy_algorithm_from_window(BeValue *window) {
    if (!window || window->kind != BE_WINDOW)
        be_yyerror("Attempt to copy an Algorithm from a non-Window object");
    auto *copy = reinterpret_cast<Algorithm *>(
        window->v.object ? request(8, reinterpret_cast<long>(window->v.object)) : 0);
    be_value_free(window);
    if (!copy)
        be_yyerror("Could not copy Window Algorithm");
    be_obj_register(BE_REG_ALGORITHM, copy);
    be_current.algorithm = copy;
    be_current_follow();
    // The algorithm's own current objects, when it has them.
    if (copy->current_surface)
        be_current.surface = copy->current_surface;
    if (copy->current_layer)
        be_current.layer = copy->current_layer;
    if (copy->current_transform)
        be_current.transform = copy->current_transform;
    if (copy->current_kernel)
        be_current.filter = copy->current_kernel;
    be_current_follow();
    be_set_error(0, nullptr);
    return object_value(BE_ALGORITHM, copy);
}

void be_copy_to_window(BeValue *algorithm, BeValue *window) {
    if (!algorithm || algorithm->kind != BE_ALGORITHM || !algorithm->v.object)
        be_yyerror("Cannot copy a non-Algorithm object to a Window object");
    if (!window || window->kind != BE_WINDOW)
        be_yyerror("Cannot copy an Algorithm object to a non-Window object");
    auto *a = static_cast<Algorithm *>(algorithm->v.object);
    // The algorithm's own current objects: the batch's when they are in it.
    Surface *s =
        be_current.surface && in_alg(a, be_current.surface) ? be_current.surface : a->surfaces;
    a->current_surface = s;
    a->current_layer = be_current.layer && surface_of_stream(a, be_current.layer)
                           ? be_current.layer
                           : (s ? get_last_stream_in_surface(s) : nullptr);
    Algorithm *copy = nullptr;
    if (!window->v.object || cp_algorithm(&copy, a) != 0 || !copy)
        be_yyerror("Could not copy Algorithm to Window");
    if (!be_gui_request) {
        ef_algorithm(copy); // no display takes it
        be_yyerror("Could not copy Algorithm to Window");
    }
    // The window takes the copy whatever the answer.
    if (!request(9, reinterpret_cast<long>(window->v.object), reinterpret_cast<long>(copy)))
        be_yyerror("Could not copy Algorithm to Window");
    be_set_error(0, nullptr);
    be_value_free(algorithm);
    be_value_free(window);
}

void be_turn(BeValue *object, BeValue *on) {
    if (object && object->kind == BE_LAYER && object->v.object) {
        if (!on || on->kind != BE_NUMBER)
            be_yyerror("Layer-shading must be ON/OFF");
        auto *layer = static_cast<Stream *>(object->v.object);
        if (on->v.number == 0)
            layer->TurnedOff = 1;
        else {
            layer->TurnedOff = 0;
            Algorithm *holder = be_algorithm_of_layer(layer);
            if (layer->Dataset && *layer->Dataset && holder && be_load_layer_hook &&
                be_load_layer_hook(holder, layer, layer->Dataset) != 0)
                be_yyerror(KSS_error_text());
        }
    } else if (object && object->kind == BE_SURFACE && object->v.object) {
        if (!on || on->kind != BE_NUMBER)
            be_yyerror("must be ON/OFF");
        static_cast<Surface *>(object->v.object)->TurnedOff = on->v.number == 0 ? 1 : 0;
    } else
        be_yyerror("Cannot turn on/off non-Layer object");
    be_value_free(object);
    be_value_free(on);
}

void be_set_input_band(BeValue *object, BeValue *input, BeValue *band) {
    if (!input || input->kind != BE_NUMBER)
        be_yyerror("Input index must be a number");
    if (!band || band->kind != BE_NUMBER)
        be_yyerror("Band index must be a number");
    Stream *layer = nullptr;
    if (object && object->kind == BE_LAYER)
        layer = static_cast<Stream *>(object->v.object);
    else if (object && object->kind == BE_FORMULA) {
        if (!be_current.layer || object->v.object != &be_current.layer->formula)
            be_yyerror("Can only set Input Bands for a Formula when the Formula is from the "
                       "Current Layer");
        layer = be_current.layer;
    } else
        be_yyerror("Cannot set an Input on a non-Layer/Formula object");
    if (layer) {
        be_layer_load_header(layer);
        if (layer->dshdr && new_band(layer, be_to_int32(input->v.number),
                                     be_to_int32(band->v.number), layer->dshdr) != 0)
            be_yyerror(KSS_error_text());
    }
    be_value_free(object);
    be_value_free(input);
    be_value_free(band);
}

BeValue *be_get_band_count(BeValue *layer) {
    if (!layer || layer->kind != BE_LAYER || !layer->v.object)
        be_yyerror("Cannot get Band Count on non-Layer object");
    auto *l = static_cast<Stream *>(layer->v.object);
    double n = 1; // a dynamic link has one band
    if (l->Type != 12) {
        be_layer_load_header(l);
        n = l->dshdr ? l->dshdr->rasterinfo.NrOfBands : 0;
    }
    be_value_free(layer);
    return be_num(n);
}

int be_type_code(BeValue *v, int kind) {
    // A plain variable gives its value as the type's code whatever it held.
    int code = 0;
    if (v && v->kind == BE_NUMBER)
        code = be_to_int32(v->v.number);
    else if (v && v->kind != BE_STRING)
        code = v->v.code;
    if (v && v->kind != kind && v->kind != BE_NUMBER && v->kind < BE_LAYER_TYPE)
        be_yyerror("");
    be_value_free(v);
    return code;
}

int be_type_variable(char *name, int kind) {
    const int code = be_type_code(be_var_value(name), kind);
    // The variable keeps the type it gave, so that it compares with the type words afterwards.
    BeValue *var = be_var_get(name);
    var->kind = kind;
    var->v.code = code;
    return code;
}

namespace {

template <typename T> T *last_of(T *first) {
    while (first && first->next)
        first = first->next;
    return first;
}

template <typename T, typename Back> T *step_chain(T *start, bool forward, int type, Back back) {
    for (T *i = start; i; i = forward ? i->next : i->*back)
        if (type < 0 || i->Type == type)
            return i;
    return nullptr;
}

} // namespace

BeValue *be_step_chain(int which, bool filter, BeValue *input, int type) {
    static const char *const kWords[] = {"FIRST", "LAST", "NEXT", "PREV"};
    const std::string word = kWords[which];
    const std::string noun = filter ? "FILTER" : "TRANSFORM";
    const std::string typed = type >= 0 ? word + " type " + noun : word + " " + noun;
    const int kind = filter ? BE_FILTER : BE_TRANSFORM;
    void *found = nullptr;
    std::string message;
    if (which <= 1) {
        int n = 0;
        if (input) {
            if (input->kind != BE_NUMBER)
                be_yyerror("Input index must be a number");
            n = be_to_int32(input->v.number);
            be_value_free(input);
        }
        Stream *layer = be_current.layer;
        if (!layer)
            be_yyerror((std::string("No Current Layer for ") +
                        (input && which == 1 ? "FIRST" : word) + " " + noun)
                           .c_str());
        StreamInput *in = nullptr;
        if (input) {
            in = nth_stream_input(layer, n);
            // The LAST forms say the same with or without a type.
            if (!in && filter)
                be_yyerror(which == 1  ? "Could not get Layer Input for LAST INPUT n FILTER"
                           : type >= 0 ? "Could not get Layer Input for FIRST INPUT n type FILTER"
                                       : "Could not get Layer Input for FIRST INPUT n FILTER");
            if (!in)
                be_yyerror(which == 1 ? "Could not get Layer Input for LAST INPUT n TRANSFORM"
                           : type >= 0
                               ? "Could not get Layer Input for FIRST INPUT n type TRANSFORM"
                               : "Could not get Layer Input for FIRST INPUT n TRANSFORM");
        }
        const std::string where =
            input ? (filter ? "Input Filters in Layer Input" : "Input Transforms in Layer Input")
                  : (filter ? "Output Filters in Layer" : "Output Transforms in Layer");
        if (filter) {
            Kernel *first = in ? in->kernels : layer->kernels;
            found = which == 0 ? step_chain(first, true, type, &Kernel::prev)
                               : step_chain(last_of(first), false, type, &Kernel::prev);
            message = !first ? word + " " + noun + " Failed - " + (input ? "No " : "no ") + where
                      : type >= 0 ? typed + " Failed - no " + where + " of specified type"
                                  : "";
        } else {
            Transform *first = in ? in->transforms : layer->transforms;
            found = which == 0 ? step_chain(first, true, type, &Transform::prev)
                               : step_chain(last_of(first), false, type, &Transform::prev);
            message = !first ? word + " " + noun + " Failed - " + (input ? "No " : "no ") + where
                      : type >= 0 ? typed + " Failed - no " + where + " of specified type"
                                  : "";
        }
    } else {
        const bool next = which == 2;
        void *current = filter ? static_cast<void *>(be_current.filter)
                               : static_cast<void *>(be_current.transform);
        const std::string noun_text = filter ? "Filters" : "transforms";
        const std::string cur_text = filter ? "Current Filter" : "Current Transform";
        if (!current)
            message = typed + " Failed - no " + (filter ? "Current Filter" : "current transform");
        else if (filter) {
            auto *k = static_cast<Kernel *>(current);
            found = step_chain(next ? k->next : k->prev, next, type, &Kernel::prev);
            message = word + " " + noun + " Failed - no " + noun_text +
                      (next ? " after " : " before ") + cur_text;
        } else {
            auto *t = static_cast<Transform *>(current);
            found = step_chain(next ? t->next : t->prev, next, type, &Transform::prev);
            message = word + " " + noun + " Failed - no " + noun_text +
                      (next ? " after " : " before ") + cur_text;
        }
    }
    if (!found) {
        be_set_error(1, "%s", message.c_str());
        return be_value_new(kind);
    }
    set_current(kind, found);
    be_current_follow();
    be_set_error(0, nullptr);
    return object_value(kind, found);
}

BeValue *be_get_layer_dataset_info(BeValue *layer, int what) {
    static const char *const kKind[] = {"Cannot get a band cell type from a non-layer object",
                                        "Cannot get a band cell size from a non-layer object",
                                        "Cannot get a band cell size from a non-layer object"};
    if (!layer || layer->kind != BE_LAYER || !layer->v.object)
        be_yyerror(kKind[what]);
    auto *l = static_cast<Stream *>(layer->v.object);
    if (l->Type == 12)
        be_yyerror(what == 0   ? "Cannot get Cell Type"
                   : what == 1 ? "Cannot get Cell SizeX"
                               : "Cannot get Cell SizeY");
    be_layer_load_header(l);
    if (!l->dshdr)
        be_yyerror("Internal Error: no dataset header");
    const RasterInfo &r = l->dshdr->rasterinfo;
    be_value_free(layer);
    if (what == 0)
        return be_code(BE_CELL_TYPE, r.CellType);
    return be_num(what == 1 ? r.cellinfo.Xdimension : r.cellinfo.Ydimension);
}

BeValue *be_get_chain_count(BeValue *layer, bool filters, BeValue *input) {
    if (!layer || layer->kind != BE_LAYER || !layer->v.object)
        be_yyerror(input ? (filters ? "Cannot get Input Filter Count on non-Layer object"
                                    : "Cannot get Input Transform Count on non-Layer object")
                         : (filters ? "Cannot get Output Filter Count on non-Layer object"
                                    : "Cannot get Output Transform Count on non-Layer object"));
    auto *l = static_cast<Stream *>(layer->v.object);
    Transform *transforms = l->transforms;
    Kernel *kernels = l->kernels;
    if (input) {
        if (input->kind != BE_NUMBER)
            be_yyerror("Input index must be a number");
        // The input whose number equals the index exactly: a fraction matches none.
        const double n = input->v.number;
        StreamInput *in = n == std::trunc(n) ? nth_stream_input(l, be_to_int32(n)) : nullptr;
        if (!in)
            be_yyerror("Layer Input index is invalid");
        transforms = in->transforms;
        kernels = in->kernels;
        be_value_free(input);
    }
    int n = 0;
    if (filters)
        for (Kernel *k = kernels; k; k = k->next)
            n++;
    else
        for (Transform *t = transforms; t; t = t->next)
            n++;
    be_value_free(layer);
    return be_num(n);
}

void be_set_layer_dataset(BeValue *layer, BeValue *name) {
    if (!layer || layer->kind != BE_LAYER || !layer->v.object)
        be_yyerror("Cannot get Dataset name on a non-Layer object");
    auto *l = static_cast<Stream *>(layer->v.object);
    const char *text = name && name->kind == BE_STRING && name->v.text ? name->v.text : "";
    Algorithm *holder = be_algorithm_of_layer(l);
    // A layer refused as another coordinate system is left off; the script goes on.
    if (*text && holder && be_load_layer_hook) {
        const int rc = be_load_layer_hook(holder, l, text);
        if (rc != 0 && rc != KSS_ERR_INCOMPATIBLE_COORDINATE_SYSTEMS)
            be_yyerror(KSS_error_text());
    }
    be_value_free(layer);
    be_value_free(name);
}
