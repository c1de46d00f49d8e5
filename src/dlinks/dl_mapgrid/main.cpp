// dl_mapgrid: the map grid links, one program under eight names (ksmps_cell_grid,
// ksmps_cell_tgrid, ksmps_image_grid, ksmps_image_tgrid, ksmps_en_grid, ksmps_en_tgrid,
// ksmps_ll_grid, ksmps_ll_tgrid) that draw a grid over a map item as PostScript.
#include "mapgrid.h"

#include <cstdio>

int main(int argc, char **argv) {
    std::string postscript, message;
    const int rc = dlinks::mapgrid::run(argc, argv, &postscript, &message);
    std::fwrite(postscript.data(), 1, postscript.size(), stdout);
    if (std::fflush(stdout) != 0)
        return 1;
    if (rc != 0)
        std::fprintf(stderr, "%s\n", message.c_str());
    return rc;
}
