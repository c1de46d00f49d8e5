#include "imp_nlaps.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_nlaps_main(argc, argv);
}
