#include "geosoft_grid.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_geosoft_main(argc, argv);
}
