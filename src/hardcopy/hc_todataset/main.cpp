#include "hc/program.h"
#include "hc_todataset.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_todataset_main(argc, argv, kestrum::hc::program_io(argv));
}
