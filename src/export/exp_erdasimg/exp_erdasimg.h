#pragma once
// exp_erdasimg: a window of a dataset, or of an algorithm, as an IMAGINE (.img) file.

namespace kestrum::exp {

// The program: its exit status.
int exp_erdasimg_main(int argc, char **argv);

} // namespace kestrum::exp
