#pragma once
// The latitude/longitude area that the extents tests of the core, the SDK and the display engine
// open their algorithms over, 144.9 to 145.1 east and 37 to 37.1 south, with what they share
// about it: the algorithm's corners, a dynamic link over it, and the corners of their raster
// (144.97 to 145.07 east, 37.02 to 37.07 south) on the AGD66 datum.

#include "test_support.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace kestrum_test {

// Corners in degrees of longitude (left, right) and latitude (top, bottom).
struct AreaBox {
    double left, top, right, bottom;
    AreaBox join(const AreaBox &o) const {
        return {std::min(left, o.left), std::max(top, o.top), std::max(right, o.right),
                std::min(bottom, o.bottom)};
    }
};

// The algorithm's own corners, and those of the link's reply in latitude and longitude.
inline constexpr AreaBox kGeodeticArea{144.9, -37.0, 145.1, -37.1};
inline constexpr AreaBox kAreaReplied{144.95, -37.01, 145.02, -37.09};
inline constexpr const char *kAreaReplyLL =
    "WGS84 GEODETIC LL natural 0 -37.01 144.95 -37.09 145.02";

// The algorithm's corners, in degrees, minutes and seconds for an LL space, in decimal degrees
// for the EN form of a GEODETIC space.
inline std::string geodetic_area_corners(bool ll) {
    return ll ? "\tTopLeftCorner Begin\n\t\tLatitude = -37:0:0\n\t\tLongitude = 144:54:0\n"
                "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tLatitude = -37:6:0\n"
                "\t\tLongitude = 145:6:0\n\tBottomRightCorner End\n"
              : "\tTopLeftCorner Begin\n\t\tEastings = 144.9\n\t\tNorthings = -37\n"
                "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings = 145.1\n"
                "\t\tNorthings = -37.1\n\tBottomRightCorner End\n";
}

// A dynamic link layer: without a reply it takes the algorithm's corners; with one, the
// installation's test link program answers with it (datum, projection, type, units, rotation
// and two corners, latitude first where latitude and longitude).
inline std::string area_link(const std::string &reply = "") {
    std::string text = "\t\tStream Begin\n\t\t\tType = DynamicLink\n"
                       "\t\t\tFileExtent = \"$$CHOOSER=test\"\n";
    if (!reply.empty())
        text += "\t\t\tInitialisationProgram = \"ksmlink_test\"\n\t\t\tDataset = \"reply x " +
                reply + "\"\n";
    return text + "\t\tStream End\n";
}

// The raster's corners on AGD66, by the transformation the datum table names (cct with
// EPSG:15980); false when the tool gives none.
inline bool agd66_raster_corners(AreaBox *box) {
    std::istringstream agd(checked_command_output(
        "printf -- '-37.02 144.97 0 0\\n-37.07 145.07 0 0\\n' | cct -d 9 -I $(projinfo -k "
        "operation EPSG:15980 -o PROJ -q --single-line)"));
    double z = 0;
    return static_cast<bool>(agd >> box->top >> box->left >> z >> z >> box->bottom >> box->right);
}

} // namespace kestrum_test
