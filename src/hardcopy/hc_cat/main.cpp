#include "hc/program.h"
#include "hc_cat.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_cat_main(argc, argv, kestrum::hc::program_io(argv));
}
