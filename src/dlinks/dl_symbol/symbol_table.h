#pragma once
// The symbol link's inputs: the symbol library's index and the rows of its data tables.

#include "dlinks/dlink_common.h"

#include <string>
#include <vector>

namespace symbol {

struct Symbol {
    std::string id, file;
    bool loaded = false;
};

// The index file's symbols in file order; its first line is a header.
std::vector<Symbol> parse_index(const std::string &text);

// The white-space separated words of a line.
std::vector<std::string> words(const std::string &line);

// A word that reads whole as a finite number.
bool is_number(const std::string &word, double *value);

// A word that can stand in PostScript as a name.
using dlinks::is_ps_name;

// The column of each of NAME, XCOORD, YCOORD, SYMBOL and SIZE (in that order, 0 to 4 by
// default) after a header line's words (the "#" dropped); an unknown word is reported.
struct Columns {
    int name = 0, x = 1, y = 2, symbol = 3, size = 4;
};
void assign_columns(const std::vector<std::string> &header, Columns *columns,
                    std::vector<std::string> *unknown);

} // namespace symbol
