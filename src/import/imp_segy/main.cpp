#include "segy.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_segy_main(argc, argv, false);
}
