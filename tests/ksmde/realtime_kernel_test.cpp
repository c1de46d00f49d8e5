// The real-time kernel: each family of kind masks makes its pixel from the kept values through
// the bin's maps, surfaces stack bottom first with their transparency, runs outside the table
// show the background and pass over the bytes their bits announce.

#include "ksmde/driver.h"
#include "ksmde/realtime.h"

#include "kestrum/records/algorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// One surface's kept values: runs and their bytes.
struct Kept {
    std::vector<KSMroam_run> runs;
    std::vector<uint8_t> values;
    // A run of n pixels with the same bytes each.
    Kept &run(uint32_t mask, uint32_t n, std::vector<uint8_t> bytes = {}) {
        runs.push_back({mask, n});
        for (uint32_t i = 0; i < n; ++i)
            values.insert(values.end(), bytes.begin(), bytes.end());
        return *this;
    }
};

// A window whose algorithm has the given surfaces (top first), each with its bin and kept values.
struct Window {
    KSMroam_info rinfo{};
    Algorithm alg{};
    std::vector<std::unique_ptr<Surface>> surfaces;
    std::vector<KSMrt_rtbin> bins;
    std::vector<KSMroam_surface_pixels> pairs;
    std::vector<Kept> kept;
    KSMroam_input_image input{};
    KSMroam_tile tile{};
    KSMrt_rtbins rt{};

    explicit Window(std::vector<double> transparencies) {
        for (size_t i = 0; i < transparencies.size(); ++i) {
            surfaces.push_back(std::make_unique<Surface>());
            Surface *s = surfaces.back().get();
            s->Transparency = transparencies[i];
            s->buffer_id = static_cast<int32_t>(i + 1);
            if (i > 0) {
                surfaces[i - 1]->next = s;
                s->previous = surfaces[i - 1].get();
            }
            KSMrt_rtbin bin{};
            bin.buffer_id = s->buffer_id;
            bins.push_back(bin);
        }
        alg.surfaces = surfaces.empty() ? nullptr : surfaces[0].get();
        rinfo.alg = &alg;
        kept.resize(surfaces.size());
    }
    ~Window() {
        free(rt.composite);
        free(rt.surface);
    }
    // Runs the kernel over the kept values; a surface without runs gets no pair content.
    const uint32_t *draw(int r = 1, int g = 2, int b = 3) {
        pairs.clear();
        for (Kept &k : kept) {
            if (k.runs.empty()) {
                pairs.push_back({nullptr, nullptr});
                continue;
            }
            if (k.runs.back().mask != 0 || k.runs.back().count != 0)
                k.runs.push_back({0, 0});
            k.values.resize(k.values.size() + 16); // never empty
            pairs.push_back({k.runs.data(), k.values.data()});
        }
        input.surfaces = pairs.data();
        input.surface_count = static_cast<int32_t>(pairs.size());
        tile.input = &input;
        rt.bins = bins.data();
        rt.count = static_cast<uint32_t>(bins.size());
        EXPECT_EQ(KSMrt_do_xform(&rinfo, nullptr, &rt, &tile, r, g, b), 0);
        return rt.composite;
    }
};

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

const uint32_t kBg = rgb(1, 2, 3);

// Maps for a bin kind: value map v -> 255 - v, shaded map code -> low byte of code + 1.
struct Maps {
    uint8_t inverted[256];
    std::vector<uint8_t> shaded = std::vector<uint8_t>(65536);
    Maps() {
        for (int i = 0; i < 256; ++i)
            inverted[i] = static_cast<uint8_t>(255 - i);
        for (int i = 0; i < 65536; ++i)
            shaded[i] = static_cast<uint8_t>(i + 1);
    }
    void into(KSMrt_kind_maps &m) {
        m.kernel = inverted;
        m.shaded = shaded.data();
    }
};

TEST(RealtimeKernel, PlainRedGreenBlueWithIdentityMapsKeepTheBytes) {
    Window w({0.0});
    Kept &k = w.kept[0];
    k.runs.push_back({RT_RED | RT_GREEN | RT_BLUE, ROAM_TILE_PIXELS});
    for (int i = 0; i < ROAM_TILE_PIXELS; ++i)
        k.values.insert(k.values.end(), {uint8_t(i), uint8_t(i >> 4), uint8_t(i * 7)});
    const uint32_t *a = w.draw();
    for (int i = 0; i < ROAM_TILE_PIXELS; ++i)
        ASSERT_EQ(a[i], rgb(i & 255, (i >> 4) & 255, (i * 7) & 255)) << i;
}

// One pixel of each case on an opaque surface whose kinds all have the maps of `Maps` when
// `mapped` is set, none otherwise (identities; a shaded code shows its elevation index).
struct Case {
    const char *what;
    uint32_t mask;
    std::vector<uint8_t> bytes;
    uint32_t pixel;
    bool mapped = false;
};

TEST(RealtimeKernel, FamiliesMakeTheirPixels) {
    const Case cases[] = {
        {"red only", RT_RED, {7}, rgb(7, 0, 0)},
        {"green and blue", RT_GREEN | RT_BLUE, {7, 9}, rgb(0, 7, 9)},
        {"blue through its map", RT_BLUE, {7}, rgb(0, 0, 248), true},
        {"shaded green through its shaded map", RT_GREEN_SHADED, {1, 9}, rgb(0, 10, 0), true},
        {"rgb all 0 with intensity",
         RT_RED | RT_GREEN | RT_BLUE | RT_INTENSITY,
         {0, 0, 0, 200},
         rgb(200, 200, 200)},
        {"red and green 0 with intensity",
         RT_RED | RT_GREEN | RT_INTENSITY,
         {0, 0, 200},
         rgb(200, 200, 0)},
        {"rgb scaled to intensity",
         RT_RED | RT_GREEN | RT_BLUE | RT_INTENSITY,
         {100, 50, 25, 200},
         rgb(200, 100, 50)},
        {"red and blue scaled, integer division",
         RT_RED | RT_BLUE | RT_INTENSITY,
         {3, 2, 100},
         rgb(100, 0, 66)},
        {"rgb with height in intensity's place",
         RT_RED | RT_GREEN | RT_BLUE | RT_HEIGHT,
         {100, 50, 25, 200},
         rgb(200, 100, 50)},
        {"red plain, intensity plain: red map at intensity",
         RT_RED | RT_INTENSITY,
         {7, 40},
         rgb(215, 0, 0),
         true},
        {"green plain, height plain: green map at height",
         RT_GREEN | RT_HEIGHT,
         {7, 40},
         rgb(0, 215, 0),
         true},
        {"red 0, shaded intensity", RT_RED | RT_INTENSITY_SHADED, {0, 99, 0}, rgb(99, 99, 99)},
        {"red above 0, shaded intensity", RT_RED | RT_INTENSITY_SHADED, {5, 99, 0}, rgb(99, 0, 0)},
        {"shaded blue above 0, plain intensity",
         RT_BLUE_SHADED | RT_INTENSITY,
         {4, 0, 60},
         rgb(0, 0, 60)},
        {"shaded blue 0 through its map, plain intensity",
         RT_BLUE_SHADED | RT_INTENSITY,
         {1, 255, 60},
         rgb(195, 195, 195),
         true},
        {"intensity alone", RT_INTENSITY, {77}, rgb(77, 77, 77)},
        {"shaded height alone", RT_HEIGHT_SHADED, {2, 5}, rgb(6, 6, 6), true},
        {"saturation 0", RT_SATURATION | RT_INTENSITY, {200, 0}, rgb(200, 200, 200)},
        {"saturation and intensity", RT_SATURATION | RT_INTENSITY, {200, 128}, rgb(200, 100, 100)},
        {"hue with saturation 0",
         RT_HUE | RT_SATURATION | RT_INTENSITY,
         {150, 0, 90},
         rgb(150, 150, 150)},
        {"hue 0", RT_HUE | RT_SATURATION | RT_INTENSITY, {255, 255, 0}, rgb(255, 0, 0)},
        {"hue 128", RT_HUE | RT_SATURATION | RT_INTENSITY, {255, 255, 128}, rgb(0, 255, 255)},
        // h6 = 1.40625: k = 1, f = 0.40625, vs = 100.39, p = 99.61, x = 40.78.
        {"hue 60", RT_HUE | RT_SATURATION | RT_INTENSITY, {200, 128, 60}, rgb(159, 200, 100)},
        // h6 = 5.9765625: k = 5, f = 0.9765625, x = 98.04.
        {"hue 255", RT_HUE | RT_SATURATION | RT_INTENSITY, {200, 128, 255}, rgb(200, 100, 102)},
        {"hue alone is black", RT_HUE, {9}, 0},
        {"shaded saturation alone is black", RT_SATURATION_SHADED, {9, 9}, 0},
        {"hue with saturation is black", RT_HUE | RT_SATURATION, {9, 9}, 0},
        {"hue with intensity is black", RT_HUE | RT_INTENSITY, {9, 9}, 0},
        {"rgb24 unmapped", RT_RGB24, {10, 20, 30}, rgb(10, 20, 30), true},
        // Classes keep the bits of the layers under them; their three bytes win.
        {"rgb24 over pseudocolour", RT_RGB24 | RT_PSEUDO, {255, 0, 0}, rgb(255, 0, 0), true},
        {"rgb24 over red", RT_RGB24 | RT_RED, {9, 8, 7}, rgb(9, 8, 7), true},
        {"rgb24 over shaded intensity",
         RT_RGB24 | RT_INTENSITY_SHADED,
         {3, 2, 1},
         rgb(3, 2, 1),
         true},
    };
    for (const Case &c : cases) {
        Window w({0.0});
        Maps m;
        if (c.mapped) {
            KSMrt_rtbin &b = w.bins[0];
            for (KSMrt_kind_maps *k :
                 {&b.red, &b.green, &b.blue, &b.hue, &b.saturation, &b.intensity})
                m.into(*k);
        }
        w.kept[0].run(c.mask, ROAM_TILE_PIXELS, c.bytes);
        const uint32_t *a = w.draw();
        EXPECT_EQ(a[0], c.pixel) << c.what;
        EXPECT_EQ(a[ROAM_TILE_PIXELS - 1], c.pixel) << c.what;
    }
}

TEST(RealtimeKernel, PseudocolourTakesTheMappedColoursOrTheChannelMaps) {
    Window w({0.0});
    KSMrt_rtbin &b = w.bins[0];
    uint32_t colours[256];
    uint8_t channel[3][256];
    std::vector<uint8_t> shaded[3];
    for (int i = 0; i < 256; ++i) {
        colours[i] = rgb(i, 255 - i, i / 2);
        channel[0][i] = static_cast<uint8_t>(i);
        channel[1][i] = static_cast<uint8_t>(i / 2);
        channel[2][i] = static_cast<uint8_t>(i / 4);
    }
    for (int c = 0; c < 3; ++c) {
        shaded[c].assign(65536, static_cast<uint8_t>(10 * (c + 1)));
        b.pseudo_channel[c] = channel[c];
        b.pseudo_shaded_channel[c] = shaded[c].data();
    }
    b.mapped_colours = colours;
    w.kept[0]
        .run(RT_PSEUDO, 5, {40})
        .run(RT_PSEUDO_SHADED, 1, {3, 4})
        .run(RT_PSEUDO | RT_INTENSITY, 1, {100, 200}) // intensity first: 100, colour 200
        .run(RT_PSEUDO_SHADED | RT_INTENSITY_SHADED, 1, {50, 0, 0, 0})
        .run(RT_PSEUDO | RT_INTENSITY, 1, {100, 0})
        .run(0, ROAM_TILE_PIXELS - 9);
    const uint32_t *a = w.draw();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], rgb(40, 215, 20));
    EXPECT_EQ(a[5], rgb(10, 20, 30));
    EXPECT_EQ(a[6], rgb(100, 50, 25));   // (200, 100, 50) scaled to intensity 100
    EXPECT_EQ(a[7], rgb(16, 33, 50));    // shaded channels 10, 20, 30 scaled to 50
    EXPECT_EQ(a[8], rgb(100, 100, 100)); // colour 0 is black: all intensity
    EXPECT_EQ(a[9], kBg);
}

TEST(RealtimeKernel, BinsWithoutMapsShowTheKeptValues) {
    Window w({0.0});
    w.kept[0].run(RT_PSEUDO, 2, {40}).run(RT_INTENSITY_SHADED, 2, {200, 17}).run(0, 4092);
    const uint32_t *a = w.draw();
    EXPECT_EQ(a[0], rgb(40, 40, 40));
    EXPECT_EQ(a[2], rgb(200, 200, 200)); // the elevation index
}

TEST(RealtimeKernel, MasksOutsideTheTableShowTheBackgroundAndPassTheirBytes) {
    Window w({0.0});
    w.kept[0]
        .run(RT_RED | RT_RED_SHADED, 1, {9, 9, 9})
        .run(RT_INTENSITY | RT_HEIGHT, 1, {9, 9})
        .run(RT_RED | RT_HUE, 1, {9, 9})
        .run(RT_PSEUDO | RT_SATURATION, 1, {9, 9})
        .run(RT_OUTSIDE, 1)
        .run(RT_GREEN, 1, {77})
        .run(0, ROAM_TILE_PIXELS - 6);
    const uint32_t *a = w.draw();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], kBg) << i;
    EXPECT_EQ(a[5], rgb(0, 77, 0));
    EXPECT_EQ(a[6], kBg);
}

TEST(RealtimeKernel, TheTableHoldsExactly184Masks) {
    // Every mask of the kind bits on the first pixel of an opaque surface; values 0x80 can never
    // give the background (1, 2, 3), which only masks outside the table show.
    Window w({0.0});
    w.kept[0].run(RT_RED, 1, std::vector<uint8_t>(16, 0x80));
    w.draw();
    KSMroam_run *first = w.kept[0].runs.data();
    int in_table = 0;
    for (uint32_t mask = 1; mask < 0x40000; ++mask) {
        if (mask & (RT_RGB24 | RT_OUTSIDE))
            continue;
        first->mask = mask;
        KSMrt_do_xform(&w.rinfo, nullptr, &w.rt, &w.tile, 1, 2, 3);
        if (w.rt.composite[0] != kBg)
            in_table++;
    }
    EXPECT_EQ(in_table, 184);
}

TEST(RealtimeKernel, SurfacesBlendWithTheirTransparency) {
    // Top surface at 0.5 over an opaque bottom: 200 under 100 and 100 under 200 both give 150;
    // a run with mask 0 in the top surface leaves the picture below as it is.
    Window w({0.5, 0.0});
    w.kept[0].run(RT_INTENSITY, 1, {100}).run(RT_INTENSITY, 1, {200}).run(0, 4094);
    w.kept[1].run(RT_INTENSITY, 1, {200}).run(RT_INTENSITY, 1, {100}).run(RT_RED, 4094, {33});
    const uint32_t *a = w.draw();
    EXPECT_EQ(a[0], rgb(150, 150, 150));
    EXPECT_EQ(a[1], rgb(150, 150, 150));
    EXPECT_EQ(a[2], rgb(33, 0, 0));
    EXPECT_EQ(a[ROAM_TILE_PIXELS - 1], rgb(33, 0, 0));
}

TEST(RealtimeKernel, PixelsOutsideAnUpperSurfaceShowThePictureBelow) {
    // The upper surface's scratch pixels hold another surface's values from before: a run
    // outside the table must not blend them in.
    Window w({0.5, 0.5, 0.0});
    w.kept[0].run(RT_OUTSIDE, 2).run(RT_RED | RT_HUE, 2, {9, 9}).run(RT_BLUE, 4092, {50});
    w.kept[1].run(RT_GREEN, ROAM_TILE_PIXELS, {200});
    w.kept[2].run(RT_RED, ROAM_TILE_PIXELS, {100});
    const uint32_t *a = w.draw();
    for (int i = 0; i < 4; ++i) // green 200 at half over red 100
        EXPECT_EQ(a[i], rgb(50, 100, 0)) << i;
    EXPECT_EQ(a[4], rgb(25, 50, 25));
    // A transparent bottom surface: the background shows where it has no value.
    Window b({0.5});
    b.kept[0].run(RT_OUTSIDE, 1).run(RT_RED, 4095, {100});
    const uint32_t *p = b.draw(200, 200, 200);
    EXPECT_EQ(p[0], rgb(200, 200, 200));
    EXPECT_EQ(p[1], rgb(150, 100, 100));
}

// What a driver's blend operation was asked to do.
struct BlendCall {
    int surface_position, composite_position;
    double transparency;
    int count;
    bool operator==(const BlendCall &) const = default;
};
std::vector<BlendCall> g_blends;

TEST(RealtimeKernel, ADriversBlendOperationMixesTheRunsWithValues) {
    Window w({0.25, 0.0});
    KSMroam_driver driver{};
    driver.blend = [](KSMroam_info *, int s, int c, double t, int n) {
        g_blends.push_back({s, c, t, n});
    };
    w.rinfo.driver = &driver;
    g_blends.clear();
    w.kept[0].run(RT_RED, 10, {1}).run(0, 6).run(RT_BLUE, 4080, {2});
    w.kept[1].run(RT_GREEN, ROAM_TILE_PIXELS, {3});
    const uint32_t *a = w.draw();
    EXPECT_EQ(g_blends, (std::vector<BlendCall>{{0, 0, 0.25, 10}, {16, 16, 0.25, 4080}}));
    EXPECT_EQ(a[0], rgb(0, 3, 0)); // the kernel did not blend itself
}

TEST(RealtimeKernel, ATransparentBottomSurfaceLetsTheBackgroundThrough) {
    // Bottom at 0.25 over the background 200: 100 + trunc((200 - 100) x 0.25) = 125, and
    // 239 + trunc((200 - 239) x 0.25) = 230 (truncation toward zero, not down).
    Window w({0.25});
    w.kept[0].run(RT_INTENSITY, 1, {100}).run(RT_INTENSITY, 1, {239}).run(0, 4094);
    const uint32_t *a = w.draw(200, 200, 200);
    EXPECT_EQ(a[0], rgb(125, 125, 125));
    EXPECT_EQ(a[1], rgb(230, 230, 230));
    EXPECT_EQ(a[2], rgb(200, 200, 200));
}

TEST(RealtimeKernel, ATransparencyOutsideZeroToOneCountsAsItsNearestEnd) {
    // 100 over 200, as an algorithm file may give the upper surface's transparency: beyond 1 the
    // picture below shows, below 0 or not a number the surface alone.
    const struct {
        double transparency;
        uint32_t pixel;
    } cases[] = {{1e300, rgb(200, 200, 200)},  {7, rgb(200, 200, 200)},
                 {1, rgb(200, 200, 200)},      {-3, rgb(100, 100, 100)},
                 {-1e300, rgb(100, 100, 100)}, {NAN, rgb(100, 100, 100)}};
    for (const auto &c : cases) {
        Window w({c.transparency, 0.0});
        w.kept[0].run(RT_INTENSITY, 1, {100}).run(0, 4095);
        w.kept[1].run(RT_INTENSITY, ROAM_TILE_PIXELS, {200});
        EXPECT_EQ(w.draw()[0], c.pixel) << c.transparency;
    }
}

TEST(RealtimeKernel, SurfacesWithoutValuesOrBinsAreBackgroundOrSkipped) {
    {
        Window w({0.0}); // no run list: the background
        EXPECT_EQ(w.draw()[100], kBg);
    }
    {
        Window w({0.0, 0.0}); // the bottom surface unknown to the window: the top alone shows
        w.surfaces[1]->buffer_id = 0;
        w.kept[0].run(RT_BLUE, ROAM_TILE_PIXELS, {5});
        w.kept[1].run(RT_RED, ROAM_TILE_PIXELS, {5});
        const uint32_t *a = w.draw();
        EXPECT_EQ(a[0], rgb(0, 0, 5));
    }
    {
        Window w({0.0}); // no bin carries the surface's id: the background, never stale pixels
        w.kept[0].run(RT_BLUE, ROAM_TILE_PIXELS, {5});
        w.draw();
        w.bins[0].buffer_id = 9;
        EXPECT_EQ(w.draw()[0], kBg);
    }
}

} // namespace
