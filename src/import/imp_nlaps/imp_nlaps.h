#pragma once
// imp_nlaps: a Landsat product in the NLAPS Data Format (a KEY=value; header and band-sequential
// or band-interleaved data), from disk or from tape over one or more volumes, imported into a
// native dataset.

namespace kestrum::imp {

int imp_nlaps_main(int argc, char **argv);

} // namespace kestrum::imp
