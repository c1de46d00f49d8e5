#include "hc/program.h"
#include "hc_pclsep.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_pclsep_main(argc, argv, kestrum::hc::program_io(argv));
}
