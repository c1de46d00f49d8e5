#pragma once
// The formula functions BALANCE (value, cell, line) and WBALANCE (value, cell, line, weight):
// a value scaled between the minimum and maximum of its band that the balancing statistics of
// the layer's dataset (the 25 "Balance Wizard Quad" regions of its header) give at the cell,
// interpolated bilinearly between the quads' centres.

#include <cstdint>

struct DatasetHeader;

namespace kestrum::engine {

struct BalanceQuads {
    bool valid;          // the header holds statistics of the version the engine reads
    double cells, lines; // the dataset's cells per line and lines
    double minimum[5][5];
    double centre[5][5];
    double maximum[5][5];
};

// The quads of band `band` (from 0) of the header; without valid statistics `valid` is false.
void load_balance_quads(const DatasetHeader *header, int32_t band, BalanceQuads *out);
// 255 (v - mn) / (mx - mn) with the interpolated mn and mx when mx > mn, else v; v itself
// without valid statistics.
double balance_value(const BalanceQuads *quads, double v, double x, double y);
double wbalance_value(const BalanceQuads *quads, double v, double x, double y, double w);

} // namespace kestrum::engine
