#pragma once
// The probe's steps for annotation files:
//   annot-load [<name> [<keep>]]  loads the file (or the edited layer's) into the current
//                                 annotation: "annot-load: <result>"
//   annot-wait                    runs events until no load runs or waits; "batch <n>" for each
//                                 batch added, then "annot-wait: done|timeout"
//   annot-busy                    "annot-busy: running <0|1> outstanding <n>"
//   annot-close                   closes the current window's annotation: "annot-close: at once"
//   annot-load-chooser            opens the Load chooser: "annot-load-chooser: <0 vector files,
//                                 1 dataset headers, 2 coverages>"
//   annot-region-header           "region-header: <name>|-" for the current algorithm
//   annot-save <name>             the palette's Save; when the Save chooser opens it is answered
//                                 with the name: "annot-save: <result> chooser yes|no"
//   annot-save-as <kind> <name>   checks the name as Save As does and saves: "annot-save-as: <r>"
//   fail-io <n> <dir>             the n-th write, rename or unlink of the file helpers on a file
//                                 under dir from now on fails (0: none)
//   annot-merge | annot-split <v> | annot-remove <v>...
//                                 merges the selected lines, splits the selected line at vertex
//                                 v, removes its vertices v... (chosen in that order); then
//                                 "line: <i> kind <k> n <vertices> [selected]" for each item
//   annot-insert-place <i> <x> <y> where a vertex at map x, y goes on item i: "annot-insert-place:
//                                 <r> place <p> side <s>"
//   annot-arc-length <i>          "annot-arc-length: yes|null <length>" of item i's arc
//   annot-move-vertex <i> <v> <x> <y>
//                                 drags vertex v of item i to map x, y: "annot-move-vertex:
//                                 modified 0|1" (1 when it moved and announced the change)
//   annot-chooser [ok]            opens annotation with the layer chooser (ok: chooses
//                                 its selected row): "annot-chooser: open|closed", then "row:
//                                 <number> <kind>|<file>" for each row
//   annot-dump                    the annotation's kind, object count, items, modified flag, file
//                                 and layer dataset, then each object of its list ("obj: ...",
//                                 "pt: x y")
#include <sstream>
#include <string>

// Runs a step of the list; false for any other step.
bool annot_files_probe_step(const std::string &step, std::istringstream &words);
