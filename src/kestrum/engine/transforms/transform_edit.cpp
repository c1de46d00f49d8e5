// Editing transforms: point tests and redundant points, limits, types, steps, scrolling, the
// marks of out-of-date histograms and the transform lists of layers.

#include "transform_points.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrum::engine {

// Returns a copy of the points, so callers can edit it freely while the transform still holds its
// own array. A transform without a linear definition or without points gives an empty list.
std::vector<TransformPoint> points_of(const Transform *t) {
    const LinearDef *def = transform_lineardef(t);
    if (def == nullptr || def->Points == nullptr || def->NumberOfPoints <= 0)
        return {};
    return {def->Points, def->Points + def->NumberOfPoints};
}

// Replaces the whole point array of a linear definition and does nothing when there is none. The
// old array is freed before the copy, so `points` must not refer to that memory; lists from
// points_of are separate copies.
void set_points(Transform *t, const std::vector<TransformPoint> &points) {
    LinearDef *def = transform_lineardef(t);
    if (def == nullptr)
        return;
    safe_free(def->Points);
    def->NumberOfPoints = static_cast<int32_t>(points.size());
    def->Points = static_cast<TransformPoint *>(
        malloc_array_or_die(std::max<size_t>(points.size(), 1), sizeof(TransformPoint)));
    std::copy(points.begin(), points.end(), def->Points);
}

// Evaluates the curve by straight lines between neighbouring points, which must be in ascending x.
// Outside the points the curve stays flat at the nearest end's y, and an empty list gives 0.
double points_at(const std::vector<TransformPoint> &p, double x) {
    if (p.empty())
        return 0;
    if (x <= p.front().x)
        return p.front().y;
    if (x > p.back().x)
        return p.back().y;
    // The two tests above leave x greater than the first point's x and no greater than the last
    // one's. The search therefore stops inside the list with i at least 1, so p[i - 1] exists. At
    // a vertical step the lower-indexed point wins: with (0.5, 0) followed by (0.5, 1), x = 0.5
    // gives 0 and anything just above it starts from 1.
    size_t i = 0;
    while (p[i].x < x)
        ++i;
    const TransformPoint &a = p[i - 1], &b = p[i];
    return b.x > a.x ? a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x) : b.y;
}

bool histogram_current(const Transform *t) {
    return t != nullptr && t->histogram != nullptr && t->histogram->out_of_date == 0;
}

} // namespace kestrum::engine

using namespace kestrum::engine;

namespace {

constexpr double kTiny = 1e-7;
constexpr double kOneAndHalfDegrees = 0.02617993877991494;

bool contains(const Transform *list, const Transform *t) {
    for (; list != nullptr; list = list->next)
        if (list == t)
            return true;
    return false;
}

// Marks the histograms from `t` to the end of its list. Returns 1 if at least one of them was
// current until now, and 0 for a null list or when there was nothing left to mark.
int mark_from(Transform *t) {
    int changed = 0;
    for (; t != nullptr; t = t->next)
        if (t->histogram != nullptr && t->histogram->out_of_date == 0) {
            t->histogram->out_of_date = 1;
            changed = 1;
        }
    return changed;
}

// The transforms after `t`: the rest of its list, and the layer's own when `t` is an input's.
void mark_after(Transform *t, Stream *layer) {
    if (t == nullptr)
        return;
    // The histogram of `t` itself is left alone, because it counts the values going into the
    // transform and a new curve does not alter those. When `t` ends an input's list, the next
    // transforms its output reaches are the layer's own.
    if (t->next != nullptr)
        mark_histograms_invalid(t->next, layer);
    else if (layer != nullptr && !contains(layer->transforms, t))
        mark_from(layer->transforms);
}

// Keeps a range from having zero width: 5 to 5 becomes 4 to 6.
void widen_if_equal(double &low, double &high) {
    if (low == high) {
        low -= 1;
        high += 1;
    }
}

void drop_if(std::vector<TransformPoint> &p,
             bool (*redundant)(const TransformPoint *, const TransformPoint *,
                               const TransformPoint *)) {
    // The first and last points are outside the loop and so are kept. After an erase, i stays put,
    // so the next point is compared with the last point kept and not with the one just removed.
    for (size_t i = 1; i + 1 < p.size();) {
        if (redundant(&p[i - 1], &p[i], &p[i + 1]))
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// New input limits (widened by 1 each side when equal); the histograms from the transform on are
// stale.
void set_input_limits(Transform *t, Stream *layer, double low, double high) {
    widen_if_equal(low, high);
    t->MinimumInputValue = low;
    t->MaximumInputValue = high;
    calc_scaled_any(t);
    mark_histograms_invalid(t, layer);
}

// An explicit chain takes precedence over the layer's own list. The result is null when neither is
// given.
Transform **list_head(Transform **chain, Stream *layer) {
    return chain != nullptr ? chain : layer != nullptr ? &layer->transforms : nullptr;
}

// A new transform after (or before) the anchor; the list's first when the list is empty.
Transform *add_to_list(Transform *anchor, Transform **chain, Stream *layer, int32_t type,
                       bool after) {
    Transform **head = list_head(chain, layer);
    // Without an anchor there is no position to insert at, so that is accepted only for an empty
    // list.
    if (head == nullptr || (anchor == nullptr && *head != nullptr))
        return nullptr;
    Transform *t = nullptr;
    // Nothing has been linked yet, so a failure here leaves the list as it was.
    if (df_transform(&t, type) != 0) {
        ef_transform(t);
        return nullptr;
    }
    if (anchor == nullptr) {
        *head = t;
    } else if (after) {
        // The new transform takes its links from the anchor before the anchor's own link is
        // overwritten; otherwise the rest of the list would be lost.
        t->next = anchor->next;
        t->prev = anchor;
        if (anchor->next != nullptr)
            anchor->next->prev = t;
        anchor->next = t;
    } else {
        t->next = anchor;
        t->prev = anchor->prev;
        if (anchor->prev != nullptr)
            anchor->prev->next = t;
        anchor->prev = t;
        // Inserting before the first transform moves the head of the list, which the caller holds
        // through `chain` or the layer.
        if (*head == anchor)
            *head = t;
    }
    // The new transform changes what reaches those after it, so marking starts at the new one and
    // runs on into the layer's list when it sits in an input's.
    mark_histograms_invalid(t, layer);
    return t;
}

} // namespace

extern "C" {

// Tells whether the middle point can be dropped without visibly bending the curve. Two vertical
// steps or two horizontal ones in a row count as in line, even when the second turns back on the
// first.
int trans_three_points_in_line(const TransformPoint *p0, const TransformPoint *p1,
                               const TransformPoint *p2) {
    const double dx1 = p1->x - p0->x, dy1 = p1->y - p0->y;
    const double dx2 = p2->x - p1->x, dy2 = p2->y - p1->y;
    if ((std::fabs(dx1) < kTiny && std::fabs(dx2) < kTiny) ||
        (std::fabs(dy1) < kTiny && std::fabs(dy2) < kTiny))
        return 1;
    // A step of no length has no direction. Returning here also keeps the hypot divisors below
    // from being zero.
    if ((std::fabs(dx1) < kTiny && std::fabs(dy1) < kTiny) ||
        (std::fabs(dx2) < kTiny && std::fabs(dy2) < kTiny))
        return 1;
    const double a1 = std::atan(dy1 / std::hypot(dx1, dy1));
    const double a2 = std::atan(dy2 / std::hypot(dx2, dy2));
    const double d = std::fabs(a1 - a2);
    return d < kOneAndHalfDegrees || std::fabs(d - M_PI) < kOneAndHalfDegrees ? 1 : 0;
}

// Tells whether the middle point lies within 0.01 of a neighbour in both x and y. A point at
// (0.505, 0.505) clusters with (0.5, 0.5), whereas the two ends of a vertical step from (0.5, 0)
// to (0.5, 1) do not, since their y values are far apart.
int trans_two_points_clustered(const TransformPoint *p0, const TransformPoint *p1,
                               const TransformPoint *p2) {
    auto near = [](const TransformPoint *a, const TransformPoint *b) {
        return std::fabs(a->x - b->x) < 0.01 && std::fabs(a->y - b->y) < 0.01;
    };
    return near(p1, p0) || near(p1, p2) ? 1 : 0;
}

// Returns -1 for an index outside the list, which covers any index into a transform that has no
// points.
int trans_scrap_a_point(Transform *t, int32_t index) {
    std::vector<TransformPoint> p = points_of(t);
    if (index < 0 || static_cast<size_t>(index) >= p.size())
        return -1;
    p.erase(p.begin() + index);
    set_points(t, p);
    return 0;
}

// Thins the curve in a fixed order: points in line first, then clustered points among those that
// remain, then surplus points at the two edges. Two points or more are never reduced below two.
int trans_scrap_lines(Transform *t) {
    std::vector<TransformPoint> p = points_of(t);
    if (p.size() < 3 && p.size() != 2)
        return 0;
    drop_if(p, [](const TransformPoint *a, const TransformPoint *b, const TransformPoint *c) {
        return trans_three_points_in_line(a, b, c) != 0;
    });
    drop_if(p, [](const TransformPoint *a, const TransformPoint *b, const TransformPoint *c) {
        return trans_two_points_clustered(a, b, c) != 0;
    });
    // When several points share the left edge, the last of them is kept: (0, 0), (0, 0.3), (1, 1)
    // becomes (0, 0.3), (1, 1). On the right edge the first of them is kept, so a jump exactly at
    // either edge disappears.
    while (p.size() > 2 && p[1].x < kTiny)
        p.erase(p.begin());
    while (p.size() > 2 && std::fabs(p[p.size() - 2].x - 1) < kTiny)
        p.pop_back();
    set_points(t, p);
    return 0;
}

// Marks `t` and all that follows it, going on into the layer's own list when `t` belongs to one of
// the layer's inputs. Returns 1 if a current histogram was marked.
int mark_histograms_invalid(Transform *t, Stream *layer) {
    int changed = mark_from(t);
    if (layer != nullptr && t != nullptr && !contains(layer->transforms, t))
        changed |= mark_from(layer->transforms);
    return changed;
}

// Covers both the input lists and the layer's own list for every layer of every surface. A null
// algorithm gives 0.
int mark_all_histograms_invalid(Algorithm *a) {
    int changed = 0;
    for (Surface *s = a ? a->surfaces : nullptr; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            for (StreamInput *in = l->inputs; in != nullptr; in = in->next)
                changed |= mark_from(in->transforms);
            changed |= mark_from(l->transforms);
        }
    return changed;
}

int trans_set_limits(Transform *t, Stream *layer, double in_min, double in_max, double out_min,
                     double out_max) {
    // Writing the tests as negated "less than" also refuses NaN limits, and it happens before
    // anything is changed.
    if (!(in_min < in_max) || !(out_min < out_max))
        return -1;
    // New input limits change how the transform's own histogram is binned, so marking starts at
    // `t`. New output limits affect only what comes after it, hence mark_after further down.
    if (in_min != t->MinimumInputValue || in_max != t->MaximumInputValue) {
        t->MinimumInputValue = in_min;
        t->MaximumInputValue = in_max;
        mark_histograms_invalid(t, layer);
    }
    if (out_min != t->MinimumOutputValue || out_max != t->MaximumOutputValue) {
        t->MinimumOutputValue = out_min;
        t->MaximumOutputValue = out_max;
        widen_if_equal(t->MinimumInputValue, t->MaximumInputValue);
        mark_after(t, layer);
    }
    calc_scaled_any(t);
    return 0;
}

// Fits the input limits to the range the histogram found. This makes that same histogram stale, so
// a second call fails until the histogram has been gathered again.
int trans_set_limits_actual(Transform *t, Stream *layer) {
    if (!histogram_current(t))
        return -1;
    set_input_limits(t, layer, t->histogram->MinimumValue, t->histogram->MaximumValue);
    return 0;
}

int trans_set_limits_percent(Transform *t, Stream *layer, double percentage) {
    // A percentage outside 0.1 to 100 is taken as 100, which clips nothing and keeps the current
    // limits.
    if (percentage > 100 || percentage < 0.1)
        percentage = 100;
    if (!histogram_current(t))
        return -1;
    double low_x = 0, high_x = 1;
    // calc_clip_points takes its percentage off each end, so 99 clips 1 percent at the bottom and
    // another 1 percent at the top.
    if (calc_clip_points(t, 100 - percentage, &low_x, &high_x) != 0)
        return -1;
    // Clip points are fractions of the current input range and have to be turned back into values.
    // With limits 0 to 200, clip points 0.1 and 0.9 give 20 to 180.
    const double range = t->MaximumInputValue - t->MinimumInputValue;
    set_input_limits(t, layer, t->MinimumInputValue + low_x * range,
                     t->MinimumInputValue + high_x * range);
    return 0;
}

int trans_set_type(Transform *t, Stream *layer, int32_t type) {
    if (type < Transform_Linear || type > Transform_Null)
        return -1;
    // The type changes the curve but not the values coming in, so the transform's own histogram
    // stays valid and only later ones are marked.
    df_transform_noalloc(t, type, 1, 1, 1);
    calc_scaled_any(t);
    mark_after(t, layer);
    return 0;
}

int trans_step(Transform *t, Stream *layer, int32_t steps) {
    if (steps < 1)
        return -1;
    if (t->Type != Transform_Linear)
        df_transform_noalloc(t, Transform_Linear, 1, 1, 1);
    std::vector<TransformPoint> p;
    // One step has no rise to divide up, and 1 / (steps - 1) would divide by zero, so it becomes a
    // flat line at half height.
    if (steps == 1) {
        p = {{0, 0.5}, {1, 0.5}};
    } else {
        // Each step adds the two ends of a level stretch, and the next stretch starting at the
        // same x forms the riser. Three steps give (0, 0), (1/3, 0), (1/3, 0.5), (2/3, 0.5), (2/3,
        // 1), (1, 1).
        const double w = 1.0 / steps, h = 1.0 / (steps - 1);
        for (int32_t k = 0; k < steps; ++k) {
            p.push_back({k * w, k * h});
            p.push_back({k + 1 == steps ? 1.0 : (k + 1) * w, k * h});
        }
        // The top level is set to exactly 1, as the last x is above, because the products may miss
        // it by a rounding error.
        p[p.size() - 2].y = p.back().y = 1;
    }
    set_points(t, p);
    mark_after(t, layer);
    return 0;
}

int trans_scroll(Transform *t, Stream *layer, double shift) {
    if (t->Type != Transform_Linear)
        return kss_error::piecewise_linear_required();
    // Whole turns are removed and the sign is kept: 1.25 becomes 0.25 and -1.25 becomes -0.25.
    shift = std::fmod(shift, 1.0);
    const std::vector<TransformPoint> old = points_of(t);
    std::vector<TransformPoint> kept;
    for (const TransformPoint &q : old) {
        const TransformPoint moved{q.x + shift, q.y};
        if (moved.x >= 0 && moved.x <= 1)
            kept.push_back(moved);
    }
    auto on_line = [](const TransformPoint &a, const TransformPoint &b, double x) {
        return b.x != a.x ? a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x) : b.y;
    };
    // With every point pushed out of 0 to 1, or none to begin with, the curve becomes flat at
    // zero.
    if (kept.empty()) {
        kept = {{0, 0}, {1, 0}};
    } else if (shift > 0) {
        // The gap opened on the left is filled level with the first kept point, and the right edge
        // gets the y where the moved curve crosses 1. Scrolling (0, 0), (1, 1) by 0.25 keeps
        // (0.25, 0), adds (0, 0) in front and ends at (1, 0.75).
        if (kept.front().x > 0)
            kept.insert(kept.begin(), {0, kept.front().y});
        if (kept.back().x != 1) {
            // The line through the first point pushed past 1 and the point before it.
            size_t i = 0;
            while (i < old.size() && old[i].x + shift <= 1)
                ++i;
            double y = kept.back().y;
            if (i < old.size() && i > 0)
                y = on_line({old[i - 1].x + shift, old[i - 1].y}, {old[i].x + shift, old[i].y},
                            1.0);
            kept.push_back({1, y});
        }
    } else if (shift < 0) {
        // The mirror case: the gap is now on the right and the crossing at 0. Scrolling (0, 0),
        // (1, 1) by -0.25 keeps (0.75, 1), adds (1, 1) behind and starts at (0, 0.25).
        if (kept.back().x < 1)
            kept.push_back({1, kept.back().y});
        if (kept.front().x != 0) {
            size_t i = 0;
            while (i < old.size() && old[i].x + shift < 0)
                ++i;
            double y = kept.front().y;
            if (i > 0 && i < old.size())
                y = on_line({old[i - 1].x + shift, old[i - 1].y}, {old[i].x + shift, old[i].y},
                            0.0);
            kept.insert(kept.begin(), {0, y});
        }
    }
    // trans_scrap_lines works on the points stored in the transform, so they have to be stored
    // first.
    set_points(t, kept);
    trans_scrap_lines(t);
    mark_after(t, layer);
    return 0;
}

Transform *trans_append(Transform *anchor, Transform **chain, Stream *layer, int32_t type) {
    return add_to_list(anchor, chain, layer, type, true);
}

Transform *trans_insert(Transform *anchor, Transform **chain, Stream *layer, int32_t type) {
    return add_to_list(anchor, chain, layer, type, false);
}

int trans_free(Transform *t, Transform **chain, Stream *layer) {
    Transform **head = list_head(chain, layer);
    if (t == nullptr)
        return -1;
    // Remembered now because the links of `t` are cleared before the histograms are marked.
    Transform *after = t->next;
    if (t->prev != nullptr)
        t->prev->next = t->next;
    else if (head != nullptr && *head == t)
        *head = t->next;
    if (t->next != nullptr)
        t->next->prev = t->prev;
    t->prev = t->next = nullptr;
    // Whatever followed `t` now receives different input. If `t` was last in an input's chain,
    // that is the layer's own list; if it was last in the layer's list, nothing follows.
    if (after != nullptr)
        mark_histograms_invalid(after, layer);
    else if (layer != nullptr && head != &layer->transforms)
        mark_from(layer->transforms);
    ef_transform(t);
    return 0;
}

int trans_paste(Transform *destination, const Transform *source, Stream *layer) {
    if (destination == nullptr || source == nullptr || destination == source)
        return -1;
    Transform *copy = nullptr;
    cp_transform_partial(&copy, source);
    // The swap gives the old definition to the temporary copy, which releases it below. The copy
    // also takes the old type, so that its type matches the definition it now holds, and this must
    // happen before the destination's type is overwritten. The destination keeps its place in the
    // list and its histogram.
    std::swap(destination->definition, copy->definition);
    copy->Type = destination->Type;
    destination->Type = source->Type;
    destination->MinimumInputValue = source->MinimumInputValue;
    destination->MaximumInputValue = source->MaximumInputValue;
    destination->MinimumOutputValue = source->MinimumOutputValue;
    destination->MaximumOutputValue = source->MaximumOutputValue;
    ef_transform(copy);
    mark_histograms_invalid(destination, layer);
    return 0;
}

// Pastes onto the transform at the same zero-based position in each layer of the same type on the
// same surface. Layers with too few transforms are passed over, as is the source itself, and the
// result is 0 even when nothing was pasted.
int trans_paste_all(const Transform *source, int32_t position, Stream *layer, Algorithm *a) {
    const Surface *surface = surface_of_stream(a, layer);
    if (surface == nullptr)
        return -1;
    for (Stream *l = surface->streams; l != nullptr; l = l->next) {
        if (l->Type != layer->Type)
            continue;
        Transform *t = l->transforms;
        for (int32_t i = 0; t != nullptr && i < position; ++i)
            t = t->next;
        if (t != nullptr && t != source)
            trans_paste(t, source, l);
    }
    return 0;
}

} // extern "C"
