#include "region_link.h"

int main(int argc, char **argv) {
    return dl_region_main(argc, argv);
}
