// ksmps_map_arc_plot: says that the ARC/PLOT link is not available. Under another name it draws
// the coverage through ksmps_arc_info_full of KSMBIN, clipped to the item in its VectorColor.
#include "dlinks/child_link.h"
#include "dlinks/dlink_common.h"
#include "dlinks/ps_file.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv) {
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        return 1;
    if (dlinks::same_word(dlinks::role_of(argv[0]), "ksmps_map_arc_plot")) {
        std::fprintf(stderr, "The ARC/PLOT dynamic link and Map Composition object are not "
                             "available in the current PC version of Kestrum.\n");
        return 1;
    }
    if (dlinks::same_word(a.datum, "RAW") || dlinks::same_word(a.projection, "RAW") ||
        dlinks::same_word(a.coordsystype, "RAW")) {
        std::fprintf(stderr, "ARC/INFO Map Composition object will not work for RAW datasets.\n");
        return 1;
    }
    if (std::getenv("KSMBIN") == nullptr) {
        std::fprintf(stderr, "KSMBIN IS NOT SET IN YOUR ENVIRONMENT\n");
        return 1;
    }
    std::fputs("GS\n\nClip\n{\n    KSM_BBOX_BLX neg KSM_BBOX_BLY neg translate\n"
               "    KSM_LINEPATH clip\n    KSM_BBOX_BLX KSM_BBOX_BLY translate\n} if\n\n"
               "VectorColor setrgbcolor\n",
               stdout);
    std::string args;
    for (int i = 1; i <= 14; ++i)
        args += " " + std::to_string(i) + ":" + dlinks::comment_text(argv[i]);
    std::printf("%% ARGS:%s\n%% filespec: '\"%s\"'\n%% file descriptors: %d %d %d\n", args.c_str(),
                dlinks::comment_text(a.p_fspec).c_str(), 0, 1, 2);
    std::printf("%% process id: %d\n", static_cast<int>(getpid()));
    std::string message;
    const bool drawn = dlinks::run_link("ksmps_arc_info_full",
                                        std::vector<std::string>(argv + 1, argv + 16), &message);
    if (!message.empty()) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    if (!drawn) {
        std::fprintf(stderr, "error in child program ksmps_arc_info_full\n");
        return 1;
    }
    std::fputs("GR\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
