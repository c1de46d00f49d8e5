// The Rectify dialog's command line over any texts in its setup and extents fields and any
// rectification type: the words are read back by the program's own parser into the same run
// state (type, order, resampling, background, optimize, the numbers each text starts with, the
// given corners to the last bit, the datasets), and every text stays one word: no field's text
// reaches another switch. Input: a type byte, a flags byte, then the texts separated by 0x01.
#include "dialog_words.h"
#include "warp_run.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    ksswarp::DialogChoices c;
    c.program = "ksswarp";
    c.warp_type = data[0] % 7;
    const uint8_t flags = data[1];
    c.overwrite = flags & 1;
    c.background = flags & 2;
    c.fast_transform = flags & 4;
    c.poly_order = (flags >> 3) % 3;
    c.sampling = (flags >> 5) % 4;
    std::vector<std::string> texts(1);
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == 1)
            texts.emplace_back();
        else if (data[i] != 0)
            texts.back() += static_cast<char>(data[i]);
    }
    texts.resize(11);
    c.rotation = texts[0];
    c.cell_width = texts[1];
    c.cell_height = texts[2];
    c.null_value = texts[3];
    c.datum = texts[4];
    c.projection = texts[5];
    c.tolerance = texts[6];
    for (int k = 0; k < 4; ++k) {
        c.given[k] = !texts[7 + k].empty();
        c.corner[k] = std::strtod(texts[7 + k].c_str(), nullptr);
    }
    c.from_path = "/data/in.kss";
    c.to_path = "/data/out.kss";
    std::vector<std::string> words = ksswarp::rectify_words(c);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ksswarp::WarpRun run;
    if (ksswarp::parse_options(run, static_cast<int>(words.size()), argv.data()) != 0)
        return 0; // a value the parser refuses (a type word it does not know), with its message
    if (run.from_path != c.from_path || run.to_path != c.to_path)
        abort(); // a field's text took a dataset word's place
    if (run.overwrite != (c.overwrite ? 1 : 0))
        abort();
    const int type = c.warp_type >= 1 && c.warp_type <= 5 ? c.warp_type : 0;
    if (type != 0 && run.warp_type != type)
        abort();
    if (type == 1 && run.poly_order != c.poly_order)
        abort();
    if (type == 2 && run.background != (c.background ? 1 : 0))
        abort();
    if (type == 4 && run.fast_transform != (c.fast_transform ? 1 : 0))
        abort();
    if (c.sampling >= 1 && run.sampling != c.sampling)
        abort();
    auto number = [](const std::string &t) { return std::atof(t.c_str()); };
    if (!c.cell_width.empty() && !same(run.cell_width, number(c.cell_width)))
        abort();
    if (!c.cell_height.empty() && !same(run.cell_height, number(c.cell_height)))
        abort();
    if (type == 3 && !c.rotation.empty() && !same(run.rotation, number(c.rotation)))
        abort();
    if (type == 4 && c.fast_transform && !c.tolerance.empty() &&
        !same(run.tolerance, number(c.tolerance)))
        abort();
    char six[64];
    std::snprintf(six, sizeof six, "%f", number(c.null_value));
    if (!same(run.null_value, std::atof(six)))
        abort();
    const int given[4] = {run.tl_x_given, run.tl_y_given, run.br_x_given, run.br_y_given};
    for (int k = 0; k < 4; ++k) {
        if ((given[k] != 0) != c.given[k])
            abort();
        if (c.given[k] && !same(std::strtod(run.extent_text[k].c_str(), nullptr), c.corner[k]))
            abort(); // 17 significant digits carry every double
    }
    return 0;
}
