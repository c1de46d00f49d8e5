// dl_runner: draws an image window's PostScript layers for the display engine.
#include "kestrum/platform/console.h"
#include "runner.h"

int main(int argc, char **argv) {
    progname = "dl_runner";
    return dlinks::runner::run(argc, argv, stdin, stdout);
}
