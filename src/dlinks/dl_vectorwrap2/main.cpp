// dl_vectorwrap2: runs ksmps_ksvec from KSMBIN with the link's fifteen arguments between "GS"
// and "GR". Exit 1 with a message when the file is missing or the drawing fails.
#include "dlinks/child_link.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    dlinkargs args{};
    if (!ksm_initdlinkargs(argc, argv, &args))
        return 1;
    if (args.p_fspec == nullptr || *args.p_fspec == '\0') {
        std::fprintf(stderr, "Parameter FILESPEC invalid\n");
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
    if (std::getenv("KSMBIN") == nullptr) {
        std::fprintf(stderr, "KSMBIN is not in your environment\n");
        return 1;
    }
    std::string message;
    std::vector<std::string> words(argv + 1, argv + 16);
    std::fputs("GS\n", stdout);
    const bool drawn = dlinks::run_link("ksmps_ksvec", words, &message);
    if (!message.empty())
        std::fprintf(stderr, "%s\n", message.c_str());
    std::fputs("GR\n", stdout);
    return std::fflush(stdout) == 0 && drawn ? 0 : 1;
}
