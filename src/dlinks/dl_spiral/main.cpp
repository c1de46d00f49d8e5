// dl_spiral: the example dynamic link; copies examples/Shared_Data/Color_Spiral.ps of the
// installation to standard output.
#include "kestrum/platform/paths.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Checks the link arguments, builds the file's path below $KESTRUM with the native separator,
// copies the file and returns 0 only if the closing flush succeeds too, so that output lost in the
// buffer counts as a failure.
int main(int argc, char **argv) {
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        return 1;
    const char *home = std::getenv("KESTRUM");
    if (home == nullptr) {
        std::fprintf(stderr, "KESTRUM environment variable not set\n");
        return 1;
    }
    const char sep = KSM_get_native_file_sep();
    const std::string path =
        std::string(home) + sep + "examples" + sep + "Shared_Data" + sep + "Color_Spiral.ps";
    if (!ksm_catfile(stdout, path.c_str()))
        return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
