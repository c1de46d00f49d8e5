#include "noaa.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_noaa_main(argc, argv);
}
