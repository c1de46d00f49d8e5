// dl_manager (installed also as ksm_linkmgr): renders the PostScript layers of an algorithm for
// one strip of its output image. The processing engine starts it with the image's geometry on
// the command line and one line per layer on standard input; it writes the strip's rows (a
// coverage mask, then the colours) on standard output.
#include "manager.h"

#include <cstdio>

int main(int argc, char **argv) {
    return dlinks::linkmgr::run(argc, argv, stdin, 1);
}
