// Sample index arrays, band texts, classification headers and eigenvectors.

#include "kestrum/engine/samples_and_bands.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The expected indices are floor(start + i * input / output). Reducing 10 cells to 4 gives
// positions 0, 2.5, 5 and 7.5, so 0, 2, 5, 7. A start of -0.5 must give -1 first, which rounding
// toward zero would turn into 0.
TEST(SamplesAndBands, SampleIndexArrays) {
    struct Case {
        int count, input, output;
        double start;
        std::vector<int> want;
    } cases[] = {
        {3, 5, 5, 0.5, {0, 1, 2}},
        {4, 10, 4, 0, {0, 2, 5, 7}},
        {3, 5, 5, -0.5, {-1, 0, 1}}, // the cell under each position, before the first too
        {9, 3, 9, 1.0 / 6, {0, 0, 0, 1, 1, 1, 2, 2, 2}},
        {3, 6, 3, 1, {1, 3, 5}},
    };
    for (const Case &c : cases) {
        std::vector<int32_t> got(static_cast<size_t>(c.count));
        setup_sample_array(got.data(), c.count, c.input, c.output, c.start);
        EXPECT_EQ(std::vector<int>(got.begin(), got.end()), c.want) << c.input << ">" << c.output;
        std::vector<double> d(static_cast<size_t>(c.count));
        setup_sample_array_d(d.data(), c.count, c.input, c.output, c.start);
        // The double version holds the same whole cell numbers, not the fractional positions they
        // come from.
        for (size_t i = 0; i < d.size(); ++i)
            EXPECT_EQ(d[i], c.want[i]);
    }
}

// Value and units are joined by an underscore when both have text; an empty part takes the
// underscore away with it, and null parts count as empty.
TEST(SamplesAndBands, BandText) {
    struct Case {
        const char *value, *units, *want;
    } cases[] = {{"4", "", "4"},
                 {"4", "um", "4_um"},
                 {"", "um", "um"},
                 {"", "", ""},
                 {nullptr, nullptr, ""}};
    char buffer[16];
    for (const Case &c : cases) {
        BandId b{const_cast<char *>(c.value), 0, const_cast<char *>(c.units), nullptr};
        EXPECT_EQ(pr_band_info(buffer, sizeof buffer, &b), 0);
        EXPECT_STREQ(buffer, c.want);
    }
    // A null band is not an error: the call returns 0 and overwrites the text of the last case
    // with an empty one.
    EXPECT_EQ(pr_band_info(buffer, sizeof buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "");
    BandId long_band{const_cast<char *>("a_very_long_band_name"), 0, nullptr, nullptr};
    pr_band_info(buffer, sizeof buffer, &long_band);
    // The 16 bytes hold 15 characters and the terminator.
    EXPECT_STREQ(buffer, "a_very_long_ban"); // cut to the buffer
}

TEST(SamplesAndBands, ClassificationOutputHeader) {
    DatasetHeader *in = nullptr;
    // Cells per line come before lines here (1000 x 500), while setup_classification_output_dsh
    // below takes lines first (250, 500). Swapping either pair breaks the cell sizes expected
    // further down.
    df_raster_dshdr(&in, "/data/scene", 1000, 500, 4, CellType_Unsigned16BitInteger);
    in->Name = strsave("/data/scene.kss");
    in->SensorName = strsave("tm");
    in->SenseDate = 12345;
    in->rasterinfo.cellinfo.Xdimension = 25;
    in->rasterinfo.cellinfo.Ydimension = 25;
    in->rasterinfo.RegistrationCellX = 10;
    in->rasterinfo.RegistrationCoord = {300000, 6000000, 0};
    DatasetHeader *out = nullptr;
    EXPECT_EQ(setup_classification_output_dsh(&out, in, "/out/classes.kss", "Supervised", 250, 500),
              0);
    ASSERT_NE(out, nullptr);
    // The .kss suffix is dropped for the data file, while SourceDataset keeps the full name of the
    // input header.
    EXPECT_STREQ(out->DataFile, "/out/classes");
    EXPECT_STREQ(out->SourceDataset, "/data/scene.kss");
    EXPECT_STREQ(out->Description, "Supervised Classification of /data/scene.kss");
    EXPECT_STREQ(out->SensorName, "tm");
    EXPECT_EQ(out->SenseDate, 12345);
    const RasterInfo &r = out->rasterinfo;
    // Type and band count are the output's own and not copied from the four 16-bit bands of the
    // input.
    EXPECT_EQ(r.CellType, CellType_Unsigned8BitInteger);
    EXPECT_EQ(r.NrOfBands, 1);
    EXPECT_STREQ(r.bandids[0].Value, "Classified");
    EXPECT_EQ(r.NrOfCellsPerLine, 500);
    EXPECT_EQ(r.NrOfLines, 250);
    EXPECT_EQ(r.cellinfo.Xdimension, 50); // the same ground in half the cells
    EXPECT_EQ(r.cellinfo.Ydimension, 50);
    // The registration cell shrinks with the cell count, 10 * 500 / 1000 = 5, so the unchanged
    // coordinate still marks the same ground point.
    EXPECT_EQ(r.RegistrationCellX, 5);
    EXPECT_EQ(r.RegistrationCoord.x, 300000);
    ASSERT_NE(r.regions, nullptr);
    EXPECT_STREQ(r.regions->RegionName, "All");
    ef_dshdr(out);
    ef_dshdr(in);
}

TEST(SamplesAndBands, EigenvectorsOfABandSubset) {
    // Bands 0 and 2 of a 3 x 3 covariance: [[4, 1], [1, 3]].
    double rows[3][3] = {{4, 9, 1}, {9, 9, 9}, {1, 9, 3}};
    double *covariance[3] = {rows[0], rows[1], rows[2]};
    const int32_t bands[] = {0, 2};
    double *values = nullptr, **vectors = nullptr;
    double *returned = calc_evec(&values, &vectors, 2, bands, covariance);
    ASSERT_NE(returned, nullptr);
    EXPECT_EQ(returned, values);
    // For a symmetric 2 x 2 matrix the eigenvalues are the mean of the diagonal plus and minus
    // sqrt(((4 - 3) / 2)^2 + 1^2), about 4.618 and 2.382. The larger one is expected first.
    const double mean = 3.5, half = std::sqrt(0.25 + 1);
    EXPECT_NEAR(values[0], mean + half, 1e-12);
    EXPECT_NEAR(values[1], mean - half, 1e-12);
    for (int k = 0; k < 2; ++k) { // each column an eigenvector of its value
        // The first index of vectors is the position in the band subset, the second the
        // eigenvalue. The sign and length of a vector are left open, since the equations below
        // hold for any multiple.
        const double x = vectors[0][k], y = vectors[1][k];
        EXPECT_NEAR(4 * x + 1 * y, values[k] * x, 1e-9);
        EXPECT_NEAR(1 * x + 3 * y, values[k] * y, 1e-9);
    }
    // The caller owns the results. Each row is its own allocation and goes before the array that
    // points to it; returned is the same pointer as values, so it is not freed again.
    for (int i = 0; i < 2; ++i)
        safe_free(vectors[i]);
    safe_free(vectors);
    safe_free(values);
    EXPECT_EQ(calc_evec(&values, &vectors, 0, bands, covariance), nullptr);
}

// The band text and identifier of a layer's formula inputs.
TEST(SamplesAndBands, BandsOfFormulaInputs) {
    Stream layer{};
    char *text = nullptr;
    char id[64] = "stale";
    EXPECT_EQ(get_band(&text, nullptr, 1), 123);
    // The zeroed layer has no formula arguments, which has its own code, distinct from a null
    // layer (123) and from an input that no argument matches (132).
    EXPECT_EQ(get_band(&text, &layer, 1), 130);
    FormulaArg args[2]{};
    // Input 2 is stored ahead of input 1, so a lookup by array position instead of StreamInput
    // would fail the calls below.
    args[0].StreamInput = 2;
    args[0].BandNumber = const_cast<char *>("4");
    args[0].bandid.Value = const_cast<char *>("0.65");
    args[0].bandid.Units = const_cast<char *>("um");
    args[1].StreamInput = 1;
    layer.formula.nr_args = 2;
    layer.formula.args = args;
    EXPECT_EQ(get_band(&text, &layer, 2), 0);
    EXPECT_STREQ(text, "4");
    EXPECT_EQ(text, args[0].BandNumber); // the layer's own text
    EXPECT_EQ(get_band(&text, &layer, 1), 131);
    EXPECT_STREQ(KSS_error_text(), "Input 1 has null band number");
    EXPECT_EQ(get_band(&text, &layer, 3), 132);
    // A failed lookup also clears the pointer, which still held "4" from the successful call.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(get_band_id(id, sizeof id, &layer.formula, 2), 0);
    // The identifier is built from bandid, value and units, and not from the BandNumber text "4".
    EXPECT_STREQ(id, "0.65_um");
    // Refilling the buffer shows that a failed call empties it and leaves no old identifier
    // behind.
    std::strcpy(id, "stale");
    EXPECT_EQ(get_band_id(id, sizeof id, &layer.formula, 5), 132);
    EXPECT_STREQ(id, "");
    EXPECT_EQ(get_band_id(id, sizeof id, nullptr, 1), 123);
}

} // namespace
