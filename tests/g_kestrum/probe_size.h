#pragma once
// The probe's steps for the layout of the current window's annotation objects:
//   size-rects               prints "rect: <n> <x> <y> <w> <h> item <x> <y> <w> <h>" for each
//                            canvas object (its rectangle and that with its legend margins, in
//                            window cells, y from the bottom; "item none" without one) and
//                            "selection: <x> <y> <w> <h>" for the selected ones
//   size-matrices            prints "matrix: <name> a b c d e f" for window-to-map,
//                            map-to-window, page-to-map and map-to-page, then "dots-per-point: <d>"
//   size-rebuild             lays the objects out again: "rebuild: <result> objects <n>
//                            selected <k>"
//   size-resize <x> <y> <w> <h>
//                            the selection taken from its rectangle (one object: that object's)
//                            onto the given one, as a handle drag ends: "resize: objects <n>"
//   size-extent              the scroll extent written into the layer: "extent: <tlx> <tly>
//                            <brx> <bry>"
#include <sstream>
#include <string>

// Runs a step of the list; false for any other step.
bool size_probe_step(const std::string &step, std::istringstream &words);
