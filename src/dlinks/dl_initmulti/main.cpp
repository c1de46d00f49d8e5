// dl_initmulti: answers a layer's set-up with the given datum and projection (a raw space
// reported as AGD66 / TMAMG54), EN, meters, rotation 0.0, the corners and resolution,
// multi-extent.
#include "kestrum/platform/memory.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>

int main(int argc, char **argv) {
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        return 1;
    const bool raw = KSS_strcasecmp(a.datum, "RAW") == 0;
    std::printf("\"%s\" \"%s\" \"%s\" \"EN\" \"meters\" \"0.0\" \"%lf\" \"%lf\" \"%lf\" \"%lf\" "
                "\"%lf\" \"%lf\" MULTI",
                a.command, raw ? "AGD66" : a.datum, raw ? "TMAMG54" : a.projection,
                static_cast<double>(a.tlx), static_cast<double>(a.tly), static_cast<double>(a.brx),
                static_cast<double>(a.bry), static_cast<double>(a.xdpi),
                static_cast<double>(a.ydpi));
    return std::fflush(stdout) == 0 ? 0 : 1;
}
