#pragma once
// dl_region's run, as a function for the program and the fuzz target: the command line of a
// dynamic link, the regions' PostScript on standard output, the exit status.

int dl_region_main(int argc, char **argv);
