// The object layer's text value: widening and narrowing, appending, C-style copies, formatting,
// case, splitting and token insertion.

#include "kestrum_ng/ksm_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the pieces into plain strings, so that a whole result can be compared with a braced list
// and printed when it differs.
std::vector<std::string> narrow_pieces(const std::list<CKSMString> &pieces) {
    std::vector<std::string> out;
    for (const CKSMString &p : pieces)
        out.push_back(p.GetStdString());
    return out;
}

TEST(CKSMString, NarrowBytesWidenBySignExtensionAndNarrowByTheLowByte) {
    CKSMString s;
    // The byte E9 is a negative signed char, so widening it gives 0xFFE9 and not 0x00E9. Narrowing
    // keeps the low byte and gets E9 back.
    s = "\xE9";
    ASSERT_EQ(s.GetStdWString().size(), 1u);
    EXPECT_EQ(s.GetStdWString()[0], 0xFFE9);
    EXPECT_STREQ(s.GetCStr(), "\xE9");

    // Only the low byte of 0x0141 survives narrowing: 0x41, the letter A. Such text does not
    // round-trip.
    const char16_t wide[] = {0x0141, 0};
    EXPECT_STREQ(CKSMString(wide).GetCStr(), "A");

    // UTF-8 bytes survive the round trip and every byte value keeps its place.
    std::string all;
    // Starts at 1 because a zero byte would end the text that c_str() hands over.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    all += "Zürich";
    EXPECT_EQ(CKSMString(all.c_str()).GetStdString(), all);

    // Both conversions allocate their result and return it through the pointer argument; the
    // caller releases it.
    char16_t *w = nullptr;
    ASSERT_TRUE(CKSMString::ConvertCharToWide("a\x80", &w));
    EXPECT_EQ(w[1], 0xFF80);
    char *n = nullptr;
    ASSERT_TRUE(CKSMString::ConvertWideToChar(w, &n));
    EXPECT_STREQ(n, "a\x80");
    // SafeFree takes the address of the pointer so that it can reset it to null, which is what
    // makes a second call on the same variable harmless.
    CKSMString::SafeFree(&w);
    CKSMString::SafeFree(&n);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(n, nullptr);
    CKSMString::SafeFree(&n); // a null pointer is left alone
}

TEST(CKSMString, AssignmentAppendingAndCopies) {
    CKSMString s("abc");
    s += "de";
    EXPECT_EQ(s.GetStdString(), "abcde");
    EXPECT_EQ(s.GetStdWString().size(), 5u);
    CKSMString empty;
    empty += "xy";
    EXPECT_EQ(empty.GetStdString(), "xy");
    s += CKSMString("!");
    EXPECT_EQ(s.GetStdString(), "abcde!");

    // The cast picks the narrow overload. A null source leaves the old text in place and does not
    // clear it.
    s = static_cast<const char *>(nullptr); // unchanged
    EXPECT_EQ(s.GetStdString(), "abcde!");
    // Assigning through a reference to the same object must keep the text; an assignment that
    // released its buffer before copying would lose it.
    CKSMString &alias = s;
    s = alias; // self-assignment
    EXPECT_EQ(s.GetStdString(), "abcde!");

    EXPECT_NE(CKSMString().GetCStr(), nullptr);
    EXPECT_STREQ(CKSMString().GetCStr(), "");
    EXPECT_STREQ(CKSMString(static_cast<const char *>(nullptr)).GetCString(), "");

    // A 16-bit text with an embedded zero: the narrow copy ends there, the 16-bit one does not.
    const std::u16string with_zero(u"ab\0cd", 5);
    CKSMString z(with_zero);
    char *narrow = nullptr;
    ASSERT_TRUE(z.GetCStr(&narrow));
    EXPECT_STREQ(narrow, "ab");
    char16_t *wide = nullptr;
    // The 16-bit overload returns the same pointer that it stores through its argument, so there
    // is one buffer to free.
    ASSERT_EQ(z.GetCStr(&wide), wide);
    EXPECT_EQ(std::u16string(wide, 5), with_zero);
    // The terminator follows all five units, the embedded zero included.
    EXPECT_EQ(wide[5], 0);
    std::free(narrow);
    std::free(wide);

    // A null source still yields an allocated empty string, so the result has to be freed like any
    // other.
    char *dup = CKSMString::StrDup(static_cast<const char *>(nullptr));
    EXPECT_STREQ(dup, "");
    std::free(dup);
    char16_t *wdup = CKSMString::StrDup(u"x");
    EXPECT_EQ(std::u16string(wdup), u"x");
    std::free(wdup);
}

TEST(CKSMString, FormatsNarrowAnd16BitText) {
    CKSMString s("kept");
    // A null format is ignored, whereas a valid one replaces the old text.
    s.Format(static_cast<const char *>(nullptr));
    EXPECT_EQ(s.GetStdString(), "kept");
    s.Format("%d", 7);
    EXPECT_EQ(s.GetStdString(), "7");

    struct Case {
        const char16_t *format;
        std::u16string expected;
    };
    // In the second case "ab" is padded on the left to five characters, "c" on the right to three,
    // and "de" is cut to its first character. The last case shows that an unknown conversion is
    // copied as it stands.
    const Case cases[] = {
        {u"%s-%s", u"\u0141x-"}, {u"[%5s][%-3s][%.1s]", u"[   ab][c  ][d]"},
        {u"%c%c", u"\u00e9z"},   {u"%d %05.1f %x %lld %%", u"-12 003.5 ff 123456789012 %"},
        {u"%q", u"%q"},
    };
    CKSMString t;
    t.Format(cases[0].format, u"\u0141x", u"");
    EXPECT_EQ(t.GetStdWString(), cases[0].expected);
    t.Format(cases[1].format, u"ab", u"c", u"de");
    EXPECT_EQ(t.GetStdWString(), cases[1].expected);
    t.Format(cases[2].format, 0x00e9, u'z');
    EXPECT_EQ(t.GetStdWString(), cases[2].expected);
    t.Format(cases[3].format, -12, 3.5, 255u, 123456789012LL);
    EXPECT_EQ(t.GetStdWString(), cases[3].expected);
    t.Format(cases[4].format);
    EXPECT_EQ(t.GetStdWString(), cases[4].expected);

    // Results are cut to 1,023 characters.
    const std::string long_text(3000, 'x');
    s.Format("%s", long_text.c_str());
    EXPECT_EQ(s.GetStdString().size(), 1023u);
    const std::u16string long_wide(3000, u'y');
    // The 3,000 characters of the first argument already fill the limit, so the 5 of the second
    // never appears.
    t.Format(u"%s%d", long_wide.c_str(), 5);
    EXPECT_EQ(t.GetStdWString(), std::u16string(1023, u'y'));
}

TEST(CKSMString, CaseConversionLeavesTheSourceOfACopyAlone) {
    // The classic locale changes the case of ASCII letters only, so the E9 character must come
    // through every conversion unaltered.
    const std::locale c = std::locale::classic();
    CKSMString s("MiXeD \xE9");
    CKSMString lower;
    s.GetLowerCaseVer(lower, c);
    EXPECT_EQ(lower.GetStdString(), "mixed \xE9");
    EXPECT_EQ(s.GetStdString(), "MiXeD \xE9");
    CKSMString upper;
    s.GetupperCaseVer(upper, c);
    EXPECT_EQ(upper.GetStdString(), "MIXED \xE9");
    // MakeUpper and MakeLower change the object itself, unlike the two calls above, which write to
    // their argument.
    s.MakeUpper(c);
    EXPECT_EQ(s.GetStdString(), "MIXED \xE9");
    s.MakeLower(c);
    EXPECT_EQ(s.GetStdString(), "mixed \xE9");
}

TEST(CKSMString, SplitsAtASeparator) {
    struct Case {
        const char *text;
        const char *separator;
        std::vector<std::string> pieces;
    };
    // Empty pieces count at the front and in the middle, but one after the last separator is
    // dropped: "a,,b" gives three pieces and "a," only one. An empty text gives no pieces at all.
    const Case cases[] = {
        {"a,b", ",", {"a", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"a,", ",", {"a"}},
        {"a,b,", ",", {"a", "b"}},
        {"abc", ",", {"abc"}},
        {"", ",", {}},
        {"x::y::", "::", {"x", "y"}},
        {"a,b", "", {"a,b"}}, // an empty separator splits nothing
    };
    for (const Case &c : cases) {
        // The stale entry proves that the call clears the list before filling it.
        std::list<CKSMString> out{CKSMString("stale")};
        const int n = CKSMString(c.text).SplitAtGivenSeparator(out, CKSMString(c.separator));
        EXPECT_EQ(narrow_pieces(out), c.pieces) << c.text;
        EXPECT_EQ(n, static_cast<int>(out.size())) << c.text;
    }
}

TEST(CKSMString, InsertsATokenInFrontOfEveryMarkedPiece) {
    CKSMString out;
    // The token goes in front of each marker and the marker stays, so both dashes of "-a -b" gain
    // an X.
    EXPECT_TRUE(CKSMString::AddTokenInFrontOfEveryOtherToken(out, CKSMString("-a -b"),
                                                             CKSMString("X"), CKSMString("-")));
    EXPECT_EQ(out.GetStdString(), "X-a X-b");
    // Text before the first marker is dropped; out is appended to.
    EXPECT_TRUE(
        CKSMString::AddTokenInFrontOfEveryOtherToken(out, CKSMString("lead/p/q"), u'+', u'/'));
    EXPECT_EQ(out.GetStdString(), "X-a X-b+/p+/q");

    CKSMString none;
    EXPECT_FALSE(CKSMString::AddTokenInFrontOfEveryOtherToken(none, CKSMString("abc"),
                                                              CKSMString("X"), CKSMString("-")));
    EXPECT_EQ(none.GetStdString(), "");
    // The same text without a marker now returns true, because out already holds something. A true
    // result therefore does not prove that a token was inserted.
    CKSMString some("keep");
    EXPECT_TRUE(CKSMString::AddTokenInFrontOfEveryOtherToken(some, CKSMString("abc"),
                                                             CKSMString("X"), CKSMString("-")));
    EXPECT_EQ(some.GetStdString(), "keep");
}

} // namespace
