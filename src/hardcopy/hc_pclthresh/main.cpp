#include "hc/program.h"
#include "hc_pclthresh.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_pclthresh_main(argc, argv, kestrum::hc::program_io(argv));
}
