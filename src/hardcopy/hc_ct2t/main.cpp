#include "hc/program.h"
#include "hc_ct2t.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_ct2t_main(argc, argv, kestrum::hc::program_io(argv));
}
