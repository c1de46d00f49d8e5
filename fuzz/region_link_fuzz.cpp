// Any bytes after the first as the dataset header of the region link, run as the program runs:
// the first byte chooses the link's name (filled or outlined) and the map it draws on (raw, a
// UTM grid, latitude and longitude, turned, corners a hair apart); every vertex of every region
// the header holds goes through the conversion to the map and onto the canvas.
#include "region_link.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Map {
    const char *datum, *projection, *type, *rotation, *tlx, *tly, *brx, *bry;
};
const Map kMaps[] = {
    {"RAW", "RAW", "RAW", "0", "0", "0", "100", "100"},
    {"WGS84", "SUTM55", "EN", "0", "300000", "6000000", "301000", "5999000"},
    {"WGS84", "GEODETIC", "LL", "0", "149", "-35", "150", "-36"},
    {"WGS84", "SUTM55", "LL", "0", "149", "-35", "150", "-36"},
    {"RAW", "RAW", "RAW", "0.5", "0", "0", "100", "100"},
    {"RAW", "RAW", "RAW", "0", "0", "0", "1e-7", "1e-7"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    static const std::string dir = fuzz_files::scratch_directory("region_link_fuzz");
    // The link writes its PostScript on standard output.
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    const std::string header = dir + "/regions.kss";
    if (FILE *f = std::fopen(header.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    const Map &m = kMaps[(data[0] >> 1) % std::size(kMaps)];
    std::vector<std::string> args = {data[0] & 1 ? "ksmps_region_fill" : "ksmps_region_outline",
                                     "POSTSCRIPT",
                                     m.datum,
                                     m.projection,
                                     m.type,
                                     "METERS",
                                     m.rotation,
                                     m.tlx,
                                     m.tly,
                                     m.brx,
                                     m.bry,
                                     "100",
                                     "100",
                                     "72",
                                     "72",
                                     header};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    dl_region_main(int(args.size()), argv.data());
    return 0;
}
