// dl_dxfwrap: clips to a map item's path when its Clip is true, sets the item's VectorColor,
// runs ksmps_dxf from KSMBIN with the link's fifteen arguments and closes the graphics state.
// Exit 1 with a message when the drawing fails.
#include "dlinks/child_link.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    dlinkargs args{};
    if (!ksm_initdlinkargs(argc, argv, &args))
        return 1;
    if (std::getenv("KSMBIN") == nullptr) {
        std::fprintf(stderr, "KSMBIN is not set in your environmet\n");
        return 1;
    }
    std::fputs("Clip\n{\nKSM_BBOX_BLX neg KSM_BBOX_BLY neg translate\nKSM_LINEPATH clip\n"
               "KSM_BBOX_BLX KSM_BBOX_BLY translate\n} if\n\nVectorColor setrgbcolor\n",
               stdout);
    std::string message;
    const bool drawn =
        dlinks::run_link("ksmps_dxf", std::vector<std::string>(argv + 1, argv + 16), &message);
    if (!message.empty())
        std::fprintf(stderr, "Error executing : %s\n", message.c_str());
    std::fputs("GR\n", stdout);
    return std::fflush(stdout) == 0 && drawn ? 0 : 1;
}
