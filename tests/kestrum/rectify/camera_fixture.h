#pragma once
// A synthetic frame photograph for the orthorectification tests: a camera of known focal length
// and fiducial marks, a known exterior orientation, a raw DEM of known heights, and control
// points projected through the collinearity equations written out here independently.

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "rectify_test_util.h"
#include "test_support.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace camera_test {

constexpr double kFocal = 152.4; // mm
constexpr int kImageSide = 2300; // cells of the scanned photo
constexpr double kScan = 0.1;    // mm per cell
constexpr double kOmega = 0.02, kPhi = -0.015, kKappa = 0.3;
constexpr double kX0 = 500250.0, kY0 = 5000180.0, kZ0 = 1650.0;
// DEM: 400 x 400 cells of 10 m, top-left corner at (498300, 5002200).
constexpr int kDemSide = 400;
constexpr double kDemCell = 10.0, kDemLeft = 498300.0, kDemTop = 5002200.0;

inline double dem_height(int column, int line) {
    return 120.0 + 25.0 * std::sin(column / 23.0) + 15.0 * std::cos(line / 31.0) + 0.05 * column;
}

// Height of the DEM cell holding a ground position.
inline double ground_height(double x, double y) {
    return dem_height(static_cast<int>((x - kDemLeft) / kDemCell),
                      static_cast<int>((kDemTop - y) / kDemCell));
}

// The scanned cell of a photo position: the scan is turned by a small angle and offset.
inline void photo_to_cell(double px, double py, double *cx, double *cy) {
    const double a = 0.004;
    const double u = std::cos(a) * px - std::sin(a) * py, v = std::sin(a) * px + std::cos(a) * py;
    *cx = 1150.0 + u / kScan + 3.25;
    *cy = 1150.0 - v / kScan - 1.5;
}

// Ground to photo by the collinearity equations.
inline void project(double X, double Y, double Z, double *px, double *py) {
    const double so = std::sin(kOmega), co = std::cos(kOmega), sp = std::sin(kPhi),
                 cp = std::cos(kPhi), sk = std::sin(kKappa), ck = std::cos(kKappa);
    const double m[9] = {cp * ck,
                         co * sk + so * sp * ck,
                         so * sk - co * sp * ck,
                         -cp * sk,
                         co * ck - so * sp * sk,
                         so * ck + co * sp * sk,
                         sp,
                         -so * cp,
                         co * cp};
    const double d[3] = {X - kX0, Y - kY0, Z - kZ0};
    const double U = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
    const double V = m[3] * d[0] + m[4] * d[1] + m[5] * d[2];
    const double W = m[6] * d[0] + m[7] * d[1] + m[8] * d[2];
    *px = -kFocal * U / W;
    *py = -kFocal * V / W;
}

inline void ground_to_cell(double X, double Y, double Z, double *cx, double *cy) {
    double px, py;
    project(X, Y, Z, &px, &py);
    photo_to_cell(px, py, cx, cy);
}

// Writes the DEM (header and raw little-endian 32-bit reals) into dir; returns the header path.
inline std::string write_dem(const std::string &dir) {
    const std::string path = dir + "/dem.kss";
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, path.c_str(), kDemSide, kDemSide, 1, CellType_IEEE4ByteReal);
    rectify_test::set_space(&h->coordspace, "WGS84", "NUTM33", CoordSys_EN);
    h->ByteOrder = ByteOrder_LSBFirst;
    h->rasterinfo.cellinfo.Xdimension = kDemCell;
    h->rasterinfo.cellinfo.Ydimension = kDemCell;
    h->rasterinfo.RegistrationCoord = {kDemLeft, kDemTop, 0};
    h->rasterinfo.null_value_set = 1;
    h->rasterinfo.NullCellValue = -9999;
    ep_dshdr(h, path.c_str());
    std::vector<float> cells;
    for (int line = 0; line < kDemSide; ++line)
        for (int column = 0; column < kDemSide; ++column)
            cells.push_back(static_cast<float>(dem_height(column, line)));
    FILE *f = std::fopen(h->DataFile, "wb");
    std::fwrite(cells.data(), sizeof(float), cells.size(), f);
    std::fclose(f);
    ef_dshdr(h);
    return path;
}

// The photo's header: camera with four corner fiducial marks, and a warp control of type
// Ortho over the DEM with control points spread over the photo.
inline DatasetHeader *photo_header(const std::string &dem_path) {
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, "/nowhere/photo.kss", kImageSide, kImageSide, 1,
                    CellType_Unsigned8BitInteger);
    rectify_test::set_space(&h->coordspace, "RAW", "RAW", CoordSys_RAW);
    h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = 1.0;
    ea_sensorinfo(&h->rasterinfo.sensor_info);
    SensorInfo *s = h->rasterinfo.sensor_info;
    s->FocalLength = kFocal;
    df_fiducialinfo(&s->fiducial_info);
    const double marks[4][2] = {{-106, 106}, {106, 106}, {-106, -106}, {106, -106}};
    for (int k = 0; k < 4; ++k) {
        FiducialPoint *p = s->fiducial_info->points[k];
        p->IsOn = 1;
        p->OffsetX = marks[k][0];
        p->OffsetY = marks[k][1];
        photo_to_cell(marks[k][0], marks[k][1], &p->CellX, &p->CellY);
    }
    ea_warp_control(&h->rasterinfo.warp_control);
    WarpControl *w = h->rasterinfo.warp_control;
    rectify_test::set_space(&w->CoordinateSpace, "WGS84", "NUTM33", CoordSys_EN);
    w->WarpType = Warp_Ortho;
    w->WarpOrder = 1;
    safe_free(w->DemFile);
    w->DemFile = strsave(dem_path.c_str());
    w->DemBandNr = 1;
    w->DemMeterFactor = 1.0;
    std::vector<rectify_test::Gcp> gcps;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            const double X = kX0 - 900 + i * 600 + 37 * j, Y = kY0 - 800 + j * 800 - 21 * i;
            const double Z = ground_height(X, Y);
            double cx, cy;
            ground_to_cell(X, Y, Z, &cx, &cy);
            gcps.push_back({cx, cy, X, Y, Z});
        }
    rectify_test::set_points(w, gcps);
    return h;
}

} // namespace camera_test
