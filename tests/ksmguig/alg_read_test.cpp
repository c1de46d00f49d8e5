// Reading an algorithm for display.
#include "glue_fixture.h"

#include "kestrum/platform/error.h"
#include "kestrum/records/config.h"
#include "kestrum/records/lut.h"
#include "ksmguig/alg_read.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read straight afterwards.
void write(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
}

// Builds one Stream block as text. The dataset path goes between quotes as it is, so it must hold
// no quote itself.
std::string layer(const char *type, const std::string &dataset, bool off) {
    return std::string("\t\tStream Begin\n\t\t\tTurnedOff\t= ") + (off ? "Yes" : "No") +
           "\n\t\t\tType\t\t= " + type + "\n\t\t\tDataset\t\t= \"" + dataset +
           "\"\n\t\tStream End\n";
}

// The body lands between Surface Begin and Surface End, so it must be made of whole lines, each
// with its own newline.
std::string algorithm(const std::string &surface_body) {
    return "Algorithm Begin\n\tVersion\t\t= \"7.1\"\n\tCoordinateSpace Begin\n\t\tDatum\t\t= "
           "\"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace "
           "End\n\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner "
           "End\n\tBottomRightCorner Begin\n\t\tMetersX\t= 2\n\t\tMetersY\t= "
           "2\n\tBottomRightCorner "
           "End\n\tSurface Begin\n" +
           surface_body + "\tSurface End\nAlgorithm End\n";
}

TEST(AlgRead, DatasetModeReadsAsPseudoAndMissingDatasetsTurnOff) {
    ASSERT_EQ(load_config_if_none(), 0);
    kestrum_test::TempDir dir;
    const std::string ok = dir.path() + "/ok.kss", missing = dir.path() + "/missing.kss";
    // Just the header is written, with no raster data beside it, so the layer has to be set up
    // from the header alone.
    write(ok, "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n\tDataType\t"
              "= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum\t\t= "
              "\"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace "
              "End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n\t\tNrOfLines\t= "
              "2\n\t\tNrOfCellsPerLine\t= 2\n\t\tNrOfBands\t= 1\n\tRasterInfo "
              "End\nDatasetHeader End\n");
    const std::string alg = dir.path() + "/view.alg";
    // Three layers tell the cases apart: present and on, missing and on, missing and already off.
    // Expected TurnedOff values are false, true, true, and the middle one is the layer that
    // reading itself turns off.
    write(alg, algorithm("\t\tColorMode\t= DATASET\n" + layer("Pseudo", ok, false) +
                         layer("Pseudo", missing, false) + layer("Pseudo", missing, true)));
    Algorithm *a = nullptr;
    ASSERT_EQ(g_eg_alg_plus(&a, alg.c_str()), 0) << KSS_error_text();
    ASSERT_TRUE(a && a->surfaces);
    Surface *s = a->surfaces;
    EXPECT_EQ(s->ColorMode, ColorMode_PSEUDO);
    // EXPECT_STREQ takes two null pointers as equal, so both names are first checked for null. The
    // surface text names no LookupTable, so the one compared was filled in on reading.
    ASSERT_TRUE(df_lut_name(ColorMode_PSEUDO));
    ASSERT_TRUE(s->LookupTable);
    EXPECT_STREQ(s->LookupTable, df_lut_name(ColorMode_PSEUDO));
    Stream *first = s->streams;
    ASSERT_TRUE(first && first->next && first->next->next);
    EXPECT_FALSE(first->TurnedOff);
    EXPECT_TRUE(first->dshdr); // set up from its header
    EXPECT_TRUE(first->next->TurnedOff);
    EXPECT_TRUE(first->next->next->TurnedOff);
    // The current layer is the one layer still turned on.
    EXPECT_EQ(a->current_layer, first);
    ef_algorithm(a);
}

TEST(AlgRead, AnEmptySurfaceGetsAPseudoLayerAndReadErrorsComeBack) {
    ASSERT_EQ(load_config_if_none(), 0);
    kestrum_test::TempDir dir;
    const std::string alg = dir.path() + "/empty.alg";
    // No stream is given, but a mode and a table are, so the checks below show that adding the
    // Pseudo layer leaves RGB and "mine" alone.
    write(alg, algorithm("\t\tColorMode\t= RGB\n\t\tLookupTable\t= \"mine\"\n"));
    Algorithm *a = nullptr;
    ASSERT_EQ(g_eg_alg_plus(&a, alg.c_str()), 0) << KSS_error_text();
    ASSERT_TRUE(a->surfaces->streams);
    EXPECT_EQ(a->surfaces->streams->Type, Stream_Pseudo);
    EXPECT_EQ(a->surfaces->ColorMode, ColorMode_RGB);
    EXPECT_STREQ(a->surfaces->LookupTable, "mine");
    ef_algorithm(a);
    // Cleared because the algorithm was just freed; otherwise the check after the failed read
    // could free it a second time.
    a = nullptr;
    // A failed read leaves what it read to the caller, as the reader does.
    EXPECT_NE(g_eg_alg_plus(&a, (dir.path() + "/none.alg").c_str()), 0);
    if (a)
        ef_algorithm(a);
}

} // namespace
