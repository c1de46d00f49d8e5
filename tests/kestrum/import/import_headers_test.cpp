/*
 * Fills the output header of an import, reads sensor headers and finds datum and projection names
 * by their numeric values. The fixture pairs a control record with a three-band raster header; a
 * test adjusts them, calls fill() and then reads the header and the captured error text. The
 * lookup tests use no fixture: local helpers make the library call and hand back its outcome in a
 * form that can be compared directly. Expected sensor values and names come from the installed
 * files, and the sensor test needs KESTRUM set in the environment.
 */
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds one control record and one header at a time. A test that needs a second import calls
// TearDown() and then SetUp() itself, which releases the pair and starts again from the same
// defaults.
class ImportHeaders : public ::testing::Test {
  protected:
    void SetUp() override {
        control_ = df_ioc_import();
        df_dshdr_import(&header_);
        header_->DataType = DataType_Raster;
        header_->rasterinfo.CellType = 2;
        header_->rasterinfo.NrOfBands = 3;
        header_->coordspace.coordinate_type = CoordSys_None;
    }
    void TearDown() override {
        ef_ioc(control_);
        ef_dshdr(header_);
    }
    // rc starts at -1, so a call that did not run cannot pass for the success code 0. errors_ is
    // replaced on each call and holds the text of the latest fill. Without an input the header is
    // filled from its own fields and the control record.
    int fill(const DatasetHeader *input = nullptr) {
        int rc = -1;
        errors_ = kestrum_test::capture_library_errors(
            [&] { rc = fill_dshdr_import(control_, header_, input); });
        return rc;
    }
    ImportControl *control_ = nullptr;
    DatasetHeader *header_ = nullptr;
    std::string errors_;
};

// The registration decides the space: 500000, 6000000 gives a LOCAL projection, while the same
// easting with a northing of 0 falls back to RAW for both datum and projection.
TEST_F(ImportHeaders, RegistrationMakesALocalSpace) {
    header_->rasterinfo.RegistrationCoord = {500000, 6000000, 0};
    ASSERT_EQ(fill(), 0);
    EXPECT_STREQ(header_->coordspace.datum, "USINT24");
    EXPECT_STREQ(header_->coordspace.projection, "LOCAL");
    EXPECT_EQ(header_->coordspace.coordinate_type, CoordSys_EN);
    EXPECT_STREQ(header_->coordspace.units, "natural");
    EXPECT_EQ(header_->DataSetType, DataSetType_KSStorage);
    EXPECT_GT(header_->LastUpdated, 0);
    EXPECT_EQ(header_->rasterinfo.CellSize, 1);
    // Default band names count from 1 while the array counts from 0, so index 1 holds "band 2".
    EXPECT_STREQ(header_->rasterinfo.bandids[1].Value, "band 2");

    // The first fill has already written a datum and a projection into the header, so the second
    // case needs new records to show what it chooses itself.
    TearDown();
    SetUp();
    header_->rasterinfo.RegistrationCoord = {500000, 0, 0};
    ASSERT_EQ(fill(), 0);
    EXPECT_STREQ(header_->coordspace.datum, "RAW");
    EXPECT_STREQ(header_->coordspace.projection, "RAW");
}

TEST_F(ImportHeaders, BandIdsFromTheInput) {
    DatasetHeader *input = nullptr;
    df_raster_dshdr(&input, "/tmp/in", 10, 10, 7, 2);
    for (int i = 0; i < 7; ++i) {
        // The string already in the band id is released before the pointer is overwritten;
        // otherwise it would leak.
        safe_free(input->rasterinfo.bandids[i].Value);
        input->rasterinfo.bandids[i].Value = strsave(("in" + std::to_string(i + 1)).c_str());
    }
    input->rasterinfo.cellinfo.Xdimension = 30;
    input->rasterinfo.cellinfo.Ydimension = 30;
    input->rasterinfo.NullCellValue = -1;
    input->rasterinfo.null_value_set = 1;
    control_->band_indexes = static_cast<int32_t *>(malloc_or_die(3 * sizeof(int32_t)));
    // Indexes count from 0 in the input's bands. The output's three bands therefore take input
    // bands 0, 2 and 6, named "in1", "in3" and "in7".
    control_->band_indexes[0] = 0;
    control_->band_indexes[1] = 2;
    control_->band_indexes[2] = 6;
    control_->band_index_count = 3;
    ASSERT_EQ(fill(input), 0);
    EXPECT_STREQ(header_->rasterinfo.bandids[0].Value, "in1");
    EXPECT_STREQ(header_->rasterinfo.bandids[1].Value, "in3");
    EXPECT_STREQ(header_->rasterinfo.bandids[2].Value, "in7");
    EXPECT_EQ(header_->rasterinfo.cellinfo.Xdimension, 30);
    EXPECT_EQ(header_->rasterinfo.NullCellValue, -1);
    EXPECT_TRUE(header_->rasterinfo.null_value_set);

    // The same number of bands: band for band. A filler describes the bands itself.
    TearDown();
    // The new control record carries no band list, so the output must have as many bands as the
    // input for them to pair up; hence the 7 below.
    SetUp();
    header_->rasterinfo.NrOfBands = 7;
    ASSERT_EQ(fill(input), 0);
    EXPECT_STREQ(header_->rasterinfo.bandids[6].Value, "in7");
    TearDown();
    SetUp();
    // The filler gets the whole array and an index from 0, and stores a string of its own there.
    // It wins over the input's names: band 2 becomes "filled 2", not "in3", and the input's 7
    // bands against the header's 3 do no harm.
    control_->bandid_filler = [](BandId *ids, int32_t band) {
        ids[band].Value = strsave(("filled " + std::to_string(band)).c_str());
    };
    ASSERT_EQ(fill(input), 0);
    EXPECT_STREQ(header_->rasterinfo.bandids[2].Value, "filled 2");
    // The input is not part of the fixture and has served three fills, so it is released here,
    // after the last one.
    ef_dshdr(input);
}

TEST_F(ImportHeaders, KindsAndCellTypes) {
    header_->rasterinfo.CellType = 1;
    EXPECT_EQ(fill(), 1);
    EXPECT_EQ(errors_, "ERROR: Bad cell type\n");
    // Pairs of cell type and the CellSize expected from it. The same header is filled again after
    // the refused type 1 and after each earlier pair, so a fill must set the size anew and not
    // keep the old one.
    for (auto [type, size] : {std::pair{3, 2}, {6, 2}, {5, 1}, {4, 4}, {8, 4}, {9, 8}}) {
        header_->rasterinfo.CellType = type;
        ASSERT_EQ(fill(), 0);
        EXPECT_EQ(header_->rasterinfo.CellSize, size) << type;
    }
    TearDown();
    SetUp();
    // A vector header gets its defaults without any setup: type, file format and extents whose
    // bottom right corner has y = 1.
    header_->DataType = DataType_Vector;
    ASSERT_EQ(fill(), 0);
    EXPECT_EQ(header_->vectorinfo.Type, VecType_KSVEC);
    EXPECT_EQ(header_->vectorinfo.FileFormat, VecFormat_ASCII);
    EXPECT_EQ(header_->vectorinfo.extents.BottomRightCorner.y, 1);
    TearDown();
    SetUp();
    header_->DataType = DataType_Unknown;
    EXPECT_EQ(fill(), 1);
    EXPECT_EQ(errors_, "ERROR: Only Vector & Raster datasets can be imported\n");
}

TEST_F(ImportHeaders, WrittenAndSensorHeadersRead) {
    kestrum_test::TempDir dir;
    ASSERT_EQ(fill(), 0);
    EXPECT_EQ(put_dshdr_import(header_, dir.file("x.kss").c_str()), 0);
    // The directory "no" has not been created, so the header cannot be opened for writing and the
    // call returns 1.
    std::string errors = kestrum_test::capture_library_errors(
        [&] { EXPECT_EQ(put_dshdr_import(header_, dir.file("no/x.kss").c_str()), 1); });
    EXPECT_EQ(
        errors.rfind("ERROR: Unable to open dshdr '" + dir.file("no/x.kss") + "' for writing\n", 0),
        0u)
        << errors;

    KSM_set_kestrum_dir(getenv("KESTRUM"));
    DatasetHeader *sensor = nullptr;
    // The extension does not matter when a sensor is named: ".any" still finds the Landsat5_TM
    // header. A full path to the .kss file is accepted further down.
    ASSERT_EQ(get_sensor_dshdr(&sensor, "Landsat5_TM.any"), 0);
    ASSERT_EQ(sensor->rasterinfo.NrOfBands, 7);
    // Band centres as text, in the order of the sensor's bands and not of wavelength: 11.45 stands
    // before 2.215. They are compared as strings, so "0.560" would not equal "0.56".
    const char *centres[] = {"0.485", "0.56", "0.66", "0.83", "1.65", "11.45", "2.215"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(sensor->rasterinfo.bandids[i].Value, centres[i]);
        EXPECT_STREQ(sensor->rasterinfo.bandids[i].Units, "um");
    }
    EXPECT_DOUBLE_EQ(sensor->rasterinfo.bandids[5].Width, 2.1);
    // A sensor's cells and band names pass into an import's header.
    for (int i = 0; i < header_->rasterinfo.NrOfBands; ++i)
        ef_bandid_contents(&header_->rasterinfo.bandids[i]);
    // The strings inside the band ids go before the array that holds them, and the count changes
    // after the loop, which needs the old value. With a null array and cleared cell info, the next
    // fill has to take both from the sensor.
    safe_free(header_->rasterinfo.bandids);
    header_->rasterinfo.NrOfBands = 7;
    header_->rasterinfo.bandids = nullptr;
    header_->rasterinfo.cellinfo = CellInfo{};
    ASSERT_EQ(fill(sensor), 0);
    EXPECT_EQ(header_->rasterinfo.cellinfo.Xdimension, 30);
    EXPECT_STREQ(header_->rasterinfo.bandids[3].Value, "0.83");
    ef_dshdr(sensor);

    ASSERT_EQ(get_sensor_dshdr(&sensor, (std::string(getenv("KESTRUM")) +
                                         "/cameras_and_sensors/Sensors/Landsat5_TM.kss")
                                            .c_str()),
              0);
    ef_dshdr(sensor);
    errors = kestrum_test::capture_library_errors(
        [&] { EXPECT_EQ(get_sensor_dshdr(&sensor, "NoSuchSensor"), 1); });
    // rfind with position 0 returns 0 only if the text starts with the given prefix. What follows
    // "Message: " is left out of the comparison.
    EXPECT_EQ(errors.rfind("ERROR: Unable to open sensor '" + std::string(getenv("KESTRUM")) +
                               "/cameras_and_sensors/Sensors/NoSuchSensor.kss'.\nMessage: ",
                           0),
              0u)
        << errors;
    // A failed lookup leaves a null pointer, so there is no header to release.
    EXPECT_EQ(sensor, nullptr);
    // This case comes last because std::string(getenv("KESTRUM")) above needs a non-null result.
    // Although KSM_set_kestrum_dir was called earlier, the lookup fails once the variable is gone,
    // and the message shows its name unexpanded.
    kestrum_test::EnvGuard unset("KESTRUM", nullptr);
    errors = kestrum_test::capture_library_errors(
        [&] { EXPECT_EQ(get_sensor_dshdr(&sensor, "Landsat5_TM"), 1); });
    EXPECT_EQ(errors, "ERROR: Could not find sensor path '$KESTRUM/cameras_and_sensors/Sensors'\n");
}

// The third member, 0 here, carries integers; the utm lookup below puts its zone 55 there.
ImportColumnValue real(double v) {
    return {ImportValue_Real, v, 0, nullptr};
}
ImportColumnValue text(const char *t) {
    return {ImportValue_Text, 0, 0, t};
}

// Owns copies of the name and the message, so the results can be checked after the helper's local
// buffer is gone.
struct Lookup {
    int rc;
    std::string name;
    std::string message;
};

// The name buffer starts as "unset", which lets a test see that a failed lookup did not write to
// it. A successful lookup gives an empty message.
Lookup datum(std::vector<ImportColumnValue> values, int ignore_last_two = 0) {
    char name[20] = "unset";
    char *message = nullptr;
    int rc = find_datum(&message, name, sizeof name, ignore_last_two, values.data(),
                        static_cast<int>(values.size()));
    return {rc, name, *kestrum_test::take(message)};
}

TEST(GeodeticLookups, Datums) {
    // The installation's datum table: radius, eccentricity, metre factor, prime meridian.
    const double a = 6378137.0, e = 0.08181919084262149;
    Lookup wgs84 = datum({real(a), real(e), real(1.0), text("greenwich")});
    EXPECT_EQ(wgs84.rc, 0);
    EXPECT_EQ(wgs84.name, "WGS84");
    EXPECT_EQ(wgs84.message, "");
    // The cases bracket the tolerances around WGS72: a radius off by 0.0005 still matches and one
    // off by 0.002 does not, while an eccentricity off by 0.000002 is already too far.
    struct Case {
        double radius, eccentricity;
        int rc;
        const char *name;
    } cases[] = {
        {6378135.0, 0.08181881066274871, 0, "WGS72"},
        {6378135.0 + 0.0005, 0.08181881066274871, 0, "WGS72"}, // the axis to the millimetre
        {6378135.0 + 0.002, 0.08181881066274871, 1, "unset"},
        {6378135.0, 0.08181881066274871 + 0.000002, 1, "unset"},
    };
    for (const Case &c : cases) {
        // The meridian is upper case here and lower case in the WGS84 lookup above, and both
        // match, so case is ignored.
        Lookup l = datum({real(c.radius), real(c.eccentricity), real(1.0), text("GREENWICH")});
        EXPECT_EQ(l.rc, c.rc) << c.radius;
        EXPECT_EQ(l.name, c.name) << c.radius;
    }
    // With the flag the metre factor and the meridian are not compared.
    EXPECT_EQ(datum({real(a), real(e), real(99), text("PARIS")}, 1).name, "WGS84");
    // Without the flag, the factor 99 and the meridian PARIS are compared too, and the match is
    // lost.
    EXPECT_EQ(datum({real(a), real(e), real(99), text("PARIS")}).rc, 1);

    // The message offers a line ready for the table, with the values in column order and without
    // needless decimals: 6378000.0 is written as 6378000 and 1.0 as 1.
    Lookup none = datum({real(6378000.0), real(0.08), real(1.0), text("GREENWICH")});
    EXPECT_EQ(none.rc, 1);
    EXPECT_EQ(none.message, "ERROR: Could not find a match in datum_sp.dat\n"
                            "Please put the following line into the file\n"
                            "-----------------------------CUT HERE----------------------------\n"
                            "<DATUM_NAME>, 6378000, 0.08, 1, GREENWICH\n"
                            "-----------------------------END HERE----------------------------\n");
    none = datum({real(6378000.0), real(0.08), real(1.0), text("GREENWICH")}, 1);
    EXPECT_NE(none.message.find("Please put the following line into the file\nNOTE: Set last 2 "
                                "parameters the same as those existing in the file\n-----"),
              std::string::npos)
        << none.message;
    // The values must fit the table's columns.
    Lookup short_list = datum({real(a), real(e)});
    // A wrong number of values has its own message, distinct from a search that found no match.
    EXPECT_EQ(short_list.rc, 1);
    EXPECT_EQ(short_list.message, "ERROR: 2 values given for the 4 columns of datum_sp.dat\n");
}

TEST(GeodeticLookups, Projections) {
    auto find = [](const char *table, std::vector<ImportColumnValue> values, int flag) {
        char name[20] = "unset";
        char *message = nullptr;
        int rc = find_projection(&message, name, sizeof name, table, flag, values.data(),
                                 static_cast<int>(values.size()));
        return Lookup{rc, name, *kestrum_test::take(message)};
    };
    // tranmerc: false easting and northing, scale factor, central meridian, latitude of origin.
    std::vector<ImportColumnValue> bng{real(400000.0), real(-100000.0), real(0.9996012717),
                                       real(-0.03490658503988659), real(0.8552113334772214)};
    EXPECT_EQ(find("tranmerc", bng, 0).name, "BNG");
    // Projection parameters are held much tighter than datum values: a latitude off by 1e-10 is
    // enough to lose BNG.
    bng[4] = real(0.8552113334772214 + 1e-10);
    EXPECT_EQ(find("tranmerc", bng, 0).rc, 1);
    EXPECT_EQ(find("tranmerc", bng, 1).name, "BNG"); // the last four are not compared
    bng[4] = real(1.0e9);                            // matches any value
    EXPECT_EQ(find("tranmerc", bng, 0).name, "BNG");

    // With the flag, the first value alone has to match, and no row has a false easting of 1. The
    // suggested line still lists the five values, and the note tells the user to adjust the last
    // four.
    Lookup none = find("tranmerc", {real(1), real(2), real(0.5), real(0.25), real(3)}, 1);
    EXPECT_EQ(none.rc, 1);
    EXPECT_EQ(none.message, "ERROR: Could not find a match in tranmerc.dat\n"
                            "Please put the following line into the file\n"
                            "NOTE: Set last 4 parameters the same as those existing in the file\n"
                            "-----------------------------CUT HERE----------------------------\n"
                            "<PROJECTION_NAME>, 1, 2, 0.5, 0.25, 3\n"
                            "-----------------------------END HERE----------------------------\n");
    // utm: an integer zone and a hemisphere text.
    Lookup zone = find("utm", {{ImportValue_Integer, 0, 55, nullptr}, text("S")}, 0);
    EXPECT_EQ(zone.name, "SUTM55");
    Lookup missing = find("nosuchtable", {real(1)}, 0);
    EXPECT_EQ(missing.rc, 1);
    // The lookup adds ".dat" to the table name, and a table without a file gives an error rather
    // than an empty result.
    EXPECT_EQ(missing.message, "ERROR: Projection file nosuchtable.dat does not exist\n");
}

TEST(GeodeticLookups, UtmNamesHaveNoPadding) {
    // Zones run from 1 to 60, so 0 and 61 test both sides of the range; they return -1 and empty
    // the name. A one-digit zone stays one digit: 5 gives "NUTM5".
    struct Case {
        int zone, south;
        int rc;
        const char *name;
    } cases[] = {{5, 0, 0, "NUTM5"},   {33, 0, 0, "NUTM33"}, {25, 1, 0, "SUTM25"},
                 {60, 1, 0, "SUTM60"}, {0, 0, -1, ""},       {61, 0, -1, ""}};
    for (const Case &c : cases) {
        char name[16] = "unset";
        EXPECT_EQ(ksm_utm_projection_name(name, sizeof name, c.zone, c.south), c.rc) << c.zone;
        EXPECT_STREQ(name, c.name) << c.zone;
    }
    // "NUTM33" needs 7 bytes with its terminator and the buffer has 4. The name is emptied instead
    // of being cut to "NUT", which could be mistaken for a real one.
    char tiny[4] = "xyz";
    EXPECT_EQ(ksm_utm_projection_name(tiny, sizeof tiny, 33, 0), -1);
    EXPECT_STREQ(tiny, "");
}

// Parameters are matched to the tables' columns by name: the same Lambert conic is found in
// "lambert2" and "lamcon2", whose columns stand in different orders, and a parameter the caller
// does not give is not compared.
TEST(GeodeticLookups, ProjectionsByTheMeaningOfTheirParameters) {
    // A failure becomes an empty string, so one comparison covers both the return code and the
    // name.
    auto find = [](const char *table, const ProjectionParameters &p) {
        char name[48] = "unset";
        char *message = nullptr;
        const int rc = find_projection_by_parameters(&message, name, sizeof name, table, &p);
        safe_free(message);
        return rc == 0 ? std::string(name) : std::string();
    };
    ProjectionParameters aus{};
    // The bits say which fields take part. The false easting is given and stays 0 from the
    // initialiser, so it is compared as 0; the latitude of origin has no bit and is left out.
    aus.given = PROJ_PARAM_FALSE_EAST | PROJ_PARAM_FALSE_NORTH | PROJ_PARAM_CENTRE_LONG |
                PROJ_PARAM_FIRST_PARAL | PROJ_PARAM_SECOND_PARAL;
    aus.false_north = -3074343.792657989;
    // Angles are in radians: this is 134 degrees east, and the parallels below are 18 and 36
    // degrees south.
    aus.centre_long = 2.3387411976724017;
    aus.first_paral = -0.3141592653589793;
    aus.second_paral = -0.6283185307179586;
    EXPECT_EQ(find("lambert2", aus), "LAMBERT_AUS");
    // The two tables differ in the false northing of this conic, so setting it to 0 loses the row
    // in "lambert2" and finds the one in "lamcon2".
    aus.false_north = 0;
    EXPECT_EQ(find("lambert2", aus), "");
    EXPECT_EQ(find("lamcon2", aus), "LCC_AUS");
    aus.second_paral += 1e-10;
    EXPECT_EQ(find("lamcon2", aus), "");
    // Clearing the bit takes the altered parallel out of the comparison although the field still
    // holds it, and the match returns.
    aus.given &= ~PROJ_PARAM_SECOND_PARAL;
    EXPECT_EQ(find("lamcon2", aus), "LCC_AUS");
    // A latitude of origin finds the column "origin_lat" of the Albers table.
    ProjectionParameters albers{};
    albers.given = PROJ_PARAM_CENTRE_LAT | PROJ_PARAM_CENTRE_LONG;
    albers.centre_lat = 0.4014257279586958;
    albers.centre_long = -1.6755160819145565;
    EXPECT_EQ(find("albersea", albers), "ALBERS_CONUS");
    EXPECT_EQ(find("nosuchtable", albers), "");

    ProjectionParameters read{};
    // The reverse direction: a name, in lower case here, gives the parameters, and the bits in
    // given tell which ones the table supplied.
    ASSERT_EQ(get_projection_parameters("albersea", "albers_conus", &read), 0);
    EXPECT_EQ(read.given, PROJ_PARAM_FALSE_EAST | PROJ_PARAM_FALSE_NORTH | PROJ_PARAM_FIRST_PARAL |
                              PROJ_PARAM_SECOND_PARAL | PROJ_PARAM_CENTRE_LAT |
                              PROJ_PARAM_CENTRE_LONG);
    EXPECT_DOUBLE_EQ(read.first_paral, 0.5148721293383273);
    EXPECT_DOUBLE_EQ(read.centre_long, -1.6755160819145565);
    EXPECT_EQ(get_projection_parameters("albersea", "NO_SUCH_PROJECTION", &read), 1);
    EXPECT_EQ(get_projection_parameters("nosuchtable", "ALBERS_CONUS", &read), 1);
}

} // namespace
