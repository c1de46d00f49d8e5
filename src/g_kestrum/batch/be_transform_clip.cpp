// Transform limits, histogram equalisation and clipping of batch scripts.
#include "be_exec.h"
#include "be_lexer.h"
#include "be_objects.h"
#include "be_structure.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/records/transform.h"

namespace {

// Null stands for a missing value as well as one of another kind, so callers need no null test of
// their own.
BeValue *kind_of(BeValue *v, int kind) {
    return v && v->kind == kind ? v : nullptr;
}

// Made linear when it is not: the default straight line over its unchanged ranges.
Transform *linear(Transform *t) {
    if (t->Type != Transform_Linear)
        df_transform_noalloc(t, Transform_Linear, 1, 1, 1);
    return t;
}

// The transform and the number of a clip or gaussian statement from its one or two values: a
// lone number works on the current transform, a lone transform takes the default number.
Transform *transform_and_number(BeValue *first, BeValue *second, double fallback, double *n) {
    Transform *t = nullptr;
    *n = fallback;
    // With neither value given, the current transform is used with the fallback number.
    if (!first && !second)
        t = be_current.transform;
    else if (!second) {
        if (kind_of(first, BE_NUMBER)) {
            t = be_current.transform;
            *n = first->v.number;
        } else if (kind_of(first, BE_TRANSFORM))
            t = static_cast<Transform *>(first->v.object);
        else
            be_yyerror("Cannot set Transform Clip on a non-Transform object or\ntransform clip "
                       "percentage must be a number");
    } else if (kind_of(first, BE_TRANSFORM) || kind_of(second, BE_TRANSFORM)) {
        // Given two transforms, the first counts as the object and the second then fails the
        // number check.
        const bool object_first = kind_of(first, BE_TRANSFORM) != nullptr;
        BeValue *number = object_first ? second : first;
        if (!kind_of(number, BE_NUMBER))
            be_yyerror("Transform Clip percentage must be a number");
        t = static_cast<Transform *>((object_first ? first : second)->v.object);
        *n = number->v.number;
    } else
        be_yyerror("Cannot set Transform Clip on a non-Transform object");
    // Catches a missing current transform and a transform value without an object. linear()
    // dereferences t, so this relies on be_yyerror not returning.
    if (!t)
        be_yyerror("Cannot set Transform Clip - no Transform object");
    // Freed after the object pointer and the number have been copied out. The transform is still
    // used afterwards, so freeing its value must leave the object alive.
    be_value_free(first);
    be_value_free(second);
    return linear(t);
}

Transform *limits_transform(BeValue *v) {
    if (!v || v->kind != BE_TRANSFORM || !v->v.object)
        be_yyerror("Cannot set Transform Limits on a non-Transform object");
    // The callers hand be_current.layer on without a test of their own, so it is checked here,
    // before the value is freed.
    if (!be_current.layer)
        be_yyerror("No Current Layer - cannot set Transform Limits to Actual");
    auto *t = static_cast<Transform *>(v->v.object);
    be_value_free(v);
    return t;
}

} // namespace

void be_transform_histogram_equalise(BeValue *transform) {
    if (transform && transform->kind != BE_TRANSFORM)
        be_yyerror("Cannot set Transform Clip on a non-Transform object");
    // A null argument selects the current transform; a transform value may still hold a null
    // object, which the next test refuses.
    Transform *t = transform ? static_cast<Transform *>(transform->v.object) : be_current.transform;
    if (!t)
        be_yyerror("Cannot set Transform Clip - no Transform object");
    be_value_free(transform);
    histogram_equalise(linear(t), 128, 1);
}

void be_transform_gaussian_equalise(BeValue *first, BeValue *second) {
    double n = 3;
    Transform *t = transform_and_number(first, second, 3, &n);
    // The number counts the deviations that fit in half of a unit range: 3 gives 1 / 6, about
    // 0.167. Zero is passed on as 0 to avoid dividing by it.
    gaussian_equalise(t, 128, 1, 0.5, n != 0 ? 1 / (2 * n) : 0);
}

void be_transform_clip(BeValue *first, BeValue *second) {
    double p = 99;
    Transform *t = transform_and_number(first, second, 99, &p);
    // The statement gives the percentage to keep, while the call takes the remainder: 99 becomes
    // 1.
    autoclip_trans(t, 100 - p);
}

void be_transform_limits_actual(BeValue *transform) {
    Transform *t = limits_transform(transform);
    trans_set_limits_actual(t, be_current.layer);
}

void be_transform_limits_percent(BeValue *transform, BeValue *percent) {
    // Checked before limits_transform, which frees the transform value; the percentage itself is
    // freed once its number has been used.
    if (!percent || percent->kind != BE_NUMBER)
        be_yyerror("Transform Limits percentages must be numbers");
    Transform *t = limits_transform(transform);
    trans_set_limits_percent(t, be_current.layer, percent->v.number);
    be_value_free(percent);
}

void be_transform_output_from_input(BeValue *transform) {
    Transform *t = limits_transform(transform);
    // The input range is passed for both pairs of limits: a transform with input 10 to 200 passes
    // 10, 200, 10, 200.
    trans_set_limits(t, be_current.layer, t->MinimumInputValue, t->MaximumInputValue,
                     t->MinimumInputValue, t->MaximumInputValue);
}
