// The DesignJet plot writer over a recording stream (a sequenced-packet socket keeps every write
// as one packet): its blocks, numbers, instructions and raster rows.
#include "hpgl2/hpgl2.h"
#include "hpgl2/rtl_encode.h"
#include "rtl_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace hc = kestrum::hc;
namespace job = kestrum::hpgl2::job;
namespace plain = kestrum::hpgl2::plain;
namespace rtl = kestrum::rtl;

namespace {

// The writes a writer makes, one string each; its messages.
class Recording {
  public:
    // Checks the plot writer by letting it write into one end of a socket pair and reading the
    // other end back. The writer is a set of free functions with state behind them, so settings
    // such as fill mode, pen and polygon limit last from call to call and the order of steps in a
    // test matters. written_by isolates the bytes of one operation. Raster output is checked by
    // decoding it, PE instructions by turning them back into pen moves, and the row encoders
    // against plain byte-by-byte versions that must agree exactly.
    Recording() {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_), 0);
        // The tests write and read in one thread, so all packets of an operation must fit in the
        // socket until it is done; with a full buffer the blocking write would wait for a reader
        // that never comes.
        const int size = 4 << 20;
        setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        // With a blocking socket the loop in writes() would hang once the queue is empty; this way
        // recv gives -1 and the loop ends.
        fcntl(fds_[1], F_SETFL, O_NONBLOCK);
        io.err = tmpfile();
        io.out = fds_[0];
        io.name = "test";
    }
    ~Recording() {
        close(fds_[0]);
        close(fds_[1]);
        fclose(io.err);
    }
    int fd() const { return fds_[0]; }
    // Takes the waiting packets off the socket in the order written, one element for each write,
    // so a second call returns only what has come since. Callers use this form when the division
    // into blocks matters and bytes() when it does not.
    std::vector<std::string> writes() {
        std::vector<std::string> w;
        // recv drops the part of a packet that does not fit the buffer, so the buffer is far
        // larger than the writer's blocks of 510 bytes.
        std::vector<char> buffer(1 << 20);
        for (ssize_t n; (n = recv(fds_[1], buffer.data(), buffer.size(), 0)) >= 0;)
            w.emplace_back(buffer.data(), static_cast<size_t>(n));
        return w;
    }
    std::string bytes() {
        std::string all;
        for (const auto &w : writes())
            all += w;
        return all;
    }
    std::string messages() {
        // The flush moves messages still held by the FILE into the file. Reading starts at the
        // beginning and removes nothing, so a later call returns the earlier messages again unless
        // the file was emptied; at most 4096 bytes come back.
        fflush(io.err);
        std::string s(4096, '\0');
        rewind(io.err);
        s.resize(fread(s.data(), 1, s.size(), io.err));
        return s;
    }
    hc::Io io;

  private:
    int fds_[2] = {-1, -1};
};

// What an operation adds to an open plot.
template <class F> std::string written_by(Recording &rec, F &&operation) {
    // The first flush and read throw away what was pending, such as the bytes of opening a plot.
    // The second flush sends what the operation left in the block; without it a short instruction
    // would not arrive. Both act on the plain variant, so this helper does not serve plots of the
    // job variant.
    plain::hpb_flush();
    rec.bytes();
    operation();
    plain::hpb_flush();
    return rec.bytes();
}

// The search goes on one byte after each hit, so overlapping finds count too: "aa" occurs twice in
// "aaa".
size_t count_of(const std::string &s, const std::string &what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}

TEST(PlotWriter, BlocksOf510Bytes) {
    Recording rec;
    plain::hpb_open_stream(rec.io, rec.fd(), 0, 0);
    // Opening a plot already writes; sending and dropping those bytes makes the next block start
    // empty, so that the count of 510 below is exact.
    plain::hpb_flush();
    rec.writes();
    // The 510th byte fills the block and sends it without a flush, which is why exactly one packet
    // is expected next.
    for (int i = 0; i < 510; ++i)
        plain::hpb_put_byte('A');
    auto w = rec.writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], std::string(510, 'A'));
    plain::hpb_put_byte('B');
    EXPECT_TRUE(rec.writes().empty()) << "the 511th byte waits in the next block";
    plain::hpb_flush();
    EXPECT_EQ(rec.writes(), std::vector<std::string>{"B"});

    // A label that would take the buffer past 505 bytes sends the buffer first.
    for (int i = 0; i < 300; ++i)
        plain::hpb_put_byte('C');
    // The label takes 253 bytes: LB, 250 letters and the closing 0x03. With the 300 bytes waiting
    // that would be 553, over 505, so the waiting bytes go out as one packet and the label follows
    // whole in the next.
    const std::string text(250, 'x');
    plain::hpb_label(0, 0, text.c_str());
    plain::hpb_flush();
    w = rec.writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_LT(w[0].size(), 510u);
    EXPECT_EQ(w[1], "LB" + text + "\x03");
}

TEST(PlotWriter, Numbers) {
    Recording rec;
    plain::hpb_open_stream(rec.io, rec.fd());
    // Reals have four decimals, but a value that rounds to a whole number is written without them:
    // 0.99996 becomes 1 and 0.00004 becomes 0, while -0.5 keeps all four. The sign survives the
    // rounding, so -1.8e-16 gives -0.
    const struct {
        double value;
        const char *text;
    } reals[] = {{0.12700000189, "0.1270"},
                 {0.99996, "1"},
                 {-0.5, "-0.5000"},
                 {2.99999, "3"},
                 {1016, "1016"},
                 {-1.8e-16, "-0"},
                 {12.00051, "12.0005"},
                 {0.00004, "0"}};
    for (const auto &r : reals)
        EXPECT_EQ(written_by(rec, [&] { plain::hpb_put_real(r.value); }), r.text) << r.value;
    // A PE number is doubled, with the lowest bit as the sign, and split into base-64 digits from
    // the lowest up. Each digit gets 63 added, the last one 191. For 100 that is 200 = 3 x 64 + 8,
    // so 71 (0x47) and 194 (0xc2); -1 becomes 3 and the single byte 194. 31 is the largest value
    // that fits one byte.
    const struct {
        long value;
        std::string bytes;
    } pe[] = {{0, "\xbf"}, {-1, "\xc2"}, {100, "\x47\xc2"}, {31, "\xfd"}, {32, "\x3f\xc0"}};
    for (const auto &p : pe)
        EXPECT_EQ(written_by(rec, [&] { plain::hpb_put_pe_number(p.value); }), p.bytes) << p.value;
    EXPECT_EQ(written_by(rec, [] { plain::hpb_put_int(-4064); }), "-4064");
}

TEST(PlotWriter, PlotsAndPens) {
    Recording rec;
    plain::hpb_open_stream(rec.io, rec.fd(), 0, 0);
    // The page is at most 609600 plotter units each way.
    std::string s =
        written_by(rec, [] { plain::hpb_new_plot(1000, 3, 0, 0, 0, 0, 0, 3, 150, 90, 1); });
    EXPECT_NE(s.find("PUSP0PG;"), std::string::npos);
    // At 1016 plotter units an inch, 1000 inches would be 1016000 units and are cut to 609600; 3
    // inches give 3048 and stay.
    EXPECT_NE(s.find("SP1PS609600,3048NP256AC0,0MT3QL100RO90TR0MC0"), std::string::npos) << s;

    // Moves stay in one PE instruction; a pen selection or a label closes it.
    s = written_by(rec, [] {
        // Pen code 3 moves with the pen up and 2 draws. Only the first point is written in
        // absolute form here; the next two are offsets from the point before.
        plain::hpb_plot(1, 1, 3);
        plain::hpb_plot(2, 1, 2);
        plain::hpb_plot(2, 2, 2);
        plain::hpb_select_pen(3);
        plain::hpb_plot(0, 0, 2);
    });
    // One PE holds the three moves before the pen selection, and a second one starts after it.
    EXPECT_EQ(count_of(s, "PE"), 2u) << s;
    // After < (pen up) and = (absolute) come pairs of numbers. 1016 doubled is 2032 = 31 x 64 +
    // 48, so the bytes are 48 + 63 = 111, the letter o, and 31 + 191 = 222. An offset of 0 is the
    // single byte 0xbf, so the two drawn moves read 1016,0 and 0,1016.
    const std::string first = "PE<=o\xdeo\xdeo\xde\xbf\xbfo\xde;PUSP3PE"; // 1016 is o, 222
    EXPECT_EQ(s.substr(0, first.size()), first);

    // Scaled mode: the window's larger ratio, labels sized in percent of it.
    s = written_by(rec, [] {
        plain::hpb_new_plot(10, 0, 1, 0, 0, 100, 50, 0, -1, 0, 2);
        plain::hpb_font(-1, -1, 5, 10, -1, 3, 50, 0, 0, 3);
        plain::hpb_label(10, 10, "a\x01z");
    });
    EXPECT_NE(s.find("SP1PS10160NP256SC0,80000,0,40000,1WU1AC0,0"), std::string::npos) << s;
    // The characters are 5 wide and 10 high in a window of 100 by 50, so SR gets 5 and 20 percent.
    EXPECT_NE(s.find("SD1,0,6,3,7,50;SL0LO3SR5,20PE<"), std::string::npos) << s;
    EXPECT_NE(s.find("LBaz\x03"), std::string::npos) << "control bytes are dropped";

    // 200 is refused with a message and 63 is accepted; the message is read after both calls, so
    // it also shows that 63 caused none.
    plain::hpb_pech(200);
    EXPECT_EQ(written_by(rec, [] { plain::hpb_pech(63); }), "?");
    EXPECT_EQ(rec.messages(), "ERROR: hpb_pech - value out of range.\n");
}

TEST(PlotWriter, JobHeaderOnce) {
    Recording rec;
    // The resolution is set before the plot is opened, and the header, which is written once for
    // both plots, must carry it.
    job::hpb_set_job_resolution(600);
    job::hpb_open_stream(rec.io, rec.fd(), 0, 0);
    job::hpb_new_plot(2, 2, 0, 0, 0, 0, 0, 0, -1, 0);
    job::hpb_new_plot(2, 2, 0, 0, 0, 0, 0, 0, -1, 0);
    job::hpb_end_page();
    const std::string s = rec.bytes();
    // rfind with position 0 can match only at the start of the string, so this checks that nothing
    // comes before the job header.
    EXPECT_EQ(s.rfind("\033%-12345X@PJL JOB NAME = \"Kestrum PRINT\"\n", 0), 0u);
    EXPECT_EQ(count_of(s, "@PJL JOB"), 1u);
    EXPECT_EQ(count_of(s, "@PJL SET RESOLUTION = 600\n"), 1u);
    EXPECT_EQ(count_of(s, "\033*l2400"), 1u);
    EXPECT_EQ(count_of(s, "SP1PS2032,2032NP256AC0,0TR0MC0"), 2u);
    // Each of the two new plots ejects a page first, and ending the page makes the third, so the
    // count is one more than the number of plots.
    EXPECT_EQ(count_of(s, "PUSP0PG;"), 3u);

    // The plain variant opens every plot with its header and comment.
    Recording rec2;
    plain::hpb_open_stream(rec2.io, rec2.fd(), 0, 0);
    plain::hpb_new_plot(2, 2, 0, 0, 0, 0, 0, 0, -1, 0);
    plain::hpb_end_page();
    EXPECT_EQ(count_of(rec2.bytes(), "\033%0B;BP5,1;INAD1,531DT\x03\nCO\""), 2u);

    // A descriptor of -1 is refused with a message, and the old socket must receive nothing from
    // the attempt.
    plain::hpb_open_stream(rec2.io, -1, 0, 0);
    EXPECT_EQ(rec2.messages(), "ERROR:  Passed a null pointer for a file pointer.\n");
    EXPECT_EQ(rec2.bytes(), "");
}

TEST(RtlEncoders, Units) {
    // The control byte of a run is 1 minus its length, so three equal bytes give -2, or 0xfe; that
    // of a literal is its length less one. A pair inside a literal stays there, as in 1 2 2 3. A
    // closing unit of zeros is dropped, which leaves nothing of 40 zeros. 129 sevens pass the
    // limit of 128 for a run, so one seven follows as a literal.
    const struct {
        std::vector<uint8_t> row;
        std::vector<uint8_t> packbits;
    } cases[] = {
        {std::vector<uint8_t>(40, 0), {}},
        {{1, 2, 3}, {2, 1, 2, 3}},
        {{5, 5, 5, 0}, {0xfe, 5}},
        {{1, 2, 2, 3}, {3, 1, 2, 2, 3}},
        {{1, 2, 2, 2, 0, 0}, {0, 1, 0xfe, 2}},
        {std::vector<uint8_t>(129, 7), {0x81, 7, 0, 7}},
    };
    uint8_t out[512];
    for (const auto &c : cases) {
        const size_t n = rtl::encode_packbits(c.row.data(), c.row.size(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.packbits) << c.row.size();
    }
    const std::vector<uint8_t> runs(300, 9);
    // A run holds at most 256 bytes: 300 nines are 256 and 44, written as the pairs 255, 9 and 43,
    // 9.
    EXPECT_EQ(rtl::encode_run_length(runs.data(), runs.size(), out), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{255, 9, 43, 9}));

    // Delta offsets: 31 and 286 go on in bytes after the command byte.
    const struct {
        size_t at;
        std::vector<uint8_t> bytes;
    } deltas[] = {{30, {30, 1}}, {31, {31, 0, 1}}, {286, {31, 255, 0, 1}}, {287, {31, 255, 1, 1}}};
    for (const auto &d : deltas) {
        std::vector<uint8_t> seed(300, 0), row = seed;
        // With one changed byte the row is a single command whose upper three bits, the count less
        // one, are 0, so the first byte shows the offset alone. An offset of 287 leaves 256 after
        // the 31 in the command byte, written as 255 and 1.
        row[d.at] = 1;
        const size_t n = rtl::encode_delta_row(row.data(), seed.data(), row.size(), out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), d.bytes) << d.at;
    }
    std::vector<uint8_t> seed(20, 0), row(20, 4);
    // One command carries at most 8 changed bytes, so 20 of them need three command bytes.
    EXPECT_EQ(rtl::encode_delta_row(row.data(), seed.data(), 20, out), 3u + 20u)
        << "8, 8 and 4 bytes";
}

// Announcing another method costs 2 bytes in the comparison, except method 3; a tie keeps the
// earlier candidate.
TEST(RtlEncoders, MethodCosts) {
    const std::vector<uint8_t> sevens(8, 7), zeros(8, 0);
    // As the seed of eight sevens this leaves only the last byte to send: offset 7 and the byte 7,
    // two bytes in all. That equals the run-length size, which makes the tie in the table
    // possible.
    std::vector<uint8_t> last_differs = sevens;
    last_differs[7] = 0;
    const bool all[4] = {false, true, true, true}, no_delta[4] = {false, true, true, false};
    // Eight bytes uncompressed cost 8 while method 0 is current. With neither coder current both
    // cost 2 + 2 = 4, and method 1 wins because it is tried first. The count checked is the size
    // of the data alone, without the announcement.
    const struct {
        const char *what;
        const std::vector<uint8_t> &seed;
        const bool *enabled;
        int current, method;
        size_t count;
    } cases[] = {
        // Run-length 07 07 and PackBits F9 07: the current one wins, method 1 on a tie.
        {"run-length current", zeros, no_delta, 1, 1, 2},
        {"PackBits current", zeros, no_delta, 2, 2, 2},
        {"neither current", zeros, no_delta, 0, 1, 2},
        // A delta row of one byte (command byte and the byte) needs no announcement.
        {"delta row against method 0", last_differs, all, 0, 3, 2},
        {"delta row ties with run-length", last_differs, all, 1, 1, 2},
        {"a row equal to its seed", sevens, all, 2, 3, 0},
    };
    uint8_t out[64];
    for (const auto &c : cases) {
        const auto choice =
            kestrum::rtl::choose_method(sevens.data(), c.seed.data(), 8, c.enabled, c.current, out);
        EXPECT_EQ(choice.method, c.method) << c.what;
        EXPECT_EQ(choice.count, c.count) << c.what;
    }
    // Method 0 pays for its announcement too: a row that no method shortens stays uncompressed
    // only while method 0 is current or the others cost more.
    const std::vector<uint8_t> mixed{1, 2, 3, 4, 5, 6}, other(6, 0);
    // PackBits needs 7 bytes for six different ones, and 2 more to be announced, so 9 against 6;
    // run-length needs 12 before its announcement.
    EXPECT_EQ(kestrum::rtl::choose_method(mixed.data(), other.data(), 6, no_delta, 0, out).method,
              0);
    EXPECT_EQ(kestrum::rtl::choose_method(mixed.data(), other.data(), 6, no_delta, 2, out).method,
              2)
        << "PackBits' 7 bytes against 6 + 2";
}

// The row compressions and the method choice written byte by byte, each candidate encoded in
// full: the word-at-a-time encoders must give the same bytes and the same choice.
namespace bytewise {

// Each run becomes a pair of length less one and value; the limit of 256 makes the length fit one
// byte. A row without repeats doubles, so `out` must hold twice `size`. An empty row gives 0.
size_t encode_run_length(const uint8_t *row, size_t size, uint8_t *out) {
    size_t n = 0;
    for (size_t i = 0; i < size;) {
        size_t run = 1;
        while (i + run < size && run < 256 && row[i + run] == row[i])
            ++run;
        out[n++] = static_cast<uint8_t>(run - 1);
        out[n++] = row[i];
        i += run;
    }
    return n;
}

// Splits the row into runs of equal bytes and literal stretches, from left to right. The start of
// the latest unit is noted before anything of it is written, so leaving the closing zeros out only
// means returning the shorter length.
size_t encode_packbits(const uint8_t *row, size_t size, uint8_t *out) {
    size_t n = 0;
    size_t last_unit = 0;    // where the last unit's control byte went
    bool last_zeros = false; // the last unit is a run of zeros or a single literal zero
    for (size_t i = 0; i < size;) {
        last_unit = n;
        // A pair counts as a run only where a unit starts. Within a literal a pair costs two bytes
        // either way, so the literal goes on until three equal bytes follow.
        if (i + 1 < size && row[i + 1] == row[i]) {
            size_t run = 2;
            while (i + run < size && run < 128 && row[i + run] == row[i])
                ++run;
            // The run is 2 to 128 long, so the control byte lies between -1 and -127 and cannot be
            // taken for a literal's, which is 0 to 127.
            out[n++] = static_cast<uint8_t>(1 - static_cast<int>(run));
            out[n++] = row[i];
            last_zeros = row[i] == 0;
            i += run;
            continue;
        }
        // A literal ends before a byte that begins a run of three equal bytes.
        size_t j = i + 1;
        while (j < size && j - i < 128 &&
               !(j + 2 < size && row[j] == row[j + 1] && row[j] == row[j + 2]))
            ++j;
        out[n++] = static_cast<uint8_t>(j - i - 1);
        std::copy(row + i, row + j, out + n);
        n += j - i;
        // Only a literal made of one zero can be dropped. The row 1 2 3 0 is a single literal of
        // four bytes, so its closing zero is sent.
        last_zeros = j - i == 1 && row[i] == 0;
        i = j;
    }
    // The device fills a short row with zeros: a closing unit of zeros need not be sent.
    return last_zeros ? last_unit : n;
}

// Sends only the bytes that differ from the seed row, as commands with an offset from the end of
// the previous change. Equal bytes at the end need no command, so a row equal to its seed gives 0
// bytes. `seed` must hold at least `size` bytes.
size_t encode_delta_row(const uint8_t *row, const uint8_t *seed, size_t size, uint8_t *out) {
    size_t n = 0;
    for (size_t i = 0;;) {
        size_t offset = 0;
        while (i < size && row[i] == seed[i]) {
            ++i;
            ++offset;
        }
        if (i == size)
            return n;
        size_t count = 1;
        while (count < 8 && i + count < size && row[i + count] != seed[i + count])
            ++count;
        // The upper three bits hold the count less one and the lower five the offset, up to 31.
        // Three equal bytes and then two changed ones give 1 x 32 + 3 = 35.
        out[n++] = static_cast<uint8_t>((count - 1) * 32 + std::min<size_t>(offset, 31));
        if (offset >= 31) {
            size_t rest = offset - 31;
            // A byte of 255 means that the offset goes on, so the last byte must be below 255.
            // This is why an offset of exactly 31 still needs a 0 and one of 286 needs 255 and 0.
            for (; rest >= 255; rest -= 255)
                out[n++] = 255;
            out[n++] = static_cast<uint8_t>(rest);
        }
        std::copy(row + i, row + i + count, out + n);
        n += count;
        i += count;
    }
}

rtl::Choice choose_method(const uint8_t *row, const uint8_t *seed, size_t size,
                          const bool enabled[4], int current, uint8_t *out, uint8_t *scratch) {
    // Starts with the uncompressed row, so `data` points to the caller's row until a method beats
    // it, and otherwise to one of the two buffers. The result stays valid only as long as those
    // do.
    rtl::Choice best{0, row, size};
    size_t best_cost = size + (current != 0 ? 2 : 0);
    // The candidate is encoded into `scratch`; a better one swaps buffers with `out`.
    const auto consider = [&](int method, size_t count, size_t cost) {
        // The strict comparison keeps the earlier candidate on a tie, so methods 0, 1, 2 and 3
        // have precedence in this order.
        if (cost < best_cost) {
            best_cost = cost;
            best = {method, scratch, count};
            // After the swap the best bytes lie in the buffer now named `out`, and the next
            // candidate can be written to `scratch` without overwriting them. `best.data` was
            // taken before the swap and still points to the right one.
            std::swap(out, scratch);
        }
    };
    if (enabled[1]) {
        const size_t c = encode_run_length(row, size, scratch);
        consider(1, c, c + (current != 1 ? 2 : 0));
    }
    if (enabled[2]) {
        const size_t c = encode_packbits(row, size, scratch);
        consider(2, c, c + (current != 2 ? 2 : 0));
    }
    if (enabled[3]) {
        const size_t c = encode_delta_row(row, seed, size, scratch);
        consider(3, c, c);
    }
    return best;
}

} // namespace bytewise

TEST(RtlEncoders, SameAsBytewise) {
    // Rows of runs of every length up to 300 (some of zeros, some ending the row), noise, and
    // seeds equal to the row in stretches, at sizes round the word and vector boundaries.
    uint32_t state = 12345;
    // A fixed start value gives the same rows in each run, so a failing size and trial can be
    // repeated. The shift leaves out the lowest bits, which repeat after a short period in a
    // generator of this kind. The result is 0 to n - 1.
    const auto next = [&state](uint32_t n) {
        state = state * 1103515245 + 12345;
        return (state >> 8) % n;
    };
    const size_t sizes[] = {0,   1,   2,   3,   15,  16,  17,  63,  64,   65,  127,
                            128, 129, 130, 255, 256, 257, 300, 511, 1000, 4099};
    int compared = 0;
    for (const size_t size : sizes)
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<uint8_t> row(size), seed(size);
            // Every fourth trial has runs of up to 300 bytes, past the limits of 128 for PackBits
            // and 256 for run-length. The trials after those have runs of at most 4, where pairs
            // and triples decide how literals are cut, and the rest go up to 40.
            const uint32_t longest = 1 + next(trial % 4 == 0 ? 300 : trial % 4 == 1 ? 4 : 40);
            for (size_t i = 0; i < size;) {
                const size_t run = std::min<size_t>(size - i, 1 + next(longest));
                // At least one run in four is zeros, so that rows often end in a unit PackBits
                // leaves out. In every third trial the other values are only 0 to 2, so
                // neighbouring runs are often equal and join into longer ones.
                const auto v = static_cast<uint8_t>(next(4) == 0 ? 0 : next(trial % 3 ? 256 : 3));
                std::fill(row.begin() + static_cast<long>(i),
                          row.begin() + static_cast<long>(i + run), v);
                i += run;
            }
            for (size_t i = 0; i < size;) {
                // In odd trials a stretch can be 400 bytes long, enough for offsets past 286,
                // where a delta command needs two more offset bytes.
                const size_t run = std::min<size_t>(size - i, 1 + next(trial % 2 ? 400 : 10));
                const bool same = next(3) != 0;
                // A stretch of the seed is either equal to the row or different in each byte: the
                // XOR is with 1 to 255, so it cannot leave a byte as it was.
                for (size_t k = i; k < i + run; ++k)
                    seed[k] = same ? row[k] : static_cast<uint8_t>(row[k] ^ (1 + next(255)));
                i += run;
            }
            // The encoders get no size for their output, so each buffer is made as large as the
            // library says a row of this size can need.
            const size_t capacity = rtl::encoded_capacity(size);
            std::vector<uint8_t> a(capacity), b(capacity), b2(capacity);
            // Comparing vectors of n and m bytes fails on a different length as well as on a
            // different byte.
            const auto same_bytes = [&](size_t n, size_t m, const char *what) {
                EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + static_cast<long>(n)),
                          std::vector<uint8_t>(b.begin(), b.begin() + static_cast<long>(m)))
                    << what << ", " << size << " bytes, trial " << trial;
            };
            same_bytes(rtl::encode_run_length(row.data(), size, a.data()),
                       bytewise::encode_run_length(row.data(), size, b.data()), "run-length");
            same_bytes(rtl::encode_packbits(row.data(), size, a.data()),
                       bytewise::encode_packbits(row.data(), size, b.data()), "PackBits");
            same_bytes(rtl::encode_delta_row(row.data(), seed.data(), size, a.data()),
                       bytewise::encode_delta_row(row.data(), seed.data(), size, b.data()),
                       "delta row");
            // The three bits of `flags` stand for methods 1, 2 and 3, so 5 allows run-length and
            // delta rows. Method 0 is open in any case. With the four current methods this makes
            // 32 choices for each row.
            for (int flags = 0; flags < 8; ++flags)
                for (int current = 0; current < 4; ++current) {
                    const bool enabled[4] = {false, (flags & 1) != 0, (flags & 2) != 0,
                                             (flags & 4) != 0};
                    const rtl::Choice ours = rtl::choose_method(row.data(), seed.data(), size,
                                                                enabled, current, a.data());
                    const rtl::Choice theirs = bytewise::choose_method(
                        row.data(), seed.data(), size, enabled, current, b.data(), b2.data());
                    ASSERT_EQ(ours.method, theirs.method)
                        << size << " bytes, trial " << trial << ", methods " << flags
                        << ", current " << current;
                    // The bytes are read through `data`, since the chosen form may lie in an
                    // output buffer or be the row itself.
                    ASSERT_EQ(std::vector<uint8_t>(ours.data, ours.data + ours.count),
                              std::vector<uint8_t>(theirs.data, theirs.data + theirs.count))
                        << size << " bytes, trial " << trial << ", methods " << flags
                        << ", current " << current;
                    ++compared;
                }
        }
    // Proves that no combination was passed over: 21 sizes, 40 trials and 32 choices make 26880.
    EXPECT_EQ(compared, 21 * 40 * 32);
}

// A 24-bit raster of the job variant over the recording; its decoded rows.
rtl_test::Raster job_rows(Recording &rec, int width, const std::vector<std::vector<uint8_t>> &rows,
                          const uint8_t methods[4], std::string *plot = nullptr) {
    job::hpb_open_stream(rec.io, rec.fd(), 0, 0);
    // The raster has 300 dots an inch and 24 bits a pixel. With a printed size of 0 the rows keep
    // their width, which is what lets the decoded rows be compared with those put in.
    EXPECT_EQ(job::hpb_raster_begin(0, 0, 0, 0, 300, static_cast<int>(rows.size()), width, 24, 1,
                                    1.0, methods, 0),
              0);
    // The writer owns the row buffer. A row must be copied into it before the call that sends it,
    // and the pointer is fetched anew for each row instead of being kept.
    for (const auto &r : rows) {
        std::copy(r.begin(), r.end(), job::hpb_rgb_row());
        job::hpb_raster_row_rgb();
    }
    job::hpb_raster_end();
    job::hpb_end_page();
    const std::string s = rec.bytes();
    // The raw bytes are handed out as well, for checks of single escape sequences that the decoded
    // rows no longer show.
    if (plot)
        *plot = s;
    return rtl_test::decode_raster(s, 3 * static_cast<size_t>(width), 1);
}

TEST(RtlRaster, MethodChoice) {
    Recording rec;
    const uint8_t all[4] = {1, 1, 1, 1}, none[4] = {};
    std::string plot;
    // A row equal to its seed is an empty delta row.
    auto r =
        job_rows(rec, 4, {std::vector<uint8_t>(12, 0), std::vector<uint8_t>(12, 0)}, all, &plot);
    // The seed starts as zeros, so the first zero row is already an empty delta row. It costs 0,
    // while PackBits, also empty, would pay 2 for its announcement. The sequence names method 3
    // once; the second row is only b0W because the method stays.
    EXPECT_NE(plot.find("\033*r1A\033*b3m0W\033*b0W\n\033*rC"), std::string::npos);
    EXPECT_EQ(r.rows.size(), 2u) << r.error;

    // The plain variant with only method 0: whole rows, never an "m" parameter.
    plain::hpb_open_stream(rec.io, rec.fd(), 0, 0);
    // 20 dots in 3 bits are three planes of 3 bytes each. With all four methods off the set-up
    // still succeeds and sends the rows uncompressed.
    ASSERT_EQ(plain::hpb_raster_begin(0, 0, 0, 0, 300, 2, 20, 3, 1, 1.0, none, 0), 0);
    for (int i = 0; i < 2; ++i)
        plain::hpb_raster_row_planes();
    plain::hpb_raster_end();
    plain::hpb_end_page();
    plot = rec.bytes();
    // The first two planes of a row end in V and the last in W, so two rows give four V and two W
    // transfers.
    EXPECT_EQ(count_of(plot, "\033*b3V"), 4u);
    EXPECT_EQ(count_of(plot, "\033*b3W"), 2u);
    // The search starts at the beginning of the raster data, as an m before it would say nothing
    // about the rows.
    EXPECT_EQ(plot.find('m', plot.find("\033*r1A")), std::string::npos);
    EXPECT_NE(plot.find("\033*r24S"), std::string::npos) << "whole bytes of dots";

    // Varied rows come back equal, each in its shortest form.
    std::vector<std::vector<uint8_t>> rows;
    uint32_t state = 1;
    // Rows 0, 3 and 6 consist of runs of up to 40 equal bytes, which compress well, and the others
    // are noise or copies. Rows 1, 5 and 9 repeat the row above, which makes the empty delta row
    // the cheapest form there.
    for (int y = 0; y < 12; ++y) {
        std::vector<uint8_t> row(3 * 50);
        for (size_t i = 0; i < row.size(); ++i) {
            state = state * 1103515245 + 12345;
            row[i] = y % 3 == 0 ? static_cast<uint8_t>(i / 40) : static_cast<uint8_t>(state >> 24);
        }
        if (y % 4 == 1)
            row = rows.back();
        rows.push_back(row);
    }
    r = job_rows(rec, 50, rows, all);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.rows, rows);
    for (size_t y = 0; y < rows.size(); ++y) {
        uint8_t out[512];
        // A method is chosen by its size plus 2 for an announcement, so a row may exceed the
        // smaller of the plain and run-length sizes by no more than those 2 bytes.
        EXPECT_LE(r.sizes[y],
                  std::min(rows[y].size(), rtl::encode_run_length(rows[y].data(), 150, out)) + 2);
    }
    EXPECT_EQ(r.methods[1], 3) << "a repeated row";
}

// Raster set-ups the writer refuses write nothing and give their status; without a rotation of
// 0 or more the raster operations do nothing; unknown units are taken as inches.
TEST(RtlRaster, SetUpRefusals) {
    Recording rec;
    const uint8_t methods[4] = {1, 1, 1, 1};
    const struct {
        int rows, pixels, bits;
        const uint8_t *methods;
        int status;
        const char *message;
    } cases[] = {
        {0, 8, 24, methods, 99, "bad no. of rows or pixels/row specified!\n"},
        {4, -1, 24, methods, 99, "bad no. of rows or pixels/row specified!\n"},
        {4, 8, 16, methods, 98, "Input must be either 1, 3, 8, or 24 bits/pixel.\n"},
        {4, 8, 3, nullptr, 97, "no compression modes designated.\n"},
    };
    plain::hpb_open_stream(rec.io, rec.fd(), 0, 0);
    // The rows of the table use the same open plot, so each refusal must also leave the writer
    // able to take the next set-up.
    for (const auto &c : cases) {
        const std::string s = written_by(rec, [&] {
            EXPECT_EQ(plain::hpb_raster_begin(0, 0, 0, 0, 300, c.rows, c.pixels, c.bits, 1, 1.0,
                                              c.methods, 0),
                      c.status)
                << c.message;
        });
        EXPECT_EQ(s, "") << c.message;
        EXPECT_EQ(rec.messages(), c.message);
        // messages() reads from the start of the file, so without emptying it the next case would
        // see this message in front of its own.
        rewind(rec.io.err);
        ASSERT_EQ(ftruncate(fileno(rec.io.err), 0), 0);
    }

    // The tenth argument is the rotation. The raster calls still return 0 and print nothing, so
    // the refusal shows only in the missing bytes.
    plain::hpb_new_plot(2, 2, 0, 0, 0, 0, 0, 0, -1, -90, 0);
    EXPECT_EQ(written_by(rec,
                         [&] {
                             EXPECT_EQ(plain::hpb_raster_begin(0, 0, 0, 0, 300, 2, 8, 3, 1, 1.0,
                                                               methods, 0),
                                       0);
                             plain::hpb_raster_row_planes();
                             const uint8_t row[3] = {0xff, 0, 0xff};
                             EXPECT_EQ(plain::rasrow(row), 0);
                             plain::hpb_raster_end();
                         }),
              "")
        << "a negative rotation allows no raster";
    EXPECT_EQ(rec.messages(), "");

    // Three plotter units a user unit: a printed size of 24 units is taken as 24 inches.
    plain::hpb_open_stream(rec.io, rec.fd(), 0, -3);
    // 24 inches at 1 dot an inch make an output width of 24 dots. The 12 pixels of input do not
    // set the width once a printed size is given.
    ASSERT_EQ(plain::hpb_raster_begin(0, 0, 24, 24, 1, 12, 12, 3, 1, 1.0, methods, 0), 0);
    EXPECT_EQ(plain::hpb_raster_output_width(), 24);
    EXPECT_EQ(rec.messages(), "Error: unknown plotter units. Units defaulted to inches\n");
    plain::hpb_raster_end();
    plain::hpb_end_page();
}

TEST(RtlRaster, RowEntryScalesAndDithers) {
    Recording rec;
    const uint8_t methods[4] = {1, 1, 1, 1};
    // Twice the size both ways: every dot and every row twice.
    job::hpb_open_stream(rec.io, rec.fd(), 0, 0);
    // 6/300 by 8/300 inch at 300 dots an inch is 6 rows of 8 dots, from 3 rows of 4 pixels.
    ASSERT_EQ(job::hpb_raster_begin(0, 0, 6.0 / 300, 8.0 / 300, 300, 3, 4, 24, 1, 1.0, methods, 0),
              0);
    EXPECT_EQ(job::hpb_raster_output_width(), 8);
    EXPECT_EQ(job::hpb_raster_output_rows(), 6);
    std::vector<std::vector<uint8_t>> in;
    for (int y = 0; y < 3; ++y) {
        std::vector<uint8_t> row(12);
        // The twelve bytes of a row all differ, so a swapped channel or a shifted pixel cannot go
        // unnoticed.
        for (int i = 0; i < 12; ++i)
            row[i] = static_cast<uint8_t>(10 * y + i);
        in.push_back(row);
        EXPECT_EQ(job::rasrow(row.data()), 0);
    }
    job::hpb_raster_end();
    job::hpb_end_page();
    const auto r = rtl_test::decode_raster(rec.bytes(), 24, 1);
    ASSERT_EQ(r.rows.size(), 6u) << r.error;
    // Each output dot comes from the input at half its row and column: row 5, dot 7 must equal row
    // 2, pixel 3 in all three channels.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(r.rows[y][3 * x + c], in[y / 2][3 * (x / 2) + c]) << y << " " << x;
    // A null row is answered with 55, where the rows accepted above gave 0.
    EXPECT_EQ(job::rasrow(nullptr), 55);

    // The plain variant: grey dots against the 16 x 16 matrix; half as large, the darker dots.
    plain::hpb_open_stream(rec.io, rec.fd(), 0, 0);
    // 32 x 32 grey pixels are printed on 16 x 16 dots, so each dot stands for a square of 2 x 2
    // pixels and the matrix covers the picture exactly once.
    ASSERT_EQ(
        plain::hpb_raster_begin(0, 0, 16.0 / 300, 16.0 / 300, 300, 32, 32, 8, 0, 1.0, methods, 0),
        0);
    int size = 0;
    const uint8_t *matrix = plain::hpb_dither_matrix(&size);
    ASSERT_EQ(size, 16);
    const std::vector<uint8_t> m(matrix, matrix + 256);
    // Sorting must give 0 to 255 with each value once. The share of inked dots then follows the
    // grey value exactly: a dot is set where the value is below the matrix, so 200 sets 55 of 256
    // dots and 0 sets 255.
    std::vector<uint8_t> sorted = m;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(sorted[i], i) << "the matrix is a permutation";
    EXPECT_EQ(std::vector<uint8_t>(m.begin(), m.begin() + 16),
              (std::vector<uint8_t>{251, 235, 107, 11, 79, 39, 75, 203, 252, 236, 108, 12, 80, 40,
                                    76, 204}));
    for (int y = 0; y < 32; ++y) {
        // The dark pixel alternates between columns 0 and 1, so each square at the left edge holds
        // two dark pixels on its diagonal. The dot must come out as 0, the darkest value; a mean
        // would be 100 and would give another pattern.
        std::vector<uint8_t> row(32, 200);
        row[y % 2] = 0; // one dark dot in every second pair of rows' first pair of dots
        plain::rasrow(row.data());
    }
    plain::hpb_raster_end();
    plain::hpb_end_page();
    // Each decoded row holds three planes of 2 bytes, one bit for each of the 16 dots.
    const auto p = rtl_test::decode_raster(rec.bytes(), 2, 3);
    ASSERT_EQ(p.rows.size(), 16u) << p.error;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The highest bit is the leftmost dot, so dot 9 is bit 0x40 of byte 1.
            const bool bit = p.rows[y][x / 8] & (0x80 >> (x % 8));
            // Grey inks the planes alike, so the second plane, which starts at byte 2, must repeat
            // the first.
            EXPECT_EQ(p.rows[y][2 + x / 8] & (0x80 >> (x % 8)) ? 1 : 0, bit ? 1 : 0);
            const uint8_t value = x == 0 ? 0 : 200;
            EXPECT_EQ(bit, value < m[y * 16 + x]) << y << " " << x;
        }
}

} // namespace

namespace {

TEST(PlotDrawing, WedgesNumbersColoursPolygons) {
    Recording rec;
    plain::hpb_open_stream(rec.io, rec.fd(), 0, 0);
    // The third parameter is the sweep, not the end angle: from 350 to 10 it is 10 - 350 + 360 =
    // 20. A start of -90 is written as 270 with a sweep of 180, and 0 to 360 stays a full turn.
    const struct {
        double start, end;
        const char *text;
    } wedges[] = {
        {0, 360, "EW1016,0,360PU"}, {350, 10, "EW1016,350,20PU"}, {-90, 90, "EW1016,270,180PU"}};
    for (const auto &w : wedges)
        EXPECT_NE(written_by(rec, [&] { plain::hpb_wedge(0, 0, 1, w.start, w.end); }).find(w.text),
                  std::string::npos)
            << w.text;
    // Mode 2 fills, so the wedge becomes WG instead of the outline EW. The mode stays set for the
    // rest of this test, so the polygons at its end are filled too.
    plain::hpb_set_fill_mode(2);
    EXPECT_NE(written_by(rec, [] { plain::hpb_wedge(0, 0, 1, 0, 90); }).find("WG1016,0,90PU"),
              std::string::npos);

    // With 0 decimals the point stays and with -1 it goes. Below that each step drops one more
    // digit, so 1234 with -3 loses two and gives 12. A half goes away from zero: -1.25 with one
    // decimal is -1.3.
    const struct {
        double value;
        int decimals;
        const char *text;
    } numbers[] = {{2.999, 2, "3.00"}, {-1.25, 1, "-1.3"}, {7.6, 0, "8."},
                   {7.6, -1, "8"},     {1234, -3, "12"},   {0.5, 3, "0.500"}};
    for (const auto &n : numbers)
        EXPECT_EQ(plain::hpb_number_text(n.value, n.decimals), n.text) << n.value;
    EXPECT_NE(written_by(rec, [] { plain::hpb_number(1, 1, 0.2, 2.999, 0, 2); }).find("LB3.00\x03"),
              std::string::npos);

    // Index 407 has no colour and must write nothing. Changing pen 1, which is selected, lifts the
    // pen first, hence the PU; pen 3 is not in use and needs none.
    EXPECT_EQ(written_by(rec, [] { plain::hpb_pen_colour_index(1, 407); }), "");
    EXPECT_EQ(written_by(rec, [] { plain::hpb_pen_colour_index(1, 2); }), "PUPC1,255,0,0");
    EXPECT_EQ(written_by(rec, [] { plain::hpb_pen_colour_index(3, 12); }), "PC3,187,187,187");

    // 512 points fit the polygon buffer in one instruction; 513 go through the splitter.
    for (int n : {512, 513}) {
        std::vector<float> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[i] = static_cast<float>(5 * std::cos(2 * 3.14159265 * i / n));
            y[i] = static_cast<float>(5 * std::sin(2 * 3.14159265 * i / n));
        }
        // `n` serves as the list of point counts with a single entry, so the whole circle is one
        // sub-polygon.
        const std::string s =
            written_by(rec, [&] { plain::hpb_polygon(x.data(), y.data(), &n, 1); });
        // Both sides are truth values: 512 points must give exactly one polygon instruction and
        // 513 any other number. The next check requires that each polygon begun is also closed.
        EXPECT_EQ(count_of(s, "PM0") == 1, n == 512) << n;
        EXPECT_EQ(count_of(s, "PM2") == count_of(s, "PM0"), true) << n;
    }
}

// The pen moves of the PE instructions (eight-bit polyline encoding) of a plot's bytes, fed in
// the order written, in absolute plotter units: relative moves go on from the last point.
struct Move {
    bool down;
    long x, y;
};
class PenMoves {
  public:
    // The pen position is kept between calls, so bytes must be fed to the same object in the order
    // written; leaving some out would shift the relative moves that follow, up to the next
    // absolute one.
    std::vector<Move> operator()(const std::string &s) {
        std::vector<Move> moves;
        // The search looks for the two letters anywhere, so the label texts of the tests must not
        // contain them. After an instruction it goes on from the semicolon that closed it.
        for (size_t p = s.find("PE"); p != std::string::npos; p = s.find("PE", p)) {
            bool up = false, absolute = false;
            long numbers[2], value = 0;
            int have = 0, shift = 0;
            for (p += 2; p < s.size() && s[p] != ';'; ++p) {
                const auto b = static_cast<uint8_t>(s[p]);
                if (b == '<') {
                    up = true;
                } else if (b == '=') {
                    absolute = true;
                } else if (b >= 63 && b <= 126) {
                    // Digits come lowest first, 6 bits each. For the bytes 111 and 222 this adds
                    // 48 and then 31 x 64, giving 2032.
                    value += static_cast<long>(b - 63) << shift;
                    shift += 6;
                } else if (b >= 191 && b <= 254) {
                    value += static_cast<long>(b - 191) << shift;
                    // The lowest bit is the sign and the rest the size, so 2032 becomes 1016 and 3
                    // becomes -1.
                    numbers[have++] = value & 1 ? -(value >> 1) : value >> 1;
                    value = shift = 0;
                    if (have == 2) {
                        x_ = absolute ? numbers[0] : x_ + numbers[0];
                        y_ = absolute ? numbers[1] : y_ + numbers[1];
                        moves.push_back({!up, x_, y_});
                        have = 0;
                        // Pen up and absolute hold for one pair of coordinates only; the next pair
                        // is a drawn relative move unless it is marked again.
                        up = absolute = false;
                    }
                } else {
                    // Any other byte means that the writer broke the encoding. Reading stops
                    // there, as the position can no longer be known.
                    ADD_FAILURE() << "byte " << int{b} << " in a PE instruction";
                    return moves;
                }
            }
        }
        return moves;
    }

  private:
    long x_ = 0, y_ = 0;
};

// Where (x, y) in plotter units lies on the ellipse about the origin (1 on the curve).
double on_ellipse(const Move &m, double rotation, double a, double b) {
    // Turns the point back by the rotation and divides by 1016 plotter units an inch, so that u
    // and v lie along the two axes. For axes 2 and 1 without rotation, (2032, 0) gives 1 and (0,
    // 2032) gives 2.
    const double r = rotation * 3.14159265358979 / 180;
    const double u = (m.x * std::cos(r) + m.y * std::sin(r)) / 1016;
    const double v = (-m.x * std::sin(r) + m.y * std::cos(r)) / 1016;
    return std::hypot(u / a, v / b);
}

TEST(PlotDrawing, EllipsesArcsAndCurves) {
    Recording rec;
    PenMoves pe_moves;
    plain::hpb_open_stream(rec.io, rec.fd(), 0, 0);
    for (int mode : {1, 2}) {
        plain::hpb_set_fill_mode(mode);
        const std::string s = written_by(rec, [] { plain::hpb_ellipse(0, 0, 30, 2, 1); });
        const auto m = pe_moves(s);
        // One move to the start and 144 drawn steps of 2.5 degrees. The last point must fall
        // exactly on the first, as the checks below require, or the outline would stay open.
        ASSERT_EQ(m.size(), 145u) << mode;
        EXPECT_FALSE(m[0].down);
        for (const auto &p : m)
            EXPECT_NEAR(on_ellipse(p, 30, 2, 1), 1, 0.002) << p.x << " " << p.y;
        EXPECT_EQ(m.back().x, m[0].x);
        EXPECT_EQ(m.back().y, m[0].y);
        // The polygon instructions must be there once in mode 2 and absent as a pair in mode 1,
        // where the ellipse is only drawn.
        EXPECT_EQ(count_of(s, "PM0") == 1 && count_of(s, "PM2PUFP") == 1, mode == 2) << s;
    }
    plain::hpb_set_fill_mode(1);
    // An axis of length 0 leaves no ellipse, and nothing may be written, not even a pen move.
    EXPECT_EQ(written_by(rec, [] { plain::hpb_ellipse(0, 0, 0, 0, 1); }), "");

    // Arcs between polar angles: (2, 0) to (0, 1); from 45 degrees, where y = x; a full turn.
    const struct {
        double start, end;
        long x0, y0, x1, y1;
        size_t moves;
    } arcs[] = {
        {0, 90, 2032, 0, 0, 1016, 37},
        {45, 90, 908, 908, 0, 1016, 12},
        {0, 360, 2032, 0, 2032, 0, 145},
        {270, 0, 0, -1016, 2032, 0, 37},
    };
    // A quarter turn is 36 steps and the first move. At a polar angle of 45 degrees x equals y at
    // 0.894 inch, or 908 units; there the curve's own angle is 63.4 degrees, so the 26.6 left to
    // 90 take 11 steps and 12 moves. From 270 to 0 the arc runs forward through 360, not back.
    for (const auto &a : arcs) {
        const std::string s =
            written_by(rec, [&] { plain::hpb_elliptic_arc(0, 0, 0, 2, 1, a.start, a.end); });
        const auto m = pe_moves(s);
        ASSERT_EQ(m.size(), a.moves) << a.start << " " << a.end;
        EXPECT_NEAR(m[0].x, a.x0, 1);
        EXPECT_NEAR(m[0].y, a.y0, 1);
        EXPECT_NEAR(m.back().x, a.x1, 1);
        EXPECT_NEAR(m.back().y, a.y1, 1);
        for (const auto &p : m)
            EXPECT_NEAR(on_ellipse(p, 0, 2, 1), 1, 0.002);
        EXPECT_EQ(s.substr(s.size() - 3), ";PU");
    }

    // The curve passes through its points; through points on a line it is that line; repeated
    // points change nothing.
    const float cx[] = {0, 1, 1, 3, 4, 4}, cy[] = {0, 2, 2, 1, 3, 3};
    std::string s = written_by(rec, [&] { plain::hpb_curve(cx, cy, 6); });
    auto m = pe_moves(s);
    // Two of the six points repeat their neighbour, which leaves four points and three spans. Each
    // span is 50 drawn steps, and one move leads to the start.
    ASSERT_EQ(m.size(), 1u + 3 * 50);
    const int through[][2] = {{0, 0}, {1, 2}, {3, 1}, {4, 3}};
    // The end of each span is a given point, so every 50th move must lie on one, within a plotter
    // unit of rounding.
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(m[50 * k].x, through[k][0] * 1016, 1) << k;
        EXPECT_NEAR(m[50 * k].y, through[k][1] * 1016, 1) << k;
    }
    // Through points on a circle the curve keeps to the circle between them (a chord would
    // leave it by 0.86 %).
    std::vector<float> ox(25), oy(25);
    // The points are 15 degrees apart and the last falls on the first, which makes 24 spans.
    for (int i = 0; i < 25; ++i) {
        ox[i] = static_cast<float>(3 * std::cos(i * 3.14159265358979 / 12));
        oy[i] = static_cast<float>(3 * std::sin(i * 3.14159265358979 / 12));
    }
    const auto round =
        pe_moves(written_by(rec, [&] { plain::hpb_curve(ox.data(), oy.data(), 25); }));
    ASSERT_EQ(round.size(), 1u + 24 * 50);
    // Leaves out the first two and the last two spans, where the curve has fewer neighbouring
    // points to take its direction from.
    for (size_t i = 100; i < 1100; ++i)
        EXPECT_NEAR(std::hypot(round[i].x, round[i].y) / 3048, 1, 0.002) << i;
    const float ux[] = {0, 1, 2, 3}, uy[] = {0, 1, 2, 3};
    // Here the first point is repeated instead of the second and the last, and the moves must be
    // the same as before, one by one. This has to run before `m` is used again for the straight
    // line.
    const auto again = pe_moves(written_by(rec, [&] {
        const float x[] = {0, 0, 1, 3, 4}, y[] = {0, 0, 2, 1, 3};
        plain::hpb_curve(x, y, 5);
    }));
    ASSERT_EQ(again.size(), m.size());
    for (size_t i = 0; i < m.size(); ++i)
        EXPECT_TRUE(again[i].x == m[i].x && again[i].y == m[i].y) << i;
    m = pe_moves(written_by(rec, [&] { plain::hpb_curve(ux, uy, 4); }));
    ASSERT_EQ(m.size(), 151u);
    for (const auto &p : m)
        EXPECT_NEAR(p.x, p.y, 1);
    s = written_by(rec, [] {
        const float x[] = {1, 1}, y[] = {2, 2};
        plain::hpb_curve(x, y, 2);
    });
    // Two equal points leave nothing to draw between: one move to the place, then the pen goes
    // down and up and makes a dot.
    EXPECT_EQ(pe_moves(s).size(), 1u);
    EXPECT_EQ(s.substr(s.size() - 5), ";PDPU");
}

TEST(PlotDrawing, AxisScales) {
    // The spread of the values is divided by the length less one: -3 to 7 on length 6 is 10 / 5 =
    // 2. The first value is then moved outwards to a multiple of the step, here from -3 to -4.
    // Counting down starts above the top value, so 10 becomes 12 with a step of -4.
    const struct {
        std::vector<float> values;
        double length;
        int count, increment;
        float first, step;
    } cases[] = {
        {{0, 10, 3, 0, 0}, 5, 3, 1, 0, 4},         // 10 / 4 = 2.5 rounds up to 4
        {{-3, 7, 0, 0}, 6, 2, 1, -4, 2},           // exactly 2
        {{1.5f, 2.5f, 0, 0}, 3, 2, 1, 1.5f, 0.5f}, // exactly 0.5
        {{0.2f, 0.4f, 0, 0}, 2, 2, 1, 0.2f, 0.2f}, // exactly 0.2 (length below 3: half of it)
        {{0, 10, 0, 0}, 5, 2, -1, 12, -4},         // counting down from the top
        {{5, 99, 15, 99, 0, 0, 0}, 11, 2, 2, 5, 1},
        {{3, 3, 0, 0}, 4, 2, 1, 3, 1},        // no spread: unit steps
        {{0, 700, 0, 0}, 0.5, 2, 1, 0, 2000}, // shorter than 1 counts as 1
    };
    for (const auto &c : cases) {
        auto v = c.values;
        plain::hpb_axis_scale(v.data(), c.length, c.count, c.increment);
        // The results are stored behind the data, one increment apart. With 2 values and an
        // increment of 2 the data are at 0 and 2, the first value at 4 and the step at 6, so the
        // array needs room for both; the sign of the increment does not matter for the place.
        const size_t at = static_cast<size_t>(c.count * std::abs(c.increment));
        EXPECT_FLOAT_EQ(v[at], c.first) << c.values[1];
        EXPECT_FLOAT_EQ(v[at + static_cast<size_t>(std::abs(c.increment))], c.step) << c.values[1];
    }
}

TEST(PlotDrawing, AxesLinesGridsLists) {
    Recording rec;
    PenMoves pe_moves;
    plain::hpb_open_stream(rec.io, rec.fd(), 0, 0);
    // Ticks every unit on the side of the label's sign, a number at each, the label centred.
    for (int side : {1, -1}) {
        // The size of the fifth argument is the length of the label, five letters, and its sign
        // chooses the side. The axis is 3 inches long and starts at 10 with 5 an inch.
        const std::string s =
            written_by(rec, [&] { plain::hpb_axis(0, 0, "DEPTH", 5 * side, 3, 0, 10, 5); });
        const auto m = pe_moves(s);
        // One move to the start and three for each of the four ticks, at 0, 1, 2 and 3 inches; the
        // moves to the numbers follow.
        ASSERT_GE(m.size(), 1u + 4 * 3) << s;
        for (int k = 0; k < 4; ++k) {
            // The first move of each group lies on the axis, and the second is the end of the
            // tick, 127 units or an eighth of an inch to the chosen side.
            EXPECT_EQ(m[1 + 3 * k].x, 1016 * k);
            EXPECT_EQ(m[2 + 3 * k].y, 127 * side) << k;
        }
        for (const char *n : {"LB10.00\x03", "LB15.00\x03", "LB20.00\x03", "LB25.00\x03"})
            EXPECT_EQ(count_of(s, n), 1u) << n;
        EXPECT_EQ(count_of(s, "LBDEPTH\x03"), 1u);
        // Four numbers and the label, so no number is written twice and no other text appears.
        EXPECT_EQ(count_of(s, "LB"), 5u);
    }
    // Large steps are written in powers of ten; another label origin is left for the axis.
    plain::hpb_font(-1, -1, 0, 0, -1, 0, -1, 100, 400, 3);
    std::string s = written_by(rec, [] { plain::hpb_axis(0, 0, "X", 1, 1, 90, 0, 2500); });
    // The axis sets the label origin it needs before anything else and puts the caller's back at
    // the end, so labels drawn later are placed as before.
    EXPECT_EQ(s.rfind("LO1", 0), 0u) << s;
    EXPECT_EQ(s.substr(s.size() - 3), "LO3");
    // A step of 2500 is shown as 2.50 with the power 3. The "* 10" and its exponent are separate
    // labels, as the exponent stands at another place.
    for (const char *n : {"LB0.00\x03", "LB2.50\x03", "LB* 10\x03", "LB3\x03"})
        EXPECT_EQ(count_of(s, n), 1u) << n;

    // Lines through points scaled by the first value and step after the data, with markers.
    const float x[] = {1, 3, 5, 1, 2}, y[] = {0, 10, 20, 0, 10};
    // The last two elements of each array are the first value and the step for an inch, not
    // points. So x = 5 lies at (5 - 1) / 2 = 2 inches, and y = 20 at 20 / 10 = 2 inches.
    s = written_by(rec, [&] { plain::hpb_line(x, y, 3, 1, 2, 3); });
    auto m = pe_moves(s);
    ASSERT_EQ(m.size(), 5u);
    // The line through the three points comes first, then the pen goes up to points 0 and 2 for
    // the markers, as the fifth argument asks for one at every second point.
    const Move want[] = {
        {false, 0, 0}, {true, 1016, 1016}, {true, 2032, 2032}, {false, 0, 0}, {false, 2032, 2032}};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(m[i].down == want[i].down && m[i].x == want[i].x && m[i].y == want[i].y) << i;
    EXPECT_EQ(count_of(s, "DL"), 30u);
    EXPECT_NE(s.find("DI1,0SISASMD"), std::string::npos) << s;
    EXPECT_NE(s.find("SM;SSSI0.1235,0.1778DI0,1"), std::string::npos)
        << "the size and direction return";
    s = written_by(rec, [&] { plain::hpb_line(x, y, 3, 1, -1, 20); });
    EXPECT_EQ(count_of(s, "DL"), 0u) << "the markers are defined once a plot";
    EXPECT_EQ(count_of(s, "SASMA"), 1u);
    // A negative marker spacing leaves the line out, so each move only carries the pen to a
    // marker.
    for (const auto &p : pe_moves(s))
        EXPECT_FALSE(p.down);

    // A grid of pens: a rectangle a run of equal pens, a pen selection at each change.
    const int pens[] = {1, 1, 2, 3, 3, 3};
    // Two rows of three cells, each 1 inch wide and 0.5 high, from (1, 1). The first row is pen 1
    // twice and then pen 2, the second pen 3 throughout. The run of pen 1 ends at 3 inches across
    // and 1.5 up, hence RA3048,1524, and equal neighbours give three rectangles instead of six.
    s = written_by(rec, [&] { plain::hpb_pen_grid(1, 1, 1, 0.5, 2, 3, pens); });
    EXPECT_EQ(count_of(s, "RA"), 3u);
    EXPECT_NE(s.find("RA3048,1524SP2PE"), std::string::npos) << s;
    EXPECT_NE(s.find("RA4064,1524SP3PE"), std::string::npos) << s;
    EXPECT_NE(s.find("RA4064,2032"), std::string::npos) << s;

    const int ints[] = {1, -2};
    const float reals[] = {0.5f, 2};
    // Kinds 4, 1 and 6 write the integers, the text and the reals; kind 3 writes nothing.
    // Separator 1 puts a comma after each number and a semicolon at the end, 2 a semicolon and a
    // colon, and other values nothing at all. The text gets only the closing sign.
    const struct {
        int kind, separator;
        const char *text;
    } lists[] = {{4, 1, "1,-2,;"}, {4, 2, "1;-2;:"},     {4, 0, "1-2"}, {4, 7, "1-2"},
                 {1, 1, "AB;"},    {6, 1, "0.5000,2,;"}, {3, 1, ""}};
    for (const auto &l : lists)
        EXPECT_EQ(
            written_by(rec, [&] { plain::hpb_list(l.kind, ints, "AB", reals, 2, l.separator); }),
            l.text)
            << l.kind << " " << l.separator;
    // Read without written_by, whose own flush would hide whether the list had already been sent.
    plain::hpb_list(5, ints, nullptr, nullptr, 2, 2);
    EXPECT_EQ(rec.bytes(), "1;-2;:") << "kind 5 sends the buffer";
}

} // namespace

namespace {

// What an operation writes with its PE instructions shown as "PE;", and the pen moves of them.
struct Written {
    std::string text;
    std::vector<Move> moves;
};
Written written_shown(Recording &rec, PenMoves &moves, const std::function<void()> &operation) {
    // Closes a PE instruction left open by earlier steps. Otherwise the operation's first moves
    // would be added to it without a mnemonic of their own, and neither the text nor the moves
    // could be read.
    plain::hpb_pe_end();
    const std::string s = written_by(rec, operation);
    // The caller passes the same PenMoves each time, so relative moves go on from where the
    // previous operation left the pen.
    Written w{"", moves(s)};
    // Instructions one by one: a mnemonic and its parameters.
    for (size_t p = 0; p < s.size();) {
        // The bytes of a PE instruction can look like letters of other instructions, so it is
        // passed over in one piece. The semicolon (59) is a sure end, as the encoded bytes are <
        // and = and values from 63 up.
        if (s.compare(p, 2, "PE") == 0) {
            const size_t end = s.find(';', p);
            w.text += "PE;";
            p = end == std::string::npos ? s.size() : end + 1;
            continue;
        }
        // Takes two letters and then the characters a number list can have. This holds for
        // instructions without text; a label would be cut in the wrong places.
        w.text += s.substr(p, 2);
        for (p += 2; p < s.size() && std::string("0123456789.,-").find(s[p]) != std::string::npos;)
            w.text += s[p++];
    }
    return w;
}

TEST(PlotDrawing, InstructionTable) {
    Recording rec;
    PenMoves pe_moves;
    plain::hpb_open_stream(rec.io, rec.fd(), 0, 0); // inches: 1016 plotter units each
    const int pens[] = {1, 2, 3, 4};
    // The cases run in order on one open plot and leave their settings behind. The polygon pen set
    // in one case is used by the rectangle and the circle after it, until the case that passes -1
    // removes it, so these cases must keep their order. Expected moves are in plotter units and
    // may be off by one.
    const struct {
        const char *what;
        // 1 draws the outline, 2 fills, and 3 does both.
        int fill_mode;
        std::function<void()> operation;
        const char *text;
        std::vector<Move> moves;
    } cases[] = {
        {"anchor", 1, [] { plain::hpb_anchor(1, 2); }, "AC1016,2032", {}},
        {"fill type 1", 1, [] { plain::hpb_fill_type(1, -1, 0, 0); }, "FT1", {}},
        {"fill type 2", 1, [] { plain::hpb_fill_type(2, -1, 0, 0); }, "FT2", {}},
        {"hatching", 1, [] { plain::hpb_fill_type(3, -1, 0.25, 45); }, "FT3,254,45", {}},
        {"cross-hatching out of range",
         1,
         [] { plain::hpb_fill_type(4, -1, -1, 400); },
         "FT4,0,0",
         {}},
        {"shading", 1, [] { plain::hpb_fill_type(10, -1, 30, 0); }, "FT10,30", {}},
        {"shading out of range", 1, [] { plain::hpb_fill_type(10, -1, 150, 0); }, "FT10,50", {}},
        {"pattern", 1, [] { plain::hpb_fill_type(11, -1, 3, 2); }, "FT11,3,1", {}},
        {"another type", 1, [] { plain::hpb_fill_type(7, -1, 3, 2); }, "FT1", {}},
        {"circle outline",
         1,
         [] { plain::hpb_circle(1, 1, 0.5); },
         "PE;CI508",
         {{false, 1016, 1016}}},
        {"circle filled",
         2,
         [] { plain::hpb_circle(1, 1, 0.5); },
         "PE;PMCI508PM2PUFP",
         {{false, 1016, 1016}}},
        {"circle filled and outlined",
         3,
         [] { plain::hpb_circle(1, 1, 0.5); },
         "PE;PMCI508PM2PUFPEP",
         {{false, 1016, 1016}}},
        {"raster fill", 1, [&] { plain::hpb_raster_fill(2, 2, 2, pens); }, "RF2,2,2,1,2,3,4", {}},
        {"raster fill of one column", 1, [&] { plain::hpb_raster_fill(3, 1, 4, pens); }, "RF3", {}},
        {"raster fill index 0", 1, [&] { plain::hpb_raster_fill(0, 2, 2, pens); }, "RF", {}},
        {"rectangle outline",
         1,
         [] { plain::hpb_rectangle(1, 1, 2, 3); },
         "PE;PU",
         {{false, 1016, 1016},
          {true, 1016, 3048},
          {true, 2032, 3048},
          {true, 2032, 1016},
          {true, 1016, 1016}}},
        {"rectangle filled",
         2,
         [] { plain::hpb_rectangle(1, 1, 2, 3); },
         "PE;RA2032,3048PU",
         {{false, 1016, 1016}}},
        {"rectangle filled and outlined",
         3,
         [] { plain::hpb_rectangle(1, 1, 2, 3); },
         "PE;RA2032,3048EPPU",
         {{false, 1016, 1016}}},
        // A polygon pen fills with its own pen and selects the current one again.
        {"polygon pen", 1, [] { plain::hpb_fill_type(1, 2, 0, 0); }, "FT1", {}},
        {"rectangle filled with the polygon pen",
         2,
         [] { plain::hpb_rectangle(1, 1, 2, 3); },
         "PE;PUSP2RA2032,3048PUSP1PU",
         {{false, 1016, 1016}}},
        {"circle filled with the polygon pen",
         2,
         [] { plain::hpb_circle(1, 1, 0.5); },
         "PE;PMCI508PM2PUSP2FPSP1",
         {{false, 1016, 1016}}},
        {"no polygon pen", 1, [] { plain::hpb_fill_type(1, -1, 0, 0); }, "FT1", {}},
        {"rectangle filled without it",
         2,
         [] { plain::hpb_rectangle(1, 1, 2, 3); },
         "PE;RA2032,3048PU",
         {{false, 1016, 1016}}},
        // A polygon beyond the buffer with every point on one level: segments between the
        // outermost x values, those that two sub-polygons share dropped.
        {"flat polygon",
         2,
         [] {
             // With a limit of 3 the seven points do not fit the buffer. The sub-polygons reach
             // from 0 to 3 and from 3 to 5; the shared 3 is dropped, which leaves one segment
             // between 5 and 0 inches, or 5080 and 0 units.
             const float x[] = {0, 3, 1, 2, 3, 5, 4}, y[] = {1, 1, 1, 1, 1, 1, 1};
             const int counts[] = {4, 3};
             plain::hpb_set_polygon_limit(3);
             plain::hpb_polygon(x, y, counts, 2);
             plain::hpb_set_polygon_limit(-1);
         },
         "PE;PUPAPM0PE;PUPM2FP",
         {{false, 5080, 1016}, {true, 0, 1016}}},
        {"line attributes", 1, [] { plain::hpb_line_attributes(2, 3, 4); }, "LA1,2LA2,3LT4", {}},
        {"solid line", 1, [] { plain::hpb_line_attributes(0, 7, 9); }, "LT", {}},
        {"line attributes out of range", 1, [] { plain::hpb_line_attributes(5, 0, -1); }, "", {}},
        {"screened vectors off", 1, [] { plain::hpb_screened_vectors(0, 0, 0); }, "PUSV0", {}},
        {"shaded vectors", 1, [] { plain::hpb_screened_vectors(1, 30, 0); }, "PUSV1,30", {}},
        {"shaded vectors out of range",
         1,
         [] { plain::hpb_screened_vectors(1, 130, 0); },
         "PUSV1,50",
         {}},
        {"patterned vectors", 1, [] { plain::hpb_screened_vectors(2, 3.7, 2.2); }, "PUSV2,3,2", {}},
        {"current pen's colour",
         1,
         [] { plain::hpb_pen_colour(1, 10, 20, 30); },
         "PUPC1,10,20,30",
         {}},
        {"another pen's colour",
         1,
         [] { plain::hpb_pen_colour(4, 10, 20, 30); },
         "PC4,10,20,30",
         {}},
        {"velocity of a pen", 1, [] { plain::hpb_velocity(2, 5); }, "VS5,2", {}},
        {"velocity of every pen", 1, [] { plain::hpb_velocity(-1, 10.5); }, "VS10.5000", {}},
        {"pen width in millimetres", 1, [] { plain::hpb_pen_width(2, 0.35, 1); }, "PW0.3500,2", {}},
        {"pen width in sixteenths", 1, [] { plain::hpb_pen_width(-1, 8, 2); }, "PUPW0.5000", {}},
        {"pen width in plotter units",
         1,
         [] { plain::hpb_pen_width(1, 1, 3); },
         "PUPW25.4000,1",
         {}},
        {"input window", 1, [] { plain::hpb_window(0, 0, 1, 2); }, "IW0,0,1016,2032", {}},
        {"arc", 1, [] { plain::hpb_arc(0, 0, 1, 0, 90); }, "PE;PDAA0,0,90PU", {{false, 1016, 0}}},
        {"arc across 0 degrees",
         1,
         [] { plain::hpb_arc(0, 0, 1, 350, 10); },
         "PE;PDAA0,0,20PU",
         {{false, 1000, -176}}},
        {"full circle arc",
         1,
         [] { plain::hpb_arc(0, 0, 1, 0, 360); },
         "PE;PDAA0,0,360PU",
         {{false, 1016, 0}}},
        {"empty arc",
         1,
         [] { plain::hpb_arc(0, 0, 1, 90, 90); },
         "PE;PDAA0,0,0PU",
         {{false, 0, 1016}}},
        {"rectangle fill",
         1,
         [] { plain::hpb_rectangle_fill(1, 1, 2, 3); },
         "PE;RA2032,3048",
         {{false, 1016, 1016}}},
    };
    for (const auto &c : cases) {
        // Set for each case, so that a case does not depend on the mode of the one before.
        // Anything this leaves in the block is flushed away before the operation is recorded.
        plain::hpb_set_fill_mode(c.fill_mode);
        const Written w = written_shown(rec, pe_moves, c.operation);
        EXPECT_EQ(w.text, c.text) << c.what;
        // Stops here on a different count, as the loop below indexes both lists by the expected
        // one.
        ASSERT_EQ(w.moves.size(), c.moves.size()) << c.what;
        for (size_t i = 0; i < c.moves.size(); ++i)
            EXPECT_TRUE(w.moves[i].down == c.moves[i].down &&
                        std::abs(w.moves[i].x - c.moves[i].x) <= 1 &&
                        std::abs(w.moves[i].y - c.moves[i].y) <= 1)
                << c.what << " move " << i << ": " << w.moves[i].x << " " << w.moves[i].y;
    }
}

} // namespace
