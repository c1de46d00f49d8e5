#pragma once
// The probe's steps for map-composition items:
//   map-show                 shows the attribute dialog and the category chooser (the selected
//                            object loaded): "map-show: attr open|closed select open|closed"
//   map-palette [category]   chooses the category in the chooser's menu first, as the user
//                            does; then "category <name>" for each listed, "shown <name>",
//                            "entry <rule> <w> <h> <sum>" for each palette entry (its image's
//                            size and the sum of its pixels' bytes) and "status: <text>"
//   map-drop <rule> canvas|dialog <x> <y> [from_dialog]
//                            a drop of the rule on the canvas at canvas pixel x, y (from the
//                            left and bottom) or on the attribute dialog; then "map-drop:
//                            objects <n> selected <type|none>"
//   map-drag <rule> <x> <y> the chooser's entry of the rule dragged with the pointer and dropped
//                            on canvas pixel x, y of the current window: "map-drag: objects <n>"
//   map-row <name> <value>   the value typed into the parameter row of that name (text rows),
//                            or chosen (YesNo "yes"/"no", List an entry, Font the chooser's
//                            answer); then "map-row: <name> = <stored value>"
//   map-attr                 the selected object's attribute text ("map-attr: <text>", line feeds
//                            as \n, or "map-attr: none"), the rule's name and description, the
//                            toggles, and "map-param: <name> = <stored value>" of each row
//   map-press <item>         presses a button or toggle of the attribute dialog or the chooser
#include <sstream>
#include <string>

// Runs a step of the list; false for any other step.
bool map_probe_step(const std::string &step, std::istringstream &words);
