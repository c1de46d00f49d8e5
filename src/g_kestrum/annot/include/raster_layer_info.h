#pragma once
// The raster layer of the current image window, as programs started from user menus learn it
// through KSM_RASTER_LAYER_INFO ("<dataset>|<band>").
#include <string>

struct DestStruct;
struct Stream;

// A layer that is on, not a dynamic link, and reads a dataset.
bool layer_is_raster_source(const Stream *layer);
// The window's current layer when it is a raster source, else the first one of its algorithm;
// its dataset (as the layer stores it) and band (1 without a formula argument naming one).
bool raster_layer_of_window(const DestStruct *window, const char **dataset, int *band);
// The value for the window (the caller frees it), or null when it has no raster layer.
char *raster_layer_info_text(const DestStruct *window);
// Stages the variable for the next program a user menu starts, or drops it when the window has
// no raster layer; clearing drops it. The main program's own environment never holds it.
void set_raster_layer_info_env(const DestStruct *window);
void clear_raster_layer_info_env();
// The staged assignment "KSM_RASTER_LAYER_INFO=<value>", or empty when none is staged.
std::string raster_layer_info_entry();
