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
//   alg-menu <item> [<entry>]
//                            chooses an entry (from 0) of an option menu of the window as the
//                            user does, when one is given; then prints the menu's entries, its
//                            title and its selection ("menu-selection: <entry>")
//   alg-select <row>...      clicks rows: the first becomes current, the others join the
//                            selection; then prints the tree
//   alg-expand <row>         expands or collapses a surface row, then prints the tree
//   alg-cmd <item>           issues the window's command of an item ("new_red", "alg_toolbar_cut")
//   alg-drop <from> <to> upper|lower [yes|no]
//                            drops a row on the upper or lower half of another; a question is
//                            printed ("question: <text>") and answered as given (yes)
//   alg-click <row> <x> [left|right|double] [shift|ctrl]
//                            a click of the pointer on a row, x pixels from its left, through the
//                            window system; then prints the tree and the rename editor
//   alg-rename <text>        types a text into the rename editor and presses Return
//   alg-drag <from> <to> upper|lower [yes|no]
//                            drags a row with the pointer onto the upper or lower half of another
//   alg-popup [<position>]   prints the tree's right-button menu, then chooses an entry
//   alg-link <label>         chooses an entry of the window's dynamic-link layer menu
//   alg-page [<rotation text>]
//                            types and commits a rotation, then prints the algorithm page, the
//                            coordinate space, the corners, the page rectangles and the scale
//   projdat <projection> <datum>
//                            answers the datum and projection chooser, then prints as alg-page
//   alg-slider [<value>]     moves the terrain slider, then prints its range and value, its
//                            labels and the terrain-detail preference
//   annotating on|off        marks the current layer as being annotated, or not
//   alg-write <path>         writes the current window's algorithm
//   alg-rw <in> <out>        reads an algorithm and writes it again (names holding blanks in
//                            double quotes)
#include <sstream>
#include <string>

// Runs a step of the list; false for any other step.
bool alg_probe_step(const std::string &step, std::istringstream &words);

// The current window's 3-D view as the 3-D library reports it ("view3d: draw <mode> stereo <n>
// fog <on> <density> lights <on> bbox <on> grid <width> <height>", or "view3d: none").
void print_view_3d();
