#include "hc/program.h"
#include "hc_control.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_control_main(argc, argv, kestrum::hc::program_io(argv));
}
