#pragma once
// The link runner: the display engine's child that draws an image window's PostScript layers.
// Batches of link descriptions arrive on its input; each batch is drawn by the interpreter into
// the window's shared bitmap (running the links, drawing vector layers itself, or replaying a
// layer's cached PostScript) and answered with "LINK_END".

#include <cstdio>

namespace dlinks::runner {

// The whole program: words from `in`, answers to `out`; the exit status.
int run(int argc, char **argv, FILE *in, FILE *out);

} // namespace dlinks::runner
