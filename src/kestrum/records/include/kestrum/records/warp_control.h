#pragma once
// Rectification control inside a raster header: the warp control (block WarpControl) with its
// ground control points, corrections and given exterior orientation, the camera (block
// SensorInfo) with its fiducial marks, and the ellipsoid record (block Ellipsoid).
// In these records an unset double holds KSS_UNSET_DOUBLE, which is never written.

#include "kestrum/records/coordspace.h"
#include "kestrum/records/extents.h"

#include <cfloat>
#include <cstdint>

struct KssMember;

extern "C" {

constexpr double KSS_UNSET_DOUBLE = DBL_MAX;

// One ground control point.
struct ControlPoint {
    double CellX; // image column
    double CellY; // image line
    double ToX;   // easting, or longitude in radians
    double ToY;   // northing, or latitude in radians
    double ToZ;   // height
    char *Point;  // label, owned
    uint8_t On;   // takes part in the fit
    uint8_t Locked;
};

enum WarpTypeCode : int32_t {
    Warp_Polynomial = 1,
    Warp_Triangulated = 2,
    Warp_Rotation = 3,
    Warp_Map = 4,
    Warp_Ortho = 5,
    Warp_OrthoAdvanced = 6,
    Warp_KnownPointRegistration = 7,
};
enum WarpSamplingCode : int32_t { Sampling_Nearest = 1, Sampling_Bilinear = 2, Sampling_Cubic = 3 };
enum ExtentsUsedCode : int32_t { Extents_Maximum = 0, Extents_Optimum = 1, Extents_Custom = 2 };

struct Correction {
    uint8_t RadialLens;
    uint8_t PolyLens;
    uint8_t Atmospheric;
    uint8_t EarthCurvature;
};

struct GivenOrthoInfo {
    double AttitudeOmega;
    double AttitudePhi;
    double AttitudeKappa;
    double ExposureCenterX;
    double ExposureCenterY;
    double ExposureCenterZ;
    double SCALE;
    CoordSpace CoordinateSpace;
};

// State the exterior-orientation solver keeps between runs; never in the text form.
struct OrthoSolverArea {
    int32_t valid;
    double values[16];
};

struct WarpControl {
    CoordSpace CoordinateSpace; // target space of the control points
    int32_t NrControlPoints;
    ControlPoint *ControlPoints; // owned
    double WarpPolynomialLinear[6];
    double WarpPolynomialQuadratic[12];
    double WarpPolynomialCubic[20];
    double *coefficients[3]; // the three groups above, of this record
    int32_t WarpOrder;
    int32_t WarpType;     // WarpTypeCode, 0 when unset
    int32_t WarpSampling; // WarpSamplingCode, 0 when unset
    uint8_t ChooseGcpsFromDigitizer;
    uint8_t ChooseGcpsFromImage;
    char *GcpsChosenFrom;
    char *OutputFile;
    int32_t ExtentsUsed; // ExtentsUsedCode
    Extents extents;     // output area
    uint8_t OutputHasNullCells;
    double OutputNullCellValue;
    double OutputCellSizeX; // 0 when not set
    double OutputCellSizeY;
    char *DemFile;
    int32_t DemBandNr;
    uint8_t UseAverageHeight;
    double AverageHeight;
    double DemMeterFactor;
    Correction correction;
    OrthoSolverArea solver_area;
    GivenOrthoInfo calculated_orientation; // written by the solver only
    GivenOrthoInfo given_orientation;      // block GivenOrthoInfo
    MapToMapInfo *map_to_map_info;         // owned, or null
    double Rotation;
    uint8_t DoBackGround;
};

struct FiducialPoint {
    uint8_t IsOn;
    uint8_t IsLocked;
    double CellX;
    double CellY;
    double OffsetX;
    double OffsetY;
};

enum { KSS_FIDUCIAL_SLOTS = 8 };

struct FiducialInfo {
    double PrinciplePointOffsetX;
    double PrinciplePointOffsetY;
    // TopLeft, TopRight, BottomLeft, BottomRight, MiddleLeft, MiddleRight, MiddleTop, MiddleBottom
    FiducialPoint *points[KSS_FIDUCIAL_SLOTS];
    // Computed by orthorectification; never read, written or copied.
    int32_t transforms_current;
    double image_to_cell[6];
    double cell_to_image[6];
};

enum SensorTypeCode : int32_t {
    Sensor_LineArray = 0,
    Sensor_MetricCamera = 1,
    Sensor_NonMetricCamera = 2
};
enum PlatformTypeCode : int32_t {
    Platform_Terrestrial = 0,
    Platform_Aerial = 1,
    Platform_Satellite = 2
};

struct SensorInfo {
    char *CameraManufacturer;
    char *CameraModel;
    char *LensSerialNr;
    int64_t CalibrationDate;     // seconds since 1970-01-01 GMT
    int32_t SensorType;          // SensorTypeCode
    int32_t PlatformType;        // PlatformTypeCode
    FiducialInfo *fiducial_info; // owned, or null
    double FocalLength;
    double PrinciplePointX;
    double PrinciplePointY;
    double reserved; // not in the text form
};

struct Ellipsoid {
    int32_t EllipsoidType;
    double EquatorialRadius; // metres
    double EccentricitySquared;
};

// Element lines of a ControlPoints list, then the closing "}". The map coordinates are written
// by the space's coordinate type: EN to 4 decimals, RAW to 6, LL in degrees to 9.
void ep_control_points(const ControlPoint *points, int count, const CoordSpace *space);

int ea_warp_control(WarpControl **warp);
int ef_warp_control(WarpControl *warp);
int eg_warp_control(WarpControl **warp, const char *path);
int eg_warp_control_noalloc(WarpControl *warp, const char *path);
int ep_warp_control(WarpControl *warp, const char *path);
int ep_warp_control_spec(WarpControl *warp, const char *path);
int cp_warp_control(WarpControl **out, const WarpControl *source);

int ea_correction(Correction **correction);
int ep_correction(Correction *correction, const char *path);

int ea_orthoinfo(GivenOrthoInfo **ortho);
int ef_orthoinfo(GivenOrthoInfo *ortho);
int eg_orthoinfo_spec(GivenOrthoInfo **ortho, const char *path);
int eg_orthoinfo_spec_noalloc(GivenOrthoInfo *ortho, const char *path);
int ep_orthoinfo_spec(GivenOrthoInfo *ortho, const char *path);
int cp_orthoinfo_noalloc(GivenOrthoInfo *destination, const GivenOrthoInfo *source);

int ea_fiducialinfo(FiducialInfo **info);
int ef_fiducialinfo(FiducialInfo *info);
int ef_fiducialinfo_contents(FiducialInfo *info);
int eg_fiducialinfo_spec(FiducialInfo **info, const char *path);
int eg_fiducialinfo_spec_noalloc(FiducialInfo *info, const char *path);
int ep_fiducialinfo_spec(FiducialInfo *info, const char *path);
int df_fiducialinfo(FiducialInfo **info);
int cp_fiducialinfo(FiducialInfo **out, const FiducialInfo *source);
int cp_fiducialinfo_noalloc(FiducialInfo *destination, const FiducialInfo *source);
// As cp_fiducialinfo_noalloc, but only the offsets of points the destination already has.
int cp_fiducialinfo_update(FiducialInfo *destination, const FiducialInfo *source);

int ea_fiducialpoint(FiducialPoint **point);
int ef_fiducialpoint(FiducialPoint *point);
int eg_fiducialpoint(FiducialPoint **point, const char *path);
int eg_fiducialpoint_spec(FiducialPoint **point, const char *path);
int eg_fiducialpoint_spec_noalloc(FiducialPoint *point, const char *path);
int ep_fiducialpoint_type_spec(FiducialPoint *point, const char *block, const char *path);
int df_fiducialpoint(FiducialPoint **point);
int cp_fiducialpoint(FiducialPoint **out, const FiducialPoint *source);
int cp_fiducialpoint_noalloc(FiducialPoint *destination, const FiducialPoint *source);
int cp_fiducialpoint_update(FiducialPoint *destination, const FiducialPoint *source);

int ea_sensorinfo(SensorInfo **sensor);
int ef_sensorinfo(SensorInfo *sensor);
int ef_sensorinfo_contents(SensorInfo *sensor);
int eg_sensorinfo(SensorInfo **sensor, const char *path);
int eg_sensorinfo_noalloc(SensorInfo *sensor, const char *path);
int ep_sensorinfo(SensorInfo *sensor, const char *path);
int df_metric_camera_sensorinfo(SensorInfo **sensor);
int cp_sensorinfo(SensorInfo **out, const SensorInfo *source);
int cp_sensorinfo_noalloc(SensorInfo *destination, const SensorInfo *source);
int cp_sensorinfo_update(SensorInfo *destination, const SensorInfo *source);

int ea_ellipsoid(Ellipsoid **ellipsoid);
int ee_ellipsoid(KssMember **table);
int ef_ellipsoid(Ellipsoid *ellipsoid);
int eg_ellipsoid(Ellipsoid **ellipsoid, const char *path);
int eg_ellipsoid_noalloc(Ellipsoid *ellipsoid, const char *path);
int ep_ellipsoid(Ellipsoid *ellipsoid, const char *path);
int ep_ellipsoid_spec(Ellipsoid *ellipsoid, const char *path, const char *block);
int cp_ellipsoid(Ellipsoid **out, const Ellipsoid *source);
int cp_ellipsoid_noalloc(Ellipsoid *destination, const Ellipsoid *source);
// Fills radius and eccentricity of the named types 2 to 11; other types change nothing.
int load_ellipsoid(int32_t type, Ellipsoid *ellipsoid);

} // extern "C"

namespace kestrum::records {

// Frees the warp control's points and their labels; the record is left without points.
void free_control_points(WarpControl *warp);

} // namespace kestrum::records
