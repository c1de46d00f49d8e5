/*
 * Runs the generic file calls on a tape image, on a regular file and on things they refuse to
 * open. The TapeImage fixture writes the image and a configuration that names it, then points
 * KESTRUM there, so a test opens the tape by device name and reads it through next_block(). Calls
 * return 0 or an error number, and KSS_error_text() holds the text of the latest failure, so it is
 * looked at right after the call concerned. The remaining tests cover the tape error names and the
 * library's own buffers.
 */
#include "kestrum/platform/error.h"
#include "kestrum/platform/file_io.h"
#include "kestrum/platform/free_space.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/tape_binding.h"

#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::tape_record;

// A tape image with two files, named "TapeImg0" in a configuration of its own.
class TapeImage : public testing::Test {
  protected:
    void SetUp() override {
        mkdir(dir_.file("config").c_str(), 0700);
        std::string image = dir_.file("two_files.ktape");
        // An empty record stands for a file mark, so the first file holds "alpha" and "bravo!",
        // the second only "charlie", and nothing follows the second mark.
        kestrum_test::write_file(image, std::string("KTAPE01\n") + tape_record("alpha") +
                                            tape_record("bravo!") + tape_record("") +
                                            tape_record("charlie") + tape_record(""));
        kestrum_test::write_file(dir_.file("config/LDS_DEVS.CNF"),
                                 "# test devices\nTapeImg0 \"" + image + "\"\n");
        // The guard needs the path of the finished configuration, hence the optional that is
        // filled only here.
        home_.emplace("KESTRUM", dir_.path().c_str());
    }

    // Folds the three outcomes of a read into one string to compare: "error N" for a failure,
    // "<mark>" for a successful read of zero bytes, otherwise the block itself. The default of 64
    // bytes is larger than any record in the image.
    std::string next_block(ksm_generic_file *h, int size = 64) {
        std::vector<char> buf(static_cast<size_t>(size));
        int count = -2;
        int rc = ksm_generic_read(h, buf.data(), size, &count);
        if (rc != 0)
            return "error " + std::to_string(rc);
        return count == 0 ? "<mark>" : std::string(buf.data(), static_cast<size_t>(count));
    }

    kestrum_test::TempDir dir_;
    std::optional<kestrum_test::EnvGuard> home_;
};

TEST_F(TapeImage, ReadsBlockByBlockAndPositions) {
    ksm_generic_file *h = nullptr;
    // The configuration spells it "TapeImg0"; device names match without regard to case.
    ASSERT_EQ(ksm_generic_open(&h, "tapeimg0"), 0) << KSS_error_text();
    EXPECT_EQ(h->kind, KSM_FILEMODE_DEVICE);
    EXPECT_EQ(h->laguna, 1);
    EXPECT_EQ(next_block(h), "alpha");
    EXPECT_EQ(next_block(h), "bravo!");
    EXPECT_EQ(next_block(h), "<mark>");
    EXPECT_EQ(next_block(h), "charlie");
    EXPECT_EQ(next_block(h), "<mark>");
    EXPECT_EQ(next_block(h), "error 157");
    EXPECT_EQ(std::string(KSS_error_text())
                  .rfind("Laguna TAPEDEV subsystem error:\n  tape_ReadBlock failed, error 4 "
                         "(TAPEDEV_ERR_BLANK_TAPE):\n  ",
                         0),
              0u)
        << KSS_error_text();

    EXPECT_EQ(ksm_generic_rewind(h), 0);
    // Skipping one file mark passes "alpha" and "bravo!" and stops at the start of the second
    // file.
    EXPECT_EQ(ksm_generic_fsf(h, 1), 0);
    EXPECT_EQ(next_block(h), "charlie");
    // Back to the start of the current file, the second.
    EXPECT_EQ(ksm_generic_seek_to_BOF(h), 0);
    EXPECT_EQ(next_block(h), "charlie");
    // In the first file the beginning of the tape is the beginning of the file.
    EXPECT_EQ(ksm_generic_rewind(h), 0);
    EXPECT_EQ(next_block(h), "alpha");
    EXPECT_EQ(ksm_generic_seek_to_BOF(h), 0);
    EXPECT_EQ(next_block(h), "alpha");
    // The image has two marks in all, so five cannot be skipped. The rewind that follows gives the
    // next read a known position.
    EXPECT_EQ(ksm_generic_fsf(h, 5), 162);
    EXPECT_EQ(ksm_generic_rewind(h), 0);
    // The 5 bytes of "alpha" do not fit into 3. The return value is 157 as at the end of the data,
    // so only the text tells the two apart.
    EXPECT_EQ(next_block(h, 3), "error 157");
    EXPECT_NE(std::string(KSS_error_text()).find("error 10 (TAPEDEV_ERR_BLOCK_OVERRUN)"),
              std::string::npos);
    EXPECT_EQ(ksm_generic_lseek(h, 0, SEEK_SET, nullptr), 151);
    EXPECT_EQ(ksm_generic_close(h), 0);

    EXPECT_EQ(ksm_generic_open_rewind_and_close("TAPEIMG0"), 0);
    EXPECT_EQ(ksm_generic_open_fsf_and_close("TAPEIMG0", 2), 0);
    EXPECT_EQ(ksm_generic_open_fsf_and_close("TAPEIMG0", 3), 162);
    int mode = -1;
    EXPECT_EQ(ksm_generic_filemode("TapeImg0", &mode), 0);
    EXPECT_EQ(mode, KSM_FILEMODE_DEVICE);
}

TEST_F(TapeImage, ReadvStopsAtFileMark) {
    ksm_generic_file *h = nullptr;
    ASSERT_EQ(ksm_generic_open(&h, "TapeImg0"), 0);
    char a[16], b[16], c[16];
    ksm_iovec v[] = {{a, 16}, {b, 16}, {c, 16}};
    int total = -1;
    // Each buffer takes one block, even though "bravo!" would still fit behind "alpha" in the
    // first. The mark met by the third buffer ends the call without an error, and the total is 5 +
    // 6 = 11.
    EXPECT_EQ(ksm_generic_readv(h, v, 3, &total), 0);
    EXPECT_EQ(total, 11);
    EXPECT_EQ(std::string(b, 6), "bravo!");
    ksm_generic_close(h);
    EXPECT_EQ(ksm_generic_readv(nullptr, v, 3, &total), 4);
}

TEST(TapeErrors, NamesAndTexts) {
    struct Case {
        int error;
        const char *name, *text;
    } cases[] = {
        {0, "TAPEDEV_ERR_NONE", "No error - operation was successful"},
        {4, "TAPEDEV_ERR_BLANK_TAPE", "End of valid data"},
        {8, "TAPEDEV_ERR_UNEXPECTED_FMK",
         "Encountered filemark during read or block space operation"},
        {14, "TAPEDEV_ERR_ALREADY_OPEN", "Unable to open device (already in use)"},
        {16, "TAPEDEV_ERR_INTERFACE",
         "DLL problem - check configuration file and make sure all necessary DLLs are available "
         "on your system"},
        {17, "Unknown TAPEDEV error", "Unknown TAPEDEV error"},
        {-1, "Unknown TAPEDEV error", "Unknown TAPEDEV error"},
    };
    // Numbers outside the table, here 17 and -1, give the same fallback for name and text instead
    // of a null pointer.
    for (const Case &c : cases) {
        EXPECT_STREQ(ksm_laguna_error_name(c.error), c.name);
        EXPECT_STREQ(ksm_laguna_error_text(c.error), c.text);
    }
    EXPECT_EQ(ksm_close_laguna_subsystem(nullptr), 12);
    EXPECT_STREQ(KSS_error_text(), "Internal error: \"ksm_close_laguna_subsystem() called with "
                                   "NULL handle\"");
}

TEST(GenericFile, KindsAndRefusals) {
    kestrum_test::TempDir dir;
    ksm_generic_file *h = nullptr;
    EXPECT_EQ(ksm_generic_open(&h, dir.path().c_str()), 147);
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A blocking open of a FIFO for reading waits for a writer, and there is none here, so the
    // refusal has to come without one.
    EXPECT_EQ(ksm_generic_open(&h, fifo.c_str()), 148);
    EXPECT_EQ(ksm_generic_open(&h, dir.file("missing").c_str()), 158);
    EXPECT_EQ(ksm_generic_open(&h, nullptr), 9);
    int mode = -1;
    // Asking for the mode works for the very FIFO and directory that the open call refused.
    EXPECT_EQ(ksm_generic_filemode(fifo.c_str(), &mode), 0);
    EXPECT_EQ(mode, KSM_FILEMODE_PIPE);
    EXPECT_EQ(ksm_generic_filemode(dir.path().c_str(), &mode), 0);
    EXPECT_EQ(mode, KSM_FILEMODE_DIRECTORY);
    EXPECT_EQ(ksm_generic_filemode("/dev/null", &mode), 0);
    EXPECT_EQ(mode, KSM_FILEMODE_DEVICE);

    std::string file = dir.file("data");
    kestrum_test::write_file(file, "0123456789");
    ASSERT_EQ(ksm_generic_open(&h, file.c_str()), 0);
    EXPECT_EQ(h->kind, KSM_FILEMODE_REGULAR);
    char buf[4];
    int count = 0;
    EXPECT_EQ(ksm_generic_read(h, buf, 4, &count), 0);
    EXPECT_EQ(count, 4);
    int64_t pos = -1;
    EXPECT_EQ(ksm_generic_lseek(h, 8, SEEK_SET, &pos), 0);
    EXPECT_EQ(pos, 8);
    // Only two of the ten bytes are left after position 8. A short read is a success, and count,
    // not the buffer size, says how much of buf is valid.
    EXPECT_EQ(ksm_generic_read(h, buf, 4, &count), 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(count)), "89");
    EXPECT_EQ(ksm_generic_seek_to_BOF(h), 0);
    EXPECT_EQ(ksm_generic_read(h, buf, 1, &count), 0);
    EXPECT_EQ(buf[0], '0');
    // Going back to the beginning of the file works on a regular file, but rewinding and skipping
    // file marks are tape operations and each has its own error number.
    EXPECT_EQ(ksm_generic_rewind(h), 152);
    EXPECT_NE(std::string(KSS_error_text()).find("Cannot rewind non-tape device"),
              std::string::npos);
    EXPECT_EQ(ksm_generic_fsf(h, 1), 159);
    EXPECT_EQ(ksm_generic_close(h), 0);
}

TEST(GenericFile, Buffers) {
    void *a = nullptr, *b = nullptr;
    EXPECT_EQ(ksm_generic_alloc_buffer(nullptr, 100, &a), 0);
    EXPECT_EQ(ksm_generic_alloc_buffer(nullptr, 10, &b), 0);
    memset(a, 1, 100);
    // Taken while both buffers are allocated; the list is numbered from 1 with an address on each
    // line.
    std::string dump = kestrum_test::capture_library_output(ksm_generic_dump_buffers);
    EXPECT_EQ(dump.rfind("1 0x", 0), 0u) << dump;
    EXPECT_NE(dump.find("\n2 0x"), std::string::npos);
    ksm_generic_free_buffer(a);
    ksm_generic_free_buffer(a); // unknown now: nothing happens
    ksm_generic_free_buffer(b);

    // A negative size is refused, not turned into a huge allocation.
    void *c = &a;
    EXPECT_EQ(ksm_generic_alloc_buffer(nullptr, -1, &c), 12);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(ksm_generic_alloc_buffer(nullptr, 10, nullptr), 12);
}

} // namespace
