// A real-time window drawn end to end through the test driver: its first picture is GDAL's
// reading of the fixture, also from a surface after one whose layers are all off; an inverted red
// transform applied with KSMrt_trans_update gives the same picture with red inverted by netpbm,
// without rendering again, and new extents after the edit show GDAL's picture of them with red
// inverted; a new look-up table shows its colours.

#include "test_driver.h"

#include "engine_internal.h"
#include "ksmde/realtime.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/transform.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using kestrum_test::data_path;
using kestrum_test::TempDir;

int g_starts = 0;
void on_start(KSMroam_info *) {
    g_starts++;
}

std::string run(const std::string &command) {
    int status = -1;
    std::string out = kestrum_test::command_output(command, status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// The pixel bytes of a P6 image (after its three header lines).
std::string pixels_of(const std::string &ppm) {
    size_t at = 0;
    for (int line = 0; line < 3 && at != std::string::npos; ++line)
        at = ppm.find('\n', at) + 1;
    return ppm.substr(at);
}

// GDAL's picture of the fixture's dataset: its pixel bytes.
std::string gdal_pixels() {
    TempDir dir;
    run("gdal_translate -q -of PNM '" + data_path("ksmde/rgb") + "' '" + dir.file("gdal.ppm") +
        "'");
    return pixels_of(kestrum_test::read_file(dir.file("gdal.ppm")));
}

class RealtimeWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ksmde_test::define_test_driver();
        KSMroam_enable(ROAM_FEATURE_REALTIME);
        KSMroam_register_callback(ROAMCB_RASTER_START,
                                  reinterpret_cast<KSMroam_callback>(on_start));
        g_starts = 0;
    }
    void TearDown() override {
        if (rinfo != nullptr)
            KSMroam_destroy_info(rinfo);
        KSMroam_register_callback(ROAMCB_RASTER_START, nullptr);
        KSMroam_disable(ROAM_FEATURE_REALTIME);
        if (alg != nullptr)
            ef_algorithm(alg);
    }
    void open(const std::string &name) { open_path(data_path("ksmde/" + name)); }
    void open_path(const std::string &path) {
        ASSERT_EQ(eg_algorithm(&alg, path.c_str()), 0);
        rinfo = KSMroam_create_info(&canvas.canvas, 0, 0, 0, 0, 320, 256, alg);
        ASSERT_NE(rinfo, nullptr);
        ASSERT_TRUE(rinfo->realtime);
        rinfo->device->tables_ready = 1; // the test driver's device needs no colour tables
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool seen_busy = false;
        while (std::chrono::steady_clock::now() < end) {
            KSMroam_poll(rinfo);
            seen_busy = seen_busy || rinfo->raster_busy;
            if (seen_busy && !rinfo->raster_busy)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "the window never became idle";
    }
    // Applies the edits as the main program does and lets the window settle.
    void apply() {
        KSMrt_trans_update(rinfo);
        for (int i = 0; i < 20; i++) {
            KSMroam_poll(rinfo);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ksmde_test::TestCanvas canvas{320, 256};
    Algorithm *alg = nullptr;
    KSMroam_info *rinfo = nullptr;
};

TEST_F(RealtimeWindow, AnInvertedRedTransformIsAppliedWithoutRenderingAgain) {
    open("rgb.alg");
    TempDir dir;
    const std::string before = ksmde_test::ppm_of(canvas.image);
    ASSERT_TRUE(pixels_of(before) == gdal_pixels()) << "the real-time picture differs from GDAL's";
    const int starts = g_starts;

    KSMrt_trans_init(rinfo);
    EXPECT_EQ(rinfo->rt_edit, 1);
    Stream *red = alg->surfaces->streams;
    ASSERT_EQ(red->Type, Stream_Red);
    Transform *t = last_stream_output_transform(red);
    ASSERT_NE(t->realtime_copy, nullptr); // saved when the window was set up
    LinearDef *d = transform_lineardef(t);
    d->Points[0].y = 1;
    d->Points[1].y = 0;
    alg->current_layer = red;
    apply();
    KSMrt_trans_fini(rinfo);

    kestrum_test::write_file(dir.file("before.ppm"), before);
    run("cd '" + dir.path() + "' && ppmtorgb3 before.ppm && pnminvert before.red > inv.red && " +
        "rgb3toppm inv.red before.grn before.blu > want.ppm");
    const std::string after = ksmde_test::ppm_of(canvas.image);
    EXPECT_TRUE(pixels_of(after) == pixels_of(kestrum_test::read_file(dir.file("want.ppm"))))
        << "the picture is not the previous one with red inverted";
    EXPECT_EQ(g_starts, starts) << "the window rendered again";
    KSMroam_lock(rinfo);
    for (const KSMroam_entry_list &q : rinfo->queues)
        EXPECT_EQ(q.count, 0);
    KSMroam_unlock(rinfo);

    // Back to the transform the tiles were made with: the first picture again.
    d->Points[0].y = 0;
    d->Points[1].y = 1;
    apply();
    EXPECT_TRUE(ksmde_test::ppm_of(canvas.image) == before);
}

// The display shows no surface whose layers are all off, and the engine reads the surfaces after
// it one place higher: each is still stored, and drawn, as its own surface.
TEST_F(RealtimeWindow, ASurfaceAfterOneWithItsLayersOffShowsItsPicture) {
    open("rgb_second.alg");
    ASSERT_EQ(rinfo->surface_count, 2);
    EXPECT_TRUE(pixels_of(ksmde_test::ppm_of(canvas.image)) == gdal_pixels())
        << "the second surface's picture differs from GDAL's";
}

// New extents render the window's tiles again with the transforms as they stand: the edit
// shows once, not once in the values and again through the bins.
TEST_F(RealtimeWindow, AnEditShowsOnceInTheTilesOfNewExtents) {
    open("rgb.alg");
    KSMrt_trans_init(rinfo);
    Stream *red = alg->surfaces->streams;
    LinearDef *d = transform_lineardef(last_stream_output_transform(red));
    d->Points[0].y = 1;
    d->Points[1].y = 0;
    alg->current_layer = red;
    apply();
    KSMrt_trans_fini(rinfo);

    const Dscoord tl{80, 64, 0}, br{240, 192, 0}; // magnified twice
    const int starts = g_starts;
    KSMroam_update_extents(rinfo, &tl, &br);
    for (int i = 0; i < 10000 && (g_starts == starts || rinfo->raster_busy); i++) {
        KSMroam_poll(rinfo);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(rinfo->raster_busy);
    TempDir dir;
    run("gdal_translate -q -of PNM -srcwin 80 64 160 128 -outsize 320 256 -r nearest '" +
        data_path("ksmde/rgb") + "' '" + dir.file("view.ppm") + "'");
    run("cd '" + dir.path() + "' && ppmtorgb3 view.ppm && pnminvert view.red > inv.red && " +
        "rgb3toppm inv.red view.grn view.blu > want.ppm");
    EXPECT_TRUE(pixels_of(ksmde_test::ppm_of(canvas.image)) ==
                pixels_of(kestrum_test::read_file(dir.file("want.ppm"))))
        << "the new extents do not show GDAL's picture of them with red inverted";
}

TEST_F(RealtimeWindow, ANewLookUpTableShowsItsColours) {
    open("pseudo.alg");
    TempDir dir;
    // The kept values are band 1 (through an identity transform); GDAL reads them here.
    run("gdal_translate -q -b 1 -of PNM '" + data_path("ksmde/rgb") + "' '" + dir.file("band.pgm") +
        "'");
    const std::string band = pixels_of(kestrum_test::read_file(dir.file("band.pgm")));
    ASSERT_EQ(band.size(), 320u * 256u);

    LookUpTable *lut = nullptr;
    ea_lut(&lut);
    lut->NrEntries = 256;
    lut->entries = static_cast<LutEntry *>(calloc(256, sizeof(LutEntry)));
    for (int i = 0; i < 256; ++i)
        lut->entries[i] = {i, uint16_t(i * 257), uint16_t((255 - i) * 257), uint16_t(i / 2 * 257)};
    ef_lut(alg->surfaces->lut);
    alg->surfaces->lut = lut;
    KSMrt_trans_init(rinfo);
    KSMrt_new_lut(rinfo);
    apply();
    KSMrt_trans_fini(rinfo);
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x) {
            const int v = static_cast<uint8_t>(band[y * 320 + x]);
            wrong += canvas.image.pixel(x, y) != qRgb(v, 255 - v, v / 2);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RealtimeWindow, ADitherChangeLeavesAnRgbWindowAsItIs) {
    // An RGB window has released its tiles' input after converting them: a dither change, which
    // runs the real-time update over every window, must not convert them again.
    KSMroam_disable(ROAM_FEATURE_REALTIME);
    ASSERT_EQ(eg_algorithm(&alg, data_path("ksmde/rgb.alg").c_str()), 0);
    rinfo = KSMroam_create_info(&canvas.canvas, 0, 0, 0, 0, 320, 256, alg);
    ASSERT_NE(rinfo, nullptr);
    ASSERT_FALSE(rinfo->realtime);
    for (int i = 0; i < 2000 && (i < 5 || rinfo->raster_busy); i++) {
        KSMroam_poll(rinfo);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string before = ksmde_test::ppm_of(canvas.image);
    const int type = KSMroam_get_dither_type();
    KSMroam_set_dither_type(2);
    KSMroam_set_dither_type(type);
    apply();
    EXPECT_TRUE(ksmde_test::ppm_of(canvas.image) == before);
}

// The RGB fixture's algorithm with its surface's colour mode, its layers' first line and more
// layers put in.
std::string rgb_variant(const std::string &mode, const std::string &first_layer_line,
                        const std::string &more_layers) {
    std::string text = kestrum_test::read_file(data_path("ksmde/rgb.alg"));
    const auto replace = [&](const std::string &from, const std::string &to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    replace("ColorMode\t= RGB", "ColorMode\t= " + mode);
    replace("\t\t\tType\t\t= Red\n", "\t\t\tType\t\t= Red\n" + first_layer_line);
    replace("\tSurface End", more_layers + "\tSurface End");
    const std::string dataset = data_path("ksmde/rgb.kss");
    for (size_t at; (at = text.find("\"rgb.kss\"")) != std::string::npos;)
        text.replace(at, 9, "\"" + dataset + "\"");
    return text;
}

TEST_F(RealtimeWindow, SurfacesWhoseCellsCarryMoreBytesDrawWithinTheirTiles) {
    // Cells the classes cover carry their colour's three bytes, whatever channels cover them too;
    // in a shaded surface every colour channel carries two bytes, shaded or not. Each window
    // draws within its tiles' values (the address sanitizer judges) and shows its data.
    const std::string classes = "\t\tStream Begin\n\t\t\tType\t\t= ClassificationDisplay\n"
                                "\t\t\tDataset\t\t= \"rgb.kss\"\n"
                                "\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
                                "\t\t\tStreamInput End\n\t\t\tFormula Begin\n"
                                "\t\t\t\tFormula\t\t= \"IF I1 > 128 THEN 1 ELSE NULL\"\n"
                                "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
                                "\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n"
                                "\t\t\tFormula End\n\t\tStream End\n";
    const struct {
        const char *name;
        std::string alg;
    } cases[] = {
        {"classes over RGB", rgb_variant("RGB", "", classes)},
        {"shaded red beside plain green and blue",
         rgb_variant("RGB", "\t\t\tDoStaticShade\t= Yes\n", "")},
        {"real-time shaded surface", rgb_variant("RTSHADE", "", "")},
    };
    // The classes' formula is interpreted: the compiler's folder is that of the first
    // installation the process saw, which other tests of this program replace.
    kestrum_test::EnvGuard interpreted("KSM_NO_DYNAMIC_COMPILER", "1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        kestrum_test::write_file(dir.file("variant.alg"), c.alg);
        open_path(dir.file("variant.alg"));
        if (HasFatalFailure())
            return;
        int lit = 0;
        for (int y = 0; y < 256; y += 7)
            for (int x = 0; x < 320; x += 7)
                lit += (canvas.image.pixel(x, y) & 0xffffff) != 0;
        EXPECT_GT(lit, 0) << "nothing drawn";
        KSMroam_destroy_info(rinfo);
        rinfo = nullptr;
        ef_algorithm(alg);
        alg = nullptr;
    }
}

} // namespace
