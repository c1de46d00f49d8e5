// For each cell: every pair of window cells a, b with b = a + (vx, vy) is counted at the levels
// (q(a), q(b)); P is the counts over their sum, and the measure is taken over P's entries.

#include "texture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Writes each level pair found in a cell's window as one integer, sorts these codes and lets
// measure_of turn each run of equal codes into one probability. The codes live in a single vector
// that is cleared and refilled for every cell, so its memory is reused. measure_of needs them
// sorted and at least one present, and texture_measure sees to both.
double measure_of(int measure, const std::vector<int64_t> &codes, int greys) {
    const double total = static_cast<double>(codes.size());
    double result = 0;
    double mean = 0;
    if (measure == 12)
        for (int64_t c : codes)
            mean += static_cast<double>(c / greys) / total;
    // With 4 greys, the codes 5, 5, 7 form two runs: 5 is the pair (1, 1) with p = 2/3 and 7 is
    // (1, 3) with p = 1/3, so the contrast is 4/3.
    for (size_t k = 0; k < codes.size();) {
        size_t end = k;
        while (end < codes.size() && codes[end] == codes[k])
            ++end;
        const double p = static_cast<double>(end - k) / total;
        const double i = static_cast<double>(codes[k] / greys);
        const double j = static_cast<double>(codes[k] % greys);
        const double d = i - j;
        switch (measure) {
        case 0:
            result += d * d * p;
            break;
        case 1:
            result += std::fabs(d) * p;
            break;
        case 2:
            // A run holds at least one code, so p is above 0 and its logarithm finite.
            result -= p * std::log(p);
            break;
        case 3:
            result += p / (1 + d * d);
            break;
        case 4:
        case 5:
        case 6:
            // Pairs of equal levels add nothing here, as they would divide by zero.
            if (d != 0)
                result += p / std::pow(std::fabs(d), measure - 3);
            break;
        case 7:
            result = std::max(result, p);
            break;
        case 8:
            result += i * p;
            break;
        case 9:
        case 10:
        case 11:
            result += std::pow(d, measure - 8) * p;
            break;
        case 12:
            result += (i - mean) * (i - mean) * p;
            break;
        default:
            result += p * p;
            break;
        }
        k = end;
    }
    return measure == 12 ? std::sqrt(result) : result;
}

} // namespace

void texture_measure(const TextureSettings &s, const int32_t *levels, int64_t cells, int64_t lines,
                     float *out, void (*progress)(int64_t line, int64_t lines)) {
    // An even window reaches one cell further up and left than down and right: 4 gives 2 before
    // and 1 after.
    const int64_t before = s.window / 2, after = s.window - 1 - s.window / 2;
    std::vector<int64_t> codes;
    if (s.window <= 64)
        codes.reserve(static_cast<size_t>(s.window) * static_cast<size_t>(s.window));
    for (int64_t y = 0; y < lines; ++y) {
        const int64_t y0 = std::max<int64_t>(0, y - before), y1 = std::min(lines - 1, y + after);
        for (int64_t x = 0; x < cells; ++x) {
            const int64_t x0 = std::max<int64_t>(0, x - before);
            const int64_t x1 = std::min(cells - 1, x + after);
            codes.clear();
            for (int64_t ay = y0; ay <= y1; ++ay) {
                const int64_t by = ay + s.vy;
                // Both ends of a pair must lie in the window as clipped at the raster's edges.
                if (by < y0 || by > y1)
                    continue;
                for (int64_t ax = x0; ax <= x1; ++ax) {
                    const int64_t bx = ax + s.vx;
                    if (bx < x0 || bx > x1)
                        continue;
                    // Widened to 64 bits before multiplying. Levels 3 and 7 of 256 give 775, and
                    // 775 / 256 and 775 % 256 give them back.
                    codes.push_back(int64_t{levels[ay * cells + ax]} * s.greys +
                                    levels[by * cells + bx]);
                }
            }
            float &v = out[y * cells + x];
            // No pair fits, as with window 2 and vector (2, 2).
            if (codes.empty()) {
                v = 0;
                continue;
            }
            std::sort(codes.begin(), codes.end());
            v = static_cast<float>(measure_of(s.measure, codes, s.greys));
        }
        if (progress != nullptr)
            progress(y, lines);
    }
}
