#pragma once
// Algorithms (block Algorithm): a list of surfaces, each a list of layers (block Stream) with
// their inputs (block StreamInput), over a coordinate space and extents, with page, 3-D view and
// output settings. An algorithm embedded in a dataset header makes a virtual dataset.
//
// A layer holds its formula in place; kernels, transforms, the look-up table and the 3-D view
// settings are records of their own families that the layers and the algorithm own.

#include "kestrum/records/coordspace.h"
#include "kestrum/records/d3info.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/pagesize.h"

#include <cstdint>

struct DatasetHeader;
struct Kernel;
struct LookUpTable;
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
    Formula formula;       // held in place
    Kernel *kernels;       // owned list
    Transform *transforms; // owned list
    int32_t DoStaticShade;
    double SunAzimuth; // degrees
    double SunAngle;   // degrees
    // The sun last applied to the layer's data (degrees), set when the algorithm is prepared
    // for processing; a real-time window compares SunAzimuth and SunAngle with them.
    double AppliedSunAzimuth;
    double AppliedSunAngle;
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
    int64_t time_stamp;   // the data file's modification time (0 for links)
    int32_t runtime_words[4];
    int32_t StreamSurfaceId; // surface (from 1) of an older file's free-standing layer
    uint8_t diagram_flag;    // run-time: the process diagram shows the layer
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
    uint8_t current;   // run-time
    LookUpTable *lut;  // owned, run-time
    int32_t buffer_id; // run-time: the surface's position (from 1) in a real-time window; 0 none
};

struct Algorithm {
    char *Version;
    char *Name; // after reading, the path of the file read
    char *Description;
    char *Author;
    char *Comments;
    int64_t LastUpdated; // seconds since 1970, GMT
    ThreeDInfo threed;   // 3-D view settings, present when their DrawMode is not 0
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
    uint8_t CoordSysChangeable; // run-time: scripts may let the coordinate system be changed
};

// ---- Algorithm family ----
// A new algorithm is zero-filled with its allocation flag set. Reading takes the header lock and,
// unless the algorithm is a virtual dataset's, sets its layers up afterwards (without the lock).
int ea_algorithm(Algorithm **algorithm);
int ef_algorithm(Algorithm *algorithm);
int eg_algorithm(Algorithm **algorithm, const char *path);
int eg_algorithm_standard(Algorithm **algorithm, const char *directory, const char *path);
int eg_algorithm_with_transients(Algorithm **algorithm, const char *path);
int ep_algorithm(Algorithm *algorithm, const char *path);
int ep_algorithm_with_transients(Algorithm *algorithm, const char *path);
// Reading and writing inside a dataset header (a virtual dataset): the dots per inch pass and
// the layers are not set up.
int eg_vds_algorithm(Algorithm **algorithm, const char *path);
int ep_vds_algorithm(Algorithm *algorithm, const char *path);
int cp_algorithm(Algorithm **out, const Algorithm *source);
int cp_algorithm_all(Algorithm **out, const Algorithm *source);
int df_algorithm(Algorithm **algorithm);

// ---- Surface family ----
int ea_surface(Surface **surface);
int ef_surface(Surface *surface);
int ef_surface_contents(Surface *surface);
int eg_surface(Surface **surface, const char *path);
int ep_surface(Surface *surface, const char *path);
int df_surface(Surface **surface);
int df_surface_noalloc(Surface *surface);
int cp_surface(Surface **out, const Surface *source);
int cp_surface_noalloc(Surface *destination, const Surface *source);

// ---- Layer (Stream) family ----
int ea_stream(Stream **layer);
int ef_stream(Stream *layer);
int eg_stream(Stream **layer, const char *path);
int ep_stream(Stream *layer, const char *path);
// A deep copy of every field but the surface id.
int cp_stream(Stream **out, const Stream *source);
// The default layer of a type; error 22 for a type without one.
int df_stream(Stream **layer, int32_t type);

int ea_streaminput(StreamInput **input);
int ef_streaminput(StreamInput *input);
int eg_streaminput(StreamInput **input, const char *path);
int ep_streaminput(StreamInput *input, const char *path);
int cp_streaminput(StreamInput **out, const StreamInput *source);

// The first name of the layer type, or null. Never free it.
const char *stream_type_name(int32_t type);
// Whether the layer's type may stand in a surface of the colour mode.
int stream_is_valid(const Stream *layer, int32_t colour_mode);
// New string: the default description of a layer type, with " Layer" when with_suffix is set.
char *get_default_layer_description(int32_t type, int with_suffix);
// Replaces a default description ("Copy of ...", "Red Layer", ...) by that of the layer's type.
int check_for_default_layer_desc(Stream *layer);
// The layer's colours become those of the header's class regions.
int setup_default_colour_array(const DatasetHeader *header, Stream *layer);

// ---- Navigation (no locks: the caller owns the algorithm) ----
int nr_surfaces_in_alg(const Algorithm *algorithm);
int surface_index_in_alg(const Algorithm *algorithm, const Surface *surface);
int nr_streams_in_alg(const Algorithm *algorithm);
int nr_streams_in_surface(const Surface *surface);
Surface *surface_of_stream(const Algorithm *algorithm, const Stream *layer);
Stream *first_stream_in_alg(const Algorithm *algorithm);
Stream *first_stream_in_surface(const Surface *surface);
Stream *last_stream_in_surface(const Surface *surface);
Stream *get_last_stream_in_surface(const Surface *surface);
Stream *last_stream_in_alg(const Algorithm *algorithm);
Stream *next_stream(const Stream *layer);
Stream *prev_stream(const Stream *layer);
int stream_id(const Stream *layer);

StreamInput *first_stream_input(const Stream *layer);
StreamInput *last_stream_input(const Stream *layer);
StreamInput *next_stream_input(const StreamInput *input);
StreamInput *prev_stream_input(const StreamInput *input);
StreamInput *nth_stream_input(const Stream *layer, int n);
int count_stream_inputs(const Stream *layer);

Kernel *first_stream_output_kernel(const Stream *layer);
Kernel *last_stream_output_kernel(const Stream *layer);
Kernel *next_stream_output_kernel(const Kernel *kernel);
Kernel *prev_stream_output_kernel(const Kernel *kernel);
Kernel *first_stream_input_kernel(const StreamInput *input);
Kernel *last_stream_input_kernel(const StreamInput *input);
Kernel *next_stream_input_kernel(const Kernel *kernel);
Kernel *prev_stream_input_kernel(const Kernel *kernel);
Kernel **p_first_stream_output_kernel(Stream *layer);
Kernel **p_first_stream_input_kernel(StreamInput *input);
Kernel **p_next_stream_output_kernel(Kernel *kernel);
Kernel **p_next_stream_input_kernel(Kernel *kernel);

Transform *first_stream_output_transform(const Stream *layer);
Transform *last_stream_output_transform(const Stream *layer);
Transform *next_stream_output_transform(const Transform *transform);
Transform *prev_stream_output_transform(const Transform *transform);
Transform *first_stream_input_transform(const StreamInput *input);
Transform *last_stream_input_transform(const StreamInput *input);
Transform *next_stream_input_transform(const Transform *transform);
Transform *prev_stream_input_transform(const Transform *transform);

Stream *first_active_stream_in_surface(const Surface *surface);
Stream *next_active_stream_in_surface(const Algorithm *algorithm, const Stream *layer);
Stream *first_active_stream_in_alg(const Algorithm *algorithm);
Stream *next_active_stream_in_alg(const Algorithm *algorithm, const Stream *layer);
Stream *first_active_raster_stream_in_alg(const Algorithm *algorithm);
Stream *first_active_raster_stream_in_Surface(const Surface *surface);
int got_active_intensity_stream_in_alg(const Algorithm *algorithm);
int got_active_intensity_stream_in_surface(const Surface *surface);
Stream *first_rtshade_stream_in_surface(const Surface *surface);
Stream *first_rtshade_stream_in_alg(const Algorithm *algorithm);
Stream *get_annot_edit_stream(const Algorithm *algorithm);
int is_raster_stream(const Stream *layer);
int check_stream_type(int32_t colour_mode, const Stream *layer);

int insert_surface_into_alg(Algorithm *algorithm, Surface *surface, Surface *after);
Surface *cp_surface_in_alg(Algorithm *algorithm, Surface *surface);
int delete_surface(Algorithm *algorithm, Surface *surface);
int move_stream_up(Algorithm *algorithm, Stream *layer);
int move_stream_down(Algorithm *algorithm, Stream *layer);
int move_stream_first(Algorithm *algorithm, Stream *layer);
int move_stream_last(Algorithm *algorithm, Stream *layer);
int move_surface_up(Algorithm *algorithm, Surface *surface);
int move_surface_down(Algorithm *algorithm, Surface *surface);
int move_surface_first(Algorithm *algorithm, Surface *surface);
int move_surface_last(Algorithm *algorithm, Surface *surface);
int reverse_streams_in_surface(Surface *surface);
int reverse_streams_in_alg(Algorithm *algorithm);
// Reverses every surface's layers by groups of a name, class and link layers last.
int reverse_alg_stack(Algorithm *algorithm);
int delete_output_transforms_in_alg(Algorithm *algorithm);

// 1 when a layer of the algorithm (or, recursively, of a virtual dataset it shows) names the
// dataset, made absolute against the directory.
int KSS_check_ds_in_alg(const Algorithm *algorithm, const char *directory, const char *name);

// ---- Services of higher layers that reading an algorithm calls ----
// Each has a plain default until its layer registers the real one when the library loads: the
// page check does nothing, older 3-D heights are not rescaled (a distance of 0), layers are not
// set up. A null argument restores the default.
typedef int (*KssPageCheckFn)(Algorithm *algorithm);
typedef int (*KssCornerDistanceFn)(const CoordSpace *space, const Dscoord *a, const Dscoord *b,
                                   double *metres);
typedef int (*KssAlgorithmSetupFn)(Algorithm *algorithm);
void KSS_register_algorithm_services(KssPageCheckFn page_check, KssCornerDistanceFn distance,
                                     KssAlgorithmSetupFn setup_layers);

} // extern "C"
