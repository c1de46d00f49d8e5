// The coverage layer's utility functions: path pieces, the pattern matcher, byte swapping,
// listings, removal without following links, file views and error recording.
#include "kestrum/arcinfo/aio.h"
#include "kestrum/platform/error.h"
#include "test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using kestrum_test::take;
using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

// Each row gives a path with the directory and last name expected from it. A bare name has the
// directory "./", a name right under the root has an empty one, and both slash styles split. A
// path that ends in a slash, or is empty, has no last name, so null is expected rather than "".
TEST(AioStrings, PathPiecesAndEdits) {
    struct Case {
        const char *path, *dirname, *basename;
    } cases[] = {
        {"roads", "./", "roads"}, {"/roads", "", "roads"}, {"C:/ws/roads", "C:/ws", "roads"},
        {"a\\b", "a", "b"},       {"ws/", "ws", nullptr},  {"", "./", nullptr}};
    for (const Case &k : cases) {
        EXPECT_EQ(take(aio_get_dirname(k.path)), std::string(k.dirname)) << k.path;
        EXPECT_EQ(take(aio_dir_basename(k.path)),
                  k.basename ? std::optional<std::string>(k.basename) : std::nullopt)
            << k.path;
    }
    // Writable arrays, because the function takes text it may cut. An all-blank string is the edge
    // case: trimming must stop at its start and leave "".
    char roads[] = "ROADS   ", blanks[] = "   ";
    EXPECT_STREQ(aio_truncate_string(roads), "ROADS");
    EXPECT_STREQ(aio_truncate_string(blanks), "");
    // Saving null yields an allocated empty string, so the appends below have something to grow.
    // Appending null changes nothing, which is why "ab" and "cd" end up adjacent.
    char *s = aio_strsave(nullptr);
    EXPECT_STREQ(s, "");
    aio_strsave_concat(&s, "ab");
    aio_strsave_concat(&s, nullptr);
    aio_strsave_concat(&s, "cd");
    EXPECT_STREQ(s, "abcd");
    // Takes the address of the pointer so it can be reset to null after the release, which keeps a
    // stale pointer from being used again.
    aio_safe_p_p_free(&s);
    EXPECT_EQ(s, nullptr);
    // A request for zero bytes must still return a block whose first byte can be read and is zero.
    auto *z = static_cast<unsigned char *>(aio_malloc_or_die(0));
    EXPECT_EQ(z[0], 0);
    aio_safe_free(z);
}

// Results are 1-based positions of the first match at or after start, with 0 for no match. Each #
// takes exactly one digit, so "arc12.nit" fails against four of them, and letters compare without
// regard to case. In "11a2" the pattern "!#" gives 3: ! refuses the digits at 1 and 2, then takes
// "a", and # takes "2". A start of 0, a start past the text and an empty pattern all give 0.
TEST(AioMatch, Patterns) {
    struct Case {
        const char *pattern, *text;
        int start, result;
    } cases[] = {{"arc####.nit", "arc0012.nit", 1, 1},
                 {"arc####.nit", "xarc0012.nit", 1, 2},
                 {"arc####.nit", "ARC0012.NIT", 1, 1},
                 {"arc####.nit", "arc12.nit", 1, 0},
                 {"arc###nit", "arc007nit", 1, 1},
                 {"!#?", "x1y", 1, 1},
                 {"!#", "11a2", 1, 3},
                 {"a", "a", 2, 0},
                 {"a", "a", 0, 0},
                 {"", "a", 1, 0}};
    for (const Case &k : cases)
        EXPECT_EQ(aio_match(k.pattern, k.text, k.start), k.result) << k.pattern << " " << k.text;
}

TEST(AioBytes, SwapAndOrder) {
    // The same four bytes go through two groupings. As one item of four bytes the whole run
    // reverses; as two items of two bytes each pair reverses in place, so 00 00 27 0A becomes 00
    // 00 0A 27.
    unsigned char a[4] = {0x00, 0x00, 0x27, 0x0A}, b[4] = {0x00, 0x00, 0x27, 0x0A};
    aio_swap_bytes(a, 1, 4);
    aio_swap_bytes(b, 2, 2);
    EXPECT_EQ(0, memcmp(a, "\x0a\x27\x00\x00", 4));
    EXPECT_EQ(0, memcmp(b, "\x00\x00\x0a\x27", 4));
    EXPECT_EQ(aio_byteorder(), 2);
}

TEST(AioFiles, ListingsAreSortedIgnoringCaseAndFiltered) {
    TempDir dir;
    for (const char *f : {"b.NIT", "A.nit", "c.dat", ".hidden.nit"})
        write_file(dir.file(f), "x");
    mkdir(dir.file("Zdir").c_str(), 0755);
    mkdir(dir.file("adir").c_str(), 0755);
    // Starts at -1 so that a count the call never writes cannot pass for a real one.
    int n = -1;
    // The filter ignores case, since "b.NIT" passes ".nit", and the names come back without their
    // extension. The dot file is left out although its ending fits.
    char **list = aio_get_directory_list(dir.path().c_str(), ".nit", &n, 0, 1);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(list[0], "A");
    EXPECT_STREQ(list[1], "b");
    EXPECT_EQ(list[2], nullptr);
    aio_free_string_array(list);
    // With these flags only directories are listed. Plain byte order would put "Zdir" before
    // "adir", so this pair shows that sorting ignores case.
    list = aio_get_directory_list(dir.path().c_str(), nullptr, &n, 1, 0);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(list[0], "adir");
    EXPECT_STREQ(list[1], "Zdir");
    aio_free_string_array(list);
    EXPECT_EQ(aio_get_directory_list(nullptr, nullptr, &n, 0, 0), nullptr);

    TempDir empty;
    list = aio_get_directory_list(empty.path().c_str(), nullptr, &n, 0, 0);
    EXPECT_EQ(n, 0);
    aio_free_string_array(list);
    EXPECT_EQ(aio_is_empty_directory(empty.path().c_str()), 1);
    // A dot file does not count as content, so the directory still reports empty.
    write_file(empty.file(".only"), "");
    EXPECT_EQ(aio_is_empty_directory(empty.path().c_str()), 1);
    EXPECT_EQ(aio_is_empty_directory(dir.path().c_str()), 0);
    EXPECT_EQ(aio_filesize_in_bytes(dir.file("c.dat").c_str()), 1);
    EXPECT_EQ(aio_filesize_in_bytes(dir.file("none").c_str()), -1);
    EXPECT_EQ(aio_isdirectory((dir.path() + "/adir/").c_str()), 1);
    EXPECT_EQ(aio_fileexists((dir.path() + "\\c.dat").c_str()), 1);
}

TEST(AioFiles, RemovalNeverFollowsLinks) {
    TempDir dir;
    const std::string outside = dir.file("outside");
    mkdir(outside.c_str(), 0755);
    write_file(outside + "/keep", "data");
    const std::string tree = dir.file("tree");
    mkdir(tree.c_str(), 0755);
    mkdir((tree + "/sub").c_str(), 0755);
    write_file(tree + "/sub/f", "x");
    // One link leads to a directory and the other, a level deeper, to a file. Following either
    // during removal could destroy "keep", whose contents are checked afterwards.
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/dirlink").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep").c_str(), (tree + "/sub/filelink").c_str()), 0);
    EXPECT_EQ(aio_rmrfdir(tree.c_str()), 0);
    EXPECT_FALSE(aio_fileexists(tree.c_str()));
    EXPECT_EQ(kestrum_test::read_file(outside + "/keep"), "data");
    // A link given as the path is removed itself.
    ASSERT_EQ(symlink(outside.c_str(), dir.file("toplink").c_str()), 0);
    EXPECT_EQ(aio_rmrfdir(dir.file("toplink").c_str()), 0);
    EXPECT_TRUE(aio_fileexists((outside + "/keep").c_str()));
    // The failure codes differ: 2 for a null path, 3 for a path that cannot be deleted, each with
    // its own recorded text.
    EXPECT_EQ(aio_rmrfdir(nullptr), 2);
    EXPECT_STREQ(KSS_error_text(), "Null file or device specification");
    EXPECT_EQ(aio_rmrfdir(dir.file("none").c_str()), 3);
    EXPECT_STREQ(KSS_error_text(), "Internal error: \"Cannot delete file\"");
}

TEST(AioFiles, ViewsAndFreeSpace) {
    TempDir dir;
    write_file(dir.file("f"), "0123456789");
    FMAP_FD h{-1, -1};
    char *message = nullptr;
    // Maps exactly the ten bytes the file holds, the largest view allowed. Unmapping needs the
    // same length and handle, returns 1 on success and puts the file descriptor back to -1, so the
    // handle can be used again below.
    void *v = aio_fmap(dir.file("f").c_str(), AIO_FMAP_READ, 10, 0, &h, &message);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(0, memcmp(v, "0123456789", 10));
    EXPECT_EQ(aio_funmap(v, 10, &h, 0, &message), 1);
    EXPECT_EQ(h.file, -1);
    EXPECT_EQ(aio_fmap(dir.file("f").c_str(), AIO_FMAP_READ, 11, 0, &h, &message), nullptr);
    ASSERT_NE(message, nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that tolerates further detail after it.
    EXPECT_EQ(
        std::string(message).rfind("aio_fmap() failed - File is too short to map 11 bytes", 0), 0u)
        << message;
    // The message is released and nulled before the next failing call stores a new one through the
    // same pointer.
    aio_safe_p_p_free(&message);
    EXPECT_EQ(aio_fmap(dir.path().c_str(), AIO_FMAP_READ, 1, 0, &h, &message), nullptr);
    EXPECT_NE(strstr(message, "directory name given"), nullptr);
    aio_safe_p_p_free(&message);
    uint64_t clusters = 0, bytes = 0;
    EXPECT_EQ(aio_statfs(dir.path().c_str(), &clusters, &bytes), 0);
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(aio_statfs(dir.file("none/x").c_str(), &clusters, &bytes), 4);
    EXPECT_EQ(KSS_error_text(), "statfs() failed on " + dir.file("none/x"));
}

TEST(AiError, RecordsTheMessageOfItsCode) {
    EXPECT_EQ(AI_setup_error(AI_ERR_MESSAGE, "some text\n"), 1);
    EXPECT_STREQ(KSS_error_text(), "some text\n");
    EXPECT_EQ(KSS_error.code, 1);
    // An internal error wraps the text in a fixed phrase, while a plain message is stored as
    // given, line end included. In both cases the returned number equals the recorded code.
    EXPECT_EQ(AI_setup_error(AI_ERR_INTERNAL, "x"), 3);
    EXPECT_STREQ(KSS_error_text(), "Internal error: \"x\"");
    EXPECT_EQ(KSS_error.code, 3);
    // Text longer than the error buffer is cut to its size less one, which leaves room for the
    // terminator.
    const std::string longer(3000, 'z');
    ai_error::message("%s", longer.c_str());
    EXPECT_EQ(strlen(KSS_error_text()), KSS_ERRTEXT_SIZE - 1);
}

} // namespace
