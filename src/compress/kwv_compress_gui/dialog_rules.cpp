/*
 * Maps what is typed, picked or dropped in the compressor's dialogs to the values the program
 * works with, and back. The functions keep no state and touch no file or window, so they can be
 * called in any order. File names are judged by their extension alone, without regard to case, and
 * numbers out of range are either replaced by the previous value or moved to the nearest limit.
 * The two colour space functions undo each other and have to change together.
 */
#include "dialog_rules.h"

#include <algorithm>
#include <cctype>

namespace kwv_compress_gui {

namespace {

// The length test must come first: with a shorter name the start of the comparison would lie
// before the string.
bool ends_with_nocase(const std::string &s, const char *end) {
    const std::string e(end);
    if (s.size() < e.size())
        return false;
    return std::equal(e.begin(), e.end(), s.end() - static_cast<long>(e.size()),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

} // namespace

// Uses the same codes as output_kind in app.cpp: 2 for JPEG 2000, 1 for the wavelet format, 0 for
// any other name.
int output_kind_of(const std::string &name) {
    for (const char *e : {".jp2", ".j2k", ".j2c", ".jpc", ".jpx", ".jpf"})
        if (ends_with_nocase(name, e))
            return 2;
    return ends_with_nocase(name, ".kwv") ? 1 : 0;
}

int colour_space_of_entry(int entry) {
    return entry == 0 ? 4 : entry == 1 ? 1 : 3;
}

// The inverse of colour_space_of_entry for entries 0 to 2. Any colour space other than 1 and 4
// falls to entry 2, which maps back to 3.
int entry_of_colour_space(int colour_space) {
    return colour_space == 1 ? 1 : colour_space == 4 ? 0 : 2;
}

// A number outside 1 to 100 is refused, not clamped: 150 typed after 20 leaves 20.
unsigned accepted_ratio(long typed, unsigned previous) {
    return typed < 1 || typed > 100 ? previous : static_cast<unsigned>(typed);
}

// A step past the end stops at the limit: 98 and 5 give 100. The sum is made in long because a
// negative step would wrap in unsigned; 3 and -5 give -2 and so 1.
unsigned stepped_ratio(unsigned ratio, int step) {
    const long r = static_cast<long>(ratio) + step;
    return static_cast<unsigned>(std::clamp(r, 1L, 100L));
}

// A signed value needs at least 2 bits, one of them for the sign.
int clamped_bits(long bits, bool is_signed) {
    return static_cast<int>(std::clamp(bits, is_signed ? 2L : 1L, 28L));
}

// Every dot gets a star and both separators become "; ", so ".tif|.tiff" gives "*.tif; *.tiff".
std::string extension_patterns(const std::string &extensions) {
    std::string w;
    for (char c : extensions) {
        if (c == '|' || c == ';')
            w += "; ";
        else if (c == '.')
            w += "*.";
        else
            w += c;
    }
    return w;
}

std::vector<std::pair<std::string, std::string>>
input_filters(const std::vector<std::pair<std::string, std::string>> &translators) {
    // The toolkit's patterns are separated by blanks.
    auto blanks = [](std::string w) {
        std::string out;
        // Dropping the semicolon is enough, as extension_patterns puts a blank after each one.
        for (char c : w)
            if (c != ';')
                out += c;
        return out;
    };
    std::string all_text = "*.kss; *.alg", all_patterns = "*.kss *.alg";
    for (const auto &[description, extensions] : translators) {
        const std::string w = extension_patterns(extensions);
        all_text += ";" + w;
        all_patterns += " " + blanks(w);
    }
    std::vector<std::pair<std::string, std::string>> filters;
    filters.emplace_back("All supported file types (" + all_text + ")", all_patterns);
    filters.emplace_back("Kestrum Raster Dataset (*.kss)", "*.kss");
    filters.emplace_back("Kestrum Algorithm (*.alg)", "*.alg");
    for (const auto &[description, extensions] : translators) {
        const std::string w = extension_patterns(extensions);
        filters.emplace_back(description + " (" + w + ")", blanks(w));
    }
    filters.emplace_back("All Files (*.*)", "*");
    return filters;
}

namespace {

// Where a name's extension starts (its last "." after the last "/"), or npos.
std::size_t extension_start(const std::string &name) {
    // A dot in a folder's name does not count: "/data.v1/scene" has no extension.
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash)
               ? std::string::npos
               : dot;
}

std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// Swaps the extension, and a closing "_jp2" or "_kwv" with it, to fit the new type:
// "scene_jp2.jp2" becomes "scene_kwv.kwv", and "scene" for JPEG 2000 becomes "scene.jp2". An empty
// name gives a pattern such as "*.kwv".
std::string name_for_file_type(const std::string &typed, bool kwv) {
    const std::string extension = kwv ? ".kwv" : ".jp2";
    if (typed.empty())
        return "*" + extension;
    const std::size_t dot = extension_start(typed);
    std::string stem = dot == std::string::npos ? typed : typed.substr(0, dot);
    const std::string from = kwv ? "_jp2" : "_kwv";
    if (stem.size() >= 4 && lower(stem.substr(stem.size() - 4)) == from)
        stem = stem.substr(0, stem.size() - 4) + (kwv ? "_kwv" : "_jp2");
    return stem + extension;
}

// The extension is compared with its dot, so the translators' entries need theirs too. A name
// without an extension is refused, and ".alg" passes without being in the list.
bool droppable_input(const std::string &path,
                     const std::vector<std::string> &translator_extensions) {
    const std::size_t dot = extension_start(path);
    if (dot == std::string::npos)
        return false;
    const std::string extension = lower(path.substr(dot));
    if (extension == ".alg")
        return true;
    for (const std::string &e : translator_extensions)
        if (lower(e) == extension)
            return true;
    return false;
}

} // namespace kwv_compress_gui
