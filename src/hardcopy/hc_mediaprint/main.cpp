/*
 * Builds the stream settings from argv and returns the printer filter's status.
 */
#include "hc/program.h"
#include "hc_mediaprint.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_mediaprint_main(argc, argv, kestrum::hc::program_io(argv));
}
