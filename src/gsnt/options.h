#pragma once
// gsnt's command line: the suite's own switches and the few Ghostscript switches it passes on.

#include "kestrum/postscript/gs_info_record.h"

#include <string>
#include <vector>

namespace gsnt {

enum class Mode { none, vector_drawing, map_composition, rasterising };

struct Options {
    Mode mode = Mode::none;
    bool have_record = false;
    KsmGsRecord record{};
    std::string dib_name;
    std::vector<std::string> library_dirs; // -I
    bool quiet = false;                    // -q
    bool read_input = false;               // "-": the whole program from standard input
    std::string device;                    // -sDEVICE= (raster mode: raw24 or raw1)
    std::string output_file;               // -sOUTPUTFILE=
    int page_width = 0, page_height = 0;   // -g
    // -ksm_read_dir: a directory of the user's own, mode 0700, whose files PostScript may read.
    std::string read_dir;
};

// The largest page gsnt draws, in cells.
constexpr long long kMaxPageCells = 1LL << 26;

// Reads the arguments after the program name; an empty text, or the reason they are refused.
// Every switch outside the suite's set is refused, so that nothing can turn the interpreter's
// file protection off.
std::string parse_options(const std::vector<std::string> &args, Options &options);

} // namespace gsnt
