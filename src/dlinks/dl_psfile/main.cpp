// dl_psfile: scales a PostScript page of 8.5 x 5.666666 inches, the file the parameter string
// names, into the item's box and draws it in black.
#include "dlinks/ps_file.h"
#include "kestrum/platform/files.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>

int main(int argc, char **argv) {
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        return 1;
    if (!fileexists(a.p_fspec)) {
        std::fprintf(stderr, "%s: File \"%s\" not found.\n", argv[0], a.p_fspec);
        return 1;
    }
    std::printf("%%!PS-Adobe-1.0\n%% Postscript dynamic link for file %s\n"
                "%% hide Kestrum variable device height...\n/inch {72 mul} def\n"
                "%% scale a 8.5x5.666\" page\nWidthI 8.5 inch div HeightI 5.666666 inch div "
                "scale\n%% set gray level (== black)\n0 setgray\n%%\n",
                dlinks::comment_text(a.p_fspec).c_str());
    std::fflush(stdout);
    if (!ksm_catfile(stdout, a.p_fspec)) {
        std::fprintf(stderr, "%s: Could not output file \"%s\"\n", argv[0], a.p_fspec);
        return 1;
    }
    std::printf("%% end of postscript\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
