#pragma once
// Easting/northing and latitude/longitude grids of map compositions: tick points, grid lines and
// edge labels, written as PostScript definitions (KSM_GRID_...) that a legend rule's PostScript
// draws with. The grids work in the link start record of the psinfo record, whose coordinate
// space, corners and dataset header they replace for one call and restore.

#include "kestrum/postscript/ps_writer.h"

extern "C" {

enum GridType {
    GRID_EN_LINES_TICKS = 6, // EN lines, then EN tick points
    GRID_EN_LABELS = 7,
    GRID_LL_LINES = 8, // LL lines, then LL tick points
    GRID_LL_LINES_TICKS = 9,
    GRID_LL_LABELS = 10,
};

// Sets the link record's spacing from texts such as "1,000 m", "30 second", "5 minutes" or
// "variable" (0: chosen from the extent). A text without a number leaves the spacing as it was.
int grid_set_grid_spacing(psinfo *ps, const char *across, const char *down);

// Writes the grid of that type over the item's corners (map coordinates of the algorithm);
// 0 or error 16 with a detail line.
int grid_gen_grid(psinfo *ps, int type, double x0, double y0, double x1, double y1);

} // extern "C"
