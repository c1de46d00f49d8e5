#pragma once
// exp_ascii: the values of a window as text, ten to a line.

namespace kestrum::exp {

int exp_ascii_main(int argc, char **argv);

} // namespace kestrum::exp
