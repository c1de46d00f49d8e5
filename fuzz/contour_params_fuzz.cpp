// The contour link's parameter string and its level choice over ranges the fuzzer chooses: no
// division by zero, never more than 1000 levels, and a small grid of those ranges contoured.
#include "contour.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Counting : public contour::Output {
  public:
    bool begin_level(int, double, int pen, double, const uint16_t *) override {
        if (pen < 0 || pen > 21)
            __builtin_trap();
        return true;
    }
    bool start_line(double x, double y) override { return check(x, y); }
    bool add_point(double x, double y) override { return check(x, y); }
    bool end_line() override { return true; }
    bool label(double x, double y, int, double) override { return check(x, y); }
    bool check(double x, double y) const {
        if (!(x >= 0 && x <= 7 && y >= 0 && y <= 5))
            __builtin_trap();
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 16)
        return 0;
    double zmin, zmax;
    std::memcpy(&zmin, data, 8);
    std::memcpy(&zmax, data + 8, 8);
    const std::string spec(reinterpret_cast<const char *>(data + 16), size - 16);
    contour::Params p;
    std::string message;
    if (!contour::parse_params(spec.c_str(), size % 2 ? "0xff8000" : nullptr, &p, &message))
        return 0;
    if (p.text_size < 2 || p.text_size > 128 || p.second_style < 0 || p.second_style > 21 ||
        p.primary_nth < 1 || p.label_nth < 1)
        __builtin_trap();
    contour::Levels levels;
    if (!std::isfinite(zmin) || !std::isfinite(zmax))
        return 0;
    if (!contour::choose_levels(zmin, zmax, p, &levels, &message))
        return 0;
    if (levels.count < 1 || levels.count > contour::kMaxLevels || !(levels.step >= 1e-10))
        __builtin_trap();
    // A grid of 8 x 6 cells over the range, one cell null.
    std::vector<double> v(48);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = zmin + (zmax - zmin) * static_cast<double>((i * 7919) % 48) / 47.0;
    v[size % 48] = contour::kNull;
    contour::Grid g{8, 6, v.data()};
    Counting out;
    contour::Drawer drawer(p, 0.1, &out);
    contour::contour_grid(g, levels, zmin, zmax, &drawer, levels.count, {}, &message);
    drawer.write_labels();
    return 0;
}
