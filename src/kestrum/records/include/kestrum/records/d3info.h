#pragma once
// The 3-D view settings of an algorithm (block ThreeDInfo).

#include <cstdint>

extern "C" {

enum D3DrawMode : int32_t {
    DrawMode_Unknown = 0,
    DrawMode_Fallback = 1,
    DrawMode_Point = 2,
    DrawMode_WireframeHV = 3,
    DrawMode_WireframeH = 4,
    DrawMode_WireframeV = 5,
    DrawMode_Flatshade = 6,
    DrawMode_Colorfill = 7,
    DrawMode_Textured = 8,
    DrawMode_Auto = 9
};

enum D3DegenMode : int32_t {
    DegenMode_NoFallback = 0,
    DegenMode_Unknown = 1,
    DegenMode_PointFallback = 2,
    DegenMode_WireframeHVFallback = 3,
    DegenMode_WireframeHFallback = 4,
    DegenMode_WireframeVFallback = 5
};

// DrawMode 0 marks settings that were never filled. Matrices are 16 values in file order.
struct ThreeDInfo {
    int32_t DrawMode;  // D3DrawMode
    int32_t DegenMode; // D3DegenMode
    double WirePercentage;
    double WindowAspectRatio;
    double ViewMatrix[16];
    double ModelMatrix[16];
    double HeadMatrix[16];
    uint8_t AllLightsOff;
    uint8_t LineAntiAlias;
    uint8_t DisplayAxes;
    uint8_t DisplayBBox;
    uint8_t ScreenAxesRotn;
    double PointSize;
    double LineWidth;
    double ZScale;
    uint8_t FlyThruMode;
    uint8_t AutoPilot;
    uint8_t MoveForward;
    double Velocity;
    double TurnRate;
    double EyeXYZ[3]; // NaN when unset
    double Left, Right, Bottom, Top, Near, Far;
    double FlyNear, FlyFar, FlyFOV;
    uint8_t Fog;
    double FogDensity;
    double FogColor[4];
    double MaterialAmbient[4];
    double MaterialDiffuse[4];
    double MaterialSpecular[4];
    double MaterialShininess; // 0 to 128
    // Working values of the 3-D view, not in the text form; copied with the record.
    int32_t LargestGridWidth;
    int32_t LargestTilesAcross;
    int32_t LargestGridHeight;
    int32_t LargestTilesDown;
};

int ea_d3info(ThreeDInfo **info);
int ef_d3info(ThreeDInfo *info);
int eg_d3info(ThreeDInfo **info, const char *path);
// Marks EyeXYZ unset (NaN), then reads into the caller's record.
int eg_d3info_noalloc(ThreeDInfo *info, const char *path);
int ep_d3info(ThreeDInfo *info, const char *path);
int cp_d3info(ThreeDInfo **out, const ThreeDInfo *source);
int cp_d3info_noalloc(ThreeDInfo *destination, const ThreeDInfo *source);

} // extern "C"
