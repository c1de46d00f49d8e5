#include "hc/program.h"
#include "hc_pcl.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_plotter_main(argc, argv, kestrum::hc::program_io(argv));
}
