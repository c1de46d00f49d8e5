// The printer filters' own encodings (the ESC printers' run-length planes, PCL's mode 2), case
// by case; their whole jobs are judged by the e2e tests
// with decoders of the printers' languages.
#include "hc_escprint.h"
#include "hc_pclsep.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace hc = kestrum::hc;

namespace {

std::vector<uint8_t> distinct(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + 1 - (i % 2));
    return v;
}

TEST(EscPlanes, RunLengthUnits) {
    const auto d200 = distinct(200);
    std::vector<uint8_t> long_literal{0x7f};
    long_literal.insert(long_literal.end(), d200.begin(), d200.begin() + 128);
    long_literal.push_back(71);
    long_literal.insert(long_literal.end(), d200.begin() + 128, d200.end());
    const struct {
        std::vector<uint8_t> plane, packed;
    } cases[] = {
        {{1, 2, 3}, {2, 1, 2, 3}},
        {{1, 1}, {0xff, 1}},
        {{5, 1, 1, 2}, {0, 5, 0xff, 1, 0, 2}},
        {std::vector<uint8_t>(129, 0xaa), {0x81, 0xaa, 0x00, 0xaa}},
        {std::vector<uint8_t>(130, 0xaa), {0x81, 0xaa, 0xff, 0xaa}},
        {std::vector<uint8_t>(256, 0), {0x81, 0, 0x81, 0}},
        {d200, long_literal},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> out(2 * c.plane.size() + 2);
        out.resize(hc::esc_compress_plane(c.plane.data(), c.plane.size(), out.data()));
        EXPECT_EQ(out, c.packed) << c.plane.size();
    }
}

TEST(PclPlanes, ModeTwoUnits) {
    const auto d200 = distinct(200);
    std::vector<uint8_t> long_literal{0x7f};
    long_literal.insert(long_literal.end(), d200.begin(), d200.begin() + 128);
    long_literal.push_back(71);
    long_literal.insert(long_literal.end(), d200.begin() + 128, d200.end());
    std::vector<uint8_t> run129(129, 0xaa);
    run129.push_back(3);
    const struct {
        std::vector<uint8_t> plane, packed;
    } cases[] = {
        {std::vector<uint8_t>(100, 0), {0x9d, 0}},
        // A pair starts a repeat run only with no literal pending or a third equal byte after it.
        {{1, 2, 2, 3}, {3, 1, 2, 2, 3}},
        {{1, 2, 2, 2, 3}, {0, 1, 0xfe, 2, 0, 3}},
        {{1, 1, 2}, {0xff, 1, 0, 2}},
        // The last two bytes never start a run; a run begun before covers them.
        {{1, 2, 3, 3}, {3, 1, 2, 3, 3}},
        {{5, 5, 5, 5}, {0xfd, 5}},
        {{7}, {0, 7}},
        {std::vector<uint8_t>(256, 9), {0x81, 9, 0x81, 9}},
        {std::vector<uint8_t>(130, 9), {0x81, 9, 0xff, 9}},
        {run129, {0x81, 0xaa, 1, 0xaa, 3}}, // the run's last byte opens the next literal
        {d200, long_literal},
        {{}, {}},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> out(c.plane.size() + c.plane.size() / 128 + 2);
        out.resize(hc::pcl_mode2(c.plane.data(), c.plane.size(), out.data()));
        EXPECT_EQ(out, c.packed) << c.plane.size();
    }
}

} // namespace
