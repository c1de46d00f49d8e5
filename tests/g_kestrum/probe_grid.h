#pragma once
// The probe's steps for the gridding wizard:
//   grid-button <name>       presses the wizard's back, next, save, cancel or help button
//   grid-tab <n>             a click on tab n (from 1) of the wizard's notebook
//   grid-field <item> <text> types a text into a field of the wizard's windows while its window
//                            has the input focus, and enters it
//   grid-menu <item> <n>     chooses entry n (from 0) of an option menu of the wizard's windows
//   grid-wait <seconds>      runs the event loop until no gridding run is under way
//   grid-state               prints the wizard: "title: ", "page: <heading>", "next: ",
//                            "back: enabled|disabled", "save: shown|hidden", "modified: 0|1",
//                            "project-file: ", "output: ", "cell: x y", "celltype: ", "null: ",
//                            "cspace: datum|projection|type" (or none), "extents: tlx tly brx
//                            bry" (or none), "input-extents: ..." likewise, a "band:
//                            description|interpolation|file;file..." and a "minc: ..." line per
//                            band, a "source: file|display text" line per wizard data source,
//                            "job: <pid>", "temp-project: <path or none>", "wizard: open|closed",
//                            "progress: <the status window's text>" (line feeds as \n)
#include <sstream>
#include <string>

struct vdialogItem;
struct vdialog;

// The wizard's dialogs by resource name ("grid_wizard_dialog", "grid_minc_params" ...;
// "grid_progress" the status window).
vdialog *grid_probe_dialog(const std::string &name);

// Runs a step of the list; false for any other step.
bool grid_probe_step(const std::string &step, std::istringstream &words);
// The named item of the wizard's open windows, the secondary dialogs before the wizard.
vdialogItem *grid_probe_item(const std::string &name);
