// Font names of vector files matched to the kit's fonts: the family rules, the spelling of
// PostScript names, the TrueType preference and its fallbacks, and Courier for the rest.
#include "annot_font_match.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// A kit of the given families; those named in `truetype` pass the TrueType test, which (as the
// kit's) finds the candidate's family by the text before "-face:" of its normal form.
FontMatchKit kit_of(const std::vector<std::pair<std::string, std::vector<std::string>>> &families,
                    const std::set<std::string> &truetype) {
    FontMatchKit k;
    for (const auto &[name, faces] : families) {
        std::string lower = name;
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        k.families.push_back({name, lower, faces});
    }
    k.face_texts = font_face_texts(k.families);
    auto families_copy = k.families;
    k.check = [families_copy, truetype](const std::string &candidate) {
        const std::string n = font_kit_normalise(candidate);
        const std::string family = n.substr(0, n.find("-face:"));
        std::string asked = candidate.substr(0, candidate.find('-'));
        while (!asked.empty() && asked.back() == ' ')
            asked.pop_back();
        for (const KitFontFamily &f : families_copy)
            if (strcasecmp(f.name.c_str(), family.c_str()) == 0)
                return strcasecmp(f.name.c_str(), asked.c_str()) == 0 && truetype.count(f.name) > 0;
        return false;
    };
    return k;
}

std::vector<std::string> matched(const std::vector<std::string> &names, const FontMatchKit &kit) {
    std::vector<FontNameEntry> entries;
    for (const std::string &n : names)
        entries.push_back({n, std::nullopt, 0});
    font_match(entries, kit, true);
    std::vector<std::string> out;
    for (const FontNameEntry &e : entries) {
        EXPECT_EQ(e.matched, 1) << e.name;
        out.push_back(e.kit.value_or("(none)"));
    }
    return out;
}

TEST(FontMatch, NormalFormOfKitNames) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"Arial -bold  italic", "Arial-face:bold italic"},
        {"Swiss italic", "Swiss italic-face:medium"},
        {"Courier New -medium modern", "Courier New-face:medium modern"},
        {"Times New Roman -roman roman", "Times New Roman-face:roman"},
        {"  a   -  b ", "a-face:b"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(font_kit_normalise(c.in), c.out) << c.in;
        EXPECT_EQ(font_kit_normalise(font_kit_normalise(c.in)), c.out) << c.in;
    }
}

TEST(FontMatch, RulesSpellingsAndFallbacksPreferTrueTypeFontsOfTheFamily) {
    const FontMatchKit k = kit_of({{"Arial", {"medium", "bold", "italic", "bold italic"}},
                                   {"Swiss", {"medium"}},
                                   {"Courier New", {"medium modern"}},
                                   {"Times New Roman", {"medium roman"}},
                                   {"DejaVu Sans", {"book"}}},
                                  {"Arial", "Courier New", "Times New Roman", "Swiss"});
    const auto got = matched({"TrueType:Arial-Bold-Italic", "Helvetica-Oblique", "Courier",
                              "Courier-Oblique", "Times-Roman", "NoSuchFont"},
                             k);
    EXPECT_EQ(got[0], "Arial-face:bold italic");
    // The rule's suffix has no hyphen: the normal form adds the medium face.
    EXPECT_EQ(got[1], "Swiss italic-face:medium");
    EXPECT_EQ(got[2], "Courier New-face:medium modern");
    EXPECT_EQ(got[3], "Courier New-face:medium modern italic");
    EXPECT_EQ(got[4], "Times New Roman-face:medium roman");
    // Nothing matches: the Courier entry's kit font name.
    EXPECT_EQ(got[5], got[2]);
}

TEST(FontMatch, TheSecondFamilyOfARuleAndRulesThatAreNotTrueType) {
    // Helvetica without Swiss: the rule's second family.
    const FontMatchKit arial = kit_of({{"Arial", {"medium"}}}, {"Arial"});
    EXPECT_EQ(matched({"Helvetica"}, arial)[0], "Arial-face:medium");
    // A rule whose family is not TrueType is undone by the verifying pass and, when nothing
    // TrueType takes its place, applied again without the test.
    const FontMatchKit bitmap = kit_of({{"News", {"medium"}}}, {});
    EXPECT_EQ(matched({"Times-Bold"}, bitmap)[0], "News-face:bold");
    // Nothing at all: "courier".
    const FontMatchKit empty = kit_of({}, {});
    EXPECT_EQ(matched({"Whatever"}, empty)[0], "courier");
}

} // namespace
