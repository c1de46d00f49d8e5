// gsnt's command line over any words (split at NUL bytes): the suite's switches and the few
// Ghostscript switches it passes on. A command line it accepts names one mode and everything
// that mode needs, a page within the largest one, one of the two raster devices, and a picture
// name without a directory; the interpreter never gets a switch of its own choosing.
#include "options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += static_cast<char>(data[i]);
    }
    gsnt::Options o;
    if (!gsnt::parse_options(words, o).empty())
        return 0;
    const auto fits = [](long long w, long long h) {
        return w >= 1 && h >= 1 && w * h <= gsnt::kMaxPageCells;
    };
    switch (o.mode) {
    case gsnt::Mode::none:
        __builtin_trap();
    case gsnt::Mode::vector_drawing:
    case gsnt::Mode::map_composition:
        if (!o.have_record || o.dib_name.empty() || o.dib_name.find('/') != std::string::npos ||
            !fits(o.record.width, o.record.height))
            __builtin_trap();
        break;
    case gsnt::Mode::rasterising:
        if ((o.device != "raw24" && o.device != "raw1") || o.output_file.empty() ||
            !fits(o.page_width, o.page_height) || !o.read_input)
            __builtin_trap();
        break;
    }
    if (o.read_input && words.back() != "-")
        __builtin_trap();
    return 0;
}
