// The curve of a piecewise-linear transform shaped by a stream of pointer and command actions:
// clicks that add points, drags over neighbours and their release, scrolls, level slices and
// equalisations over a histogram taken from the input. After every action the points run from
// x 0 to x 1, sorted, and there are at least two.
#include "trans_edit.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Input {
    const uint8_t *p;
    size_t n;
    bool more() const { return n > 0; }
    uint8_t byte() {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    double unit() { return byte() / 255.0 * 1.2 - 0.1; } // a little beyond the plot too
};

std::vector<TransformPoint> points_of(const Transform *t) {
    const LinearDef *d = transform_lineardef(t);
    return d ? std::vector<TransformPoint>(d->Points, d->Points + d->NumberOfPoints)
             : std::vector<TransformPoint>{};
}

void set_points(Transform *t, const std::vector<TransformPoint> &p) {
    LinearDef *d = transform_lineardef(t);
    auto *fresh = static_cast<TransformPoint *>(realloc(d->Points, p.size() * sizeof p[0]));
    if (!fresh)
        abort();
    d->Points = fresh;
    d->NumberOfPoints = static_cast<int32_t>(p.size());
    std::memcpy(d->Points, p.data(), p.size() * sizeof p[0]);
}

void check(const Transform *t) {
    if (t->Type != Transform_Linear)
        return;
    const std::vector<TransformPoint> p = points_of(t);
    if (p.size() < 2 || p.front().x != 0 || p.back().x != 1)
        abort();
    for (size_t i = 1; i < p.size(); i++)
        if (p[i].x < p[i - 1].x || p[i].y < 0 || p[i].y > 1)
            abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    Transform *t = nullptr;
    if (df_transform(&t, Transform_Linear) != 0 || !t)
        return 0;
    t->MinimumInputValue = 0;
    t->MaximumInputValue = 255;
    t->MinimumOutputValue = 0;
    t->MaximumOutputValue = 255;
    // A histogram from the first bytes, so that equalising has something to work on.
    t->histogram = static_cast<Histogram *>(calloc(1, sizeof(Histogram)));
    for (int i = 0; i < KSM_HISTOGRAM_BINS; i++) {
        t->histogram->Bins[i] = in.byte();
        t->histogram->NrOfCells += t->histogram->Bins[i];
    }
    t->histogram->MaximumValue = 255;
    Stream layer{};
    for (int actions = 0; in.more() && actions < 64; actions++) {
        switch (in.byte() % 6) {
        case 0: { // a click between points
            std::vector<TransformPoint> p = points_of(t);
            const double u = in.unit(), v = in.unit();
            if (u >= 0 && u <= 1 && trans_edit_insert(p, u, v) > 0)
                set_points(t, p);
            break;
        }
        case 1: { // a drag of a point and its release
            TransDrag drag;
            drag.start = points_of(t);
            drag.dragged = static_cast<int>(in.byte() % drag.start.size());
            const int moves = in.byte() % 8;
            for (int m = 0; m < moves; m++) {
                set_points(t, trans_edit_drag(drag, in.unit(), in.unit()));
                check(t);
            }
            set_points(t, trans_edit_finish(drag, points_of(t)));
            break;
        }
        case 2:
            trans_scroll(t, &layer, (in.byte() - 128) / 64.0);
            break;
        case 3:
            trans_step(t, &layer, 1 + in.byte() % 20);
            break;
        case 4:
            if (t->Type != Transform_Linear)
                df_transform_noalloc(t, Transform_Linear, 1, 1, 1);
            histogram_equalise(t, 128, 1);
            break;
        default:
            autoclip_trans(t, in.byte() % 50);
            break;
        }
        check(t);
    }
    ef_transform(t);
    return 0;
}
