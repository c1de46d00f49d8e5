#include "dxf_drawing.h"

int main(int argc, char **argv) {
    return ksmps_dxf_main(argc, argv);
}
