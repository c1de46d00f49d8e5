// Default algorithms of datasets: the layers and bands chosen, and the histogram pass through the
// engine's services (here a stand-in engine that records what it is asked).

#include "kestrum/algorithms/default_algorithm.h"
#include "kestrum/algorithms/engine_services.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/vds_description.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"
#include "records_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using kestrum_test::TempDir;
using kestrum_test::write_file;
using records_test::Alg;
using records_test::error_text;

namespace {

// A raster header of the given bands (named when names are given) and cell size.
std::string raster(const TempDir &dir, const std::string &name, int bands, double cell,
                   const char *cell_type, const std::vector<std::string> &names = {}) {
    // Only the header is written, with no cell data beside it. Lines and cells are fixed at 40 and
    // 50, which the extent and size checks further down rely on.
    std::string t = "DatasetHeader Begin\n\tDataSetType = KSStorage\n\tDataType = Raster\n"
                    "\tByteOrder = LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum = \"RAW\"\n"
                    "\t\tProjection = \"RAW\"\n\t\tCoordinateType = RAW\n\tCoordinateSpace End\n"
                    "\tRasterInfo Begin\n\t\tCellType = ";
    t += std::string(cell_type) +
         "\n\t\tCellInfo Begin\n\t\t\tXdimension = " + std::to_string(cell) +
         "\n\t\t\tYdimension = " + std::to_string(cell) +
         "\n\t\tCellInfo End\n\t\tNrOfLines = 40\n\t\tNrOfCellsPerLine = 50\n\t\tNrOfBands = " +
         std::to_string(bands) + "\n";
    // With no names the header has no BandId blocks, so a band can then be chosen only by its
    // position.
    for (const std::string &n : names)
        t += "\t\tBandId Begin\n\t\t\tValue = \"" + n + "\"\n\t\tBandId End\n";
    t += "\tRasterInfo End\nDatasetHeader End\n";
    const std::string path = dir.file(name + ".kss");
    write_file(path, t);
    return path;
}

// The band each layer of the first surface shows, by layer type.
std::string layers(const Algorithm *a) {
    std::string s;
    for (const Stream *l = a->surfaces->streams; l != nullptr; l = l->next) {
        s += std::string(stream_type_name(l->Type)) + ":";
        // The first formula argument stands for the whole layer, and a layer without arguments
        // shows "-". Each entry ends in a space, so the expected strings do too.
        s += l->formula.args ? l->formula.args[0].BandNumber : "-";
        s += " ";
    }
    return s;
}

// One or two bands give a pseudocolour layer, three or more give red, green and blue. Unnamed
// three-band data is taken as 1, 2, 3 with 30-unit cells but as 3, 2, 1 with 20-unit cells. Names
// override positions: "Red" on band 5 of seven moves the red layer there. The match ignores case
// and accepts longer names such as "Red Layer".
TEST(DefaultAlgorithm, LayersAndBandsFollowTheDataset) {
    TempDir dir;
    struct Case {
        std::string path;
        double cell;
        int32_t colour_mode;
        const char *layers;
    } cases[] = {
        {raster(dir, "one", 1, 30, "Unsigned16BitInteger"), 30, ColorMode_PSEUDO, "Pseudo:1 "},
        {raster(dir, "two", 2, 30, "Unsigned8BitInteger"), 30, ColorMode_PSEUDO, "Pseudo:1 "},
        {raster(dir, "three30", 3, 30, "Unsigned8BitInteger"), 30, ColorMode_RGB,
         "Red:1 Green:2 Blue:3 "},
        {raster(dir, "three20", 3, 20, "Unsigned8BitInteger"), 20, ColorMode_RGB,
         "Red:3 Green:2 Blue:1 "},
        {raster(dir, "seven", 7, 30, "Unsigned8BitInteger",
                {"b1", "b2", "b3", "b4", "Red", "b6", "b7"}),
         30, ColorMode_RGB, "Red:5 Green:2 Blue:1 "},
        {raster(dir, "named", 4, 10, "Unsigned8BitInteger",
                {"blue layer", "GREEN", "Red Layer", "nir"}),
         10, ColorMode_RGB, "Red:3 Green:2 Blue:1 "},
    };
    for (const Case &c : cases) {
        Alg a;
        ASSERT_EQ(KSM_create_default_algorithm(&a.a, c.path.c_str()), 0)
            << c.path << ": " << error_text();
        EXPECT_EQ(a.a->surfaces->ColorMode, c.colour_mode) << c.path;
        EXPECT_STREQ(a.a->surfaces->LookupTable, "greyscale");
        EXPECT_EQ(layers(a.a), c.layers) << c.path;
        EXPECT_STREQ(a.a->Comments, "Algorithm generated from dataset.");
        EXPECT_EQ(a.a->DoOptimisation, 1);
        // The description is the header's file name without its directory but with the .kss
        // ending.
        EXPECT_EQ(std::string(a.a->Description), c.path.substr(c.path.rfind('/') + 1));
        // The union of the layers' extents: 50 cells by 40 of the dataset's size.
        EXPECT_DOUBLE_EQ(a.a->BottomRightCorner.x - a.a->TopLeftCorner.x, 50 * c.cell) << c.path;
        EXPECT_EQ(a.a->surfaces->streams->TurnedOff, 0);
    }
    // A missing dataset gives 1 and leaves the pointer null, while a null path gives the separate
    // code 9.
    Alg none;
    EXPECT_EQ(KSM_create_default_algorithm(&none.a, dir.file("missing.kss").c_str()), 1);
    EXPECT_EQ(none.a, nullptr);
    EXPECT_EQ(KSM_create_algorithm(&none.a, nullptr, 0, 0), 9);
}

// ---- A stand-in engine ----

struct Recorder {
    // Counts opens of either kind, since fake_open_tods goes through fake_open. The tests read it
    // as the number of histogram passes.
    int opened = 0;
    std::vector<double> limits; // percentages asked
    std::vector<double> clips;  // percentages asked
    int actual = 0;             // transforms set to their histogram's range
    std::vector<int32_t> ids;   // transforms that got a histogram
    Histogram *histograms = nullptr;
} recorder;

// The object behind the VDataset pointers that the fakes hand out. It owns its histogram list, and
// the other fakes cast the pointer back to this type, so a real VDataset must not reach them.
struct FakeHandle {
    Histogram *list;
};

// Makes every histogram at open time, so no reading is needed to fill them. Each one is put at the
// front, which leaves the list in reverse order of the transforms; TransformID, not position, ties
// a histogram to its transform.
VDataset *fake_open(Algorithm *a, char **) {
    ++recorder.opened;
    auto *h = new FakeHandle{nullptr};
    // One histogram per transform of the algorithm.
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next)
            for (Transform *t = l->transforms; t != nullptr; t = t->next) {
                Histogram *hist = nullptr;
                ea_histogram(&hist);
                hist->TransformID = t->Id;
                hist->NrOfCells = 10000;
                hist->next = h->list;
                h->list = hist;
            }
    return reinterpret_cast<VDataset *>(h);
}
VDataset *fake_open_tods(Algorithm *a, char **m) {
    return fake_open(a, m);
}
// Reports success without touching the buffer, as the histograms exist from the open onwards.
int fake_read(VDataset *, void *) {
    return 0;
}
// Hands out the handle's own list, which is freed by fake_close and must not be used after it.
Histogram *fake_histograms(VDataset *h) {
    return reinterpret_cast<FakeHandle *>(h)->list;
}
// Frees the histograms before the handle that leads to them, then clears the caller's pointer. It
// needs a non-null handle.
void fake_close(VDataset **h) {
    auto *f = reinterpret_cast<FakeHandle *>(*h);
    ef_histlist(f->list);
    delete f;
    *h = nullptr;
}
// Records which histogram the transform holds at the moment of the call, or -1 when it has none,
// so that the test can tell whether histograms were attached before limits were asked for.
void fake_percent(Transform *t, Stream *, double p) {
    recorder.limits.push_back(p);
    recorder.ids.push_back(t->histogram ? t->histogram->TransformID : -1);
}
// A transform without a histogram is not counted, so the total shows how many really had a range
// to take.
void fake_actual(Transform *t, Stream *) {
    if (t->histogram != nullptr)
        ++recorder.actual;
}
void fake_clip(Transform *, double p) {
    recorder.clips.push_back(p);
}

// Puts the recording engine in place for each test and removes it afterwards, so plain tests run
// without it. The recorder is global and is cleared here to keep one test's calls out of the next.
class WithEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        recorder = Recorder{};
        // The services are matched by position, so the order of the fakes must follow the fields
        // of KssEngineServices.
        const KssEngineServices fake{fake_open,  fake_open_tods, fake_read,   fake_histograms,
                                     fake_close, fake_percent,   fake_actual, fake_clip};
        KSS_register_engine_services(&fake);
    }
    void TearDown() override { KSS_register_engine_services(nullptr); }
};

// An open covers all layers at once while limits and clips are set per transform. The three-band
// 16-bit case therefore still takes 3 passes, two for limits and one for clipping, but records
// three entries in each list.
TEST_F(WithEngine, HistogramPassSetsLimitsAndClipsByTheDataset) {
    TempDir dir;
    struct Case {
        std::string path;
        int passes;
        std::vector<double> limits;
        std::vector<double> clips;
    } cases[] = {
        // Not 8-bit: limits at 100 (two passes), then clipping 99 -> 99.5 (one pass).
        {raster(dir, "u16", 1, 5, "Unsigned16BitInteger"), 3, {100}, {0.5}},
        // 8-bit with small cells: neither.
        {raster(dir, "u8small", 1, 5, "Unsigned8BitInteger"), 0, {}, {}},
        // 8-bit with 30 metre cells: clipping only.
        {raster(dir, "u8", 1, 30, "Unsigned8BitInteger"), 1, {}, {0.5}},
        {raster(dir, "rgb", 3, 30, "Signed16BitInteger"), 3, {100, 100, 100}, {0.5, 0.5, 0.5}},
    };
    for (const Case &c : cases) {
        // Without this reset the counts of earlier cases would add up and the exact comparisons
        // would fail.
        recorder = Recorder{};
        Alg a;
        ASSERT_EQ(KSM_create_default_algorithm(&a.a, c.path.c_str()), 0) << error_text();
        EXPECT_EQ(recorder.opened, c.passes) << c.path;
        EXPECT_EQ(recorder.limits, c.limits) << c.path;
        EXPECT_EQ(recorder.clips, c.clips) << c.path;
        // Each limited transform got the histogram of its own identifier first.
        for (size_t i = 0; i < recorder.ids.size(); ++i)
            EXPECT_NE(recorder.ids[i], -1);
        // These settings are looked at only where a limits pass ran; the 8-bit cases skip them.
        if (!c.limits.empty()) {
            EXPECT_EQ(recorder.actual, static_cast<int>(c.limits.size()));
            EXPECT_EQ(a.a->OutputWidth, 100);
            EXPECT_EQ(a.a->CalcHistograms, 1);
            EXPECT_EQ(a.a->Colour24Flag, 1);
        }
    }
    // A percentage below 0.1 asks for 100.
    recorder = Recorder{};
    Alg low;
    // This is the same 16-bit dataset as the first case, which did clip. At 100 per cent the
    // limits are still set, but no clipping follows.
    ASSERT_EQ(KSM_create_default_alg_from_dataset_fspec(&low.a, cases[0].path.c_str(), 0.05f), 0);
    EXPECT_EQ(recorder.limits, std::vector<double>{100});
    EXPECT_TRUE(recorder.clips.empty());
}

TEST(DefaultAlgorithm, WhenTheEngineCannotOpenItTheAlgorithmHasNoLimits) {
    // The engine is not started here: its open fails, and the algorithm is made all the same.
    TempDir dir;
    Alg a;
    // Four-byte reals are not 8-bit, so a limits pass is attempted and the open is reached. The
    // call returns 0 all the same, and the failure is seen only in the error text.
    ASSERT_EQ(KSM_create_default_algorithm(&a.a, raster(dir, "x", 1, 5, "IEEE4ByteReal").c_str()),
              0);
    ASSERT_NE(a.a, nullptr);
    const std::string prefix = "CalcHistograms: open vds failed: ";
    // Checking the prefix first and then a greater length shows that a reason was appended,
    // without fixing its wording.
    EXPECT_EQ(error_text().substr(0, prefix.size()), prefix);
    EXPECT_GT(error_text().size(), prefix.size()); // the engine's reason follows
}

} // namespace

namespace {

TEST_F(WithEngine, OutputHeadersVisibilityAndAnnotationLayers) {
    TempDir dir;
    Alg a;
    ASSERT_EQ(
        KSM_create_algorithm(&a.a, raster(dir, "rgb", 3, 30, "Unsigned8BitInteger").c_str(), 0, 0),
        0)
        << error_text();
    DatasetHeader *h = nullptr;
    // The header carries an algorithm of its own set to ColorMode_DATASET, while the source must
    // stay RGB. The two colour mode checks below would catch a change made to the caller's
    // algorithm.
    ASSERT_EQ(KSM_get_algorithm_dsh(&h, a.a, 1, 1), 0) << error_text();
    EXPECT_EQ(h->rasterinfo.NrOfCellsPerLine, 50);
    EXPECT_EQ(h->rasterinfo.NrOfLines, 40);
    EXPECT_EQ(h->rasterinfo.NrOfBands, 3);
    ASSERT_NE(h->algorithm, nullptr);
    EXPECT_EQ(h->algorithm->surfaces->ColorMode, ColorMode_DATASET);
    EXPECT_EQ(a.a->surfaces->ColorMode, ColorMode_RGB);
    ef_dshdr(h);
    int32_t count = 0;
    char **names = nullptr;
    KSM_get_algorithm_band_info(a.a, &count, &names);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(names[1], "Green Layer");
    // Both the strings and the array that holds them belong to the caller, so the strings go
    // first.
    for (int i = 0; i < count; ++i)
        safe_free(names[i]);
    safe_free(names);

    // Visible exactly when the engine opens the algorithm of that one layer.
    recorder = Recorder{};
    EXPECT_EQ(KSM_check_algorithm_dataset_visibility(a.a, a.a->surfaces->streams->next), 1);
    EXPECT_EQ(recorder.opened, 1);
    // With the services withdrawn, a layer of the same algorithm is reported as not visible.
    // TearDown repeats this call later.
    KSS_register_engine_services(nullptr);
    EXPECT_EQ(KSM_check_algorithm_dataset_visibility(a.a, a.a->surfaces->streams), 0);

    // An annotation layer over the algorithm: a dark background gives a light colour.
    Stream *l = nullptr;
    // The layer is made by the test and is not linked into the algorithm here, which is why it is
    // freed separately at the end.
    df_stream(&l, Stream_DynamicLink);
    a.a->BackGroundColourSet = 1;
    ASSERT_EQ(KSS_setup_annot_stream(l, a.a, 0, 1), 0) << error_text();
    EXPECT_STREQ(l->FilterProgramName, "ksmps_ksvec");
    EXPECT_STREQ(l->FileExtent, ".ksv $$ALG");
    EXPECT_STREQ(l->EditProgram, "ksm_vec");
    EXPECT_EQ(l->colours[0], 65279);
    ASSERT_NE(l->dshdr, nullptr);
    // The layer's corner is compared with the algorithm's, since the annotation has to cover the
    // same extent.
    EXPECT_EQ(l->BottomRightCorner.x, a.a->BottomRightCorner.x);
    ef_stream(l);
}

} // namespace
