#pragma once
// The probe's steps for the annotation editor:
//   annot-open [vector|region|arcinfo]
//                            starts annotation as the Annotate menu entries do (no word: the
//                            plain entry); prints "annot-open: <result>"
//   annot-state              prints the current window's annotation ("annot: closed", or kind,
//                            objects, modified, canvas-update, pending action, closing flag,
//                            selected and undo counts, the annotated layer and the canvas class)
//   annot-objects [add box|map-box|oval x1 y1 x2 y2 | add point x y |
//                 add poly|polygon x y x y ...]
//                            adds an object in the window's coordinates to the annotation
//                            ("annot-objects: item <result>"); then prints the canvas's objects
//                            ("object: <i> kind <k> x y w h [selected]")
//   annot-objects add arc x y x y ... | add label x y
//                            adds a feature to the annotation's coverage (made when it has none)
//   annot-tool <tool> <event> [x y]
//                            a drawing-tool event at window position x, y (y upward); a begin
//                            arms the tool; prints "annot-tool: <result> mode <mode>", for the
//                            previous position "annot-tool: <result> <x> <y>"
//   annot-point <x> <y>      the object position of window pixel x, y (y upward): "point: <x>
//                            <y>", then the window's pixel grid: "grid: <registration x> <y>
//                            <cell width> <cell height> <rotation (radians)> <width> <height>"
//   annot-vertices <index>   prints the vertices of a canvas object's line, polygon or arc, or
//                            a text's position, size and corners
//   annot-align [open]       opens the alignment dialog (as the palette's "Align Object" does),
//                            then prints it ("align: open|closed num <count> ok enabled|disabled",
//                            "align: on <toggle>")
//   annot-select all|none|<index>...
//                            selects those objects of the canvas (indices from 0)
//   annot-delete             deletes the selected objects as the palette's delete command does
//   annot-set pending|closing|modified|draw-skip|pointer-mode|canvas-update|
//             marquee-suppression <value> | annot-set page <x> <y> <w> <h>
//                            sets a field of the current annotation
//   annot-notify <flag> [<data>]
//                            announces a change with that flag (hexadecimal) and data word
//   annot-rotate <degrees>   sets the rotation of the current window's coordinate space (as its
//                            algorithm page does, without the announcement)
//   annot-layer-colour r g b gives the annotated layer a colour (0 to 65535) and announces 0x4000
//   annot-draw <ppm> <w> <h> type=box|oval|poly|polygon|map-box|map-polygon pts=x,y;x,y...
//              [curve=x,y;...] [fill=n] [pen=n] [width=w] [colour=r,g,b] [arrows=n] [curved=1]
//              [attrib=text]
//                            (a file name holding blanks in double quotes)
//                            draws the object alone on a white image whose pixels are the
//                            object's coordinates (y upward, one point a pixel) and writes it as
//                            a binary PPM; prints "annot-draw: pen <pen afterwards> not-all-shown
//                            <flag>"
//   attrib-rows [open]       opens the attribute dialog (as the palette's "Display/Edit Object
//                            Attributes" does), then prints its rows ("row: <number> <kind>
//                            '<value>' [selected]"), its text and the states of its items
//   attrib-select objects|fields <row> [double|quiet]
//                            clicks (or double-clicks) a row of the object list or of the
//                            delete panel's field list; quiet only selects it
//   attrib-fields            prints the INFO field rows ("field: <i> <label> '<value>'
//                            static|editable [focus]") and the delete panel's list
//   info-value <i> <text>    types a value into INFO field row i and ends the edit; prints the
//                            text shown afterwards
//   annot-paint on|off | annot-paint <x y w h>...
//                            reports what the canvas paints ("paint: repaint|link|area|marquee
//                            x y w h", "paint: overlay"), or updates those areas of the canvas
//                            (domain rectangles, y upward) and lets the window paint
//   annot-scroll <x> <y>     asks the canvas to scroll to that origin; prints "origin: x y"
//   annot-band x1 y1 x2 y2   paints the canvas once with a selection band dragged between the
//                            two points
//   annot-save-cover <workspace> <cover>
//                            saves the annotation as the coverage "dir=<workspace>|<cover>|1 point"
//                            (the name checked as Save As checks it): "annot-save-cover: 1" when
//                            the save ran
// Status texts are printed as "status: <text>".
#include <sstream>
#include <string>

void annot_probe_setup();
// Runs a step of the list; false for any other step.
bool annot_probe_step(const std::string &step, std::istringstream &words);
