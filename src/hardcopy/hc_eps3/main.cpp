#include "hc/program.h"
#include "hc_eps3.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_eps3_main(argc, argv, kestrum::hc::program_io(argv));
}
