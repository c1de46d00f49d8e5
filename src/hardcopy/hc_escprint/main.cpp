/*
 * Hands the command line and stream settings to the printer filter and returns its status.
 */
#include "hc/program.h"
#include "hc_escprint.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_escprint_main(argc, argv, kestrum::hc::program_io(argv));
}
