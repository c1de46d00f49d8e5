#pragma once
// exp_arccover: a vector dataset as an ARC/INFO coverage in a workspace, in the version,
// precision and byte order the switches (or, in custom mode, the user's answers) choose.

namespace kestrum::exp {

int exp_arccover_main(int argc, char **argv);

struct ArcCoverSettings {
    bool custom = false;
    bool version7 = false;
    bool double_precision = true;
    bool other_order = false;
    bool toc = false;
    const char *input = nullptr;
    const char *output = nullptr;
};
// The switches and names: -1 to go on, else the status to end with. Shared with the fuzz target.
int exp_arccover_parse(int argc, char **argv, ArcCoverSettings *out);

} // namespace kestrum::exp
