#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/strings.h"
#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Opt = std::optional<std::string>;

using kestrum_test::EnvGuard;
using kestrum_test::take;

TEST(StringUtils, Copies) {
    char *p = strsaveplus("ab", 5);
    EXPECT_STREQ(p, "ab");
    strcat(p, "cdefg"); // the promised room
    EXPECT_STREQ(p, "abcdefg");
    safe_free(p);
    EXPECT_EQ(take(strsaveplus(nullptr, 0)), "");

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
    EXPECT_EQ(take(strsave_strip_cr("a\r\nb\r")), "a\nb");
    EXPECT_EQ(take(strsave_strip_cr(nullptr)), "");
    EXPECT_EQ(take(quote_string("x y")), "\"x y\"");

    struct Unquote {
        const char *in;
        const char *out;
    } unquotes[] = {{"\"ab\"", "ab"}, {"\"", ""}, {"\"\"", ""}, {"\"ab", "\"ab"}, {"ab", "ab"}};
    for (const Unquote &u : unquotes)
        EXPECT_EQ(take(unquote_string(u.in)), u.out) << u.in;
}

TEST(StringUtils, InPlaceEdits) {
    char ws[] = "  a \t b\n ";
    EXPECT_STREQ(strip_whitespace(ws), "ab");
    char ws2[] = " x y ";
    EXPECT_EQ(strip_whitespace2(ws2), 3);
    EXPECT_STREQ(ws2, "xy");
    char sb[] = " \t a b \n";
    EXPECT_STREQ(KSS_stripblanks(sb), "a b");
    char sb2[] = "   ";
    EXPECT_STREQ(KSS_stripblanks(sb2), "");

    EXPECT_EQ(string_is_blank(nullptr), 1);
    EXPECT_EQ(string_is_blank(" \t\n"), 1);
    EXPECT_EQ(string_is_blank(" x "), 0);

    char lint[32];
    EXPECT_STREQ(strcpylint(lint, "a\x01-b\tc\r\n!"), "a-b\tc!");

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
    EXPECT_STREQ(KSS_tolower(up), "mixed.kss");
    EXPECT_EQ(KSS_toupper(nullptr), nullptr);
    char cv[] = "a-b-c";
    EXPECT_STREQ(KSS_strchar_convert(cv, '-', '+'), "a+b+c");
    EXPECT_STREQ(KSS_strchar_convert(cv, '\0', 'x'), "a+b+c");
}

TEST(StringUtils, SafeConcatenation) {
    char buf[8] = "abc";
    const char *src = "defghij";
    const char *rest = safe_strcat(buf, src, sizeof buf);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(rest, src + 4);
    char small[8] = "ab";
    const char *s2 = "cd";
    EXPECT_EQ(safe_strcat(small, s2, sizeof small), s2 + 2);
    EXPECT_STREQ(small, "abcd");
    EXPECT_EQ(safe_strcat(small, "x", 4), nullptr); // already holds 4 characters
    EXPECT_STREQ(small, "abcd");
}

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
        char *v = strsave(c.text);
        EXPECT_EQ(KSS_strstr_convert(&v, c.pattern, c.replacement), c.changed) << c.text;
        EXPECT_EQ(take(v), c.result);
    }
    char *v = nullptr;
    EXPECT_EQ(KSS_strstr_convert(&v, "a", "b"), 0);
    EXPECT_EQ(KSS_strstr_convert(nullptr, "a", "b"), 0);
}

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
        for (char *t = KSS_expanded_strtok(s.data(), c.delims); t;
             t = KSS_expanded_strtok(nullptr, c.delims))
            got.emplace_back(t);
        EXPECT_EQ(got, c.fields) << c.text;
    }
    std::string s = "a,b";
    EXPECT_EQ(KSS_expanded_strtok(s.data(), nullptr), nullptr);
}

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
        EXPECT_EQ(take(KSS_expand_env_vars("$HOME")), "");
    }
    const char *in = "$HOME";
    std::string copy(in);
    take(KSS_expand_env_vars(copy.c_str()));
    EXPECT_EQ(copy, in);
}

TEST(StringUtils, FileTypesFromExtensions) {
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

TEST(StringUtils, DynamicLinkArguments) {
    struct Case {
        const char *text;
        int rc;
        const char *first, *second;
    } cases[] = {
        {"\"/d/a b.kss\" \"/d/c.alg\"", 0, "/d/a b.kss", "/d/c.alg"},
        {"C:\\data\\a.kss D:\\x\\b.alg", 0, "C:\\data\\a.kss", "D:\\x\\b.alg"},
        {"C:/a.kss|D:/b.alg", 0, "C:/a.kss", "D:/b.alg"},
        {"/a/x.kss /b/y.alg", 160, nullptr, nullptr},
        {"/a/x y.ksv|/b/y.alg", 0, "/a/x y.ksv", "/b/y.alg"},
        {"|/b/y.alg", 160, nullptr, nullptr},
        {"\\\\srv\\a \\\\srv\\b", 160, nullptr, nullptr},
        {"", 100, nullptr, nullptr},
    };
    for (const Case &c : cases) {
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

} // namespace
