#pragma once
// The probe's steps for the algorithm window:
//   alg-tree                 prints the tree's rows ("tree: <row> S|L <label> [arrow] [selected]
//                            [off] [last] [mark]"), the row height, the mosaic toggle and the
//                            notebook's pages
//   alg-tree-dump <ppm>      paints the tree's rows into a binary PPM image
//   alg-viewmode [<title>]   chooses an entry of the window's view-mode menu, then prints both
//                            view-mode menus and the algorithm's modes
//   type-buttons [press <item>]
//                            the ten layer-type buttons on a test dialog: presses one, prints
//                            those shown and the current layer
//   current                  prints the current surface and layer
//   alg-menu <item>          prints the entries and the title of an option menu of the window
//   annotating on|off        marks the current layer as being annotated, or not
//   alg-write <path>         writes the current window's algorithm
//   alg-rw <in> <out>        reads an algorithm and writes it again
#include <sstream>
#include <string>

// Runs a step of the list; false for any other step.
bool alg_probe_step(const std::string &step, std::istringstream &words);
