// dl_argtest: writes its fifteen fields as one line to "dynamiclink.args" in the user's private
// temporary directory and prints them, with the page's resolution and size, on a PostScript page.
#include "dlinks/dlink_common.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <string>

// Reports the arguments twice: from the parsed dlinkargs into the file, and from argv itself onto
// the page. The file comes first, and a failure there ends the run before any PostScript is
// written. The page's resolution and size are not filled in here but computed by the PostScript
// from dpiX, dpiY, WidthI and HeightI when it is drawn.
int main(int argc, char **argv) {
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        return 1;
    char *dir = KSM_get_private_temp_dir();
    // Without a private directory the file goes to the current one. The path holds its own copy,
    // so dir can be freed right after.
    const std::string path = std::string(dir != nullptr ? dir : ".") + "/dynamiclink.args";
    safe_free(dir);
    char line[8192];
    // A line longer than 8191 characters is cut to fit the buffer. The casts make each value match
    // its conversion, whatever type the field has.
    std::snprintf(line, sizeof line, "%s %s %s %s %s %s %lf %lf %lf %lf %ld %ld %lf %lf %s",
                  a.command, a.datum, a.projection, a.coordsystype, a.units, a.rotation,
                  static_cast<double>(a.tlx), static_cast<double>(a.tly),
                  static_cast<double>(a.brx), static_cast<double>(a.bry),
                  static_cast<long>(a.canvas_w), static_cast<long>(a.canvas_h),
                  static_cast<double>(a.xdpi), static_cast<double>(a.ydpi), a.p_fspec);
    if (kestrum::replace_file(path.c_str(), line) != kestrum::ReplaceStep::none) {
        std::fprintf(stderr, "Cannot open \"%s\"\n", path.c_str());
        return 1;
    }
    // Doubled percent signs come out single, as this goes through printf. The newline procedure
    // returns to the left margin, 36 units in, and moves 16 units down.
    std::printf("%%!PS-Adobe-1.0\n%% hide Kestrum variable device height...\n%%\n"
                "/inch {72 mul} def\n/MARGIN 0.5 inch def\n"
                "/newline { currentpoint exch pop 16 sub MARGIN exch moveto } def\n"
                "/printnum { 10 string cvs show } def\n0 setgray\n"
                "/Courier findfont 15 scalefont setfont\nMARGIN HeightI MARGIN sub moveto\n"
                "(Device dpi X     = ) show dpiX printnum newline\n"
                "(Device dpi Y     = ) show dpiY printnum newline\n"
                "(Height in inches = ) show HeightI dpiY div printnum newline\n"
                "(Width  in inches = ) show WidthI dpiX div printnum newline\n"
                "(Link # of args   = ) show (%d) show newline\n",
                argc);
    // Starts at 1 to skip the program name, which the count printed above includes. Escaping keeps
    // a parenthesis or backslash in an argument from ending or altering the PostScript string.
    for (int i = 1; i < argc; ++i)
        std::printf("( argument  # %d = %s) show newline\n", i, dlinks::ps_escape(argv[i]).c_str());
    std::printf("showpage\n%% end of postscript\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
