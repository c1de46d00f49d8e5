#pragma once
// Loading and running algorithms from scripts, matching histograms and fitting a page to the
// printer. Every function takes over its operands.

#include "be_values.h"

// LOAD ALGORITHM file: the algorithm read (a default one, with $ERROR set, when it cannot be).
BeValue *be_load_algorithm(BeValue *file);
// LOAD [layer] FORMULA file, LOAD FILTER file: read under the installation's formula and kernel
// directories; a file that cannot be read reports and leaves a default in its place.
BeValue *be_load_formula(BeValue *layer, BeValue *file);
BeValue *be_load_filter(BeValue *file);
// SAVE algorithm AS VIRTUAL DATASET file; SAVE filter or formula file; SAVE layer FORMULA file.
void be_save_virtual(BeValue *algorithm, BeValue *file);
void be_save_object(BeValue *object, BeValue *file);
void be_save_layer_formula(BeValue *layer, BeValue *file);
// GO BACKGROUND window: the current window starts drawing; the script does not wait.
void be_go_background(BeValue *window);
// GO object [width height] [MATCH].
void be_go(BeValue *object, BeValue *width, BeValue *height, bool match);
// MATCH TRANSFORM [TO layer] (null: the current layer).
void be_match_transform(BeValue *layer, bool given);

struct Algorithm;
// Reads an algorithm file as the program opens one (on the GUI thread): 0 or the library's
// error; null: the core library's reader.
extern int (*be_load_algorithm_hook)(Algorithm **slot, const char *path);

// The drawing marker of GO on a window: the GUI side marks the window whose drawing it starts and
// clears the mark when that window's drawing is done or the window closes.
void be_drawing_mark(void *window);
void be_drawing_done(void *window);
