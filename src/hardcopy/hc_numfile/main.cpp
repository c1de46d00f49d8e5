/*
 * Builds the stream settings from argv and returns the copy's status.
 */
#include "hc/program.h"
#include "hc_numfile.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_numfile_main(argc, argv, kestrum::hc::program_io(argv));
}
