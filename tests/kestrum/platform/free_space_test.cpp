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
        kestrum_test::write_file(image, std::string("KTAPE01\n") + tape_record("alpha") +
                                            tape_record("bravo!") + tape_record("") +
                                            tape_record("charlie") + tape_record(""));
        kestrum_test::write_file(dir_.file("config/LDS_DEVS.CNF"),
                                 "# test devices\nTapeImg0 " + image + "\n");
        home_.emplace("KESTRUM", dir_.path().c_str());
    }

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

TEST(DescriptorIo, DiskSpaceAndDrives) {
    kestrum_test::TempDir dir;
    std::string file = dir.file("f");
    kestrum_test::write_file(file, std::string(5000, 'q'));
    uint64_t free_blocks = 0, block = 0;
    EXPECT_EQ(ksm_statfs(file.c_str(), &free_blocks, &block), 0);
    EXPECT_GT(block, 0u);
    EXPECT_EQ(KSS_filesize_in_blocks(file.c_str()), (5000 + block - 1) / block);
    EXPECT_EQ(KSS_filesize_in_blocks(dir.file("none").c_str()), 0u);
    EXPECT_EQ(ksm_statfs("/no/such/dir/f", &free_blocks, &block), 51);

    struct Case {
        const char *path, *drive;
    } cases[] = {
        {"//server/share/dir/file", "//server/share/"},
        {"//server/share", "//server/share/"},
        {"//server", "//server/"},
        {"/", "/"},
    };
    for (const Case &c : cases) {
        char *d = get_drive_string(c.path);
        EXPECT_STREQ(d, c.drive) << c.path;
        safe_free(d);
    }
    char *d = get_drive_string(file.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(file.rfind(d, 0), 0u) << d; // a mount point above the file
    safe_free(d);
}

} // namespace
