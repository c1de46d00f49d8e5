// The radar GUI library's services without windows: texts, cell-type names, dataset removal and
// the disk-to-disk driver of the radar programs.
#include "radar_lib.h"
#include "test_support.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using kestrum_test::TempDir;

TEST(RadarTexts, NumbersStringsAndCellTypeNames) {
    // In binary doubles 0.1 + 0.2 is 0.30000000000000004, so "0.3" requires the text to be rounded
    // to fewer digits than an exact round trip needs. The 800000 case below holds it to plain
    // digits with no exponent.
    EXPECT_STREQ(radar_real_text(0.1 + 0.2), "0.3");
    EXPECT_STREQ(radar_real_text(1.0), "1");
    EXPECT_STREQ(radar_real_text(0.25), "0.25");
    EXPECT_STREQ(radar_real_text(800000), "800000");
    EXPECT_EQ(kestrum_test::take(radar_real_string(-2.5)), "-2.5");
    // A null source gives an empty string, not a null pointer.
    EXPECT_EQ(kestrum_test::take(radar_strsave(nullptr)), "");
    EXPECT_EQ(kestrum_test::take(radar_int_string(-7)), "-7");
    EXPECT_STREQ(radar_int_text(42), "42");
    // The index is the cell type's number, so the order matters: 0, 1 and 10 lie outside the named
    // types and share the fallback name. The spelling is compared letter for letter.
    const char *names[] = {"UNKOWN", "UNKOWN", "UINT8", "UINT16", "UINT32", "INT8",
                           "INT16",  "INT32",  "IEEE4", "IEEE8",  "UNKOWN"};
    for (int t = 0; t <= 10; ++t)
        EXPECT_STREQ(radar_celltype_name(t), names[t]) << t;
    EXPECT_STREQ(radar_celltype_name(-3), "UNKOWN");
}

// A raw dataset of one or more bands of bytes, value (cell + 10 * line + 100 * band).
std::string write_bytes_dataset(const std::string &header, int cells, int lines, int bands,
                                int32_t type = CellType_Unsigned8BitInteger,
                                const char *data_name = nullptr) {
    // Without data_name the last four characters of the header path are dropped, so the header
    // must end in a four-character extension: in.kss gives in. With data_name the file is placed
    // relative to the header's directory.
    const std::string data =
        data_name ? (std::filesystem::path(header).parent_path() / data_name).string()
                  : header.substr(0, header.size() - 4);
    DatasetHeader *h = nullptr;
    EXPECT_EQ(df_raster_dshdr(&h, data.c_str(), cells, lines, bands, type), 0);
    // Only the first band is renamed, which lets a test follow this one name into the output's
    // bands. The old string is freed before its pointer is overwritten.
    if (h->rasterinfo.bandids != nullptr) {
        safe_free(h->rasterinfo.bandids[0].Value);
        h->rasterinfo.bandids[0].Value = strsave("Band one");
    }
    // The header must name exactly the path that the stream below writes, so its data file is set
    // explicitly before the header is saved.
    safe_free(h->DataFile);
    h->DataFile = strsave(data.c_str());
    EXPECT_EQ(ep_dshdr(h, header.c_str()), 0);
    ef_dshdr(h);
    std::ofstream out(data, std::ios::binary);
    const int size = celltypesize(type);
    // The loop order makes the file interleaved by line: each line holds all of its bands in turn,
    // each as a run of cells.
    for (int y = 0; y < lines; ++y)
        for (int b = 0; b < bands; ++b)
            for (int x = 0; x < cells; ++x) {
                char cell[8] = {};
                cell[0] = static_cast<char>(x + 10 * y + 100 * b);
                out.write(cell, size);
            }
    return header;
}

// Passed through the driver's opaque argument: result is set by the test and returned by the
// callback, while the other fields record what the callback was given.
struct Seen {
    int calls = 0;
    int result = 0;
    std::string out_path;
    int64_t cells = 0, lines = 0;
};

int copy_doubled(void *arg, DatasetHeader *in, DatasetHeader *out, void *in_data, void *out_data,
                 const char *out_path) {
    auto &seen = *static_cast<Seen *>(arg);
    ++seen.calls;
    seen.out_path = out_path;
    seen.cells = in->rasterinfo.NrOfCellsPerLine;
    seen.lines = in->rasterinfo.NrOfLines;
    // The count comes from the output's bands, while the modulo below wraps the index into the
    // single input band, so every output band repeats it. For 4 x 3 cells and 3 bands, output byte
    // 12 reads input byte 0 again. Both buffers are treated as bytes, whatever the cell type.
    const int64_t n = seen.cells * seen.lines * out->rasterinfo.NrOfBands;
    for (int64_t i = 0; i < n; ++i)
        static_cast<uint8_t *>(out_data)[i] = static_cast<uint8_t>(
            2 * static_cast<uint8_t *>(in_data)[i % (seen.cells * seen.lines)]);
    return seen.result;
}

class DiskToDisk : public ::testing::Test {
  protected:
    TempDir dir;
    // The driver refuses to run without this variable, so each test of the fixture starts with it
    // set.
    kestrum_test::EnvGuard dsdir{"KSMDSDIR", "/tmp"};
};

TEST_F(DiskToDisk, WritesTheOutputsOwnDataFileAndReportsTheEnd) {
    const std::string in = write_bytes_dataset(dir.file("in.kss"), 4, 3, 1);
    const std::string out = dir.file("out.kss");
    Seen seen;
    int rc = -1;
    const std::string stdout_text = kestrum_test::capture_library_output([&] {
        // The 0 for the output type leaves the choice to the driver, and the header read back
        // below must then have the input's type. The 3 is the number of output bands.
        rc = radar_disk_to_disk(copy_doubled, &seen, in.c_str(), CellType_Unsigned8BitInteger,
                                out.c_str(), 0, 3);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.out_path, out);
    EXPECT_NE(stdout_text.find("Opened input dataset: " + in), std::string::npos);
    EXPECT_NE(stdout_text.find("Done_Token"), std::string::npos);
    EXPECT_NE(stdout_text.find("COMPLETE: 100"), std::string::npos);
    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, out.c_str()), 0);
    EXPECT_STREQ(h->DataFile, dir.file("out").c_str());
    EXPECT_EQ(h->rasterinfo.CellType, CellType_Unsigned8BitInteger);
    // This has to stop the test on a mismatch, because the loop below indexes three band names.
    // The input's only name is expected on all of them.
    ASSERT_EQ(h->rasterinfo.NrOfBands, 3);
    for (int b = 0; b < 3; ++b)
        EXPECT_STREQ(h->rasterinfo.bandids[b].Value, "Band one") << b;
    ef_dshdr(h);
    // 4 cells x 3 lines x 3 bands of one byte make 36. Byte 5 is the input's 11 doubled, and the
    // input file must keep its 12 bytes and its 11.
    EXPECT_EQ(kestrum_test::read_file(dir.file("out")).size(), 36u);
    EXPECT_EQ(static_cast<uint8_t>(kestrum_test::read_file(dir.file("out"))[5]), 2 * 11);
    EXPECT_EQ(kestrum_test::read_file(dir.file("in")).size(), 12u);
    EXPECT_EQ(static_cast<uint8_t>(kestrum_test::read_file(dir.file("in"))[5]), 11);
}

TEST_F(DiskToDisk, ReturnsTheFunctionsFailureWithoutTheEndToken) {
    const std::string in = write_bytes_dataset(dir.file("in.kss"), 4, 3, 1);
    Seen seen;
    // An arbitrary nonzero value that must come back unchanged as the driver's own result.
    seen.result = 7;
    int rc = -1;
    const std::string stdout_text = kestrum_test::capture_library_output([&] {
        // An input type of 0 accepts the byte dataset as it is; a nonzero type has to match, as
        // the refusals below show.
        rc = radar_disk_to_disk(copy_doubled, &seen, in.c_str(), 0, dir.file("out.kss").c_str(),
                                CellType_IEEE4ByteReal, 1);
    });
    EXPECT_EQ(rc, 7);
    EXPECT_EQ(stdout_text.find("Done_Token"), std::string::npos);
}

TEST_F(DiskToDisk, RefusalsAndTheirMessages) {
    const std::string one = write_bytes_dataset(dir.file("one.kss"), 4, 3, 1);
    const std::string two = write_bytes_dataset(dir.file("two.kss"), 4, 3, 2);
    // A directory occupying the output header's path makes writing that header fail.
    std::filesystem::create_directory(dir.file("taken.kss"));
    kestrum_test::write_file(dir.file("garbage.kss"), "no header here");
    // A header whose size in bytes lies past 64 bits (wrapping to about 8 GB), over 4 bytes.
    DatasetHeader *h = nullptr;
    // (2^31 - 1) x (2^30 + 1) cells of 8 bytes come to 2^64 + 8589934584 bytes, so a 64-bit
    // product would keep only 8589934584.
    ASSERT_EQ(df_raster_dshdr(&h, dir.file("huge").c_str(), 2147483647, 1073741825, 1,
                              CellType_IEEE8ByteReal),
              0);
    ASSERT_EQ(ep_dshdr(h, dir.file("huge.kss").c_str()), 0);
    ef_dshdr(h);
    kestrum_test::write_file(dir.file("huge"), "tiny");
    const struct {
        std::string input;
        int32_t type;
        std::string output;
        // A value of -1 stands for any nonzero result; other values must match exactly.
        int rc;
        std::string message;
    } cases[] = {
        {two, 0, dir.file("a.kss"), 47, "The input dataset must only have a single band\n"},
        {one, CellType_IEEE4ByteReal, dir.file("a.kss"), 1,
         "Input dataset is wrong type (UINT8) should be (IEEE4)\n"},
        {dir.file("none.kss"), 0, dir.file("a.kss"), -1, "Invalid input file specification: "},
        {dir.file("garbage.kss"), 0, dir.file("a.kss"), -1, "Problem opening input dataset: "},
        {one, 0, dir.file("taken.kss"), -1, "Error creatingcreate output dataset header file:'"},
        {dir.file("huge.kss"), 0, dir.file("a.kss"), 1,
         "Input dataset header is invalid. Data file is too small for specified HeaderOffset, "
         "NrOfLines, NrOfCellsPerLine and NumberOfBands\n"},
    };
    for (const auto &c : cases) {
        Seen seen;
        int rc = 0;
        const std::string errors = kestrum_test::capture_library_errors([&] {
            rc = radar_disk_to_disk(copy_doubled, &seen, c.input.c_str(), c.type, c.output.c_str(),
                                    0, 1);
        });
        if (c.rc >= 0)
            EXPECT_EQ(rc, c.rc) << c.message;
        else
            EXPECT_NE(rc, 0) << c.message;
        // A substring search, because some messages go on with a path after the expected text.
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        // Every refusal must come before the callback is run.
        EXPECT_EQ(seen.calls, 0);
    }
    // The failed header write left no data file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("taken")));
    // The other refusals name a.kss as output, so none of them may have created its data file
    // either.
    EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
    // Overrides the fixture's setting for the rest of this test. The callback's argument can be
    // null below because the refusal comes first; copy_doubled would dereference it.
    kestrum_test::EnvGuard unset("KSMDSDIR", nullptr);
    int rc = 0;
    const std::string errors = kestrum_test::capture_library_errors([&] {
        rc = radar_disk_to_disk(copy_doubled, nullptr, one.c_str(), 0, dir.file("b.kss").c_str(), 0,
                                1);
    });
    EXPECT_EQ(rc, 1);
    EXPECT_NE(errors.find("The enviroment variable KSMDSDIR must be set\n"), std::string::npos);
}

TEST(RadarRemoveDataset, RemovesTheHeadersOwnDataFile) {
    TempDir dir;
    const std::string h = write_bytes_dataset(dir.file("a.kss"), 2, 2, 1,
                                              CellType_Unsigned8BitInteger, "elsewhere.raw");
    // A decoy with the name that dropping the extension would give. It must survive, since a
    // readable header decides which file is deleted.
    kestrum_test::write_file(dir.file("a"), "unrelated");
    EXPECT_EQ(radar_remove_dataset(h.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.kss")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere.raw")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("a")));
    // A header naming a data file outside its own directory deletes nothing.
    std::filesystem::create_directory(dir.file("away"));
    const std::string d = write_bytes_dataset(dir.file("d.kss"), 2, 2, 1,
                                              CellType_Unsigned8BitInteger, "away/victim");
    // The refusal has to precede both deletions: the header stays as well as the data file it
    // names.
    EXPECT_NE(radar_remove_dataset(d.c_str()), 0);
    EXPECT_NE(std::string(KSS_error_text()).find("is not in the directory of the header"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("away/victim")));
    EXPECT_TRUE(std::filesystem::exists(d));
    // A header that does not read: the name without its extension is the data file.
    kestrum_test::write_file(dir.file("b.kss"), "not a header");
    kestrum_test::write_file(dir.file("b"), "data");
    EXPECT_EQ(radar_remove_dataset(dir.file("b.kss").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("b")));
    // Neither c.kss nor c exists, so there is nothing to remove and the error text must name the
    // header path.
    EXPECT_NE(radar_remove_dataset(dir.file("c.kss").c_str()), 0);
    EXPECT_NE(std::string(KSS_error_text())
                  .find("Problem removing dataset header or data file: " + dir.file("c.kss")),
              std::string::npos);
    // The decoy written at the start is still there, which gives the readable case; c was never
    // created.
    EXPECT_TRUE(radar_file_readable(dir.file("a").c_str()));
    EXPECT_FALSE(radar_file_readable(dir.file("c").c_str()));
}

} // namespace
