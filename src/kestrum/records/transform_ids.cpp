// Transform identifiers over whole algorithms: identifiers taken over from another algorithm of
// the same shape, and histograms matched back to their transforms by identifier.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

namespace {

// Calls visit(d, s) for the transforms at the same places of two algorithms: surface by surface,
// layer by layer, in each layer first its inputs' transforms, input by input, then its own;
// every walk stops at the end of the shorter list.
template <class Visit> void walk_in_step(Algorithm *d, const Algorithm *s, Visit visit) {
    auto transforms = [&visit](Transform *dt, const Transform *st) {
        for (; dt != nullptr && st != nullptr; dt = dt->next, st = st->next)
            visit(dt, st);
    };
    for (Surface *ds = d->surfaces, *ss = s->surfaces; ds != nullptr && ss != nullptr;
         ds = ds->next, ss = ss->next) {
        for (Stream *dl = ds->streams, *sl = ss->streams; dl != nullptr && sl != nullptr;
             dl = dl->next, sl = sl->next) {
            for (StreamInput *di = dl->inputs, *si = sl->inputs; di != nullptr && si != nullptr;
                 di = di->next, si = si->next)
                transforms(di->transforms, si->transforms);
            transforms(dl->transforms, sl->transforms);
        }
    }
}

} // namespace

extern "C" {

int clone_transform_ids(Algorithm *destination, const Algorithm *source) {
    if (destination == nullptr || source == nullptr)
        return 0;
    walk_in_step(destination, source, [](Transform *d, const Transform *s) { d->Id = s->Id; });
    return 0;
}

// A transform's histogram is left as it is when the list has none for it. The lower and upper
// values of a histogram are taken as they stand: MinimumValue is the lower end everywhere.
int KSM_copy_histograms_to_alg(Algorithm *algorithm, const Histogram *list) {
    if (algorithm == nullptr || list == nullptr)
        return 0;
    walk_in_step(algorithm, algorithm, [list](Transform *t, const Transform *) {
        for (const Histogram *h = list; h != nullptr; h = h->next) {
            if (h->TransformID != t->Id)
                continue;
            ef_histogram(t->histogram);
            t->histogram = nullptr;
            cp_histogram(&t->histogram, h);
            break;
        }
    });
    return 0;
}

} // extern "C"
