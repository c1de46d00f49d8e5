// dl_vectorwrap: writes a prologue that scales a map item's drawing (equally, by the smaller of
// the box's sides, when MaintainAspectRatio is true) and draws it in the item's VectorColor, runs
// ksmps_ksvec from KSMBIN with the link's fifteen arguments, and closes the graphics state.
// Exit 1 with a message when the file is missing or the drawing fails.
#include "dlinks/child_link.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>

int main(int argc, char **argv) {
    dlinkargs args{};
    if (!ksm_initdlinkargs(argc, argv, &args))
        return 1;
    if (args.p_fspec == nullptr || *args.p_fspec == '\0') {
        std::fprintf(stderr, "Parameter FILESPEC is invalid\n");
        return 1;
    }
    // The dataset must be there; the algorithm that may follow it is the vector link's to read.
    const std::string dataset = dlinks::first_file(args.p_fspec);
    if (FILE *f = std::fopen(dataset.c_str(), "re"))
        std::fclose(f);
    else {
        std::fprintf(stderr, "Could not open file : %s\n", dataset.c_str());
        return 1;
    }
    std::string message;
    std::vector<std::string> words(argv + 1, argv + 16);
    if (std::getenv("KSMBIN") == nullptr) {
        std::fprintf(stderr, "KSMBIN is not in your environment\n");
        return 1;
    }
    std::fputs("GS\n/bbox_width KSM_BBOX_TRX KSM_BBOX_BLX sub def\n"
               "/bbox_height KSM_BBOX_TRY KSM_BBOX_BLY sub def\n\n"
               "MaintainAspectRatio\n{\n    bbox_width bbox_height gt\n    {\n"
               "        bbox_height bbox_height scale\n    }\n    {\n"
               "        bbox_width bbox_width scale\n    } ifelse\n}\n{\n"
               "%   bbox_width bbox_height scale\n} ifelse\n"
               "VectorColor setrgbcolor\n\n/SG { VectorColor setrgbcolor pop } def\n",
               stdout);
    const bool drawn = dlinks::run_link("ksmps_ksvec", words, &message);
    if (!message.empty())
        std::fprintf(stderr, "%s\n", message.c_str());
    std::fputs("GR\n", stdout);
    return std::fflush(stdout) == 0 && drawn ? 0 : 1;
}
