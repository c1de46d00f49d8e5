#pragma once
// Smaller records of dataset headers and legend rules: clip limits (ClipInfo), tape import files
// (CctConfigInfo), Fourier-transform datasets (FFTInfo), font entries (FontNode), radar images
// (RadarInfo), the vector part of a header (VectorInfo), user parameters of legend rules
// (UserParameter) with their allowed values and generation lists, and the projection and datum
// name lists offered by the geodetic tables.

#include "kestrum/records/coordspace.h"
#include "kestrum/records/extents.h"
#include "kestrum/records/header_basics.h"
#include "kestrum/records/rasterinfo.h"

#include <cstdint>

struct KssMember;
struct DlinkParam;

extern "C" {

struct ClipInfo {
    double ClipMin;
    double ClipMax;
};

enum CctFormat : int32_t { Cct_general = 0, Cct_vez1 = 1, Cct_spot = 2, Cct_amira = 3 };

struct CctConfigInfo {
    int32_t Format; // CctFormat
    char *VolumeDirectoryFile;
    char *LeaderFile;
    char *ImageFileOne;
    char *ImageFileTwo;
    char *ImageFileThree;
    char *ImageFileFour;
    char *TrailerFile;
};

// Present in a dataset header when FrequencyLevel > 0.
struct FFTInfo {
    int32_t FrequencyLevel;
    int32_t ForwardTransform; // Unknown 0, FFT 1
    int32_t SpectrumAmount;   // Full 0, Half 1
    char *SpatialDataset;
    int32_t PadCellX;
    int32_t PadCellY;
    CoordSpace coordspace;
    RasterInfo rasterinfo; // in the coordinate space above
};

struct FontNode {
    int16_t ID;
    char *Name; // native separators in memory, "/" in the file
};

struct RadarInfo {
    int32_t present;            // a record whose flag is 0 is not written
    int32_t ImageType;          // Unknown 0, SlantRange 1, GroundRange 2
    int32_t SensorPlatformType; // Unknown 0, Aircraft 1, Spacecraft 2
    double RangeDirection;      // radians
    double RangeCellSize;
    double AzimuthCellSize;
    int32_t NumberOfLooks;
    double LookAngle; // radians
    double AltitudeAboveTerrain;
    double NearRangeDistance;
    double FarRangeDistance;
};

enum VectorInfoType : int32_t {
    VecType_NONE = 0,
    VecType_UNKNOWN = 1,
    VecType_KSS = 2,
    VecType_KSVEC = 3
};
enum VectorFileFormat : int32_t { VecFormat_NONE = 0, VecFormat_ASCII = 1, VecFormat_BINARY = 2 };

struct VectorInfo {
    int32_t Type;       // VectorInfoType
    int32_t FileFormat; // VectorFileFormat
    Extents extents;
};

enum UserParamType : int32_t {
    UserParam_None = 0,
    UserParam_YesNo = 1,
    UserParam_String = 2,
    UserParam_Number = 3,
    UserParam_List = 4,
    UserParam_Color = 5,
    UserParam_Font = 6,
    UserParam_Algorithm = 7,
    UserParam_DynamicLink = 8,
};

struct UserParameter {
    char *Name;   // native separators in memory, "/" in the file
    int32_t Type; // UserParamType
    int32_t allowed_count;
    char **allowed;
    char *Default; // the value as text
    double value;  // Default read as a number
    DlinkParam *dlink;
};

int ea_clipinfo(ClipInfo **clip);
int ef_clipinfo(ClipInfo *clip);
int eg_clipinfo(ClipInfo **clip, const char *path);
int eg_clipinfo_noalloc(ClipInfo *clip, const char *path);
int ep_clipinfo(ClipInfo *clip, const char *path);

int ea_cctconfiginfo(CctConfigInfo **cct);
int ef_cctconfiginfo(CctConfigInfo *cct);
int eg_cctconfiginfo(CctConfigInfo **cct, const char *path);
int eg_cctconfiginfo_noalloc(CctConfigInfo *cct, const char *path);
int ep_cctconfiginfo(CctConfigInfo *cct, const char *path);

int ea_fftinfo(FFTInfo **fft);
int ee_fftinfo(KssMember **table);
int ef_fftinfo(FFTInfo *fft);
int ef_fftinfo_contents(FFTInfo *fft);
// cellinfo receives the coordinate space's older CellInfo, as eg_coordspace_noalloc_special.
int eg_fftinfo_spec(FFTInfo **fft, const char *path, CellInfo **cellinfo);
int eg_fftinfo_spec_noalloc(FFTInfo *fft, const char *path, CellInfo **cellinfo);
int ep_fftinfo_spec(FFTInfo *fft, const char *path);
// An FFTInfo block with no members.
int ep_fftinfo_vds(FFTInfo *fft, const char *path);
int cp_fftinfo_noalloc(FFTInfo *destination, const FFTInfo *source);

int ea_fontnode(FontNode **font);
int ee_fontnode(KssMember **table);
int ef_fontnode(FontNode *font);
int eg_fontnode(FontNode **font, const char *path);
int eg_fontnode_noalloc(FontNode *font, const char *path);
int ep_fontnode(FontNode *font, const char *path);

int ea_radarinfo(RadarInfo **radar);
int ee_radarinfo(KssMember **table);
int ef_radarinfo(RadarInfo *radar);
int eg_radarinfo(RadarInfo **radar, const char *path);
int eg_radarinfo_noalloc(RadarInfo *radar, const char *path);
int ep_radarinfo(RadarInfo *radar, const char *path);
// A RadarInfo block with no members, whatever the present flag.
int ep_radarinfo_vds(RadarInfo *radar, const char *path);
int cp_radarinfo_noalloc(RadarInfo *destination, const RadarInfo *source);

int ea_vectorinfo(VectorInfo **vector);
int ee_vectorinfo(KssMember **table);
int ef_vectorinfo(VectorInfo *vector);
int ef_vectorinfo_contents(VectorInfo *vector);
int eg_vectorinfo_spec(VectorInfo **vector, const char *path, const CoordSpace *space);
int eg_vectorinfo_spec_noalloc(VectorInfo *vector, const char *path, const CoordSpace *space);
int ep_vectorinfo_spec(VectorInfo *vector, const char *path, const CoordSpace *space);
int cp_vectorinfo_noalloc(VectorInfo *destination, const VectorInfo *source);

int ea_userparam(UserParameter **param);
// Frees each of the count parameters' contents, then the array.
int ef_userparams(UserParameter *params, int32_t count);
int eg_userparam(UserParameter **param, const char *path);
int eg_userparam_noalloc(UserParameter *param, const char *path);
int ep_userparam(UserParameter *param, const char *path);
int cp_userparam_noalloc(UserParameter *destination, const UserParameter *source);

// Allowed values of a user parameter: an owned array of strings with a separate count.
int ea_allowed(char ***values);
int eg_allowed_spec(char ***values, const char *path, int32_t *count);
int ep_allowed_spec(char **values, const char *path, int32_t count);
int ef_allowed(char **values, int32_t count);

// Generate list of a legend rule: an owned array of item types with a separate count.
int ea_generate(int32_t **types);
int eg_generate_spec(int32_t **types, const char *path, int32_t *count);
int ep_generate_spec(int32_t *types, const char *path, int32_t count);
int ef_generate(int32_t *types);

} // extern "C"
