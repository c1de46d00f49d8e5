// CHARISMA grids: every line of the input as a record and the whole input as a configuration
// file, with each record placed by every orientation code.
#include "import_fuzz.h"

#include "charisma_records.h"

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    import_fuzz::Stream config(data, size);
    CharismaConfig c;
    if (config.get())
        read_charisma_config(config.get(), &c);
    import_fuzz::Stream in(data, size);
    if (!in.get())
        return 0;
    char line[512];
    while (std::fgets(line, sizeof line, in.get())) {
        CharismaRecord r;
        if (!parse_charisma_record(line, &r))
            continue;
        long row = 0, column = 0;
        for (int code = -1; code <= 8; ++code)
            // Steps as the import takes them: an infinite number is held at its bound.
            charisma_place(
                code, static_cast<long>(std::fmod(std::clamp(r.inline_number, -1e9, 1e9), 1e6)),
                static_cast<long>(std::fmod(std::clamp(r.xline_number, -1e9, 1e9), 1e6)), 10, 10,
                &row, &column);
    }
    return 0;
}
