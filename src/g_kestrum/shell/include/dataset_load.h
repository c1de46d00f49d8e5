#pragma once
// Loading a data source into a layer of the current window's algorithm: the chooser that fits
// the layer (raster dataset, map composition, region dataset, ARC/INFO coverage or ARC/PLOT item,
// or the layer's dynamic-link chooser), kept pointed at the current layer, and the load with its
// announcement. GUI thread only.
#include "rovuzu/rovuzu.h"

struct Stream;

void dataset_load_cb(vobject *item);
// Opens the chooser for the layer (null: the current layer), opening a window when none is
// current.
void dataset_chooser_open_for_layer(Stream *layer);
// 1 when the dataset was loaded (or, outside ARC/INFO mode, an empty name left nothing to load),
// else 0.
int apply_dataset_to_current_layer(const char *dataset, void *unused, int arcinfo_mode);
// The header editor's apply function.
int dataset_header_apply_cb(char *dataset);
void dataset_chooser_header_listener(int flag, void *data);
void dataset_chooser_listener(int flag, void *data);
