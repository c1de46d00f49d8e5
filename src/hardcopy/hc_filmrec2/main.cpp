/*
 * Builds the stream settings from argv and returns the recorder program's status.
 */
#include "hc/program.h"
#include "hc_filmrec2.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_filmrec2_main(argc, argv, kestrum::hc::program_io(argv));
}
