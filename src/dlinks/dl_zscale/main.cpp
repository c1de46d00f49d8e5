// dl_zscale (also dl_zscale2): the colours of a z-scale item's bar as the PostScript array
// KSM_ZSCALE_COLORMAP: a look-up table's entries from the last to the first, or, as dl_zscale2,
// the entries of a text colour list whose indices follow on from 0.
#include "zscale_list.h"

#include "dlinks/dlink_common.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/lut.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char **argv) {
    const bool list = dlinks::same_word(dlinks::role_of(argc > 0 ? argv[0] : ""), "dl_zscale2");
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        return 1;
    if (!dlinks::same_word(a.command, "POSTSCRIPT"))
        std::fprintf(stderr, "Parameter COMMAND was not POSTSCRIPT\n");
    if (a.p_fspec == nullptr || *a.p_fspec == '\0') {
        std::fprintf(stderr, "Invalid File Spec\n");
        return 1;
    }
    std::vector<zscale::Colour> colours;
    if (list) {
        std::ifstream in(a.p_fspec, std::ios::binary);
        if (!in.is_open()) {
            std::fprintf(stderr, "Cannot Open File : %s\n", a.p_fspec);
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        colours = zscale::parse_list(text.str());
    } else {
        LookUpTable *t = nullptr;
        if (eg_lut(&t, a.p_fspec) != 0 || t == nullptr) {
            std::fprintf(stderr, "Unable to get look up table: %s\n", KSS_error_text());
            ef_lut(t); // a failed read leaves its partly read table to the caller
            return 1;
        }
        for (int i = t->NrEntries - 1; i >= 0; --i)
            colours.push_back({static_cast<double>(t->entries[i].red),
                               static_cast<double>(t->entries[i].green),
                               static_cast<double>(t->entries[i].blue)});
        ef_lut(t);
    }
    std::printf("/KSM_ZSCALE_COLORMAP [\n");
    for (const zscale::Colour &c : colours)
        std::printf("[ %f %f %f ]\n", c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
    std::printf("] def\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
