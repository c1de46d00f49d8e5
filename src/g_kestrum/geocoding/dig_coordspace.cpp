// The digitizer's coordinate space, asked by the geocoding wizard: no session is set up.
#include "geocodetool.h"

CoordSpace *dig_get_coordspace() {
    return nullptr;
}
