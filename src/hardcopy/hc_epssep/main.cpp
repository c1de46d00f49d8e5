#include "hc/program.h"
#include "hc_epssep.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_epssep_main(argc, argv, kestrum::hc::program_io(argv));
}
