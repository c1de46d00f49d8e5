// The tablet's records: type files accepted and refused, records cut from a pseudo-terminal that
// python3 opens as the tablet, and the transform through three control points.
#include "dig_tablet.h"

#include "kestrum/platform/file_io.h"
#include "kestrum/records/digitizer.h"
#include "serial/serial_port.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// One type file as strings, beside the refusal it must get. A position is "first,last", counted
// from 0 with both ends included, so "0,5" is six characters and a 16-character record ends at
// index 15.
struct TypeCase {
    int length;
    const char *last, *x, *y, *flag, *status, *up;
    const char *refusal; // null: accepted
};

// EXPECT_STREQ compares every character, so the two tabs in each of these messages are part of
// what is expected.
constexpr const char *kPosition =
    "Please specify a valid X position or Y position string\t\t in the type file.";
constexpr const char *kLength =
    "Please specify a valid digitizer string length\t\t in the type file.";

// The pointers in the result still refer to string literals; the const_cast only satisfies the
// field types. Nothing may write to or free them, so such a type must not be handed to
// ef_digtypeinfo, which is for types that eg_digtypeinfo filled. Fields not set here stay zero.
DigTypeInfo type_of(const TypeCase &c) {
    DigTypeInfo t{};
    t.DigStringLength = c.length;
    t.LastCharacter = const_cast<char *>(c.last);
    t.XPosition = const_cast<char *>(c.x);
    t.YPosition = const_cast<char *>(c.y);
    t.FlagPosition = const_cast<char *>(c.flag);
    t.StatusPosition = const_cast<char *>(c.status);
    t.ButtonUp = const_cast<char *>(c.up);
    return t;
}

TEST(DigTypeFile, FieldsAreCheckedAgainstTheRecord) {
    // The accepted rows are the first and the last. Each of the others breaks one rule: a length
    // too short or too long, a missing position, an end past the record ("14,16" and "16" when the
    // last index is 15), a reversed range, a negative start, or a status position with an empty Up
    // character.
    const TypeCase cases[] = {
        {16, "CR", "0,5", "7,12", "14,14", nullptr, nullptr, nullptr},
        {1, "CR", "0,0", "0,0", nullptr, nullptr, nullptr, kLength},
        {2000, "CR", "0,5", "7,12", nullptr, nullptr, nullptr, kLength},
        {16, "CR", nullptr, "7,12", nullptr, nullptr, nullptr, kPosition},
        {16, "CR", "0,40", "7,12", nullptr, nullptr, nullptr, kPosition},
        {16, "CR", "0,5", "12,7", nullptr, nullptr, nullptr, kPosition},
        {16, "CR", "-1,5", "7,12", nullptr, nullptr, nullptr, kPosition},
        {16, "CR", "0,5", "7,12", "14,16", nullptr, nullptr, kPosition},
        {16, "CR", "0,5", "7,12", nullptr, "16", "U", kPosition},
        {16, "CR", "0,5", "7,12", nullptr, "13", "",
         "Please specify an Up character in the type file."},
        {16, "CR", "0,5", "7,12", nullptr, "13", "U", nullptr},
    };
    for (const TypeCase &c : cases) {
        DigTypeInfo t = type_of(c);
        TabletFormat f;
        const char *refusal = dig_build_format(&t, &f);
        SCOPED_TRACE(std::string(c.x ? c.x : "-") + " / " + std::to_string(c.length));
        if (c.refusal)
            EXPECT_STREQ(refusal, c.refusal);
        else
            EXPECT_EQ(refusal, nullptr) << refusal;
    }
    // A null type is refused before the format is touched, so a null format does no harm here.
    EXPECT_STREQ(dig_build_format(nullptr, nullptr), "Please specify a valid type file");
}

TEST(DigTypeFile, TheShippedTypeFile) {
    const char *root = getenv("KESTRUM");
    ASSERT_NE(root, nullptr);
    DigTypeInfo *t = nullptr;
    std::string path = std::string(root) + "/digitizer_type/generic16.dtp";
    ASSERT_EQ(eg_digtypeinfo(&t, path.c_str()), 0) << path;
    TabletFormat f;
    // From here on the checks are EXPECT, so a failure still reaches the release of t below.
    EXPECT_EQ(dig_build_format(t, &f), nullptr);
    EXPECT_EQ(f.length, 16);
    EXPECT_EQ(f.terminator, 13);
    EXPECT_EQ(f.flag.width, 1);
    ef_digtypeinfo(t);
}

TEST(DigTypeFile, FormatsAndTerminators) {
    // Terminator names match in either case, and "3A" is taken as a hexadecimal character code. A
    // flag one character wide is scanned as hexadecimal, a wider one as decimal, and a missing one
    // leaves an empty format.
    struct Case {
        const char *last, *flag;
        int terminator;
        const char *flag_format;
    } cases[] = {{"cr", "14,14", 13, "%1x"},
                 {"Lf", "13,14", 10, "%2d"},
                 {"NL", nullptr, 10, ""},
                 {"3A", nullptr, 0x3A, ""}};
    for (const Case &c : cases) {
        TypeCase tc{16, c.last, "0,5", "7,12", c.flag, nullptr, nullptr, nullptr};
        DigTypeInfo t = type_of(tc);
        TabletFormat f;
        ASSERT_EQ(dig_build_format(&t, &f), nullptr);
        EXPECT_EQ(f.terminator, c.terminator) << c.last;
        EXPECT_STREQ(f.flag.format, c.flag_format) << c.last;
        EXPECT_STREQ(f.x.format, "%6lf");
        // One read asks for seven whole records: 7 * 16 = 112 bytes.
        EXPECT_EQ(f.read_size, 7 * 16);
    }
}

// python3 opens a pseudo-terminal pair, names its slave in a file and writes to the master what
// it is told ("w <hex>"), until "q".
class Tablet : public testing::Test {
  protected:
    void SetUp() override {
        std::string script = dir_.path() + "/tablet.py";
        name_file_ = dir_.path() + "/slave";
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before python3 is started on it. The script renames a finished file into
        // place, so the loop below cannot pick up half a name.
        std::ofstream(script) << "import os, pty, sys\n"
                                 "m, s = pty.openpty()\n"
                                 "open(sys.argv[1] + '.tmp', 'w').write(os.ttyname(s))\n"
                                 "os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
                                 "for line in sys.stdin:\n"
                                 "    w = line.split()\n"
                                 "    if w[0] == 'q': break\n"
                                 "    os.write(m, bytes.fromhex(w[1]))\n"
                                 "    print('ok', flush=True)\n";
        std::string cmd = "python3 " + kestrum_test::shell_quote(script) + " " +
                          kestrum_test::shell_quote(name_file_) + " >" +
                          kestrum_test::shell_quote(dir_.path() + "/log");
        py_ = popen(cmd.c_str(), "w");
        ASSERT_NE(py_, nullptr);
        std::string slave;
        // Waits at most 500 * 10 ms, about five seconds, for python3 to start and name the slave.
        for (int i = 0; i < 500 && slave.empty(); ++i) {
            std::ifstream in(name_file_);
            std::getline(in, slave);
            if (slave.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(slave.empty());
        fd_ = serial_open(slave.c_str());
        ASSERT_GE(fd_, 0) << slave;
        const char *failure = nullptr;
        ASSERT_EQ(serial_configure(fd_, 9600, 8, 1, 0, &failure), 0) << failure;
        TypeCase tc{16, "CR", "0,5", "7,12", "14,14", nullptr, nullptr, nullptr};
        DigTypeInfo t = type_of(tc);
        ASSERT_EQ(dig_build_format(&t, &format_), nullptr);
        tablet_reader_reset(reader_);
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT in SetUp, so either handle may still hold its
        // initial value. pclose flushes the "q" and waits for python3 to end.
        if (py_) {
            fputs("q\n", py_);
            pclose(py_);
        }
        if (fd_ >= 0)
            close(fd_);
    }
    // Writes the bytes to the tablet's side and waits until they can be read.
    void send(const std::string &bytes) {
        // Hex lets a carriage return travel inside a line that the script splits at white space.
        // The bytes must not be empty, since the script needs a second word.
        std::string hex;
        char h[3];
        // As unsigned char, a byte of 0x80 or more prints as two digits instead of a sign-extended
        // int.
        for (unsigned char c : bytes) {
            snprintf(h, sizeof h, "%02x", c);
            hex += h;
        }
        fprintf(py_, "w %s\n", hex.c_str());
        fflush(py_);
        pollfd p{fd_, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        // poll returns as soon as the first byte is there; the pause lets the rest arrive, so that
        // one read gets the whole piece.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One read and its decoding: 1 with a record, 0 without, -1 when the line is broken.
    int read_once(TabletRecord *record, int *start = nullptr) {
        // Preparation comes first because the read below stores its bytes directly at reader_.wr.
        if (tablet_reader_prepare(reader_, format_))
            return -1;
        uint32_t got = 0;
        EXPECT_EQ(ksm_dig_read(fd_, reader_.ring.get() + reader_.wr,
                               static_cast<uint32_t>(format_.read_size), &got),
                  0);
        return tablet_reader_take(reader_, format_, static_cast<int>(got), record, start);
    }
    kestrum_test::TempDir dir_;
    std::string name_file_;
    FILE *py_ = nullptr;
    int fd_ = -1;
    TabletFormat format_;
    TabletReader reader_;
};

TEST_F(Tablet, ARecordInTwoPieces) {
    TabletRecord r;
    EXPECT_EQ(read_once(&r), 0); // nothing yet
    // Eleven bytes now and five below make one record of 16, split inside the y field.
    send("000005,0000");
    EXPECT_EQ(read_once(&r), 0);
    send("05,1\r");
    ASSERT_EQ(read_once(&r), 1);
    EXPECT_EQ(r.x, 5.0);
    EXPECT_EQ(r.y, 5.0);
    EXPECT_EQ(r.flag, 1);
    // A hexadecimal button digit; the next record continues after the first.
    send("001234,-00042,a\r");
    int start = -1;
    ASSERT_EQ(read_once(&r, &start), 1);
    EXPECT_EQ(start, 16);
    EXPECT_EQ(r.x, 1234.0);
    EXPECT_EQ(r.y, -42.0);
    EXPECT_EQ(r.flag, 0xa);
}

TEST_F(Tablet, EightUndecodableRecordsBreakTheLine) {
    TabletRecord r;
    int breaks_after = 0;
    for (int i = 1; i <= 12; ++i) {
        // Sixteen bytes, the length of a record, but with X at index 15 where the carriage return
        // belongs.
        send("000005,000005,1X");
        int got = read_once(&r);
        EXPECT_NE(got, 1) << i;
        if (got == -1) {
            // The ninth call is the first to return -1, which gives 9 - 1 = 8. Twelve rounds leave
            // room to notice a later break, and 0 remains if none comes.
            breaks_after = i - 1;
            break;
        }
    }
    EXPECT_EQ(breaks_after, 8);
    EXPECT_NE(tablet_reader_backlog(reader_, format_).find("000005,000005,1X"), std::string::npos);
}

TEST_F(Tablet, AFullReadKeepsToTheNewestRecords) {
    std::string burst;
    for (int i = 0; i < 10; ++i) {
        // Sixteen characters and the closing null.
        char rec[17];
        snprintf(rec, sizeof rec, "%06d,000001,0\r", i);
        burst += rec;
    }
    send(burst);
    TabletRecord r;
    ASSERT_EQ(read_once(&r), 1);
    // Seven records were read; decoding starts two records before the read's end.
    EXPECT_EQ(r.x, 5.0);
    // The burst is 160 bytes and the first read took 112, records 0 to 6. This call reads the
    // remaining 48, and since that is less than a full read, decoding carries on at record 6
    // without skipping.
    ASSERT_EQ(read_once(&r), 1);
    EXPECT_EQ(r.x, 6.0);
}

TEST(DigTransform, ThroughThreeControlPoints) {
    const double x[3] = {0, 10, 0}, y[3] = {0, 0, 10};
    const double e[3] = {1000, 1010, 1000}, n[3] = {2000, 2000, 2010};
    double c[6] = {};
    ASSERT_TRUE(dig_fit_affine(x, y, e, n, c));
    // The order is e = c[0] + c[1] * x + c[2] * y and n = c[3] + c[4] * x + c[5] * y, so (5, 5)
    // goes to (1005, 2005).
    const double want[6] = {1000, 1, 0, 2000, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(c[i], want[i], 1e-9) << i;
    double pe = 0, pn = 0;
    dig_apply_affine(c, 5, 5, &pe, &pn);
    EXPECT_NEAR(pe, 1005, 1e-9);
    EXPECT_NEAR(pn, 2005, 1e-9);

    // Map coordinates in the millions keep their digits far from the control points.
    const double fe[3] = {500000, 500010, 500000}, fn[3] = {4000000, 4000000, 4000010};
    ASSERT_TRUE(dig_fit_affine(x, y, fe, fn, c));
    dig_apply_affine(c, 65535, 458745, &pe, &pn);
    // Doubles near 4.4 million lie about 9.3e-10 apart, so 1e-9 allows the northing an error of
    // roughly one last place.
    EXPECT_NEAR(pe, 565535, 1e-9);
    EXPECT_NEAR(pn, 4458745, 1e-9);

    // Collinear points, at tablet scale and at a small one, are refused and leave c alone.
    const double lines[][6] = {{0, 10, 20, 0, 10, 20},
                               {0, 1000, 2000, 0, 0, 0},
                               {0.001, 0.002, 0.003, 5, 5, 5},
                               {3, 3, 3, 1, 2, 7}};
    // Each row holds three x values, then three y values. The map points e and n are the good ones
    // from above, so a refusal can come only from the tablet side.
    for (const auto &l : lines) {
        double cc[6] = {7, 7, 7, 7, 7, 7};
        EXPECT_FALSE(dig_fit_affine(l, l + 3, e, n, cc)) << l[0];
        EXPECT_EQ(cc[0], 7);
    }
}

} // namespace
