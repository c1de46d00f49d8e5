#include "s600.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_s600_main(argc, argv);
}
