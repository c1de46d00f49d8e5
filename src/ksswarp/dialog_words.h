#pragma once
// The command line that the Rectify dialog writes for a child run, from the dialog's choices and
// the texts of its fields: no window is involved, so that the words can be checked against the
// program's own parser.

#include <string>
#include <vector>

namespace ksswarp {

struct DialogChoices {
    std::string program; // the first word
    bool overwrite = false;
    int warp_type = 0;
    int poly_order = 0; // 0 linear, 1 quadratic, 2 cubic
    bool background = false;
    bool fast_transform = true;
    int sampling = 0;
    // The texts of the setup fields, as typed.
    std::string rotation, cell_width, cell_height, null_value, datum, projection, tolerance;
    // The corners and which of them the user gave.
    double corner[4] = {0, 0, 0, 0};
    bool given[4] = {false, false, false, false};
    std::string from_path, to_path;
};

// One word per switch and dataset name. A value switch whose field is empty is left out (its
// value would otherwise be taken from the next word); the null value is the leading number of
// its text with six decimals; given corners carry 17 significant digits.
std::vector<std::string> rectify_words(const DialogChoices &c);

} // namespace ksswarp
