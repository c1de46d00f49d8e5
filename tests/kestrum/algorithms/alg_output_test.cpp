// The header of an algorithm's output into a file, as Save As Dataset and the export translator
// build it: values or a picture, the declared null value, and what a translated output carries.

#include "kestrum/algorithms/alg_output.h"
#include "kestrum/algorithms/default_algorithm.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/transform.h"
#include "kestrum/util/numbers.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrum_test::TempDir;

// The default algorithm of a 6 x 4 dataset of bytes in unit cells of a RAW space, put out as 3 x 2
// cells into out.kss.
Algorithm *algorithm(const TempDir &dir) {
    const std::string data = dir.file("in");
    // One byte for each of the 6 x 4 cells of the single band. The header goes beside it under the
    // same name with .kss added.
    kestrum_test::write_file(data, std::string(24, '\x05'));
    kestrum_test::write_file(
        data + ".kss",
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
        "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
        "\t\tCellInfo Begin\n\t\t\tXdimension\t= 1\n\t\t\tYdimension\t= 1\n\t\tCellInfo End\n"
        "\t\tNrOfLines\t= 4\n\t\tNrOfCellsPerLine\t= 6\n\t\tNrOfBands\t= 1\n"
        "\tRasterInfo End\nDatasetHeader End\n");
    Algorithm *a = nullptr;
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded here and null is returned for SetUp to stop on.
    EXPECT_EQ(KSM_create_default_alg_from_dataset_fspec(&a, (data + ".kss").c_str(), 100.0f), 0)
        << KSS_error_text();
    if (a == nullptr)
        return nullptr;
    alg_set_output(a, dir.file("out.kss").c_str(), 3, 2, CellType_Unsigned8BitInteger, 0, 72, 72,
                   0);
    // The canvas is given the same 3 x 2 size as the output set just above.
    a->CanvasWidth = 3;
    a->CanvasHeight = 2;
    return a;
}

// Gives each test its own temporary directory and a fresh algorithm over a small dataset.
// googletest calls TearDown even after a fatal failure in SetUp, so a_ starts as null and
// ef_algorithm may be handed that null.
class AlgOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        // The guard lasts until SetUp returns, which covers both the engine's start and the
        // building of the algorithm.
        kestrum_test::EnvGuard machine("KSM_MACHINE_TYPE", "linux");
        ASSERT_EQ(PE_initialise("alg_output_test"), 0);
        a_ = algorithm(tmp_);
        ASSERT_NE(a_, nullptr);
    }
    void TearDown() override { ef_algorithm(a_); }
    // The header of the algorithm opened for the request's mode, or null with *error.
    DatasetHeader *header_of(const AlgOutputRequest &q, std::string *error = nullptr) {
        char *text = nullptr;
        VDataset *vds = alg_open_for_output(a_, q.output_mode, 3, 2, 72, 72, &text);
        EXPECT_NE(vds, nullptr) << (text ? text : "");
        safe_free(text);
        DatasetHeader *h = nullptr;
        char *message = nullptr;
        EXPECT_EQ(alg_output_header(vds, a_, &q, &h, &message), h ? 1 : 0);
        if (error)
            *error = message ? message : "";
        safe_free(message);
        // The virtual dataset is closed before the header is returned, so the header has to stand
        // on its own afterwards. The caller releases it with ef_dshdr.
        vds_close(&vds);
        return h;
    }
    TempDir tmp_;
    Algorithm *a_ = nullptr;
};

// Mode 3 gives one band named after the pseudo layer, mode 1 three bands starting with Red, and
// mode 4 a single band, also named Red. The second case passes a null value of 7 without setting
// the flag, and the header must then hold 0.
TEST_F(AlgOutput, ValuesOrPicturesWithTheCellsAndNullAskedFor) {
    const std::string out = tmp_.file("out.kss");
    const struct {
        int mode, null_set;
        double null_value;
        int bands;
        const char *first_band;
    } cases[] = {{3, 1, 7, 1, "Pseudo Layer"},
                 {3, 0, 7, 1, "Pseudo Layer"},
                 {1, 0, 0, 3, "Red"},
                 {4, 1, 9, 1, "Red"}};
    for (const auto &c : cases) {
        // The fields are filled by position: mode, path, cell type, cell width and height, null
        // flag and value, translator, options, and two resolutions. The two null pointers ask for
        // an untranslated output.
        const AlgOutputRequest q{c.mode,       out.c_str(), CellType_Unsigned8BitInteger,
                                 2.5,          1.5,         c.null_set,
                                 c.null_value, nullptr,     nullptr,
                                 72,           72};
        DatasetHeader *h = header_of(q);
        ASSERT_NE(h, nullptr) << c.mode;
        const RasterInfo &r = h->rasterinfo;
        // For a native dataset, DataFile is the requested path without its .kss ending.
        EXPECT_EQ(std::string(h->DataFile), tmp_.file("out")) << c.mode;
        EXPECT_EQ(h->DataSetType, DataSetType_KSStorage) << c.mode;
        // The output takes the byte order of the machine the test runs on.
        EXPECT_EQ(h->ByteOrder, byteorder()) << c.mode;
        EXPECT_EQ(r.NrOfBands, c.bands) << c.mode;
        EXPECT_STREQ(r.bandids[0].Value, c.first_band) << c.mode;
        EXPECT_EQ(r.cellinfo.Xdimension, 2.5) << c.mode;
        EXPECT_EQ(r.cellinfo.Ydimension, 1.5) << c.mode;
        EXPECT_EQ(r.null_value_set, c.null_set) << c.mode;
        EXPECT_EQ(r.NullCellValue, c.null_set ? c.null_value : 0) << c.mode;
        EXPECT_EQ(r.translator, nullptr) << c.mode;
        ef_dshdr(h);
    }
}

// The header's option words mix two sources. Words 0 and 3 come through from the request's options
// (85 and 1), words 1 and 2 are the request's last two numbers (150 and 75), and word 4 is the
// output mode.
TEST_F(AlgOutput, ATranslatedOutputCarriesItsFileOptionsAndColourCube) {
    const std::string out = tmp_.file("out.tif");
    RasterTranslator translator{};
    raster_feature_set options{};
    options.words[0] = 85;
    options.words[3] = 1;
    for (int mode : {3, 2}) {
        const AlgOutputRequest q{
            mode, out.c_str(), CellType_Unsigned8BitInteger, 1, 1, 0, 0, &translator, &options,
            150,  75};
        DatasetHeader *h = header_of(q);
        ASSERT_NE(h, nullptr) << mode;
        const RasterInfo &r = h->rasterinfo;
        // A translated output keeps the full path, extension included, as its name.
        EXPECT_EQ(std::string(h->Name), out) << mode;
        EXPECT_EQ(h->DataSetType, DataSetType_Translated) << mode;
        // The header holds the request's own translator pointer, so the local translator must
        // outlive every header made in the loop.
        EXPECT_EQ(r.translator, &translator) << mode;
        const int32_t *w = r.feature_set.words;
        EXPECT_EQ((std::vector<int32_t>{w[0], w[1], w[2], w[3], w[4]}),
                  (std::vector<int32_t>{85, 150, 75, 1, mode}))
            << mode;
        // The colour cube is exercised for mode 2 alone. The block it builds is both handed back
        // and stored in the header's feature set, hence the check that the two pointers are equal.
        if (mode == 2) {
            RasterRGBStats *stats = nullptr;
            ASSERT_EQ(alg_output_colour_cube(a_, h, &stats), 0) << KSS_error_text();
            ASSERT_EQ(static_cast<void *>(stats), r.feature_set.block);
            // The colours of the whole output were counted.
            ASSERT_NE(stats->red, nullptr);
            // The 3 x 2 output has six cells, and each is counted once.
            EXPECT_EQ(stats->red->NrOfCells, 6);
            alg_output_free_colour_cube(&stats);
            EXPECT_EQ(stats, nullptr);
        }
        ef_dshdr(h);
    }
}

TEST_F(AlgOutput, AValuesOutputOfANonDatasetOpenIsRefused) {
    const AlgOutputRequest q{
        3, "out.kss", CellType_Unsigned8BitInteger, 1, 1, 0, 0, nullptr, nullptr, 72, 72};
    // A non-null start value proves that the call itself clears the header pointer when it
    // refuses. Nothing may dereference it before then.
    DatasetHeader *h = reinterpret_cast<DatasetHeader *>(1);
    char *error = nullptr;
    EXPECT_EQ(alg_output_header(nullptr, a_, &q, &h, &error), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_STREQ(error, "The virtual dataset was not opened for dataset output");
    // The message belongs to the caller, on this refusal as in header_of.
    safe_free(error);
}

} // namespace
