#pragma once
// The corners of the latitude/longitude algorithms that the extents tests open, 144.9 to 145.1
// east and 37 to 37.1 south: in degrees, minutes and seconds for an LL space, in decimal degrees
// for the EN form of a GEODETIC space.

#include <string>

namespace kestrum_test {

inline std::string geodetic_area_corners(bool ll) {
    return ll ? "\tTopLeftCorner Begin\n\t\tLatitude = -37:0:0\n\t\tLongitude = 144:54:0\n"
                "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tLatitude = -37:6:0\n"
                "\t\tLongitude = 145:6:0\n\tBottomRightCorner End\n"
              : "\tTopLeftCorner Begin\n\t\tEastings = 144.9\n\t\tNorthings = -37\n"
                "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings = 145.1\n"
                "\t\tNorthings = -37.1\n\tBottomRightCorner End\n";
}

} // namespace kestrum_test
