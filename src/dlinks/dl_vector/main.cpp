// ksmps_ksvec: draws the vector dataset its parameter string names (with the algorithm it
// names, "<dataset>|<algorithm>" or two quoted names) as a dynamic link's PostScript.
#include "dlinks/dlink_common.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/vector_ps.h"
#include "ksm3d_pe/ksm3d_pe.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    static const std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "ksmps_ksvec";
    progname = name.c_str();
    if (argc < dlinks::kLinkArgc) {
        std::fprintf(stderr, "Expected 16 args, received %d, exiting.\n", argc);
        return 1;
    }
    ksm3d_init_pe();
    LinkInitData link{};
    int rc = grid_get_link_initdata(&link, argc, argv);
    if (rc == 0) {
        int out = 1;
        rc = ksvec_to_ps(nullptr, nullptr, &link, &out, 1);
    }
    free_link_initdata(&link);
    if (rc != 0) {
        std::fprintf(stderr, "ksmps_ksvec: ksvec_to_ps failed: %s\n", KSS_error_text());
        return 1;
    }
    return 0;
}
