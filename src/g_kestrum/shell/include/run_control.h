#pragma once
// Run control: re-running and stopping the current window's processing, the switch that says
// whether the engine may compile user code, and preparing an algorithm for a run to a file.
#include "rovuzu/rovuzu.h"

struct Algorithm;

void refresh_cb(vobject *item);
void stop_cb(vobject *item);
void processing_init();
int dynamic_compilation_flag();
void set_dynamic_compilation_flag(int on);
void alg_setup_for_output(Algorithm *algorithm, double dpi_across, double dpi_down);
void alg_setup_for_output_default(Algorithm *algorithm);
