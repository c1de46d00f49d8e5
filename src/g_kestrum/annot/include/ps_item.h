#pragma once
// Map-composition items drawn by the PostScript interpreter: one interpreter per image canvas,
// kept while the canvas's geometry stays the same, runs each item's PostScript from a private
// file and composites what it paints into the window's picture. GUI thread only.
#include "kestrum/postscript/gs_control.h"

#include <string>

struct CanvasStruct;
struct Algorithm;
struct Stream;
struct VectorObject;

// Draws the objects (an item's vector objects) into the canvas; 0, or the code of the library
// error state (its text tells why). Nothing happens unless all four are given.
int ps_item_render(CanvasStruct *canvas, Algorithm *algorithm, Stream *layer,
                   VectorObject *objects);
// Stops the canvas's interpreter (a kill request) when one runs; always 0.
int ps_item_kill_gs(CanvasStruct *canvas);
// Waits up to `seconds` for the interpreter to report the end of rendering; 0, or an error code.
int ps_item_wait_gs(KsmGsInfo *info, int seconds);
// 0 while the interpreter runs or when it ended acceptably, else an error code.
int ps_item_check_gs(KsmGsInfo *info);

// The canvas's interpreter record (null before its first item), for the test probe.
const KsmGsInfo *ps_item_info(const CanvasStruct *canvas);
// The name a file is given to in "(name) run": a PostScript string's contents.
std::string ps_item_string(const std::string &text);
