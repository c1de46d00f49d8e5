#pragma once
// Matching the font names of vector files ("Helvetica-Bold", "PSBitmap:Times-Roman",
// "TrueType:Arial-Bold-Italic") to the window kit's fonts ("<family>-face:<face>"), by rules that
// prefer TrueType fonts of the right family. The kit is seen through its family list and a test
// of candidates, so that the rules run without a window system.
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct KitFontFamily {
    std::string name;  // as the kit writes it
    std::string lower; // the same in lower case
    std::vector<std::string> faces;
};

struct FontMatchKit {
    std::vector<KitFontFamily> families;
    // The kit's face texts: "<family> -<face>" for every face of every family, in kit order.
    std::vector<std::string> face_texts;
    // The TrueType test of a candidate kit font name (the kit finds a TrueType font of the
    // candidate's family for it).
    std::function<bool(const std::string &)> check;
};

struct FontNameEntry {
    std::string name;
    std::optional<std::string> kit; // the kit font name, none until the first matching
    int matched = 0;
};

// The face texts of a family list.
std::vector<std::string> font_face_texts(const std::vector<KitFontFamily> &families);
// The name without a leading "TrueType:" or "PSBitmap:".
std::string font_base_name(const std::string &name);
// The kit font name form of a candidate: "-face:" for the first hyphen's place, "-face:medium"
// when there is none, the blanks around the parts tidied.
std::string font_kit_normalise(std::string text);
// One matching of every entry (with the second, unverified pass and the Courier fallback when
// `verify` is set).
void font_match(std::vector<FontNameEntry> &entries, const FontMatchKit &kit, bool verify);
