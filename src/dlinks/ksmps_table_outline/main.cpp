// ksmps_table_outline (also ksmps_table_circle): the points of a table drawn as circles whose
// diameter follows their value: under its own name a cross with a circle outline, under any
// other name a hatched disc. Two procedures with the map's geometry, then one call a row.
#include "table_rows.h"

#include "dlinks/dlink_common.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
    const bool outline =
        dlinks::same_word(dlinks::role_of(argc > 0 ? argv[0] : ""), "ksmps_table_outline");
    dlinkargs a{};
    if (!dlinks::file_link_arguments(argc, argv, &a))
        return 1;
    std::ifstream table(a.p_fspec);
    if (!table.is_open()) {
        std::fprintf(stderr, "Could not open table: %s\n", a.p_fspec);
        return 1;
    }
    // The corners as written (the record keeps single precision).
    const double tlx = std::strtod(argv[7], nullptr), tly = std::strtod(argv[8], nullptr);
    const double brx = std::strtod(argv[9], nullptr), bry = std::strtod(argv[10], nullptr);
    std::fputs("%!PS-Adobe-1.0\n% Table Circle dynamic link for table file $FILESPEC\n"
               "% Args: $*\n%\n",
               stdout);
    if (std::strcmp(a.projection, "GEODETIC") == 0)
        std::printf("/x_map {\ndup %lf gt\n\t{ 360.0 sub }\n\t{ dup %lf lt\n\t{ 360.0 add } if\n"
                    "\t}\n\tifelse\n\t%lf sub\n} def\n",
                    brx, tlx, tlx);
    else
        std::printf("/x_map { %lf sub } def\n", tlx);
    std::printf("/x_scale { %d %lf %lf sub div } def\n/y_scale { %d %lf %lf sub div } def\n",
                a.canvas_w, brx, tlx, a.canvas_h, tly, bry);
    // Points to device units: F72 where the map's macros define it, else the from72pt that every
    // link's prologue defines.
    std::printf("/TCpoints { /F72 where { pop F72 } { /from72pt where { pop from72pt } if } "
                "ifelse } def\n"
                "/TCplace { %% easting northing value: the value's radius, at the point\n"
                "  /TCr exch %lf mul 2 div def\n"
                "  %lf sub y_scale mul exch x_map x_scale mul exch translate\n"
                "} def\n",
                static_cast<double>(a.xdpi), bry);
    std::fputs("/do_outline { % easting northing value: a cross and the circle's outline\n"
               "  gsave TCplace 0 0 0 setrgbcolor\n"
               "  1 TCpoints setlinewidth newpath\n"
               "  -5 TCpoints 0 moveto 10 TCpoints 0 rlineto\n"
               "  0 -5 TCpoints moveto 0 10 TCpoints rlineto stroke\n"
               "  2 TCpoints setlinewidth newpath TCr 0 moveto 0 0 TCr 0 360 arc stroke\n"
               "  grestore\n"
               "} def\n"
               "/do_circle { % easting northing value: a hatched disc\n"
               "  gsave TCplace 0 0 0 setrgbcolor\n"
               "  newpath 0 0 TCr 0 360 arc closepath eoclip newpath 0.5 setlinewidth\n"
               "  /TClen 2 TCr TCr mul 2 mul sqrt mul floor def\n"
               "  TCr 2 mul neg 2 TCr 2 mul {\n"
               "    /TCc exch def\n"
               "    TCr neg dup TCc add moveto TClen 2 sqrt div dup rlineto\n"
               "  } for stroke\n"
               "  grestore\n"
               "} def\n",
               stdout);
    std::string line;
    while (std::getline(table, line)) {
        double e = 0, n = 0, v = 0;
        if (table_circle::parse_row(line, &e, &n, &v))
            std::printf("%lf %lf %lf %s\n", e, n, v, outline ? "do_outline" : "do_circle");
    }
    std::fputs("%% end of postscript\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
