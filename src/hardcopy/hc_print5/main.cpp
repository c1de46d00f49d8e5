#include "hc_pcl.h"

int main(int argc, char **argv) {
    kestrum::hc::Io io;
    io.name = argv[0];
    return kestrum::hc::hc_print5_main(argc, argv, io);
}
