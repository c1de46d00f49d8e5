// Layers set up from their datasets: shared headers, reprojection on the fly, loops of virtual
// datasets; the raster description of an algorithm; its extents, canvas and output size.

#include "geodetic_area.h"
#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/algorithms/vds_description.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/registry.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/core_settings.h"
#include "proj_tools.h"
#include "records_test_util.h"
#include "test_support.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

using kestrum_test::TempDir;
using kestrum_test::write_file;
using records_test::Alg;
using records_test::error_text;

namespace {

std::string space(const char *datum, const char *projection, const char *type) {
    return std::string("\tCoordinateSpace Begin\n\t\tDatum = \"") + datum +
           "\"\n\t\tProjection = \"" + projection + "\"\n\t\tCoordinateType = " + type +
           "\n\tCoordinateSpace End\n";
}

// A 3-band raster header of 100 by 50 cells of 30 units, registered at (x, y).
// The registration point's members: "Meters" (MetersX, MetersY) or "EN".
std::string raster_header(const std::string &space_text, double x, double y, const char *point) {
    const bool en = std::string(point) == "EN";
    const std::string px = en ? "Eastings" : std::string(point) + "X";
    const std::string py = en ? "Northings" : std::string(point) + "Y";
    return "DatasetHeader Begin\n\tDataSetType = KSStorage\n\tDataType = Raster\n"
           "\tByteOrder = LSBFirst\n" +
           space_text +
           "\tRasterInfo Begin\n\t\tCellType = Unsigned8BitInteger\n\t\tCellInfo Begin\n"
           "\t\t\tXdimension = 30\n\t\t\tYdimension = 30\n\t\tCellInfo End\n"
           "\t\tNrOfLines = 50\n\t\tNrOfCellsPerLine = 100\n\t\tNrOfBands = 3\n"
           "\t\tRegistrationCoord Begin\n\t\t\t" +
           px + " = " + std::to_string(x) + "\n\t\t\t" + py + " = " + std::to_string(y) +
           "\n\t\tRegistrationCoord End\n\tRasterInfo End\nDatasetHeader End\n";
}

// Corners of a raw space ("Meters": MetersX, MetersY) or of an EN space ("EN": Eastings,
// Northings).
std::string algorithm_text(const std::string &space_text, const char *point, double x1, double y1,
                           double x2, double y2, const std::string &layers) {
    const bool en = std::string(point) == "EN";
    const std::string x = en ? "Eastings" : std::string(point) + "X";
    const std::string y = en ? "Northings" : std::string(point) + "Y";
    return "Algorithm Begin\n" + space_text + "\tTopLeftCorner Begin\n\t\t" + x + " = " +
           std::to_string(x1) + "\n\t\t" + y + " = " + std::to_string(y1) +
           "\n\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\t" + x + " = " +
           std::to_string(x2) + "\n\t\t" + y + " = " + std::to_string(y2) +
           "\n\tBottomRightCorner End\n\tSurface Begin\n\t\tColorMode = RGB\n" + layers +
           "\tSurface End\nAlgorithm End\n";
}

std::string layer(const char *type, const std::string &dataset) {
    return std::string("\t\tStream Begin\n\t\t\tType = ") + type + "\n\t\t\tDataset = \"" +
           dataset + "\"\n\t\tStream End\n";
}

TEST(LayerSetup, LayersShowingOneDatasetShareItsHeader) {
    TempDir dir;
    const std::string raw = space("RAW", "RAW", "RAW");
    write_file(dir.file("img.kss"), raster_header(raw, 0, 0, "Meters"));
    write_file(dir.file("a.alg"), algorithm_text(raw, "Meters", 0, 0, 3000, 1500,
                                                 layer("Red", dir.file("img.kss")) +
                                                     layer("Green", dir.file("img.kss")) +
                                                     layer("Blue", dir.file("img.kss"))));
    Alg a;
    ASSERT_EQ(eg_algorithm(&a.a, dir.file("a.alg").c_str()), 0) << error_text();
    Stream *red = a->surfaces->streams, *green = red->next;
    ASSERT_NE(red->dshdr, nullptr) << error_text();
    ASSERT_NE(green->dshdr, nullptr);
    EXPECT_NE(green->dshdr, red->dshdr);
    EXPECT_EQ(green->time_stamp, red->time_stamp);
    EXPECT_EQ(red->BottomRightCorner.x, 3000.0);
    EXPECT_EQ(red->MultipleCoordspaces, 1);
    // The formula's band bound to the dataset: band 1 of three.
    EXPECT_STREQ(green->formula.args[0].BandNumber, "1");

    // The raster description of the algorithm as a virtual dataset.
    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, dir.file("a.alg").c_str()), 0) << error_text();
    EXPECT_EQ(h->rasterinfo.CellType, CellType_IEEE8ByteReal);
    EXPECT_EQ(h->rasterinfo.NrOfCellsPerLine, 100);
    EXPECT_EQ(h->rasterinfo.NrOfLines, 50);
    EXPECT_EQ(h->rasterinfo.cellinfo.Xdimension, 30.0);
    EXPECT_EQ(h->rasterinfo.NrOfBands, 3);
    // One band per group of layers, of the stack as a virtual dataset reverses it.
    EXPECT_STREQ(h->rasterinfo.bandids[0].Value, "Blue");
    EXPECT_STREQ(h->rasterinfo.bandids[2].Value, "Red");
    ef_dshdr(h);
    // Every layer off: the virtual dataset is empty.
    for (Stream *l = a->surfaces->streams; l != nullptr; l = l->next)
        l->TurnedOff = 1;
    ASSERT_EQ(ep_algorithm(a.a, dir.file("off.alg").c_str()), 0);
    EXPECT_EQ(eg_dshdr(&h, dir.file("off.alg").c_str()), 44);
    EXPECT_EQ(error_text(), "Virtual dataset off.alg is empty (all bands turned off)");
    Dscoord tl{}, br{};
    EXPECT_EQ(KSM_calc_alg_abs_extents(a.a, &tl, &br, 1, 1, 1, 1, 0, 0, 0), 103);
    EXPECT_EQ(tl.x, br.x);
    EXPECT_EQ(KSM_calc_alg_abs_extents(a.a, &tl, &br, 1, 1, 1, 1, 0, 1, 0), 0) << error_text();
    EXPECT_NEAR(br.x - tl.x, 3000.0, 1e-6);
}

TEST(LayerSetup, ALatitudeLongitudeAlgorithmAsADatasetHasItsDatasetsCells) {
    // 100 x 50 cells of 0.001 degrees from 146.5 E, 37.2 S, shown whole in "GEODETIC".
    TempDir dir;
    const std::string ll = space("WGS84", "GEODETIC", "LL");
    write_file(dir.file("geo.kss"),
               "DatasetHeader Begin\n\tDataSetType = KSStorage\n\tDataType = Raster\n"
               "\tByteOrder = LSBFirst\n" +
                   ll +
                   "\tRasterInfo Begin\n\t\tCellType = Unsigned8BitInteger\n"
                   "\t\tCellInfo Begin\n\t\t\tXdimension = 0.001\n\t\t\tYdimension = 0.001\n"
                   "\t\tCellInfo End\n\t\tNrOfLines = 50\n\t\tNrOfCellsPerLine = 100\n"
                   "\t\tNrOfBands = 1\n\t\tRegistrationCoord Begin\n\t\t\tLatitude = -37:12:0\n"
                   "\t\t\tLongitude = 146:30:0\n\t\tRegistrationCoord End\n\tRasterInfo End\n"
                   "DatasetHeader End\n");
    write_file(dir.file("geo.alg"),
               "Algorithm Begin\n" + ll +
                   "\tTopLeftCorner Begin\n\t\tLatitude = -37:12:0\n\t\tLongitude = 146:30:0\n"
                   "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tLatitude = -37:15:0\n"
                   "\t\tLongitude = 146:36:0\n\tBottomRightCorner End\n"
                   "\tSurface Begin\n\t\tColorMode = PSEUDO\n" +
                   layer("Pseudo", dir.file("geo.kss")) + "\tSurface End\nAlgorithm End\n");
    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, dir.file("geo.alg").c_str()), 0) << error_text();
    EXPECT_EQ(h->rasterinfo.NrOfCellsPerLine, 100);
    EXPECT_EQ(h->rasterinfo.NrOfLines, 50);
    EXPECT_NEAR(h->rasterinfo.cellinfo.Xdimension, 0.001, 1e-12);
    EXPECT_NEAR(h->rasterinfo.cellinfo.Ydimension, 0.001, 1e-12);
    ef_dshdr(h);
}

// The extents of a latitude/longitude algorithm over layers whose corners come in every form: a
// "GEODETIC" raster (its extents in degrees), a dynamic link that takes the algorithm's own
// corners (radians), one set up by its program (degrees) and a UTM raster reprojected into the
// algorithm (radians too). Judged by
// gdalinfo's corners of the raster's EPSG:4326 twin and gdaltransform's of the UTM raster's.
TEST(LayerSetup, LatitudeLongitudeExtentsCoverLayersOfEveryForm) {
    TempDir dir;
    kestrum_test::EnvGuard declared{"KESTRUM",
                                    kestrum_test::installation_declaring({"ksmlink_test"}).c_str()};
    kestrum_test::EnvGuard bin{"KSMBIN", (std::string(getenv("KESTRUM")) + "/bin/linux").c_str()};
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", &key),
              0);
    ksm_reg_close_key(key);
    set_core_settings(CoreSettings{});
    // 100 x 50 cells of 0.001 degrees from 144.97 E, 37.02 S.
    write_file(dir.file("geo.kss"),
               "DatasetHeader Begin\n\tDataSetType = KSStorage\n\tDataType = Raster\n"
               "\tByteOrder = LSBFirst\n" +
                   space("WGS84", "GEODETIC", "LL") +
                   "\tRasterInfo Begin\n\t\tCellType = Unsigned8BitInteger\n"
                   "\t\tCellInfo Begin\n\t\t\tXdimension = 0.001\n\t\t\tYdimension = 0.001\n"
                   "\t\tCellInfo End\n\t\tNrOfLines = 50\n\t\tNrOfCellsPerLine = 100\n"
                   "\t\tNrOfBands = 1\n\t\tRegistrationCoord Begin\n\t\t\tLatitude = -37:1:12\n"
                   "\t\t\tLongitude = 144:58:12\n\t\tRegistrationCoord End\n\tRasterInfo End\n"
                   "DatasetHeader End\n");
    write_file(dir.file("utm.kss"),
               raster_header(space("WGS84", "SUTM55", "EN"), 315000, 5900000, "EN"));
    using Box = kestrum_test::AreaBox;
    // The twin: the same grid as GDAL sees it.
    Box geo{};
    ASSERT_TRUE(kestrum_test::gdal_raster_corners(dir, &geo));
    const auto lonlat = kestrum_test::utm_raster_lonlat();
    ASSERT_EQ(lonlat.size(), 4u);
    const Box utm = kestrum_test::box_around(lonlat);
    const Box whole = kestrum_test::kGeodeticArea, replied = kestrum_test::kAreaReplied;
    Box agd66{};
    ASSERT_TRUE(kestrum_test::agd66_raster_corners(&agd66));

    const std::string link = kestrum_test::area_link();
    // A link whose program replies in latitude and longitude (latitude first, degrees): its
    // corners, and its made-up header's extents, are in the EN form of that space.
    const std::string replying = kestrum_test::area_link(kestrum_test::kAreaReplyLL);
    const struct Case {
        const char *what;
        const char *type;
        std::string layers;
        uint8_t links;
        Box expected;
        const char *datum = "WGS84";
        int reproject = 1; // the user's preference
    } cases[] = {
        {"raster", "LL", layer("Pseudo", dir.file("geo.kss")), 1, geo},
        {"and a link", "LL", layer("Pseudo", dir.file("geo.kss")) + link, 1, whole},
        {"links not counted", "LL", layer("Pseudo", dir.file("geo.kss")) + link, 0, geo},
        {"and a reprojected raster", "LL",
         layer("Pseudo", dir.file("geo.kss")) + layer("Pseudo", dir.file("utm.kss")), 1,
         geo.join(utm)},
        {"and a replying link", "LL", layer("Pseudo", dir.file("geo.kss")) + replying, 1,
         geo.join(replied)},
        {"raster, degrees", "EN", layer("Pseudo", dir.file("geo.kss")), 1, geo},
        {"and a link, degrees", "EN", layer("Pseudo", dir.file("geo.kss")) + link, 1, whole},
        {"and a reprojected raster, degrees", "EN",
         layer("Pseudo", dir.file("geo.kss")) + layer("Pseudo", dir.file("utm.kss")), 1,
         geo.join(utm)},
        {"and a replying link, degrees", "EN", layer("Pseudo", dir.file("geo.kss")) + replying, 1,
         geo.join(replied)},
        // A raster of another datum: its own extents converted, or reprojected on the fly.
        {"another datum, degrees", "EN", layer("Pseudo", dir.file("geo.kss")), 1, agd66, "AGD66",
         0},
        {"another datum reprojected, degrees", "EN", layer("Pseudo", dir.file("geo.kss")), 1, agd66,
         "AGD66", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool ll = std::string(c.type) == "LL";
        const std::string place = kestrum_test::geodetic_area_corners(ll);
        CoreSettings settings;
        settings.reproject_on_fly = c.reproject != 0;
        set_core_settings(settings);
        write_file(dir.file("x.alg"), "Algorithm Begin\n" + space(c.datum, "GEODETIC", c.type) +
                                          place + "\tSurface Begin\n\t\tColorMode = PSEUDO\n" +
                                          c.layers + "\tSurface End\nAlgorithm End\n");
        Alg a;
        ASSERT_EQ(eg_algorithm(&a.a, dir.file("x.alg").c_str()), 0) << error_text();
        for (Stream *l = a->surfaces->streams; l != nullptr; l = l->next)
            ASSERT_NE(l->dshdr, nullptr) << error_text();
        Dscoord tl{}, br{};
        ASSERT_EQ(KSM_calc_alg_abs_extents(a.a, &tl, &br, 1, 1, c.links, 1, 0, 0, 0), 0)
            << error_text();
        const double k = ll ? 180.0 / M_PI : 1.0; // the algorithm's form to degrees
        EXPECT_NEAR(tl.x * k, c.expected.left, 1e-6);
        EXPECT_NEAR(tl.y * k, c.expected.top, 1e-6);
        EXPECT_NEAR(br.x * k, c.expected.right, 1e-6);
        EXPECT_NEAR(br.y * k, c.expected.bottom, 1e-6);
    }
    set_core_settings(CoreSettings{});
}

TEST(LayerSetup, AlgorithmsThatShowEachOtherAreRefused) {
    TempDir dir;
    const std::string raw = space("RAW", "RAW", "RAW");
    write_file(dir.file("a.alg"),
               algorithm_text(raw, "Meters", 0, 0, 10, 10, layer("Red", dir.file("b.alg"))));
    write_file(dir.file("b.alg"),
               algorithm_text(raw, "Meters", 0, 0, 10, 10, layer("Red", dir.file("a.alg"))));
    Alg a;
    ASSERT_EQ(eg_algorithm(&a.a, dir.file("a.alg").c_str()), 0);
    Stream *l = a->surfaces->streams;
    EXPECT_EQ(l->dshdr, nullptr);
    ef_dshdr(l->dshdr);
    l->dshdr = nullptr;
    EXPECT_EQ(setup_layer_cspace_and_extents(a.a, l, nullptr, l->Dataset, 1), 49);
    // The loop is named where it is found: at either of the two files.
    const std::string text = error_text();
    EXPECT_TRUE(text == "The Virtual Dataset \"" + dir.file("a.alg") + "\" is self referential\n" ||
                text == "The Virtual Dataset \"" + dir.file("b.alg") + "\" is self referential\n")
        << text;
}

// A raster of no lines or cells, or of lines too long for the engine, is refused when a layer
// reads it, with a message that names it; the layer keeps no header of it.
TEST(LayerSetup, RastersOfImpossibleSizesAreRefused) {
    TempDir dir;
    const std::string raw = space("RAW", "RAW", "RAW");
    const std::string good = raster_header(raw, 0, 0, "Meters");
    struct Case {
        const char *lines, *cells, *want;
    } cases[] = {
        {"0", "100", "has zero height."},
        {"-100", "100", "has zero height."},
        {"-2147483648", "100", "has zero height."},
        {"50", "0", "has zero width."},
        {"50", "-2147483648", "has zero width."},
        {"2147483647", "2147483647",
         "has 2147483647 cells per line, more than the 536870399 the processing engine can read."},
        {"2147483647", "536870399", nullptr},
    };
    for (const Case &c : cases) {
        std::string text = good;
        text.replace(text.find("NrOfLines = 50"), 14, std::string("NrOfLines = ") + c.lines);
        text.replace(text.find("NrOfCellsPerLine = 100"), 22,
                     std::string("NrOfCellsPerLine = ") + c.cells);
        const std::string path = dir.file("sized.kss");
        write_file(path, text);
        write_file(dir.file("a.alg"), algorithm_text(raw, "Meters", 0, 0, 10, 10, ""));
        Alg a;
        ASSERT_EQ(eg_algorithm(&a.a, dir.file("a.alg").c_str()), 0) << error_text();
        Stream *l = nullptr;
        ASSERT_EQ(df_stream(&l, Stream_Red), 0);
        const int result = setup_layer_cspace_and_extents(a.a, l, nullptr, path.c_str(), 0);
        if (c.want) {
            EXPECT_NE(result, 0) << c.lines << " x " << c.cells;
            EXPECT_EQ(error_text(), "The Dataset \"" + path + "\" " + c.want)
                << c.lines << " x " << c.cells;
            EXPECT_EQ(l->dshdr, nullptr);
        } else {
            EXPECT_EQ(result, 0) << error_text();
        }
        ef_stream(l);
    }
}

TEST(LayerSetup, RastersOfAnotherSpaceAreReprojectedWhenTheUserAllows) {
    TempDir dir;
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", &key),
              0);
    ksm_reg_close_key(key);
    write_file(dir.file("utm.kss"),
               raster_header(space("WGS84", "NUTM55", "EN"), 320000, 5900000, "EN"));
    const std::string text = algorithm_text(space("WGS84", "GEODETIC", "EN"), "EN", 146, 53.3, 147,
                                            53, layer("Red", dir.file("utm.kss")));
    write_file(dir.file("geo.alg"), text);
    struct Case {
        int preference;
        uint8_t own_extents;
        const char *projection;
    } cases[] = {{1, 1, "GEODETIC"}, {0, 0, "NUTM55"}};
    for (const Case &c : cases) {
        CoreSettings settings;
        settings.reproject_on_fly = c.preference != 0;
        set_core_settings(settings);
        Alg a;
        ASSERT_EQ(eg_algorithm(&a.a, dir.file("geo.alg").c_str()), 0) << error_text();
        Stream *l = a->surfaces->streams;
        ASSERT_NE(l->dshdr, nullptr) << error_text();
        EXPECT_EQ(l->MultipleCoordspaces, c.own_extents);
        EXPECT_STREQ(l->coordspace.projection, c.projection);
    }
    set_core_settings(CoreSettings{});
}

TEST(AlgorithmSizes, CanvasAndOutputFollowTheWindowAndPage) {
    Alg a;
    df_algorithm(&a.a);
    // A page twice as wide as high, 100 by 100 cells in the dataset colour mode.
    a->BottomRightCorner = Dscoord{2000, 1000, 0};
    a->surfaces->ColorMode = ColorMode_DATASET;
    a->OutputWidth = a->OutputHeight = 100;
    a->EnforceAspect = 1;
    ASSERT_EQ(adjust_for_aspect(a.a, 1, 1), 0) << error_text();
    EXPECT_EQ(a->CanvasHeight, 50);
    EXPECT_EQ(a->CanvasWidth, 100);
    a->OutputWidth = 0;
    EXPECT_EQ(adjust_for_aspect(a.a, 1, 1), 72);

    // A 3-D view keeps its window's aspect ratio.
    a->ViewMode = ViewMode_Perspective3D;
    a->threed.WindowAspectRatio = 1.0;
    EXPECT_EQ(ksm_rethink_alg(a.a, 200, 100, 96, 96), 1);
    EXPECT_EQ(a->OutputHeight, 100);
    EXPECT_EQ(a->OutputWidth, 100);
    EXPECT_EQ(ksm_rethink_alg(nullptr, 200, 100, 96, 96), 0);

    // A page without a constraint takes the scale that fits the content.
    a->ViewMode = ViewMode_Planimetric2D;
    a->coordspace.coordinate_type = CoordSys_EN;
    a->pagesize.PageConstraint = PageConstraint_None;
    a->pagesize.PageWidth = 10;
    a->pagesize.PageHeight = 10;
    EXPECT_EQ(ksm_rethink_alg(a.a, 300, 200, 96, 96), 1);
    EXPECT_NEAR(a->pagesize.Scale, 2000.0 * 1000 / 254.0, 1e-6);
    EXPECT_EQ(a->pagesize.RightBorder, 0.0);
    EXPECT_NEAR(a->pagesize.BottomBorder, 5.0, 1e-9);
    EXPECT_EQ(a->DotsPerInchAcross, 96.0);
    EXPECT_EQ(ksm_rethink_alg(a.a, 300, 200, 96, 96), 0);
}

TEST(MappedDatasets, LimitsOfMappings) {
    EXPECT_EQ(mmap_calculate_limit(0), 33554432u);
    EXPECT_LE(mmap_calculate_limit(4), 33554432u);
    TempDir dir;
    write_file(dir.file("d"), "0123456789");
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, dir.file("d").c_str(), 5, 2, 1, CellType_Unsigned8BitInteger);
    char *error = nullptr;
    MappedDataset *m = mmap_dataset_with_limits(h, &error, "r", 3, 2, 100, 4);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->size, 4u);
    EXPECT_EQ(std::string(static_cast<const char *>(m->view), 4), "3456");
    EXPECT_EQ(m->band_line_size, 5);
    EXPECT_EQ(munmap_dataset(&m, &error), 1);
    m = mmap_dataset_1_byte(h, &error, "r");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(*static_cast<const char *>(m->view), '0');
    munmap_dataset(&m, &error);
    // A view past the end of the file is refused rather than faulting when read.
    for (int64_t offset : {8, 11}) {
        EXPECT_EQ(mmap_dataset_len(h, &error, "r", offset, 3), nullptr) << offset;
        ASSERT_NE(error, nullptr);
        EXPECT_NE(std::string(error).find("pass the end of " + dir.file("d")), std::string::npos)
            << error;
        safe_free(error);
    }
    m = mmap_dataset_len(h, &error, "r", 7, 3);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(std::string(static_cast<const char *>(m->view), 3), "789");
    munmap_dataset(&m, &error);
    ef_dshdr(h);
}

TEST(MappedDatasets, OffsetsPastFourGigabytes) {
    TempDir dir;
    const std::string data = dir.file("big");
    const int64_t at = (int64_t{1} << 32) + 4099; // not on a page
    { std::ofstream f(data, std::ios::binary); }
    if (truncate(data.c_str(), at + 8) != 0)
        GTEST_SKIP() << "no sparse file past 4 GB here";
    {
        std::fstream f(data, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(at);
        f.write("ABCDEFGH", 8);
    }
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, data.c_str(), 1, 1, 1, CellType_Unsigned8BitInteger);
    char *error = nullptr;
    MappedDataset *m = mmap_dataset_len(h, &error, "r", at + 2, 4);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->offset, at + 2);
    EXPECT_EQ(m->file_size, at + 8);
    EXPECT_EQ(std::string(static_cast<const char *>(m->view), 4), "CDEF");
    EXPECT_EQ(munmap_dataset(&m, &error), 1);
    // The whole file, larger than 32 bits can count.
    m = mmap_dataset(h, &error, "r");
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->size, static_cast<uint64_t>(at + 8));
    EXPECT_EQ(static_cast<const char *>(m->view)[at + 7], 'H');
    EXPECT_EQ(munmap_dataset(&m, &error), 1);
    ef_dshdr(h);
}

} // namespace
