#pragma once
// Run control: re-running and stopping the current window's processing, the switch that says
// whether the engine may compile user code, and preparing an algorithm for a run to a file.
#include "output_setup.h"

#include "rovuzu/rovuzu.h"

void refresh_cb(vobject *item);
void stop_cb(vobject *item);
void processing_init();
