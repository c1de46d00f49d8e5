// Cell positions of a line through a grid conversion, interpolated where the conversion is close
// enough to linear.

#include "line_positions.h"

#include <cmath>

namespace kestrum::engine {

// Works through a list of spans whose two ends have already been mapped exactly, so each span
// costs just one more exact call, for its midpoint. A span with an unmapped end or midpoint is
// split however small the error, which narrows failures down to single cells. The calls to `exact`
// do not run from left to right: for n = 9 they begin 0, 8, 4 and, after a split, 6.
void map_line_positions(int32_t n, bool approximate, double tolerance,
                        const std::function<bool(int32_t, double *, double *)> &exact,
                        std::vector<double> &xs, std::vector<double> &ys,
                        std::vector<uint8_t> &ok) {
    const auto count = static_cast<size_t>(n > 0 ? n : 0);
    xs.assign(count, 0);
    ys.assign(count, 0);
    ok.assign(count, 0);
    auto map = [&](int32_t i) {
        const auto k = static_cast<size_t>(i);
        ok[k] = exact(i, &xs[k], &ys[k]) ? 1 : 0;
    };
    // Also keeps n <= 0 away from map(0), which would write into empty arrays.
    if (!approximate || n < 3) {
        for (int32_t i = 0; i < n; ++i)
            map(i);
        return;
    }
    map(0);
    map(n - 1);
    struct Span {
        int32_t a, b;
    };
    std::vector<Span> todo{{0, n - 1}};
    while (!todo.empty()) {
        const Span s = todo.back();
        todo.pop_back();
        // Neighbouring cells are both mapped already, and this is where the splitting ends.
        if (s.b - s.a < 2)
            continue;
        const int32_t mid = (s.a + s.b) / 2;
        map(mid);
        const auto a = static_cast<size_t>(s.a), b = static_cast<size_t>(s.b),
                   c = static_cast<size_t>(mid);
        // Not always one half: for cells 0 .. 5 the midpoint is 2 and t is 0.4.
        const double t = static_cast<double>(mid - s.a) / (s.b - s.a);
        const bool fits = ok[a] && ok[b] && ok[c] &&
                          std::fabs(xs[a] + t * (xs[b] - xs[a]) - xs[c]) <= tolerance &&
                          std::fabs(ys[a] + t * (ys[b] - ys[a]) - ys[c]) <= tolerance;
        if (fits) {
            // The midpoint's exact value is overwritten too, by one within the tolerance.
            for (int32_t i = s.a + 1; i < s.b; ++i) {
                const auto k = static_cast<size_t>(i);
                const double u = static_cast<double>(i - s.a) / (s.b - s.a);
                xs[k] = xs[a] + u * (xs[b] - xs[a]);
                ys[k] = ys[a] + u * (ys[b] - ys[a]);
                ok[k] = 1;
            }
        } else {
            todo.push_back({s.a, mid});
            todo.push_back({mid, s.b});
        }
    }
}

} // namespace kestrum::engine
