/*
 * Copies a stored PostScript page to standard output between a prologue that scales it and a
 * closing comment. copy_ps_page tests the file before it writes anything, so an unreadable file
 * leaves no half page; comment_text works on its own.
 */
#include "dlinks/ps_file.h"

#include "kestrum/vector/dlink.h"

#include <cstdio>

namespace dlinks {

std::string comment_text(const std::string &name) {
    std::string out = name;
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return out;
}

int copy_ps_page(int argc, char **argv, PsPage page) {
    const bool letter = page == PsPage::letter;
    // Written with fputs, so percent signs and $FNAME go out as they stand: "%%PSColor" makes the
    // letter page's colour line a comment, while the short page executes it. With inch as 72 units
    // the pages measure 612 by 792 and 612 by about 408.
    const char *prologue =
        letter ? "%!PS-Adobe-1.0\n% Postscript dynamic link for file $FNAME\n"
                 "% hide Kestrum variable device height...\n/inch {72 mul} def\n"
                 "WidthI 8.5 inch div HeightI 11.0 inch div scale % scale a 8.5x11\" page to "
                 "fit\n%%PSColor setrgbcolor      % set gray level (== black)\n%\n"
               : "%!PS-Adobe-1.0\n% Postscript dynamic link for file $FNAME\n"
                 "% hide Kestrum variable device height...\n/inch {72 mul} def\n"
                 "WidthI 8.5 inch div HeightI 5.666666 inch div scale % scale a 8.5x5.666\" "
                 "page\nPSColor setrgbcolor      % set gray level (== black)\n%\n";
    const char *epilogue = letter ? "% end of postscript\n" : "% end of postscript";
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        return 1;
    if (FILE *f = std::fopen(a.p_fspec, "re"))
        std::fclose(f);
    else {
        std::fprintf(stderr, "Could not open file : %s\n", a.p_fspec);
        return 1;
    }
    std::fputs(prologue, stdout);
    std::fflush(stdout);
    const bool copied = ksm_catfile(stdout, a.p_fspec);
    // Follows even a copy that failed; the result is then 1.
    std::fputs(epilogue, stdout);
    return std::fflush(stdout) == 0 && copied ? 0 : 1;
}

} // namespace dlinks
