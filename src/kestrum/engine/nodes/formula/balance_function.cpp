// The formula functions BALANCE and WBALANCE over the balancing statistics of a header.

#include "balance_function.h"

#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/rasterinfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kestrum::engine {

namespace {

// Reads a 5 by 5 grid of band statistics from specially named regions and uses it to stretch
// values according to their position. load_balance_quads must fill the grid first; it sets valid
// only when all 25 quads, an accepted version region and a usable raster size are present.
// balance_value then finds the four surrounding quads, interpolates a local minimum and maximum
// and scales the value between them, and wbalance_value blends that result with the input.
constexpr char kVersion[] = "Balance Wizard Version ";
constexpr char kQuad[] = "Balance Wizard Quad ";

// Accepts a name such as "Balance Wizard Version 30,[5,5]" on a region that also has a source
// dataset. The sizes of the prefixes include the terminating zero, hence the minus 1.
bool valid_version(const RegionInfo *r) {
    if (r->RegionName == nullptr || r->SourceDataset == nullptr ||
        std::strncmp(r->RegionName, kVersion, sizeof kVersion - 1) != 0)
        return false;
    int version = 0, rows = 0, columns = 0;
    return std::sscanf(r->RegionName + sizeof kVersion - 1, "%d,[%d,%d]", &version, &rows,
                       &columns) == 3 &&
           version == 30 && rows == 5 && columns == 5;
}

// The position of a cell between the quads' centres: the lower quad and the weight of the upper.
void between(double cell, double count, int &low, int &high, double &t) {
    // Quad centres fall on whole numbers of f. With 100 cells, cell 39.5 gives 1.5, so quads 1 and
    // 2 are weighted equally. Cell 99 gives 4.475, clamped to 4, where low and high are both 4 and
    // t is 0, so the border quads extend flat to the edge.
    double f = (cell + 0.5) * 5.0 / count - 0.5;
    f = std::clamp(f, 0.0, 4.0);
    low = static_cast<int>(std::floor(f));
    high = std::min(low + 1, 4);
    t = f - low;
}

double bilinear(const double (&q)[5][5], int r0, int r1, double ty, int c0, int c1, double tx) {
    const double top = (1 - tx) * q[r0][c0] + tx * q[r0][c1];
    const double bottom = (1 - tx) * q[r1][c0] + tx * q[r1][c1];
    return (1 - ty) * top + ty * bottom;
}

} // namespace

void load_balance_quads(const DatasetHeader *header, int32_t band, BalanceQuads *out) {
    *out = BalanceQuads{};
    if (header == nullptr || band < 0)
        return;
    const RasterInfo &ri = header->rasterinfo;
    // Version and quad regions may come in any order, so both are only judged after the whole list
    // has been read.
    bool version = false;
    bool seen[5][5] = {};
    for (const RegionInfo *r = ri.regions; r != nullptr; r = r->next) {
        if (valid_version(r)) {
            version = true;
            continue;
        }
        if (r->RegionName == nullptr || std::strncmp(r->RegionName, kQuad, sizeof kQuad - 1) != 0)
            continue;
        int row = -1, column = -1;
        char rest = 0;
        // The extra %c catches trailing text: "[1,2]x" converts three items and is skipped.
        if (std::sscanf(r->RegionName + sizeof kQuad - 1, "[%d,%d]%c", &row, &column, &rest) != 2 ||
            row < 0 || row > 4 || column < 0 || column > 4)
            continue;
        const Stats *s = r->stats;
        if (s == nullptr || s->NumberOfBands <= band || s->MinimumValue == nullptr ||
            s->MeanValue == nullptr || s->MaximumValue == nullptr)
            return; // a quad without the band's values: no statistics
        out->minimum[row][column] = s->MinimumValue[band];
        out->centre[row][column] = s->MeanValue[band];
        out->maximum[row][column] = s->MaximumValue[band];
        seen[row][column] = true;
    }
    for (auto &row : seen)
        for (bool quad : row)
            if (!quad)
                return;
    // Both sizes are divisors in between, so neither may be 0.
    if (!version || ri.NrOfCellsPerLine < 1 || ri.NrOfLines < 1)
        return;
    out->cells = ri.NrOfCellsPerLine;
    out->lines = ri.NrOfLines;
    out->valid = true;
}

double balance_value(const BalanceQuads *q, double v, double x, double y) {
    if (q == nullptr || !q->valid)
        return v;
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    double tx = 0, ty = 0;
    between(x, q->cells, c0, c1, tx);
    between(y, q->lines, r0, r1, ty);
    const double mn = bilinear(q->minimum, r0, r1, ty, c0, c1, tx);
    const double mx = bilinear(q->maximum, r0, r1, ty, c0, c1, tx);
    // The result is not clamped: with mn 50 and mx 150, a v of 100 gives 127.5 and a v of 200
    // gives 382.5. The mx > mn test also prevents a division by zero in a flat area.
    return mx > mn ? 255.0 * (v - mn) / (mx - mn) : v;
}

double wbalance_value(const BalanceQuads *q, double v, double x, double y, double w) {
    // A weight of 0 returns v and 1 the balanced value; v 100 balanced to 127.5 with w 0.25 gives
    // 106.875.
    return (1 - w) * v + w * balance_value(q, v, x, y);
}

} // namespace kestrum::engine
