// The window is square and centred: its side is 2 * (size / 2) + 1, so that every cell has its
// mirror image across the centre (an even size is taken as the next odd one). Statistics are the
// population mean and variance of the cells taken.

#include "speckle_filter.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace {

constexpr std::pair<int64_t, int64_t> kFourNeighbours[] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};

struct Cell {
    double value;
    double distance; // from the window's centre, in cells
};

void mean_variance(const std::vector<double> &v, double &mean, double &variance) {
    mean = 0;
    for (double x : v)
        mean += x;
    mean /= static_cast<double>(v.size());
    variance = 0;
    for (double x : v)
        variance += (x - mean) * (x - mean);
    variance /= static_cast<double>(v.size());
}

// Lee, J.-S. (1980), "Digital image enhancement and noise filtering by use of local statistics",
// IEEE Trans. PAMI 2(2), 165-168, multiplicative model z = x v with E[v] = 1 and noise
// coefficient of variation sigma_v: var_x = (var_z - mean_z^2 sigma_v^2) / (1 + sigma_v^2), and
// the minimum-mean-square estimate mean_z + k (z - mean_z) with k = var_x / var_z, kept in [0, 1].
// The parameter ("Lee Sigma") multiplies the coefficient of variation of single-look intensity
// speckle, which is 1: sigma_v = parameter.
double lee_estimate(double centre, const std::vector<double> &selected, double sigma_v) {
    double mean, variance;
    mean_variance(selected, mean, variance);
    if (variance <= 0)
        return mean;
    const double s2 = sigma_v * sigma_v;
    const double k = std::clamp((variance - mean * mean * s2) / ((1 + s2) * variance), 0.0, 1.0);
    return mean + k * (centre - mean);
}

// Frost, V.S., Stiles, J.A., Shanmugan, K.S., Holtzman, J.C. (1982), "A model for radar images and
// its application to adaptive digital filtering of multiplicative noise", IEEE Trans. PAMI 4(2),
// 157-166: a weighted mean with the exponential impulse response exp(-K C^2 |t|), C = std/mean
// of the window, |t| the distance from the centre and K the damping factor (the parameter).
double frost(const std::vector<Cell> &window, double damping) {
    std::vector<double> v(window.size());
    std::transform(window.begin(), window.end(), v.begin(), [](const Cell &c) { return c.value; });
    double mean, variance;
    mean_variance(v, mean, variance);
    if (mean == 0 || variance <= 0)
        return mean;
    const double c2 = variance / (mean * mean);
    double sum = 0, weights = 0;
    for (const Cell &c : window) {
        const double w = std::exp(-damping * c2 * c.distance);
        sum += w * c.value;
        weights += w;
    }
    return sum / weights;
}

// Lee, J.-S. (1983), "Digital image smoothing and the sigma filter", Computer Vision, Graphics and
// Image Processing 24, 255-269: the mean of the window cells inside z (1 -/+ n sigma_v), n the
// number of standard deviations (the parameter) and sigma_v = 1, single-look intensity's speckle.
// A cell with no more than K cells of its window in that range (itself among them) is an isolated
// spot: it becomes the mean of its four immediate neighbours (those that exist and are not null).
double sigma_filter(double centre, const std::vector<Cell> &window, double n, int64_t k,
                    const std::vector<double> &neighbours) {
    const double a = centre * (1 - n), b = centre * (1 + n);
    const double lo = std::min(a, b), hi = std::max(a, b);
    double sum = 0;
    int64_t count = 0;
    for (const Cell &c : window)
        if (c.value >= lo && c.value <= hi) {
            sum += c.value;
            ++count;
        }
    if (count <= k && !neighbours.empty()) {
        double total = 0;
        for (double v : neighbours)
            total += v;
        return total / static_cast<double>(neighbours.size());
    }
    return count > 0 ? sum / static_cast<double>(count) : centre;
}

} // namespace

bool speckle_filter_built(int filter) {
    return filter == Speckle_Frost || filter == Speckle_Lee || filter == Speckle_KNearestLee ||
           filter == Speckle_SymmetricNearestLee || filter == Speckle_Sigma;
}

int64_t speckle_knn_count(int64_t n) {
    return (2 * n + 2) / 3;
}

int64_t speckle_sigma_threshold(int size) {
    return std::max<int64_t>(std::max(size, 1) / 2, 1);
}

void speckle_filter(int filter, int size, double parameter, const double *values,
                    const unsigned char *is_null, int64_t cells, int64_t lines, double *out,
                    void (*progress)(int64_t line, int64_t lines)) {
    const int64_t half = std::max(size, 1) / 2;
    std::vector<Cell> window;
    std::vector<double> selected;
    std::vector<size_t> order;
    const int64_t sigma_k = speckle_sigma_threshold(size);
    auto valid = [&](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < cells && y < lines && !is_null[y * cells + x];
    };
    for (int64_t y = 0; y < lines; ++y) {
        for (int64_t x = 0; x < cells; ++x) {
            const int64_t at = y * cells + x;
            if (is_null[at])
                continue;
            const double centre = values[at];
            window.clear();
            selected.clear();
            switch (filter) {
            case Speckle_Frost:
            case Speckle_Sigma:
                for (int64_t dy = -half; dy <= half; ++dy)
                    for (int64_t dx = -half; dx <= half; ++dx)
                        if (valid(x + dx, y + dy))
                            window.push_back({values[(y + dy) * cells + x + dx],
                                              std::sqrt(static_cast<double>(dx * dx + dy * dy))});
                if (filter == Speckle_Frost) {
                    out[at] = frost(window, parameter);
                    break;
                }
                for (const auto &[dx, dy] : kFourNeighbours)
                    if (valid(x + dx, y + dy))
                        selected.push_back(values[(y + dy) * cells + x + dx]);
                out[at] = sigma_filter(centre, window, parameter, sigma_k, selected);
                break;
            case Speckle_Lee:
                for (int64_t dy = -half; dy <= half; ++dy)
                    for (int64_t dx = -half; dx <= half; ++dx)
                        if (valid(x + dx, y + dy))
                            selected.push_back(values[(y + dy) * cells + x + dx]);
                out[at] = lee_estimate(centre, selected, parameter);
                break;
            case Speckle_KNearestLee: {
                // Davis, L.S., Rosenfeld, A. (1978), "Noise cleaning by iterated local averaging",
                // IEEE Trans. SMC 8(9), 705-710: the centre and the K neighbours closest to it in
                // value (K = two thirds of the neighbours, 6 of 8 in a 3 x 3 window; equal
                // distances in scan order), whose statistics feed Lee's estimate.
                for (int64_t dy = -half; dy <= half; ++dy)
                    for (int64_t dx = -half; dx <= half; ++dx)
                        if ((dx != 0 || dy != 0) && valid(x + dx, y + dy))
                            window.push_back({values[(y + dy) * cells + x + dx], 0});
                order.resize(window.size());
                std::iota(order.begin(), order.end(), size_t{0});
                std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                    return std::fabs(window[a].value - centre) <
                           std::fabs(window[b].value - centre);
                });
                const auto k = static_cast<size_t>(speckle_knn_count(int64_t(window.size())));
                selected.push_back(centre);
                for (size_t i = 0; i < k; ++i)
                    selected.push_back(window[order[i]].value);
                out[at] = lee_estimate(centre, selected, parameter);
                break;
            }
            case Speckle_SymmetricNearestLee:
                // Harwood, D., Subbarao, M., Hakalahti, H., Davis, L.S. (1987), "A new class of
                // edge-preserving smoothing filters", Pattern Recognition Letters 6, 155-162: of
                // each pair of cells mirrored across the centre, the one closer to the centre in
                // value (the first in scan order when equal; the one that exists when the other is
                // outside or null), and the centre; their statistics feed Lee's estimate.
                selected.push_back(centre);
                for (int64_t dy = -half; dy <= 0; ++dy)
                    for (int64_t dx = -half; dx <= half; ++dx) {
                        if (dy == 0 && dx >= 0)
                            break;
                        const bool a = valid(x + dx, y + dy), b = valid(x - dx, y - dy);
                        const double va = a ? values[(y + dy) * cells + x + dx] : 0;
                        const double vb = b ? values[(y - dy) * cells + x - dx] : 0;
                        if (a && b)
                            selected.push_back(
                                std::fabs(vb - centre) < std::fabs(va - centre) ? vb : va);
                        else if (a)
                            selected.push_back(va);
                        else if (b)
                            selected.push_back(vb);
                    }
                out[at] = lee_estimate(centre, selected, parameter);
                break;
            default:
                out[at] = centre;
                break;
            }
        }
        if (progress)
            progress(y, lines);
    }
}
