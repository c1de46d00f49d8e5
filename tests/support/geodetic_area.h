#pragma once
// The latitude/longitude area that the extents tests of the core, the SDK and the display engine
// open their algorithms over, 144.9 to 145.1 east and 37 to 37.1 south, with what they share
// about it: the algorithm's corners, a dynamic link over it, and the corners of their raster
// (144.97 to 145.07 east, 37.02 to 37.07 south) on the AGD66 datum.

#include "proj_tools.h"
#include "test_support.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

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

// The raster's corners as GDAL puts them on its EPSG:4326 twin (100 x 50 cells, written into
// `dir` as geo.pgm and geo.tif); false when gdalinfo gives none.
inline bool gdal_raster_corners(const TempDir &dir, AreaBox *box) {
    write_file(dir.file("geo.pgm"), "P5\n100 50\n255\n" + std::string(5000, '\x7f'));
    checked_command_output("gdal_translate -q -a_srs EPSG:4326 -a_ullr 144.97 -37.02 145.07 "
                           "-37.07 " +
                           shell_quote(dir.file("geo.pgm")) + " " +
                           shell_quote(dir.file("geo.tif")));
    std::istringstream corners(checked_command_output(
        "gdalinfo -json " + shell_quote(dir.file("geo.tif")) +
        " | python3 -c \"import json,sys; c=json.load(sys.stdin)['cornerCoordinates']; "
        "print(*c['upperLeft'], *c['lowerRight'])\""));
    return static_cast<bool>(corners >> box->left >> box->top >> box->right >> box->bottom);
}

// Longitude and latitude, by gdaltransform, of the corners of the UTM zone 55 south raster
// (315000 E 5900000 N to 318000 E 5898500 N): top-left, bottom-right, top-right, bottom-left.
inline std::vector<Point3> utm_raster_lonlat() {
    return run_proj_tool(
        "gdaltransform", "-s_srs EPSG:32755 -t_srs OGC:CRS84 <",
        {{315000, 5900000, 0}, {318000, 5898500, 0}, {318000, 5900000, 0}, {315000, 5898500, 0}});
}

// The box that holds every point.
inline AreaBox box_around(const std::vector<Point3> &points) {
    AreaBox box{points.at(0)[0], points.at(0)[1], points.at(0)[0], points.at(0)[1]};
    for (const Point3 &p : points)
        box = box.join({p[0], p[1], p[0], p[1]});
    return box;
}

} // namespace kestrum_test
