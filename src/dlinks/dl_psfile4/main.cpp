// dl_psfile4: scales a PostScript page of 8.5 x 5.666666 inches, the file the parameter string
// names, into the item's box and draws it in the item's PSColor. Exit 1 with a message when the
// file cannot be read.
#include "kestrum/vector/dlink.h"

#include <cstdio>

int main(int argc, char **argv) {
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        return 1;
    if (FILE *f = std::fopen(a.p_fspec, "re"))
        std::fclose(f);
    else {
        std::fprintf(stderr, "Could not open file : %s\n", a.p_fspec);
        return 1;
    }
    std::printf("%%!PS-Adobe-1.0\n%% Postscript dynamic link for file $FNAME\n"
                "%% hide Kestrum variable device height...\n/inch {72 mul} def\n"
                "WidthI 8.5 inch div HeightI 5.666666 inch div scale %% scale a 8.5x5.666\" "
                "page\nPSColor setrgbcolor      %% set gray level (== black)\n%%\n");
    std::fflush(stdout);
    const bool copied = ksm_catfile(stdout, a.p_fspec);
    std::printf("%% end of postscript");
    return std::fflush(stdout) == 0 && copied ? 0 : 1;
}
