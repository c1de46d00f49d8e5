// The ".hdr" translator's header reading: keywords by their leading characters, refusals with
// their messages, and the dataset header the keywords make; the header file it writes.
#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/world_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// Drives the ".hdr" translator through its entry points, declared here by hand and linked straight
// into the test. Most tests write a small header text, have it read into a DatasetHeader and
// compare the fields or the refusal. The write test sends such a header out and reads the result
// back. The last test binds the same functions into a translator record and saves through the
// engine's raster calls, so that clean-up after a failed save is covered as well.
extern "C" int TranslatorGetDatasetHeader(DatasetHeader *header, const char *file);
extern "C" int ksm_raster_arcinfo_write_header(DatasetHeader *header);
extern "C" int TranslatorGetInfo(RasterTranslator *record);
extern "C" int TranslatorOpenDatasetWrite(RasterHandle *handle, DatasetHeader *header);
extern "C" int TranslatorWriteLines(RasterHandle *handle, void **buffers, int32_t count);
extern "C" int TranslatorCloseDataset(RasterHandle *handle);

namespace {

using kestrum_test::TempDir;

// The outcome of one read. The caller owns header, also when rc is not 0, and frees it with
// ef_dshdr.
struct Read {
    int rc;
    std::string error;
    DatasetHeader *header;
};

// The text goes to x.hdr while the translator is given x.bil, a data file that is never made: it
// finds the header by the name beside it. Each call overwrites the x.hdr of the one before.
Read read_hdr(const TempDir &dir, const std::string &text) {
    kestrum_test::write_file(dir.file("x.hdr"), text);
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    // A starting cell type of one byte, which stays in force when the text says nothing usable
    // about the cells.
    h->rasterinfo.CellType = CellType_Unsigned8BitInteger;
    h->rasterinfo.CellSize = 1;
    const int rc = TranslatorGetDatasetHeader(h, dir.file("x.bil").c_str());
    // The message is taken at once, before another call can record a different one; a success
    // gives an empty string whatever was recorded earlier.
    return {rc, rc ? KSS_error_text() : "", h};
}

TEST(HdrHeader, KeywordsMakeTheHeader) {
    TempDir dir;
    // The first lines also try the loose forms: leading blanks, lower case, a longer word that
    // begins with NCOLS, and an empty line.
    Read r = read_hdr(dir, "  ncolsx 10\n\nNROWS 4\nNBANDS 3\nBAND_RGB 3 2 1\nNBITS 16\n"
                           "BYTEORDER i\nSKIPBYTES 12\nULXMAP 500000.25\nULYMAP 20.5\n"
                           "MAP_UNITS FEET\nXDIM 10\nYDIM 20\nNODATA -9\n"
                           "SPHEROID_NAME NAD27\nPROJECTION_NAME TMALABEF\n");
    ASSERT_EQ(r.rc, 0) << r.error;
    const DatasetHeader *h = r.header;
    const RasterInfo &info = h->rasterinfo;
    EXPECT_EQ(info.NrOfCellsPerLine, 10);
    EXPECT_EQ(info.NrOfLines, 4);
    ASSERT_EQ(info.NrOfBands, 3);
    // BAND_RGB 3 2 1 names red, green and blue by band number, so band 1, at index 0, is Blue and
    // band 3 is Red.
    EXPECT_STREQ(info.bandids[0].Value, "Blue");
    EXPECT_STREQ(info.bandids[2].Value, "Red");
    EXPECT_EQ(info.CellType, CellType_Unsigned16BitInteger);
    EXPECT_EQ(h->ByteOrder, ByteOrder_MSBFirst); // only an upper-case I is least significant first
    EXPECT_EQ(h->HeaderOffset, 12);
    EXPECT_DOUBLE_EQ(info.RegistrationCoord.x, 500000.25); // not converted from feet
    // The map coordinates belong to the centre of a cell, hence half a cell.
    EXPECT_DOUBLE_EQ(info.RegistrationCellX, 0.5);
    // Cell sizes are converted: 10 feet * 0.3048006096 = 3.048006096 metres, and 20 feet give
    // 6.096012192. The units field still says FEET.
    EXPECT_DOUBLE_EQ(info.cellinfo.Xdimension, 3.048006096);
    EXPECT_DOUBLE_EQ(info.cellinfo.Ydimension, 6.096012192);
    EXPECT_STREQ(h->coordspace.units, "FEET");
    EXPECT_EQ(info.null_value_set, 1);
    EXPECT_DOUBLE_EQ(info.NullCellValue, -9);
    EXPECT_STREQ(h->coordspace.datum, "NAD27");
    EXPECT_STREQ(h->coordspace.projection, "TMALABEF");
    EXPECT_EQ(std::string(h->DataFile), dir.file("x.bil"));
    ef_dshdr(r.header);

    // A header with nothing but NCOLS shows the defaults: one band, least significant byte first,
    // WGS84, LOCAL and cells of size 1.
    r = read_hdr(dir, "NCOLS 7\n");
    ASSERT_EQ(r.rc, 0) << r.error;
    ASSERT_EQ(r.header->rasterinfo.NrOfBands, 1);
    EXPECT_STREQ(r.header->rasterinfo.bandids[0].Value, "band 1");
    EXPECT_EQ(r.header->ByteOrder, ByteOrder_LSBFirst);
    EXPECT_STREQ(r.header->coordspace.datum, "WGS84");
    EXPECT_STREQ(r.header->coordspace.projection, "LOCAL");
    EXPECT_DOUBLE_EQ(r.header->rasterinfo.cellinfo.Xdimension, 1.0);
    ef_dshdr(r.header);
}

TEST(HdrHeader, PixelTypeGivesTheCellsASignOrMakesThemReal) {
    TempDir dir;
    // The order of NBITS and PIXELTYPE does not matter, and of two NBITS lines the later one
    // holds. Without FLOAT, 64 bits is no known size, so the one-byte type set by read_hdr
    // remains.
    const struct {
        const char *text;
        int32_t type;
    } cases[] = {
        {"NCOLS 3\nNBITS 16\nPIXELTYPE SIGNEDINT\n", CellType_Signed16BitInteger},
        {"NCOLS 3\npixeltype signedint\nNBITS 32\n", CellType_Signed32BitInteger},
        {"NCOLS 3\nPIXELTYPE SIGNEDINT\n", CellType_Signed8BitInteger},
        {"NCOLS 3\nNBITS 16\nPIXELTYPE UNSIGNEDINT\n", CellType_Unsigned16BitInteger},
        {"NCOLS 3\nNBITS 32\nPIXELTYPE FLOAT\n", CellType_IEEE4ByteReal},
        {"NCOLS 3\npixeltype float\nnbits 64\n", CellType_IEEE8ByteReal},
        {"NCOLS 3\nNBITS 64\nNBITS 32\nPIXELTYPE FLOAT\n", CellType_IEEE4ByteReal},
        // Reals of other sizes are none: NBITS holds as it stands.
        {"NCOLS 3\nNBITS 16\nPIXELTYPE FLOAT\n", CellType_Unsigned16BitInteger},
        {"NCOLS 3\nNBITS 64\n", CellType_Unsigned8BitInteger},
    };
    for (const auto &c : cases) {
        Read r = read_hdr(dir, c.text);
        ASSERT_EQ(r.rc, 0) << r.error;
        EXPECT_EQ(r.header->rasterinfo.CellType, c.type) << c.text;
        // CellSize must follow CellType, since read_hdr starts it at 1 and a wider type would
        // otherwise keep that.
        EXPECT_EQ(r.header->rasterinfo.CellSize, celltypesize(c.type)) << c.text;
        ef_dshdr(r.header);
    }
}

TEST(HdrHeader, RefusalsAndFilesThatAreNoHeaders) {
    TempDir dir;
    const std::string unknown = "KSS Raster error: Filetype unknown";
    std::string thousand_comments;
    // One line more than a thousand without a keyword: the NCOLS that follows no longer makes the
    // file a header.
    for (int i = 0; i < 1001; ++i)
        thousand_comments += "nothing here\n";
    // Status 169 means that the file is not taken for a header at all, 171 that it is one whose
    // content cannot be used. A single 0x7f byte is enough for the first, even after a good NCOLS
    // line.
    struct Case {
        std::string text;
        int rc;
        std::string error;
    } cases[] = {
        {"# only\n! comments\n", 169, unknown},
        {thousand_comments + "NCOLS 3\n", 169, unknown},
        {"NCOLS 3\nNROWS\t2\x7f\n", 169, unknown},
        {"NROWS 3\n", 171,
         "KSS Raster error: The ARC/INFO raster translator could not determine the number of "
         "cells per line of this dataset"},
        {"NCOLS 3\nNBITS 4\n", 171,
         "KSS Raster error: The ARC/INFO raster translator does not support 1-bit and 4-bit BIL "
         "data"},
        {"NCOLS 3\nDATATYPE S16\n", 171,
         "KSS Raster error: The ARC/INFO raster translator does not support other than U8, U16 "
         "and U32  data"},
        {"NCOLS 3\nLAYOUT bip\n", 171,
         "KSS Raster error: The ARC/INFO raster translator only supports BIL format data."},
        {"NCOLS 3\nINTERLEAVING bsq\n", 171,
         "KSS Raster error: The ARC/INFO raster translator only supports BIL format data."},
        {"NCOLS 3\nLAYOUT BIL\nINTERLEAVING BIL\n", 0, ""},
        {"NCOLS 3\nNBANDS 100000\n", 171,
         "KSS Raster error: The ARC/INFO raster translator could not read the size of this "
         "dataset"},
    };
    for (const Case &c : cases) {
        Read r = read_hdr(dir, c.text);
        // Only the first 40 characters label a failure, because one case is over a thousand lines
        // long.
        EXPECT_EQ(r.rc, c.rc) << c.text.substr(0, 40);
        EXPECT_EQ(r.error, c.error) << c.text.substr(0, 40);
        // Refused reads hand back a header too, so it is freed for every case.
        ef_dshdr(r.header);
    }
}

TEST(HdrHeader, WrittenHeaderReadsBackAsItWasRead) {
    TempDir dir;
    Read r = read_hdr(dir, "NCOLS 5\nNROWS 3\nNBANDS 2\nNBITS 16\nPIXELTYPE SIGNEDINT\n"
                           "BYTEORDER M\nSKIPBYTES 8\nXDIM 2.5\nYDIM 4\nULXMAP 1005.25\n"
                           "ULYMAP -20.123456789\n");
    ASSERT_EQ(r.rc, 0) << r.error;
    const std::string out = dir.file("out.hdr");
    DatasetHeader *h = r.header;
    safe_free(h->Name);
    // Name is the path the header is written to, and it also appears in the file's first line.
    h->Name = strsave(out.c_str());
    ASSERT_EQ(ksm_raster_arcinfo_write_header(h), 0) << KSS_error_text();
    // The origin is written with six decimals.
    EXPECT_EQ(kestrum_test::read_file(out),
              "# ARC/INFO file created from Kestrum " + out +
                  " file \nbyteorder M\nskipbytes 8\nnbits 16\npixeltype SIGNEDINT\nxdim 2.5\n"
                  "ydim 4\nncols 5\nnrows 3\nnbands 2\nmapunits METERS\nulxmap 1005.250000\n"
                  "ulymap -20.123457\n");
    // A fresh header is used so that the values compared below can come only from the written
    // file.
    DatasetHeader *back = nullptr;
    ea_dshdr(&back);
    ASSERT_EQ(TranslatorGetDatasetHeader(back, dir.file("out.bil").c_str()), 0);
    const RasterInfo &a = h->rasterinfo, &b = back->rasterinfo;
    EXPECT_EQ(b.NrOfLines, a.NrOfLines);
    EXPECT_EQ(b.NrOfCellsPerLine, a.NrOfCellsPerLine);
    EXPECT_EQ(b.NrOfBands, a.NrOfBands);
    EXPECT_EQ(b.CellType, a.CellType);
    EXPECT_EQ(back->ByteOrder, h->ByteOrder);
    EXPECT_EQ(back->HeaderOffset, h->HeaderOffset);
    EXPECT_DOUBLE_EQ(b.RegistrationCoord.x, a.RegistrationCoord.x);
    // Six decimals turn -20.123456789 into -20.123457, off by about 2e-7, so y needs a tolerance;
    // x, 1005.25, survives exactly.
    EXPECT_NEAR(b.RegistrationCoord.y, a.RegistrationCoord.y, 1e-6);
    EXPECT_DOUBLE_EQ(b.RegistrationCellX, 0.5);
    EXPECT_DOUBLE_EQ(b.RegistrationCellY, 0.5);
    ef_dshdr(back);

    // A long name is left out of the first line.
    const std::string long_name = dir.file(std::string(200, 'n') + ".hdr");
    safe_free(h->Name);
    h->Name = strsave(long_name.c_str());
    ASSERT_EQ(ksm_raster_arcinfo_write_header(h), 0) << KSS_error_text();
    // The fixed text with its line end takes 38 characters, so the 40 compared reach into
    // "byteorder" and show that the line ends where the name would have stood.
    EXPECT_EQ(kestrum_test::read_file(long_name).substr(0, 40),
              "# ARC/INFO file created from Kestrum \nby");
    ef_dshdr(h);
}

// The output files of a save: the data beside its ".hdr" and the world file, which goes again
// when the output is refused, also for a data file whose name holds a dot before ".bil" is added.
TEST(HdrHeader, RefusedOutputLeavesNoFileBehind) {
    TempDir dir;
    Read r = read_hdr(dir, "NCOLS 4\nNROWS 2\nULXMAP 500015\nULYMAP 4199985\nXDIM 30\nYDIM 30\n"
                           "SPHEROID_NAME WGS84\nPROJECTION_NAME NUTM33\n");
    ASSERT_EQ(r.rc, 0) << r.error;
    RasterTranslator *record = nullptr;
    df_translator(&record);
    TranslatorGetInfo(record);
    // A null name gives a handle on the running program itself, where the translator's functions
    // already are.
    record->library = dlopen(nullptr, RTLD_NOW); // bound by hand to the objects linked in
    record->OpenDatasetWrite = TranslatorOpenDatasetWrite;
    record->WriteLines = TranslatorWriteLines;
    record->CloseDataset = TranslatorCloseDataset;
    DatasetHeader *out = r.header;
    // From here on eow_raster, ep_raster and ec_raster have this record to work with, and the two
    // saves share it.
    out->rasterinfo.translator = record;
    // A directory takes the header's name, so the second save cannot create a file there.
    ASSERT_EQ(mkdir(dir.file("refused.v2.hdr").c_str(), 0700), 0); // the header cannot be made
    for (const std::string stem : {"kept", "refused.v2"}) {
        safe_free(out->Name);
        // The header name is complete, while DataFile below carries no ".bil". In "refused.v2" the
        // part after the dot must not be mistaken for an extension.
        out->Name = strsave(dir.file(stem + ".hdr").c_str());
        safe_free(out->DataFile);
        out->DataFile = strsave(dir.file(stem).c_str());
        RasterHandle h{};
        // Asks for the world file, which adds a ".blw" that has to vanish with the refused output.
        h.write_options.world_file = 1;
        int rc = eow_raster(&h, out);
        EXPECT_EQ(rc == 0, stem == "kept") << stem;
        // One line of 4 cells at one byte each, the type read_hdr starts with.
        std::vector<unsigned char> line(4);
        void *bands[1] = {line.data()};
        // Writes the 2 lines of NROWS, or none when opening was refused.
        for (int l = 0; rc == 0 && l < 2; ++l)
            rc = ep_raster(&h, bands, 1);
        // The close is called after a refused open as well and must then report failure too.
        EXPECT_EQ(ec_raster(&h) == 0, stem == "kept") << stem;
    }
    // The x.hdr comes from read_hdr and refused.v2.hdr is the directory made above, so of the
    // refused save neither data nor world file is left.
    EXPECT_EQ(
        kestrum_test::directory_entries(dir.path()),
        (std::vector<std::string>{"kept.bil", "kept.blw", "kept.hdr", "refused.v2.hdr", "x.hdr"}));
    // The record is freed on its own below, so the header gives it up before being freed.
    out->rasterinfo.translator = nullptr;
    ef_dshdr(out);
    // The handle is stored in the record and so must be closed while the record still exists.
    dlclose(record->library);
    ef_translator(record);
}

} // namespace
