/*
 * Checks disk space figures, file sizes in blocks and the drive part of a path, using a 5000-byte
 * temporary file for real values and fixed strings for the network-style paths.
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
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(DescriptorIo, DiskSpaceAndDrives) {
    kestrum_test::TempDir dir;
    std::string file = dir.file("f");
    kestrum_test::write_file(file, std::string(5000, 'q'));
    uint64_t free_blocks = 0, block = 0;
    EXPECT_EQ(ksm_statfs(file.c_str(), &free_blocks, &block), 0);
    EXPECT_GT(block, 0u);
    // Sizes round up to whole blocks: 5000 bytes in blocks of 4096 make 2. A missing file counts
    // as 0 blocks, so 0 alone does not tell it from an empty one.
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
    // After a leading "//" at most two names are kept, and the result ends in a slash even where
    // the path has none.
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
