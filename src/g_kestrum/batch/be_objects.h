#pragma once
// The objects a batch script works on: the current window, algorithm, surface, layer, formula,
// transform and filter of the running job.

struct Algorithm;
struct Surface;
struct Stream;
struct Formula;
struct Transform;
struct Kernel;

struct BeCurrentObjects {
    void *window; // the display side's window (a DestStruct)
    Algorithm *algorithm;
    Surface *surface;
    Stream *layer;
    Formula *formula;
    Transform *transform;
    Kernel *filter;
};

extern BeCurrentObjects be_current;

// The current object of a value kind BE_WINDOW..BE_FILTER, or null.
void *be_current_of(int kind);

// The title of a window (null when it has none); the display side registers the reader.
extern const char *(*be_window_title_hook)(void *window);
const char *be_window_title(void *window);

// The screen size GET SCREEN answers.
extern int be_screen_width;
extern int be_screen_height;
