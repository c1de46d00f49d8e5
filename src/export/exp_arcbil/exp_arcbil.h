#pragma once
// exp_arcbil: a dataset made readable as an ARC/INFO band-interleaved image: its data file
// renamed to end in ".bil" (its header following the new name) and an ARC/INFO ".hdr" beside the
// dataset header. No cell is copied.

namespace kestrum::exp {

int exp_arcbil_main(int argc, char **argv);

// The switches: -1 to go on with the input name in *input, else the status to end with. Shared
// with the fuzz target.
struct ArcBilSwitches {
    bool toc = false;
    bool verbose = false;
    bool debug = false;
    const char *input = nullptr;
};
int exp_arcbil_parse(int argc, char **argv, ArcBilSwitches *out);

} // namespace kestrum::exp
