#include "imp_pcidsk.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_pcidsk_main(argc, argv);
}
