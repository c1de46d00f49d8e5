// The Rectify dialog's command line for a child run.

#include "dialog_words.h"

#include <cstdio>
#include <cstdlib>

namespace ksswarp {

namespace {

void value_word(std::vector<std::string> &w, const char *flag, const std::string &text,
                const char *tail = "") {
    if (!text.empty())
        w.push_back(flag + text + tail);
}

} // namespace

std::vector<std::string> rectify_words(const DialogChoices &c) {
    std::vector<std::string> w{c.program};
    if (c.overwrite)
        w.emplace_back("-v");
    switch (c.warp_type) {
    case 1:
        w.emplace_back("-tpoly");
        w.push_back("-o" + std::to_string(c.poly_order + 1));
        break;
    case 2:
        w.emplace_back("-ttri");
        if (c.background)
            w.emplace_back("-b");
        break;
    case 3:
        w.emplace_back("-trot");
        value_word(w, "-r", c.rotation);
        break;
    case 4:
        w.emplace_back("-tmap");
        value_word(w, "-p", c.projection, " ");
        value_word(w, "-d", c.datum);
        if (!c.fast_transform)
            w.emplace_back("-z");
        else
            value_word(w, "-e", c.tolerance);
        break;
    case 5:
        w.emplace_back("-tortho");
        break;
    default:
        break;
    }
    static const char *const kSampling[4] = {nullptr, "-snearest", "-sbilinear", "-scubic"};
    if (c.sampling >= 1 && c.sampling <= 3)
        w.emplace_back(kSampling[c.sampling]);
    value_word(w, "-w", c.cell_width);
    value_word(w, "-h", c.cell_height);
    char number[64];
    std::snprintf(number, sizeof number, "-n%f", std::atof(c.null_value.c_str()));
    w.emplace_back(number);
    const char letter[4] = {'j', 'k', 'l', 'm'};
    for (int k = 0; k < 4; ++k)
        if (c.given[k]) {
            std::snprintf(number, sizeof number, "-%c%.17g", letter[k], c.corner[k]);
            w.emplace_back(number);
        }
    w.push_back(c.from_path);
    w.push_back(c.to_path);
    return w;
}

} // namespace ksswarp
