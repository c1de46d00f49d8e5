// Real-time colour tables: the brightness of terrain normals under a light (16-bit and 8-bit
// normal codes) and the map that turns a value made with a transform's saved copy into the value
// the edited transform gives. Truncations are explicit; the floating-point mode is never changed.

#include "ksmde/realtime.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/geo/directions.h"
#include "kestrum/records/transform.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kAzimuthStep = 0.024639942381096416;   // 2 pi / 255
constexpr double kElevationStep = 0.006159985595274104; // pi / 2 / 255

// The trigonometric values of the 256 azimuth and elevation indices, built on first use.
struct Trig {
    double cos_a[256], sin_a[256], cos_e[256], sin_e[256];
};

const Trig &trig() {
    static const Trig t = [] {
        Trig r{};
        for (int i = 0; i < 256; ++i) {
            r.cos_a[i] = std::cos(i * kAzimuthStep);
            r.sin_a[i] = std::sin(i * kAzimuthStep);
            r.cos_e[i] = std::cos(i * kElevationStep);
            r.sin_e[i] = std::sin(i * kElevationStep);
        }
        return r;
    }();
    return t;
}

// The low byte of a value truncated toward zero (values beyond the int range give 0).
uint8_t low_byte(double v) {
    if (!(std::fabs(v) < 2147483647.0))
        return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(v) & 0xff);
}

// Neither less nor greater counts as equal (two NaNs, for instance).
bool differ(double a, double b) {
    return a < b || a > b;
}

template <typename Def> bool curve_differs(const Def *a, const Def *b) {
    if (a == nullptr || b == nullptr)
        return (a == nullptr) != (b == nullptr);
    return differ(a->A, b->A) || differ(a->B, b->B) || differ(a->C, b->C) ||
           differ(a->AScaled, b->AScaled) || differ(a->BScaled, b->BScaled) ||
           differ(a->CScaled, b->CScaled);
}

bool points_differ(const LinearDef *a, const LinearDef *b) {
    const int32_t na = a != nullptr && a->Points != nullptr ? a->NumberOfPoints : 0;
    const int32_t nb = b != nullptr && b->Points != nullptr ? b->NumberOfPoints : 0;
    if (na != nb)
        return true;
    for (int32_t i = 0; i < na; ++i)
        if (differ(a->Points[i].x, b->Points[i].x) || differ(a->Points[i].y, b->Points[i].y))
            return true;
    return false;
}

} // namespace

extern "C" {

int get_realtime_colors16(uint8_t *table, const KSMrt_light *light) {
    const Trig &t = trig();
    double azimuth_terms[256]; // cos of each azimuth's difference to the light's
    const int la = low_byte(light->azimuth * 0.15915494309189535 * 255);
    const int le = low_byte(light->elevation * 0.6366197723675814 * 255);
    for (int a = 0; a < 256; ++a)
        azimuth_terms[a] = t.sin_a[la] * t.sin_a[a] + t.cos_a[la] * t.cos_a[a];
    for (int e = 0; e < 256; ++e) {
        const double across = t.cos_e[le] * t.cos_e[e];
        const double up = t.sin_e[le] * t.sin_e[e];
        uint8_t *row = table + e * 256;
        for (int a = 0; a < 256; ++a) {
            const double v = across * azimuth_terms[a] + up;
            row[a] = v > 0.0 ? static_cast<uint8_t>(static_cast<int32_t>(v * 255)) : 0;
        }
    }
    return 0;
}

void get_realtime_normal(double *normal, int code) {
    const Vector3d v =
        polar3d_to_vector3d(Polar3d{(code % 32) * 0.202683397, (code / 32 % 8) * 0.224399475});
    normal[0] = v.x;
    normal[1] = v.y;
    normal[2] = v.z;
}

int get_realtime_shade(const double *a, const double *b) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    if (!(dot > 0.0))
        return 0;
    return static_cast<int>(dot * 65535);
}

void get_realtime_colors(uint8_t *table, const KSMrt_light *light) {
    const Vector3d l = polar3d_to_vector3d(Polar3d{light->azimuth, light->elevation});
    const double towards[3] = {l.x, l.y, l.z};
    for (int c = 0; c < 256; ++c) {
        double normal[3];
        get_realtime_normal(normal, c);
        const long double s = get_realtime_shade(towards, normal);
        table[c] = static_cast<uint8_t>(static_cast<int32_t>(
            s * static_cast<long double>(1.5259022e-05f) * static_cast<long double>(255.0f)));
    }
}

void KSMrt_transform_lut(Transform *transform, uint8_t *table) {
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i);
    const double min_in = transform->MinimumInputValue, max_in = transform->MaximumInputValue;
    const double min_out = transform->MinimumOutputValue, max_out = transform->MaximumOutputValue;
    transform->MinimumInputValue = 0;
    transform->MaximumInputValue = 255;
    transform->MinimumOutputValue = 0;
    transform->MaximumOutputValue = 255;
    calc_scaled_any(transform);
    calc_transform_lut(transform, table);
    transform->MinimumInputValue = min_in;
    transform->MaximumInputValue = max_in;
    transform->MinimumOutputValue = min_out;
    transform->MaximumOutputValue = max_out;
    calc_scaled_any(transform);
}

int KSMrt_transforms_differ(const Transform *t, const Transform *s) {
    if (differ(t->MinimumOutputValue, s->MinimumOutputValue) ||
        differ(t->MaximumOutputValue, s->MaximumOutputValue) ||
        differ(t->MinimumInputValue, s->MinimumInputValue) ||
        differ(t->MaximumInputValue, s->MaximumInputValue) || t->Type != s->Type)
        return 1;
    switch (t->Type) {
    case Transform_Linear:
        return points_differ(transform_lineardef(t), transform_lineardef(s)) ? 1 : 0;
    case Transform_Exponential:
        return curve_differs(transform_expdef(t), transform_expdef(s)) ? 1 : 0;
    case Transform_Logarithmic:
        return curve_differs(transform_logdef(t), transform_logdef(s)) ? 1 : 0;
    default:
        return 0;
    }
}

void get_realtrans_colors(void *out, const void *in, Transform *transform, int colours) {
    const size_t entry = colours ? 4 : 1;
    const Transform *saved = transform != nullptr ? transform->realtime_copy : nullptr;
    if (transform == nullptr ||
        (saved != nullptr && KSMrt_transforms_differ(transform, saved) == 0)) {
        std::memmove(out, in, 256 * entry);
        return;
    }
    uint8_t undo[256], redo[256];
    for (int i = 0; i < 256; ++i)
        undo[i] = redo[i] = static_cast<uint8_t>(i);
    Transform *inverse = nullptr;
    if (saved != nullptr && saved->Type != Transform_HistogramOnly) {
        if (eg_undo_trans(&inverse, saved) != 0 || inverse == nullptr) {
            ef_transform(inverse);
            return;
        }
        KSMrt_transform_lut(inverse, undo);
    }
    if (transform->Type != Transform_HistogramOnly)
        KSMrt_transform_lut(transform, redo);
    if (colours) {
        uint32_t source[256];
        std::memcpy(source, in, sizeof source);
        auto *o = static_cast<uint32_t *>(out);
        for (int i = 0; i < 256; ++i)
            o[i] = source[redo[undo[i]]];
    } else {
        uint8_t source[256];
        std::memcpy(source, in, sizeof source);
        auto *o = static_cast<uint8_t *>(out);
        for (int i = 0; i < 256; ++i)
            o[i] = source[redo[undo[i]]];
    }
    ef_transform(inverse);
}

} // extern "C"
