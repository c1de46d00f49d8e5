#pragma once
// The program's own clipboard of layers and surfaces, copied from the rows selected in the
// algorithm tree and pasted into the current window's algorithm. One per process, GUI thread.
#include <cstdint>

struct Stream;
struct Surface;

struct LayerClipboard {
    Stream **layers;    // one entry per copied row (null for surface rows)
    Surface **surfaces; // one entry per copied row (null for layer rows)
    int32_t kind;       // 0 layers, 1 surfaces, 2 empty
    int32_t layer_count;
    int32_t surface_count;
};

bool layer_clipboard_copy();
bool layer_clipboard_paste();
void layer_clipboard_clear(LayerClipboard *clipboard);
// The clipboard (null before the first copy).
const LayerClipboard *layer_clipboard();
