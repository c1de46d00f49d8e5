// dl_openworksinit: checks the OpenWorks and Oracle environment and answers a layer's set-up
// with its own arguments, multi-extent.
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <cstdlib>

namespace {
bool unset(const char *name) {
    const char *v = std::getenv(name);
    return v == nullptr || *v == '\0';
}
} // namespace

int main(int argc, char **argv) {
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        return 1;
    if (unset("OWHOME"))
        std::fprintf(stderr, "*** WARNING: OWHOME is not set - may not be OpenWorks31 login ***\n"
                             "*** Continuing anyway ... expect more errors ***\n");
    if (unset("ORACLE_HOME")) {
        std::fprintf(stderr, "ERROR: Variables OWHOME or ORACLE_HOME are not set - cannot "
                             "continue - may not be OpenWorks31 login\n");
        return 1;
    }
    if (unset("ORACLE_SID")) {
        std::fprintf(stderr, "*** WARNING: ORACLE_SID is not set - cannot continue ***\n");
        return 1;
    }
    std::printf("\"%s\" \"%s\" \"%s\" \"%s\" \"%s\" \"%s\" \"%lf\" \"%lf\" \"%lf\" \"%lf\" \"%lf\" "
                "\"%lf\" MULTI",
                a.command, a.datum, a.projection, a.coordsystype, a.units, a.rotation,
                static_cast<double>(a.tlx), static_cast<double>(a.tly), static_cast<double>(a.brx),
                static_cast<double>(a.bry), static_cast<double>(a.xdpi),
                static_cast<double>(a.ydpi));
    return std::fflush(stdout) == 0 ? 0 : 1;
}
