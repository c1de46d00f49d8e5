#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/strings.h"
#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Opt = std::optional<std::string>;

using kestrum_test::EnvGuard;
using kestrum_test::take;

TEST(NumberUtils, Rounding) {
    struct Case {
        double x;
        int nint;
        double anint;
    } cases[] = {
        {2.5, 3, 3.0},
        {-2.5, -3, -3.0},
        {2.49, 2, 2.0},
        {-0.4, 0, -0.0},
        {0.0, 0, 0.0},
        {1e12, 2147483647, 1e12},
        {-1e12, -2147483647 - 1, -1e12},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ksm_nint(c.x), c.nint) << c.x;
        EXPECT_EQ(ksm_anint(c.x), c.anint) << c.x;
    }
    EXPECT_TRUE(std::signbit(ksm_anint(-0.4)));
    EXPECT_EQ(ksm_nint(ksm_nanval()), 0);
    EXPECT_DOUBLE_EQ(ksm_exp10(3), 1000.0);
    EXPECT_DOUBLE_EQ(ksm_exp10(-2), 0.01);
}

// Page positions and script numbers become integers this way: beyond the range they stay at
// its ends instead of wrapping (or being undefined).
TEST(NumberUtils, TruncatesToInt32WithinTheRange) {
    const double inf = ksm_infval();
    const struct Case {
        double x;
        int32_t expected;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {2147483646.9, 2147483646},
        {2147483647.0, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {1e300, INT32_MAX},
        {inf, INT32_MAX},
        {-2147483647.9, -2147483647},
        {-2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {-inf, INT32_MIN},
        {ksm_nanval(), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ksm_trunc_int32(c.x), c.expected) << c.x;
}

TEST(NumberUtils, Formatting) {
    char buf[KSM_FLOAT_TEXT_SIZE];
    struct Case {
        double x;
        int n;
        const char *f3, *f2, *g;
    } cases[] = {
        {1.25, 1, "1.3", "1.3", "1"},
        {-1.25, 1, "-1.2", "-1.2", "-1"},
        {2.5, 3, "2.500", "2.5", "2.5"},
        {2.0, 3, "2.000", "2", "2"},
        {1234.5678, 2, "1234.57", "1234.57", "1.2E+03"},
        {7.0, 0, "7", "7", "7"},
        {100.0, 2, "100.00", "100", "1E+02"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(format_float3(buf, c.x, c.n), c.f3) << c.x;
        EXPECT_EQ(format_float2(buf, c.x, c.n), 0);
        EXPECT_STREQ(buf, c.f2) << c.x;
        EXPECT_STREQ(format_float2_G(buf, c.x, c.n), c.g) << c.x;
    }
    EXPECT_STREQ(format_float(buf, 0.1), "0.1");
    EXPECT_STREQ(format_float(buf, 1.0 / 3.0), "0.3333333333333");
    EXPECT_STREQ(format_float(buf, 1e20), "1E+20");
    // The largest value with many decimals still fits the documented buffer size.
    format_float3(buf, -1.7e308, 100);
    EXPECT_LT(strlen(buf), KSM_FLOAT_TEXT_SIZE);
    // Values too large to hold any decimal are printed as they are, never as infinity.
    char expect[KSM_FLOAT_TEXT_SIZE];
    snprintf(expect, sizeof expect, "%.100f", -1.7e308);
    EXPECT_STREQ(buf, expect);
    snprintf(expect, sizeof expect, "%.15f", 1e300);
    EXPECT_EQ(format_float2(buf, 1e300, 15), 0);
    EXPECT_EQ(std::string(buf), std::string(expect, strlen(expect) - 16));
    EXPECT_STREQ(format_float2_G(buf, 2.5e300, 13), "2.5E+300");
}

TEST(NumberUtils, SpecialValuesAndSums) {
    double nan = ksm_nanval();
    uint64_t bits;
    memcpy(&bits, &nan, sizeof bits);
    EXPECT_EQ(bits, 0x7ff8000000000000ULL);
    EXPECT_TRUE(std::isinf(ksm_infval()) && ksm_infval() > 0);
    EXPECT_EQ(KSS_float_isvalue(nan), 1);
    EXPECT_EQ(KSS_float_isvalue(-ksm_infval()), 1);
    EXPECT_EQ(KSS_float_isvalue(1.5), 0);
    EXPECT_EQ(byteorder(), 2);
    EXPECT_EQ(ksm_sumstring("AB\xff"), 65 + 66 + 255);
    EXPECT_EQ(ksm_sumstring(nullptr), 0);
}

TEST(NumberUtils, VaxFormats) {
    unsigned char i4[] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(convert_int(i4), 0x12345678);
    const unsigned char reversed[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(memcmp(i4, reversed, 4), 0);
    unsigned char neg[] = {0xfe, 0xff, 0xff, 0xff};
    EXPECT_EQ(convert_int(neg), -2);

    // F-floating: words stored low byte first, sign/exponent in the first word.
    struct F {
        unsigned char b[4];
        float v;
    } fs[] = {
        {{0x80, 0x40, 0x00, 0x00}, 1.0f},        {{0x80, 0xc0, 0x00, 0x00}, -1.0f},
        {{0x00, 0x41, 0x00, 0x00}, 2.0f},        {{0xc0, 0x40, 0x00, 0x00}, 1.5f},
        {{0x49, 0x41, 0xdb, 0x0f}, 3.14159274f}, {{0x00, 0x00, 0x12, 0x34}, 0.0f}, // exponent 0
    };
    for (const F &f : fs)
        EXPECT_FLOAT_EQ(convert_float(f.b), f.v) << f.v;

    struct D {
        unsigned char b[8];
        double d, g;
    } ds[] = {
        {{0x80, 0x40, 0, 0, 0, 0, 0, 0}, 1.0, 0.0},
        {{0x10, 0x40, 0, 0, 0, 0, 0, 0}, 0.0, 1.0},
        {{0x10, 0xc0, 0, 0, 0, 0, 0, 0}, 0.0, -1.0},
        {{0xc0, 0x40, 0, 0, 0, 0, 0, 0}, 1.5, 0.0},
        {{0x49, 0x41, 0xda, 0x0f, 0x21, 0xa2, 0xc0, 0x68}, 3.14159265358979, 0.0},
        {{0x29, 0x40, 0xfb, 0x21, 0x44, 0x54, 0x18, 0x2d}, 0.0, 3.14159265358979},
    };
    for (const D &d : ds) {
        if (d.d != 0.0)
            EXPECT_NEAR(convert_D_double(d.b), d.d, 1e-14);
        if (d.g != 0.0)
            EXPECT_NEAR(convert_G_double(d.b), d.g, 1e-14);
    }
    const unsigned char zero_exp[8] = {0x00, 0x00, 0xff, 0xff, 0, 0, 0, 0};
    EXPECT_EQ(convert_D_double(zero_exp), 0.0);
    EXPECT_EQ(convert_G_double(zero_exp), 0.0);
}

} // namespace
