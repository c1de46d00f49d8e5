// dl_psfile3: writes the PostScript file its parameter string names, between "gsave" and
// "grestore", as a dynamic link's drawing. Exit 1 with a message when the file is missing or
// compressed.
#include "dlinks/dlink_common.h"
#include "kestrum/platform/files.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    const std::string name = dlinks::role_of(argc > 0 ? argv[0] : "dl_psfile3");
    if (argc != dlinks::kLinkArgc) {
        std::fprintf(stderr, "%s: Less than 15 arguments received. Exitting", name.c_str());
        return 1;
    }
    const char *file = argv[15];
    const size_t length = std::strlen(file);
    if (length >= 2 && std::strcmp(file + length - 2, ".Z") == 0) {
        std::fprintf(stderr,
                     "%s: This dynamic link no longer supports compressed files.\nPlease "
                     "uncompress the file and try again.\n",
                     name.c_str());
        return 1;
    }
    if (!fileexists(file)) {
        std::fprintf(stderr, "%s: Could not find file named '%s'\n", name.c_str(), file);
        return 1;
    }
    std::fputs("gsave\n", stdout);
    std::fflush(stdout);
    if (!ksm_catfile(stdout, file))
        return 1;
    std::fputs("grestore\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
