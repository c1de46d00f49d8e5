// The dataset header wrapper: ownership, raster information, saving, band identifiers for a
// compressed image, the choice of red, green and blue bands, and regions.

#include "kestrum_ng/ksm_dataset_header.h"
#include "kestrum_ng/ksm_regions.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/registry.h"
#include "kestrum/util/world_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The protected parts of the wrapper, for the tests.
class Header : public CKSMDatasetHeader {
  public:
    using CKSMDatasetHeader::CKSMDatasetHeader;
    using CKSMDatasetHeader::GetRasterInfo;
    using CKSMDatasetHeader::select_RGB_bands_from_dataset;
};

// KESTRUM must be set in the environment, because a std::string cannot be built from the null that
// getenv returns otherwise.
std::string example(const char *name) {
    return std::string(std::getenv("KESTRUM")) + "/examples/" + name;
}

// A null Value is reported as an empty string, so the expected lists write "" for a band without
// an identifier.
std::vector<std::string> band_values(const Header &h) {
    std::vector<std::string> values;
    const RasterInfo &ri = h.GetRasterInfo();
    for (int i = 0; i < ri.NrOfBands; ++i)
        values.emplace_back(ri.bandids[i].Value != nullptr ? ri.bandids[i].Value : "");
    return values;
}

// ResetBandIDs runs first because it sizes the bandids array that the loop then fills. Values are
// duplicated with strsave so that the header holds heap strings of its own. The ASSERT macro
// returns from this helper only, so a failure here does not stop the calling test.
void set_band_values(Header &h, const std::vector<const char *> &values) {
    ASSERT_TRUE(
        h.ResetBandIDs(static_cast<int>(values.size()), WVL_COLORSPACE_MULTIBAND, false).Success());
    RasterInfo &ri = h.GetRasterInfo();
    for (size_t i = 0; i < values.size(); ++i)
        ri.bandids[i].Value = values[i] != nullptr ? strsave(values[i]) : nullptr;
}

// The constructor's two flags after the record choose between three modes: false, false borrows
// the record; false, true makes a deep copy and owns that; true, false adopts the record itself.
TEST(CKSMDatasetHeader, OwnershipFollowsTheAttachRule) {
    Header fresh;
    EXPECT_TRUE(fresh.HasObj());
    EXPECT_TRUE(fresh.OwnTheMem());

    // A borrowed record outlives every wrapper over it (a free would show as a use after free).
    DatasetHeader *record = nullptr;
    ea_dshdr(&record);
    record->Name = strsave("kept");
    {
        Header borrowed(record, false, false);
        EXPECT_FALSE(borrowed.OwnTheMem());
        Header copy(borrowed); // a copy of a borrower borrows
        EXPECT_FALSE(copy.OwnTheMem());
        Header deep(record, false, true);
        EXPECT_TRUE(deep.OwnTheMem());
        // A copy of an owner holds a copy of its own: both free theirs, neither twice.
        Header second(deep);
        EXPECT_TRUE(second.OwnTheMem());
        EXPECT_STREQ(second.DatasetFileName(), deep.DatasetFileName());
        // Assignment over an owner, first from another header and then from itself through a
        // reference, must leave it with a record.
        second = fresh;
        Header &alias = second;
        second = alias;
        EXPECT_TRUE(second.HasObj());
    }
    // By now the borrower, its copy and the deep copies are destroyed, and the record is still
    // readable. Ownership passes to a wrapper only in the next block, so the record must not be
    // used after that.
    EXPECT_STREQ(record->Name, "kept");
    {
        Header adopted(record, true, false); // frees it
        EXPECT_TRUE(adopted.OwnTheMem());
    }

    Header reset;
    // Destroy leaves a wrapper without a record. Queries then answer false and SetRasterInfo
    // refuses with false, until CreateDefault supplies a new record.
    reset.Destroy();
    EXPECT_FALSE(reset.HasObj());
    EXPECT_FALSE(reset.HasNullcells());
    EXPECT_FALSE(reset.IsVirtual());
    EXPECT_FALSE(reset.SetRasterInfo(1, 1, 1, 1, 1, false, Header::ECT_IEEE4ByteReal, false, 0,
                                     DataSetType_KSStorage));
    EXPECT_TRUE(reset.CreateDefault());
    EXPECT_TRUE(reset.HasObj());
}

TEST(CKSMDatasetHeader, RasterInformationAndCellTypes) {
    Header h;
    // The fifth argument scales the cell size and the sign is dropped: -10 and 10 with a factor of
    // 2 both give a dimension of 20. The byte size of 2 is not passed in; it comes from the 16-bit
    // cell type.
    ASSERT_TRUE(h.SetRasterInfo(160, 120, -10.0, 10.0, 2.0, true, Header::ECT_Unsigned16BitInteger,
                                true, -1.0, DataSetType_Translated));
    EXPECT_EQ(h.CellsPerLine(), 160);
    EXPECT_EQ(h.NrOfLines(), 120);
    EXPECT_EQ(h.GetRasterInfo().cellinfo.Xdimension, 20.0);
    EXPECT_EQ(h.GetRasterInfo().cellinfo.Ydimension, 20.0);
    EXPECT_EQ(h.NrOfBytesPerCellPerBand(), 2);
    EXPECT_TRUE(h.HasNullcells());
    EXPECT_EQ(h.NullCell(), -1.0);
    EXPECT_EQ(h.GetDatasetType(), DataSetType_Translated);

    // Pointers not given leave their values; the byte size follows the cell type.
    Header::E_CellType real = Header::ECT_IEEE8ByteReal;
    double width = 3.0;
    // A width without a height does not change the cell size, so Xdimension stays 20 although 3 is
    // passed. The cell type is applied on its own and moves the byte size from 2 to 8.
    h.SetRasterInfo(nullptr, nullptr, &width, nullptr, nullptr, nullptr, &real, nullptr, nullptr,
                    nullptr);
    EXPECT_EQ(h.GetRasterInfo().cellinfo.Xdimension, 20.0);
    EXPECT_EQ(h.NrOfBytesPerCellPerBand(), 8);
    EXPECT_EQ(h.CellsPerLine(), 160);

    // The first four arguments tie a map coordinate to a cell position: (320000, 5900000) lies at
    // cell (0.5, 0.5), the middle of the first cell.
    h.SetRasterInfoEx(320000.0, 5900000.0, 0.5, 0.5, 10, 10, 30.0, 30.0, 1.0, false,
                      Header::ECT_Unsigned8BitInteger, false, 0.0, DataSetType_KSStorage);
    EXPECT_EQ(h.GetRasterInfo().RegistrationCoord.x, 320000.0);
    EXPECT_EQ(h.GetRasterInfo().RegistrationCellY, 0.5);

    struct Case {
        Header::E_CellType type;
        int bits;
        bool is_signed;
        int all_bits;
        double high;
    };
    // The columns hold the bits without the sign, the signedness, the full width and 2 to the
    // power of that width. For a signed 16-bit integer this is 15, true, 16 and 65536. Reals are
    // counted by storage size in the same way. ECT_None is the odd row: 8 bits without the sign,
    // but a full width of 0 and so a high of 2^0 = 1.
    const Case cases[] = {
        {Header::ECT_None, 8, true, 0, 1.0},
        {Header::ECT_Unsigned8BitInteger, 8, false, 8, 256.0},
        {Header::ECT_Unsigned16BitInteger, 16, false, 16, 65536.0},
        {Header::ECT_Unsigned32BitInteger, 32, false, 32, 4294967296.0},
        {Header::ECT_Signed8BitInteger, 7, true, 8, 256.0},
        {Header::ECT_Signed16BitInteger, 15, true, 16, 65536.0},
        {Header::ECT_Signed32BitInteger, 31, true, 32, 4294967296.0},
        {Header::ECT_IEEE4ByteReal, 31, true, 32, 4294967296.0},
        {Header::ECT_IEEE8ByteReal, 63, true, 64, 18446744073709551616.0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Header::NumOfBitsExcludesSign(c.type), c.bits) << c.type;
        EXPECT_EQ(Header::Signed(c.type), c.is_signed) << c.type;
        // The two static functions take the type as an argument, but GetNumBitsAndSignage reads it
        // from the header, so it must be set first.
        h.SetCellType(c.type);
        // The outputs start at values that are wrong for each row, so one that is left unwritten
        // fails the test.
        int bits = -1;
        bool is_signed = !c.is_signed;
        double low = -1.0, high = -1.0;
        EXPECT_TRUE(h.GetNumBitsAndSignage(bits, is_signed, low, high));
        EXPECT_EQ(bits, c.all_bits) << c.type;
        EXPECT_EQ(is_signed, c.is_signed) << c.type;
        // The low end is 0 for signed types too; the range describes a count of values and not the
        // smallest cell value.
        EXPECT_EQ(low, 0.0);
        EXPECT_EQ(high, c.high) << c.type;
    }
}

TEST(CKSMDatasetHeader, LoadReportsTheReadError) {
    Header h;
    // A failed load also drops the record the header had. The same wrapper can still load a real
    // file afterwards, without CreateDefault in between.
    CKSMError e = h.Load(CKSMString(""));
    EXPECT_EQ(e.GetErrorNumber(), 9);
    EXPECT_FALSE(h.HasObj());
    e = h.Load(CKSMString(example("valley_image.kss").c_str()));
    ASSERT_TRUE(e.Success());
    EXPECT_EQ(h.NrOfBands(), 4);
    EXPECT_EQ(h.GetBandDescription(2).GetStdString().find("red") != std::string::npos, true);
}

// A name under three characters: a translated dataset's header goes beside its data file; any
// other dataset's data file is its raw data, which stays as it was.
TEST(CKSMDatasetHeader, SaveToAShortNameNeverOverwritesRawData) {
    kestrum_test::TempDir dir;
    const std::string raw = dir.file("raw");
    kestrum_test::write_file(raw, "cells");
    Header h;
    ASSERT_TRUE(h.Load(CKSMString(example("valley_image.kss").c_str())).Success());
    // The example is not a translated dataset, so this file counts as its raw data. The
    // two-character name "ab" then has no fallback: Save must fail with error 12 and leave the
    // file's contents alone.
    h.SetDataFileName(raw.c_str());
    CKSMError e = h.Save(CKSMString("ab"));
    EXPECT_EQ(e.GetErrorNumber(), 12);
    EXPECT_NE(e.GetErrorMessage()->GetStdString().find("Header file name too short"),
              std::string::npos);
    EXPECT_EQ(kestrum_test::read_file(raw), "cells");

    // Only the name matters here, as the image is never created. Once the dataset is translated,
    // Save accepts even an empty name and replaces the data file's extension: city.tif gives
    // city.kss in the same directory.
    const std::string image = dir.file("city.tif");
    h.SetDataFileName(image.c_str());
    DatasetType translated = DataSetType_Translated;
    h.SetRasterInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    &translated);
    e = h.Save(CKSMString(""));
    ASSERT_TRUE(e.Success()) << e.GetErrorMessage()->GetStdString();
    // (The header is not read back: a translated header is read through its image.)
    const std::string written = kestrum_test::read_file(dir.file("city.kss"));
    EXPECT_NE(written.find("DataSetType\t= Translated"), std::string::npos) << written;
    EXPECT_EQ(kestrum_test::read_file(raw), "cells");
}

// With the preference to write a world file on save (and not on every header update), saving a
// translated header puts the world file beside its image, where GDAL finds the header's origin
// and cell size.
TEST(CKSMDatasetHeader, SaveWritesTheWorldFileTheUserAskedFor) {
    kestrum_test::TempDir dir;
    // This comes before any registry call, so that the preferences set below go to the temporary
    // directory.
    kestrum_test::EnvGuard registry("KSM_REGISTRY_DIR", dir.file("registry").c_str());
    // An image without georeferencing: the example's cells through an ENVI header.
    const std::string raw = dir.file("valley_elevation");
    kestrum_test::checked_command_output("cp " +
                                         kestrum_test::shell_quote(example("valley_elevation")) +
                                         " " + kestrum_test::shell_quote(raw));
    // The ENVI header gives the layout of the 160 by 120 cells but no map information. Any
    // georeferencing that GDAL reports for the converted image must therefore come from the world
    // file.
    kestrum_test::write_file(raw + ".hdr", "ENVI\nsamples = 160\nlines = 120\nbands = 1\n"
                                           "header offset = 0\ndata type = 4\ninterleave = bsq\n"
                                           "byte order = 0\n");
    const std::string image = dir.file("city.tif");
    kestrum_test::checked_command_output("gdal_translate -q -of GTiff " +
                                         kestrum_test::shell_quote(raw) + " " +
                                         kestrum_test::shell_quote(image));

    Header h;
    ASSERT_TRUE(h.Load(CKSMString(example("valley_elevation.kss").c_str())).Success());
    h.SetDataFileName(image.c_str());
    DatasetType translated = DataSetType_Translated;
    h.SetRasterInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    &translated);
    // The user's preference key, which the preferences are stored under.
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", &key),
              0);
    ksm_reg_close_key(key);
    // The two preferences are separate: the first covers saving, the second header updates. With
    // the second off, a world file found later can only be due to Save.
    ASSERT_EQ(KSM_set_world_file_save_as_pref(1), 0);
    ASSERT_EQ(KSM_set_world_file_pref(0), 0);
    // The argument is 0, so an answer of 1 has to come from the stored preference.
    ASSERT_EQ(KSM_get_world_file_save_as_pref(0), 1);
    CKSMError e = h.Save(CKSMString(dir.file("city.kss").c_str()));
    ASSERT_TRUE(e.Success()) << e.GetErrorMessage()->GetStdString();

    // GDAL picks up the world file beside the image by itself. The Python step prints the six
    // geoTransform numbers separated by spaces, which is the form sscanf reads below.
    const std::string info = kestrum_test::checked_command_output(
        "gdalinfo -json " + kestrum_test::shell_quote(image) +
        " | python3 -c 'import json,sys; print(*json.load(sys.stdin)[\"geoTransform\"])'");
    double t[6] = {};
    ASSERT_EQ(std::sscanf(info.c_str(), "%lf %lf %lf %lf %lf %lf", &t[0], &t[1], &t[2], &t[3],
                          &t[4], &t[5]),
              6)
        << info;
    // GDAL's order is origin x, cell width, row rotation, origin y, column rotation and cell
    // height, the last negative because lines run south. A world file gives the centre of the
    // first cell while GDAL reports its corner, so x must be written as 320015 for GDAL to take
    // off half of 30 and arrive at 320000.
    const double expected[6] = {320000.0, 30.0, 0.0, 5900000.0, 0.0, -30.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(t[i], expected[i], 1e-9) << i;

    // Without the preference no world file is written.
    ASSERT_EQ(KSM_set_world_file_save_as_pref(0), 0);
    const std::string other = dir.file("other.tif");
    kestrum_test::checked_command_output("cp " + kestrum_test::shell_quote(raw) + " " +
                                         kestrum_test::shell_quote(dir.file("other")));
    h.SetDataFileName(other.c_str());
    // The header is still translated and the update preference is still off, so the save
    // preference is the only setting that differs from the first save. Both usual world file
    // extensions are looked for.
    ASSERT_TRUE(h.Save(CKSMString(dir.file("other.kss").c_str())).Success());
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.tfw")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.wld")));
}

// The world file of a rotated header of oblong cells: GDAL's reading of it places every cell where
// the header's own conversion does, each rotation term in its place.
TEST(CKSMDatasetHeader, ARotatedWorldFileReadsBackInGdalAsTheHeaderPlacesCells) {
    kestrum_test::TempDir dir;
    const std::string raw = dir.file("cells");
    kestrum_test::checked_command_output("cp " +
                                         kestrum_test::shell_quote(example("valley_elevation")) +
                                         " " + kestrum_test::shell_quote(raw));
    kestrum_test::write_file(raw + ".hdr", "ENVI\nsamples = 160\nlines = 120\nbands = 1\n"
                                           "header offset = 0\ndata type = 4\ninterleave = bsq\n"
                                           "byte order = 0\n");
    const std::string image = dir.file("rotated.tif");
    kestrum_test::checked_command_output("gdal_translate -q -of GTiff " +
                                         kestrum_test::shell_quote(raw) + " " +
                                         kestrum_test::shell_quote(image));
    Header h;
    ASSERT_TRUE(h.Load(CKSMString(example("valley_elevation.kss").c_str())).Success());
    // Without a rotation both cross terms would be zero, and swapping them would go unnoticed.
    const CKSMCoordSpace rotated("WGS84", "SUTM55", "METERS", CKSMCoordSpace::TypeEN, 30.0);
    h.SetCoordSpace(&rotated);
    // Cells taller than wide, so that the two rotation terms differ.
    double width = 30.0, height = 45.0;
    // Width and height are passed together, since a width alone leaves the size as it was. At 30
    // degrees the rotation terms have sizes 30 * 0.5 = 15 and 45 * 0.5 = 22.5; square cells would
    // make them equal and hide an exchange.
    h.SetRasterInfo(nullptr, nullptr, &width, &height, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
    // Calling WriteWorldFile directly needs no preference. The name must match the image's,
    // because GDAL looks for rotated.tfw beside rotated.tif.
    ASSERT_TRUE(h.WriteWorldFile(CKSMString(dir.file("rotated.tfw").c_str())));
    const std::string info = kestrum_test::checked_command_output(
        "gdalinfo -json " + kestrum_test::shell_quote(image) +
        " | python3 -c 'import json,sys; print(*json.load(sys.stdin)[\"geoTransform\"])'");
    double g[6] = {};
    ASSERT_EQ(std::sscanf(info.c_str(), "%lf %lf %lf %lf %lf %lf", &g[0], &g[1], &g[2], &g[3],
                          &g[4], &g[5]),
              6)
        << info;
    EXPECT_GT(std::fabs(g[2]), 1.0); // the rotation terms are there
    // Three corners not on one line fix the whole transform. The far edges at 160 and 120 magnify
    // a small error in a term, and the last pair tests positions inside a cell.
    const double cells[][2] = {{0, 0}, {1, 0}, {0, 1}, {160, 0}, {0, 120}, {10.5, 20.5}};
    for (const auto &c : cells) {
        DSCoord ours{};
        // The header's own conversion is compared with GDAL's formula: x = g0 + column * g1 + line
        // * g2, and y likewise with g3 to g5.
        ASSERT_TRUE(h.ConvertCellToCoord(c[0], c[1], &ours).Success());
        // GDAL keeps about 15 digits of a world file's numbers.
        EXPECT_NEAR(g[0] + c[0] * g[1] + c[1] * g[2], ours.x, 1e-6) << c[0] << "," << c[1];
        EXPECT_NEAR(g[3] + c[0] * g[4] + c[1] * g[5], ours.y, 1e-6) << c[0] << "," << c[1];
    }
}

TEST(CKSMDatasetHeader, VectorConversionsUseThePairsThereAre) {
    Header h;
    ASSERT_TRUE(h.Load(CKSMString(example("valley_image.kss").c_str())).Success());
    std::vector<double> x, y;
    // The lengths differ on purpose: pairs are formed up to the shorter vector, so 99.0 has no
    // partner and is left out, giving two results.
    const std::vector<double> cx{10.5, 20.5, 99.0}, cy{20.5, 0.0};
    ASSERT_TRUE(h.ConvertCellToCoordEx(cx, cy, x, y, 1.0, 0.0).Success());
    ASSERT_EQ(x.size(), 2u);
    ASSERT_EQ(y.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        DSCoord one{};
        ASSERT_TRUE(h.ConvertCellToCoord(cx[i], cy[i], &one).Success());
        EXPECT_DOUBLE_EQ(x[i], one.x);
        EXPECT_DOUBLE_EQ(y[i], one.y);
    }
    std::vector<double> bx, by;
    // Converting the results back must return the starting cells, here 10.5 for the first column
    // and 0 for the second line.
    ASSERT_TRUE(h.ConvertCoordToCellEx(x, y, bx, by, 1.0, 0.0).Success());
    ASSERT_EQ(bx.size(), 2u);
    EXPECT_NEAR(bx[0], 10.5, 1e-9);
    EXPECT_NEAR(by[1], 0.0, 1e-9);
}

TEST(CKSMDatasetHeader, BandIdentifiersOfACompressedImage) {
    struct Case {
        int bands;
        WVLFileColorSpace space;
        bool opacity;
        std::vector<std::string> values;
    };
    // RGB and greyscale write fixed names, cut to the band count. The opacity flag names a band
    // only when one is left after the colours, so three RGB bands ignore it. Multiband keeps the
    // old names, leaves added bands empty, and with opacity overwrites the last band: three bands
    // turn a, b, c into a, b, AllOpacity. With no colour space nothing changes, not even the
    // count: five are asked for and three remain.
    const Case cases[] = {
        {3, WVL_COLORSPACE_RGB, true, {"Red", "Green", "Blue"}},
        {4, WVL_COLORSPACE_RGB, true, {"Red", "Green", "Blue", "AllOpacity"}},
        {4, WVL_COLORSPACE_RGB, false, {"Red", "Green", "Blue", ""}},
        {2, WVL_COLORSPACE_RGB, false, {"Red", "Green"}},
        {2, WVL_COLORSPACE_GREYSCALE, true, {"Grey", "AllOpacity"}},
        {1, WVL_COLORSPACE_GREYSCALE, true, {"Grey"}},
        {5, WVL_COLORSPACE_MULTIBAND, false, {"a", "b", "c", "", ""}},
        {2, WVL_COLORSPACE_MULTIBAND, true, {"a", "AllOpacity"}},
        {3, WVL_COLORSPACE_MULTIBAND, true, {"a", "b", "AllOpacity"}},
        {5, WVL_COLORSPACE_NONE, true, {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        Header h;
        // Each row starts from a new header with bands a, b and c, so the result shows which old
        // names were kept, replaced or dropped.
        set_band_values(h, {"a", "b", "c"});
        CKSMError e = h.ResetBandIDs(c.bands, c.space, c.opacity);
        EXPECT_TRUE(e.Success());
        EXPECT_EQ(band_values(h), c.values) << c.bands << " bands, colour space " << c.space;
    }
}

TEST(CKSMDatasetHeader, ChoosesRedGreenAndBlueBands) {
    struct Case {
        std::vector<const char *> values;
        double cell;
        int red, green, blue;
    };
    // Band numbers start at 1. Names match without regard to case and may have more text after the
    // colour, as in "Blue layer". When a name occurs twice the later band wins, so "red", "red"
    // gives 2. A colour without a match keeps its default: normally 3, 2, 1, but 1, 2, 3 for three
    // bands with cells of 30. Cells of 20 or 10 stay with 3, 2, 1.
    const Case cases[] = {
        {{"Blue layer", "green", "RED"}, 30.0, 3, 2, 1},
        {{nullptr, nullptr, nullptr, nullptr}, 30.0, 3, 2, 1},
        {{nullptr, nullptr, nullptr}, 30.0, 1, 2, 3},
        {{nullptr, nullptr, nullptr}, 20.0, 3, 2, 1},
        {{nullptr, nullptr, nullptr}, 10.0, 3, 2, 1},
        {{"nir", "red", "x", "Green Layer"}, 30.0, 2, 4, 1},
        {{"red", "red"}, 30.0, 2, 2, 1},
    };
    for (const Case &c : cases) {
        Header h;
        set_band_values(h, c.values);
        h.GetRasterInfo().cellinfo.Xdimension = c.cell;
        h.GetRasterInfo().cellinfo.Ydimension = c.cell;
        int red = 0, green = 0, blue = 0;
        // The function under test takes a bare record and not the wrapper, so one is filled with
        // just the cell size, the band count and the band identifiers, the last lent by h.
        DatasetHeader *record = nullptr;
        ea_dshdr(&record);
        record->rasterinfo.cellinfo = h.GetRasterInfo().cellinfo;
        record->rasterinfo.NrOfBands = h.NrOfBands();
        record->rasterinfo.bandids = h.GetRasterInfo().bandids;
        Header::select_RGB_bands_from_dataset(record, &red, &green, &blue);
        // The array still belongs to h. It is detached first so that freeing the record cannot
        // reach it and h can free it later.
        record->rasterinfo.bandids = nullptr;
        ef_dshdr(record);
        EXPECT_EQ(red, c.red) << c.values.size() << " bands, cells " << c.cell;
        EXPECT_EQ(green, c.green) << c.values.size() << " bands, cells " << c.cell;
        EXPECT_EQ(blue, c.blue) << c.values.size() << " bands, cells " << c.cell;
    }
}

TEST(CKSMDatasetHeader, GetSupportedRasterFormatsStartsWithTheBuiltInOnes) {
    // The stale entry must be gone afterwards: the call replaces what the vectors held and does
    // not append to it.
    std::vector<CKSMString> descriptions{CKSMString("stale")}, extensions;
    ASSERT_TRUE(CKSMDatasetHeader::GetSupportedRasterFormats(descriptions, extensions).Success());
    ASSERT_EQ(descriptions.size(), extensions.size());
    // The test installation carries the test translator.
    ASSERT_GT(descriptions.size(), 4u);
    const char *built_in[][2] = {{"Kestrum Algorithm", ".alg"},
                                 {"Kestrum Algorithm New Format", ".xalg"},
                                 {"Kestrum Raster Dataset", ".kss"},
                                 {"Kestrum Virtual Dataset", ".vds"}};
    // The built-in formats come first and in this fixed order; formats from installed translators
    // follow them.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(descriptions[i].GetStdString(), built_in[i][0]);
        EXPECT_EQ(extensions[i].GetStdString(), built_in[i][1]);
    }
}

// Reads the first subregion only, following its linked list in order. The region must have a
// subregion, though the list itself may be empty.
std::vector<std::pair<double, double>> points_of(const RegionInfo *region) {
    std::vector<std::pair<double, double>> points;
    for (const RPointNode *p = region->subregions->points; p != nullptr; p = p->next)
        points.emplace_back(p->x, p->y);
    return points;
}

TEST(CKSMRegionInfo, NamesPointsAndTolerances) {
    Header h;
    EXPECT_EQ(CKSMRegionInfo::NumberOfPoints(nullptr), 0);
    // Empty vectors make no region.
    EXPECT_EQ(h.AddNewRegion("lake", {}, {1.0}), nullptr);
    // Three x values and two y values give two points, (1, 4) and (2, 5); the unpaired 3 is
    // dropped.
    RegionInfo *lake = h.AddNewRegion("lake", {1, 2, 3}, {4, 5});
    ASSERT_NE(lake, nullptr);
    EXPECT_EQ(points_of(lake), (std::vector<std::pair<double, double>>{{1, 4}, {2, 5}}));
    // Names must be unique without regard to case, so "Lake" clashes with "lake" and gets the
    // suffix _1, and the next "lake" gets _2.
    ASSERT_NE(h.AddNewRegion("Lake", {0}, {0}), nullptr);
    RegionInfo *third = h.AddNewRegion("lake", {7}, {7});
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third->RegionName, "lake_2");
    EXPECT_EQ(h.GetRasterInfo().regions, third); // newest first
    EXPECT_EQ(h.FindRegion("LAKE"), lake);
    // The list runs from lake_2 through the second region to lake, which is why the second one's
    // next pointer is the first region added.
    EXPECT_EQ(h.FindRegion("LAKE_1")->next, lake);
    EXPECT_EQ(h.FindRegion("river"), nullptr);

    // The matching region is the oldest, so the search has to pass the two newer ones. Differences
    // of 1e-8 are within the tolerance and 1e-6 is not. The number of points must match too: (1,
    // 4) alone is the start of lake's polygon but not the whole of it.
    EXPECT_TRUE(h.HasIdenticalRegionPoints_InCellCoord({1 + 1e-8, 2}, {4, 5 - 1e-8}));
    EXPECT_FALSE(h.HasIdenticalRegionPoints_InCellCoord({1 + 1e-6, 2}, {4, 5}));
    EXPECT_FALSE(h.HasIdenticalRegionPoints_InCellCoord({1}, {4}));

    // The generated region has ten points on a circle of radius 40 around (50, 50).
    RegionInfo *decagon = h.AddRegion_Test();
    ASSERT_NE(decagon, nullptr);
    EXPECT_STREQ(decagon->RegionName, "region_0");
    ASSERT_EQ(CKSMRegionInfo::NumberOfPoints(decagon->subregions->points), 10);
    for (const auto &[x, y] : points_of(decagon))
        EXPECT_NEAR(std::hypot(x - 50.0, y - 50.0), 40.0, 1e-9);

    // A region whose polygon has no point matches empty vectors.
    RegionInfo *empty = CKSMRegionInfo::CreateRegionInfo("empty", {1}, {1}, Region_Class);
    ASSERT_NE(empty, nullptr);
    // CreateRegionInfo was given one point, so freeing that single node empties the list. The
    // pointer must then be cleared, or ef_regioninfo would be handed a freed node.
    safe_free(empty->subregions->points);
    empty->subregions->points = nullptr;
    EXPECT_TRUE(CKSMRegionInfo::HasIdenticalRegionPoints(*empty, {}, {}, 0.0));
    EXPECT_FALSE(CKSMRegionInfo::HasIdenticalRegionPoints(*empty, {1}, {1}, 0.0));
    // This region was never added to a header, so the test has to free it itself.
    ef_regioninfo(empty);
}

TEST(CKSMRegionInfo, ModifyingAPolygonKeepsAddsOrDropsPoints) {
    struct Case {
        std::vector<double> x, y;
        int points;
    };
    // Each row is applied to a polygon of five points. Three new points shorten it to three, seven
    // lengthen it to seven, and five replace them one for one. Empty vectors mean no new points,
    // so the old five stay, yet the call still succeeds and changes the type.
    const Case cases[] = {
        {{9, 9, 9}, {8, 8, 8}, 3},
        {{9, 9, 9, 9, 9, 9, 9}, {8, 8, 8, 8, 8, 8, 8}, 7},
        {{}, {}, 5},
        {{9, 9, 9, 9, 9}, {8, 8, 8, 8, 8}, 5},
    };
    for (const Case &c : cases) {
        RegionInfo *region = CKSMRegionInfo::CreateRegionInfo("field", {1, 2, 3, 4, 5},
                                                              {1, 2, 3, 4, 5}, Region_Polygon);
        ASSERT_NE(region, nullptr);
        // The name acts as a guard: "meadow" is not this region, so the call returns false and the
        // type stays Region_Polygon. "FIELD" matches "field" because case is ignored.
        EXPECT_FALSE(
            CKSMRegionInfo::ModifyPolygonOfRegionInfo(region, "meadow", c.x, c.y, Region_Class));
        EXPECT_EQ(region->Type, Region_Polygon);
        EXPECT_TRUE(
            CKSMRegionInfo::ModifyPolygonOfRegionInfo(region, "FIELD", c.x, c.y, Region_Class));
        EXPECT_EQ(region->Type, Region_Class);
        const auto points = points_of(region);
        ASSERT_EQ(static_cast<int>(points.size()), c.points) << c.x.size();
        // Points covered by the new vectors must be (9, 8). The other branch, the original (i + 1,
        // i + 1), is reached only in the row with empty vectors.
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(points[i],
                      i < c.x.size() ? std::make_pair(9.0, 8.0) : std::make_pair(i + 1.0, i + 1.0));
        ef_regioninfo(region);
    }
    // A null region is refused with false.
    EXPECT_FALSE(CKSMRegionInfo::ModifyPolygonOfRegionInfo(nullptr, "x", {1}, {1}, Region_Class));
}

} // namespace
