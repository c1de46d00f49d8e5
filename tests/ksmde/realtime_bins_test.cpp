// Real-time edits: the bins of a window show the current layer's edit in its own kind and
// surface only, shaded layers get shade tables under the current layer's sun, look-up table
// colours become base colours, surfaces unknown to the window keep tiles undrawn, and the
// dithering query follows the engine's devices.

#include "engine_internal.h"
#include "ksmde/realtime.h"

#include "kestrum/geo/directions.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/transform.h"
#include "transform_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using kestrum_test::linear_transform;

Transform *straight() {
    return linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255);
}
Transform *reversed() {
    return linear_transform({{0, 1}, {1, 0}}, 0, 255, 0, 255);
}

// A layer of the given type whose output transform is `now`, saved as `then` when the window
// was set up (null: no transform).
Stream *layer(int type, Transform *now = nullptr, Transform *then = nullptr) {
    Stream *l = nullptr;
    df_stream(&l, type);
    l->TurnedOff = 0;
    ef_transform(l->transforms);
    l->transforms = now;
    if (now != nullptr)
        now->realtime_copy = then;
    return l;
}

// A real-time window over an algorithm of surfaces of layers, set up as the engine would: buffer
// ids, the per-surface table (kinds present and shaded), bins made on first use.
struct Window {
    KSMroam_info rinfo{};
    KSMroam_device device{};
    Algorithm *alg = nullptr;

    explicit Window(std::vector<std::vector<Stream *>> surfaces) {
        ea_algorithm(&alg);
        Surface *last = nullptr;
        for (auto &layers : surfaces) {
            Surface *s = nullptr;
            df_surface(&s);
            ef_stream(s->streams);
            s->streams = nullptr;
            Stream *prev = nullptr;
            for (Stream *l : layers) {
                (prev != nullptr ? prev->next : s->streams) = l;
                l->previous = prev;
                prev = l;
            }
            (last != nullptr ? last->next : alg->surfaces) = s;
            s->previous = last;
            last = s;
        }
        rinfo.alg = alg;
        rinfo.device = &device;
        rinfo.realtime = 1;
        device.tables_ready = 1;
        set_up();
    }
    // Numbers the surfaces and marks each surface's kinds present and shaded.
    void set_up() {
        free(rinfo.surface_table);
        rinfo.surface_count = nr_surfaces_in_alg(alg);
        rinfo.surface_table = static_cast<uint8_t *>(calloc(rinfo.surface_count, 25));
        KSMrt_setup_surfbuf_ids(&rinfo, alg);
        int i = 0;
        for (Surface *s = alg->surfaces; s != nullptr; s = s->next, ++i)
            for (Stream *l = s->streams; l != nullptr; l = l->next) {
                const int kind = l->Type == Stream_Height ? Stream_Intensity : l->Type;
                rinfo.surface_table[i * 25 + kind - 1] = 1;
                if (l->DoStaticShade)
                    rinfo.surface_table[i * 25 + kind + 11] = 1;
            }
    }
    ~Window() {
        KSMrt_free_rtbins(&rinfo);
        free(rinfo.surface_table);
        ef_algorithm(alg);
    }
    Surface *surface(int n) {
        Surface *s = alg->surfaces;
        while (n-- > 0)
            s = s->next;
        return s;
    }
    KSMrt_rtbin &bin(int n) { return rinfo.rtbins.bins[n]; }
};

std::vector<uint8_t> map(const uint8_t *m) {
    return m != nullptr ? std::vector<uint8_t>(m, m + 256) : std::vector<uint8_t>();
}
std::vector<uint8_t> identity() {
    std::vector<uint8_t> v(256);
    for (int i = 0; i < 256; ++i)
        v[i] = static_cast<uint8_t>(i);
    return v;
}
std::vector<uint8_t> inverted() {
    std::vector<uint8_t> v(256);
    for (int i = 0; i < 256; ++i)
        v[i] = static_cast<uint8_t>(255 - i);
    return v;
}

TEST(RealtimeBins, OnlyTheCurrentLayersKindInItsSurfaceShowsTheEdit) {
    // Both red layers were inverted since the set-up; only the current one is shown inverted.
    Window w(
        {{layer(Stream_Red, reversed(), straight()), layer(Stream_Green, reversed(), straight())},
         {layer(Stream_Red, reversed(), straight()), layer(Stream_Blue)}});
    w.alg->current_layer = w.surface(0)->streams;
    KSMrt_rebuild_rtbins(&w.rinfo, w.alg->current_layer);
    ASSERT_EQ(w.rinfo.rtbins.count, 2u);
    EXPECT_EQ(w.bin(0).buffer_id, 1);
    EXPECT_EQ(w.bin(1).buffer_id, 2);
    EXPECT_EQ(map(w.bin(0).red.kernel), inverted());
    EXPECT_EQ(map(w.bin(0).green.kernel), identity());
    EXPECT_EQ(map(w.bin(1).red.kernel), identity());
    EXPECT_EQ(map(w.bin(1).blue.kernel), identity());
    EXPECT_EQ(w.bin(0).blue.kernel, nullptr); // not present in the first surface
    EXPECT_EQ(w.bin(1).green.kernel, nullptr);

    // A current layer without transform and with its sun as applied: every map an identity.
    w.alg->current_layer = w.surface(1)->streams->next;
    KSMrt_rebuild_rtbins(&w.rinfo, w.alg->current_layer);
    for (int b = 0; b < 2; ++b)
        for (const KSMrt_kind_maps *m : {&w.bin(b).red, &w.bin(b).green, &w.bin(b).blue})
            if (m->kernel != nullptr)
                EXPECT_EQ(map(m->kernel), identity());
}

TEST(RealtimeBins, PseudocolourBinsHoldTheLookUpTableThroughTheEdit) {
    Window w({{layer(Stream_Pseudo, reversed(), straight())}});
    LookUpTable *lut = nullptr;
    ea_lut(&lut);
    lut->NrEntries = 2;
    lut->entries = static_cast<LutEntry *>(calloc(2, sizeof(LutEntry)));
    lut->entries[0] = {0, 65408, 32768, 255}; // high bytes 255, 128, 0
    lut->entries[1] = {1, 256, 512, 768};
    w.surface(0)->lut = lut;
    w.alg->current_layer = w.surface(0)->streams;
    KSMrt_rebuild_rtbins(&w.rinfo, w.alg->current_layer);
    const KSMrt_rtbin &b = w.bin(0);
    EXPECT_EQ(b.base_colours[0], 0xff8000u);
    EXPECT_EQ(b.base_colours[1], 0x010203u);
    EXPECT_EQ(b.mapped_colours[255], 0xff8000u); // inverted: value 255 shows entry 0
    EXPECT_EQ(b.mapped_colours[254], 0x010203u);
    EXPECT_EQ(b.pseudo_channel[0][255], 0xff);
    EXPECT_EQ(b.pseudo_channel[1][255], 0x80);
    EXPECT_EQ(b.pseudo_channel[2][254], 0x03);

    // Without a look-up table the colours are greys.
    ef_lut(w.surface(0)->lut);
    w.surface(0)->lut = nullptr;
    w.alg->current_layer = nullptr;
    KSMrt_rebuild_rtbins(&w.rinfo, w.surface(0)->streams);
    EXPECT_EQ(w.bin(0).base_colours[7], 0x070707u);
}

TEST(RealtimeBins, ShadedLayersTakeTheCurrentLayersSun) {
    Stream *a = layer(Stream_Red), *b = layer(Stream_Red);
    for (Stream *l : {a, b}) {
        l->DoStaticShade = 1;
        l->AppliedSunAzimuth = l->SunAzimuth = 45;
        l->AppliedSunAngle = l->SunAngle = 30;
    }
    Window w({{a}, {b}});
    a->SunAzimuth = 200; // the current layer's sun changed
    a->SunAngle = 60;
    KSMrt_rebuild_rtbins(&w.rinfo, a);
    KSMrt_light light{};
    geog_az_el_to_geom(200, 60, &light.azimuth, &light.elevation);
    std::vector<uint8_t> expected(65536);
    get_realtime_colors16(expected.data(), &light);
    for (int n = 0; n < 2; ++n) {
        const KSMrt_kind_maps &red = w.bin(n).red;
        ASSERT_NE(red.shade, nullptr);
        ASSERT_NE(red.shaded, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(red.shade, red.shade + 65536), expected) << n;
        EXPECT_EQ(std::vector<uint8_t>(red.shaded, red.shaded + 65536), expected) << n;
    }

    // Shading switched on after the set-up: the bins hold no maps.
    Stream *c = layer(Stream_Green);
    Window v({{c}});
    v.surface(0)->ColorMode = ColorMode_RGB;
    c->DoStaticShade = 1;
    KSMrt_rebuild_rtbins(&v.rinfo, c);
    EXPECT_EQ(v.bin(0).green.kernel, nullptr);
    EXPECT_EQ(KSMrt_setup_shade_tables(&v.rinfo, &v.rinfo.rtbins, c), 3);
    // ... and switched off: the table marks a shaded kind that no layer shades.
    c->DoStaticShade = 0;
    v.rinfo.surface_table[Stream_Green + 11] = 1;
    EXPECT_EQ(KSMrt_setup_shade_tables(&v.rinfo, &v.rinfo.rtbins, c), 3);
}

TEST(RealtimeBins, TransGoNeedsKeptValuesReadyTablesAndNumberedSurfaces) {
    Window w({{layer(Stream_Red), layer(Stream_Green), layer(Stream_Blue)}});
    std::vector<KSMroam_run> runs = {{RT_RED | RT_GREEN | RT_BLUE, ROAM_TILE_PIXELS}, {0, 0}};
    std::vector<uint8_t> values(3 * ROAM_TILE_PIXELS, 9);
    KSMroam_surface_pixels pair{runs.data(), values.data()};
    KSMroam_input_image input{&pair, 1, nullptr};
    KSMroam_output_image output{};
    KSMroam_tile tile{};
    tile.input = &input;
    tile.output = &output;

    EXPECT_EQ(KSMrt_trans_go(&w.rinfo, &tile), 0);
    ASSERT_NE(w.rinfo.rtbins.composite, nullptr);
    EXPECT_EQ(w.rinfo.rtbins.composite[0], 0x090909u); // no current layer: the kept picture

    // Each fault on its own answers 1 and leaves the tile to the next pass.
    tile.input = nullptr;
    EXPECT_EQ(KSMrt_trans_go(&w.rinfo, &tile), 1);
    tile.input = &input;
    tile.output = nullptr;
    EXPECT_EQ(KSMrt_trans_go(&w.rinfo, &tile), 1);
    tile.output = &output;
    w.device.tables_ready = 0;
    EXPECT_EQ(KSMrt_trans_go(&w.rinfo, &tile), 1);
    w.device.tables_ready = 1;
    pair.values = nullptr;
    EXPECT_EQ(KSMrt_trans_go(&w.rinfo, &tile), 1);
    pair.values = values.data();
    Algorithm *alg = w.rinfo.alg;
    w.rinfo.alg = nullptr;
    EXPECT_EQ(KSMrt_trans_go(&w.rinfo, &tile), 1);
    w.rinfo.alg = alg;

    // A surface added after the set-up: every tile answers 3.
    Surface *added = nullptr;
    df_surface(&added);
    w.surface(0)->next = added;
    added->previous = w.surface(0);
    EXPECT_EQ(KSMrt_trans_go(&w.rinfo, &tile), 3);

    // The current layer inverted since the set-up, applied at the next update.
    w.surface(0)->next = nullptr;
    ef_surface(added);
    Stream *red = w.surface(0)->streams;
    ef_transform(red->transforms);
    red->transforms = reversed();
    red->transforms->realtime_copy = straight();
    w.alg->current_layer = red;
    EXPECT_EQ(KSMrt_trans_go(&w.rinfo, &tile), 0);
    EXPECT_EQ(w.rinfo.rtbins.composite[0], 0x090909u); // bins kept until the update
    w.rinfo.rt_pending = 1;
    EXPECT_EQ(KSMrt_trans_go(&w.rinfo, &tile), 0);
    EXPECT_EQ(w.rinfo.rt_pending, 0);
    EXPECT_EQ(w.rinfo.rtbins.composite[0], 0xf60909u);

    // A new look-up table discards every map: the next tile shows the kept picture again
    // until the bins are rebuilt.
    KSMrt_new_lut(&w.rinfo);
    ASSERT_EQ(w.rinfo.rtbins.count, 1u);
    EXPECT_EQ(w.bin(0).buffer_id, 1);
    EXPECT_EQ(w.bin(0).red.kernel, nullptr);
    EXPECT_EQ(w.rinfo.rtbins.composite, nullptr);
}

TEST(RealtimeBins, SurfaceBufferIdsNumberSurfacesAndClearTheShadedBytes) {
    Window w({{layer(Stream_Red)}, {layer(Stream_Red)}, {layer(Stream_Red)}});
    std::memset(w.rinfo.surface_table, 0xee, 75);
    w.surface(1)->buffer_id = 0;
    KSMrt_setup_surfbuf_ids(&w.rinfo, w.alg);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.surface(i)->buffer_id, i + 1);
        EXPECT_EQ(w.rinfo.surface_table[i * 25 + 12], 0xee);
        for (int b = 13; b <= 24; ++b)
            EXPECT_EQ(w.rinfo.surface_table[i * 25 + b], 0) << i << " " << b;
    }
    KSMrt_alloc_rtbins(&w.rinfo);
    for (int i = 0; i < 3; ++i)
        w.bin(i).buffer_id = 0;
    KSMrt_setup_rtbin_ids(&w.rinfo, w.alg);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.bin(i).buffer_id, i + 1);
}

int g_bitmaps_freed = 0;

TEST(RealtimeBins, AnEditStartsAndEndsAroundTheDynamicLinks) {
    Window w({{layer(Stream_Red)}});
    KSMroam_driver driver{};
    driver.free_memory_bitmap = [](KSMroam_info *) { g_bitmaps_freed++; };
    w.rinfo.driver = &driver;
    g_bitmaps_freed = 0;
    KSMrt_trans_init(nullptr);
    KSMrt_trans_init(&w.rinfo);
    EXPECT_EQ(w.rinfo.rt_edit, 1);
    EXPECT_EQ(g_bitmaps_freed, 1);
    // Without dynamic links the end of the edit changes nothing: the flag stays set and the
    // links are not spooled again.
    w.rinfo.link_generation = 7;
    KSMroam_disable(ROAM_FEATURE_DLINKS);
    KSMrt_trans_fini(&w.rinfo);
    KSMrt_trans_fini(nullptr);
    EXPECT_EQ(w.rinfo.rt_edit, 1);
    EXPECT_EQ(w.rinfo.link_generation, 7u);
    KSMrt_trans_update(nullptr);
    KSMrt_new_lut(nullptr);
}

TEST(RealtimeBins, DitheringIsOfferedForDevicesOfTwelveBitsOrFewer) {
    KSMroam_global_info *g = KSMroam_get_global_info();
    KSMroam_device *saved = g->devices;
    g->devices = nullptr;
    EXPECT_FALSE(KSMrt_can_dither());
    for (int depth : {1, 4, 8, 12, 15, 16, 24, 32}) {
        KSMroam_device d{};
        d.info.depth = depth;
        g->devices = &d;
        EXPECT_EQ(KSMrt_can_dither(), depth <= 12) << depth;
    }
    g->devices = saved;
}

} // namespace
