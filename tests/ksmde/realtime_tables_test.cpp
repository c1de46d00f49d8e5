// Real-time colour tables: the brightness of normals under a light against the angle between
// them computed here from vectors, and the map from values made with a transform's saved copy to
// the values the edited transform gives.

#include "ksmde/realtime.h"

#include "kestrum/records/transform.h"
#include "transform_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using kestrum_test::linear_transform;
using kestrum_test::TransformPtr;

constexpr double kPi = 3.14159265358979323846;

// The unit vector of an azimuth (counter-clockwise from east) and an elevation.
void unit(double azimuth, double elevation, double v[3]) {
    v[0] = std::cos(elevation) * std::cos(azimuth);
    v[1] = std::cos(elevation) * std::sin(azimuth);
    v[2] = std::sin(elevation);
}

TEST(RealtimeTables, ShadeTableIsTheCosineBetweenNormalAndLight) {
    std::vector<uint8_t> table(65536);
    // Light from straight above: flat ground (e = 255) is 255, vertical faces (e = 0) are 0.
    KSMrt_light above{0.0, kPi / 2};
    ASSERT_EQ(get_realtime_colors16(table.data(), &above), 0);
    for (int a = 0; a < 256; ++a) {
        EXPECT_EQ(table[255 * 256 + a], 255) << a;
        EXPECT_EQ(table[a], 0) << a;
    }
    // A low light from the north-west, against the angle computed from unit vectors here: the
    // table's light is quantised to its own indices, so compare at those.
    const KSMrt_light light{2.4, 0.5};
    ASSERT_EQ(get_realtime_colors16(table.data(), &light), 0);
    const int la = static_cast<int>(light.azimuth / (2 * kPi) * 255);
    const int le = static_cast<int>(light.elevation / (kPi / 2) * 255);
    double l[3];
    unit(la * 2 * kPi / 255, le * kPi / 2 / 255, l);
    int exact = 0;
    for (int e = 0; e < 256; e += 5)
        for (int a = 0; a < 256; a += 3) {
            double n[3];
            unit(a * 2 * kPi / 255, e * kPi / 2 / 255, n);
            const double dot = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
            const int expected = dot > 0 ? static_cast<int>(dot * 255) : 0;
            const int got = table[e * 256 + a];
            ASSERT_LE(std::abs(got - expected), 1) << e << " " << a;
            exact += got == expected;
        }
    EXPECT_GT(exact, 52 * 86 * 9 / 10);
    // The normal pointing at the light is 255; one opposite and one at a right angle are 0.
    EXPECT_GE(table[le * 256 + la], 254);
    EXPECT_EQ(table[0 * 256 + (la + 128) % 256], 0); // horizontal, facing away
}

TEST(RealtimeTables, EightBitShadeTableAndItsHelpers) {
    double n[3];
    get_realtime_normal(n, 7 * 32); // elevation index 7: pi / 2, straight up
    EXPECT_NEAR(n[2], 1.0, 1e-6);
    const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1}, east[3] = {1, 0, 0};
    EXPECT_EQ(get_realtime_shade(up, up), 65535);
    EXPECT_EQ(get_realtime_shade(up, down), 0);
    EXPECT_EQ(get_realtime_shade(up, east), 0);
    const double half[3] = {0.5, 0, std::sqrt(0.75)};
    EXPECT_EQ(get_realtime_shade(half, east), 32767);

    uint8_t table[256];
    const KSMrt_light above{0.0, kPi / 2};
    get_realtime_colors(table, &above);
    for (int c = 0; c < 32; ++c) {
        EXPECT_EQ(table[c], 0) << c;            // horizontal normals
        EXPECT_GE(table[7 * 32 + c], 254) << c; // vertical normals
    }
    // Elevation index 4 (4 pi / 14): sin of it under the overhead light.
    const int expected = static_cast<int>(std::sin(4 * kPi / 14) * 255);
    EXPECT_LE(std::abs(table[4 * 32 + 5] - expected), 1);
}

// A transform with its saved copy (the copy owned by it).
Transform *with_copy(Transform *t, Transform *copy) {
    t->realtime_copy = copy;
    return t;
}

std::vector<uint8_t> map_of(Transform *t, std::vector<uint8_t> previous = {}) {
    uint8_t in[256];
    for (int i = 0; i < 256; ++i)
        in[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> out = previous.empty() ? std::vector<uint8_t>(256, 7) : previous;
    get_realtrans_colors(out.data(), in, t, 0);
    return out;
}

std::vector<uint8_t> inverted() {
    std::vector<uint8_t> v(256);
    for (int i = 0; i < 256; ++i)
        v[i] = static_cast<uint8_t>(255 - i);
    return v;
}

std::vector<uint8_t> identity() {
    std::vector<uint8_t> v(256);
    for (int i = 0; i < 256; ++i)
        v[i] = static_cast<uint8_t>(i);
    return v;
}

Transform *straight() {
    return linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255);
}
Transform *reversed() {
    return linear_transform({{0, 1}, {1, 0}}, 0, 255, 0, 255);
}

TEST(RealtimeTables, RealtimeMapUndoesTheSavedTransformAndAppliesTheEditedOne) {
    EXPECT_EQ(map_of(nullptr), identity());
    {
        TransformPtr t(with_copy(reversed(), reversed())); // unchanged since the tiles
        EXPECT_EQ(map_of(t), identity());
    }
    {
        TransformPtr t(reversed()); // no copy: only the edited transform
        EXPECT_EQ(map_of(t), inverted());
    }
    {
        TransformPtr t(with_copy(reversed(), straight())); // inverted since the tiles
        EXPECT_EQ(map_of(t), inverted());
    }
    {
        TransformPtr t(with_copy(straight(), reversed())); // the inversion undone
        EXPECT_EQ(map_of(t), inverted());
    }
    {
        // Stored bounds do not matter: the shape is taken over the byte range, and they are put
        // back afterwards.
        TransformPtr t(linear_transform({{0, 1}, {1, 0}}, 10, 90, 20, 30));
        EXPECT_EQ(map_of(t), inverted());
        EXPECT_EQ(t->MinimumInputValue, 10);
        EXPECT_EQ(t->MaximumOutputValue, 30);
    }
    {
        // Saved half-range stretch (v -> 2v up to 127), edited to straight: U takes 2v back to v.
        TransformPtr t(
            with_copy(straight(), linear_transform({{0, 0}, {0.5, 1}, {1, 1}}, 0, 255, 0, 255)));
        const std::vector<uint8_t> m = map_of(t);
        EXPECT_EQ(m[0], 0);
        EXPECT_NEAR(m[100], 50, 1);
        EXPECT_NEAR(m[254], 127, 1);
    }
    {
        // Saved stretch, edited to inverted: undone first, then inverted (255 - v / 2).
        TransformPtr t(
            with_copy(reversed(), linear_transform({{0, 0}, {0.5, 1}, {1, 1}}, 0, 255, 0, 255)));
        const std::vector<uint8_t> m = map_of(t);
        EXPECT_NEAR(m[100], 205, 1);
        EXPECT_NEAR(m[200], 155, 1);
    }
}

TEST(RealtimeTables, RealtimeMapSpecialTypes) {
    {
        // Both histogram-only, with different bounds: no table either way.
        Transform *saved = nullptr, *now = nullptr;
        df_transform(&saved, Transform_HistogramOnly);
        df_transform(&now, Transform_HistogramOnly);
        now->MaximumInputValue = 100;
        TransformPtr t(with_copy(now, saved));
        EXPECT_EQ(map_of(t), identity());
    }
    {
        // A saved copy of type Null has no inverse: the map keeps what it held.
        Transform *saved = nullptr;
        df_transform(&saved, Transform_Null);
        TransformPtr t(with_copy(reversed(), saved));
        const std::vector<uint8_t> previous(256, 42);
        EXPECT_EQ(map_of(t, previous), previous);
    }
    {
        // An edited transform of type Null has no table: the saved one is only undone.
        Transform *now = nullptr;
        df_transform(&now, Transform_Null);
        TransformPtr t(with_copy(now, reversed()));
        EXPECT_EQ(map_of(t), inverted());
    }
    {
        // Colours: the look-up table's colours in the inverted order.
        TransformPtr t(reversed());
        uint32_t in[256], out[256];
        for (uint32_t i = 0; i < 256; ++i)
            in[i] = i * 0x010203u;
        get_realtrans_colors(out, in, t, 1);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out[i], in[255 - i]) << i;
    }
}

TEST(RealtimeTables, TransformsDifferInBoundsTypeOrDefinition) {
    struct Edit {
        const char *what;
        void (*apply)(Transform *);
        int differs;
    };
    const Edit edits[] = {
        {"nothing", [](Transform *) {}, 0},
        {"a point moved", [](Transform *t) { transform_lineardef(t)->Points[1].y = 0.5; }, 1},
        {"a point added",
         [](Transform *t) {
             LinearDef *d = transform_lineardef(t);
             d->NumberOfPoints = 1; // fewer points compared
         },
         1},
        {"input bound", [](Transform *t) { t->MinimumInputValue = 1; }, 1},
        {"output bound", [](Transform *t) { t->MaximumOutputValue = 254; }, 1},
        {"NaN bounds on both sides count as equal",
         [](Transform *t) { t->MaximumInputValue = std::nan(""); }, 0},
        {"type", [](Transform *t) { df_transform_noalloc(t, Transform_Exponential, 1, 1, 1); }, 1},
    };
    for (const Edit &e : edits) {
        TransformPtr t(straight());
        TransformPtr saved(straight());
        if (std::string(e.what).rfind("NaN", 0) == 0)
            saved->MaximumInputValue = std::nan("");
        e.apply(t);
        EXPECT_EQ(KSMrt_transforms_differ(t, saved), e.differs) << e.what;
    }
    TransformPtr a(kestrum_test::curve_transform(Transform_Exponential, 0.1, 2, 3, 0, 255));
    TransformPtr b(kestrum_test::curve_transform(Transform_Exponential, 0.1, 2, 3, 0, 255));
    EXPECT_EQ(KSMrt_transforms_differ(a, b), 0);
    transform_expdef(b)->CScaled = 4;
    EXPECT_EQ(KSMrt_transforms_differ(a, b), 1);
}

} // namespace
