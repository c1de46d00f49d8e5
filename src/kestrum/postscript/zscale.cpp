// Z-scale items: labelled values and the colours of the first colour layer's look-up table,
// sampled 50 times an inch along the item's longer side.

#include "kestrum/platform/error_codes.h"
#include "kestrum/records/lut.h"
#include "kestrum/util/numbers.h"
#include "map_items.h"
#include "ps_device.h"
#include "ps_errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kestrum::postscript {

// Searches surfaces and their layers in list order, passing over those turned off. Null means that
// no hue or pseudo layer is on, and the scale then goes without transforms.
const Stream *zscale_find_layer(const Algorithm *algorithm) {
    for (const Surface *s = algorithm->surfaces; s != nullptr; s = s->next) {
        if (s->TurnedOff)
            continue;
        for (const Stream *l = s->streams; l != nullptr; l = l->next)
            if (!l->TurnedOff && (l->Type == Stream_Hue || l->Type == Stream_Pseudo))
                return l;
    }
    return nullptr;
}

namespace {

// Just these three kinds are computed by zscale_apply_transform; others are left out of the list.
bool curve(const Transform *t) {
    return t->Type == Transform_Linear || t->Type == Transform_Exponential ||
           t->Type == Transform_Logarithmic;
}

// Runs to the tail by next and comes back by prev, so both links must agree. An empty chain adds
// nothing.
void add_backwards(std::vector<const Transform *> &list, const Transform *chain) {
    const Transform *last = chain;
    while (last != nullptr && last->next != nullptr)
        last = last->next;
    for (const Transform *t = last; t != nullptr; t = t->prev)
        if (curve(t))
            list.push_back(t);
}

} // namespace

// The list runs against the flow of data: the layer's own transforms from last to first, then
// those of its first input likewise. Input transforms I1, I2 and output transforms O1, O2 give O2,
// O1, I2, I1.
std::vector<const Transform *> zscale_collect_transforms(const Stream *layer) {
    std::vector<const Transform *> list;
    if (layer == nullptr)
        return list;
    add_backwards(list, layer->transforms);
    if (layer->inputs != nullptr)
        add_backwards(list, layer->inputs->transforms);
    return list;
}

double zscale_apply_transform(const Transform *t, double x) {
    const double a = t->MinimumInputValue, b = t->MaximumInputValue;
    const double c = t->MinimumOutputValue, e = t->MaximumOutputValue;
    switch (t->Type) {
    case Transform_Linear: {
        const auto *def = static_cast<const LinearDef *>(t->definition);
        if (def == nullptr || def->NumberOfPoints < 1 || def->Points == nullptr)
            return x;
        const TransformPoint *pts = def->Points;
        const int n = def->NumberOfPoints;
        // Past these two tests x lies strictly between a and b, so the division by b - a below
        // can't be by zero.
        if (x <= a)
            return c + (e - c) * pts[0].y;
        if (x >= b)
            return c + (e - c) * pts[n - 1].y;
        if (n < 2)
            return x;
        // The points are fractions of the two ranges. With input 0 to 200, output 0 to 255 and
        // points (0,0), (0.5,0.2), (1,1), an x of 150 gives u = 0.75 and k = 2; the segment runs
        // from (100,51) to (200,255), and the result is 153.
        const double u = (x - a) / (b - a);
        int k = 1;
        while (k < n && pts[k].x < u)
            ++k;
        if (k >= n)
            return x;
        const double X0 = a + (b - a) * pts[k - 1].x, X1 = a + (b - a) * pts[k].x;
        const double Y0 = c + (e - c) * pts[k - 1].y, Y1 = c + (e - c) * pts[k].y;
        // Two points at the same x form a step; the first one's y is taken, which avoids dividing
        // by zero.
        if (X0 == X1)
            return Y0;
        return Y0 + (x - X0) * (Y1 - Y0) / (X1 - X0);
    }
    case Transform_Exponential: {
        const auto *def = static_cast<const ExpDef *>(t->definition);
        return def ? std::exp(x * def->AScaled) * def->BScaled + def->CScaled : x;
    }
    case Transform_Logarithmic: {
        const auto *def = static_cast<const LogDef *>(t->definition);
        return def ? std::log(x + def->AScaled) * def->BScaled + def->CScaled : x;
    }
    default:
        return x;
    }
}

const char *zscale_label_text(double value, double low, double high) {
    static char text[64];
    const double r = std::fabs(low - high);
    if (r != 0.0 && std::log10(r) < 1) {
        format_float2(text, value, device_int(std::fabs(std::log10(r))) + 3);
        return text;
    }
    // Large values keep three significant digits: for 12345 k is -2, and the label reads 12300.
    // Zero is left out because it has no logarithm.
    if (value != 0.0) {
        const int k = 2 - device_int(std::fabs(std::log10(std::fabs(value))));
        const double scale = std::pow(10.0, k);
        value = ksm_anint(value * scale) / scale;
    }
    // Rounded half away from zero, so that negative values keep their magnitude.
    const double rounded = ksm_anint(value);
    // Negative zero is replaced by plain zero, as it would otherwise print as "-0".
    snprintf(text, sizeof text, "%.0f", rounded == 0.0 ? 0.0 : rounded);
    return text;
}

int zscale_write(psinfo *ps, int blx, int bly, int trx, int try_, int divisions) {
    const Algorithm *alg = ps->algorithm;
    const Surface *surface = alg->surfaces;
    const char *name = nullptr;
    if (surface != nullptr)
        name = surface->ColorMode == ColorMode_HSI ? "hue" : surface->LookupTable;
    if (name == nullptr)
        return kss_error::internal_error("null lut name in gen_zscale");
    LookUpTable *read = nullptr;
    const int result = eg_lut_standard(&read, name);
    // Freed on every way out, a failed write's unwinding of the generation included.
    const std::unique_ptr<LookUpTable, void (*)(LookUpTable *)> table(
        read, [](LookUpTable *t) { ef_lut(t); });
    if (result != 0)
        return result;
    const LookUpTable *lut = table.get();
    // Converted to double before subtracting, so that far-apart corners can't overflow an int.
    const double S = std::max(std::fabs(static_cast<double>(trx) - blx),
                              std::fabs(static_cast<double>(try_) - bly));
    // At 600 units to the inch, a side of 1200 units is 2 inches and gets about 100 samples. At
    // least two are needed in any case, because the sample spacing divides by n - 1.
    int n = ps->dpi_x != 0.0 ? device_int(S / ps->dpi_x * 50 + 0.5) : 0;
    if (n < 2)
        n = 2; // too small an item still shows its two ends
    const int D = divisions;
    const std::vector<const Transform *> transforms =
        zscale_collect_transforms(zscale_find_layer(alg));
    // This range stands when no transform was collected.
    double low = 0.0, high = 255.0;
    if (!transforms.empty()) {
        low = transforms.front()->MinimumInputValue;
        high = transforms.back()->MaximumInputValue;
    }
    auto v = [&](int i) { return low + i * (high - low) / (n - 1); };
    KSMPSprintf(ps, "/KSM_ZSCALE_LABELS_INFO [\n");
    KSMPSprintf(ps, "[%lf (%s)]\n", 0.0, zscale_label_text(v(0), v(0), v(n - 1)));
    for (int j = 1; j < D; ++j) {
        const double f = static_cast<double>(j) / D;
        const double E = (n - 1) * f;
        const int k = static_cast<int>(E);
        // A division can fall between two samples. With n = 11, D = 4 and j = 1, E is 2.5, so the
        // value is halfway between samples 2 and 3. The test on k keeps k + 1 within the samples.
        const double value = k < n - 1 ? v(k) + (E - k) * (v(k + 1) - v(k)) : v(n - 1);
        KSMPSprintf(ps, "[%lf (%s)]\n", f, zscale_label_text(value, v(0), v(n - 1)));
    }
    KSMPSprintf(ps, "[%lf (%s)]\n", 1.0, zscale_label_text(v(n - 1), v(0), v(n - 1)));
    KSMPSprintf(ps, "] def\n");
    KSMPSprintf(ps, "/KSM_ZSCALE_COLORMAP [ \n");
    // Without usable entries a single white one is written, so the array isn't empty.
    if (lut == nullptr || lut->NrEntries <= 0 || lut->entries == nullptr) {
        KSMPSprintf(ps, "[1.0 1.0 1.0]\n");
    } else {
        // Colours are written from the high end to the low end, the opposite of the labels.
        for (int i = n - 1; i >= 0; --i) {
            double x = v(i);
            // Walking the list from its back restores the order in which the data passes through
            // the transforms.
            for (auto t = transforms.rbegin(); t != transforms.rend(); ++t)
                x = zscale_apply_transform(*t, x);
            int index = device_int(x + 0.5);
            // The negated comparison also catches a NaN, which a logarithm of a negative number
            // can yield. The upper limit follows: with 256 entries, an x of 300 uses entry 255.
            if (!(x + 0.5 >= 1))
                index = 0;
            index = std::min(index, lut->NrEntries - 1);
            const LutEntry &entry = lut->entries[index];
            KSMPSprintf(ps, "[%lf %lf %lf]\n", entry.red / 65536.0, entry.green / 65536.0,
                        entry.blue / 65536.0);
        }
    }
    KSMPSprintf(ps, "] def\n");
    return 0;
}

// The rotation is kept in radians and written in degrees, so half of pi becomes 90.
int northarrow_write(psinfo *ps) {
    KSMPSprintf(ps, "/KSM_NORTHARROW_ROTATION %lf def\n",
                ps->algorithm->coordspace.rotation * 180 / 3.141592653589793);
    return 0;
}

} // namespace kestrum::postscript
