#include "hc/program.h"
#include "hc_cmyksep.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_cmyksep_main(argc, argv, kestrum::hc::program_io(argv));
}
