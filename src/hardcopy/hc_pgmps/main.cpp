#include "hc_pgmps.h"

int main(int argc, char **argv) {
    kestrum::hc::Io io;
    io.name = argv[0];
    return kestrum::hc::hc_pgmps_main(argc, argv, io);
}
