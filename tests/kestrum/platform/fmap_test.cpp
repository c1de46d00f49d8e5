/*
 * Maps files of known content into memory and compares the bytes seen through a view with the same
 * range of that content. An FMAP_FD and an error pointer go from call to call: mapping fills the
 * descriptor, a remap takes the current view and returns the next, and unmapping sets the
 * descriptor back to -1. Error texts belong to the caller, so take() copies and frees them. The
 * last two tests check the estimate of the largest mapping, one of them with a file path built to
 * mislead a reader of /proc/self/maps.
 */
#include "kestrum/platform/fmap.h"
#include "kestrum/platform/memory.h"
#include "test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;

// The error text, freed; "" when none was set.
std::string take(char *&error) {
    std::string s = error ? error : "";
    safe_free(error);
    // The caller's pointer is passed on to later calls, so it must not keep the freed address; a
    // second take() then gives "".
    error = nullptr;
    return s;
}

// Bytes that depend on their position, so that a view from a wrong offset compares unequal. The i
// / 251 term shifts the letters by one every 251 bytes; without it the text would repeat every 26.
// Index 1 gives 'h' (7), index 251 gives 'q' (1758 % 26 = 16).
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

TEST(Fmap, ReadsAFileFromAnOffset) {
    TempDir dir;
    const uint32_t page = ksm_getpagesize();
    ASSERT_GE(page, 4096u);
    std::string content = pattern(3 * page + 100);
    write_file(dir.file("data.raw"), content);

    FMAP_FD fd = INVALID_FMAP_FD;
    char *error = nullptr;
    // With 4096-byte pages the file has 12388 bytes and the view covers 8192 to 12388, so it ends
    // exactly with the file, on a partly filled page.
    auto *view = static_cast<const char *>(
        ksm_fmap(dir.file("data.raw").c_str(), "rn", page + 100, 2 * page, &fd, &error));
    ASSERT_NE(view, nullptr) << take(error);
    EXPECT_GE(fd.file, 3);
    EXPECT_EQ(std::string(view, page + 100), content.substr(2 * page));
    EXPECT_EQ(ksm_funmap(const_cast<char *>(view), page + 100, &fd, 0, &error), 1);
    EXPECT_EQ(fd.file, -1);
    EXPECT_EQ(fd.mapping, -1);
}

TEST(Fmap, CreatesAndWritesThrough) {
    TempDir dir;
    std::string path = dir.file("new.raw");
    write_file(path, "old contents that must go");
    FMAP_FD fd = INVALID_FMAP_FD;
    char *error = nullptr;
    auto *view = static_cast<char *>(ksm_fmap(path.c_str(), "wcn", 10000, 0, &fd, &error));
    ASSERT_NE(view, nullptr) << take(error);
    EXPECT_EQ(view[0], '\0'); // a new, empty file
    // The last ten bytes of the mapping; reading them back from the file shows that the whole
    // 10000 bytes were given to it, not just the old 25 or so.
    memcpy(view + 9990, "0123456789", 10);
    ASSERT_EQ(ksm_funmap(view, 10000, &fd, 0, &error), 1) << take(error);
    std::string written = read_file(path);
    ASSERT_EQ(written.size(), 10000u);
    EXPECT_EQ(written.substr(9990), "0123456789");

    // "u" keeps an existing file as it is.
    view = static_cast<char *>(ksm_fmap(path.c_str(), "xu", 10000, 0, &fd, &error));
    ASSERT_NE(view, nullptr) << take(error);
    EXPECT_EQ(std::string(view + 9990, 10), "0123456789");
    ASSERT_EQ(ksm_funmap(view, 10000, &fd, 0, &error), 1);
}

TEST(Fmap, FailuresGiveTheirTextsAndCloseWhatTheyOpened) {
    TempDir dir;
    write_file(dir.file("short.raw"), std::string(100, 'x'));
    const uint32_t page = ksm_getpagesize();
    write_file(dir.file("page.raw"), std::string(page, 'x'));
    // A directory without write permission, for the two attempts to create a file in it further
    // down.
    mkdir(dir.file("ro").c_str(), 0500);
    struct Case {
        std::string path;
        const char *mode;
        uint32_t size, offset;
        std::string prefix;
    } cases[] = {
        {dir.file("short.raw"), "r", 200, 0,
         "ksm_fmap() failed - File is too short to map 200 bytes on " + dir.file("short.raw")},
        // The view may not reach past the end of the file either.
        {dir.file("page.raw"), "r", 100, page,
         "ksm_fmap() failed - File is too short to map 100 bytes on " + dir.file("page.raw")},
        {dir.file("missing.raw"), "r", 10, 0,
         "ksm_fmap() failed - Cannot open " + dir.file("missing.raw")},
        {dir.path(), "r", 10, 0, "ksm_fmap() failed - directory name given - " + dir.path()},
        {dir.file("short.raw"), "r", 50, 17,
         "Could Not Map file " + dir.file("short.raw") +
             ": Your system is running low on Virtual Memory.  Please close down any other "
             "applications you have running, or close any other Kestrum image windows. To avoid "
             "this problem please increase your system swap space size."},
    };
    // Only the start of each text is compared, as the system's own error follows it. The last case
    // asks for bytes 17 to 67 of 100, so its length is fine; it fails because mmap takes only
    // offsets that are multiples of the page size.
    for (const Case &c : cases) {
        FMAP_FD fd = INVALID_FMAP_FD;
        char *error = nullptr;
        EXPECT_EQ(ksm_fmap(c.path.c_str(), c.mode, c.size, c.offset, &fd, &error), nullptr);
        std::string text = take(error);
        EXPECT_EQ(text.substr(0, c.prefix.size()), c.prefix);
        EXPECT_NE(text.find("system error"), std::string::npos) << text;
        EXPECT_EQ(fd.file, -1) << c.prefix;
    }
    // Root is not held back by permission bits, so for root these calls would not fail as
    // expected.
    if (geteuid() != 0) {
        FMAP_FD fd = INVALID_FMAP_FD;
        char *error = nullptr;
        EXPECT_EQ(ksm_fmap(dir.file("ro/new.raw").c_str(), "wc", 10, 0, &fd, &error), nullptr);
        std::string expect =
            "ksm_fmap() failed - no write permission on file " + dir.file("ro/new.raw");
        EXPECT_EQ(take(error).substr(0, expect.size()), expect);
        // "x" skips the check and then fails to create the file.
        EXPECT_EQ(ksm_fmap(dir.file("ro/new.raw").c_str(), "xc", 10, 0, &fd, &error), nullptr);
        // The 30 characters end inside "Cannot open", enough to tell this text from the "no write
        // permission" one.
        EXPECT_EQ(take(error).substr(0, 30), "ksm_fmap() failed - Cannot ope");
    }
    chmod(dir.file("ro").c_str(), 0700);
}

TEST(Fmap, RemapAlignsTheOffsetAndStopsAtTheEnd) {
    TempDir dir;
    const uint32_t page = ksm_getpagesize();
    std::string content = pattern(100000);
    std::string path = dir.file("big.raw");
    write_file(path, content);

    FMAP_FD fd = INVALID_FMAP_FD;
    char *error = nullptr;
    void *view = ksm_fmap(path.c_str(), "r", 1000, 0, &fd, &error);
    ASSERT_NE(view, nullptr) << take(error);

    // Nonzero start values show that the call really writes low and high, the two halves of the
    // offset it used.
    uint32_t low = 1, high = 1, size = 0;
    auto *moved = static_cast<const char *>(
        ksm_remap(view, &fd, path.c_str(), "r", 70000, 0, 8192, 0, &low, &high, &size, &error));
    ASSERT_NE(moved, nullptr) << take(error);
    // The offset is rounded down to a page: with 4096-byte pages 70000 becomes 69632. The view
    // therefore starts up to a page before the byte asked for, and callers must use low to find
    // it.
    EXPECT_EQ(low, 70000 - 70000 % page);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(size, 8192u);
    EXPECT_EQ(std::string(moved, size), content.substr(low, size));

    // Near the end the size is cut so that the view ends with the file.
    moved = static_cast<const char *>(ksm_remap(const_cast<char *>(moved), &fd, path.c_str(), "r",
                                                99990, 0, 65536, 0, &low, &high, &size, &error));
    ASSERT_NE(moved, nullptr) << take(error);
    EXPECT_EQ(low, 99990 - 99990 % page);
    // With 4096-byte pages low is 98304, so 1696 bytes remain of the 65536 asked for.
    EXPECT_EQ(size, 100000 - low);
    EXPECT_EQ(std::string(moved, size), content.substr(low));

    // An offset below one page maps from 0.
    moved = static_cast<const char *>(ksm_remap(const_cast<char *>(moved), &fd, path.c_str(), "r",
                                                page - 1, 0, 10, 0, &low, &high, &size, &error));
    ASSERT_NE(moved, nullptr) << take(error);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(std::string(moved, 10), content.substr(0, 10));
    // Each remap took over the view before it, so only the last one is unmapped, with the size
    // that the remap reported rather than the 10 requested.
    EXPECT_EQ(ksm_funmap(const_cast<char *>(moved), size, &fd, 0, &error), 1);

    // Past the end of the file nothing is left to map.
    fd = INVALID_FMAP_FD;
    // A null view means there is no earlier mapping to give up; the offset 200000 lies beyond the
    // 100000 bytes of the file.
    EXPECT_EQ(
        ksm_remap(nullptr, &fd, path.c_str(), "r", 200000, 0, 10, 0, &low, &high, &size, &error),
        nullptr);
    EXPECT_EQ(take(error).substr(0, 19), "Could Not Map file ");
    EXPECT_EQ(ksm_funmap(nullptr, 0, &fd, 0, &error), 1);
}

TEST(Fmap, LargestMappingWorthTrying) {
    uint32_t size = ksm_calculate_mmmap_size();
    EXPECT_GT(size, 0u);
    // 2 GiB less 4096 bytes, the highest multiple of a 4096-byte page that a signed 32-bit size
    // can hold.
    EXPECT_LE(size, 0x7FFFF000u);
    EXPECT_EQ(size % ksm_getpagesize(), 0u);
    EXPECT_EQ(NULL_FMAP_FD.file, 0);
    EXPECT_EQ(INVALID_FMAP_FD.mapping, -1);
}

// The estimate reads /proc/self/maps in pieces; a mapped file whose path looks like an address
// range where a piece starts must not count as memory in use.
TEST(Fmap, LargestMappingIsNotFooledByPathText) {
    TempDir dir;
    const uint32_t page = ksm_getpagesize();
    std::string first = dir.file("f");
    write_file(first, std::string(page, 'x'));
    FMAP_FD fd = INVALID_FMAP_FD;
    char *error = nullptr;
    void *view = ksm_fmap(first.c_str(), "r", page, 0, &fd, &error);
    ASSERT_NE(view, nullptr) << take(error);

    // Where the path starts in its line; a rename shows in the line at the same column.
    std::string maps = read_file("/proc/self/maps");
    size_t at = maps.find(first + "\n");
    ASSERT_NE(at, std::string::npos);
    size_t line = maps.rfind('\n', at);
    // A path on the very first line has no newline before it, and its column is counted from the
    // start of the text.
    size_t column = at - (line == std::string::npos ? 0 : line + 1);
    // Pieces are 511 characters: the text "0-7fffffffffff" is put at the start of the second.
    ASSERT_LT(column + dir.path().size(), 500u);
    size_t before = 511 - column - dir.path().size() - 1; // characters left for the names
    std::string moved = dir.path();
    // One file name may not hold all the characters (the usual limit is 255), so directories of
    // 151 characters, slash included, use them up until 50 to 200 remain. With column 73 and a
    // 20-character directory, 417 falls to 266 and then 115.
    for (; before > 200; before -= 151) {
        moved += "/" + std::string(150, 'd');
        ASSERT_EQ(mkdir(moved.c_str(), 0700), 0);
    }
    moved += "/" + std::string(before, 'n') + "0-7fffffffffff";
    ASSERT_EQ(rename(first.c_str(), moved.c_str()), 0);
    maps = read_file("/proc/self/maps");
    at = maps.find(moved + "\n");
    ASSERT_NE(at, std::string::npos);
    line = maps.rfind('\n', at);
    // Checks the layout itself, since with the text at any other column the estimate below would
    // prove nothing.
    ASSERT_EQ(maps.substr(line + 1 + 511, 14), "0-7fffffffffff");

    // The file must still be mapped here, or its line would be gone from the maps. Taken as a
    // range, the text would cover everything from 0 to 0x7fffffffffff.
    EXPECT_GT(ksm_calculate_mmmap_size(), 0u);
    EXPECT_EQ(ksm_funmap(view, page, &fd, 0, &error), 1);
}

} // namespace
