/*
 * Checks the C-style helpers for numbers, strings and files, mostly through tables of input and
 * expected result that a loop runs through one by one. String results go through take, so a null
 * result (std::nullopt in the tables) is told apart from an empty string. Return codes are written
 * as plain numbers, which makes them part of what the tests pin down. Some tests also depend on
 * process-wide state: environment variables, the working directory and the last error. That is why
 * guards set the environment, and why an error text is read directly after the call that set it.
 */
#include "kestrum/error.h"
#include "kestrum/memory.h"
#include "kestrum/strutil.h"
#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Opt = std::optional<std::string>;

using kestrum_test::EnvGuard;
using kestrum_test::take;

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. ksm_nint also clamps to the range of
// int, so 1e12 gives 2147483647, while ksm_anint stays a double and keeps 1e12.
TEST(NumberUtils, Rounding) {
    struct Case {
        double x;
        int nint;
        double anint;
    } cases[] = {
        {2.5, 3, 3.0},
        {-2.5, -3, -3.0},
        {2.49, 2, 2.0},
        {-0.4, 0, -0.0},
        {0.0, 0, 0.0},
        {1e12, 2147483647, 1e12},
        {-1e12, -2147483647 - 1, -1e12},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ksm_nint(c.x), c.nint) << c.x;
        EXPECT_EQ(ksm_anint(c.x), c.anint) << c.x;
    }
    // -0.0 and 0.0 compare equal, so the table cannot show that the sign survives; the sign bit
    // has to be read.
    EXPECT_TRUE(std::signbit(ksm_anint(-0.4)));
    // Converting NaN to int is undefined in C++, so the helper must catch it before the cast; it
    // gives 0.
    EXPECT_EQ(ksm_nint(ksm_nanval()), 0);
    EXPECT_DOUBLE_EQ(ksm_exp10(3), 1000.0);
    EXPECT_DOUBLE_EQ(ksm_exp10(-2), 0.01);
}

// Three ways to print the same number. format_float3 keeps n decimals, format_float2 drops
// trailing zeros from that, and in format_float2_G n counts significant digits: 1234.5678 with n =
// 2 gives 1234.57, 1234.57 and 1.2E+03. Ties go upward, not away from zero: 1.25 gives 1.3 but
// -1.25 gives -1.2.
TEST(NumberUtils, Formatting) {
    char buf[KSM_FLOAT_TEXT_SIZE];
    struct Case {
        double x;
        int n;
        const char *f3, *f2, *g;
    } cases[] = {
        {1.25, 1, "1.3", "1.3", "1"},
        {-1.25, 1, "-1.2", "-1.2", "-1"},
        {2.5, 3, "2.500", "2.5", "2.5"},
        {2.0, 3, "2.000", "2", "2"},
        {1234.5678, 2, "1234.57", "1234.57", "1.2E+03"},
        {7.0, 0, "7", "7", "7"},
        {100.0, 2, "100.00", "100", "1E+02"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(format_float3(buf, c.x, c.n), c.f3) << c.x;
        // This one returns a status, unlike its neighbours, which return the text; the result is
        // read from buf.
        EXPECT_EQ(format_float2(buf, c.x, c.n), 0);
        EXPECT_STREQ(buf, c.f2) << c.x;
        EXPECT_STREQ(format_float2_G(buf, c.x, c.n), c.g) << c.x;
    }
    EXPECT_STREQ(format_float(buf, 0.1), "0.1");
    EXPECT_STREQ(format_float(buf, 1.0 / 3.0), "0.3333333333333");
    EXPECT_STREQ(format_float(buf, 1e20), "1E+20");
    // The largest value with many decimals still fits the documented buffer size.
    format_float3(buf, -1.7e308, 100);
    // The sign, 309 digits, the point and 100 decimals make 411 characters; strictly less leaves
    // room for the terminating null.
    EXPECT_LT(strlen(buf), KSM_FLOAT_TEXT_SIZE);
    // Values too large to hold any decimal are printed as they are, never as infinity.
    char expect[KSM_FLOAT_TEXT_SIZE];
    snprintf(expect, sizeof expect, "%.100f", -1.7e308);
    EXPECT_STREQ(buf, expect);
    snprintf(expect, sizeof expect, "%.15f", 1e300);
    EXPECT_EQ(format_float2(buf, 1e300, 15), 0);
    // The 16 characters cut from the expected text are the point and its 15 zeros, which
    // format_float2 drops for a whole number.
    EXPECT_EQ(std::string(buf), std::string(expect, strlen(expect) - 16));
    EXPECT_STREQ(format_float2_G(buf, 2.5e300, 13), "2.5E+300");
}

TEST(NumberUtils, SpecialValuesAndSums) {
    double nan = ksm_nanval();
    uint64_t bits;
    memcpy(&bits, &nan, sizeof bits);
    // NaN is unequal even to itself, so the bits are compared: a positive quiet NaN with no
    // payload.
    EXPECT_EQ(bits, 0x7ff8000000000000ULL);
    EXPECT_TRUE(std::isinf(ksm_infval()) && ksm_infval() > 0);
    // Despite the name, 1 means NaN or infinity and 0 an ordinary number.
    EXPECT_EQ(KSS_float_isvalue(nan), 1);
    EXPECT_EQ(KSS_float_isvalue(-ksm_infval()), 1);
    EXPECT_EQ(KSS_float_isvalue(1.5), 0);
    EXPECT_EQ(byteorder(), 2);
    // Bytes count as unsigned: 0xff adds 255, not -1, for a total of 386.
    EXPECT_EQ(ksm_sumstring("AB\xff"), 65 + 66 + 255);
    EXPECT_EQ(ksm_sumstring(nullptr), 0);
}

// Integers and floating-point numbers in VAX byte layout, converted to host values.
TEST(NumberUtils, VaxFormats) {
    unsigned char i4[] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(convert_int(i4), 0x12345678);
    const unsigned char reversed[] = {0x12, 0x34, 0x56, 0x78};
    // convert_int also reverses the caller's four bytes in place, so converting the same buffer
    // again would give another number.
    EXPECT_EQ(memcmp(i4, reversed, 4), 0);
    unsigned char neg[] = {0xfe, 0xff, 0xff, 0xff};
    EXPECT_EQ(convert_int(neg), -2);

    // F-floating: words stored low byte first, sign/exponent in the first word.
    struct F {
        // Bytes 80 40 form the word 0x4080. Its exponent field is 129, which less the bias of 128
        // leaves 1, and the hidden leading bit makes the fraction 0.5, so the value is 0.5 * 2 =
        // 1.0. The last row has fraction bits set, yet a zero exponent makes it 0.
        unsigned char b[4];
        float v;
    } fs[] = {
        {{0x80, 0x40, 0x00, 0x00}, 1.0f},        {{0x80, 0xc0, 0x00, 0x00}, -1.0f},
        {{0x00, 0x41, 0x00, 0x00}, 2.0f},        {{0xc0, 0x40, 0x00, 0x00}, 1.5f},
        {{0x49, 0x41, 0xdb, 0x0f}, 3.14159274f}, {{0x00, 0x00, 0x12, 0x34}, 0.0f}, // exponent 0
    };
    for (const F &f : fs)
        EXPECT_FLOAT_EQ(convert_float(f.b), f.v) << f.v;

    // The same eight bytes mean different numbers in the two formats, so a row gives the value for
    // one of them. D has the 8-bit exponent of F; G has 11 bits with bias 1024, so the word 0x4010
    // holds 1025 and gives 0.5 * 2 = 1.0.
    struct D {
        unsigned char b[8];
        double d, g;
    } ds[] = {
        {{0x80, 0x40, 0, 0, 0, 0, 0, 0}, 1.0, 0.0},
        {{0x10, 0x40, 0, 0, 0, 0, 0, 0}, 0.0, 1.0},
        {{0x10, 0xc0, 0, 0, 0, 0, 0, 0}, 0.0, -1.0},
        {{0xc0, 0x40, 0, 0, 0, 0, 0, 0}, 1.5, 0.0},
        {{0x49, 0x41, 0xda, 0x0f, 0x21, 0xa2, 0xc0, 0x68}, 3.14159265358979, 0.0},
        {{0x29, 0x40, 0xfb, 0x21, 0x44, 0x54, 0x18, 0x2d}, 0.0, 3.14159265358979},
    };
    for (const D &d : ds) {
        // 0.0 in the table marks the format a row does not test, so real zeros need the separate
        // check below.
        if (d.d != 0.0)
            EXPECT_NEAR(convert_D_double(d.b), d.d, 1e-14);
        if (d.g != 0.0)
            EXPECT_NEAR(convert_G_double(d.b), d.g, 1e-14);
    }
    // Bits are set beyond the first word, but the exponent field is zero in both formats, and that
    // alone decides the result.
    const unsigned char zero_exp[8] = {0x00, 0x00, 0xff, 0xff, 0, 0, 0, 0};
    EXPECT_EQ(convert_D_double(zero_exp), 0.0);
    EXPECT_EQ(convert_G_double(zero_exp), 0.0);
}

// Helpers that return a new string. Most turn null into an empty string, but strsave_strip_ext
// passes null through.
TEST(StringUtils, Copies) {
    char *p = strsaveplus("ab", 5);
    EXPECT_STREQ(p, "ab");
    // The five added characters use up exactly the five asked for beyond "ab"; with less room this
    // would write past the block.
    strcat(p, "cdefg"); // the promised room
    EXPECT_STREQ(p, "abcdefg");
    safe_free(p);
    EXPECT_EQ(take(strsaveplus(nullptr, 0)), "");

    // The cut is at the last dot, even one in a directory name: "dir.d/x" becomes "dir". A dot in
    // first place starts no extension, so ".profile" stays whole.
    struct Strip {
        const char *in;
        Opt out;
    } strips[] = {{"a.b.c", "a.b"},
                  {".profile", ".profile"},
                  {"dir.d/x", "dir"},
                  {"plain", "plain"},
                  {nullptr, std::nullopt}};
    for (const Strip &s : strips)
        EXPECT_EQ(take(strsave_strip_ext(s.in)), s.out);

    EXPECT_EQ(take(strsave_backquote_chars("a\tb\n\"c\"\\")), "a\\tb\\n\\\"c\\\"\\\\");
    EXPECT_EQ(take(strsave_backquote_chars(nullptr)), "");
    // A carriage return goes even where no newline follows it, as at the end here.
    EXPECT_EQ(take(strsave_strip_cr("a\r\nb\r")), "a\nb");
    EXPECT_EQ(take(strsave_strip_cr(nullptr)), "");
    EXPECT_EQ(take(quote_string("x y")), "\"x y\"");

    // Quotes come off as a pair: an opening quote without a closing one stays. A lone quote counts
    // as both and leaves an empty string.
    struct Unquote {
        const char *in;
        const char *out;
    } unquotes[] = {{"\"ab\"", "ab"}, {"\"", ""}, {"\"\"", ""}, {"\"ab", "\"ab"}, {"ab", "ab"}};
    for (const Unquote &u : unquotes)
        EXPECT_EQ(take(unquote_string(u.in)), u.out) << u.in;
}

// These helpers write into the caller's buffer, so the inputs are arrays or copies; writing to a
// string literal is undefined.
TEST(StringUtils, InPlaceEdits) {
    char ws[] = "  a \t b\n ";
    EXPECT_STREQ(strip_whitespace(ws), "ab");
    char ws2[] = " x y ";
    // The result matches the number of characters removed, three blanks, not the length of what is
    // left, which is 2.
    EXPECT_EQ(strip_whitespace2(ws2), 3);
    EXPECT_STREQ(ws2, "xy");
    char sb[] = " \t a b \n";
    // Only the ends are trimmed and the inner blank stays, whereas strip_whitespace above removes
    // inner blanks too.
    EXPECT_STREQ(KSS_stripblanks(sb), "a b");
    char sb2[] = "   ";
    EXPECT_STREQ(KSS_stripblanks(sb2), "");

    EXPECT_EQ(string_is_blank(nullptr), 1);
    EXPECT_EQ(string_is_blank(" \t\n"), 1);
    EXPECT_EQ(string_is_blank(" x "), 0);

    char lint[32];
    // Control characters are dropped, but the tab is kept. The '-' after \x01 also ends the hex
    // escape: directly before the b, it would be read as the single character 0x1b.
    EXPECT_STREQ(strcpylint(lint, "a\x01-b\tc\r\n!"), "a-b\tc!");

    // An unknown escape loses its backslash and keeps its letter, and a backslash at the very end
    // is dropped, so the scan must not step over the terminator.
    struct Backquote {
        const char *in, *out;
    } bqs[] = {{"a\\nb", "a\nb"}, {"\\tx", "\tx"},  {"\\\\", "\\"},
               {"\\q", "q"},      {"end\\", "end"}, {"plain", "plain"}};
    for (const Backquote &b : bqs) {
        std::string s(b.in);
        EXPECT_STREQ(convert_backquoted_chars(s.data()), b.out) << b.in;
    }

    char up[] = "MiXed.Kss";
    EXPECT_STREQ(KSS_toupper(up), "MIXED.KSS");
    // Works on the upper-cased text the line before left in the same array.
    EXPECT_STREQ(KSS_tolower(up), "mixed.kss");
    EXPECT_EQ(KSS_toupper(nullptr), nullptr);
    char cv[] = "a-b-c";
    EXPECT_STREQ(KSS_strchar_convert(cv, '-', '+'), "a+b+c");
    // Searching for '\0' changes nothing; replacing the terminator would leave the string without
    // an end.
    EXPECT_STREQ(KSS_strchar_convert(cv, '\0', 'x'), "a+b+c");
}

// The size is that of the whole buffer, terminator included, and the result points at the first
// source character not copied.
TEST(StringUtils, SafeConcatenation) {
    char buf[8] = "abc";
    const char *src = "defghij";
    const char *rest = safe_strcat(buf, src, sizeof buf);
    EXPECT_STREQ(buf, "abcdefg");
    // Three characters are there and the eighth byte is for the terminator, so four fit: "defg" is
    // copied and the result points at 'h'.
    EXPECT_EQ(rest, src + 4);
    char small[8] = "ab";
    const char *s2 = "cd";
    // When everything fits, the result points at the source's terminator, so *rest == '\0' means
    // nothing was cut.
    EXPECT_EQ(safe_strcat(small, s2, sizeof small), s2 + 2);
    EXPECT_STREQ(small, "abcd");
    // Null is a third outcome: four characters in a stated size of 4 leave no place even for a
    // terminator, and the buffer stays as it was.
    EXPECT_EQ(safe_strcat(small, "x", 4), nullptr); // already holds 4 characters
    EXPECT_STREQ(small, "abcd");
}

// Matches are taken left to right without overlap, and the result is a flag, not a count: "aaaa"
// has two matches and still returns 1. Inserted text is not searched again, or replacing "a" with
// "aa" would never end.
TEST(StringUtils, ReplaceAll) {
    struct Case {
        const char *text, *pattern, *replacement;
        int changed;
        const char *result;
    } cases[] = {
        {"aaaa", "aa", "b", 1, "bb"},
        {"x$$ALGy$$ALG", "$$ALG", "/t/a.alg", 1, "x/t/a.algy/t/a.alg"},
        {"abc", "z", "y", 0, "abc"},
        {"abab", "ab", "", 1, ""},
        {"aba", "a", "aa", 1, "aabaa"},
    };
    for (const Case &c : cases) {
        // The helper takes the address of the pointer because the result can be longer than the
        // text, so it needs a heap string it can exchange.
        char *v = strsave(c.text);
        EXPECT_EQ(KSS_strstr_convert(&v, c.pattern, c.replacement), c.changed) << c.text;
        EXPECT_EQ(take(v), c.result);
    }
    char *v = nullptr;
    EXPECT_EQ(KSS_strstr_convert(&v, "a", "b"), 0);
    EXPECT_EQ(KSS_strstr_convert(nullptr, "a", "b"), 0);
}

// Unlike strtok, neighbouring delimiters enclose an empty field, and one at the end is followed by
// one: "," gives two fields. Empty text gives none.
TEST(StringUtils, ExpandedTokens) {
    struct Case {
        const char *text, *delims;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}}, {"a,b,", ",", {"a", "b", ""}},    {",", ",", {"", ""}},
        {"one", ",", {"one"}},         {"a;b,c", ",;", {"a", "b", "c"}}, {"", ",", {}},
    };
    for (const Case &c : cases) {
        std::string s(c.text);
        std::vector<std::string> got;
        // The position is remembered between calls, as with strtok: the text is passed once, then
        // null to go on. Two texts cannot be split in turns.
        for (char *t = KSS_expanded_strtok(s.data(), c.delims); t;
             t = KSS_expanded_strtok(nullptr, c.delims))
            got.emplace_back(t);
        EXPECT_EQ(got, c.fields) << c.text;
    }
    std::string s = "a,b";
    EXPECT_EQ(KSS_expanded_strtok(s.data(), nullptr), nullptr);
}

// A name runs over letters, digits and underscores, so "$KSM_T_1.b" stops at the dot. A '$' with
// no name after it stays, which is why "$$HOME" keeps its first one.
TEST(StringUtils, EnvironmentExpansion) {
    EnvGuard home("HOME", "/home/u");
    EnvGuard unset("KSM_TEST_UNSET_VAR", nullptr);
    EnvGuard under("KSM_T_1", "v");
    struct Case {
        const char *in;
        Opt out;
    } cases[] = {
        {"$HOME/x", "/home/u/x"},
        {"a$KSM_T_1.b", "av.b"},
        {"$KSM_TEST_UNSET_VAR/x/y", "/x/y"}, // the rest is kept
        {"pre$KSM_TEST_UNSET_VAR", "pre"},
        {"$/abs", "$/abs"},
        {"cost $", "cost $"},
        {"$$HOME", "$/home/u"},
        {"plain", "plain"},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(take(KSS_expand_env_vars(c.in)), c.out) << (c.in ? c.in : "(null)");
    {
        EnvGuard no_home("HOME", nullptr);
        // A text that expands to nothing gives an empty string; null is the answer for empty or
        // null input.
        EXPECT_EQ(take(KSS_expand_env_vars("$HOME")), "");
    }
    const char *in = "$HOME";
    std::string copy(in);
    take(KSS_expand_env_vars(copy.c_str()));
    // The expansion must be built elsewhere, leaving the caller's text unchanged.
    EXPECT_EQ(copy, in);
}

// A missing file and an empty path give 0 in the yes-or-no checks and a size of -1, which no real
// file can have.
TEST(FileUtils, Tests) {
    kestrum_test::TempDir t;
    std::string f = t.file("f.txt");
    kestrum_test::write_file(f, "12345");
    std::string ro = t.file("ro.txt");
    kestrum_test::write_file(ro, "x");
    chmod(ro.c_str(), 0444);
    std::string exe = t.file("tool");
    kestrum_test::write_file(exe, "#!/bin/sh\n");
    chmod(exe.c_str(), 0755);
    std::string missing = t.file("missing");

    struct Case {
        std::string path;
        int exists, dir, regular, writable;
        int64_t size;
    } cases[] = {
        {f, 1, 0, 1, 1, 5},        {ro, 1, 0, 1, 0, 1},  {t.path(), 1, 1, 0, 1, 4096},
        {missing, 0, 0, 0, 0, -1}, {"", 0, 0, 0, 0, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fileexists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(isdirectory(c.path.c_str()), c.dir) << c.path;
        EXPECT_EQ(KSS_is_regular_file(c.path.c_str()), c.regular) << c.path;
        EXPECT_EQ(canwrite(c.path.c_str()), c.writable) << c.path;
        // The size of a directory depends on the file system, so the 4096 in the table is not
        // compared.
        if (!c.dir)
            EXPECT_EQ(KSS_filesize_in_bytes(c.path.c_str()), c.size) << c.path;
    }
    EXPECT_EQ(fileexists(nullptr), 0);
    EXPECT_EQ(canwrite(nullptr), 0);
    EXPECT_EQ(is_executable(f.c_str()), 0);
    // A directory usually has its execute bits set, where they mean search permission, so the mode
    // alone must not decide.
    EXPECT_EQ(is_executable(t.path().c_str()), 0);
    EXPECT_EQ(is_executable("/bin/sh"), 1);
}

// Deleting and renaming. Null and empty paths give 9, apart from the codes for files that cannot
// be removed.
TEST(FileUtils, DeleteAndRename) {
    kestrum_test::TempDir t;
    std::string f = t.file("f");
    kestrum_test::write_file(f, "x");
    EXPECT_EQ(ksm_rmfile(f.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(f));
    EXPECT_EQ(ksm_rmfile(f.c_str()), 8); // missing
    EXPECT_NE(strstr(KSS_error_text(), "Invalid file type"), nullptr);
    EXPECT_EQ(ksm_rmfile(t.path().c_str()), 8); // a directory
    std::string ro = t.file("ro");
    kestrum_test::write_file(ro, "x");
    chmod(ro.c_str(), 0444);
    // POSIX would let the owner of the directory unlink a read-only file; the helper refuses it on
    // its own account, and the file must still be there.
    EXPECT_EQ(ksm_rmfile(ro.c_str()), 8);
    EXPECT_TRUE(std::filesystem::exists(ro));
    EXPECT_EQ(ksm_rmfile(""), 9);
    EXPECT_EQ(ksm_rmfile(nullptr), 9);

    std::string a = t.file("a"), b = t.file("b");
    kestrum_test::write_file(a, "new");
    kestrum_test::write_file(b, "old");
    EXPECT_EQ(ksm_rename(a.c_str(), b.c_str()), 0); // replaces the target
    EXPECT_EQ(kestrum_test::read_file(b), "new");
    EXPECT_FALSE(std::filesystem::exists(a));
    int before = KSS_error.code;
    EXPECT_EQ(ksm_rename(a.c_str(), b.c_str()), 26);
    // A failed rename is told by its return value alone, so a caller that reads the last error
    // would find an older one.
    EXPECT_EQ(KSS_error.code, before); // not recorded

    // A tree with nested directories and a link to a directory outside it.
    kestrum_test::TempDir outside;
    kestrum_test::write_file(outside.file("keep"), "k");
    std::string root = t.file("tree");
    std::filesystem::create_directories(root + "/d1/d2");
    kestrum_test::write_file(root + "/f1", "1");
    kestrum_test::write_file(root + "/d1/d2/f2", "2");
    std::filesystem::create_directory_symlink(outside.path(), root + "/d1/link");
    EXPECT_EQ(ksm_rmrfdir(root.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(root));
    // The link is removed as a link. Following it would have deleted files outside the tree.
    EXPECT_TRUE(std::filesystem::exists(outside.file("keep")));

    std::string lone = t.file("lone");
    kestrum_test::write_file(lone, "x");
    // A plain file is accepted as well as a directory; once it is gone, the same call gives 12.
    EXPECT_EQ(ksm_rmrfdir(lone.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(lone));
    EXPECT_EQ(ksm_rmrfdir(lone.c_str()), 12);
    EXPECT_EQ(ksm_rmrfdir(nullptr), 9);
}

// The setup helpers split a path at its last slash and fill a field only if it is still null.
TEST(FileUtils, NameFieldsAndLinkDirectory) {
    char *name = nullptr, *dir = nullptr;
    KSS_setup_name(&name, "/a/b/c.kss");
    KSS_setup_dir(&dir, "/a/b/c.kss");
    EXPECT_EQ(take(name), "c.kss");
    EXPECT_EQ(take(dir), "/a/b");
    char *kept = strsave("kept");
    // The field already holds a value, so the path is ignored and "kept" survives.
    KSS_setup_name(&kept, "/x/y");
    EXPECT_EQ(take(kept), "kept");
    char *none = nullptr;
    KSS_setup_dir(&none, "plain");
    // A name without a slash has an empty directory, not a null one.
    EXPECT_EQ(take(none), "");

    // The link manager's directory lies in the user's private directory under KSMTMP, else
    // under TMPDIR; a temporary area that cannot hold one gives no name.
    kestrum_test::TempDir k, t;
    const std::string user = "/kestrum-" + std::to_string(geteuid());
    {
        EnvGuard g("KSMTMP", k.path().c_str());
        EXPECT_EQ(take(KSS_linkmgr_tmpdir(3)), k.path() + user + "/ksm_linkmgr3tmpdir");
    }
    {
        EnvGuard g("KSMTMP", nullptr), d("TMPDIR", t.path().c_str());
        EXPECT_EQ(take(KSS_linkmgr_tmpdir(12)), t.path() + user + "/ksm_linkmgr12tmpdir");
    }
    // Neither "missing" nor "deeper" exists; the result is null rather than a name in a directory
    // that is not there.
    EnvGuard g("KSMTMP", (k.path() + "/missing/deeper").c_str());
    EXPECT_EQ(take(KSS_linkmgr_tmpdir(1)), std::nullopt);
}

// Directories are tried in list order, and the empty entry between the two semicolons does no
// harm. With a last argument of 1 a file must also be executable, so the search passes over the
// "prog" in a and takes the one in b.
TEST(FileUtils, SearchPathLists) {
    kestrum_test::TempDir a, b;
    kestrum_test::write_file(b.file("prog"), "#!/bin/sh\n");
    chmod(b.file("prog").c_str(), 0755);
    kestrum_test::write_file(a.file("prog"), "data"); // found first, but not a program
    kestrum_test::write_file(a.file("only_a"), "x");
    std::string list = a.path() + ";;" + b.path();

    char *out = nullptr;
    ASSERT_EQ(find_file_in_pathstring(&out, "prog", list.c_str(), 0), 0);
    EXPECT_EQ(take(out), a.file("prog"));
    out = nullptr;
    ASSERT_EQ(find_file_in_pathstring(&out, "prog", list.c_str(), 1), 0);
    EXPECT_EQ(take(out), b.file("prog"));
    out = nullptr;
    // An absolute path is returned as it is, without a look at the list or the disk.
    ASSERT_EQ(find_file_in_pathstring(&out, "/abs/not/checked", list.c_str(), 1), 0);
    EXPECT_EQ(take(out), "/abs/not/checked");
    out = nullptr;
    EXPECT_EQ(find_file_in_pathstring(&out, "nope", list.c_str(), 0), 29);
    EXPECT_EQ(std::string(KSS_error_text()), "File \"nope\" not found in " + list);
    EXPECT_EQ(find_file_in_pathstring(&out, nullptr, list.c_str(), 0), 9);

    {
        EnvGuard v("KSM_TEST_LIST", list.c_str());
        ASSERT_EQ(find_file_in_pathvar(&out, "only_a", "KSM_TEST_LIST", 0), 0);
        EXPECT_EQ(take(out), a.file("only_a"));
        out = nullptr;
        EXPECT_EQ(find_file_in_pathvar(&out, "nope", "KSM_TEST_LIST", 0), 29);
        // The message names the variable, not the list it holds. An unset variable is a different
        // error, 28 instead of 29.
        EXPECT_EQ(std::string(KSS_error_text()), "File \"nope\" not found in $KSM_TEST_LIST");
    }
    EnvGuard u("KSM_TEST_LIST", nullptr);
    EXPECT_EQ(find_file_in_pathvar(&out, "x", "KSM_TEST_LIST", 0), 28);
    EXPECT_NE(strstr(KSS_error_text(), "KSM_TEST_LIST"), nullptr);

    // The system search path is ":"-separated; a file in the working directory is not taken.
    struct CwdGuard {
        // A failed ASSERT returns from the test early, so a destructor restores the working
        // directory. It is declared after a and b and therefore runs before their destructors,
        // while the process may still stand in a.
        std::filesystem::path saved = std::filesystem::current_path();
        ~CwdGuard() { std::filesystem::current_path(saved); }
    } cwd_guard;
    std::filesystem::current_path(a.path());
    EnvGuard p("PATH", (std::string("/nonexistent:") + b.path()).c_str());
    ASSERT_EQ(find_file_in_path(&out, "prog"), 0);
    EXPECT_EQ(take(out), b.file("prog"));
    out = nullptr;
    // "only_a" lies in the working directory, which PATH does not list, so it must not be found.
    EXPECT_EQ(find_file_in_path(&out, "only_a"), 29);
}

// Case is ignored, but the dot is required: "alg" without it is unknown. Unknown, empty and null
// extensions all give 16.
TEST(FileUtils, TypesFromExtensions) {
    struct Case {
        const char *ext;
        int type;
    } cases[] = {{".alg", 0},  {".ALG", 0},  {".frm", 1},  {".ker", 2},  {".lut", 3},
                 {".kss", 4},  {".Ksv", 5},  {".hc", 6},   {".ps", 8},   {".stats", 9},
                 {".map", 10}, {".ldd", 11}, {".sym", 12}, {".dtp", 13}, {".dcf", 14},
                 {".dig", 15}, {"", 16},     {".tif", 16}, {"alg", 16},  {nullptr, 16}};
    for (const Case &c : cases)
        EXPECT_EQ(KSS_filetype_from_ext(c.ext), c.type) << (c.ext ? c.ext : "(null)");
}

// Splits a command text into two file names, which may be quoted, start with a drive letter or be
// separated by '|'. Code 160 is for names taken as UNC style, which includes unquoted paths
// starting with a slash, and 100 for text that cannot be split.
TEST(FileUtils, DynamicLinkArguments) {
    struct Case {
        const char *text;
        int rc;
        const char *first, *second;
    } cases[] = {
        {"\"/d/a b.kss\" \"/d/c.alg\"", 0, "/d/a b.kss", "/d/c.alg"},
        {"C:\\data\\a.kss D:\\x\\b.alg", 0, "C:\\data\\a.kss", "D:\\x\\b.alg"},
        {"C:/a.kss|D:/b.alg", 0, "C:/a.kss", "D:/b.alg"},
        {"/a/x.kss /b/y.alg", 160, nullptr, nullptr},
        {"\\\\srv\\a \\\\srv\\b", 160, nullptr, nullptr},
        {"", 100, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // Both outputs start with heap strings that success replaces. They are freed whatever the
        // result, so a failing call must leave pointers that can still be freed.
        char *first = strsave("old1"), *second = strsave("old2");
        EXPECT_EQ(KSS_dlink_separate_arguments(c.text, &first, &second), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_STREQ(first, c.first);
            EXPECT_STREQ(second, c.second);
        }
        safe_free(first);
        safe_free(second);
    }
    char *f = nullptr, *s = nullptr;
    KSS_dlink_separate_arguments("\\\\srv\\a \\\\srv\\b", &f, &s);
    EXPECT_NE(strstr(KSS_error_text(), "The arguments appear to have UNC style filenames, which "
                                       "are not currently supported by Kestrum (\\\\srv\\a"),
              nullptr);
    KSS_dlink_separate_arguments("one-name", &f, &s);
    EXPECT_STREQ(KSS_error_text(), "Error in argument processing for command: \"one-name\"");
}

// The label is set right-aligned in 15 characters and cut to that width, so "a label longer than
// fifteen" ends after "longer ".
TEST(FileUtils, MemoryUsageLine) {
    testing::internal::CaptureStdout();
    dump_musage("first");
    dump_musage("a label longer than fifteen");
    std::string out = testing::internal::GetCapturedStdout();
    std::string n = std::to_string(memory_allocated());
    // The change in brackets is left out here, since it depends on what ran before; the second
    // line must show +0, as nothing is allocated between the two calls.
    EXPECT_NE(out.find("          first: memory allocated = " + n + " ("), std::string::npos)
        << out;
    EXPECT_NE(out.find(")\na label longer : memory allocated = " + n + " (+0)\n"),
              std::string::npos)
        << out;
}

} // namespace
