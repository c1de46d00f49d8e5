/*
 * Builds the stream settings from argv and returns the dither filter's status.
 */
#include "hc/program.h"
#include "hc_pcldither.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_pcldither_main(argc, argv, kestrum::hc::program_io(argv));
}
