// The disk-space check before a dataset is written, and the buffer-description record.

#include "kestrum/engine/bufferinfo.h"
#include "kestrum/engine/disk_space.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/statvfs.h>

namespace {

using kestrum_test::TempDir;

TEST(DiskSpace, FitsWithinFreeAndReplacedBlocks) {
    TempDir tmp;
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(tmp.path().c_str(), &vfs), 0);
    const double free_bytes = double(vfs.f_bavail) * double(vfs.f_frsize);
    std::string name = tmp.file("d.kss");
    DatasetHeader h{};
    h.Name = name.data();
    h.rasterinfo.NrOfBands = 3;
    h.rasterinfo.CellSize = 1;
    h.rasterinfo.NrOfLines = 100;
    h.rasterinfo.NrOfCellsPerLine = 100;
    char *message = reinterpret_cast<char *>(1);
    EXPECT_TRUE(enough_diskspace_for_dataset(&h, &message));
    EXPECT_EQ(message, nullptr);
    // Far more than the disk holds: 2^31 lines of 2^31 cells of 8 bytes, 4 bands.
    h.rasterinfo.NrOfBands = 4;
    h.rasterinfo.CellSize = 8;
    h.rasterinfo.NrOfLines = h.rasterinfo.NrOfCellsPerLine = 0x7FFFFFFF;
    ASSERT_LT(free_bytes, 1.4e20);
    EXPECT_FALSE(enough_diskspace_for_dataset(&h, &message));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message).rfind("Not enough disk space (", 0), 0u) << message;
    EXPECT_NE(std::string(message).find(" blocks needed, "), std::string::npos) << message;
    safe_free(message);
    // A file system that cannot be asked gives the library's error text.
    std::string nowhere = "/nonexistent-dir-for-test/x/d.kss";
    h.Name = nowhere.data();
    EXPECT_FALSE(enough_diskspace_for_dataset(&h, &message));
    ASSERT_NE(message, nullptr);
    EXPECT_NE(std::string(message).find("statfs"), std::string::npos) << message;
    safe_free(message);
}

TEST(BufferInfo, DefaultsAndSharedCells) {
    bufferinfo *a = nullptr, *b = nullptr;
    ea_bufferinfo(&a);
    ea_bufferinfo(&b);
    ASSERT_NE(a->cells, nullptr);
    EXPECT_EQ(a->cells->first, 1);
    EXPECT_EQ(a->cells->second, 0);
    EXPECT_EQ(a->word_a, 8);
    EXPECT_EQ(a->word_b, 1);
    EXPECT_EQ(a->word_c, 1);
    EXPECT_TRUE(ksm_thread_equal(&a->thread, &_null_thread_id));
    a->words[15] = 0xBEEF;
    a->word_a = 3;
    cp_bufferinfo(b, a);
    EXPECT_EQ(b->cells, a->cells);
    EXPECT_NE(b->words, a->words);
    EXPECT_EQ(b->words[15], 0xBEEF);
    EXPECT_EQ(b->word_a, 3);
    // Either may go first; the cells live until the last (sanitizers check both ways).
    ef_bufferinfo(a);
    EXPECT_EQ(b->cells->first, 1);
    ef_bufferinfo(b);
}

} // namespace
