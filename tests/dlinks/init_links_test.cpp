// The initialisation programs' extents lines, against gdalinfo's corners of a raster's ENVI
// twin and cs2cs's conversion of a latitude/longitude header, and the lines of the programs that
// echo or adapt the space they are given.
#include "dlinks_support.h"
#include "proj_tools.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

// The fields of an extents line as the layer set-up reads them: a field that begins with a
// double quote runs to the next one.
std::vector<std::string> reply_fields(const std::string &line) {
    // Quotes let a field be empty or hold blanks: the line a "" "b c" gives three fields, the
    // second of them empty.
    std::vector<std::string> f;
    size_t i = 0;
    while (i < line.size()) {
        // The cast is needed because isspace is undefined for negative char values.
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        // Without this check the newline at the end of a reply would add an empty last field and
        // upset the field counts in the tests.
        if (i >= line.size())
            break;
        if (line[i] == '"') {
            // When the closing quote is absent, end is npos, substr takes everything to the end of
            // the line, and i is set to the line's size so that the loop stops.
            const size_t end = line.find('"', i + 1);
            f.push_back(line.substr(i + 1, end - i - 1));
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            // A bare word runs to the next blank, so a quote in its middle stays part of the
            // field.
            const size_t start = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                ++i;
            f.push_back(line.substr(start, i - start));
        }
    }
    return f;
}

// Builds the 15 arguments an initialisation program is run with. The extents 1, 2, 3, 4 are far
// from those of the test raster, so a program that merely echoed them would fail the comparison
// with gdalinfo.
std::vector<std::string> mapinfo(const std::string &parameters, const char *datum = "WGS84",
                                 const char *projection = "SUTM55", const char *rotation = "0") {
    return {"mapinfo", datum, projection, "EN", "METERS", rotation, "1",       "2",
            "3",       "4",   "0",        "0",  "0",      "0",      parameters};
}

// A 37 x 23 raster of 30 m cells in UTM zone 55 south, its header and its ENVI twin.
void write_sutm55(const std::string &path, const std::string &space, const std::string &reg) {
    // One byte for each cell, 37 * 23 = 851 in all, to agree with the single 8-bit band that both
    // headers declare.
    kestrum_test::write_file(path, std::string(37 * 23, '\1'));
    kestrum_test::write_file(
        path + ".kss",
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n" +
            space +
            "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
            "\t\tCellInfo Begin\n\t\t\tXdimension\t= 30\n\t\t\tYdimension\t= 30\n"
            "\t\tCellInfo End\n\t\tNrOfLines\t= 23\n\t\tNrOfCellsPerLine\t= 37\n" +
            reg + "\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n");
    // The twin has a fixed map info whatever space and reg say. It ties the outer corner of the
    // first cell to 320000, 5900000, which puts the lower right corner at 320000 + 37 * 30 =
    // 321110 and 5900000 - 23 * 30 = 5899310.
    kestrum_test::write_file(path + ".hdr",
                             "ENVI\nsamples = 37\nlines = 23\nbands = 1\nheader offset = 0\n"
                             "data type = 1\ninterleave = bil\nbyte order = 0\n"
                             "map info = {UTM, 1, 1, 320000, 5900000, 30, 30, 55, South, "
                             "WGS-84}\n");
}

// gdalinfo's "Upper Left" and "Lower Right" corners.
std::vector<double> gdal_corners(const std::string &path) {
    // Returns four numbers: upper left x and y, then lower right x and y.
    const std::string info =
        kestrum_test::checked_command_output("gdalinfo " + kestrum_test::shell_quote(path));
    std::vector<double> v;
    // The labels include gdalinfo's padding up to the bracket, so the numbers start right after
    // the match.
    for (const char *label : {"Upper Left  (", "Lower Right ("}) {
        const size_t at = info.find(label);
        // A label that is not found leaves NaN, and EXPECT_NEAR fails on NaN, so a changed
        // gdalinfo layout cannot pass as a match.
        double x = NAN, y = NAN;
        if (at != std::string::npos)
            std::sscanf(info.c_str() + at + std::strlen(label), "%lf ,%lf", &x, &y);
        v.push_back(x);
        v.push_back(y);
    }
    return v;
}

// Takes a header registered in eastings and northings, one registered in latitude and longitude, a
// vector dataset and a file that does not exist.
TEST(InitLinks, DatasetExtentsAgreeWithGdalinfoAndCs2cs) {
    TempDir dir;
    const std::string raster = dir.file("sutm55");
    write_sutm55(raster,
                 "\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"SUTM55\"\n\t\tCoordinateType\t= EN\n",
                 "\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 320000\n"
                 "\t\t\tNorthings\t= 5900000\n\t\tRegistrationCoord End\n");
    const Result r =
        dlinks_test::run_program(dir.path(), "ksminit_kss", mapinfo(raster + ".kss"), "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> f = reply_fields(r.out);
    // A raster's reply has ten fields; the vector dataset further down adds an eleventh, MULTI.
    ASSERT_EQ(f.size(), 10u) << r.out;
    EXPECT_EQ(f[0], "mapinfo");
    EXPECT_EQ(f[1], "WGS84");
    EXPECT_EQ(f[2], "SUTM55");
    EXPECT_EQ(f[3], "EN");
    const std::vector<double> gdal = gdal_corners(raster);
    // Fields 6 to 9 are the extents, in the same order as gdal_corners returns them. The corners
    // are whole metres, so the rounding in gdalinfo's text does not disturb the tight tolerance.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(std::strtod(f[6 + i].c_str(), nullptr), gdal[i], 1e-6) << i;

    // The same place given in latitude and longitude, reported in UTM 55 south.
    const std::vector<kestrum_test::Point3> ll =
        kestrum_test::cs2cs("+proj=utm +zone=55 +south +datum=WGS84", "+proj=longlat +datum=WGS84",
                            {{320000, 5900000, 0}});
    ASSERT_EQ(ll.size(), 1u);
    // Writes degrees as degrees:minutes:seconds. The sign is taken off first and printed on its
    // own, so that truncation works on a positive number and an angle between -1 and 0 keeps its
    // minus. For example -37.5 gives d = 37 and m = 30, hence "-37:30:0.000000000".
    auto dms = [](double degrees) {
        const double a = std::fabs(degrees);
        const int d = static_cast<int>(a), m = static_cast<int>((a - d) * 60);
        char text[64];
        std::snprintf(text, sizeof text, "%s%d:%d:%.9f", degrees < 0 ? "-" : "", d, m,
                      (a - d - m / 60.0) * 3600);
        return std::string(text);
    };
    // cs2cs gives longitude first and latitude second for longlat, hence index 1 for the latitude
    // and 0 for the longitude.
    const std::string reg = "\t\tRegistrationCoord Begin\n\t\t\tLatitude\t= " + dms(ll[0][1]) +
                            "\n\t\t\tLongitude\t= " + dms(ll[0][0]) +
                            "\n\t\tRegistrationCoord End\n";
    const std::string geo = dir.file("geo");
    write_sutm55(geo,
                 "\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"SUTM55\"\n\t\tCoordinateType\t= LL\n",
                 reg);
    const Result n =
        dlinks_test::run_program(dir.path(), "ksminit_kss_no_ll", mapinfo(geo + ".kss"), "");
    ASSERT_EQ(n.status, 0) << n.err;
    const std::vector<std::string> g = reply_fields(n.out);
    ASSERT_EQ(g.size(), 10u) << n.out;
    // The header says LL, yet the reply must be in eastings and northings.
    EXPECT_EQ(g[3], "EN");
    // The expected corner is the same longitude and latitude taken back through cs2cs instead of
    // the literal 320000, 5900000, so the two conversions start from one point. The tolerance is a
    // millimetre, wider than above, because the header's angles are rounded text.
    const std::vector<kestrum_test::Point3> back = kestrum_test::cs2cs(
        "+proj=longlat +datum=WGS84", "+proj=utm +zone=55 +south +datum=WGS84", {ll[0]});
    EXPECT_NEAR(std::strtod(g[6].c_str(), nullptr), back[0][0], 1e-3);
    EXPECT_NEAR(std::strtod(g[7].c_str(), nullptr), back[0][1], 1e-3);

    // A vector dataset is multi-extent.
    const Result v = dlinks_test::run_program(
        dir.path(), "ksminit_kss", mapinfo(kestrum_test::data_path("ps") + "/objects.ksv"), "");
    ASSERT_EQ(v.status, 0) << v.err;
    const std::vector<std::string> vf = reply_fields(v.out);
    ASSERT_EQ(vf.size(), 11u) << v.out;
    EXPECT_EQ(vf[10], "MULTI");

    const Result missing =
        dlinks_test::run_program(dir.path(), "ksminit_kss", mapinfo(dir.file("none.kss")), "");
    // On failure nothing may reach standard output, where a caller would look for an extents line;
    // the message goes to standard error behind the program's name.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("ksminit_kss: "), std::string::npos) << missing.err;
}

// All the cases get the same arguments apart from the datum, so the differences between the
// expected replies are the programs' own.
TEST(InitLinks, EchoingProgramsAnswerInTheirOwnForms) {
    TempDir dir;
    struct Case {
        const char *program, *datum;
        std::vector<std::string> fields;
    };
    // Given "raw", dl_init16 and dl_initmulti2 answer with AGD66 and TMAMG54, but the first also
    // sets the rotation to 0 while the second keeps 0.25. dl_init15 passes "raw" on unchanged.
    // dl_initmulti writes the unit in lower case and the numbers with six decimals. All of them
    // leave out the two zeros before 72 and 96 and end with MULTI.
    const Case cases[] = {
        {"dl_init16",
         "raw",
         {"mapinfo", "AGD66", "TMAMG54", "EN", "METERS", "0", "1", "2", "3", "4", "72", "96",
          "MULTI"}},
        {"dl_init16",
         "WGS84",
         {"mapinfo", "WGS84", "SUTM55", "EN", "METERS", "0", "1", "2", "3", "4", "72", "96",
          "MULTI"}},
        {"dl_initmulti2",
         "raw",
         {"mapinfo", "AGD66", "TMAMG54", "EN", "METERS", "0.25", "1", "2", "3", "4", "72", "96",
          "MULTI"}},
        {"dl_init15",
         "raw",
         {"mapinfo", "raw", "SUTM55", "EN", "METERS", "0.25", "1", "2", "3", "4", "72", "96",
          "MULTI"}},
        {"dl_initmulti",
         "WGS84",
         {"mapinfo", "WGS84", "SUTM55", "EN", "meters", "0.0", "1.000000", "2.000000", "3.000000",
          "4.000000", "72.000000", "96.000000", "MULTI"}},
    };
    for (const Case &c : cases) {
        const Result r =
            dlinks_test::run_program(dir.path(), c.program,
                                     {"mapinfo", c.datum, "SUTM55", "EN", "METERS", "0.25", "1",
                                      "2", "3", "4", "0", "0", "72", "96", ""},
                                     "");
        EXPECT_EQ(r.status, 0) << c.program << r.err;
        EXPECT_EQ(reply_fields(r.out), c.fields) << c.program << " " << r.out;
    }
    // dl_init16 includes its own name in the count: two arguments are reported as 3, and the 16 it
    // expects are the 15 of the cases above plus the name.
    const Result few = dlinks_test::run_program(dir.path(), "dl_init16", {"mapinfo", "raw"}, "");
    EXPECT_EQ(few.status, 1);
    EXPECT_EQ(few.err, "dl_init16: Wrong number of arguments, expected 16, received 3.\n");
    // dl_init15 leaves its name out of the count, so one argument is reported as 1.
    const Result few15 = dlinks_test::run_program(dir.path(), "dl_init15", {"mapinfo"}, "");
    EXPECT_EQ(few15.status, 1);
    EXPECT_EQ(few15.err, "Expected 15 arguments got 1\n");

    const std::vector<std::string> args = {"mapinfo", "WGS84", "SUTM55", "EN", "METERS",
                                           "0",       "1",     "2",      "3",  "4",
                                           "0",       "0",     "72",     "96", ""};
    // A missing OWHOME brings only a warning: the status stays 0 and the extents line is still
    // written.
    const Result works = dlinks_test::run_program(dir.path(), "dl_openworksinit", args, "",
                                                  {"ORACLE_HOME=/o", "ORACLE_SID=k"});
    EXPECT_EQ(works.status, 0);
    EXPECT_EQ(works.err, "*** WARNING: OWHOME is not set - may not be OpenWorks31 login ***\n"
                         "*** Continuing anyway ... expect more errors ***\n");
    EXPECT_EQ(reply_fields(works.out).back(), "MULTI");
    // A missing ORACLE_HOME, in contrast, ends the program with status 1 and no reply.
    const Result no_oracle = dlinks_test::run_program(dir.path(), "dl_openworksinit", args, "",
                                                      {"OWHOME=/w", "ORACLE_SID=k"});
    EXPECT_EQ(no_oracle.status, 1);
    EXPECT_EQ(no_oracle.out, "");
}

} // namespace
