// The geometry of line editing on arbitrary lines and arcs: joining two lines at their nearest
// ends keeps every vertex of both (the count adds up, and each line's points appear in order or
// reversed), an arc merge that would pass 500 vertices is refused before anything moves, and the
// insertion place of any point lies within the kind's range (-1 to n for lines, 0 to n for arcs,
// 0 to n - 1 for polygons).
//
// Input: two counts (bytes), a shape byte, then doubles as raw bits (infinities and NaNs occur).
#include "annot_line_edit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Reader {
    const uint8_t *p;
    size_t n;
    uint8_t byte() {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    double real() {
        double d = 0;
        if (n >= sizeof d) {
            memcpy(&d, p, sizeof d);
            p += sizeof d;
            n -= sizeof d;
        }
        return d;
    }
};

bool equal_point(const KSVDPoint &a, const KSVDPoint &b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

// The run of `part` in `v` from `at`, forwards or backwards.
bool holds(const std::vector<KSVDPoint> &v, size_t at, const std::vector<KSVDPoint> &part) {
    bool forward = true, backward = true;
    for (size_t i = 0; i < part.size(); i++) {
        forward = forward && equal_point(v[at + i], part[i]);
        backward = backward && equal_point(v[at + i], part[part.size() - 1 - i]);
    }
    return forward || backward;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    // Arc-sized counts too: up to 255 + 255 reaches past 500.
    const int na = 1 + in.byte(), nb = 1 + in.byte();
    const int shape = in.byte() % 3;
    std::vector<KSVDPoint> a, b;
    for (int i = 0; i < na && in.n; i++)
        a.push_back({in.real(), in.real()});
    for (int i = 0; i < nb && in.n; i++)
        b.push_back({in.real(), in.real()});
    if (a.empty() || b.empty())
        return 0;
    const int mc = annot_merge_case(a.front(), a.back(), b.front(), b.back());
    if (mc < 1 || mc > 4)
        abort();
    const std::vector<KSVDPoint> v = annot_merge_points(a.data(), static_cast<int>(a.size()),
                                                        b.data(), static_cast<int>(b.size()), mc);
    if (v.size() != a.size() + b.size() || !holds(v, 0, a) || !holds(v, a.size(), b))
        abort();
    // Arcs: more than 500 together may not be merged, so never is an arc above 500 made.
    const bool arc_merge_allowed = a.size() + b.size() <= ANNOT_ARC_MAX_VERTICES;
    if (shape == 2 && arc_merge_allowed && v.size() > ANNOT_ARC_MAX_VERTICES)
        abort();
    const KSVDPoint p{in.real(), in.real()};
    const int n = static_cast<int>(a.size());
    const int place = annot_insert_place(a.data(), n, p, shape);
    if (n < 2) {
        if (place != -2)
            abort();
    } else if ((shape == 0 && (place < -1 || place > n)) ||
               (shape == 1 && (place < 0 || place > n - 1)) ||
               (shape == 2 && (place < 0 || place > n))) {
        abort();
    }
    (void)annot_segment_distance(p, a.front(), b.front());
    return 0;
}
