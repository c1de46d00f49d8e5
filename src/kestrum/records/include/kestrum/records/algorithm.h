#pragma once
// Algorithms (block Algorithm): a list of surfaces, each a list of layers (block Stream) with
// their inputs (block StreamInput), over a coordinate space and extents, with page, 3-D view and
// output settings. An algorithm embedded in a dataset header makes a virtual dataset.
//
// Records of other families that the layers and the algorithm own (formulae, kernels,
// transforms, look-up tables, 3-D view settings) are held through pointers to their own records.

#include "kestrum/records/coordspace.h"
#include "kestrum/records/pagesize.h"

#include <cstdint>

struct DatasetHeader;
struct Formula;
struct Kernel;
struct LookUpTable;
struct ThreeDInfo;
struct Transform;

extern "C" {

// Layer types (Type of a Stream).
enum StreamType : int32_t {
    Stream_Unknown = 1,
    Stream_Red = 2,
    Stream_Green = 3,
    Stream_Blue = 4,
    Stream_Hue = 5,
    Stream_Saturation = 6,
    Stream_Intensity = 7,
    Stream_Pseudo = 8,
    Stream_Height = 9,
    Stream_ClassificationDisplay = 10,
    Stream_Classification = 11,
    Stream_DynamicLink = 12,
    Stream_DatasetVector = 81,
    Stream_GeneratedVector = 82,
    Stream_DatasetBand = 99,
};

// Colour modes of a surface.
enum ColorMode : int32_t {
    ColorMode_Unknown = 1,
    ColorMode_RGB = 2,
    ColorMode_HSI = 3,
    ColorMode_PSEUDO = 4,
    ColorMode_RTSHADE = 5,
    ColorMode_DATASET = 6,
};

enum LinkType : int32_t { LinkType_Monocolour = 0, LinkType_TrueColour = 1 };
enum SuperSampling : int32_t { SuperSampling_NearestNeighbour = 0, SuperSampling_Bilinear = 1 };
enum MosaicType : int32_t { MosaicType_Overlay = 0, MosaicType_Feather = 1 };
enum PageViewMode : int32_t { PageView_Normal = 0, PageView_Layout = 1, PageView_Contents = 2 };
enum ViewMode : int32_t {
    ViewMode_Planimetric2D = 0,
    ViewMode_Planimetric3D = 1,
    ViewMode_Perspective3D = 2,
    ViewMode_Flythrough = 3,
    ViewMode_EpipolarModel = 4,
};
enum ProcessVectors : int32_t {
    ProcessVectors_None = 0,
    ProcessVectors_MergeWithRaster = 1,
    ProcessVectors_AfterRasterOkay = 2,
};

// One input of a layer.
struct StreamInput {
    StreamInput *next;
    StreamInput *previous;
    int32_t StreamInputID; // numbered from 1
    Transform *transforms; // owned list
    Kernel *kernels;       // owned list
};

// One layer of a surface.
struct Stream {
    Stream *previous;
    Stream *next;
    char *Description;
    int32_t TurnedOff;
    int32_t Type; // StreamType
    int32_t IsScattergramRegion;
    char *Dataset; // absolute path, or a dynamic link's parameter string
    char *MenuButtonDescription;
    char *FilterProgramName; // the dynamic-link program
    int32_t LinkType;
    char *FileExtent;
    char *InitialisationProgram;
    uint8_t CanEdit;
    char *EditProgram;
    StreamInput *inputs;   // owned list
    Formula *formula;      // owned
    Kernel *kernels;       // owned list
    Transform *transforms; // owned list
    int32_t DoStaticShade;
    double SunAzimuth; // degrees
    double SunAngle;   // degrees
    int32_t colour_count;
    uint16_t *colours; // colour_count triples red, green, blue
    // Run-time members.
    int32_t BeingAnnotated;
    uint8_t *colours8;  // colour_count bytes
    uint8_t *colours24; // colour_count triples
    CoordSpace coordspace;
    Dscoord TopLeftCorner;
    Dscoord BottomRightCorner;
    uint8_t MultipleCoordspaces;
    int32_t DesiredCoordinateType;
    char *PostScriptFilename;
    DatasetHeader *dshdr; // owned
    int32_t runtime_words[4];
    int32_t StreamSurfaceId; // surface (from 1) of an older file's free-standing layer
};

struct Surface {
    Surface *previous;
    Surface *next;
    Stream *streams; // owned list
    uint8_t TurnedOff;
    char *Name;
    double ZScale; // unset: the library's null value
    double ZScaleLower;
    double ZScaleUpper;
    double ZOffset; // unset: the library's null value
    double ZOffsetLower;
    double ZOffsetUpper;
    double Transparency;
    int32_t ColorMode;
    char *LookupTable;
    uint8_t current;  // run-time
    LookUpTable *lut; // owned, run-time
};

struct Algorithm {
    char *Version;
    char *Name; // after reading, the path of the file read
    char *Description;
    char *Author;
    char *Comments;
    int64_t LastUpdated; // seconds since 1970, GMT
    ThreeDInfo *threed;  // owned, null when the algorithm has no 3-D view settings
    Surface *surfaces;   // owned list
    int32_t ConvertToGreyscale;
    int32_t BackGroundColourSet;
    CoordSpace coordspace;
    Dscoord TopLeftCorner;
    Dscoord BottomRightCorner;
    int32_t SuperSampling;
    int32_t MosaicType;
    PageSize pagesize;
    int32_t PageViewMode;
    int32_t ViewMode;
    // Run-time members.
    Dscoord AdjustedBottomRight;
    int32_t OutputHeight;
    int32_t OutputWidth;
    int32_t CanvasHeight;
    int32_t CanvasWidth;
    int32_t XOffset;
    int32_t YOffset;
    double DotsPerInchAcross;
    double DotsPerInchDown;
    int32_t EnforceAspect;
    int32_t CalcHistograms;
    int32_t DoOptimisation;
    int32_t DoCompilation;
    int32_t Colour24Flag;
    int32_t reserved_colour_count;
    uint8_t *ReservedColours;      // reserved_colour_count bytes
    uint8_t *ReservedColours24bit; // reserved_colour_count triples
    uint8_t NullColour;
    uint8_t BackGroundColour[3];
    double NullValue;
    uint8_t StippleColour;
    uint8_t StippleColour24[3];
    int32_t ProcessVectors;
    int32_t OutputType; // a cell type
    char *OutputFile;
    Dscoord CanvasTopLeft;
    Dscoord CanvasBottomRight;
    char *extra_text[2];
    Surface *current_surface;
    Stream *current_layer;
    Transform *current_transform;
    Kernel *current_kernel;
    StreamInput *current_transform_input; // null when the transform is the layer's own
    StreamInput *current_kernel_input;    // null when the kernel is the layer's own
    Dscoord extra_point[2];
    uint8_t allocated;
};

// The record family. A new algorithm is zero-filled with its allocation flag set; reading and
// writing take the header lock; the copy is deep.
int ea_algorithm(Algorithm **algorithm);
int ef_algorithm(Algorithm *algorithm);
int eg_algorithm(Algorithm **algorithm, const char *path);
// Reading and writing inside a dataset header (a virtual dataset).
int eg_vds_algorithm(Algorithm **algorithm, const char *path);
int ep_vds_algorithm(Algorithm *algorithm, const char *path);
int cp_algorithm(Algorithm **out, const Algorithm *source);

} // extern "C"
