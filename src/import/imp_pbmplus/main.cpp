#include "imp_pbmplus.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_pbmplus_main(argc, argv);
}
