// dl_init16: answers a layer's set-up with the given datum and projection (a raw space reported
// as AGD66 / TMAMG54) as easting/northing in metres, rotation 0, the given corners and
// resolution, multi-extent.
#include "dlinks/dlink_common.h"
#include "kestrum/platform/console.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    static const std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "dl_init16";
    progname = name.c_str();
    std::vector<std::string> a;
    if (!dlinks::link_arguments(argc, argv, &a))
        return 1;
    std::string datum = a[2], projection = a[3];
    if (dlinks::same_word(datum, "RAW")) {
        datum = "AGD66";
        projection = "TMAMG54";
    }
    std::string line;
    for (const std::string &f : {a[1], datum, projection, std::string("EN"), std::string("METERS")})
        line += "\"" + f + "\" ";
    for (double v : {0.0, std::strtod(a[7].c_str(), nullptr), std::strtod(a[8].c_str(), nullptr),
                     std::strtod(a[9].c_str(), nullptr), std::strtod(a[10].c_str(), nullptr),
                     std::strtod(a[13].c_str(), nullptr), std::strtod(a[14].c_str(), nullptr)})
        line += dlinks::real_text(v) + " ";
    line += "\"MULTI\" ";
    std::fputs(line.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
