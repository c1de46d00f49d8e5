// Loading a dataset into a layer: reprojected extents judged by cs2cs, the registration check
// against established and default coordinate spaces, layers that follow their dataset, failed
// reads, and the algorithm's extents.
#include "glue_fixture.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/registry.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/load_layer.h"
#include "proj_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

// KSS_error_text may give null, and building a std::string from null is undefined, so null becomes
// an empty text here.
std::string error_text() {
    const char *t = KSS_error_text();
    return t ? t : "";
}

// Hands the algorithm to ef_algorithm at the end of the scope, so the early return of a failed
// ASSERT does it too. Stream and header pointers taken through it must not be used after that.
struct Alg {
    Algorithm *a = nullptr;
    ~Alg() { ef_algorithm(a); }
    Algorithm *operator->() const { return a; }
};

// The block is indented one level because both raster() and algorithm() paste it directly inside
// their outermost block. Datum and projection are quoted, the coordinate type is a bare word.
std::string space(const char *datum, const char *projection, const char *type) {
    return std::string("\tCoordinateSpace Begin\n\t\tDatum = \"") + datum +
           "\"\n\t\tProjection = \"" + projection + "\"\n\t\tCoordinateType = " + type +
           "\n\tCoordinateSpace End\n";
}

// raster() and algorithm() compare the whole text with this constant to choose the member names,
// so a raw space has to be passed as exactly this string; other text gets "Eastings" and
// "Northings".
const std::string kRaw = space("RAW", "RAW", "RAW");
const std::string kUtm = space("WGS84", "NUTM55", "EN");
const std::string kGeo = space("WGS84", "GEODETIC", "EN");

// A raster header of 100 by 50 cells of 30 units; the registration point names its members
// "Eastings"/"Northings" in EN spaces and "MetersX"/"MetersY" in raw ones.
std::string raster(const std::string &space_text, double x, double y, int bands = 1,
                   const std::string &band_name = "") {
    const bool en = space_text != kRaw;
    std::string ids;
    // With band_name "B" and two bands this writes the values "B1" and "B2"; with an empty name
    // the loop never runs and the header has no BandId blocks.
    for (int b = 0; !band_name.empty() && b < bands; ++b)
        ids += "\t\tBandId Begin\n\t\t\tValue = \"" + band_name + std::to_string(b + 1) +
               "\"\n\t\tBandId End\n";
    // Only header text is produced; these tests write no cell data beside it. std::to_string
    // prints six decimals, so 320000 appears as 320000.000000.
    return "DatasetHeader Begin\n\tDataSetType = KSStorage\n\tDataType = Raster\n"
           "\tByteOrder = LSBFirst\n" +
           space_text +
           "\tRasterInfo Begin\n\t\tCellType = Unsigned8BitInteger\n\t\tCellInfo Begin\n"
           "\t\t\tXdimension = 30\n\t\t\tYdimension = 30\n\t\tCellInfo End\n"
           "\t\tNrOfLines = 50\n\t\tNrOfCellsPerLine = 100\n\t\tNrOfBands = " +
           std::to_string(bands) + "\n" + ids + "\t\tRegistrationCoord Begin\n\t\t\t" +
           (en ? "Eastings" : "MetersX") + " = " + std::to_string(x) + "\n\t\t\t" +
           (en ? "Northings" : "MetersY") + " = " + std::to_string(y) +
           "\n\t\tRegistrationCoord End\n\tRasterInfo End\nDatasetHeader End\n";
}

// An empty dataset leaves the Dataset line out altogether, which gives a layer that shows nothing
// yet.
std::string layer(const char *type, const std::string &dataset) {
    return std::string("\t\tStream Begin\n\t\t\tType = ") + type +
           (dataset.empty() ? "" : "\n\t\t\tDataset = \"" + dataset + "\"") + "\n\t\tStream End\n";
}

// The result can be joined with further surfaces; the order in the text is the order the tests
// expect in the surfaces and streams lists.
std::string surface(const std::string &layers) {
    return "\tSurface Begin\n\t\tColorMode = RGB\n" + layers + "\tSurface End\n";
}

// (x1, y1) is the top left and (x2, y2) the bottom right. Since y grows upwards, y2 is the smaller
// one, as in (0, 0) to (3000, -1500).
std::string algorithm(const std::string &space_text, double x1, double y1, double x2, double y2,
                      const std::string &surfaces) {
    const bool en = space_text != kRaw;
    const std::string x = en ? "Eastings" : "MetersX", y = en ? "Northings" : "MetersY";
    auto point = [&](const char *name, double px, double py) {
        return std::string("\t") + name + " Begin\n\t\t" + x + " = " + std::to_string(px) +
               "\n\t\t" + y + " = " + std::to_string(py) + "\n\t" + name + " End\n";
    };
    return "Algorithm Begin\n" + space_text + point("TopLeftCorner", x1, y1) +
           point("BottomRightCorner", x2, y2) + surfaces + "Algorithm End\n";
}

class LoadLayer : public ::testing::Test {
  protected:
    // gtest constructs store and dir before it calls SetUp, so the key and the preference are
    // written while the private store is in place. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        glue_test::start();
        ksm_regkey *key = nullptr;
        ASSERT_EQ(
            ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", &key),
            0);
        ksm_reg_close_key(key);
        KSM_set_reproject_on_fly_pref(1);
    }
    // ASSERT macros need a function returning void, so a failed read is only recorded here and the
    // caller has to check a.a for null before using it.
    Alg read(const std::string &name, const std::string &text) {
        write_file(dir.file(name), text);
        Alg a;
        EXPECT_EQ(eg_algorithm(&a.a, dir.file(name).c_str()), 0) << error_text();
        return a;
    }
    glue_test::PrivateStore store;
    TempDir dir;
};

TEST_F(LoadLayer, UtmDatasetIntoNewGeographicAlgorithmTakesItsReprojectedExtents) {
    write_file(dir.file("utm.kss"), raster(kUtm, 320000, 5900000));
    Alg a = read("geo.alg", algorithm(kGeo, 140, 60, 141, 59, surface(layer("Red", ""))));
    ASSERT_NE(a.a, nullptr);
    // The flag is 1 although the file names its own space. RawDatasetIntoGeoreferencedAlgorithm
    // overwrites it to get an established space.
    ASSERT_EQ(a->allocated, 1) << "a new algorithm has the default coordinate space";
    Stream *l = a->surfaces->streams;
    // Designated initialisers must follow the declaration order of the option members, so keep
    // this order when adding one. The path is already complete, so no directory is given.
    ASSERT_EQ(g_load_data_source_into_layer(a.a, l, dir.file("utm.kss").c_str(),
                                            {.this_layer_only = true,
                                             .adopt_registration = true,
                                             .reuse_loaded_headers = true,
                                             .reproject = true}),
              0)
        << error_text();
    EXPECT_EQ(l->TurnedOff, 0);
    EXPECT_STREQ(a->coordspace.projection, "GEODETIC");

    // The dataset's corners in its own space, through cs2cs to longitude and latitude.
    Dscoord tl{}, br{};
    // 100 cells of 30 units make the dataset 3000 wide, and 50 lines make it 1500 high.
    ASSERT_EQ(setup_extents_from_dsh(l->dshdr, &tl, &br), 0);
    // All four corners are converted because a UTM rectangle is tilted in longitude and latitude,
    // so two opposite corners need not hold the extremes. Twelve decimals keep the rounding of the
    // printed text far below the tolerance used further down.
    const auto ll = kestrum_test::run_proj_tool(
        "cs2cs", "+proj=utm +zone=55 +datum=WGS84 +to +proj=longlat +datum=WGS84 -f %.12f",
        {{tl.x, tl.y, 0}, {br.x, tl.y, 0}, {tl.x, br.y, 0}, {br.x, br.y, 0}});
    ASSERT_EQ(ll.size(), 4u);
    // The start values lie outside the range of longitudes and latitudes, so the first point
    // replaces all four.
    double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
    for (const auto &p : ll) {
        west = std::min(west, p[0]);
        east = std::max(east, p[0]);
        south = std::min(south, p[1]);
        north = std::max(north, p[1]);
    }
    // 1e-7 degrees is about a centimetre on the ground. The dataset lies near 144 degrees east and
    // 53 north, well away from the starting corners, so extents left unchanged would fail here.
    EXPECT_NEAR(a->TopLeftCorner.x, west, 1e-7);
    EXPECT_NEAR(a->TopLeftCorner.y, north, 1e-7);
    EXPECT_NEAR(a->BottomRightCorner.x, east, 1e-7);
    EXPECT_NEAR(a->BottomRightCorner.y, south, 1e-7);
    // The run-time corners follow.
    EXPECT_EQ(a->extra_point[0].x, a->TopLeftCorner.x);
    EXPECT_EQ(a->extra_point[1].y, a->BottomRightCorner.y);
}

TEST_F(LoadLayer, RawDatasetIntoGeoreferencedAlgorithm) {
    write_file(dir.file("raw.kss"), raster(kRaw, 0, 0));
    // The four rows cover each pairing of default or established space with adopting or not; the
    // other members are the expected outcome.
    struct Case {
        int default_space;
        int adopt;
        int result;
        int turned_off;
        const char *projection; // of the algorithm afterwards
    } cases[] = {
        {0, 0, 0, 1, "GEODETIC"},  // established space: loaded, layer off, no message
        {1, 0, 16, 1, "GEODETIC"}, // still the default space: refused
        {0, 1, 0, 0, "GEODETIC"},  // adopted: the algorithm keeps its established space
        {1, 1, 0, 0, "RAW"},       // adopted into a new algorithm: it takes the raw space
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.default_space << c.adopt);
        // Read afresh for each row, because a load changes the layer and, in the last row, the
        // algorithm's coordinate space as well.
        Alg a = read("geo.alg", algorithm(kGeo, 140, 60, 141, 59, surface(layer("Red", ""))));
        ASSERT_NE(a.a, nullptr);
        // Replaces the value left by reading, so that rows with 0 behave as an algorithm whose
        // space is already established.
        a->allocated = static_cast<uint8_t>(c.default_space);
        Stream *l = a->surfaces->streams;
        // Created after the read and just before the load, so that the counts below concern this
        // row's load.
        glue_test::NoticeLog notices;
        // The bare file name is resolved against .directory; the layer is expected to hold the
        // joined path afterwards.
        EXPECT_EQ(g_load_data_source_into_layer(a.a, l, "raw.kss",
                                                {.directory = dir.path().c_str(),
                                                 .show_errors = true,
                                                 .this_layer_only = true,
                                                 .adopt_registration = c.adopt != 0,
                                                 .reuse_loaded_headers = true,
                                                 .reproject = true}),
                  c.result);
        if (c.result == 16) {
            EXPECT_EQ(error_text(), "Incompatible coordinate systems");
            glue_test::pump(50);
            ASSERT_EQ(notices.texts().size(), 1u);
            EXPECT_EQ(notices.texts()[0], "Incompatible coordinate systems");
        } else {
            // Events are pumped before the check, since a message that is merely late would
            // otherwise go unnoticed.
            glue_test::pump(50);
            EXPECT_TRUE(notices.texts().empty());
        }
        EXPECT_EQ(l->TurnedOff, c.turned_off);
        // This holds for the refused row too: result 16 turns the layer off but does not undo the
        // load.
        EXPECT_STREQ(l->Dataset, dir.file("raw.kss").c_str()) << "the dataset stays loaded";
        EXPECT_NE(l->dshdr, nullptr);
        EXPECT_STREQ(a->coordspace.projection, c.projection);
    }
}

TEST_F(LoadLayer, LayersShowingTheOldDatasetFollowUnlessThisLayerOnly) {
    // The differing band counts, 3 and 2, show which file a layer's header came from,
    // independently of its Dataset path.
    write_file(dir.file("a.kss"), raster(kRaw, 0, 0, 3));
    write_file(dir.file("b.kss"), raster(kRaw, 0, 0, 2));
    const std::string a_kss = dir.file("a.kss"), b_kss = dir.file("b.kss");
    const std::string text =
        algorithm(kRaw, 0, 0, 3000, -1500,
                  surface(layer("Red", a_kss) + layer("Green", a_kss) + layer("Blue", "")) +
                      surface(layer("Red", a_kss)));
    for (int only : {0, 1}) {
        SCOPED_TRACE(only);
        Alg a = read("a.alg", text);
        ASSERT_NE(a.a, nullptr);
        // Follows the order in the text: Red and Green show a.kss, Blue has no dataset, and the
        // second surface has a Red layer of its own.
        Stream *red = a->surfaces->streams, *green = red->next;
        Stream *other = a->surfaces->next->streams;
        // Reading the algorithm must already have loaded the header, or the later band counts
        // would not show a change from 3 to 2.
        ASSERT_NE(green->dshdr, nullptr) << error_text();
        ASSERT_EQ(g_load_data_source_into_layer(a.a, red, b_kss.c_str(),
                                                {.this_layer_only = only != 0, .reproject = true}),
                  0)
            << error_text();
        EXPECT_STREQ(red->Dataset, b_kss.c_str());
        EXPECT_EQ(red->dshdr->rasterinfo.NrOfBands, 2);
        // Path and header have to change together: with only = 0 Green moves to b.kss and 2 bands,
        // with only = 1 it keeps a.kss and 3.
        EXPECT_STREQ(green->Dataset, only ? a_kss.c_str() : b_kss.c_str());
        ASSERT_NE(green->dshdr, nullptr);
        EXPECT_EQ(green->dshdr->rasterinfo.NrOfBands, only ? 3 : 2);
        EXPECT_EQ(red->TurnedOff, 0);
        EXPECT_EQ(green->TurnedOff, 0);
        EXPECT_STREQ(other->Dataset, a_kss.c_str()) << "another surface keeps its dataset";
        EXPECT_EQ(other->dshdr->rasterinfo.NrOfBands, 3);
    }
}

TEST_F(LoadLayer, AdoptingTakesTheLayersExtentsOnlyWhenEveryLayerShowsTheDataset) {
    // a.kss covers 3000 by 1500 units from (0, 0); the algorithm starts at 100 by 100.
    write_file(dir.file("a.kss"), raster(kRaw, 0, 0));
    write_file(dir.file("c.kss"), raster(kRaw, 500, 500));
    const std::string a_kss = dir.file("a.kss"), c_kss = dir.file("c.kss");
    struct Case {
        const char *other; // the dataset of the algorithm's other layer
        // Row "a": both layers show a.kss, so the edge moves to 0 + 100 * 30 = 3000. Row "c":
        // Green shows c.kss, so the edge stays at 100.
        double right;      // the algorithm's right edge afterwards
    } cases[] = {{"a", 3000}, {"c", 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.other);
        const std::string other = c.other[0] == 'a' ? a_kss : c_kss;
        Alg a = read("a.alg", algorithm(kRaw, 0, 0, 100, -100,
                                        surface(layer("Red", "") + layer("Green", other))));
        ASSERT_NE(a.a, nullptr);
        Stream *red = a->surfaces->streams;
        ASSERT_EQ(g_load_data_source_into_layer(a.a, red, a_kss.c_str(),
                                                {.this_layer_only = true,
                                                 .adopt_registration = true,
                                                 .reuse_loaded_headers = true,
                                                 .reproject = true}),
                  0)
            << error_text();
        EXPECT_DOUBLE_EQ(a->BottomRightCorner.x, c.right);
    }
}

TEST_F(LoadLayer, UnreadableDatasetKeepsTheOldHeaderOrTurnsTheLayerOff) {
    write_file(dir.file("a.kss"), raster(kRaw, 0, 0, 3));
    // The value of DataType is missing and the block is never closed, so the file exists but
    // cannot be parsed; missing.kss below covers a file that is absent.
    write_file(dir.file("bad.kss"), "DatasetHeader Begin\n\tDataType = \n");
    Alg a = read("a.alg", algorithm(kRaw, 0, 0, 3000, -1500,
                                    surface(layer("Red", dir.file("a.kss")) + layer("Green", ""))));
    ASSERT_NE(a.a, nullptr);
    Stream *red = a->surfaces->streams, *green = red->next;
    ASSERT_NE(red->dshdr, nullptr);
    // Both rounds use the same algorithm on purpose: the second starts from the state the first
    // failed load left, and must still find the old header.
    for (int reuse : {0, 1}) {
        const int result = g_load_data_source_into_layer(
            a.a, red, dir.file("bad.kss").c_str(),
            {.this_layer_only = true, .reuse_loaded_headers = reuse != 0, .reproject = true});
        EXPECT_NE(result, 0);
        ASSERT_NE(red->dshdr, nullptr) << "the old header stays";
        EXPECT_EQ(red->dshdr->rasterinfo.NrOfBands, 3);
        // The layer stays on because it still has a header to work with, unlike Green below.
        EXPECT_EQ(red->TurnedOff, 0);
    }
    glue_test::NoticeLog notices;
    // Green never had a header, so there is nothing to fall back on and the failure has to turn it
    // off.
    const int result = g_load_data_source_into_layer(a.a, green, "missing.kss",
                                                     {.directory = dir.path().c_str(),
                                                      .show_errors = true,
                                                      .this_layer_only = true,
                                                      .reproject = true});
    EXPECT_NE(result, 0);
    EXPECT_EQ(green->dshdr, nullptr);
    EXPECT_EQ(green->TurnedOff, 1);
    EXPECT_STREQ(green->coordspace.datum, "RAW") << "a valid coordinate space is left";
    glue_test::pump(50);
    ASSERT_EQ(notices.texts().size(), 1u);
    // The message shown is the same text that KSS_error_text still holds after the failure.
    EXPECT_EQ(notices.texts()[0], error_text());
}

TEST_F(LoadLayer, AlgorithmExtentsChangeOnlyWhenEveryLayerShowsOneDataset) {
    struct Case {
        const char *first, *second;
        int link_without_program;
        int expected;
    } cases[] = {
        {"a.kss", "A.KSS", 0, 1}, // compared without regard to case
        {"a.kss", "b.kss", 0, 0},
        {"a.kss", "", 0, 1},      // layers without a dataset do not count
        {"a.kss", "b.kss", 1, 1}, // nor links without an initialisation program
    };
    for (const Case &c : cases) {
        Alg a;
        // The default algorithm brings at least one surface with one stream; the second layer is
        // attached by hand.
        ASSERT_EQ(df_algorithm(&a.a), 0);
        Stream *first = a->surfaces->streams;
        ASSERT_NE(first, nullptr);
        Stream *second = nullptr;
        ASSERT_EQ(ea_stream(&second), 0);
        // The list is linked both ways, so next and previous must be set together.
        first->next = second;
        second->previous = first;
        // The old name is freed before it is replaced, and strsave supplies a heap copy, as the
        // field must not point at a literal.
        safe_free(first->Dataset);
        first->Dataset = strsave(c.first);
        if (*c.second)
            second->Dataset = strsave(c.second);
        // In the last row b.kss is set but the layer becomes a link with no program, so only a.kss
        // counts and the answer is 1.
        if (c.link_without_program)
            second->Type = Stream_DynamicLink;
        EXPECT_EQ(can_change_extents(a.a), c.expected) << c.first << " " << c.second;
    }
    // Without an algorithm nothing stands in the way of a change, so the answer is 1.
    EXPECT_EQ(can_change_extents(nullptr), 1);

    Alg a;
    ASSERT_EQ(df_algorithm(&a.a), 0);
    // The four values differ, so a swapped corner or axis would show up in the checks.
    const Dscoord tl{1, 2, 0}, br{3, -4, 0};
    change_alg_extents(a.a, &tl, &br);
    EXPECT_EQ(a->TopLeftCorner.x, 1);
    EXPECT_EQ(a->BottomRightCorner.y, -4);
    EXPECT_EQ(a->extra_point[0].y, 2) << "run-time top-left with top-left";
    EXPECT_EQ(a->extra_point[1].x, 3) << "run-time bottom-right with bottom-right";
}

} // namespace
