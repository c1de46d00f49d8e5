#pragma once
// Preparing an algorithm for a run to a file rather than to an image window (Save As Dataset, the
// batch engine's outputs, printing), and the switch that says whether the engine may compile user
// code in such runs.

struct Algorithm;

int dynamic_compilation_flag();
void set_dynamic_compilation_flag(int on);
void alg_setup_for_output(Algorithm *algorithm, double dpi_across, double dpi_down);
void alg_setup_for_output_default(Algorithm *algorithm);
