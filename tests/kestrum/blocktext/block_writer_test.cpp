// Writing block text: the normalised form and its stability, line layout, element writers,
// file names, and writes that fail half way.

#include "block_sample_record.h"
#include "block_test_text.h"

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/paths.h"
#include "system_call_override.h"
#include "test_support.h"

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using block_test::replace_all;
using kestrum_test::data_path;
using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;

using kestrum_test::directory_entries;

namespace {

// Reads the fixture, writes it, then reads and writes the result again. The first output must
// match the normalised fixture and the second must match the first byte for byte, whichever line
// ends the input used.
TEST(BlockWriter, HandWrittenHeaderWritesTheNormalisedFormAndStaysStable) {
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        TempDir dir;
        std::string text = read_file(data_path("blocktext/block_handwritten.kss"));
        if (crlf)
            text = replace_all(text, "\n", "\r\n");
        write_file(dir.file("in.kss"), text);
        // The name read from the header is expected as a full path under the directory that holds
        // in.kss, so data/image is put there first.
        std::filesystem::create_directories(dir.file("data"));
        write_file(dir.file("data/image"), "");

        sample::Record *first = nullptr;
        ASSERT_EQ(sample::eg_sample(&first, dir.file("in.kss").c_str()), 0) << KSS_error_text();
        std::unique_ptr<sample::Record> keep(first);
        EXPECT_EQ(std::string(first->data_file), dir.file("data/image"));
        ASSERT_EQ(sample::ep_sample(first, dir.file("out.kss").c_str()), 0) << KSS_error_text();
        const std::string written = read_file(dir.file("out.kss"));
        EXPECT_EQ(written, read_file(data_path("blocktext/block_normalised.kss")));

        sample::Record *second = nullptr;
        ASSERT_EQ(sample::eg_sample(&second, dir.file("out.kss").c_str()), 0) << KSS_error_text();
        std::unique_ptr<sample::Record> keep2(second);
        ASSERT_EQ(sample::ep_sample(second, dir.file("again.kss").c_str()), 0);
        EXPECT_EQ(read_file(dir.file("again.kss")), written);
        // The full listing also proves that no temporary file stays behind after two successful
        // writes.
        EXPECT_EQ(directory_entries(dir.path()),
                  (std::vector<std::string>{"again.kss", "data", "in.kss", "out.kss"}));
    }
}

// One member table for the layout and element-writer cases; each case writes through a
// callback into memory.
const KssMember layout_table[] = {
    {1, "Abc", VTYPE_INT, nullptr},        {2, "Abcdefg", VTYPE_INT, nullptr},
    {3, "Abcdefgh", VTYPE_INT, nullptr},   {4, "List", VTYPE_LIST, nullptr},
    {5, "Width", VTYPE_FLOAT, nullptr},    {6, "Text", VTYPE_STRING, nullptr},
    {7, "Band", VTYPE_BANDID, nullptr},    {8, "Angle", VTYPE_DMS, nullptr},
    {9, "Real", VTYPE_FLOAT, nullptr},     {10, "Flag", VTYPE_YN, nullptr},
    {11, "When", VTYPE_DATETIME, nullptr}, {0, nullptr, VTYPE_NONE, nullptr}};

using Body = void (*)(const void *);

// Runs body inside a "Top" block and returns the text. The callbacks are plain function pointers
// and cannot capture, so body reaches the inner lambda through the static current, which makes a
// nested call of this function unsuitable. The dummy only supplies a non-null record, because a
// null one is refused at top level. Missing text becomes "(null)", since a std::string cannot be
// built from a null pointer.
std::string write_to_memory(Body body) {
    char *text = nullptr;
    int dummy = 0;
    static Body current;
    current = body;
    int result = ep_to_buffer(
        &dummy,
        [](const void *record, const char *path) {
            return ep_general(record, path, "Top", [](const void *r) { current(r); });
        },
        &text);
    EXPECT_EQ(result, 0) << KSS_error_text();
    std::string s = text ? text : "(null)";
    safe_free(text);
    return s;
}

TEST(BlockWriter, LinesAndElementsAreLaidOutByType) {
    struct Case {
        Body body;
        const char *expected; // between "Top Begin\n" and "Top End\n"
    } cases[] = {
        {[](const void *) {
             // Names of 3, 7 and 8 characters get three, two and one tab before the equals sign,
             // so the last two cases sit on either side of a step.
             int32_t v = 1;
             ep_line(&v, 1, layout_table);
             ep_line(&v, 2, layout_table);
             ep_line(&v, 3, layout_table);
         },
         "\tAbc\t\t\t= 1\n\tAbcdefg\t\t= 1\n\tAbcdefgh\t= 1\n"},
        {[](const void *) {
             // The arguments 2 and 3 give two lines of three items. Items are rounded, so 0.1
             // stays short here, while the VTYPE_FLOAT member further down writes the same value
             // as 0.10000000000000001.
             const double a[] = {1, 2.5, -3, 1e20, 0.1, 1.0 / 3};
             ep_line(nullptr, 4, layout_table);
             ep_array(a, 2, 3);
         },
         "\tList\t\t= {\n\t\t1\t2.5\t-3\n\t\t1E+20\t0.1\t0.3333333333333\n\t}\n"},
        {[](const void *) {
             // Ten counts go on a line, each followed by a tab. As 20 is a multiple of ten, a line
             // holding nothing but tabs is expected before the closing brace.
             int32_t counts[20];
             for (int i = 0; i < 20; ++i)
                 counts[i] = i;
             ep_line(nullptr, 4, layout_table);
             ep_hist_entries(counts, 20);
         },
         "\tList\t\t= {\n\t\t0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t\n"
         "\t\t10\t11\t12\t13\t14\t15\t16\t17\t18\t19\t\n\t\t\n\t}\n"},
        {[](const void *) {
             // No count is passed: the null pointer ends the array. Backslashes and quotes are
             // escaped in each item.
             const char *texts[] = {"a", "C:\\x\"y", nullptr};
             ep_line(nullptr, 4, layout_table);
             ep_text_array(const_cast<char *const *>(texts));
         },
         "\tList\t\t= {\n\t\t\"a\"\n\t\t\"C:\\\\x\\\"y\"\n\t}\n"},
        {[](const void *) {
             // Counts are in colours, not in array elements: 1 takes three values for the rgb, c24
             // and rescol24 writers, while 2 takes two bytes for the c8 and rescol ones. The first
             // three writers pad their numbers, to five places for 16-bit values and three for
             // 8-bit ones; the rescol writers do not pad.
             const uint16_t rgb[] = {65535, 0, 12};
             const uint8_t c24[] = {255, 0, 7};
             ep_line(nullptr, 4, layout_table);
             ep_rgb_colours(rgb, 1);
             ep_line(nullptr, 4, layout_table);
             ep_c24_colours(c24, 1);
             ep_line(nullptr, 4, layout_table);
             ep_c8_colours(c24, 2);
             ep_line(nullptr, 4, layout_table);
             ep_rescol_entries(c24, 2);
             ep_line(nullptr, 4, layout_table);
             ep_rescol24_entries(c24, 1);
         },
         "\tList\t\t= {\n\t\t65535     0    12\n\t}\n"
         "\tList\t\t= {\n\t\t255   0   7\n\t}\n"
         "\tList\t\t= {\n\t\t255\n\t\t  0\n\t}\n"
         "\tList\t\t= {\n\t\t255\n\t\t0\n\t}\n"
         "\tList\t\t= {\n\t\t255 0 7\n\t}\n"},
        {[](const void *) {
             // One entry is a pair of doubles, written with six decimals and a trailing tab. A
             // bandwidth is rounded to four significant digits, so 0.123456 becomes 0.1235, and
             // 2.0 loses its decimals.
             const double xy[] = {1.5, -2};
             ep_line(nullptr, 4, layout_table);
             ep_trxyval_entries(xy, 1);
             ep_bandwidth(0.123456, 5, layout_table);
             ep_bandwidth(2.0, 5, layout_table);
         },
         "\tList\t\t= {\n\t\t1.500000\t-2.000000\t\n\t}\n\tWidth\t\t= 0.1235\n\tWidth\t\t= 2\n"},
        {[](const void *) {
             const char *null_text = nullptr, *empty = "", *quoted = "C:\\a\"b";
             ep_line(&null_text, 6, layout_table); // not written
             ep_line(&empty, 6, layout_table);     // not written
             ep_line(&null_text, 7, layout_table); // not written
             ep_line(&quoted, 6, layout_table);
             // An angle of -0.5 degrees is zero whole degrees and 30 minutes, so the sign has to
             // be written on the zero: -0:30:0.0.
             const double angle = -0.5, zero = 0, inf = 1.0 / 0.0, real = 0.1;
             ep_line(&angle, 8, layout_table);
             ep_line(&zero, 8, layout_table);
             ep_line(&inf, 9, layout_table);
             ep_line(&real, 9, layout_table);
             const uint8_t yes = 1, no = 0;
             ep_line(&yes, 10, layout_table);
             ep_line(&no, 10, layout_table);
             // 978350400 seconds after the start of 1970 is noon GMT on 1 January 2001; the text
             // is in GMT whatever the local time zone.
             const int64_t when = 978350400;
             ep_line(&when, 11, layout_table);
         },
         "\tText\t\t= \"C:\\\\a\\\"b\"\n\tAngle\t\t= -0:30:0.0\n\tAngle\t\t= 0:0:0.0\n"
         "\tReal\t\t= INF\n\tReal\t\t= 0.10000000000000001\n\tFlag\t\t= Yes\n\tFlag\t\t= No\n"
         "\tWhen\t\t= Mon Jan  1 12:00:00 GMT 2001\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(write_to_memory(c.body), std::string("Top Begin\n") + c.expected + "Top End\n");
    }
}

// A band identifier is written bare: one holding a line end would add members of its own making,
// so it is refused and nothing is written.
TEST(BlockWriter, BandIdentifierWithALineEndIsRefused) {
    // Static so that the lambda below, which cannot capture, can read it.
    static const char *band;
    // The colon in the first value is accepted; a newline, a carriage return or a tab is enough to
    // have the identifier refused.
    for (const char *b : {"1:2", "1\nS = \"injected\"", "2\r", "3\t"}) {
        SCOPED_TRACE(b);
        band = b;
        char *text = nullptr;
        int dummy = 0;
        const int result = ep_to_buffer(
            &dummy,
            [](const void *record, const char *path) {
                return ep_general(record, path, "Top",
                                  [](const void *) { ep_line(&band, 7, layout_table); });
            },
            &text);
        if (std::string(b) == "1:2") {
            EXPECT_EQ(result, 0);
            EXPECT_STREQ(text, "Top Begin\n\tBand\t\t= 1:2\nTop End\n");
        } else {
            EXPECT_EQ(result, 12);
            EXPECT_STREQ(KSS_error_text(), "Internal error: \"Bad band identifier\"");
        }
        safe_free(text);
    }
}

TEST(BlockWriter, StringsReadBackUnchanged) {
    const char *texts[] = {"C:\\a\"b", "a\\\\b", "tab\there", "\\", "\"", "x\\"};
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        sample::Record r;
        // The record frees this string when it goes out of scope, so it must come from strsave and
        // not be a literal.
        r.version = strsave(t);
        char *text = nullptr;
        ASSERT_EQ(kestrum::ep_to_buffer_of<sample::ep_sample>(&r, &text), 0);
        sample::Record *back = nullptr;
        ASSERT_EQ(kestrum::eg_from_buffer_of<sample::eg_sample>(text, &back), 0) << text;
        EXPECT_STREQ(back->version, t);
        delete back;
        safe_free(text);
    }
}

// Values that were once written in forms the reader refused, so that the whole header was lost:
// not-a-number and infinite reals and angles, text beyond ASCII and with control bytes, and
// dates past 2038. Each is written to a file and must read back equal.
TEST(BlockWriter, UnusualValuesReadBackEqual) {
    // Plain equality would reject two NaNs and would accept 0.0 for -0.0. Comparing the sign bits
    // as well makes a lost sign on a NaN or a zero count as a failure.
    auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b)) ||
               (a == b && std::signbit(a) == std::signbit(b));
    };
    struct Case {
        const char *what;
        // The temporary directory is passed in so that a case can build a data file name inside
        // it.
        void (*arrange)(sample::Record &, const std::string &dir);
    } cases[] = {
        {"not-a-number reals",
         [](sample::Record &r, const std::string &) {
             r.scale = std::numeric_limits<double>::quiet_NaN();
             r.limit = -std::numeric_limits<double>::quiet_NaN();
         }},
        {"infinite reals",
         [](sample::Record &r, const std::string &) {
             r.scale = std::numeric_limits<double>::infinity();
             r.limit = -std::numeric_limits<double>::infinity();
         }},
        {"special list items",
         [](sample::Record &r, const std::string &) {
             // These are near the edges of the double range: 5e-324 is the smallest positive value
             // and 1e308 is close to the largest. The negative zero checks that list items keep
             // their sign too.
             r.values = {std::numeric_limits<double>::quiet_NaN(),
                         -std::numeric_limits<double>::infinity(), 1e308, 5e-324, -0.0};
         }},
        {"not-a-number angle",
         [](sample::Record &r, const std::string &) {
             r.rotation = std::numeric_limits<double>::quiet_NaN();
         }},
        {"infinite angle",
         [](sample::Record &r, const std::string &) {
             r.rotation = -std::numeric_limits<double>::infinity();
         }},
        {"UTF-8 text and file name",
         [](sample::Record &r, const std::string &dir) {
             r.version = strsave("caf\xc3\xa9 \xe2\x98\x95 \xce\xbb");
             r.data_file = strsave((dir + "/Jos\xc3\xa9/x.kss").c_str());
         }},
        {"bytes that are not UTF-8",
         [](sample::Record &r, const std::string &dir) {
             // A lone \xe9 followed by a space, and the bytes \xff and \x80, do not form valid
             // UTF-8, so they must survive as raw bytes, in the text and in the file name alike.
             r.version = strsave("Jos\xe9 \xff\x80");
             r.data_file = strsave((dir + "/Jos\xe9/x.kss").c_str());
         }},
        {"control bytes",
         [](sample::Record &r, const std::string &) {
             r.version = strsave("cr\r lf\n crlf\r\n tab\t \x01\x02\x1b\x7f\b\v\f end");
         }},
        {"escape look-alikes",
         [](sample::Record &r, const std::string &) {
             // Here the backslashes and angle brackets are ordinary characters. The reader must
             // not turn them into control bytes.
             r.version = strsave("\\<0D> \\<zz> C:\\x0d\\r <0A>");
         }},
        {"one second past 2038-01-19 03:14:07",
         [](sample::Record &r, const std::string &) { r.created = 2147483648LL; }},
        {"2110", [](sample::Record &r, const std::string &) { r.created = 4417977600LL; }},
        {"the last second of 9999",
         [](sample::Record &r, const std::string &) { r.created = 253402300799LL; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        sample::Record r;
        c.arrange(r, dir.path());
        if (r.data_file) { // a data file that exists, as a header's does
            std::filesystem::create_directories(std::filesystem::path(r.data_file).parent_path());
            write_file(r.data_file, "");
        }
        ASSERT_EQ(sample::ep_sample(&r, dir.file("h.kss").c_str()), 0) << KSS_error_text();
        sample::Record *back = nullptr;
        ASSERT_EQ(sample::eg_sample(&back, dir.file("h.kss").c_str()), 0)
            << KSS_error_text() << "\n"
            << read_file(dir.file("h.kss"));
        std::unique_ptr<sample::Record> keep(back);
        EXPECT_TRUE(same(back->scale, r.scale)) << back->scale;
        EXPECT_TRUE(same(back->limit, r.limit)) << back->limit;
        EXPECT_TRUE(same(back->rotation, r.rotation)) << back->rotation;
        // A fatal check, because the loop below indexes both vectors with the same counter.
        ASSERT_EQ(back->values.size(), r.values.size());
        for (size_t i = 0; i < r.values.size(); ++i)
            EXPECT_TRUE(same(back->values[i], r.values[i])) << i << ": " << back->values[i];
        // Cases that set no string leave a null pointer, which std::string cannot take, so null is
        // compared as empty. The writer leaves out null and empty strings alike, so the text could
        // not tell them apart either.
        EXPECT_EQ(std::string(back->version ? back->version : ""),
                  std::string(r.version ? r.version : ""));
        EXPECT_EQ(std::string(back->data_file ? back->data_file : ""),
                  std::string(r.data_file ? r.data_file : ""));
        // 2147483648 is one more than a signed 32-bit number holds, so any narrowing on the way
        // out or back would show here. The largest case, 253402300799, is the last second with a
        // four-digit year.
        EXPECT_EQ(back->created, r.created);
    }
}

// Names are written relative to the directory of the header, not the working directory: from
// other/h.kss the file sub/data.raw becomes ../sub/data.raw. Whichever form is written, reading
// must give back the full name the record started with.
TEST(BlockWriter, FileNamesAreWrittenRelativeUnlessAbsoluteIsForced) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("sub"));
    write_file(dir.file("sub/data.raw"), "");
    write_file(dir.file("beside"), "");
    std::filesystem::create_directories(dir.file("other"));
    write_file(dir.file("sub/it's \"x\" 1.raw"), "");
    struct Case {
        // The full name given to the record, which is also what must be read back.
        std::string name;
        int absolute;
        std::string written;
        // Only the case that needs a header in another directory overrides this.
        std::string header = "h.kss";
    } cases[] = {
        {dir.file("beside"), 0, "beside"},
        {dir.file("sub/data.raw"), 0, "sub/data.raw"},
        {dir.file("beside"), 1, dir.file("beside")},
        // Read back relative, its "$tmp" would be taken for a variable.
        {dir.file("$tmp/data.raw"), 0, dir.file("$tmp/data.raw")},
        {dir.file("sub/data.raw"), 0, "../sub/data.raw", "other/h.kss"},
        {dir.file("sub/it's \"x\" 1.raw"), 0, "sub/it's \\\"x\\\" 1.raw"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        const std::string header = dir.file(c.header);
        sample::Record r;
        r.data_file = strsave(c.name.c_str());
        KSM_set_fspecs_abs(c.absolute);
        ASSERT_EQ(sample::ep_sample(&r, header.c_str()), 0) << KSS_error_text();
        KSM_set_fspecs_abs(0);
        // The search takes in the tab, both quotes and the line end, so a longer path that merely
        // contains the expected name does not match.
        EXPECT_NE(read_file(header).find("\tDataFile\t= \"" + c.written + "\"\n"),
                  std::string::npos)
            << read_file(header);
        sample::Record *back = nullptr;
        ASSERT_EQ(sample::eg_sample(&back, header.c_str()), 0);
        EXPECT_EQ(std::string(back->data_file), c.name);
        delete back;
    }
}

// A name kept as given may end in a backslash; written unescaped it would swallow the closing
// quote and leave a header that no longer reads.
TEST(BlockWriter, AbsoluteFileNameEndingInABackslashReadsBack) {
    TempDir dir;
    // The name ends in one backslash. The header must hold it doubled, which is why the expected
    // text below is built from a literal that stands for two.
    const std::string name = dir.file("odd\\");
    sample::Record r;
    r.data_file = strsave(name.c_str());
    KSM_set_fspecs_abs(1);
    // The result is kept and checked only after the setting is put back: a failed ASSERT_EQ
    // returns at once and would leave absolute names switched on for later tests.
    const int written = sample::ep_sample(&r, dir.file("h.kss").c_str());
    KSM_set_fspecs_abs(0);
    ASSERT_EQ(written, 0) << KSS_error_text();
    EXPECT_NE(read_file(dir.file("h.kss")).find("\tDataFile\t= \"" + dir.file("odd\\\\") + "\"\n"),
              std::string::npos)
        << read_file(dir.file("h.kss"));
    sample::Record *back = nullptr;
    ASSERT_EQ(sample::eg_sample(&back, dir.file("h.kss").c_str()), 0) << KSS_error_text();
    // The reader gives the trailing backslash back as a forward slash, so the expected value
    // differs from the name that was written.
    EXPECT_EQ(std::string(back->data_file), dir.file("odd/"));
    delete back;
}

// Writes the record, then a member whose code the table lacks.
int write_with_bad_code(const sample::Record &r, const char *path) {
    // The faulty member comes last, so by the time the error is raised the whole valid record has
    // already gone through the writer.
    return ep_general(&r, path, "Sample", [](const void *record) {
        sample::write_member(record);
        const int32_t v = 1;
        ep_line(&v, 12345, sample::table);
    });
}

// Writes the record with a file size limit, so that writing fails as on a full disk.
int write_with_full_disk(const sample::Record &r, const char *path) {
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process
    // may raise the soft one again afterwards.
    small.rlim_cur = 4096;
    // The signal must be ignored before the limit takes effect. By default SIGXFSZ ends the
    // process; once ignored, a write past the limit returns an error that the library can report.
    // The limit is lifted again before the old handler returns.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int result = sample::ep_sample(&r, path);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    return result;
}

// Gives the ordinary write the same signature as the two above, so the table of failures can hold
// any of them as a function pointer.
int write_plain(const sample::Record &r, const char *path) {
    return sample::ep_sample(&r, path);
}

// The target after each failure must be byte-identical and the directory free of leftovers.
TEST(BlockWriter, WriteThatFailsHalfWayLeavesThePreviousFile) {
    using kestrum::sys::Calls;
    // One way to make a write fail: arrange spoils the record, write picks the route, and calls,
    // when not null, replaces a system call. The code is the library's expected result: 12 for an
    // internal error, 5 for a failed write, 1 for a file that cannot be created and 26 for a
    // failed rename.
    struct Failure {
        const char *what;
        int code;
        void (*arrange)(sample::Record &);
        int (*write)(const sample::Record &, const char *);
        void (*calls)(Calls &);
    } failures[] = {
        {"enumeration value without a name", 12, [](sample::Record &r) { r.kind = 99; },
         write_plain, nullptr},
        {"member code not in the table", 12, [](sample::Record &) {}, write_with_bad_code, nullptr},
        {"disk full", 5, [](sample::Record &r) { r.values.assign(20000, 1.0 / 3); },
         write_with_full_disk, nullptr},
        {"temporary file cannot be created", 1, [](sample::Record &) {}, write_plain,
         [](Calls &c) { c.open = kestrum_test::fail_open; }},
        {"write fails", 5, [](sample::Record &) {}, write_plain,
         [](Calls &c) { c.write = kestrum_test::fail_write; }},
        {"sync fails", 5, [](sample::Record &) {}, write_plain,
         [](Calls &c) { c.fdatasync = kestrum_test::fail_fd; }},
        {"rename fails", 26, [](sample::Record &) {}, write_plain,
         [](Calls &c) { c.rename = kestrum_test::fail_rename; }},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.what);
        TempDir dir;
        const std::string target = dir.file("h.kss");
        // Differs from what the record would produce, so even a complete new file in its place
        // would be noticed.
        const std::string previous = "Sample Begin\n\tVersion\t\t= \"old\"\nSample End\n";
        write_file(target, previous);

        sample::Record r;
        r.version = strsave("new");
        r.inner.emplace_back(); // so that the failure comes after a nested block was written
        f.arrange(r);
        int result = 0;
        kestrum_test::capture_library_errors([&] {
            // Declared inside the lambda so that its scope ends before the target and the
            // directory are read below.
            kestrum_test::SystemCallOverride o;
            if (f.calls)
                f.calls(o.calls());
            result = f.write(r, target.c_str());
        });
        EXPECT_EQ(result, f.code) << KSS_error_text();
        EXPECT_EQ(read_file(target), previous);
        // Exactly one entry means that the temporary file is removed on every one of these failure
        // paths.
        EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"h.kss"}));
        // The message names the header being saved, never the temporary file that is gone, and
        // the system's reason (a full disk's "No space left on device").
        if (f.code == 5)
            EXPECT_EQ(
                std::string(KSS_error_text())
                    .rfind("Cannot write to file \"" + target + "\"\nLast system error = ", 0),
                0u)
                << KSS_error_text();
        // This message is compared whole. The write errors above are matched only up to the
        // system's reason, with rfind at position 0 serving as a test for a prefix.
        if (f.code == 26)
            EXPECT_EQ(std::string(KSS_error_text()), "Cannot rename file: \"" + target + "\"");
    }
}

// A header reached through a symbolic link is replaced where the link leads; the link stays.
TEST(BlockWriter, HeaderBehindASymbolicLinkIsReplacedInPlace) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("store"));
    write_file(dir.file("store/h.kss"), "Sample Begin\nSample End\n");
    // The link holds a relative path, which is resolved from the directory of the link, not from
    // the working directory.
    std::filesystem::create_symlink("store/h.kss", dir.file("link.kss"));
    sample::Record r;
    r.count = 42;
    ASSERT_EQ(sample::ep_sample(&r, dir.file("link.kss").c_str()), 0) << KSS_error_text();
    // Renaming a finished file onto the link's own path would turn the link into a regular file,
    // so the writer has to find the real target first.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.kss")));
    EXPECT_NE(read_file(dir.file("store/h.kss")).find("\tCount\t\t= 42\n"), std::string::npos);
    // The directory the link leads to is checked for leftovers as well.
    EXPECT_EQ(directory_entries(dir.file("store")), std::vector<std::string>{"h.kss"});
}

// A header the user may not write is refused as a write error, and stays as it was.
TEST(BlockWriter, ReadOnlyHeaderIsRefused) {
    // On POSIX systems a rename needs write permission on the directory, not on the file it
    // replaces. Replacing by rename alone would thus go through here, so the refusal depends on
    // the writer looking at the header's own permissions.
    TempDir dir;
    const std::string target = dir.file("h.kss");
    write_file(target, "Sample Begin\nSample End\n");
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    sample::Record r;
    EXPECT_EQ(sample::ep_sample(&r, target.c_str()), 5);
    EXPECT_EQ(std::string(KSS_error_text()),
              "Cannot write to file \"" + target + "\"\nLast system error = Permission denied");
    EXPECT_EQ(read_file(target), "Sample Begin\nSample End\n");
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"h.kss"});
}

// The temporary file of a header write is created private (0600) and exclusively.
TEST(BlockWriter, TemporaryFileIsCreatedPrivate) {
    TempDir dir;
    // Static because the replacement for open cannot capture. It outlives the test body, so it is
    // cleared first in case the test runs more than once in a process.
    static std::vector<mode_t> created;
    created.clear();
    sample::Record r;
    {
        kestrum_test::SystemCallOverride o;
        // Notes the mode of every exclusive creation and then passes the call on to the real open,
        // so the header is still written as usual.
        o.calls().open = [](const char *path, int flags, mode_t mode) {
            if ((flags & O_CREAT) && (flags & O_EXCL))
                created.push_back(mode);
            return kestrum::sys::default_calls().open(path, flags, mode);
        };
        ASSERT_EQ(sample::ep_sample(&r, dir.file("h.kss").c_str()), 0) << KSS_error_text();
    }
    // Comparing the whole vector checks the number as well: one header write makes one exclusive
    // creation, not several.
    EXPECT_EQ(created, std::vector<mode_t>{0600});
}

// The replacement takes the permissions of the header it replaces; a new header gets those of
// any new file, not those of a private temporary file.
TEST(BlockWriter, ReplacedHeaderKeepsItsPermissions) {
    TempDir dir;
    const std::string target = dir.file("h.kss");
    auto mode_of = [](const std::string &path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        // Drops the file type bits and keeps the permissions together with the set-id and sticky
        // bits.
        return st.st_mode & 07777;
    };
    // Fixes the mask so that the result does not depend on the environment: a new file asked for
    // with 0666 ends as 0666 & ~022 = 0644. The old mask is put back at the end, as it belongs to
    // the whole process.
    const mode_t mask = umask(022);
    sample::Record r;
    EXPECT_EQ(sample::ep_sample(&r, target.c_str()), 0) << KSS_error_text();
    EXPECT_EQ(mode_of(target), 0644u);
    // 0640 differs both from the 0644 of a new file and from the 0600 of the temporary one, so
    // finding it again proves it was taken from the old header.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    EXPECT_EQ(sample::ep_sample(&r, target.c_str()), 0) << KSS_error_text();
    EXPECT_EQ(mode_of(target), 0640u);
    umask(mask);
}

TEST(BlockWriter, TopLevelAndNestedWriteErrors) {
    TempDir dir;
    // The null record is refused before anything is created, as the check for the file shows.
    EXPECT_EQ(sample::ep_sample(nullptr, dir.file("h.kss").c_str()), 12);
    EXPECT_STREQ(KSS_error_text(), "Internal error: \"Null structure pointer\"");
    EXPECT_FALSE(std::filesystem::exists(dir.file("h.kss")));

    sample::Record r;
    EXPECT_EQ(sample::ep_sample(&r, nullptr), 9); // nested write with no write under way
    // A directory that does not exist is reported as one that is not writable, and the message
    // names the directory rather than the header.
    EXPECT_EQ(sample::ep_sample(&r, dir.file("missing/h.kss").c_str()), 27);
    EXPECT_EQ(std::string(KSS_error_text()),
              "Directory \"" + dir.file("missing") + "\" is not writable");
    // An empty name is no file at all, as for reading: nothing is created or renamed.
    int result = 0;
    // The empty result means that the library reports no error text for an empty name; the failure
    // shows only in the return code.
    EXPECT_EQ(kestrum_test::capture_library_errors([&] { result = sample::ep_sample(&r, ""); }),
              "");
    EXPECT_EQ(result, 9);
}

// A null record is an error at top level but is skipped without one when nested. The member that
// follows must still be written into the outer block.
TEST(BlockWriter, NullNestedRecordWritesNothing) {
    std::string text = write_to_memory([](const void *) {
        ep_general(nullptr, nullptr, "Inner", sample::write_inner);
        const int32_t v = 3;
        ep_line(&v, 1, layout_table);
    });
    EXPECT_EQ(text, "Top Begin\n\tAbc\t\t\t= 3\nTop End\n");
}

// Both buffers are checked only after the second write, so that write may neither free nor reuse
// the first text. The last check makes sure that nothing of the first record carries over into the
// second.
TEST(BlockWriter, MemoryWritesAreIndependent) {
    sample::Record a, b;
    a.count = 1;
    b.count = 2;
    char *ta = nullptr, *tb = nullptr;
    ASSERT_EQ(kestrum::ep_to_buffer_of<sample::ep_sample>(&a, &ta), 0);
    ASSERT_EQ(kestrum::ep_to_buffer_of<sample::ep_sample>(&b, &tb), 0);
    EXPECT_NE(std::string(ta).find("= 1\n"), std::string::npos);
    EXPECT_NE(std::string(tb).find("= 2\n"), std::string::npos);
    EXPECT_EQ(std::string(tb).find("= 1\n"), std::string::npos);
    safe_free(ta);
    safe_free(tb);
}

// A record writer may render another record into memory while its own write is under way.
TEST(BlockWriter, MemoryWriteFromInsideAFileWrite) {
    TempDir dir;
    // Static so that the callback, which cannot capture, can hand its text to the checks below.
    static std::string inner_text;
    sample::Record r;
    r.count = 5;
    int result = ep_general(&r, dir.file("h.kss").c_str(), "Sample", [](const void *record) {
        // The memory write starts and ends before the outer record has written any member. If it
        // did not restore the writer's state, the members that follow would miss the file, or the
        // 9 would turn up in it.
        sample::Record other;
        other.count = 9;
        char *text = nullptr;
        EXPECT_EQ(kestrum::ep_to_buffer_of<sample::ep_sample>(&other, &text), 0);
        inner_text = text ? text : "";
        safe_free(text);
        sample::write_member(record);
    });
    EXPECT_EQ(result, 0);
    EXPECT_NE(inner_text.find("\tCount\t\t= 9\n"), std::string::npos) << inner_text;
    const std::string file = read_file(dir.file("h.kss"));
    EXPECT_NE(file.find("\tCount\t\t= 5\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("= 9"), std::string::npos) << file;
}

TEST(BlockWriter, DashWritesToStandardOutput) {
    TempDir dir;
    std::filesystem::path cwd = std::filesystem::current_path();
    // Moves into an empty directory, so that if "-" were taken for a file name the file would show
    // up in the listing below.
    std::filesystem::current_path(dir.path());
    sample::Record r;
    r.count = 7;
    // "-" is the library's standard output stream, which an earlier test may have set up.
    int result = -1;
    std::string out =
        kestrum_test::capture_library_output([&] { result = sample::ep_sample(&r, "-"); });
    // Goes back before any check is made and before the temporary directory is removed.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("Sample Begin\n"), std::string::npos);
    EXPECT_NE(out.find("\tCount\t\t= 7\n"), std::string::npos);
    EXPECT_TRUE(directory_entries(dir.path()).empty());
}

} // namespace
