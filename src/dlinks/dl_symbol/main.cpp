// dl_symbol: point symbols from a symbol library at the map positions of a table's rows: the
// link's geometry as PostScript definitions, each symbol's PostScript file the first time it is
// used, then one call of its procedure a row with the row's coordinates and size.
#include "symbol_table.h"

#include "dlinks/dlink_common.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/strings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Builds a PostScript program on standard output from the link arguments, a symbol index and a
// table file. main loads the index through read_whole, whose opened flag tells a missing file from
// a failed read, then prints the geometry as definitions and walks the table, taking the column
// order from a header line if there is one. Arguments and table values are checked before they are
// printed as program text. An error ends the run with a nonzero status, but output for earlier
// rows has already been written.
bool read_whole(const std::string &path, std::string *out, bool *opened) {
    std::ifstream in(path, std::ios::binary);
    *opened = in.is_open();
    if (!*opened)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return !in.bad();
}

} // namespace

int main(int argc, char **argv) {
    double rgb[3] = {1, 0, 0};
    if (const char *overlay = std::getenv("KSM_OVERLAY_COLOR")) {
        // The colour is read as hexadecimal rrggbb and divided by 256, so ff8000 gives 0.99609375,
        // 0.5 and 0; a full channel stays just below 1.
        const unsigned long c = std::strtoul(overlay, nullptr, 16);
        rgb[0] = static_cast<double>((c >> 16) & 0xff) / 256.0;
        rgb[1] = static_cast<double>((c >> 8) & 0xff) / 256.0;
        rgb[2] = static_cast<double>(c & 0xff) / 256.0;
    }
    // The parameter string is the sixteenth word: a shorter command line has no table.
    if (argc < dlinks::kLinkArgc) {
        std::fprintf(stderr, "Expected 15 arg. received only %d\n", argc);
        return 3;
    }
    std::string program = dlinks::role_of(argv[0]);
    // The library is found by the program's own name: "dl_symbol.exe" is cut to "dl_symbol", which
    // leads to dl_symbol/dl_symbol.lib below $KESTRUM. A name whose only dot comes first is left
    // whole.
    if (const size_t dot = program.rfind('.'); dot != std::string::npos && dot > 0)
        program.resize(dot);
    char *home = KSS_expand_env_vars("$KESTRUM");
    // A result that still begins with a dollar sign is the unexpanded variable, so it is treated
    // like an unset one.
    if (home == nullptr || *home == '\0' || *home == '$') {
        safe_free(home);
        std::fprintf(stderr, "Could not contruct path to symbol library\n");
        return 1;
    }
    const std::string dir = std::string(home) + "/" + program;
    safe_free(home);
    const std::string index_path = dir + "/" + program + ".lib";
    std::string index_text;
    bool opened = false;
    if (!read_whole(index_path, &index_text, &opened)) {
        std::fprintf(stderr, "Error: Could not open postscript symbol library at %s\n",
                     index_path.c_str());
        return 1;
    }
    std::vector<symbol::Symbol> symbols = symbol::parse_index(index_text);
    // The geometry goes into the program text: it must read as numbers, the units as a word.
    for (int i = 6; i <= 14; ++i)
        if (!symbol::is_number(argv[i], nullptr)) {
            std::fprintf(stderr, "Expected a number, found %s\n", argv[i]);
            return 6;
        }
    for (const char *p = argv[5]; *p != '\0'; ++p)
        if (!std::isalpha(static_cast<unsigned char>(*p))) {
            std::fprintf(stderr, "Expected a word of letters, found %s\n", argv[5]);
            return 6;
        }
    std::printf("/UNITS { %s } def\n/ROTATION { %s } def\n/TLX { %s } def\n/TLY { %s } def\n"
                "/BRX { %s } def\n/BRY { %s } def\n/CANVASX { %s } def\n/CANVASY { %s } def\n"
                "/DPIX { %s } def\n/DPIY { %s } def\n",
                argv[5], argv[6], argv[7], argv[8], argv[9], argv[10], argv[11], argv[12], argv[13],
                argv[14]);
    // In postfix order x_scale is CANVASX / (BRX - TLX): a canvas of 500 over coordinates 100 to
    // 1100 gives 0.5. y_scale subtracts bottom from top instead, so it is positive when y grows
    // upwards.
    std::printf(
        "/x_scale { CANVASX BRX TLX sub div } def\n/y_scale { CANVASY TLY BRY sub div } def\n");
    std::fflush(stdout);
    std::ifstream table(argv[15]);
    if (!table.is_open()) {
        std::fprintf(stderr, "Error: Could not open data file %s\n", argv[15]);
        return 5;
    }
    symbol::Columns col;
    std::string line;
    std::getline(table, line);
    if (line.size() > 199)
        line.resize(199);
    std::vector<std::string> rows;
    // Only a first line beginning with # is a header. Otherwise the file is rewound and that line
    // is read again as data, with the columns in their default order.
    if (!line.empty() && line[0] == '#') {
        std::vector<std::string> header = symbol::words(line.substr(1));
        if (header.size() > 5)
            header.resize(5);
        for (size_t i = 0; i < 5; ++i)
            std::fprintf(stderr, "%s%s", i < header.size() ? header[i].c_str() : "",
                         i == 4 ? "\n" : " ");
        std::vector<std::string> unknown;
        symbol::assign_columns(header, &col, &unknown);
        for (const std::string &u : unknown)
            std::fprintf(stderr,
                         "Unknown Keyword in header: %s\nAllowed keywords: NAME XCOORD YCOORD "
                         "SYMBOL SIZE\n",
                         u.c_str());
        std::string next;
        // The first row is read ahead to check its column count; the saved position lets the main
        // loop read it again.
        const std::streampos after = table.tellg();
        std::getline(table, next);
        std::vector<std::string> w = symbol::words(next);
        if (w.size() != 5) {
            // Widened to five words so that the column indices can be used in the message even for
            // a short row.
            w.resize(5);
            std::fprintf(stderr, "Expected 5 columns, Found %zu:\n", symbol::words(next).size());
            std::fprintf(
                stderr, "NAME: %s,X: %s,Y: %s,SYMBOL: %s,Col[SIZE_i]: %s\n",
                w[static_cast<size_t>(col.name)].c_str(), w[static_cast<size_t>(col.x)].c_str(),
                w[static_cast<size_t>(col.y)].c_str(), w[static_cast<size_t>(col.symbol)].c_str(),
                w[static_cast<size_t>(col.size)].c_str());
            return 6;
        }
        // The stream state is cleared first because seekg does nothing on a stream whose fail bit
        // is set, as it is after reading past the end.
        table.clear();
        table.seekg(after);
    } else {
        table.clear();
        table.seekg(0);
    }
    const double xdpi = std::strtod(argv[13], nullptr);
    while (std::getline(table, line)) {
        const std::vector<std::string> w = symbol::words(line);
        // The first row without exactly five words, a blank line included, ends the table without
        // an error.
        if (w.size() != 5)
            break;
        const std::string &x = w[static_cast<size_t>(col.x)], &y = w[static_cast<size_t>(col.y)];
        const std::string &id = w[static_cast<size_t>(col.symbol)];
        const std::string &size = w[static_cast<size_t>(col.size)];
        symbol::Symbol *s = nullptr;
        // The first entry with a matching id wins if the index lists it twice.
        for (symbol::Symbol &candidate : symbols)
            if (dlinks::same_word(candidate.id, id)) {
                s = &candidate;
                break;
            }
        if (s == nullptr) {
            std::fprintf(stderr, "Could not locate Symbol ID %s in library\n", id.c_str());
            return 4;
        }
        double size_value = 0;
        // The pointer comparison picks out the size, the only one of the three whose value is
        // needed here; the coordinates are checked and later printed as they were written.
        for (const std::string *word : {&x, &y, &size})
            if (!symbol::is_number(*word, word == &size ? &size_value : nullptr)) {
                std::fprintf(stderr, "Expected a number, found %s\n", word->c_str());
                return 6;
            }
        // The file name doubles as the procedure name in the call printed below, so it must read
        // as a single PostScript name.
        if (!symbol::is_ps_name(s->file)) {
            std::fprintf(stderr, "The symbol file name %s is no PostScript name\n",
                         s->file.c_str());
            return 6;
        }
        // s points into symbols, so the mark outlasts this row and a symbol used by many rows is
        // copied out once.
        if (!s->loaded) {
            const std::string path = dir + "/" + s->file;
            std::string text;
            if (!read_whole(path, &text, &opened)) {
                std::fprintf(stderr, opened ? "Failed on reading from %s\n" : "Unable to open %s\n",
                             path.c_str());
                return 4;
            }
            std::fwrite(text.data(), 1, text.size(), stdout);
            // Without a final newline the definition printed next would run into the file's last
            // token or comment.
            if (!text.empty() && text.back() != '\n')
                std::fputc('\n', stdout);
            s->loaded = true;
        }
        // A positive size is in the table's coordinate units and is scaled by x_scale. Otherwise
        // the first character, normally the minus sign, is blanked and the rest is taken as a size
        // that depends on the resolution: "-0.5" at 100 dots per inch gives 0.5 * 100 * 0.5 = 25.
        if (size_value > 0) {
            std::printf("/size { %s x_scale mul } def\n", size.c_str());
        } else {
            std::string blanked = size;
            blanked[0] = ' ';
            std::printf("/size { %10.5f } def\n",
                        std::strtod(blanked.c_str(), nullptr) * xdpi * 0.5);
        }
        std::printf("%lf %lf %lf setrgbcolor\n", rgb[0], rgb[1], rgb[2]);
        std::printf("%s %s %s\n", x.c_str(), y.c_str(), s->file.c_str());
        std::fflush(stdout);
    }
    return 0;
}
