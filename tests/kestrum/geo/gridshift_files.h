#pragma once
// Writers of small synthetic grid files for the datum-change tests: NTv2 grid-shift files (in
// the published layout, so that PROJ reads them too) with the library's ".ind" index, and the
// library's own coefficient grids. Everything is written little-endian.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kestrum_test {

struct Ntv2SubGrid {
    std::string name;   // up to 8 characters
    std::string parent; // "NONE" for a top-level sub-grid
    // Arc-seconds, longitudes positive west (E_LONG < W_LONG).
    double s_lat, n_lat, e_long, w_long, lat_inc, long_inc;
    // Shift of the node (row from the south, column from the east): latitude and longitude
    // shifts in arc-seconds (longitude positive west).
    std::function<void(int row, int col, float *dlat, float *dlon)> shift;

    int rows() const { return int((n_lat - s_lat) / lat_inc + 0.5) + 1; }
    int cols() const { return int((w_long - e_long) / long_inc + 0.5) + 1; }
};

class LeWriter {
  public:
    void bytes(const void *p, size_t n) {
        const auto *c = static_cast<const unsigned char *>(p);
        data.insert(data.end(), c, c + n);
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u32(static_cast<uint32_t>(bits));
        u32(static_cast<uint32_t>(bits >> 32));
    }
    void f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void text(const std::string &s, size_t width) {
        std::string t = s.substr(0, width);
        t.resize(width, ' ');
        bytes(t.data(), width);
    }
    void zeros(size_t n) { data.insert(data.end(), n, 0); }
    std::vector<unsigned char> data;
};

// The .gsb content and the .ind content of a file made of the given sub-grids.
inline void build_ntv2(const std::vector<Ntv2SubGrid> &grids, std::string *gsb, std::string *ind) {
    LeWriter g, x;
    auto rec_int = [&](const char *key, int v) {
        g.text(key, 8);
        g.u32(static_cast<uint32_t>(v));
        g.zeros(4);
    };
    auto rec_text = [&](const char *key, const std::string &v) {
        g.text(key, 8);
        g.text(v, 8);
    };
    auto rec_double = [&](const char *key, double v) {
        g.text(key, 8);
        g.f64(v);
    };
    rec_int("NUM_OREC", 11);
    rec_int("NUM_SREC", 11);
    rec_int("NUM_FILE", static_cast<int>(grids.size()));
    rec_text("GS_TYPE", "SECONDS");
    rec_text("VERSION", "NTv2.0");
    rec_text("SYSTEM_F", "TEST_F");
    rec_text("SYSTEM_T", "TEST_T");
    rec_double("MAJOR_F", 6378137.0);
    rec_double("MINOR_F", 6356752.314);
    rec_double("MAJOR_T", 6378137.0);
    rec_double("MINOR_T", 6356752.314);
    for (const Ntv2SubGrid &s : grids) {
        const int rows = s.rows(), cols = s.cols();
        rec_text("SUB_NAME", s.name);
        rec_text("PARENT", s.parent);
        rec_text("CREATED", "20260101");
        rec_text("UPDATED", "20260101");
        rec_double("S_LAT", s.s_lat);
        rec_double("N_LAT", s.n_lat);
        rec_double("E_LONG", s.e_long);
        rec_double("W_LONG", s.w_long);
        rec_double("LAT_INC", s.lat_inc);
        rec_double("LONG_INC", s.long_inc);
        rec_int("GS_COUNT", rows * cols);
        const auto first_record = static_cast<uint32_t>(g.data.size() / 16);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                float dlat = 0, dlon = 0;
                s.shift(r, c, &dlat, &dlon);
                g.f32(dlat);
                g.f32(dlon);
                g.f32(0.01f);
                g.f32(0.01f);
            }
        // Index record: name, parent, unused, first record, bounds, unused.
        std::string name = s.name.substr(0, 8), parent = s.parent.substr(0, 8);
        name.resize(8, ' ');
        parent.resize(8, ' ');
        x.bytes(name.data(), 8);
        x.zeros(1);
        x.bytes(parent.data(), 8);
        x.zeros(1);
        x.zeros(9);
        x.u32(first_record);
        x.zeros(4);
        for (double v : {s.s_lat, s.n_lat, s.e_long, s.w_long, s.lat_inc, s.long_inc})
            x.f64(v);
        x.zeros(77);
    }
    g.text("END", 8);
    g.zeros(8);
    gsb->assign(g.data.begin(), g.data.end());
    ind->assign(x.data.begin(), x.data.end());
}

// A coefficient grid: kind 0 (18 coefficients per cell) or 1 (8), cells of dx by dy radians
// from (xmin, ymin), coefficients given per cell.
inline std::string
build_coefficient_grid(int kind, double xmin, double ymin, double dx, double dy, int nx, int ny,
                       const std::function<void(int col, int row, double *k)> &coefficients) {
    LeWriter w;
    w.u32(static_cast<uint32_t>(kind));
    w.zeros(4);
    w.f64(xmin);
    w.f64(ymin);
    w.f64(dx);
    w.f64(dy);
    w.u32(static_cast<uint32_t>(nx));
    w.u32(static_cast<uint32_t>(ny));
    const int n = kind == 0 ? 18 : 8;
    for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c) {
            double k[18] = {};
            coefficients(c, r, k);
            for (int i = 0; i < n; ++i)
                w.f64(k[i]);
        }
    return std::string(w.data.begin(), w.data.end());
}

} // namespace kestrum_test
