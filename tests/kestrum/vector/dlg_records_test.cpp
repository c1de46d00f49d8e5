// DLG records and fields: the layout found on the first block, records in the three layouts and
// across the 1 MB block, tape label blocks, numeric continuation records and the D notation.
#include "kestrum/vector/dlg.h"
#include "test_support.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using kestrum_test::TempDir;

namespace {

// Owns one open descriptor for the length of a scope. It is not to be copied, since both copies
// would close the same number. A failed open is recorded with EXPECT because a constructor cannot
// use ASSERT, so the test then runs on with fd at -1.
struct Input {
    explicit Input(const std::string &path) : fd(open(path.c_str(), O_RDONLY)) { EXPECT_GE(fd, 0); }
    ~Input() { close(fd); }
    int fd;
};

// Text longer than 80 characters is cut, so joined results stay on 80-byte boundaries.
std::string record80(const std::string &text) {
    std::string r = text;
    r.resize(80, ' ');
    return r;
}

// Reads a file's records after a reset; the layout found is in haveSTD.
std::vector<std::string> records(const std::string &path, int length) {
    Input in(path);
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vector<std::string> out;
    // Length 0 asks for no record. dlg_gets has no state argument, so what it remembers is shared
    // between files, and a new descriptor has to begin with this call.
    EXPECT_NE(dlg_gets(buffer.data(), 0, in.fd), nullptr);
    while (dlg_gets(buffer.data(), length, in.fd))
        out.emplace_back(buffer.data());
    return out;
}

// A year at column 41 gives layout 1, also as the end of a date. In the third case a line feed at
// column 75 (41 + 4 + 30) gives 2. In the last case it stands at column 81, too late to count, so
// the result is 0 as for text without one.
TEST(DlgRecords, LayoutsFromTheFirstBlock) {
    TempDir dir;
    struct Case {
        std::string text;
        int layout;
    } cases[] = {
        {std::string(41, ' ') + "1983" + std::string(100, ' '), 1},
        {std::string(41, ' ') + "  12, 1999" + std::string(100, ' '), 1},
        {std::string(41, ' ') + "1650" + std::string(30, ' ') + "\n", 2},
        {std::string(200, 'x'), 0},
        {std::string(81, 'x') + "\n", 0},
    };
    for (const Case &c : cases) {
        kestrum_test::write_file(dir.file("f"), c.text);
        records(dir.file("f"), 80);
        EXPECT_EQ(haveSTD, c.layout) << c.text;
    }
}

TEST(DlgRecords, LineEndsShortenRecordsAndBlocksJoin) {
    TempDir dir;
    const std::string line(70, 'a');
    kestrum_test::write_file(dir.file("lines"), line + "\n" + line + "\n" + line + "\n");
    const std::vector<std::string> lines = records(dir.file("lines"), 80);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string &r : lines)
        EXPECT_EQ(r, line + "\n");

    // Fixed records of 80 bytes, the 13,108th across the end of the first 1 MB block.
    std::string text;
    // 13,200 x 80 is 1,056,000 bytes, past the 1,048,576 of one block. Record 13107, counted from
    // 0, starts at byte 1,048,560, so 16 of its bytes lie in the first block and 64 in the second.
    // Its neighbours are compared too, as a wrong join would shift what follows.
    const int n = 13200;
    for (int i = 0; i < n; ++i)
        text += record80("record " + std::to_string(i));
    kestrum_test::write_file(dir.file("fixed"), text);
    const std::vector<std::string> fixed = records(dir.file("fixed"), 80);
    EXPECT_EQ(haveSTD, 0);
    ASSERT_EQ(fixed.size(), static_cast<size_t>(n));
    for (int i = 13100; i < 13115; ++i)
        EXPECT_EQ(fixed[static_cast<size_t>(i)], record80("record " + std::to_string(i))) << i;

    // A last record cut short at the end of the data is the record; then nothing more.
    kestrum_test::write_file(dir.file("cut"), record80("one") + "two");
    // 83 bytes make one full record and one of three, which comes back without blanks added.
    const std::vector<std::string> cut = records(dir.file("cut"), 80);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1], "two");
}

TEST(DlgRecords, TapeLabelBlocksAreSkipped) {
    // A sequenced-packet socket keeps the bounds of each write, so a read returns one block, as on
    // tape. A pipe or stream socket could join the labels to the data.
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    const std::string vol = record80("VOL1TAPE01"), hdr = record80("HDR1DLGFILE0001");
    const std::string data = record80("DATA RECORD ONE") + record80("DATA RECORD TWO");
    for (const std::string *block : {&vol, &hdr, &data})
        ASSERT_EQ(write(sv[1], block->data(), block->size()), static_cast<ssize_t>(block->size()));
    // With the writing end closed, the reader meets the end of data after the three queued blocks.
    // Left open, the last dlg_gets could wait without end.
    close(sv[1]);
    char buffer[81];
    std::vector<std::string> got;
    const std::string out = kestrum_test::capture_library_output([&] {
        ASSERT_NE(dlg_gets(buffer, 0, sv[0]), nullptr);
        while (dlg_gets(buffer, 80, sv[0]))
            got.emplace_back(buffer);
    });
    close(sv[0]);
    EXPECT_EQ(out, "Skipping Tape HEADER file <VOL1TAPE01                    >\n"
                   "Skipping Tape HEADER file <HDR1DLGFILE0001               >\n");
    // Both records come from the third block, 160 bytes cut at 80; the label blocks yield none.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], record80("DATA RECORD TWO"));
}

TEST(DlgRecords, ReadErrorsAndRecordsLongerThanABlock) {
    TempDir dir;
    // The open itself succeeds, so Input's check passes and the failure first shows in the reset.
    Input directory(dir.path()); // reading a directory fails
    char buffer[81];
    const std::string errors = kestrum_test::capture_library_errors(
        [&] { EXPECT_EQ(dlg_gets(buffer, 0, directory.fd), nullptr); });
    EXPECT_EQ(errors, "ERROR! Read length=-1 - probably end-of-tape\n");
    kestrum_test::write_file(dir.file("f"), std::string(100, 'x'));
    Input in(dir.file("f"));
    ASSERT_NE(dlg_gets(buffer, 0, in.fd), nullptr);
    // The buffer has room for the request, so the refusal comes from the length: 1,048,577 is one
    // more than a block.
    std::vector<char> big(2 * 1048576);
    EXPECT_EQ(dlg_gets(big.data(), 1048577, in.fd), nullptr);
}

TEST(DlgRecords, NumericContinuationRecords) {
    TempDir dir;
    std::string ints;
    // Each number fills 6 columns, so 12 of them take 72 of the 80 and the last 8 are no field.
    // Asking for 15 thus needs a second record.
    for (int i = 1; i <= 12; ++i)
        ints += std::string(5 - std::to_string(i).size(), ' ') + " " + std::to_string(i);
    ints = record80(ints) + record80("    13    14    15");
    kestrum_test::write_file(dir.file("ints"), ints);
    Input in(dir.file("ints"));
    char buffer[81];
    ASSERT_NE(dlg_gets(buffer, 0, in.fd), nullptr);
    int32_t values[15] = {};
    EXPECT_EQ(read_int(in.fd, 15, values, 80), 0);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(values[i], i + 1);

    // Reals in 12-character columns, mapped by the ground transformation.
    const std::string reals =
        record80("      1.0000      2.0000      3.0000      4.0000") + record80("         5.0");
    kestrum_test::write_file(dir.file("reals"), reals);
    Input rin(dir.file("reals"));
    ASSERT_NE(dlg_gets(buffer, 0, rin.fd), nullptr);
    // The mapping is x' = A1 x + A2 y + A3 and y' = A1 y - A2 x + A4, so (1, 2) becomes (104,
    // 203).
    DlgInfo state{};
    state.A1 = 2;
    state.A2 = 1;
    state.A3 = 100;
    state.A4 = 200;
    // The count is of numbers, not pairs. An 80-character record has six 12-column fields, so the
    // first one meets the whole request and the 5.0 in the second is not reached. The blank pair
    // is mapped like the others, from (0, 0) to (100, 200).
    double xy[6] = {};
    // Fixed records: blank columns are fields too (zero), as the format reads them.
    EXPECT_EQ(read_doubles(rin.fd, 6, xy, &state, 80), 0);
    EXPECT_EQ(xy[0], 1 * 2 + 2 * 1 + 100);
    EXPECT_EQ(xy[1], 2 * 2 - 1 * 1 + 200);
    EXPECT_EQ(xy[2], 3 * 2 + 4 * 1 + 100);
    EXPECT_EQ(xy[4], 100);
    EXPECT_EQ(xy[5], 200);
    // A line that ends early gives only the fields it holds.
    kestrum_test::write_file(dir.file("short"),
                             "      1.0000      2.0000      3.0000      4.0000         5.0\n");
    Input short_in(dir.file("short"));
    ASSERT_NE(dlg_gets(buffer, 0, short_in.fd), nullptr);
    // The return value is the count of missing numbers: 5 of 6 were found.
    EXPECT_EQ(read_doubles(short_in.fd, 6, xy, &state, 80), 1);
    EXPECT_EQ(xy[4], 5); // read, but an x without its y is not mapped

    // Standard-format integers: 144-character records of (x, y) pairs.
    std::string std_record;
    for (int i = 0; i < 24; ++i)
        std_record += "    " + std::to_string(10 + i);
    kestrum_test::write_file(dir.file("std"), std_record);
    Input sin(dir.file("std"));
    ASSERT_NE(dlg_gets(buffer, 0, sin.fd), nullptr);
    // The other members of std_transform are zero from the braces above. With scale 1 and an x
    // shift of 1000, (10, 11) becomes (1010, 11); A1 to A4 play no part.
    state.std_transform[0] = 1;
    state.std_transform[2] = 1000;
    double pts[4] = {};
    EXPECT_EQ(read_std_int(sin.fd, 4, pts, &state), 0);
    EXPECT_EQ(pts[0], 1010);
    EXPECT_EQ(pts[1], 11);
    EXPECT_EQ(pts[2], 1012);
}

TEST(DlgRecords, DNotation) {
    int status = 0;
    for (double v : {1500.0, -0.000123456, 6.02e23}) {
        char text[32];
        EXPECT_EQ(_put_dtype(text, v, 12, 4), 0);
        char literal[40];
        // 17 significant digits bring the same double back in Python, so both sides format one
        // value. 1500 gives two blanks and 1.5000D+03.
        snprintf(literal, sizeof literal, "%.17g", v);
        const std::string want = kestrum_test::command_output(
            std::string("python3 -c 'import sys; sys.stdout.write((\"%12.4e\" % ") + literal +
                ").replace(\"e\", \"D\"))'",
            status);
        EXPECT_EQ(std::string(text), want) << v;
    }
    char zero[16];
    // Zero is a case of its own: six characters, with neither the width of 12 nor an exponent.
    _put_dtype(zero, 0.0, 12, 4);
    EXPECT_STREQ(zero, "   0.0");
    EXPECT_EQ(contains_line_feeds("abc\ndef"), 1);
    EXPECT_EQ(contains_line_feeds((std::string(81, 'x') + "\n").c_str()), 0);
}

} // namespace
