#pragma once
// Transforms for tests: a Linear transform of given points and limits, an exponential or
// logarithmic one of given scaled parameters. Free with ef_transform.

#include "kestrum/platform/memory.h"
#include "kestrum/records/transform.h"

#include <utility>
#include <vector>

namespace kestrum_test {

// Frees its transform at the end of the scope.
struct TransformPtr {
    Transform *t;
    explicit TransformPtr(Transform *t) : t(t) {}
    ~TransformPtr() { ef_transform(t); }
    Transform *operator->() const { return t; }
    operator Transform *() const { return t; }
};

inline Transform *linear_transform(std::vector<std::pair<double, double>> points, double in_min,
                                   double in_max, double out_min, double out_max) {
    Transform *t = nullptr;
    df_transform(&t, Transform_Linear);
    auto *def = transform_lineardef(t);
    safe_free(def->Points);
    def->NumberOfPoints = static_cast<int32_t>(points.size());
    def->Points =
        static_cast<TransformPoint *>(malloc_or_die(points.size() * sizeof(TransformPoint)));
    for (size_t i = 0; i < points.size(); ++i)
        def->Points[i] = {points[i].first, points[i].second};
    t->MinimumInputValue = in_min;
    t->MaximumInputValue = in_max;
    t->MinimumOutputValue = out_min;
    t->MaximumOutputValue = out_max;
    return t;
}

// type Exponential: out = scale exp(a x) + offset; Logarithmic: scale log(x + a) + offset.
inline Transform *curve_transform(int32_t type, double a, double scale, double offset,
                                  double in_min, double in_max) {
    Transform *t = nullptr;
    df_transform(&t, type);
    t->MinimumInputValue = in_min;
    t->MaximumInputValue = in_max;
    t->MinimumOutputValue = 0;
    t->MaximumOutputValue = 255;
    if (auto *e = transform_expdef(t)) {
        e->AScaled = a;
        e->BScaled = scale;
        e->CScaled = offset;
    } else if (auto *l = transform_logdef(t)) {
        l->AScaled = a;
        l->BScaled = scale;
        l->CScaled = offset;
    }
    return t;
}

} // namespace kestrum_test
