// The KWV output's compress client: its defaults, what it takes from the output header and the
// run (increments, units, colour format, ratio, names), the conversion of strip lines of every
// cell type, and the codes of a client that was never opened.

#include "kwv_compress.h"
#include "proj_tools.h"
#include "warp_test_util.h"

#include "wavelet/wvl_compress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using ksswarp::WarpRun;

namespace {

// The units are "METERS" whatever the projection, so a test that expects degrees shows that they
// do not come from this string.
void set_space(DatasetHeader *h, const char *datum, const char *projection, int type) {
    ef_coordspace_contents(&h->coordspace);
    h->coordspace.datum = strsave(datum);
    h->coordspace.projection = strsave(projection);
    h->coordspace.units = strsave("METERS");
    h->coordspace.coordinate_type = type;
}

// The Y increment turns negative in a georeferenced space, where northings fall from line to line,
// and stays positive in a raw one. Raw is recognised by the datum in either case or by the
// coordinate type alone: "raw" with NUTM55 and a cell of 2 gives 2 and 2, not 2 and -2.
TEST(KsswarpKwvClient, IncrementsAndUnitsOfTheOutputSpace) {
    struct Case {
        const char *datum, *projection;
        int type;
        // One size serves for both cell dimensions, so any difference between x and y comes from
        // the function tested.
        double cell;
        double x, y;
        int units;
    } cases[] = {
        {"WGS84", "NUTM55", CoordSys_EN, 25, 25, -25, CELL_UNITS_METERS},
        {"WGS84", "GEODETIC", CoordSys_LL, 0.001, 0.001, -0.001, CELL_UNITS_DEGREES},
        {"WGS84", "geodetic", CoordSys_LL, 0.001, 0.001, -0.001, CELL_UNITS_DEGREES},
        {"RAW", "RAW", CoordSys_RAW, 2, 2, 2, CELL_UNITS_METERS},
        {"raw", "NUTM55", CoordSys_EN, 2, 2, 2, CELL_UNITS_METERS},
        {"WGS84", "NUTM55", CoordSys_RAW, 3, 3, 3, CELL_UNITS_METERS},
    };
    for (const Case &c : cases) {
        DatasetHeader *h =
            warp_test::raster_header("/nowhere/x.kss", 4, 4, 1, CellType_Unsigned8BitInteger);
        set_space(h, c.datum, c.projection, c.type);
        h->rasterinfo.cellinfo.Xdimension = c.cell;
        h->rasterinfo.cellinfo.Ydimension = c.cell;
        // Zero is no case's expected increment, so a value left unwritten fails the comparison.
        double x = 0, y = 0;
        int units = 0;
        ksswarp::kwv_client_increments(*h, &x, &y, &units);
        // Exact equality is right here, as the cell size should arrive unchanged apart from its
        // sign.
        EXPECT_EQ(x, c.x) << c.datum << " " << c.projection;
        EXPECT_EQ(y, c.y) << c.datum << " " << c.projection;
        EXPECT_EQ(units, c.units) << c.datum << " " << c.projection;
        ef_dshdr(h);
    }
    // Spaces measured in other units: the increments in those units.
    struct Factor {
        // The increments are divided by this factor: 25 at 0.3048 becomes about 82.02. A factor of
        // 0 leaves them as they are and in metres.
        double f;
        int units;
    } factors[] = {{1.0, CELL_UNITS_METERS},
                   {0.0, CELL_UNITS_METERS},
                   {0.30480061, CELL_UNITS_FEET},
                   {0.3048, CELL_UNITS_OTHER}};
    for (const Factor &f : factors) {
        double x = 25, y = -25;
        int units = 0;
        // Called with opposite signs in x and y, so the checks also show that scaling keeps the
        // sign.
        ksswarp::kwv_scale_increments(f.f, &x, &y, &units);
        EXPECT_EQ(units, f.units) << f.f;
        const double expect = f.f == 0.0 ? 25 : 25 / f.f;
        EXPECT_DOUBLE_EQ(x, expect) << f.f;
        EXPECT_DOUBLE_EQ(y, -expect) << f.f;
    }
}

// One client serves the whole test and is filled again for each run, so every fill must replace
// what the one before left behind.
TEST(KsswarpKwvClient, DefaultsAndWhatARunFillsIn) {
    WVLKwvCompressClient *c = ksswarp::kwv_alloc_client();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->fTargetCompression, 10.0f);
    EXPECT_EQ(c->eCompressFormat, 1);
    EXPECT_EQ(c->eCompressHint, 3);
    EXPECT_EQ(c->nBlockSizeX, 64u);
    EXPECT_EQ(c->nBlockSizeY, 64u);
    EXPECT_EQ(c->nInOutSizeX, 0u);
    EXPECT_EQ(c->fCellIncrementX, 1.0);
    EXPECT_EQ(c->fCellIncrementY, 1.0);
    EXPECT_EQ(c->eCellSizeUnits, 1);
    EXPECT_STREQ(c->szDatum, "RAW");
    EXPECT_STREQ(c->szProjection, "RAW");
    EXPECT_STREQ(c->szOutputFilename, "");
    // Never opened.
    EXPECT_EQ(ksswarp::kwv_run_compress(c), 47);
    EXPECT_EQ(ksswarp::kwv_close_compress(c), 47);
    // A null client gives the same code as one that was never opened.
    EXPECT_EQ(ksswarp::kwv_run_compress(nullptr), 47);

    // Forty characters, to show that a projection name reaches the client without being cut short.
    const std::string long_name(40, 'P');
    // One band and three bands have formats of their own; two and four both give 3. The first pair
    // is spelled out so that the braced ones take its type.
    for (auto [bands, format] : {std::pair{1, 1}, {3, 4}, {4, 3}, {2, 3}}) {
        WarpRun run;
        run.to_path = "/data/out.kwv";
        run.to_header =
            warp_test::raster_header("/data/out.kss", 120, 80, bands, CellType_Unsigned8BitInteger);
        set_space(run.to_header, "WGS84", long_name.c_str(), CoordSys_EN);
        run.to_header->rasterinfo.RegistrationCoord = Dscoord{500000, 6000000, 0};
        ksswarp::fill_kwv_client(c, run);
        EXPECT_EQ(c->eCompressFormat, format) << bands;
        // Filling replaces the 10 a new client starts with, even though the run names no ratio.
        EXPECT_EQ(c->fTargetCompression, 20.0f); // no CompRatio option
        EXPECT_EQ(c->nInOutSizeX, 120u);
        EXPECT_EQ(c->nInOutSizeY, 80u);
        EXPECT_EQ(c->nInputBands, static_cast<uint32_t>(bands));
        // In eastings and northings the registration coordinate passes through unchanged, so it is
        // compared exactly.
        EXPECT_EQ(c->fOriginX, 500000);
        EXPECT_EQ(c->fOriginY, 6000000);
        EXPECT_STREQ(c->szOutputFilename, "/data/out.kwv");
        EXPECT_EQ(c->szProjection, long_name); // names of any length
    }
    // An output in latitude and longitude holds radians; its origin goes in the units of its
    // increments: degrees for "GEODETIC", the projection's eastings and northings otherwise.
    const double lon = 151.25, lat = -33.5;
    // The expected eastings and northings come from a separate conversion, so the client's own
    // arithmetic is not checked against itself.
    const auto utm = kestrum_test::cs2cs("+proj=longlat +datum=WGS84",
                                         "+proj=utm +zone=56 +south +datum=WGS84", {{lon, lat, 0}});
    // Stops the test before utm[0] is read from an empty result.
    ASSERT_EQ(utm.size(), 1u);
    const struct {
        const char *projection;
        // The tolerance is in the units of the origin: 1e-9 of a degree, or 1e-3 of a metre.
        double x, y, tolerance;
    } ll_cases[] = {{"GEODETIC", lon, lat, 1e-9}, {"SUTM56", utm[0][0], utm[0][1], 1e-3}};
    for (const auto &ll : ll_cases) {
        WarpRun run;
        run.to_path = "/data/ll.kwv";
        run.to_header =
            warp_test::raster_header("/data/ll.kss", 20, 10, 1, CellType_Unsigned8BitInteger);
        set_space(run.to_header, "WGS84", ll.projection, CoordSys_LL);
        // The header takes radians: 151.25 degrees goes in as about 2.6398, and -33.5 as about
        // -0.5847.
        run.to_header->rasterinfo.RegistrationCoord =
            Dscoord{lon * M_PI / 180, lat * M_PI / 180, 0};
        ksswarp::fill_kwv_client(c, run);
        EXPECT_NEAR(c->fOriginX, ll.x, ll.tolerance) << ll.projection;
        EXPECT_NEAR(c->fOriginY, ll.y, ll.tolerance) << ll.projection;
    }
    WVLFreeClient(c);
}

// Lays the values out as raw bytes in the machine's own order, as a strip line holds them; three
// uint16_t make 6 bytes. The callers name T, since plain literals would otherwise be deduced as
// int.
template <typename T> std::vector<unsigned char> cells_of(std::initializer_list<T> values) {
    std::vector<unsigned char> out(values.size() * sizeof(T));
    size_t at = 0;
    for (T v : values) {
        std::memcpy(out.data() + at, &v, sizeof v);
        at += sizeof v;
    }
    return out;
}

// Most cases use the ends of the type's range, where a wrong sign or width would show. Single
// precision cannot hold every value: 4294967295 rounds up to 4294967296, and 1e300 is too large
// and becomes infinity.
TEST(KsswarpKwvClient, StripLinesOfEveryCellTypeBecomeSinglePrecision) {
    struct Case {
        int type;
        std::vector<unsigned char> cells;
        std::vector<float> expect;
    } cases[] = {
        {CellType_Unsigned8BitInteger, cells_of<uint8_t>({0, 200, 255}), {0, 200, 255}},
        {CellType_Signed8BitInteger, cells_of<int8_t>({-5, 127, -128}), {-5, 127, -128}},
        {CellType_Unsigned16BitInteger, cells_of<uint16_t>({65535, 1, 40000}), {65535, 1, 40000}},
        {CellType_Signed16BitInteger, cells_of<int16_t>({-5, 32767, -32768}), {-5, 32767, -32768}},
        {CellType_Unsigned32BitInteger,
         cells_of<uint32_t>({4294967295u, 3, 2147483648u}),
         {4294967296.0f, 3, 2147483648.0f}},
        {CellType_Signed32BitInteger,
         cells_of<int32_t>({-2147483647 - 1, -5, 7}),
         {-2147483648.0f, -5, 7}},
        {CellType_IEEE4ByteReal, cells_of<float>({0.1f, -1e30f, 2.5f}), {0.1f, -1e30f, 2.5f}},
        {CellType_IEEE8ByteReal,
         cells_of<double>({0.1, -7.25, 1e300}),
         {0.1f, -7.25f, std::numeric_limits<float>::infinity()}},
    };
    for (const Case &c : cases) {
        // No case expects -99, so a cell the conversion skips is noticed.
        std::vector<float> out(3, -99.0f);
        ksswarp::convert_kwv_line(c.cells.data(), c.type, 3, out.data());
        EXPECT_EQ(out, c.expect) << c.type;
    }
}

} // namespace
