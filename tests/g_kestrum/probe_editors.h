#pragma once
// The probe's steps for the layer editors:
//   tr                       prints the Transform dialog: the shown transform's type, points
//                            and limits, the limit fields, the labels, the enabled items, the
//                            plot and grid in view coordinates, the view's rectangle in the
//                            dialog, the colour strip and the histogram ("tr-bins: ...")
//   tr-wait                  waits up to 30 seconds for the shown transform's histogram
//   tr-cmd <item> [yes|no|<entry>]
//                            issues the dialog's command of an item (a toggle is switched first;
//                            an option menu takes the entry given; a question is printed
//                            ("question: <text>") and answered as given, yes by default)
//   dclick <item>            the same after a double click of the button on the dialog
//   prompt <text>            answers the open value prompt with a text and OK
//   tr-dump <ppm>            writes the curve view as the dialog shows it as a binary PPM image
//   tr-slide <value> [hold]  moves the slider as a drag does (pressing first unless a press is
//                            held), keeping the button held with hold
//   tr-drag press|drag|release <u> <v>
//                            the pointer in the curve view at a unit point of the plot
//   tr-motion x y [drag]     the pointer over the curve view at view point x, y (y upwards),
//                            with a button held for drag; then prints the read-out
//   frm                      prints the Formula dialog: the shown layer's formula (text, name,
//                            description, comments, bindings), its texts, the enabled commands,
//                            the page buttons, the rows of each page, the views and the dataset
//                            chooser slots
//   frm-cmd <command> [yes|no]
//                            issues a command of the dialog (questions printed and answered)
//   frm-text <text>          types a formula text into the generic view
//   frm-band <n> <entry>     chooses an entry (from 0) of input n's band menu
//   frm-region <n> <title>   chooses a region of region n's menu by its title
//   frm-var <i> <text>       enters a text for variable i (from 0)
//   frm-dataset <n> <path>   chooses a file in dataset n's chooser; prints its answer
//   frm-menu                 lists the dialog's menu entries ("frm-menu: <path> (<command>)")
//   frm-choose <path>        chooses a menu entry by its path ("Ratios/NDVI")
//   frm-load <path>          loads a formula file as the Open chooser does; prints the result
//   frm-rw <in> <out>        reads a formula file and writes it again (names holding blanks in
//                            double quotes)
//   flt                      prints the Filter dialog: the current kernel (type, size, scale,
//                            threshold, name, user code, values), its place in the layer's chain,
//                            the fields, the enabled items, the pages, the grid and headings
//   flt-cmd <item> [<entry>|yes|no]
//                            issues a command of the dialog (a toggle switched, an option menu
//                            set to the entry; a question answered as given)
//   cells <row> <col> <text> a click on a grid cell, the text typed into its editor and Enter
//                            ('' types nothing)
//   cells-open <row> <col> <text>
//                            the same without Enter: the edit stays open
//   kernel load|save-as|usercode <path> [yes|no]
//                            a kernel file or user-code source chosen in the dialog's choosers
//   saveas <path> [mode <m>] [type <cell type>] [null <value>] [size <w> <h>] [drop] [aspect]
//                 [page] [stop-at <percent>] [close-at <percent>] [translator <ext>]
//                 [world-file] [yes|no]
//                            Save As Dataset of the current window in the system's own format,
//                            or through the translator of an extension (world-file: with the
//                            world-file preference on):
//                            the job as the dialog fills it, started as its OK does (an
//                            overwrite question printed and answered), stopped with the progress
//                            dialog's Stop once the percentage is reached (or the window closed),
//                            and awaited
//   saveas-wait              awaits the current window's Save As Dataset job
#include <sstream>
#include <string>

// Runs a step of the list; false for any other step.
bool editors_probe_step(const std::string &step, std::istringstream &words);
