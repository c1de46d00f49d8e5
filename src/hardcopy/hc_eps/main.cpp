#include "hc/program.h"
#include "hc_eps.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_eps_main(argc, argv, kestrum::hc::program_io(argv));
}
