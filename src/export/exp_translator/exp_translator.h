#pragma once
// exp_translator: saves a dataset or an algorithm in another format, through the raster
// translators, the system's own dataset format, or the compressor for the wavelet format.

namespace kestrum::exp {

// The program: 0 after a finished save, 1 after any failure.
int exp_translator_main(int argc, char **argv);

} // namespace kestrum::exp
