// Reading block text: token forms and their conversion by member type, first-statement checks,
// nesting, file names and the exact message blocks of malformed inputs.

#include "block_sample_record.h"
#include "block_test_text.h"

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "system_call_override.h"
#include "test_support.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

using block_test::replace_all;
using kestrum_test::data_path;
using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

// The header lock for a scope of a test that drives the lexer itself: a failed assertion inside
// leaves it free, so that the tests after fail or pass instead of waiting on it for ever.
struct HeldHeaderLock {
    HeldHeaderLock() { kss_mutex_on(); }
    ~HeldHeaderLock() { kss_mutex_off(); }
    HeldHeaderLock(const HeldHeaderLock &) = delete;
    HeldHeaderLock &operator=(const HeldHeaderLock &) = delete;
};

struct Read {
    int result;
    std::unique_ptr<sample::Record> record;
    std::string error;
};

Read read_text(const std::string &text) {
    sample::Record *r = nullptr;
    int result = kestrum::eg_from_buffer_of<sample::eg_sample>(text.c_str(), &r);
    return {result, std::unique_ptr<sample::Record>(r), result ? KSS_error_text() : ""};
}

Read read_member_line(const std::string &line) {
    return read_text("Sample Begin\n" + line + "\nSample End\n");
}

using Check = std::function<void(const sample::Record &)>;

struct FormCase {
    const char *line;
    const char *error; // a line of the expected message block, or null when the read succeeds
    Check check;
};

TEST(BlockReader, ValueFormsAreCheckedAndConvertedByMemberType) {
    const double inf = std::numeric_limits<double>::infinity();
    const FormCase cases[] = {
        {"Scale = 5", nullptr, [](auto &r) { EXPECT_EQ(r.scale, 5.0); }},
        {"Scale = 1e5", nullptr, [](auto &r) { EXPECT_EQ(r.scale, 1e5); }},
        {"Scale = .5", nullptr, [](auto &r) { EXPECT_EQ(r.scale, 0.5); }},
        {"Scale = -5.", nullptr, [](auto &r) { EXPECT_EQ(r.scale, -5.0); }},
        {"Limit = INF", nullptr, [&](auto &r) { EXPECT_EQ(r.limit, inf); }},
        {"Limit = +Inf", nullptr, [&](auto &r) { EXPECT_EQ(r.limit, inf); }},
        {"Limit = -inf", nullptr, [&](auto &r) { EXPECT_EQ(r.limit, -inf); }},
        {"Scale = NAN", nullptr, [](auto &r) { EXPECT_TRUE(std::isnan(r.scale)); }},
        {"Scale = -nan", nullptr,
         [](auto &r) { EXPECT_TRUE(std::isnan(r.scale) && std::signbit(r.scale)); }},
        {"Scale = Nana", "ERROR: Bad Type.  Expecting VTYPE_FLOAT, received VTYPE_UNKNOWN (Nana)",
         nullptr},
        {"Rotation = NaN", nullptr, [](auto &r) { EXPECT_TRUE(std::isnan(r.rotation)); }},
        {"Rotation = -INF", nullptr, [&](auto &r) { EXPECT_EQ(r.rotation, -inf); }},
        {"Rotation = 1.5", "ERROR: Bad Type.  Expecting VTYPE_DMS, received VTYPE_FLOAT (1.5)",
         nullptr},
        {"Scale = Inform",
         "ERROR: Bad Type.  Expecting VTYPE_FLOAT, received VTYPE_UNKNOWN (Inform)", nullptr},
        {"Count = -42", nullptr, [](auto &r) { EXPECT_EQ(r.count, -42); }},
        {"Count = 5.0", "ERROR: Bad Type.  Expecting VTYPE_INT, received VTYPE_FLOAT (5.0)",
         nullptr},
        {"Count = 5 6", "ERROR: parse error", nullptr},
        {"Version = abc", "ERROR: Bad Type.  Expecting VTYPE_STRING, received VTYPE_UNKNOWN (abc)",
         nullptr},
        {"Version = \"C:\\data\"", nullptr, [](auto &r) { EXPECT_STREQ(r.version, "C:\\data"); }},
        {"Version = \"a\\\"b\"", nullptr, [](auto &r) { EXPECT_STREQ(r.version, "a\"b"); }},
        {"Version = \"a\\\\b\"", nullptr, [](auto &r) { EXPECT_STREQ(r.version, "a\\b"); }},
        {"Version = \"two\r\nlines\"", nullptr,
         [](auto &r) { EXPECT_STREQ(r.version, "two\nlines"); }},
        {"Version = \"a\\<0D>\\<0a>\\<7F>b\"", nullptr,
         [](auto &r) {
             EXPECT_STREQ(r.version, "a\r\n\x7f"
                                     "b");
         }},
        {"Version = \"C:\\<zz>\\<0D\\<00>\"", nullptr,
         [](auto &r) { EXPECT_STREQ(r.version, "C:\\<zz>\\<0D\\<00>"); }},
        {"Version = \"caf\xc3\xa9\" # d\xc3\xa9j\xc3\xa0 vu", nullptr,
         [](auto &r) { EXPECT_STREQ(r.version, "caf\xc3\xa9"); }},
        {"Version = \"a\x01z\"", "ERROR: Error in file.", nullptr},
        {"Version = caf\xc3\xa9", "ERROR: Error in file.", nullptr},
        {"Version = End", "ERROR: parse error", nullptr},
        {"Begin = 5", "ERROR: parse error", nullptr},
        {"Enabled = TRUE", nullptr, [](auto &r) { EXPECT_EQ(r.enabled, 1); }},
        {"Enabled = y", nullptr, [](auto &r) { EXPECT_EQ(r.enabled, 1); }},
        {"Enabled = False", nullptr, [](auto &r) { EXPECT_EQ(r.enabled, 0); }},
        {"Enabled = maybe", "ERROR: Expecting Yes|No|True|False, Received \"maybe\"", nullptr},
        {"CoordinateType = UTM", nullptr, [](auto &r) { EXPECT_EQ(r.kind, 2); }},
        {"coordinatesystem = en", nullptr, [](auto &r) { EXPECT_EQ(r.kind, 2); }},
        {"CoordinateType = Bogus", "ERROR: Unknown CoordinateType \"Bogus\"", nullptr},
        {"Rotation = 12:30:45", nullptr, [](auto &r) { EXPECT_DOUBLE_EQ(r.rotation, 12.5125); }},
        {"Rotation = 12:-30:36", nullptr, [](auto &r) { EXPECT_DOUBLE_EQ(r.rotation, -12.51); }},
        {"Rotation = -1:30:0.5", nullptr,
         [](auto &r) { EXPECT_DOUBLE_EQ(r.rotation, -(1 + 30 / 60.0 + 0.5 / 3600)); }},
        {"Rotation = 12", "ERROR: Bad Type.  Expecting VTYPE_DMS, received VTYPE_INT (12)",
         nullptr},
        {"Bands = 1:2", nullptr, [](auto &r) { EXPECT_STREQ(r.bands, "1:2"); }},
        {"Bands = 1:2:3:4", nullptr, [](auto &r) { EXPECT_STREQ(r.bands, "1:2:3:4"); }},
        {"Bands = 12:30:45", nullptr, [](auto &r) { EXPECT_STREQ(r.bands, "12:30:45"); }},
        {"Bands = 7", nullptr, [](auto &r) { EXPECT_STREQ(r.bands, "7"); }},
        {"Colour = 255,128,0", nullptr,
         [](auto &r) {
             EXPECT_EQ(std::vector<int>(r.colour, r.colour + 3), (std::vector<int>{255, 128, 0}));
         }},
        {"Colour = 257 ,\t1 , -1", nullptr,
         [](auto &r) {
             EXPECT_EQ(std::vector<int>(r.colour, r.colour + 3), (std::vector<int>{1, 1, 255}));
         }},
        {"Colour = 255,128", "ERROR: parse error", nullptr},
        {"Values = {1 2\n   3}", nullptr,
         [](auto &r) {
             EXPECT_EQ(r.values, (std::vector<double>{1, 2, 3}));
         }},
        {"Values = { -1.5 INF \"4\" }", nullptr,
         [&](auto &r) {
             EXPECT_EQ(r.values, (std::vector<double>{-1.5, inf, 4}));
         }},
        {"Values = { }", "ERROR: parse error", nullptr},
        {"Values = { 1:2 }", "ERROR: parse error", nullptr},
        {"Created = Mon Jan  1 12:00:00 GMT 2001", nullptr,
         [](auto &r) { EXPECT_EQ(r.created, 978350400); }},
        {"Created = thu JAN 01 00:00:00 gmt 1970", nullptr,
         [](auto &r) { EXPECT_EQ(r.created, 0); }},
        {"Created = Tue Jan 19 03:14:08 GMT 2038", nullptr,
         [](auto &r) { EXPECT_EQ(r.created, 2147483648LL); }},
        {"Created = Fri Dec 31 23:59:59 GMT 9999", nullptr,
         [](auto &r) { EXPECT_EQ(r.created, 253402300799LL); }},
        {"Created = Mon Jan\t1 12:00:00 GMT 2001", "ERROR: parse error", nullptr},
        {"Inner = 5", "ERROR: Bad Type.  Expecting VTYPE_BLOCK, received VTYPE_INT (5)", nullptr},
        {"Nonsense = 5", "ERROR: Unknown identifier \"Nonsense\"", nullptr},
        {"Count = 5 # trailing comment", nullptr, [](auto &r) { EXPECT_EQ(r.count, 5); }},
        {"Count = @", "ERROR: parse error", nullptr},
    };
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.line);
        Read r = read_member_line(c.line);
        if (c.error) {
            EXPECT_EQ(r.result, 7);
            EXPECT_NE(r.error.find(std::string("\n") + c.error + "\n"), std::string::npos)
                << r.error;
        } else {
            ASSERT_EQ(r.result, 0) << r.error;
            c.check(*r.record);
        }
    }
}

TEST(BlockReader, FirstStatementMustOpenTheExpectedBlock) {
    struct Case {
        const char *text;
        int result;
        const char *message;
    } cases[] = {
        {"\n\n\n# comment\nSAMPLE BEGIN\nCount = 1\nsample end\n", 0, nullptr},
        {"Sample Begin\nCount = 1\n", 0, nullptr}, // a memory text may end without the End
        {"Other Begin\nOther End\n", 7, "ERROR: Expecting 1st statement to be \"Sample Begin\""},
        {"Count = 1\n", 7, "ERROR: Expecting 1st statement to be \"Sample Begin\""},
        {"# only a comment\n", 7, "ERROR: Expecting 1st statement to be \"Sample Begin\""},
        {"", 7, "ERROR: Invalid header file, probably a 0 length file"},
        {"Sample Begin\nCount = 1\nBogus = 2\nSample End\n", 7,
         "ERROR: Unknown identifier \"Bogus\"\n    Line number: 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Read r = read_text(c.text);
        EXPECT_EQ(r.result, c.result);
        if (c.message)
            EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

// Block "Level" holding an optional nested "Level": for the nesting limit.
const KssMember level_table[] = {{1, "Level", VTYPE_BLOCK, nullptr},
                                 {2, "Depth", VTYPE_INT, nullptr},
                                 {0, nullptr, VTYPE_NONE, nullptr}};
void read_level(void *record, KssMemberValue *v) {
    auto *deepest = static_cast<int *>(record);
    if (v->code == 2)
        *deepest = std::max(*deepest, v->v.i);
    else if (v->code == 1)
        eg_general(record, nullptr, "Level", level_table, read_level);
}
int eg_level(int *deepest, const char *path) {
    *deepest = 0;
    return eg_general(deepest, path, "Level", level_table, read_level);
}

std::string nested_levels(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += std::string(i, '\t') + "Level Begin\n" + std::string(i + 1, '\t') +
                "Depth = " + std::to_string(i + 1) + "\n";
    for (int i = n - 1; i >= 0; --i)
        text += std::string(i, '\t') + "Level End\n";
    return text;
}

TEST(BlockReader, TwentyNestedBlocksAreAccepted) {
    TempDir dir;
    write_file(dir.file("twenty.kss"), nested_levels(20));
    int deepest = 0;
    ASSERT_EQ(eg_level(&deepest, dir.file("twenty.kss").c_str()), 0) << KSS_error_text();
    EXPECT_EQ(deepest, 20);
}

// A self-nesting block far past the limit is reported once and skipped to its End: the read
// fails cleanly instead of following every level down the stack.
TEST(BlockReader, NestingPastTheLimitIsSkippedToItsEnd) {
    const int levels = 100000;
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "Level Begin\nDepth = " + std::to_string(i + 1) + "\n";
    for (int i = 0; i < levels; ++i)
        text += "Level End\n";
    int deepest = 0;
    EXPECT_EQ(kestrum::eg_from_buffer_of<eg_level>(text.c_str(), &deepest), 7);
    EXPECT_EQ(deepest, 20);
    const std::string error = KSS_error_text();
    EXPECT_NE(error.find("ERROR: Too many nested blocks\n    Line number: 41\n"), std::string::npos)
        << error.substr(0, 400);
    EXPECT_EQ(error.find("ERROR:", error.find("ERROR:") + 1), std::string::npos)
        << error.substr(0, 400);

    // After the skipped block the enclosing blocks read on.
    TempDir dir;
    std::string deep = nested_levels(21);
    deep.insert(deep.rfind("Level End"), "Depth = 99\n");
    write_file(dir.file("deep.kss"), deep);
    EXPECT_EQ(eg_level(&deepest, dir.file("deep.kss").c_str()), 7);
    EXPECT_EQ(deepest, 99);
}

// Each malformed input gives exactly its golden message block (the fixture's path written as
// @FILE@).
TEST(BlockReader, MalformedInputsGiveTheirMessageBlocks) {
    struct Case {
        const char *fixture;
        int result;
        bool levels;
    } cases[] = {
        {"malformed_unknown_nested.kss", 7, false},
        {"malformed_too_deep.kss", 7, true},
        {"not_a_header.png", 7, false},
        {"malformed_unclosed_nesting.kss", 7, false},
        {"malformed_unterminated.kss", 7, false},
        {"malformed_lone_cr.kss", 7, false},
        {"malformed_empty.kss", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string path = data_path(std::string("blocktext/") + c.fixture);
        int result;
        if (c.levels) {
            int deepest = 0;
            result = eg_level(&deepest, path.c_str());
        } else {
            sample::Record *r = nullptr;
            result = sample::eg_sample(&r, path.c_str());
            delete r;
        }
        EXPECT_EQ(result, c.result);
        std::string golden = data_path(std::string("blocktext/") + c.fixture + ".golden");
        EXPECT_EQ(replace_all(KSS_error_text(), path, "@FILE@"), read_file(golden));
    }
}

// An empty file cannot be mapped (error 1, above); as a memory text or a stream it is reported
// as a zero-length header.
TEST(BlockReader, EmptyTextAndStreamAreZeroLengthHeaders) {
    Read r = read_text("");
    EXPECT_EQ(r.result, 7);
    EXPECT_EQ(r.error, read_file(data_path("blocktext/empty_text.golden")));

    const std::string path = data_path("blocktext/malformed_empty.kss");
    int errors = 0;
    {
        HeldHeaderLock lock;
        ASSERT_EQ(KSS_init_lexer(KSS_LEX_STREAM, &errors, path.c_str(), nullptr), 1);
        rf_init_parser("Sample");
        kss_error::bad_file_format(path.c_str());
        append_parser_error_to_KSS_error();
        KSS_finalise_lexer();
    }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(replace_all(KSS_error_text(), path, "@FILE@"),
              read_file(data_path("blocktext/malformed_empty.kss.stream.golden")));
}

TEST(BlockReader, MissingFileAndNothingToRead) {
    sample::Record *r = nullptr;
    EXPECT_EQ(sample::eg_sample(&r, "/nonexistent/x.kss"), 1);
    EXPECT_STREQ(KSS_error_text(), "Cannot open file \"/nonexistent/x.kss\"");
    delete r;
    r = nullptr;
    EXPECT_EQ(sample::eg_sample(&r, nullptr), 9); // no parse under way
    delete r;
}

TEST(BlockReader, HeaderWithoutTopEndReportsTheMissingEnd) {
    TempDir dir;
    write_file(dir.file("open.kss"), "Sample Begin\nCount = 3\n");
    sample::Record *r = nullptr;
    EXPECT_EQ(sample::eg_sample(&r, dir.file("open.kss").c_str()), 7);
    EXPECT_NE(std::string(KSS_error_text()).find("ERROR: Missing \"Sample END\""),
              std::string::npos);
    EXPECT_EQ(r->count, 3);
    delete r;
}

// A statement after a nested block that closed its parent implicitly must not reach the parent.
TEST(BlockReader, BlockClosedFromInsideStopsItsReader) {
    Read r = read_text("Sample Begin\nInner Begin\nLabel = \"x\"\nSample End\nCount = 9\n");
    EXPECT_EQ(r.result, 7);
    EXPECT_EQ(r.record->count, 0);
    ASSERT_EQ(r.record->inner.size(), 1u);
    EXPECT_STREQ(r.record->inner[0].label, "x");
}

TEST(BlockReader, ListCountIsChecked) {
    static const KssMember table[] = {{1, "Values", VTYPE_LIST, nullptr},
                                      {0, nullptr, VTYPE_NONE, nullptr}};
    int count = 0;
    std::string text = "Block Begin\nValues = {1 2 3 4 5 6}\nBlock End\n";
    int result = eg_from_buffer(
        text.c_str(),
        [](void *out, const char *path) {
            return eg_general(out, path, "Block", table, [](void *record, KssMemberValue *v) {
                double *values = nullptr;
                *static_cast<int *>(record) = conv_list_to_array(&values, v->v.list, 3);
                safe_free(values);
            });
        },
        &count);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(count, 6);
    EXPECT_NE(std::string(KSS_error_text())
                  .find("ERROR: Wrong number of list elements.  Expecting: 3, got: 6\n"
                        "    Line number: 2\n"),
              std::string::npos)
        << KSS_error_text();
}

TEST(BlockReader, ListToTwoDimensionalArray) {
    auto make = [](std::initializer_list<const char *> items) {
        KssTextNode *head = nullptr, **tail = &head;
        for (const char *i : items) {
            *tail = static_cast<KssTextNode *>(malloc_or_die(sizeof(KssTextNode)));
            (*tail)->text = strsave(i);
            (*tail)->next = nullptr;
            tail = &(*tail)->next;
        }
        return head;
    };
    double **rows = nullptr;
    conv_list_to_2Darray(&rows, make({"1", "2", "3", "4", "5", "6"}), 2, 3);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[1][0], 4);
    EXPECT_EQ(rows[1][2], 6);
    for (int r = 0; r < 2; ++r)
        safe_free(rows[r]);
    safe_free(rows);
    conv_list_to_2Darray(&rows, make({"1", "2"}), 2, 3);
    EXPECT_EQ(rows, nullptr);

    int32_t *ints = nullptr;
    EXPECT_EQ(conv_list_to_INT32_array(&ints, make({"-2.7", "3.9", "1e12"}), -1), 3);
    EXPECT_EQ(ints[0], -2);
    EXPECT_EQ(ints[1], 3);
    EXPECT_EQ(ints[2], INT32_MAX);
    safe_free(ints);
}

TEST(BlockReader, FileNamesAreMadeAbsoluteAgainstTheHeadersDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("data"));
    write_file(dir.file("data/image"), "");
    // A colon inside an absolute name is no web address; a long name is kept whole.
    const std::string colon = dir.file("a:b/image");
    const std::string longer = dir.file(std::string(250, 'x') + "/image");
    for (const std::string &name : {colon, longer}) {
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        write_file(name, "");
    }
    struct Case {
        std::string written;
        std::string expected;
    } cases[] = {
        {"data/image", dir.file("data/image")},
        {"data\\\\image", dir.file("data/image")}, // "\\" in the file reads as one separator
        {"./data/../data/image", dir.file("data/image")},
        {"C:\\\\data\\\\x.kss", "C:/data/x.kss"}, // from elsewhere: kept, separators turned
        {"http:\\\\example.org\\\\a\\\\b.kss", "http://example.org/a/b.kss"},
        {colon, colon},
        {longer, longer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        write_file(dir.file("h.kss"),
                   std::string("Sample Begin\nDataFile = \"") + c.written + "\"\nSample End\n");
        sample::Record *r = nullptr;
        ASSERT_EQ(sample::eg_sample(&r, dir.file("h.kss").c_str()), 0) << KSS_error_text();
        EXPECT_EQ(std::string(r->data_file), c.expected);
        delete r;
    }
}

TEST(BlockReader, StreamModeReadsLikeTheMappedFile) {
    TempDir dir;
    write_file(dir.file("s.kss"), "Sample Begin\n  Count = 4\r\n  Version = \"x\"\nSample End\n");
    int errors = -1;
    std::vector<int> codes;
    {
        HeldHeaderLock lock;
        ASSERT_EQ(KSS_init_lexer(KSS_LEX_STREAM, &errors, dir.file("s.kss").c_str(), nullptr), 1);
        EXPECT_EQ(errors, 0);
        rf_init_parser("Sample");
        KssMemberValue v;
        while (rf_get_stmeminfo(&v, sample::table)) {
            codes.push_back(v.code);
            if (v.type == VTYPE_STRING)
                safe_free(v.v.s);
        }
        rf_finalise_parser(errors);
        KSS_finalise_lexer();
    }
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(codes, (std::vector<int>{sample::COUNT, sample::VERSION}));
}

// The lexer, parser and writer keep process-wide state: the header lock must keep parallel
// reads and writes apart.
TEST(BlockReader, ParallelReadsAndWritesDoNotMix) {
    TempDir dir;
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        std::string path = dir.file("t" + std::to_string(t) + ".kss");
        write_file(path, "Sample Begin\n\tCount = " + std::to_string(t) +
                             "\n\tValues = {1 2 3\n 4 5}\n\tInner Begin\n\t\tLabel = \"" +
                             std::to_string(t) + "\"\n\tInner End\nSample End\n");
        threads.emplace_back([t, path, &failures] {
            for (int i = 0; i < 50; ++i) {
                sample::Record *r = nullptr;
                bool ok = sample::eg_sample(&r, path.c_str()) == 0 && r->count == t &&
                          r->values.size() == 5 && r->inner.size() == 1 &&
                          std::string(r->inner[0].label) == std::to_string(t);
                char *text = nullptr;
                ok = ok && kestrum::ep_to_buffer_of<sample::ep_sample>(r, &text) == 0 &&
                     std::string(text).find("\tCount\t\t= " + std::to_string(t) + "\n") !=
                         std::string::npos;
                safe_free(text);
                delete r;
                failures[t] += ok ? 0 : 1;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// A member callback may read another file: the parse it was called from carries on.
TEST(BlockReader, CallbackMayReadAnotherFile) {
    TempDir dir;
    static std::string other;
    other = dir.file("other.kss");
    write_file(other, "Sample Begin\nCount = 2\nSample End\n");
    write_file(dir.file("main.kss"), "Sample Begin\nCount = 1\nScale = 3\nSample End\n");
    static const KssMember table[] = {{1, "Count", VTYPE_INT, nullptr},
                                      {2, "Scale", VTYPE_FLOAT, nullptr},
                                      {0, nullptr, VTYPE_NONE, nullptr}};
    struct Seen {
        std::vector<double> values;
    } seen;
    auto callback = [](void *record, KssMemberValue *v) {
        auto *s = static_cast<Seen *>(record);
        s->values.push_back(v->code == 1 ? v->v.i : v->v.d);
        if (v->code == 1 && v->v.i == 1)
            EXPECT_EQ(eg_general(record, other.c_str(), "Sample", table,
                                 [](void *r, KssMemberValue *w) {
                                     static_cast<Seen *>(r)->values.push_back(100 + w->v.i);
                                 }),
                      0);
    };
    ASSERT_EQ(eg_general(&seen, dir.file("main.kss").c_str(), "Sample", table, callback), 0)
        << KSS_error_text();
    EXPECT_EQ(seen.values, (std::vector<double>{1, 102, 3}));
}

// A long stream keeps only recent text in memory; a late error still quotes its line.
TEST(BlockReader, StreamErrorLateInALongFileQuotesItsLine) {
    TempDir dir;
    std::string text = "Sample Begin\nValues = {\n";
    for (int i = 0; i < 30000; ++i)
        text += "  " + std::to_string(i) + " 1.5 -2\n";
    text += "}\nCount = 7 x\nSample End\n";
    write_file(dir.file("long.kss"), text);
    int errors = 0;
    {
        HeldHeaderLock lock;
        ASSERT_EQ(KSS_init_lexer(KSS_LEX_STREAM, &errors, dir.file("long.kss").c_str(), nullptr),
                  1);
        rf_init_parser("Sample");
        KssMemberValue v;
        int delivered = 0;
        while (rf_get_stmeminfo(&v, sample::table)) {
            ++delivered;
            KSS_free_textnodes(v.v.list);
        }
        EXPECT_EQ(delivered, 1);
        EXPECT_EQ(errors, 1);
        kss_error::bad_file_format("long.kss");
        append_parser_error_to_KSS_error();
        KSS_finalise_lexer();
    }
    EXPECT_NE(std::string(KSS_error_text())
                  .find("ERROR: parse error\n    Source file: " + dir.file("long.kss") +
                        "\n    Line number: 30004\n    Line       : Count = 7 x\n"
                        "    Near       : \"x\"\n"),
              std::string::npos)
        << KSS_error_text();
}

TEST(BlockReader, ParentPathStack) {
    EXPECT_EQ(KSS_get_parent_path(), nullptr);
    KSS_push_parent_path("/a");
    KSS_push_parent_path(nullptr); // ignored
    KSS_push_parent_path("/b");
    EXPECT_STREQ(KSS_get_parent_path(), "/b");
    KSS_pop_parent_path("/b");
    EXPECT_STREQ(KSS_get_parent_path(), "/a");
    KSS_pop_parent_path(nullptr); // ignored
    EXPECT_STREQ(KSS_get_parent_path(), "/a");
    KSS_pop_parent_path("/a");
    EXPECT_EQ(KSS_get_parent_path(), nullptr);
}

// Text beyond ASCII in strings, file names and comments reads from a file as from memory.
TEST(BlockReader, TextBeyondAsciiIsReadFromFiles) {
    TempDir dir;
    write_file(dir.file("h.kss"),
               "# \xc3\xa9t\xc3\xa9\nSample Begin\n\tVersion = \"Jos\xc3\xa9 \xe9\"\n"
               "\tDataFile = \"/data/Jos\xc3\xa9/x.kss\" # \xe2\x82\xac\nSample End\n");
    sample::Record *r = nullptr;
    ASSERT_EQ(sample::eg_sample(&r, dir.file("h.kss").c_str()), 0) << KSS_error_text();
    std::unique_ptr<sample::Record> keep(r);
    EXPECT_STREQ(r->version, "Jos\xc3\xa9 \xe9");
    EXPECT_STREQ(r->data_file, "/data/Jos\xc3\xa9/x.kss");
}

// The header text is read whole before it is parsed: a file cut short by another process while
// it is read is an error, never a signal.
TEST(BlockReader, HeaderTruncatedWhileReadIsAnErrorNotASignal) {
    TempDir dir;
    static std::string path;
    path = dir.file("h.kss");
    std::string text = "Sample Begin\n\tCount = 1\n\tValues = {\n";
    for (int i = 0; i < 20000; ++i)
        text += "\t\t" + std::to_string(i) + "\n";
    text += "\t}\n\tScale = 2.5\nSample End\n";
    write_file(path, text);

    // Cut while the statements are read: the text as it was when the read began is read.
    static const KssMember table[] = {{1, "Count", VTYPE_INT, nullptr},
                                      {2, "Values", VTYPE_LIST, nullptr},
                                      {3, "Scale", VTYPE_FLOAT, nullptr},
                                      {0, nullptr, VTYPE_NONE, nullptr}};
    struct Seen {
        int members = 0;
        double scale = 0;
    } seen;
    int result = eg_general(&seen, path.c_str(), "Sample", table, [](void *r, KssMemberValue *v) {
        auto *s = static_cast<Seen *>(r);
        if (s->members++ == 0)
            EXPECT_EQ(truncate(path.c_str(), 0), 0);
        if (v->type == VTYPE_LIST)
            KSS_free_textnodes(v->v.list);
        if (v->type == VTYPE_FLOAT)
            s->scale = v->v.d;
    });
    EXPECT_EQ(result, 0) << KSS_error_text();
    EXPECT_EQ(seen.members, 3);
    EXPECT_EQ(seen.scale, 2.5);

    // Cut while the text itself is read: an error.
    write_file(path, text);
    sample::Record *r = nullptr;
    {
        kestrum_test::SystemCallOverride o;
        o.calls().read = [](int fd, void *buffer, size_t size) {
            EXPECT_EQ(truncate(path.c_str(), 100), 0);
            return kestrum::sys::default_calls().read(fd, buffer, size);
        };
        result = sample::eg_sample(&r, path.c_str());
    }
    delete r;
    EXPECT_EQ(result, KSS_ERR_CANNOT_OPEN_FILE);
    EXPECT_EQ(std::string(KSS_error_text()), "Cannot open file \"" + path + "\"");
}

} // namespace
