// The header of an algorithm's output into a file, as Save As Dataset and the export translator
// build it: values or a picture, the declared null value, and what a translated output carries.

#include "kestrum/algorithms/alg_output.h"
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

// A 6 x 4 dataset of bytes in unit cells of a RAW space, and an algorithm showing it as one
// pseudo-colour layer, put out into out.kss.
Algorithm *algorithm(const TempDir &dir) {
    const std::string data = dir.file("in");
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
    const std::string text =
        "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"saved\"\n"
        "\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n"
        "\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n"
        "\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End\n"
        "\tBottomRightCorner Begin\n\t\tMetersX\t= 6\n\t\tMetersY\t= 4\n"
        "\tBottomRightCorner End\n\tOutputType\t= Unsigned8BitInteger\n\tNullValue\t= 0\n"
        "\tSurface Begin\n\t\tName\t= \"values\"\n\t\tColorMode\t= PSEUDO\n"
        "\t\tStream Begin\n\t\t\tType\t= Pseudo\n\t\t\tDescription\t= \"grey\"\n"
        "\t\t\tDataset\t= \"" +
        data +
        ".kss\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
        "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
        "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= 1\n"
        "\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n"
        "\tSurface End\nAlgorithm End\n";
    const std::string path = dir.file("saved.alg");
    kestrum_test::write_file(path, text);
    Algorithm *a = nullptr;
    EXPECT_EQ(eg_algorithm_with_transients(&a, path.c_str()), 0) << KSS_error_text();
    if (a == nullptr)
        return nullptr;
    a->OutputWidth = a->CanvasWidth = 3;
    a->OutputHeight = a->CanvasHeight = 2;
    a->OutputFile = strsave(dir.file("out.kss").c_str());
    return a;
}

class AlgOutput : public ::testing::Test {
  protected:
    void SetUp() override {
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
        vds_close(&vds);
        return h;
    }
    TempDir tmp_;
    Algorithm *a_ = nullptr;
};

TEST_F(AlgOutput, ValuesOrPicturesWithTheCellsAndNullAskedFor) {
    const std::string out = tmp_.file("out.kss");
    const struct {
        int mode, null_set;
        double null_value;
        int bands;
        const char *first_band;
    } cases[] = {
        {3, 1, 7, 1, "grey"}, {3, 0, 7, 1, "grey"}, {1, 0, 0, 3, "Red"}, {4, 1, 9, 1, "Red"}};
    for (const auto &c : cases) {
        const AlgOutputRequest q{c.mode,       out.c_str(), CellType_Unsigned8BitInteger,
                                 2.5,          1.5,         c.null_set,
                                 c.null_value, nullptr,     nullptr,
                                 72,           72};
        DatasetHeader *h = header_of(q);
        ASSERT_NE(h, nullptr) << c.mode;
        const RasterInfo &r = h->rasterinfo;
        EXPECT_EQ(std::string(h->DataFile), tmp_.file("out")) << c.mode;
        EXPECT_EQ(h->DataSetType, DataSetType_KSStorage) << c.mode;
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
        EXPECT_EQ(std::string(h->Name), out) << mode;
        EXPECT_EQ(h->DataSetType, DataSetType_Translated) << mode;
        EXPECT_EQ(r.translator, &translator) << mode;
        const int32_t *w = r.feature_set.words;
        EXPECT_EQ((std::vector<int32_t>{w[0], w[1], w[2], w[3], w[4]}),
                  (std::vector<int32_t>{85, 150, 75, 1, mode}))
            << mode;
        if (mode == 2) {
            RasterRGBStats *stats = nullptr;
            ASSERT_EQ(alg_output_colour_cube(a_, h, &stats), 0) << KSS_error_text();
            ASSERT_EQ(static_cast<void *>(stats), r.feature_set.block);
            // The colours of the whole output were counted.
            ASSERT_NE(stats->red, nullptr);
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
    DatasetHeader *h = reinterpret_cast<DatasetHeader *>(1);
    char *error = nullptr;
    EXPECT_EQ(alg_output_header(nullptr, a_, &q, &h, &error), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_STREQ(error, "The virtual dataset was not opened for dataset output");
    safe_free(error);
}

} // namespace
