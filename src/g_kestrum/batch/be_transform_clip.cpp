// Transform limits, histogram equalisation and clipping of batch scripts.
#include "be_exec.h"
#include "be_lexer.h"
#include "be_objects.h"
#include "be_structure.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/records/transform.h"

namespace {

// The transform of the statement: the object, or the current transform. `number` receives a
// number given in the transform's place.
Transform *transform_of(BeValue *v, BeValue **number) {
    if (v && v->kind == BE_NUMBER && number) {
        *number = v;
        v = nullptr;
    }
    if (v && v->kind != BE_TRANSFORM)
        be_yyerror(number ? "Cannot set Transform Clip on a non-Transform object or\ntransform "
                            "clip percentage must be a number"
                          : "Cannot set Transform Clip on a non-Transform object");
    auto *t = v ? static_cast<Transform *>(v->v.object) : be_current.transform;
    if (!t)
        be_yyerror("Cannot set Transform Clip - no Transform object");
    be_value_free(v);
    if (t->Type != Transform_Linear)
        df_transform_noalloc(t, Transform_Linear, 1, 1, 1);
    return t;
}

double percentage(BeValue *n, double fallback) {
    if (!n)
        return fallback;
    if (n->kind != BE_NUMBER)
        be_yyerror("Transform Clip percentage must be a number");
    const double p = n->v.number;
    be_value_free(n);
    return p;
}

Transform *limits_transform(BeValue *v) {
    if (!v || v->kind != BE_TRANSFORM || !v->v.object)
        be_yyerror("Cannot set Transform Limits on a non-Transform object");
    if (!be_current.layer)
        be_yyerror("No Current Layer - cannot set Transform Limits to Actual");
    auto *t = static_cast<Transform *>(v->v.object);
    be_value_free(v);
    return t;
}

} // namespace

void be_transform_histogram_equalise(BeValue *transform) {
    histogram_equalise(transform_of(transform, nullptr), 128, 1);
}

void be_transform_gaussian_equalise(BeValue *transform, BeValue *deviations) {
    BeValue *number = deviations;
    Transform *t = transform_of(transform, deviations ? nullptr : &number);
    const double n = percentage(number, 3);
    gaussian_equalise(t, 128, 1, 0.5, n != 0 ? 1 / (2 * n) : 0);
}

void be_transform_clip(BeValue *transform, BeValue *percent) {
    BeValue *number = percent;
    Transform *t = transform_of(transform, percent ? nullptr : &number);
    autoclip_trans(t, 100 - percentage(number, 99));
}

void be_transform_limits_actual(BeValue *transform) {
    Transform *t = limits_transform(transform);
    trans_set_limits_actual(t, be_current.layer);
}

void be_transform_limits_percent(BeValue *transform, BeValue *percent) {
    if (!percent || percent->kind != BE_NUMBER)
        be_yyerror("Transform Limits percentages must be numbers");
    Transform *t = limits_transform(transform);
    trans_set_limits_percent(t, be_current.layer, percent->v.number);
    be_value_free(percent);
}

void be_transform_output_from_input(BeValue *transform) {
    Transform *t = limits_transform(transform);
    trans_set_limits(t, be_current.layer, t->MinimumInputValue, t->MaximumInputValue,
                     t->MinimumInputValue, t->MaximumInputValue);
}
