#include "mbrian_header.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_mbrian_main(argc, argv);
}
