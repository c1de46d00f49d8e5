// The text inputs of the map content links: GeoImage records, symbol library indexes and table
// rows, ASCII text tables, z-scale colour lists and table-circle rows. The first byte chooses the
// reader; every field that goes into PostScript as text comes out as one string.
#include "ascii_table.h"
#include "geoimage_file.h"
#include "symbol_table.h"
#include "table_rows.h"
#include "zscale_list.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

// The text between a string's parentheses holds no parenthesis or backslash that is not escaped.
void check_escaped(const std::string &procedure) {
    // Counts the open parentheses over the whole procedure and traps as soon as the count leaves 0
    // to 1, so even balanced nesting, which PostScript allows unescaped, fails here.
    int depth = 0;
    for (size_t i = 0; i < procedure.size(); ++i) {
        const char c = procedure[i];
        // A backslash counts as an escape only inside a string. In "(a\)b)" the first closing
        // parenthesis is skipped and the second brings the depth back to 0. A backslash as the
        // last character ends the loop with depth 1, which traps below.
        if (depth > 0 && c == '\\') {
            ++i;
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (depth < 0 || depth > 1)
            __builtin_trap();
    }
    if (depth != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    // The check for size 0 keeps size - 1 from wrapping; a single byte gives its reader an empty
    // text. NUL bytes stay in the text, as the length is given.
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    // Bytes 0, 5 and 10 all choose GeoImage records; 4 and 9 reach the default, the table-circle
    // rows.
    switch (data[0] % 5) {
    case 0: {
        bool truncated = false;
        for (const geoimage::Block &b : geoimage::parse(text, &truncated))
            for (const geoimage::Point &p : b.points)
                if (p.label.size() > 49 || (!p.label.empty() && p.label.back() == ' '))
                    __builtin_trap();
        break;
    }
    case 1: {
        for (const symbol::Symbol &s : symbol::parse_index(text))
            if (s.id.empty() || s.file.empty())
                __builtin_trap();
        std::istringstream in(text);
        // Shared by all rows, so the range check after the loop sees what every line together made
        // of the columns. For an empty text it checks the initial values.
        symbol::Columns c;
        std::vector<std::string> unknown;
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> w = symbol::words(line);
            symbol::assign_columns(w, &c, &unknown);
            for (const std::string &word : w) {
                double v = 0;
                if (symbol::is_number(word, &v) && !std::isfinite(v))
                    __builtin_trap();
                // These characters delimit tokens in PostScript, so a word holding one would not
                // be read as a single name.
                if (symbol::is_ps_name(word) &&
                    word.find_first_of("()<>[]{}/% \t\n") != std::string::npos)
                    __builtin_trap();
            }
        }
        for (int col : {c.name, c.x, c.y, c.symbol, c.size})
            if (col < 0 || col > 4)
                __builtin_trap();
        break;
    }
    case 2: {
        const auto lines = ascii_text::parse(text);
        for (const auto &l : lines)
            for (const std::string &f : l)
                if (f.empty() || f.find('\t') != std::string::npos)
                    __builtin_trap();
        check_escaped(ascii_text::procedure(lines));
        break;
    }
    case 3: {
        for (const zscale::Colour &c : zscale::parse_list(text))
            if (!std::isfinite(c.red) || !std::isfinite(c.green) || !std::isfinite(c.blue))
                __builtin_trap();
        break;
    }
    default: {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            double e = 0, n = 0, v = 0;
            // The values count only when the row is accepted; a rejected row may leave anything in
            // them.
            if (table_circle::parse_row(line, &e, &n, &v) &&
                (!std::isfinite(e) || !std::isfinite(n) || !std::isfinite(v)))
                __builtin_trap();
        }
    }
    }
    return 0;
}
