#pragma once
// The probe's steps for the page set-up dialog (its fields, menus and buttons through the
// shared steps field, option, press and text with the dialog "page_dialog"):
//   page-focus <dialog>      raises the dialog ("page_dialog" or "main") and prints
//                            "focus: page_dialog|elsewhere"
//   page-items               prints "item: <name> on|off [edit|fixed]" for the dialog's items
//   page-wait                runs the event loop until no thumbnail render runs
//   page-preview <ppm>       writes the layout view as drawn (a binary PPM, rows from the top)
//                            and prints "page: x y w h", "contents: x y w h" and
//                            "thumbnail: x y w h" in pixels of that picture, rows from the top
//   page-ask-button          presses the file button of a script's ask dialog once it is open
//   map-item <rule> <x1> <y1> <x2> <y2>
//                            a map box naming the legend rule over those window pixels (y from
//                            the bottom) in the current window's annotation, drawn at once with
//                            fast preview off: "map-item: 0" or its code and text, "fast
//                            preview: 0|1" and "item <n> gs-pid <p> dpi <x> <y> size <w> <h>"
//   map-window-size <w> <h>  resizes the current image window's frame; prints "canvas: <w> <h>"
//   annot-hit <x> <y>        prints "hit: <n> ..." (canvas objects in domain order) or "hit: none"
//   gs-prologue <file>       writes the page prologue the interpreter of the current canvas is
//                            sent
//   page-state               prints "mode: pc|hc", "hardcopy: <text>", "sheets: <x> <y>",
//                            "render: running|idle"
#include <sstream>
#include <string>

struct vdialog;

vdialog *page_probe_dialog(const std::string &name);
// Runs a step of the list; false for any other step.
bool page_probe_step(const std::string &step, std::istringstream &words);
