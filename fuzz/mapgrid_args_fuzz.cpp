// The map grid links' command line: the first byte picks the role (the canvas, easting/northing
// and latitude/longitude grids; the cell grids read a dataset and are left out), then line-feed
// separated words replace the link's arguments from the datum on. Whatever the words, the link
// ends with a status, a grid within its tick limits and, when it succeeds with a grid, PostScript
// that opens and ends as a page of the link does.
#include "mapgrid.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 600)
        return 0;
    static const char *const roles[] = {"ksmps_image_grid", "ksmps_image_tgrid", "ksmps_en_grid",
                                        "ksmps_en_tgrid",   "ksmps_ll_grid",     "ksmps_ll_tgrid"};
    std::vector<std::string> args = {
        roles[data[0] % 6], "POSTSCRIPT", "WGS84",   "SUTM55", "EN",   "METERS", "0",   "320000",
        "5910000",          "330000",     "5900000", "1000",   "1000", "100",    "100", ""};
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    size_t at = 0;
    for (size_t word = 2; word < args.size() && at <= text.size(); ++word) {
        const size_t end = text.find('\n', at);
        args[word] = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // Canvases beyond a few thousand cells only make the grid slower, not different.
    for (size_t i : {11u, 12u})
        if (std::strtod(args[i].c_str(), nullptr) > 4000)
            args[i] = "4000";
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string postscript, message;
    const int rc =
        dlinks::mapgrid::run(static_cast<int>(args.size()), argv.data(), &postscript, &message);
    if (rc != 0 && rc != 1)
        std::abort();
    if (rc == 1 && message.empty())
        std::abort();
    if (rc == 0 && !postscript.empty()) {
        const std::string start = "%!PS-Adobe-1.0\ngsave\n%\n";
        const std::string end = "grestore\n%% End of Postscript\n";
        if (postscript.compare(0, start.size(), start) != 0 || postscript.size() < end.size() ||
            postscript.compare(postscript.size() - end.size(), end.size(), end) != 0)
            std::abort();
    }
    return 0;
}
