#pragma once
// The printers and plotters of one-bit data screened with one 4 x 4 ordered-dither matrix:
// hc_escprint2 (a colour printer taking four lines a pass), hc_print5 (a colour printer whose
// three ink heads lie 50 lines apart), hc_pcl (a PCL monochrome printer at 300 dots per inch) and
// hc_plotter (a raster plotter fed with binary records).

#include "hc/stream.h"

#include <cstdint>

namespace kestrum::hc {

int hc_escprint2_main(int argc, char **argv, const Io &io);
int hc_print5_main(int argc, char **argv, const Io &io);
int hc_pcl_main(int argc, char **argv, const Io &io);
int hc_plotter_main(int argc, char **argv, const Io &io);

// The threshold of dot x on line y of the run.
uint8_t ordered_threshold(int64_t x, int64_t y);

} // namespace kestrum::hc
