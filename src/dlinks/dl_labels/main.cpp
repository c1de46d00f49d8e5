// dl_labels: the map's projection and datum as a text block that the item's own PostScript lays
// out: both, or either, as its Details setting says.
#include "dlinks/dlink_common.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        return 1;
    if (!dlinks::same_word(a.command, "POSTSCRIPT")) {
        std::fprintf(stderr, "Parameter COMMAND is not POSTSCRIPT\n");
        return 1;
    }
    const std::string p = dlinks::ps_escape(a.projection), d = dlinks::ps_escape(a.datum);
    std::printf("%%!PS-Adobe-1.0\n%%\n/FS  HeightI def\n%%<Date>\nLabelsFont LabelsFontSize FF\n"
                "LabelsFontColor setrgbcolor\n0 0 MT\n"
                "Details (Both) eq {\n"
                "  (Projection: ) show (%s) show\n"
                "  0 LabelsFontSize LabelsFontSize 0.5 mul add from72pt MT\n"
                "  (Projection:) stringwidth pop (Datum:) stringwidth pop sub 0 RM\n"
                "  (Datum: ) show (%s) show\n"
                "} if\n"
                "Details (Projection) eq { (Projection: ) show (%s) show } if\n"
                "Details (Datum) eq { (Datum: ) show (%s) show } if\n",
                p.c_str(), d.c_str(), p.c_str(), d.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
