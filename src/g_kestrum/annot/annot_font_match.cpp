// The rules that pair the font names of vector files with the kit's fonts: the family table of
// the PostScript fonts, the spelling of PostScript names as family and face, the kit's face
// texts, family fallbacks, substitutes and clones, Courier New and Times New Roman, and Courier
// for what nothing matches.
#include "annot_font_match.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Replaces every non-overlapping occurrence, scanning from the left without rescanning what was
// put in; whether anything was replaced.
bool replace(std::string &s, const std::string &from, const std::string &to) {
    bool any = false;
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
        s.replace(at, from.size(), to);
        any = true;
    }
    return any;
}

std::string strip(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool equals(const std::string &a, const std::string &b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool contains(const std::string &s, const std::string &part) {
    return s.find(part) != std::string::npos;
}

// From the first hyphen to the end, or empty.
std::string face_of(const std::string &s) {
    const size_t h = s.find('-');
    return h == std::string::npos ? std::string() : s.substr(h);
}

struct FamilyRule {
    const char *postscript, *first, *first_suffix, *second, *second_suffix;
};

constexpr FamilyRule kFamilyRules[] = {
    {"AvantGarde-Book", "Hip", "", nullptr, nullptr},
    {"AvantGarde-Demi", "Hip", " -bold", nullptr, nullptr},
    {"AvantGarde-DemiOblique", "Hip", "-italic-bold", nullptr, nullptr},
    {"AvantGarde-BookOblique", "Hip", " -italic", nullptr, nullptr},
    {"Bookman-Light", "Book", "", nullptr, nullptr},
    {"Bookman-Demi", "Book", " -bold", nullptr, nullptr},
    {"Bookman-DemiItalic", "Book", " -bold italic", nullptr, nullptr},
    {"Bookman-LightItalic", "Book", " -italic", nullptr, nullptr},
    {"Courier", "Type", "", nullptr, nullptr},
    {"Courier-Bold", "Type", " -bold", nullptr, nullptr},
    {"Courier-BoldOblique", "Type", " -bold italic", nullptr, nullptr},
    {"Courier-Oblique", "Type", " -italic", nullptr, nullptr},
    {"Helvetica", "Swiss", "", "Arial", " -medium"},
    {"Helvetica-Bold", "Swiss", " -bold", "Arial", " -bold"},
    {"Helvetica-BoldOblique", "Swiss", " -bold italic", "Arial", " -bold italic"},
    {"Helvetica-Oblique", "Swiss", " italic", "Arial", " -medium italic"},
    {"Helvetica-Narrow", "Swiss-Narrow", "", "Arial", " -medium"},
    {"Helvetica-Narrow-Bold", "Swiss-Narrow", " -bold", "Arial", " -bold"},
    {"Helvetica-Narrow-BoldOblique", "Swiss-Narrow", " -bold italic", "Arial", " -bold italic"},
    {"Helvetica-Narrow-Oblique", "Swiss-Narrow", " -italic", "Arial", " -medium italic"},
    {"NewCenturySchlbk-Roman", "Textbook", "", nullptr, nullptr},
    {"NewCenturySchlbk-Bold", "Textbook", " -bold", nullptr, nullptr},
    {"NewCenturySchlbk-BoldItalic", "Textbook", " -bold italic", nullptr, nullptr},
    {"NewCenturySchlbk-Italic", "Textbook", " -italic", nullptr, nullptr},
    {"Palatino-Roman", "Pony", "", nullptr, nullptr},
    {"Palatino-Bold", "Pony", " -bold", nullptr, nullptr},
    {"Palatino-BoldItalic", "Pony", " -bold italic", nullptr, nullptr},
    {"Palatino-Italic", "Pony", " -italic", nullptr, nullptr},
    {"Symbol", "Greek", "", nullptr, nullptr},
    {"Times-Roman", "News", "", nullptr, nullptr},
    {"Times-Bold", "News", " -bold", nullptr, nullptr},
    {"Times-BoldItalic", "News", " -bold italic", nullptr, nullptr},
    {"Times-Italic", "News", " -italic", nullptr, nullptr},
    {"ZapfChancery-MediumItalic", "Calligraphic", " -italic", nullptr, nullptr},
    {"ZapfDingbats", "Figures", "", nullptr, nullptr},
};

// Tried in order; the first that replaces anything ends the spelling.
constexpr const char *kFaceSpellings[][2] = {
    {" narrowbold", " -narrow bold "},
    {" narrow bold", " -narrow bold "},
    {" narrow", " -narrow "},
    {" demibold", " -demibold "},
    {" demi", " -demi "},
    {" bold", " -bold "},
    {" italic", " -italic "},
    {" roman", " -roman "},
    {" oblique", " -oblique "},
    {" medium", " -medium "},
    {" light", " -light "},
    {" sans", " -sans "},
    {" book", " -book "},
    {" regularcondensed", " -regularcondensed "},
    {" regular", " -regular "},
};

constexpr const char *kSubstitutes[][2] = {
    {"ZapfDingbats", "Wingdings"},
    {"Bookman", "Bookman Old Style"},
    {"NewCenturySchlbk", "Century Schoolbook"},
    {"Bookman", "Bookman Old Style"},
    {"Bookman", "Book Antigua"},
};

constexpr const char *kClones[][2] = {
    {"Avant Garde", "Avalon"},
    {"Bookman", "Brooklyn"},
    {"Helvetica", "Swiss 721"},
    {"Helvetica", "Switzerland"},
    {"NewCenturySchlbk", "NewBrunswick"},
    {"NewCenturySchlbk", "New Century Schoolbo"},
    {"Palatino", "PalmSprings"},
    {"Palatino", "Zapf Calligraphic"},
    {"Palatino", "Zapf Calligraphic 801"},
    {"Palatino", "Book Antiqua"},
    {"Times", "Dutch 801"},
    {"ZapfChancery", "ZurichCalligraphic"},
    {"ZapfDingbats", "Dixieland"},
    {"Garamond", "Gatineau"},
    {"Garamond", "Sabon"},
    {"Optima", "Ottawa"},
    {"Optima", "Zapf Humanist"},
    {"Arial", "Helvetica"},
    {"Avant Garde", "Trendex"},
    {"NewCenturySchlbk", "Century Schoolbook Reprise"},
    {"Helvetica", "Context"},
    {"Lucida", "Insight"},
    {"Lucida Sans", "Insight Sans"},
    {"Palatino", "Criteria"},
    {"Palatino", "Katzen"},
    {"Times", "Greco"},
    {"ZapfChancery", "Chancery Script"},
    {"ZapfChancery", "Scriptoria"},
    {"ZapfDingbats", "Chancery Ornaments"},
    {"Palatino", "Palazzo"},
    {"Palatino", "URW Paladio"},
    {"Palatino", "Paladio"},
    {"Helvetica", "Geneva"},
    {"Times", "Tiempo"},
};

struct Pass {
    std::vector<FontNameEntry> &entries;
    const FontMatchKit &kit;
    bool verify;
    std::vector<std::string> base;

    std::string kit_name(const FontNameEntry &e) const { return e.kit.value_or(std::string()); }

    void accept(FontNameEntry &e, const std::string &candidate) const {
        if (!verify || (kit.check && kit.check(candidate))) {
            e.matched = 1;
            e.kit = candidate;
        }
    }

    // The first family satisfying `when`; its candidate is offered to the entry.
    template <class When> void first_family(FontNameEntry &e, When when) const {
        for (const KitFontFamily &k : kit.families)
            if (when(k)) {
                accept(e, k.name + " " + face_of(kit_name(e)));
                return;
            }
    }

    void family_rules() {
        for (size_t i = 0; i < entries.size(); i++) {
            FontNameEntry &e = entries[i];
            if (e.matched)
                continue;
            for (const FamilyRule &r : kFamilyRules) {
                if (!equals(base[i], r.postscript))
                    continue;
                bool found = false;
                for (const KitFontFamily &k : kit.families)
                    if (equals(k.name, r.first)) {
                        e.matched = 1;
                        e.kit = k.name + r.first_suffix;
                        found = true;
                    }
                if (!found && r.second)
                    for (const KitFontFamily &k : kit.families)
                        if (equals(k.name, r.second)) {
                            e.matched = 1;
                            e.kit = k.name + r.second_suffix;
                        }
            }
        }
    }

    void undo_failed_rules() {
        for (size_t i = 0; i < entries.size(); i++) {
            FontNameEntry &e = entries[i];
            if (e.matched && !(kit.check && kit.check(kit_name(e)))) {
                e.matched = 0;
                e.kit = base[i];
            }
        }
    }

    void spell_family_and_face() {
        for (size_t i = 0; i < entries.size(); i++) {
            FontNameEntry &e = entries[i];
            if (e.matched)
                continue;
            if (!e.kit)
                e.kit = base[i];
            std::string s = *e.kit;
            replace(s, "-", " ");
            s = strip(lower(s));
            replace(s, "newcenturyschlbk", "new century schoolbook");
            for (const auto &sp : kFaceSpellings)
                if (replace(s, sp[0], sp[1]))
                    break;
            e.kit = s;
        }
    }

    void face_texts() {
        for (FontNameEntry &e : entries) {
            if (e.matched)
                continue;
            const std::string k = kit_name(e);
            for (const std::string &t : kit.face_texts)
                if (equals(t, k)) {
                    accept(e, t);
                    break;
                }
        }
    }

    void family_fallbacks() {
        for (FontNameEntry &e : entries) {
            if (e.matched)
                continue;
            const std::string k = kit_name(e);
            std::string f = k.substr(0, k.find('-'));
            while (!f.empty() && std::isspace(static_cast<unsigned char>(f.back())))
                f.pop_back();
            first_family(e, [&](const KitFontFamily &fam) { return equals(fam.name, f); });
            if (e.matched)
                continue;
            first_family(e, [&](const KitFontFamily &fam) { return equals(fam.name, "itc " + f); });
            if (e.matched)
                continue;
            if (replace(f, "avantgarde", "avant garde")) {
                first_family(e, [&](const KitFontFamily &fam) { return equals(fam.name, f); });
                if (!e.matched) {
                    first_family(
                        e, [&](const KitFontFamily &fam) { return equals(fam.name, "itc " + f); });
                    first_family(e, [&](const KitFontFamily &fam) {
                        return contains(fam.lower, "avant garde");
                    });
                }
                if (e.matched)
                    continue;
            }
            if (replace(f, "zapf", "zapf ")) {
                first_family(e, [&](const KitFontFamily &fam) { return equals(fam.name, f); });
                if (!e.matched)
                    first_family(
                        e, [&](const KitFontFamily &fam) { return equals(fam.name, "itc " + f); });
                if (e.matched)
                    continue;
            }
            first_family(e, [&](const KitFontFamily &fam) { return contains(fam.name, f); });
        }
    }

    void helvetica() {
        for (FontNameEntry &e : entries) {
            if (e.matched || !contains(kit_name(e), "helvetica"))
                continue;
            for (const KitFontFamily &k : kit.families)
                if (contains(k.lower, "helv")) {
                    e.kit = k.name + " " + face_of(kit_name(e));
                    e.matched = 1;
                    break;
                }
        }
    }

    template <size_t N> void pairs(const char *const (&list)[N][2]) {
        for (const auto &p : list)
            for (size_t i = 0; i < entries.size(); i++) {
                FontNameEntry &e = entries[i];
                if (e.matched || !contains(base[i], p[0]))
                    continue;
                first_family(e, [&](const KitFontFamily &fam) { return equals(fam.name, p[1]); });
            }
    }

    // Courier New and Times New Roman for Courier and Times.
    void windows_family(const char *family, const char *in_base, const char *word,
                        const char *empty_face, const char *single_face, const char *single_to,
                        bool oblique) {
        const KitFontFamily *k = nullptr;
        for (const KitFontFamily &f : kit.families)
            if (equals(f.name, family)) {
                k = &f;
                break;
            }
        if (!k)
            return;
        for (size_t i = 0; i < entries.size(); i++) {
            FontNameEntry &e = entries[i];
            if (e.matched || !contains(base[i], in_base))
                continue;
            std::string face = face_of(kit_name(e));
            if (!face.empty()) {
                replace(face, word, "");
                face = strip(face);
                if (face == "-")
                    face.clear();
            }
            std::string candidate = k->name + " " + face;
            if (face.empty())
                candidate += empty_face;
            else if (face == single_face)
                replace(candidate, single_face, single_to);
            else
                candidate += std::string(" ") + word;
            if (oblique)
                replace(candidate, "oblique", "italic");
            accept(e, candidate);
        }
    }

    void run() {
        base.clear();
        for (const FontNameEntry &e : entries)
            base.push_back(font_base_name(e.name));
        family_rules();
        if (verify) {
            undo_failed_rules();
            spell_family_and_face();
        }
        face_texts();
        family_fallbacks();
        helvetica();
        pairs(kSubstitutes);
        windows_family("Courier New", "Courier", "modern", "-medium modern", "-oblique",
                       "-medium modern italic", true);
        windows_family("Times New Roman", "Times", "roman", "-medium roman", "-italic",
                       "-medium roman italic", false);
        pairs(kClones);
        for (FontNameEntry &e : entries)
            if (e.matched && e.kit)
                e.kit = font_kit_normalise(*e.kit);
    }
};

} // namespace

std::vector<std::string> font_face_texts(const std::vector<KitFontFamily> &families) {
    std::vector<std::string> texts;
    for (const KitFontFamily &f : families)
        for (const std::string &face : f.faces)
            texts.push_back(f.name + " -" + face);
    return texts;
}

std::string font_base_name(const std::string &name) {
    if (name.compare(0, 9, "TrueType:") == 0 || name.compare(0, 9, "PSBitmap:") == 0)
        return name.substr(9);
    return name;
}

std::string font_kit_normalise(std::string s) {
    replace(s, "-", "-face:");
    if (!contains(s, "-face:"))
        s += "-face:medium";
    // The tidying is repeated until nothing changes (one round can leave a pair it made, as a run
    // of three blanks or of three "-face:"), so that a normalised name stays as it is when
    // normalised again.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto &r :
             {std::pair{"  ", " "}, std::pair{" -face:", "-face:"}, std::pair{" -size:", "-size:"},
              std::pair{"-face:face:", "-face:"}, std::pair{"-face:-face:", "-face:"},
              std::pair{"roman roman", "roman"}, std::pair{" -", "-"}, std::pair{": ", ":"}})
            changed = replace(s, r.first, r.second) || changed;
    }
    return strip(s);
}

void font_match(std::vector<FontNameEntry> &entries, const FontMatchKit &kit, bool verify) {
    Pass pass{entries, kit, verify, {}};
    pass.run();
    if (!verify)
        return;
    Pass{entries, kit, false, {}}.run();
    std::string courier = "courier";
    for (const FontNameEntry &e : entries)
        if (equals(font_base_name(e.name), "courier")) {
            courier = e.kit.value_or("courier");
            break;
        }
    for (FontNameEntry &e : entries)
        if (!e.matched) {
            e.matched = 1;
            e.kit = courier;
        }
}
