// Any bytes after the first as the DXF drawing of the DXF link, run as the program runs: the
// first byte chooses the link command (its PostScript or its extents line) and the item's
// coordinate space; every entity the reader gives goes through the link's drawing on the page.
#include "dxf_drawing.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Item {
    const char *command, *datum, *rotation, *tlx, *tly, *brx, *bry;
};
const Item kItems[] = {
    {"PostScript", "WGS84", "0", "900", "2700", "2000", "1900"},
    {"MapInfo", "WGS84", "0", "900", "2700", "2000", "1900"},
    {"MapInfo", "raw", "0", "900", "2700", "2000", "1900"},
    {"PostScript", "WGS84", "0", "5", "5", "5", "5"},           // no extents: the default
    {"PostScript", "WGS84", "0", "0", "1e-300", "1e-300", "0"}, // a tiny item: huge scales
    {"PostScript", "WGS84", "30", "900", "2700", "2000", "1900"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    static const std::string dir = fuzz_files::scratch_directory("dxf_link_fuzz");
    // The link writes its PostScript on standard output.
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    const std::string drawing = dir + "/drawing.dxf";
    if (FILE *f = std::fopen(drawing.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    const Item &item = kItems[data[0] % std::size(kItems)];
    std::vector<std::string> args = {
        "ksmps_dxf", item.command, item.datum, "SUTM55", "EN",  "METERS", item.rotation, item.tlx,
        item.tly,    item.brx,     item.bry,   "550",    "400", "72",     "72",          drawing};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ksmps_dxf_main(int(args.size()), argv.data());
    return 0;
}
