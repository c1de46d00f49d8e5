// dl_init16: answers a layer's set-up with the given datum and projection (a raw space reported
// as AGD66 / TMAMG54) as easting/northing in metres, rotation 0, the given corners and
// resolution, multi-extent.
#include "dlinks/dlink_common.h"

int main(int argc, char **argv) {
    return dlinks::answer_en_metres(argc, argv, "dl_init16", false);
}
