// Palette generation for paletted TIFF output by median cut (Heckbert): the colour cube of the
// output's statistics (32 x 32 x 32 cells of the top five bits of red, green and blue) is cut
// into boxes at medians of the pixel counts, each box gives one colour, and every occupied cube
// cell is mapped to its nearest colour, searched among the candidates of its 4 x 4 x 4 colour
// cell.

#include "arcinfo_hdr.h"

#include "kestrum/engine/translator.h"
#include "kestrum/records/transform.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 32;

struct Box {
    int lo[3], hi[3];
    int64_t pixels;
};

uint32_t &cell(RasterRGBStats *s, int r, int g, int b) {
    return s->cube[r * 1024 + g * 32 + b];
}

int clamp_index(double value) {
    const double v = std::trunc(value + 0.5);
    if (!(v >= 0))
        return 0;
    const int i = v > 255 ? 255 : static_cast<int>(v);
    return i >> 3;
}

// Pixels of the box at each index of a channel.
std::array<int64_t, kSide> counts_along(RasterRGBStats *s, const Box &b, int channel) {
    std::array<int64_t, kSide> counts{};
    int i[3];
    for (i[0] = b.lo[0]; i[0] <= b.hi[0]; ++i[0])
        for (i[1] = b.lo[1]; i[1] <= b.hi[1]; ++i[1])
            for (i[2] = b.lo[2]; i[2] <= b.hi[2]; ++i[2])
                counts[size_t(i[channel])] += cell(s, i[0], i[1], i[2]);
    return counts;
}

// The smallest ranges that still hold every non-empty cube cell of the box.
void shrink(RasterRGBStats *s, Box *b) {
    int lo[3] = {kSide, kSide, kSide}, hi[3] = {-1, -1, -1};
    int i[3];
    for (i[0] = b->lo[0]; i[0] <= b->hi[0]; ++i[0])
        for (i[1] = b->lo[1]; i[1] <= b->hi[1]; ++i[1])
            for (i[2] = b->lo[2]; i[2] <= b->hi[2]; ++i[2])
                if (cell(s, i[0], i[1], i[2]) != 0)
                    for (int c = 0; c < 3; ++c) {
                        lo[c] = std::min(lo[c], i[c]);
                        hi[c] = std::max(hi[c], i[c]);
                    }
    if (hi[0] < 0)
        return; // an empty box keeps its ranges
    for (int c = 0; c < 3; ++c) {
        b->lo[c] = lo[c];
        b->hi[c] = hi[c];
    }
}

bool splittable(const Box &b) {
    return b.hi[0] > b.lo[0] || b.hi[1] > b.lo[1] || b.hi[2] > b.lo[2];
}

int distance2(int r0, int g0, int b0, int r1, int g1, int b1) {
    return (r0 - r1) * (r0 - r1) + (g0 - g1) * (g0 - g1) + (b0 - b1) * (b0 - b1);
}

struct Candidate {
    int index;
    int key;
};

// The candidates of the colour cell whose corner is (R, G, B), sorted by key.
std::vector<Candidate> candidates(const std::vector<std::array<int, 3>> &palette, int R, int G,
                                  int B) {
    const int corner[3] = {R, G, B};
    std::vector<Candidate> list;
    int bound = INT_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        const auto &p = palette[i];
        bool inside = true;
        for (int c = 0; c < 3; ++c)
            inside = inside && p[size_t(c)] >= corner[c] && p[size_t(c)] <= corner[c] + 63;
        if (!inside)
            continue;
        list.push_back({int(i), 0});
        int far = 0;
        for (int c = 0; c < 3; ++c) {
            int t = p[size_t(c)] - corner[c];
            if (t < 32)
                t = 63 - t;
            far += t * t;
        }
        bound = std::min(bound, far);
    }
    for (size_t i = 0; i < palette.size(); ++i) {
        const auto &p = palette[i];
        bool inside = true;
        int d = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = p[size_t(c)];
            if (v < corner[c]) {
                d += (corner[c] - v) * (corner[c] - v);
                inside = false;
            } else if (v > corner[c] + 63) {
                d += (v - corner[c] - 63) * (v - corner[c] - 63);
                inside = false;
            }
        }
        if (!inside && d < bound)
            list.push_back({int(i), d});
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Candidate &a, const Candidate &b) { return a.key < b.key; });
    return list;
}

} // namespace

extern "C" int ksm_raster_geotiff_gen_cmaps(int colours, DatasetHeader *, uint16_t *red,
                                            uint16_t *green, uint16_t *blue, RasterRGBStats *s) {
    if (s == nullptr || colours <= 0 || s->red == nullptr || s->green == nullptr ||
        s->blue == nullptr)
        return 0;
    const Histogram *channel[3] = {s->red, s->green, s->blue};
    std::vector<Box> used; // used[0] is the head of the list
    used.reserve(size_t(colours));
    Box first{};
    for (int c = 0; c < 3; ++c) {
        first.lo[c] = clamp_index(channel[c]->MinimumValue);
        first.hi[c] = std::max(first.lo[c], clamp_index(channel[c]->MaximumValue));
    }
    first.pixels = s->red->NrOfCells;
    used.push_back(first);
    while (int(used.size()) < colours) {
        int best = -1;
        for (size_t i = 0; i < used.size(); ++i)
            if (splittable(used[i]) && (best < 0 || used[i].pixels > used[size_t(best)].pixels))
                best = int(i);
        if (best < 0)
            break;
        Box &b = used[size_t(best)];
        const int span[3] = {b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]};
        int channel_cut = 0;
        if (span[0] < span[1] || span[0] < span[2])
            channel_cut = span[1] < span[2] ? 2 : 1;
        const std::array<int64_t, kSide> counts = counts_along(s, b, channel_cut);
        int64_t total = 0;
        for (int k = b.lo[channel_cut]; k <= b.hi[channel_cut]; ++k)
            total += counts[size_t(k)];
        const int64_t half = b.pixels / 2;
        int k = b.lo[channel_cut];
        int64_t sum = 0;
        for (; k <= b.hi[channel_cut]; ++k) {
            sum += counts[size_t(k)];
            if (sum >= half)
                break;
        }
        if (k == b.lo[channel_cut])
            k = b.lo[channel_cut] + 1;
        int64_t below = 0;
        for (int j = b.lo[channel_cut]; j < k && j <= b.hi[channel_cut]; ++j)
            below += counts[size_t(j)];
        Box low = b;
        low.hi[channel_cut] = k - 1;
        low.pixels = below;
        b.lo[channel_cut] = k;
        b.pixels = total - below;
        shrink(s, &b);
        shrink(s, &low);
        used.insert(used.begin(), low);
    }
    // Colours are searched at the low corners of the cube's cells (a cell of index k holds the
    // values 8k to 8k + 7) and written at their centres, half a cell higher: the corner would
    // darken every colour by that much.
    std::vector<std::array<int, 3>> palette;
    for (size_t i = 0; i < used.size(); ++i) {
        std::array<int, 3> p{};
        for (int c = 0; c < 3; ++c)
            p[size_t(c)] = (used[i].lo[c] + used[i].hi[c]) * 8 / 2;
        red[i] = uint16_t(p[0] + 4);
        green[i] = uint16_t(p[1] + 4);
        blue[i] = uint16_t(p[2] + 4);
        palette.push_back(p);
    }
    std::vector<std::vector<Candidate>> cells(64);
    std::vector<bool> built(64, false);
    for (int r = 0; r < kSide; ++r)
        for (int g = 0; g < kSide; ++g)
            for (int b = 0; b < kSide; ++b) {
                uint32_t &entry = cell(s, r, g, b);
                if (entry == 0) {
                    entry = UINT32_MAX;
                    continue;
                }
                const size_t which = size_t((r >> 3) * 16 + (g >> 3) * 4 + (b >> 3));
                if (!built[which]) {
                    cells[which] = candidates(palette, (r >> 3) * 64, (g >> 3) * 64, (b >> 3) * 64);
                    built[which] = true;
                }
                int best = -1, best_distance = INT_MAX;
                for (const Candidate &c : cells[which]) {
                    if (c.key >= best_distance)
                        break;
                    const auto &p = palette[size_t(c.index)];
                    const int d = distance2(r * 8, g * 8, b * 8, p[0], p[1], p[2]);
                    if (d < best_distance) {
                        best_distance = d;
                        best = c.index;
                    }
                }
                entry = best < 0 ? UINT32_MAX : uint32_t(best);
            }
    return 0;
}
