#include "hc/program.h"
#include "hc_dyesub.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_dyesub_main(argc, argv, kestrum::hc::program_io(argv));
}
