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
#include <sstream>
#include <string>

// Runs a step of the list; false for any other step.
bool editors_probe_step(const std::string &step, std::istringstream &words);
