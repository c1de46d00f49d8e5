// Algorithms (block Algorithm, files ".alg"): reading with the defaults and the conversions of
// older files, writing in the current version, the deep copy and the default algorithm.

#include "kestrum/records/algorithm.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/config.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/transform.h"
#include "kestrum/util/numbers.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

// The codes tie the rows of algorithm_table to the cases of read_algorithm_member. Their order
// matters: runtime_member treats each code from ALGORITHM_ADJUSTED upward as run-time data, which
// a plain read skips. Since 1 to 22 are all taken, a new member that plain files must keep needs
// ALGORITHM_ADJUSTED and the codes after it moved up. Zero is not free for a member, as it ends
// the table.
enum {
    ALGORITHM_VERSION = 1,
    ALGORITHM_NAME = 2,
    ALGORITHM_DESCRIPTION = 3,
    ALGORITHM_COMMENTS = 4,
    ALGORITHM_AUTHOR = 5,
    ALGORITHM_DISPLAYMODE = 6,
    ALGORITHM_UPDATED = 7,
    ALGORITHM_THREED = 8,
    ALGORITHM_STREAM = 9,
    ALGORITHM_LUT = 10,
    ALGORITHM_BGSET = 11,
    ALGORITHM_BGCOLOUR = 12,
    ALGORITHM_GREYSCALE = 13,
    ALGORITHM_COORDSPACE = 14,
    ALGORITHM_TOPLEFT = 15,
    ALGORITHM_BOTTOMRIGHT = 16,
    ALGORITHM_SUPERSAMPLING = 17,
    ALGORITHM_MOSAIC = 18,
    ALGORITHM_PAGESIZE = 19,
    ALGORITHM_PAGEVIEW = 20,
    ALGORITHM_VIEWMODE = 21,
    ALGORITHM_SURFACE = 22,
    // Run-time members.
    ALGORITHM_ADJUSTED = 23,
    ALGORITHM_OUTHEIGHT = 24,
    ALGORITHM_OUTWIDTH = 25,
    ALGORITHM_CANVASHEIGHT = 26,
    ALGORITHM_CANVASWIDTH = 27,
    ALGORITHM_XOFFSET = 28,
    ALGORITHM_YOFFSET = 29,
    ALGORITHM_DPIACROSS = 30,
    ALGORITHM_DPIDOWN = 31,
    ALGORITHM_ASPECT = 32,
    ALGORITHM_OPTIMISE = 33,
    ALGORITHM_COMPILE = 34,
    ALGORITHM_HISTOGRAMS = 35,
    ALGORITHM_COLOUR24 = 36,
    ALGORITHM_RESERVED = 37,
    ALGORITHM_RESERVED24 = 38,
    ALGORITHM_NULLCOLOUR = 39,
    ALGORITHM_NULLVALUE = 41,
    ALGORITHM_STIPPLE = 42,
    ALGORITHM_STIPPLE24 = 43,
    ALGORITHM_VECTORS = 44,
    ALGORITHM_OUTTYPE = 45,
    ALGORITHM_OUTFILE = 46,
    ALGORITHM_CANVASTL = 47,
    ALGORITHM_CANVASBR = 48,
};

// Several names share one value: COLORDRAPE and SHADE read as PSEUDO, and HSV reads as HSI. A mode
// read under one of these names can't be told apart afterwards from one read under the main name.
const KssEnum display_modes[] = {
    {ColorMode_Unknown, "Unknown"},   {ColorMode_RGB, "RGB"},
    {ColorMode_HSI, "HSI"},           {ColorMode_PSEUDO, "PSEUDO"},
    {ColorMode_RTSHADE, "RTSHADE"},   {ColorMode_DATASET, "DATASET"},
    {ColorMode_PSEUDO, "COLORDRAPE"}, {ColorMode_HSI, "HSV"},
    {ColorMode_PSEUDO, "SHADE"},      {0, nullptr},
};
const KssEnum page_view_modes[] = {{PageView_Normal, "Normal"},
                                   {PageView_Layout, "Layout"},
                                   {PageView_Contents, "Contents"},
                                   {0, nullptr}};
const KssEnum view_modes[] = {{ViewMode_Planimetric2D, "Planimetric2D"},
                              {ViewMode_Planimetric3D, "Planimetric3D"},
                              {ViewMode_Perspective3D, "Perspective3D"},
                              {ViewMode_Flythrough, "Flythrough"},
                              {ViewMode_EpipolarModel, "EpipolarModel"},
                              {ViewMode_Flythrough, "Plythrough"},
                              {0, nullptr}};
const KssEnum supersamplings[] = {{SuperSampling_NearestNeighbour, "NearestNeighbour"},
                                  {SuperSampling_Bilinear, "Bilinear"},
                                  {0, nullptr}};
const KssEnum mosaic_types[] = {
    {MosaicType_Overlay, "Overlay"}, {MosaicType_Feather, "Feather"}, {0, nullptr}};
const KssEnum process_vectors[] = {{ProcessVectors_None, "None"},
                                   {ProcessVectors_MergeWithRaster, "MergeWithRaster"},
                                   {ProcessVectors_AfterRasterOkay, "AfterRasterOkay"},
                                   {0, nullptr}};

// The type column decides which member of v->v read_algorithm_member may use, so changing a type
// here means changing its case there, and the type of the variable handed to ep_line as well. For
// VTYPE_BLOCK rows no value arrives; the case itself calls the nested reader. The row with the
// null keyword ends the table.
const KssMember algorithm_table[] = {
    {ALGORITHM_VERSION, "Version", VTYPE_STRING, nullptr},
    {ALGORITHM_NAME, "Name", VTYPE_STRING, nullptr},
    {ALGORITHM_DESCRIPTION, "Description", VTYPE_STRING, nullptr},
    {ALGORITHM_AUTHOR, "Author", VTYPE_STRING, nullptr},
    {ALGORITHM_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {ALGORITHM_DISPLAYMODE, "DisplayMode", VTYPE_ENUM, display_modes},
    {ALGORITHM_UPDATED, "LastUpdated", VTYPE_DATETIME, nullptr},
    {ALGORITHM_THREED, "ThreeDInfo", VTYPE_BLOCK, nullptr},
    {ALGORITHM_STREAM, "Stream", VTYPE_BLOCK, nullptr},
    {ALGORITHM_PAGEVIEW, "PageViewMode", VTYPE_ENUM, page_view_modes},
    {ALGORITHM_VIEWMODE, "ViewMode", VTYPE_ENUM, view_modes},
    {ALGORITHM_SURFACE, "Surface", VTYPE_BLOCK, nullptr},
    {ALGORITHM_LUT, "LookupTable", VTYPE_STRING, nullptr},
    {ALGORITHM_BGSET, "BackGroundColourSet", VTYPE_YN, nullptr},
    {ALGORITHM_BGCOLOUR, "BackGroundColour", VTYPE_C24, nullptr},
    {ALGORITHM_GREYSCALE, "ConvertToGreyscale", VTYPE_YN, nullptr},
    {ALGORITHM_COORDSPACE, "CoordinateSpace", VTYPE_BLOCK, nullptr},
    {ALGORITHM_TOPLEFT, "TopLeftCorner", VTYPE_BLOCK, nullptr},
    {ALGORITHM_BOTTOMRIGHT, "BottomRightCorner", VTYPE_BLOCK, nullptr},
    {ALGORITHM_SUPERSAMPLING, "SuperSampling", VTYPE_ENUM, supersamplings},
    {ALGORITHM_MOSAIC, "MosaicType", VTYPE_ENUM, mosaic_types},
    {ALGORITHM_PAGESIZE, "PageSize", VTYPE_BLOCK, nullptr},
    {ALGORITHM_ADJUSTED, "AdjustedBottomRight", VTYPE_BLOCK, nullptr},
    {ALGORITHM_OUTHEIGHT, "OutputHeight", VTYPE_INT, nullptr},
    {ALGORITHM_OUTWIDTH, "OutputWidth", VTYPE_INT, nullptr},
    {ALGORITHM_CANVASHEIGHT, "CanvasHeight", VTYPE_INT, nullptr},
    {ALGORITHM_CANVASWIDTH, "CanvasWidth", VTYPE_INT, nullptr},
    {ALGORITHM_XOFFSET, "XOffset", VTYPE_INT, nullptr},
    {ALGORITHM_YOFFSET, "YOffset", VTYPE_INT, nullptr},
    {ALGORITHM_DPIACROSS, "DotsPerInchAcross", VTYPE_FLOAT, nullptr},
    {ALGORITHM_DPIDOWN, "DotsPerInchDown", VTYPE_FLOAT, nullptr},
    {ALGORITHM_ASPECT, "EnforceAspect", VTYPE_YN, nullptr},
    {ALGORITHM_HISTOGRAMS, "CalcHistograms", VTYPE_YN, nullptr},
    {ALGORITHM_OPTIMISE, "DoOptimisation", VTYPE_YN, nullptr},
    {ALGORITHM_COMPILE, "DoCompilation", VTYPE_YN, nullptr},
    {ALGORITHM_COLOUR24, "Colour24Flag", VTYPE_YN, nullptr},
    {ALGORITHM_RESERVED, "ReservedColours", VTYPE_LIST, nullptr},
    {ALGORITHM_RESERVED24, "ReservedColours24bit", VTYPE_LIST, nullptr},
    {ALGORITHM_NULLCOLOUR, "NullColour", VTYPE_INT, nullptr},
    {ALGORITHM_NULLVALUE, "NullValue", VTYPE_FLOAT, nullptr},
    {ALGORITHM_STIPPLE, "StippleColour", VTYPE_INT, nullptr},
    {ALGORITHM_STIPPLE24, "StippleColour24", VTYPE_C24, nullptr},
    {ALGORITHM_VECTORS, "ProcessVectors", VTYPE_ENUM, process_vectors},
    {ALGORITHM_OUTTYPE, "OutputType", VTYPE_ENUM, cell_type_names},
    {ALGORITHM_OUTFILE, "OutputFile", VTYPE_FILENAME, nullptr},
    {ALGORITHM_CANVASTL, "CanvasTopLeft", VTYPE_BLOCK, nullptr},
    {ALGORITHM_CANVASBR, "CanvasBottomRight", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// ---- Services of higher layers ----

int no_page_check(Algorithm *) {
    // Zero means success, so algorithms can be read and defaulted before any service is
    // registered.
    return 0;
}
int no_distance(const CoordSpace *, const Dscoord *, const Dscoord *, double *metres) {
    *metres = 0.0;
    // Success with zero metres: convert_older_3d takes 0.0 as "no ground distance" and then leaves
    // out its rescaling.
    return 0;
}
int no_setup(Algorithm *) {
    return 0;
}

// Constant-initialised, so a registration made while the library loads is never overwritten.
std::atomic<KssPageCheckFn> g_page_check{no_page_check};
// Called only by convert_older_3d, to turn the two corners into a distance in metres.
std::atomic<KssCornerDistanceFn> g_distance{no_distance};
// Called at the end of a successful read that is not a VDS read.
std::atomic<KssAlgorithmSetupFn> g_setup{no_setup};

// ---- Reading ----

struct AlgorithmRead {
    // Not owned: read_algorithm has already given the same pointer to its caller, also for the
    // case that the read fails.
    Algorithm *a;
    // Lets the two dots-per-inch members through although their codes lie in the run-time range.
    bool vds = false;
    // Goes into a surface only through older_default_surface; surfaces that the file describes
    // itself carry their own ColorMode.
    int32_t display_mode = ColorMode_PSEUDO; // of older files
    char *lookup_table = nullptr;            // of older files
    // Owned here and freed by read_algorithm. When the coordinate space yields one, finish_read
    // multiplies the two corners by its cell dimensions.
    CellInfo *legacy_cellinfo = nullptr;
    // Flags are needed because a corner at 0, 0 is valid and can't be told from a missing one by
    // its value.
    bool have_top_left = false;
    bool have_bottom_right = false;
    bool have_adjusted = false;
    bool threed = false;
    // First error from a nested block; read_algorithm reports it only when eg_general itself
    // succeeded.
    int nested_error = 0;
};

// Keeps the first error and drops later ones. The member callback returns nothing, so this is how
// a failing surface, layer or 3-D block reaches the result while the rest of the algorithm is
// still parsed.
void note_nested(AlgorithmRead *r, int result) {
    if (r->nested_error == 0 && result != 0)
        r->nested_error = result;
}

// Null for an algorithm without surfaces, which append_surface takes as the sign to set the head
// of the list.
Surface *last_surface(Algorithm *a) {
    Surface *s = a->surfaces;
    while (s != nullptr && s->next != nullptr)
        s = s->next;
    return s;
}

// The algorithm takes ownership of s. Both links of s are overwritten, so pass one surface at a
// time and not a chain; its tail would be lost. File order is kept, which matters because older
// layers name their surface by its place in this list.
void append_surface(Algorithm *a, Surface *s) {
    Surface *last = last_surface(a);
    s->previous = last;
    s->next = nullptr;
    if (last == nullptr)
        a->surfaces = s;
    else
        last->next = s;
}

// A default surface in the colour mode and with the look-up table of an older file.
Surface *older_default_surface(const AlgorithmRead &r) {
    Surface *s = nullptr;
    df_surface(&s);
    s->ColorMode = r.display_mode;
    // Copied, because the surface owns its string while read_algorithm frees r.lookup_table on its
    // own.
    if (r.lookup_table != nullptr)
        take_string(&s->LookupTable, strsave(r.lookup_table));
    return s;
}

// A layer of an older file outside any surface: appended to the surface its number names.
void read_free_layer(AlgorithmRead *r) {
    Algorithm *a = r->a;
    Stream *l = nullptr;
    // The layer is read before a place for it is sought, so the parse moves past its block even if
    // the layer is dropped below.
    note_nested(r, eg_stream(&l, nullptr));
    // The first loose layer in a file without surfaces creates one. It takes the display mode and
    // look-up table read so far, so those lines count here only if they come before the layer in
    // the file.
    if (a->surfaces == nullptr) {
        Surface *s = older_default_surface(*r);
        // The default surface brings layers of its own. They are removed so that it holds only
        // those of the file; the next pointer is saved first because ef_stream frees the layer
        // that holds it.
        while (s->streams != nullptr) {
            Stream *next = s->streams->next;
            ef_stream(s->streams);
            s->streams = next;
        }
        append_surface(a, s);
    }
    // Surface numbers count from 1, and 0 stands for the first. With StreamSurfaceId 3 the loop
    // steps twice and stops on the third surface; 0 and 1 don't step at all.
    const int32_t number = l->StreamSurfaceId == 0 ? 1 : l->StreamSurfaceId;
    Surface *target = a->surfaces;
    for (int32_t i = 1; target != nullptr && i < number; ++i)
        target = target->next;
    // A negative number, or one past the last surface read so far, has no target. The layer is
    // freed and no error is noted.
    if (number < 1 || target == nullptr) {
        ef_stream(l);
        return;
    }
    Stream *last = target->streams;
    while (last != nullptr && last->next != nullptr)
        last = last->next;
    l->previous = last;
    if (last == nullptr)
        target->streams = l;
    else
        last->next = l;
}

// Reads one Surface block and fills the gaps it leaves, so that later code finds a name, a usable
// colour mode and a look-up table. The surface is appended even when a nested error was noted, so
// ef_algorithm releases it with the others.
void read_surface(AlgorithmRead *r) {
    Surface *s = nullptr;
    note_nested(r, eg_surface(&s, nullptr));
    if (is_empty(s->Name))
        take_string(&s->Name, strsave("Surface 1"));
    // Covers both a mode that was not set and one spelled "Unknown" in the file.
    if (s->ColorMode == 0 || s->ColorMode == ColorMode_Unknown)
        s->ColorMode = ColorMode_PSEUDO;
    if (is_empty(s->LookupTable))
        take_string(&s->LookupTable, strsave("pseudocolor"));
    append_surface(r->a, s);
}

// Relies on the order of the enum: ALGORITHM_SURFACE (22) is saved data, ALGORITHM_ADJUSTED (23)
// and all codes above are run-time data.
bool runtime_member(int code) {
    return code >= ALGORITHM_ADJUSTED;
}

// Clamps instead of letting the cast wrap: 300 becomes 255, where a bare cast would give 44, and
// -4 becomes 0.
uint8_t byte_of(long v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Takes over the list and frees it. Each node gives exactly one byte, so the count always equals
// the number of entries: the texts "12", "300" and "x" give 12, 255 and 0, since strtol returns 0
// for text without digits.
std::vector<uint8_t> list_bytes(KssTextNode *list) {
    std::vector<uint8_t> bytes;
    for (const KssTextNode *n = list; n != nullptr; n = n->next)
        bytes.push_back(byte_of(std::strtol(n->text, nullptr, 10)));
    KSS_free_textnodes(list);
    return bytes;
}

// An empty list gives null and not an empty array, so the null tests in the writer and in
// cp_algorithm also mean "no colours".
uint8_t *copy_bytes(const std::vector<uint8_t> &bytes) {
    if (bytes.empty())
        return nullptr;
    uint8_t *c = alloc_array<uint8_t>(bytes.size());
    std::memcpy(c, bytes.data(), bytes.size());
    return c;
}

// Callback of eg_general for the members of an Algorithm block. Strings and lists in v pass to
// this function, which stores or frees them; blocks are read here by their own readers. A
// single-valued member that occurs twice keeps the later value, while surfaces and layers add up.
void read_algorithm_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<AlgorithmRead *>(record);
    Algorithm *a = r->a;
    const bool dpi = v->code == ALGORITHM_DPIACROSS || v->code == ALGORITHM_DPIDOWN;
    // Run-time members count only while read_transients is set, except that a VDS read also
    // accepts the dots per inch. The others still go through skip_member_value, because strings,
    // lists and blocks are among them and need to be disposed of.
    if (runtime_member(v->code) && !read_transients && !(dpi && r->vds)) {
        skip_member_value(v);
        return;
    }
    switch (v->code) {
    case ALGORITHM_VERSION:
        take_string(&a->Version, v->v.s);
        break;
    case ALGORITHM_NAME:
        take_string(&a->Name, v->v.s);
        break;
    case ALGORITHM_DESCRIPTION:
        take_string(&a->Description, v->v.s);
        break;
    case ALGORITHM_AUTHOR:
        take_string(&a->Author, v->v.s);
        break;
    case ALGORITHM_COMMENTS:
        take_string(&a->Comments, v->v.s);
        break;
    case ALGORITHM_DISPLAYMODE:
        // Kept in the read state because the colour mode belongs to a surface, and none may exist
        // yet.
        r->display_mode = v->v.i;
        break;
    case ALGORITHM_UPDATED:
        a->LastUpdated = v->v.t;
        break;
    case ALGORITHM_THREED:
        note_nested(r, eg_d3info_noalloc(&a->threed, nullptr));
        break;
    case ALGORITHM_STREAM:
        read_free_layer(r);
        break;
    case ALGORITHM_PAGEVIEW:
        a->PageViewMode = v->v.i;
        break;
    case ALGORITHM_VIEWMODE:
        a->ViewMode = v->v.i;
        break;
    case ALGORITHM_SURFACE:
        read_surface(r);
        break;
    case ALGORITHM_LUT:
        // A repeated line replaces the earlier string, which has to be freed here as the state is
        // its only owner.
        safe_free(r->lookup_table);
        r->lookup_table = v->v.s;
        break;
    case ALGORITHM_BGSET:
        a->BackGroundColourSet = v->v.i;
        break;
    case ALGORITHM_BGCOLOUR:
        std::memcpy(a->BackGroundColour, v->v.rgb, 3);
        break;
    case ALGORITHM_GREYSCALE:
        a->ConvertToGreyscale = v->v.i;
        break;
    case ALGORITHM_COORDSPACE:
        // A second CoordinateSpace block replaces the first, so the old cell info and the old
        // contents are released before the new ones are read over them.
        ef_cellinfo(r->legacy_cellinfo);
        r->legacy_cellinfo = nullptr;
        ef_coordspace_contents(&a->coordspace);
        eg_coordspace_noalloc_special(&a->coordspace, nullptr, &r->legacy_cellinfo);
        break;
    case ALGORITHM_TOPLEFT:
        // The corner is read against the coordinate space as it stands at this moment, so
        // CoordinateSpace has to come earlier in the block. The writer keeps that order; the same
        // holds for the page size and the canvas corners.
        eg_dscoord_spec_noalloc(&a->TopLeftCorner, nullptr, &a->coordspace);
        r->have_top_left = true;
        break;
    case ALGORITHM_BOTTOMRIGHT:
        eg_dscoord_spec_noalloc(&a->BottomRightCorner, nullptr, &a->coordspace);
        r->have_bottom_right = true;
        break;
    case ALGORITHM_SUPERSAMPLING:
        a->SuperSampling = v->v.i;
        break;
    case ALGORITHM_MOSAIC:
        a->MosaicType = v->v.i;
        break;
    case ALGORITHM_PAGESIZE:
        eg_pagesize_spec_noalloc(&a->pagesize, nullptr, &a->coordspace);
        break;
    case ALGORITHM_ADJUSTED:
        eg_dscoord_spec_noalloc(&a->AdjustedBottomRight, nullptr, &a->coordspace);
        r->have_adjusted = true;
        break;
    case ALGORITHM_OUTHEIGHT:
        a->OutputHeight = v->v.i;
        break;
    case ALGORITHM_OUTWIDTH:
        a->OutputWidth = v->v.i;
        break;
    case ALGORITHM_CANVASHEIGHT:
        a->CanvasHeight = v->v.i;
        break;
    case ALGORITHM_CANVASWIDTH:
        a->CanvasWidth = v->v.i;
        break;
    case ALGORITHM_XOFFSET:
        a->XOffset = v->v.i;
        break;
    case ALGORITHM_YOFFSET:
        a->YOffset = v->v.i;
        break;
    case ALGORITHM_DPIACROSS:
        a->DotsPerInchAcross = v->v.d;
        break;
    case ALGORITHM_DPIDOWN:
        a->DotsPerInchDown = v->v.d;
        break;
    case ALGORITHM_ASPECT:
        a->EnforceAspect = v->v.i;
        break;
    case ALGORITHM_HISTOGRAMS:
        a->CalcHistograms = v->v.i;
        break;
    case ALGORITHM_OPTIMISE:
        a->DoOptimisation = v->v.i;
        break;
    case ALGORITHM_COMPILE:
        a->DoCompilation = v->v.i;
        break;
    case ALGORITHM_COLOUR24:
        a->Colour24Flag = v->v.i;
        break;
    case ALGORITHM_RESERVED: {
        std::vector<uint8_t> bytes = list_bytes(v->v.list);
        safe_free(a->ReservedColours);
        a->ReservedColours = copy_bytes(bytes);
        // Both colour arrays share reserved_colour_count, at one byte and three bytes a colour. If
        // the new list has another length, the 24-bit array no longer fits the count and is
        // dropped; otherwise the copy and the writer would run past its end.
        if (static_cast<int32_t>(bytes.size()) != a->reserved_colour_count) {
            safe_free(a->ReservedColours24bit);
            a->ReservedColours24bit = nullptr;
        }
        a->reserved_colour_count = static_cast<int32_t>(bytes.size());
        break;
    }
    case ALGORITHM_RESERVED24: {
        std::vector<uint8_t> bytes = list_bytes(v->v.list);
        const auto triples = static_cast<int32_t>(bytes.size() / 3);
        // A list that is not made of whole triples, or that disagrees with the 8-bit list, is
        // ignored and an earlier 24-bit array stays. With 16 reserved colours, 48 bytes are
        // accepted and 45 are not. Without an 8-bit list the triples alone set the count.
        if (bytes.size() % 3 != 0 ||
            (a->ReservedColours != nullptr && triples != a->reserved_colour_count))
            break;
        safe_free(a->ReservedColours24bit);
        a->ReservedColours24bit = copy_bytes(bytes);
        a->reserved_colour_count = triples;
        break;
    }
    case ALGORITHM_NULLCOLOUR:
        a->NullColour = byte_of(v->v.i);
        break;
    case ALGORITHM_NULLVALUE:
        a->NullValue = v->v.d;
        break;
    case ALGORITHM_STIPPLE:
        a->StippleColour = byte_of(v->v.i);
        break;
    case ALGORITHM_STIPPLE24:
        std::memcpy(a->StippleColour24, v->v.rgb, 3);
        break;
    case ALGORITHM_VECTORS:
        a->ProcessVectors = v->v.i;
        break;
    case ALGORITHM_OUTTYPE:
        a->OutputType = v->v.i;
        break;
    case ALGORITHM_OUTFILE:
        take_string(&a->OutputFile, v->v.s);
        break;
    case ALGORITHM_CANVASTL:
        eg_dscoord_spec_noalloc(&a->CanvasTopLeft, nullptr, &a->coordspace);
        break;
    case ALGORITHM_CANVASBR:
        eg_dscoord_spec_noalloc(&a->CanvasBottomRight, nullptr, &a->coordspace);
        break;
    default:
        // Codes without a case still own their value, so it is released here.
        free_member_value(v);
        break;
    }
}

// Makes s and l current and chooses a transform and a kernel to go with them. The layer's own list
// comes first; if it is empty, the first input with a list supplies its head, and the matching
// input pointer records that. A null input pointer beside a current transform therefore means the
// transform belongs to the layer itself. All of these pointers are borrowed from the surface tree.
void set_current(Algorithm *a, Surface *s, Stream *l) {
    a->current_surface = s;
    a->current_layer = l;
    // Cleared before anything is chosen, so no pointer into an earlier layer survives.
    // cp_algorithm depends on this, as its copy starts with pointers into the source.
    a->current_transform = nullptr;
    a->current_kernel = nullptr;
    a->current_transform_input = nullptr;
    a->current_kernel_input = nullptr;
    if (l == nullptr)
        return;
    if (l->transforms != nullptr) {
        a->current_transform = l->transforms;
    } else {
        for (StreamInput *in = l->inputs; in != nullptr; in = in->next)
            if (in->transforms != nullptr) {
                a->current_transform = in->transforms;
                a->current_transform_input = in;
                break;
            }
    }
    if (l->kernels != nullptr) {
        a->current_kernel = l->kernels;
    } else {
        for (StreamInput *in = l->inputs; in != nullptr; in = in->next)
            if (in->kernels != nullptr) {
                a->current_kernel = in->kernels;
                a->current_kernel_input = in;
                break;
            }
    }
}

// Heights of files before 5.5 are rescaled from their 3-D settings.
void convert_older_3d(Algorithm *a) {
    // Without a draw mode there are no 3-D settings to convert.
    if (a->threed.DrawMode == 0)
        return;
    // A missing version counts as 0.0 and so as an older file. The writer puts out "7.1", so a
    // file saved again is not converted twice.
    const double version = a->Version ? ksm_strtod_c(a->Version, nullptr) : 0.0;
    if (version >= 5.5)
        return;
    a->ViewMode = a->threed.FlyThruMode ? ViewMode_Flythrough : ViewMode_Perspective3D;
    a->threed.DegenMode = 0;
    Surface *s = a->surfaces;
    if (s == nullptr)
        return;
    // Only the first surface receives the old height, as a percentage: a ZScale of 1.5 becomes
    // 150.
    s->ZScale = a->threed.ZScale * 100.0;
    s->ZOffset = 0.0;
    // RAW coordinates have no ground distance to scale by, and a NaN height would stay NaN, so the
    // percentage is left as it is.
    if (a->coordspace.coordinate_type == CoordSys_RAW || std::isnan(s->ZScale))
        return;
    const double dx = a->BottomRightCorner.x - a->TopLeftCorner.x;
    const double dy = a->BottomRightCorner.y - a->TopLeftCorner.y;
    // Diagonal in the units of the coordinate space. Divided by the same diagonal in metres, it
    // gives units per metre below.
    const double t = std::sqrt(dx * dx + dy * dy);
    double m = 0.0;
    if (g_distance.load(std::memory_order_acquire)(&a->coordspace, &a->TopLeftCorner,
                                                   &a->BottomRightCorner, &m) != 0 ||
        m == 0.0 || dx == 0.0 || t == 0.0)
        return; // without a ground distance the height stays as it was read
    // Worked example: height 100, corners 850 units apart in x and 0 in y, one unit to the metre.
    // Then t / m is 1, 85 / 850 is 0.1, and 100 / 3 / 0.1 gives about 333.3. The early return
    // above keeps m, dx and t from being zero here.
    s->ZScale = s->ZScale * (1.0 / 3.0) / ((t / m) * 85.0 / dx);
}

// Makes the height and offset of a surface lie within their bounds by moving the bounds and not
// the values. A NaN value means unset and leaves its bounds alone.
void settle_z_bounds(Surface *s) {
    // Done before the all_zero test, so a negative lower bound beside three zeros still counts as
    // bounds that were not set.
    if (s->ZScaleLower < 0.0)
        s->ZScaleLower = 0.0;
    if (std::isnan(s->ZScale))
        return;
    // A negative height is turned into "unset", and the bounds stay as they were read.
    if (s->ZScale < 0.0) {
        s->ZScale = ksm_nanval();
        return;
    }
    // Four zeros mean that the file gave no bounds, so all of them are built around the values. A
    // height of 30 with offset 0 gives 0 to 80 for the height, as 30 - 50 is cut off at 0, and
    // -1000 to 1000 for the offset.
    const bool all_zero = s->ZScaleLower == 0.0 && s->ZScaleUpper == 0.0 &&
                          s->ZOffsetLower == 0.0 && s->ZOffsetUpper == 0.0;
    if (all_zero || s->ZScale < s->ZScaleLower) {
        s->ZScaleLower = s->ZScale - 50.0;
        if (!(s->ZScaleLower > 0.0))
            s->ZScaleLower = 0.0;
    }
    // Only the bound that is exceeded moves: with bounds of 10 to 100, a height of 200 raises the
    // upper one to 250 and leaves the lower at 10.
    if (all_zero || s->ZScale > s->ZScaleUpper)
        s->ZScaleUpper = s->ZScale + 50.0;
    if (std::isnan(s->ZOffset))
        return;
    if (all_zero || s->ZOffset < s->ZOffsetLower)
        s->ZOffsetLower = s->ZOffset - 1000.0;
    if (all_zero || s->ZOffset > s->ZOffsetUpper)
        s->ZOffsetUpper = s->ZOffset + 1000.0;
}

// Black on a light background, white on a dark one.
void set_stipple(Algorithm *a) {
    // Weighted sum of red, green and blue. The weights add up to 256, so the result stays within 0
    // to 255: pure green gives 150 * 255 / 256 = 149 and counts as light, pure red gives 76 and
    // counts as dark.
    const unsigned brightness = (77u * a->BackGroundColour[0] + 150u * a->BackGroundColour[1] +
                                 29u * a->BackGroundColour[2]) /
                                256u;
    const uint8_t c = brightness <= 128 ? 255 : 0;
    a->StippleColour24[0] = a->StippleColour24[1] = a->StippleColour24[2] = c;
}

// What reading does after the block is parsed, under the header lock.
int finish_read(Algorithm *a, AlgorithmRead &r, const char *path) {
    // Both corners are required, and everything below may use them. On this early return the
    // algorithm has no current surface or layer set.
    if (!r.have_top_left)
        return kss_error::coordinate_missing_in_algorithm("topleft");
    if (!r.have_bottom_right)
        return kss_error::coordinate_missing_in_algorithm("bottomright");
    // Corners that come with older cell info are counted in cells: with a cell width of 25, an x
    // of 200 becomes 5000. This has to precede the copies of the corners below and the distances
    // in convert_older_3d.
    if (r.legacy_cellinfo != nullptr) {
        for (Dscoord *p : {&a->TopLeftCorner, &a->BottomRightCorner}) {
            p->x *= r.legacy_cellinfo->Xdimension;
            p->y *= r.legacy_cellinfo->Ydimension;
        }
    }
    if (!r.have_adjusted)
        a->AdjustedBottomRight = a->BottomRightCorner;
    a->extra_point[0] = a->extra_point[1] = a->TopLeftCorner;
    // The path read from replaces the Name in the file; the writer cuts it down to the bare file
    // name again. With a null path the name from the file stays.
    if (path != nullptr)
        take_string(&a->Name, strsave(path));
    // The result is kept and returned only at the end, so the algorithm is completed even when the
    // page check reports an error.
    int result = g_page_check.load(std::memory_order_acquire)(a);
    // Monocolour links to this one filter program are changed to true colour; the comparison
    // ignores case.
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next)
            if (l->Type == Stream_DynamicLink && l->FilterProgramName != nullptr &&
                KSS_strcasecmp(l->FilterProgramName, "ksmps_ksvec") == 0 &&
                l->LinkType == LinkType_Monocolour)
                l->LinkType = LinkType_TrueColour;
    set_stipple(a);
    // Ensures at least one surface, on which the unconditional use of a->surfaces below depends.
    if (a->surfaces == nullptr)
        append_surface(a, older_default_surface(r));
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        s->current = 0;
    a->surfaces->current = 1;
    set_current(a, a->surfaces, a->surfaces->streams);
    // Has to run before the bounds are settled, because it may change ZScale and the bounds are
    // built from that value.
    convert_older_3d(a);
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        settle_z_bounds(s);
    if (a->threed.WindowAspectRatio == 0.0)
        a->threed.WindowAspectRatio = 1.0;
    return result;
}

int read_algorithm(Algorithm **out, const char *path, bool vds) {
    *out = nullptr;
    // The algorithm is handed out before it is parsed and is not freed on failure. After an error
    // the caller holds a partly filled record and still has to pass it to ef_algorithm.
    int result = 0;
    {
        // Covers the parse and the finishing steps. The lock is also taken by
        // eg_algorithm_with_transients around this call, so it has to allow the same thread to
        // enter again.
        HeaderLock lock;
        Algorithm *a = nullptr;
        ea_algorithm(&a);
        *out = a;
        // The block is read whatever the configuration does, so that a nested read always
        // leaves the enclosing parse after the algorithm's End.
        const int config = load_config_if_none();
        // The remaining members start from their defaults: PSEUDO colour, no strings, no corners
        // seen.
        AlgorithmRead state{a};
        state.vds = vds;
        result = eg_general(&state, path, "Algorithm", algorithm_table, read_algorithm_member);
        if (result == 0)
            result = state.nested_error;
        // Of the configuration results only a missing environment variable fails the read, and an
        // error from the block itself goes first. Other configuration errors are passed over.
        if (result == 0 && config == KSS_ERR_ENVIRONMENT_VARIABLE_NOT_SET)
            result = config;
        if (result == 0)
            result = finish_read(a, state, path);
        // Both are temporary and are freed on success and on failure; what the surfaces needed
        // from them was copied.
        safe_free(state.lookup_table);
        ef_cellinfo(state.legacy_cellinfo);
        if (result != 0)
            return result;
    }
    // The setup runs after this function's own lock is released, though a caller may still hold
    // one. It is reached only by a successful read, and its return value does not change the
    // result.
    if (!vds)
        g_setup.load(std::memory_order_acquire)(*out);
    return result;
}

// ---- Writing ----

struct AlgorithmWrite {
    // Not const, because writing stamps LastUpdated into the record.
    Algorithm *a;
    // Adds the dots per inch to an otherwise plain file, the counterpart of AlgorithmRead::vds.
    bool vds;
};

// The flags are 32-bit fields, but a VTYPE_YN line is given the address of a single byte. The flag
// is reduced to 0 or 1 first, so any non-zero value counts as yes.
void write_yn(int32_t flag, int code) {
    uint8_t b = flag ? 1 : 0;
    ep_line(&b, code, algorithm_table);
}

// Points are written by keyword and not by code, so the text has to match the row in
// algorithm_table or the reader won't find the member.
void write_point(Dscoord *p, const char *keyword, const CoordSpace *space) {
    ep_dscoord_spec(p, nullptr, keyword, space);
}

// Callback of ep_general that puts out the members in file order. The order is part of the format
// where one member is read with the help of another: the coordinate space comes before the
// corners, the page size and the run-time points.
void write_algorithm_members(const void *record) {
    const auto *w = static_cast<const AlgorithmWrite *>(record);
    Algorithm *a = w->a;
    // The current version is written whatever a->Version holds, because the members below follow
    // the current form. The field itself is not changed.
    const char *version = "7.1";
    ep_line(&version, ALGORITHM_VERSION, algorithm_table);
    if (!is_empty(a->Name)) {
        // Name usually holds the path set by finish_read. Only the file name without extension is
        // stored, so "/maps/relief.alg" is written as "relief".
        char *file = KSM_get_filename(a->Name);
        char *name = file ? KSM_strip_ext(file) : nullptr;
        // Frees both strings on every way out of the block, an exception included. f2.s may be
        // null when no file name was obtained.
        struct Free {
            char *s;
            ~Free() { safe_free(s); }
        } f1{file}, f2{name};
        ep_line(&f2.s, ALGORITHM_NAME, algorithm_table);
    }
    ep_line(&a->Description, ALGORITHM_DESCRIPTION, algorithm_table);
    ep_line(&a->Author, ALGORITHM_AUTHOR, algorithm_table);
    ep_line(&a->Comments, ALGORITHM_COMMENTS, algorithm_table);
    if (a->PageViewMode != 0)
        ep_line(&a->PageViewMode, ALGORITHM_PAGEVIEW, algorithm_table);
    ep_line(&a->ViewMode, ALGORITHM_VIEWMODE, algorithm_table);
    // Changes the caller's algorithm too, so that the record and the file carry the same time.
    a->LastUpdated = static_cast<int64_t>(std::time(nullptr));
    ep_line(&a->LastUpdated, ALGORITHM_UPDATED, algorithm_table);
    write_yn(a->BackGroundColourSet, ALGORITHM_BGSET);
    ep_line(a->BackGroundColour, ALGORITHM_BGCOLOUR, algorithm_table);
    write_yn(a->ConvertToGreyscale, ALGORITHM_GREYSCALE);
    const CoordSpace *space = &a->coordspace;
    // Without a datum the block is left out, but the points that follow are still written against
    // this space.
    if (a->coordspace.datum != nullptr)
        ep_coordspace(&a->coordspace, nullptr);
    write_point(&a->TopLeftCorner, "TopLeftCorner", space);
    write_point(&a->BottomRightCorner, "BottomRightCorner", space);
    if (a->SuperSampling != 0)
        ep_line(&a->SuperSampling, ALGORITHM_SUPERSAMPLING, algorithm_table);
    ep_line(&a->MosaicType, ALGORITHM_MOSAIC, algorithm_table);
    ep_pagesize_spec(&a->pagesize, nullptr, space);
    if (a->threed.DrawMode != 0)
        ep_d3info(&a->threed, nullptr);
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        ep_surface(s, nullptr);
    // Run-time members appear only while write_transients is set, which
    // ep_algorithm_with_transients does. A plain read skips them again.
    if (write_transients) {
        write_point(&a->AdjustedBottomRight, "AdjustedBottomRight", space);
        ep_line(&a->OutputHeight, ALGORITHM_OUTHEIGHT, algorithm_table);
        ep_line(&a->OutputWidth, ALGORITHM_OUTWIDTH, algorithm_table);
        ep_line(&a->CanvasHeight, ALGORITHM_CANVASHEIGHT, algorithm_table);
        ep_line(&a->CanvasWidth, ALGORITHM_CANVASWIDTH, algorithm_table);
        ep_line(&a->XOffset, ALGORITHM_XOFFSET, algorithm_table);
        ep_line(&a->YOffset, ALGORITHM_YOFFSET, algorithm_table);
    }
    // Split from the block above because a VDS file needs these two lines and none of the other
    // run-time members.
    if (write_transients || w->vds) {
        ep_line(&a->DotsPerInchAcross, ALGORITHM_DPIACROSS, algorithm_table);
        ep_line(&a->DotsPerInchDown, ALGORITHM_DPIDOWN, algorithm_table);
    }
    if (!write_transients)
        return;
    write_yn(a->EnforceAspect, ALGORITHM_ASPECT);
    write_yn(a->CalcHistograms, ALGORITHM_HISTOGRAMS);
    write_yn(a->DoOptimisation, ALGORITHM_OPTIMISE);
    write_yn(a->DoCompilation, ALGORITHM_COMPILE);
    write_yn(a->Colour24Flag, ALGORITHM_COLOUR24);
    // The list lines need some address to pass, but their values come from the entry writers
    // called right after. Each pair of calls has to stay together.
    int marker = 0;
    if (a->ReservedColours != nullptr) {
        ep_line(&marker, ALGORITHM_RESERVED, algorithm_table);
        ep_rescol_entries(a->ReservedColours, a->reserved_colour_count);
    }
    if (a->ReservedColours24bit != nullptr) {
        // The count is in colours, so this array holds three times as many bytes as the number
        // passed.
        ep_line(&marker, ALGORITHM_RESERVED24, algorithm_table);
        ep_rescol24_entries(a->ReservedColours24bit, a->reserved_colour_count);
    }
    // The field is a byte while a VTYPE_INT line is given the address of an int32_t. Passing the
    // field directly would read beyond it; StippleColour is widened for the same reason.
    int32_t null_colour = a->NullColour;
    ep_line(&null_colour, ALGORITHM_NULLCOLOUR, algorithm_table);
    ep_line(&a->NullValue, ALGORITHM_NULLVALUE, algorithm_table);
    int32_t stipple = a->StippleColour;
    ep_line(&stipple, ALGORITHM_STIPPLE, algorithm_table);
    ep_line(a->StippleColour24, ALGORITHM_STIPPLE24, algorithm_table);
    // Values outside the range are left out, as a VTYPE_ENUM line is written by name. OutputType
    // is treated alike with the range 0 to 9.
    if (a->ProcessVectors >= 0 && a->ProcessVectors <= 2)
        ep_line(&a->ProcessVectors, ALGORITHM_VECTORS, algorithm_table);
    if (a->OutputType >= 0 && a->OutputType <= 9)
        ep_line(&a->OutputType, ALGORITHM_OUTTYPE, algorithm_table);
    ep_line(&a->OutputFile, ALGORITHM_OUTFILE, algorithm_table);
    write_point(&a->CanvasTopLeft, "CanvasTopLeft", space);
    write_point(&a->CanvasBottomRight, "CanvasBottomRight", space);
}

int write_algorithm(Algorithm *a, const char *path, bool vds) {
    // Writing a null algorithm succeeds without producing anything.
    if (a == nullptr)
        return 0;
    AlgorithmWrite w{a, vds};
    return ep_general(&w, path, "Algorithm", write_algorithm_members);
}

// Keeps null as null, so a string that was not set stays unset in a copy.
char *dup(const char *s) {
    return s ? strsave(s) : nullptr;
}

// Zero-based place of item in a linked list, or -1 if it is null or not in the list. Together with
// at_position it carries a pointer from one list to the matching element of its copy: the third
// element gives 2, and 2 gives the third element of the other list.
template <class T> int position_of(const T *first, const T *item) {
    int i = 0;
    for (const T *p = first; p != nullptr; p = p->next, ++i)
        if (p == item)
            return i;
    return -1;
}

// Null for -1 and for a position past the end, so an element that was not found leads to null and
// not to the head of the list.
template <class T> T *at_position(T *first, int position) {
    for (int i = 0; first != nullptr && i < position; ++i)
        first = first->next;
    return position >= 0 ? first : nullptr;
}

} // namespace

extern "C" {

// A null argument puts the do-nothing default back, so the pointers are never null and are called
// without a test. The release stores pair with the acquire loads at the calls: whatever the
// registering thread prepared beforehand is visible to the callback.
void KSS_register_algorithm_services(KssPageCheckFn page_check, KssCornerDistanceFn distance,
                                     KssAlgorithmSetupFn setup_layers) {
    g_page_check.store(page_check ? page_check : no_page_check, std::memory_order_release);
    g_distance.store(distance ? distance : no_distance, std::memory_order_release);
    g_setup.store(setup_layers ? setup_layers : no_setup, std::memory_order_release);
}

// The record belongs to the caller, who releases it with ef_algorithm.
int ea_algorithm(Algorithm **algorithm) {
    *algorithm = alloc_record<Algorithm>();
    (*algorithm)->allocated = 1;
    return 0;
}

// Frees the algorithm with everything it owns. The current_ pointers are left alone, as they point
// into the surfaces freed here. Null is accepted.
int ef_algorithm(Algorithm *a) {
    if (a == nullptr)
        return 0;
    // The same strings are duplicated in cp_algorithm. A new string field has to be added to both
    // lists, or a copy and its source would share one pointer.
    for (char **text : {&a->Version, &a->Name, &a->Description, &a->Author, &a->Comments,
                        &a->OutputFile, &a->extra_text[0], &a->extra_text[1]})
        clear_string(text);
    ef_coordspace_contents(&a->coordspace);
    while (a->surfaces != nullptr) {
        // Saved first, because ef_surface frees the surface that holds it.
        Surface *next = a->surfaces->next;
        ef_surface(a->surfaces);
        a->surfaces = next;
    }
    safe_free(a->ReservedColours);
    safe_free(a->ReservedColours24bit);
    safe_free(a);
    return 0;
}

int eg_algorithm(Algorithm **algorithm, const char *path) {
    return read_algorithm(algorithm, path, false);
}

// Reads an algorithm whose path may be relative to directory. An absolute path is used as it is
// and directory is ignored. A null or empty path is an error and leaves *algorithm null.
int eg_algorithm_standard(Algorithm **algorithm, const char *directory, const char *path) {
    *algorithm = nullptr;
    if (path == nullptr || *path == '\0')
        return kss_error::null_file_spec();
    if (KSM_path_is_abs(path))
        return eg_algorithm(algorithm, path);
    // Both start as null so that the two frees at the end hold even if the first step fails.
    char *joined = nullptr, *absolute = nullptr;
    int result = KSM_build_filepath(&joined, directory, path, nullptr);
    // The joined path is still relative when directory is, so a second step makes it absolute.
    // This is also the path that becomes the algorithm's Name.
    if (result == 0)
        result = KSM_build_abs_fspec(&absolute, nullptr, joined);
    if (result == 0)
        result = eg_algorithm(algorithm, absolute);
    safe_free(joined);
    safe_free(absolute);
    return result;
}

// Differs from eg_algorithm in two ways: the dots per inch are accepted, and the layer setup is
// not called.
int eg_vds_algorithm(Algorithm **algorithm, const char *path) {
    return read_algorithm(algorithm, path, true);
}

int eg_algorithm_with_transients(Algorithm **algorithm, const char *path) {
    // read_transients is shared state, so the lock has to be held for as long as the flag is in
    // effect. Locals are destroyed in reverse order, so flag ends before lock does; don't swap
    // these two lines.
    HeaderLock lock;
    TransientFlag flag(read_transients);
    return eg_algorithm(algorithm, path);
}

int ep_algorithm(Algorithm *algorithm, const char *path) {
    return write_algorithm(algorithm, path, false);
}

int ep_vds_algorithm(Algorithm *algorithm, const char *path) {
    return write_algorithm(algorithm, path, true);
}

int ep_algorithm_with_transients(Algorithm *algorithm, const char *path) {
    // Same order as in eg_algorithm_with_transients, here for write_transients: the lock outlives
    // the flag.
    HeaderLock lock;
    TransientFlag flag(write_transients);
    return ep_algorithm(algorithm, path);
}

// Deep copy: the record is copied as a whole, then each pointer the source owns is replaced by a
// copy of its own, and the current_ pointers are moved to the matching elements of the new tree. A
// new owning field needs its own step here, or both algorithms would free it.
int cp_algorithm(Algorithm **out, const Algorithm *s) {
    if (s == nullptr) {
        *out = nullptr;
        return 0;
    }
    Algorithm *c = alloc_record<Algorithm>();
    *c = *s;
    for (char **text : {&c->Version, &c->Name, &c->Description, &c->Author, &c->Comments,
                        &c->OutputFile, &c->extra_text[0], &c->extra_text[1]})
        *text = dup(*text);
    // Emptied first, because after the plain copy it still holds the source's pointers, which the
    // copy must neither keep nor release.
    c->coordspace = CoordSpace{};
    cp_coordspace_noalloc(&c->coordspace, &s->coordspace);
    // A negative count is taken as zero, since the cast to size_t would otherwise turn it into a
    // huge length.
    const auto n = s->reserved_colour_count > 0 ? static_cast<size_t>(s->reserved_colour_count) : 0;
    c->ReservedColours = nullptr;
    c->ReservedColours24bit = nullptr;
    if (s->ReservedColours != nullptr && n > 0) {
        c->ReservedColours = alloc_array<uint8_t>(n);
        std::memcpy(c->ReservedColours, s->ReservedColours, n);
    }
    if (s->ReservedColours24bit != nullptr && n > 0) {
        c->ReservedColours24bit = alloc_array<uint8_t>(3 * n);
        std::memcpy(c->ReservedColours24bit, s->ReservedColours24bit, 3 * n);
    }
    c->surfaces = nullptr;
    // Surfaces are copied singly, and append_surface rebuilds the links, so none of them leads
    // back into the source.
    for (const Surface *from = s->surfaces; from != nullptr; from = from->next) {
        Surface *copy = nullptr;
        cp_surface(&copy, from);
        append_surface(c, copy);
    }
    // The current elements of the copy stand where the source's stand.
    Surface *surface = at_position(c->surfaces, position_of(s->surfaces, s->current_surface));
    if (surface == nullptr)
        surface = c->surfaces;
    Stream *layer = nullptr;
    if (surface != nullptr) {
        // With no current surface in the source, position_of gave -1 and the copy fell back to its
        // first surface; the layer is then looked up in the source's first surface to match.
        const Surface *source_surface = s->current_surface ? s->current_surface : s->surfaces;
        layer = source_surface ? at_position(surface->streams,
                                             position_of(source_surface->streams, s->current_layer))
                               : nullptr;
        if (layer == nullptr)
            layer = surface->streams;
    }
    // Drops the source's pointers and sets the usual choice for this layer. The steps below
    // replace that choice only where a match is found.
    set_current(c, surface, layer);
    if (layer != nullptr && s->current_layer != nullptr) {
        const Stream *sl = s->current_layer;
        // The input pointer tells which list holds the current transform. For the second input's
        // third transform, positions 1 and 2 are looked up in the copied layer. Without an input
        // the layer's own list is searched, and a null current transform gives -1 and leaves the
        // choice of set_current.
        if (s->current_transform_input != nullptr) {
            int input = position_of(sl->inputs, s->current_transform_input);
            if (StreamInput *in = at_position(layer->inputs, input)) {
                if (Transform *t = at_position(in->transforms,
                                               position_of(s->current_transform_input->transforms,
                                                           s->current_transform))) {
                    c->current_transform_input = in;
                    c->current_transform = t;
                }
            }
        } else if (Transform *t = at_position(layer->transforms,
                                              position_of(sl->transforms, s->current_transform))) {
            c->current_transform_input = nullptr;
            c->current_transform = t;
        }
        // Kernels are handled separately from transforms, because the two may come from different
        // inputs or one of them from the layer itself.
        if (s->current_kernel_input != nullptr) {
            int input = position_of(sl->inputs, s->current_kernel_input);
            if (StreamInput *in = at_position(layer->inputs, input)) {
                if (Kernel *k =
                        at_position(in->kernels, position_of(s->current_kernel_input->kernels,
                                                             s->current_kernel))) {
                    c->current_kernel_input = in;
                    c->current_kernel = k;
                }
            }
        } else if (Kernel *k =
                       at_position(layer->kernels, position_of(sl->kernels, s->current_kernel))) {
            c->current_kernel_input = nullptr;
            c->current_kernel = k;
        }
    }
    *out = c;
    return 0;
}

// Equal to cp_algorithm, which already copies the whole tree.
int cp_algorithm_all(Algorithm **out, const Algorithm *source) {
    return cp_algorithm(out, source);
}

int df_algorithm(Algorithm **algorithm) {
    Algorithm *a = nullptr;
    ea_algorithm(&a);
    a->Version = strsave("7.1");
    a->Name = strsave("");
    a->Description = strsave("No Description");
    a->Author = strsave("Kestrum");
    a->LastUpdated = static_cast<int64_t>(std::time(nullptr));
    // NaN marks values that are not known: here the eye position and the heights of both corners.
    const double unset = ksm_nanval();
    a->threed.EyeXYZ[0] = a->threed.EyeXYZ[1] = a->threed.EyeXYZ[2] = unset;
    a->threed.WindowAspectRatio = 1.0;
    // The surface has to exist before the two lines that follow, which mark it and its first layer
    // as current just as finish_read does.
    df_surface(&a->surfaces);
    a->surfaces->current = 1;
    set_current(a, a->surfaces, a->surfaces->streams);
    df_coordspace_noalloc(&a->coordspace);
    a->TopLeftCorner = Dscoord{0.0, 0.0, unset};
    a->BottomRightCorner = Dscoord{1000.0, 1000.0, unset};
    // Copied after the corners are set, the same fallback that a read uses when the file has no
    // AdjustedBottomRight.
    a->AdjustedBottomRight = a->BottomRightCorner;
    a->extra_point[0] = a->extra_point[1] = a->TopLeftCorner;
    // White, the colour set_stipple chooses for a black background.
    a->StippleColour24[0] = a->StippleColour24[1] = a->StippleColour24[2] = 255;
    *algorithm = a;
    // The algorithm is handed out before this check, so the caller owns it even if the result is
    // an error.
    return g_page_check.load(std::memory_order_acquire)(a);
}

} // extern "C"
