#pragma once
// The probe's steps for the annotation editor's object-set services and its palette status:
//   objset-text <x> <y> <points> <line>
//                            adds a text of that point size at x, y (window coordinates) to the
//                            current window's annotation: "objset-text: item <result>"
//   objset-convert <index> vertical|text
//                            switches canvas object <index> to a vertical text or a text:
//                            "objset-convert: <result>", then the object as "text: type <t>
//                            size <size> cells <height in window cells> lines <line>..."
//   objset-undo              prints the undo record: "undo: count <n> capacity <c>"
//   objset-map-item <index>  promotes canvas object <index>: "objset-map-item: <result> type <t>
//                            kind <canvas kind>"
//   objset-motion <palette> <entry> [real]
//                            the pointer moved over the centre of an entry of the palette
//                            window (palette mode|object|change|special|close): the motion
//                            handler called, or with real a pointer move through the window
//                            system
//   objset-post guard <0|1> | objset-post inval <x> <y> <w> <h>
//                            posts the load thread's events from a thread of its own
//   objset-guard             runs the posted events, then prints "guard: <built-by-code guard>"
//   objset-clear             erases the current window's canvas: "objset-clear: done"
#include <sstream>
#include <string>

// Runs a step of the list; false for any other step.
bool objset_probe_step(const std::string &step, std::istringstream &words);
