// Layers of algorithms (block Stream): reading with its conversions (dataset names, parameter
// strings of dynamic links, older vector layer kinds, colours), writing, copies, the default
// layer of each type and the helpers that name, validate and describe layers.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/strings.h"

#include "layer_chains.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

// The codes 24 to 34, STREAM_ANNOTATED to STREAM_POSTSCRIPT, must stay together:
// read_stream_member skips that range as run-time members. A permanent member given a code inside
// the range would be dropped on a normal read. STREAM_GENERATED and STREAM_DATATYPE lie beyond it
// for that reason.
enum {
    STREAM_DESCRIPTION = 1,
    STREAM_TURNEDOFF = 2,
    STREAM_TYPE = 3,
    STREAM_DIRECTORY = 4,
    STREAM_DATASET = 5,
    STREAM_MENU = 6,
    STREAM_PROGRAM = 7,
    STREAM_LINKTYPE = 8,
    STREAM_EXTENT = 9,
    STREAM_INIT = 10,
    STREAM_CANEDIT = 11,
    STREAM_EDIT = 12,
    STREAM_SCATTERGRAM = 13,
    STREAM_INPUT = 14,
    STREAM_FORMULA = 15,
    STREAM_TRANSFORM = 16,
    STREAM_KERNEL = 17,
    STREAM_STATICSHADE = 18,
    STREAM_AZIMUTH = 19,
    STREAM_SUNANGLE = 20,
    STREAM_SURFACEID = 21,
    STREAM_RGBCOLOUR = 22,
    STREAM_COLOURLIST = 23,
    STREAM_ANNOTATED = 24,
    STREAM_CLASS8 = 25,
    STREAM_LIST8 = 26,
    STREAM_CLASS24 = 27,
    STREAM_LIST24 = 28,
    STREAM_COORDSPACE = 29,
    STREAM_TOPLEFT = 30,
    STREAM_BOTTOMRIGHT = 31,
    STREAM_MULTIPLE = 32,
    STREAM_DESIRED = 33,
    STREAM_POSTSCRIPT = 34,
    STREAM_GENERATED = 35,
    STREAM_DATATYPE = 36,
};

// Some values have several names. stream_type_name returns the first match, so the preferred name
// has to stand before its aliases: Stream_Intensity gives "Intensity", not "Value", and
// Stream_Pseudo gives "Pseudo", not "Shade".
const KssEnum stream_types[] = {
    {Stream_Unknown, "Unknown"},
    {Stream_Red, "Red"},
    {Stream_Green, "Green"},
    {Stream_Blue, "Blue"},
    {Stream_Hue, "Hue"},
    {Stream_Saturation, "Saturation"},
    {Stream_Intensity, "Intensity"},
    {Stream_Pseudo, "Pseudo"},
    {Stream_Height, "Height"},
    {Stream_ClassificationDisplay, "ClassificationDisplay"},
    {Stream_Classification, "Classification"},
    {Stream_DynamicLink, "DynamicLink"},
    {Stream_DatasetVector, "DatasetVector"},
    {Stream_GeneratedVector, "GeneratedVector"},
    {Stream_DatasetBand, "DatasetBand"},
    {Stream_Intensity, "Value"},
    {Stream_Pseudo, "RTShade"},
    {Stream_Pseudo, "Shade"},
    {Stream_Pseudo, "Color"},
    {0, nullptr},
};

const KssEnum link_types[] = {{LinkType_Monocolour, "Monocolour"},
                              {LinkType_TrueColour, "TrueColour"},
                              {LinkType_Monocolour, "Monocolor"},
                              {LinkType_TrueColour, "TrueColor"},
                              {0, nullptr}};

// "UTM" is another name for the value of "EN" and "LatLong" for that of "LL". The writer leaves
// the member out when the value is outside 0 to 3, since no name exists for it here.
const KssEnum coordinate_types[] = {{0, "None"}, {1, "RAW"},     {2, "EN"},   {3, "LL"},
                                    {2, "UTM"},  {3, "LatLong"}, {0, nullptr}};

const KssEnum data_types[] = {{1, "Unknown"}, {2, "Raster"}, {3, "Vector"}, {0, nullptr}};

// These values exist only during a read: they are held in StreamRead, not in the layer, and
// convert_vector_kinds turns them into dynamic links.
enum GeneratedVectorType {
    GV_None = 0,
    GV_Performance = 1,
    GV_CellGrid = 2,
    GV_ENGrid = 3,
    GV_CellTickGrid = 4,
    GV_ENTickGrid = 5,
    GV_Regions = 6,
    GV_LLGrid = 7,
    GV_LLTickGrid = 8,
    GV_Cache = 9,
};
const KssEnum generated_types[] = {
    {GV_None, "None"},
    {GV_Performance, "Performance"},
    {GV_Cache, "Cache"},
    {GV_CellGrid, "CellGrid"},
    {GV_LLGrid, "LLGrid"},
    {GV_ENGrid, "ENGrid"},
    {GV_CellTickGrid, "CellTickGrid"},
    {GV_LLTickGrid, "LLTickGrid"},
    {GV_ENTickGrid, "ENTickGrid"},
    {GV_Regions, "Regions"},
    {0, nullptr},
};

const KssMember stream_table[] = {
    {STREAM_DESCRIPTION, "Description", VTYPE_STRING, nullptr},
    {STREAM_TURNEDOFF, "TurnedOff", VTYPE_YN, nullptr},
    {STREAM_TYPE, "Type", VTYPE_ENUM, stream_types},
    {STREAM_DIRECTORY, "DatasetDirectory", VTYPE_STRING, nullptr},
    {STREAM_DATASET, "Dataset", VTYPE_FILENAME, nullptr},
    {STREAM_MENU, "MenuButtonDescription", VTYPE_STRING, nullptr},
    {STREAM_PROGRAM, "FilterProgramName", VTYPE_STRING, nullptr},
    {STREAM_LINKTYPE, "LinkType", VTYPE_ENUM, link_types},
    {STREAM_EXTENT, "FileExtent", VTYPE_STRING, nullptr},
    {STREAM_INIT, "InitialisationProgram", VTYPE_STRING, nullptr},
    {STREAM_CANEDIT, "CanEdit", VTYPE_YN, nullptr},
    {STREAM_EDIT, "EditProgram", VTYPE_STRING, nullptr},
    {STREAM_SCATTERGRAM, "IsScattergramRegion", VTYPE_YN, nullptr},
    {STREAM_INPUT, "StreamInput", VTYPE_BLOCK, nullptr},
    {STREAM_FORMULA, "Formula", VTYPE_BLOCK, nullptr},
    {STREAM_KERNEL, "Kernel", VTYPE_BLOCK, nullptr},
    {STREAM_TRANSFORM, "Transform", VTYPE_BLOCK, nullptr},
    {STREAM_STATICSHADE, "DoStaticShade", VTYPE_YN, nullptr},
    {STREAM_AZIMUTH, "SunAzimuth", VTYPE_DMS, nullptr},
    {STREAM_SUNANGLE, "SunAngle", VTYPE_DMS, nullptr},
    {STREAM_SURFACEID, "StreamSurfaceId", VTYPE_INT, nullptr},
    {STREAM_RGBCOLOUR, "RGBcolour", VTYPE_BLOCK, nullptr},
    {STREAM_COLOURLIST, "ColourList", VTYPE_LIST, nullptr},
    {STREAM_ANNOTATED, "BeingAnnotated", VTYPE_YN, nullptr},
    {STREAM_CLASS8, "ClassColour8", VTYPE_INT, nullptr},
    {STREAM_LIST8, "ColourList8bit", VTYPE_LIST, nullptr},
    {STREAM_CLASS24, "ClassColour24", VTYPE_C24, nullptr},
    {STREAM_LIST24, "ColourList24bit", VTYPE_LIST, nullptr},
    {STREAM_COORDSPACE, "CoordinateSpace", VTYPE_BLOCK, nullptr},
    {STREAM_TOPLEFT, "TopLeftCorner", VTYPE_BLOCK, nullptr},
    {STREAM_BOTTOMRIGHT, "BottomRightCorner", VTYPE_BLOCK, nullptr},
    {STREAM_MULTIPLE, "MultipleCoordspaces", VTYPE_YN, nullptr},
    {STREAM_DESIRED, "DesiredCoordinateType", VTYPE_ENUM, coordinate_types},
    {STREAM_POSTSCRIPT, "PostScriptFilename", VTYPE_FILENAME, nullptr},
    {STREAM_DATATYPE, "Datatype", VTYPE_ENUM, data_types},
    {STREAM_GENERATED, "GeneratedVectorType", VTYPE_ENUM, generated_types},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Used for all three components. Its high byte is 254 (65279 >> 8), so the 24-bit form of the
// default colour is 254, 254, 254.
constexpr uint16_t kDefaultColour = 65279;
const char *const kVectorProgram = "ksmps_ksvec";
// Looked for as a substring of FileExtent. When present, the Dataset of a link is a parameter
// string with a path inside it, not a plain file name.
const char *const kManaged = "MANAGERELATIVEPATHS";

char *stream_dup(const char *s) {
    return s ? strsave(s) : nullptr;
}

// Letter case of the program name is ignored. Reading and writing both use this test to turn off
// such a link when it has no dataset.
bool is_vector_link(const Stream *l) {
    return l->Type == Stream_DynamicLink && l->FilterProgramName != nullptr &&
           KSS_strcasecmp(l->FilterProgramName, kVectorProgram) == 0;
}

// The layer's colours as one array of count triples; other arrays are resized to match later.
void set_colours(Stream *l, std::vector<uint16_t> colours) {
    safe_free(l->colours);
    l->colours = nullptr;
    // Only whole triples are counted, so callers pass a multiple of three. An empty vector leaves
    // a null array and a count of 0, which settle_colours takes as "no colours".
    l->colour_count = static_cast<int32_t>(colours.size() / 3);
    if (l->colour_count > 0) {
        l->colours = alloc_array<uint16_t>(colours.size());
        std::memcpy(l->colours, colours.data(), colours.size() * sizeof(uint16_t));
    }
}

// Takes over the list and frees it, so the caller must not use it afterwards. A null list gives an
// empty vector, and text that does not start with a number counts as 0.
std::vector<long> list_numbers(KssTextNode *list) {
    std::vector<long> numbers;
    for (const KssTextNode *n = list; n != nullptr; n = n->next)
        numbers.push_back(std::strtol(n->text, nullptr, 10));
    KSS_free_textnodes(list);
    return numbers;
}

// Clamps before the cast, which would otherwise wrap: 300 becomes 255 rather than 44, and -5
// becomes 0.
uint8_t stream_byte_of(long v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// What one read has to remember beyond the layer itself. Members may come in varying order, so
// decisions that depend on several of them wait here until after_read.
struct StreamRead {
    Stream *l = nullptr;
    bool formula_seen = false;
    int32_t generated = GV_None;
    int nested_error = 0;
    // The class colours as read; sized to the colour count after the read.
    std::vector<uint8_t> c8;
    std::vector<uint8_t> c24;
};

// Takes over the dataset string: each branch either stores it in the layer or frees it. If
// DatasetDirectory came first, read_directory has parked the directory in l->Dataset, and the
// middle branch joins the two.
void read_dataset(Stream *l, char *dataset) {
    if (KSM_path_is_abs(dataset)) {
        take_string(&l->Dataset, dataset);
    } else if (!is_empty(l->Dataset)) {
        // Joined to the directory met before it; when the joined name cannot be made absolute
        // (a name written without its extension) it is kept, so the directory is not lost.
        char *joined = nullptr, *absolute = nullptr;
        if (KSM_build_filepath(&joined, l->Dataset, dataset, nullptr) != 0) {
            safe_free(joined);
            take_string(&l->Dataset, dataset);
        } else if (KSM_build_abs_fspec(&absolute, nullptr, joined) == 0) {
            take_string(&l->Dataset, absolute);
            safe_free(joined);
            safe_free(dataset);
        } else {
            safe_free(absolute);
            take_string(&l->Dataset, joined);
            safe_free(dataset);
        }
    } else {
        // With no directory known yet, only environment variables are expanded. A relative name
        // stays relative until read_directory or after_read resolves it.
        char *expanded = KSS_expand_env_vars(dataset);
        safe_free(dataset);
        take_string(&l->Dataset, expanded);
    }
    // An extent already read is kept; the extension of the dataset only fills an empty one. A
    // FileExtent member that comes later still replaces it.
    if (is_empty(l->FileExtent))
        take_string(&l->FileExtent, KSM_get_ext(l->Dataset));
}

// The counterpart of read_dataset for the other member order. With no dataset yet, the directory
// is parked in l->Dataset; with "b.kss" already read, the directory is joined in front of it here.
void read_directory(Stream *l, char *directory) {
    if (is_empty(l->Dataset)) {
        take_string(&l->Dataset, directory);
        return;
    }
    // A dataset that is already absolute wins, and the directory is simply dropped.
    if (!KSM_path_is_abs(l->Dataset)) {
        char *joined = nullptr, *absolute = nullptr;
        if (KSM_build_filepath(&joined, directory, l->Dataset, nullptr) == 0) {
            if (KSM_build_abs_fspec(&absolute, nullptr, joined) == 0)
                take_string(&l->Dataset, absolute);
            else {
                safe_free(absolute);
                take_string(&l->Dataset, joined);
                // The layer now holds this string, so the pointer is cleared to keep the shared
                // free below from releasing it.
                joined = nullptr;
            }
        }
        safe_free(joined);
    }
    safe_free(directory);
}

// Keeps the first failure and ignores later ones. Reading goes on, and eg_stream returns the kept
// value once the block itself has been read without error.
void stream_note_nested(StreamRead *r, int result) {
    if (r->nested_error == 0 && result != 0)
        r->nested_error = result;
}

// Called by eg_general for each member of the block. Strings and lists in the value become this
// function's to keep or free, so every case must store, convert or release them.
void read_stream_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<StreamRead *>(record);
    Stream *l = r->l;
    // Run-time members; the two class colour lists are always read.
    if (v->code >= STREAM_ANNOTATED && v->code <= STREAM_POSTSCRIPT && v->code != STREAM_LIST8 &&
        v->code != STREAM_LIST24 && !read_transients) {
        // The value may be a whole nested block, such as CoordinateSpace, so it has to be passed
        // over explicitly instead of being ignored.
        skip_member_value(v);
        return;
    }
    switch (v->code) {
    case STREAM_DESCRIPTION:
        take_string(&l->Description, v->v.s);
        break;
    case STREAM_TURNEDOFF:
        l->TurnedOff = v->v.i;
        break;
    case STREAM_TYPE:
        l->Type = v->v.i;
        break;
    case STREAM_DIRECTORY:
        read_directory(l, v->v.s);
        break;
    case STREAM_DATASET:
        read_dataset(l, v->v.s);
        break;
    case STREAM_MENU:
        take_string(&l->MenuButtonDescription, v->v.s);
        break;
    case STREAM_PROGRAM:
        take_string(&l->FilterProgramName, v->v.s);
        break;
    case STREAM_LINKTYPE:
        l->LinkType = v->v.i;
        break;
    case STREAM_EXTENT:
        take_string(&l->FileExtent, v->v.s);
        break;
    case STREAM_INIT:
        take_string(&l->InitialisationProgram, v->v.s);
        break;
    case STREAM_CANEDIT:
        l->CanEdit = v->v.i ? 1 : 0;
        break;
    case STREAM_EDIT:
        take_string(&l->EditProgram, v->v.s);
        break;
    case STREAM_SCATTERGRAM:
        l->IsScattergramRegion = v->v.i;
        break;
    case STREAM_INPUT: {
        StreamInput *in = nullptr;
        stream_note_nested(r, eg_streaminput(&in, nullptr));
        // Walks to the end so that inputs keep the order of the file. With an empty list last
        // stays null, which gives the first input a null previous and makes it the head.
        StreamInput *last = l->inputs;
        while (last != nullptr && last->next != nullptr)
            last = last->next;
        in->previous = last;
        if (last == nullptr)
            l->inputs = in;
        else
            last->next = in;
        break;
    }
    case STREAM_FORMULA:
        stream_note_nested(r, eg_formula_noalloc(&l->formula, nullptr));
        // Stops after_read from filling in the default formula over the one read from the file.
        r->formula_seen = true;
        break;
    case STREAM_KERNEL:
        append_kernel(&l->kernels, read_kernel_block());
        break;
    case STREAM_TRANSFORM:
        append_transform(&l->transforms, read_transform_block());
        break;
    case STREAM_STATICSHADE:
        l->DoStaticShade = v->v.i;
        break;
    case STREAM_AZIMUTH:
        l->SunAzimuth = v->v.d;
        break;
    case STREAM_SUNANGLE:
        l->SunAngle = v->v.d;
        break;
    case STREAM_SURFACEID:
        l->StreamSurfaceId = v->v.i;
        break;
    case STREAM_RGBCOLOUR: {
        // The block is read on top of the current first colour, so a first triple has to exist
        // before colours[0] to colours[2] are used.
        if (l->colour_count <= 0)
            set_colours(l, {0, 0, 0});
        RGBcolour c{l->colours[0], l->colours[1], l->colours[2]};
        eg_rgbcolour_noalloc(&c, nullptr);
        // Full white becomes the default colour, but only when all three components are 65535. A
        // colour such as 65535, 65535, 0 is kept as read.
        if (c.Red == 65535 && c.Green == 65535 && c.Blue == 65535)
            c = RGBcolour{kDefaultColour, kDefaultColour, kDefaultColour};
        l->colours[0] = c.Red;
        l->colours[1] = c.Green;
        l->colours[2] = c.Blue;
        break;
    }
    case STREAM_COLOURLIST: {
        std::vector<long> n = list_numbers(v->v.list);
        // The size is rounded up to whole triples and the gap filled with 0: four numbers give (4
        // + 2) / 3 * 3 = 6 entries, so the second colour keeps its red and gets zero green and
        // blue.
        std::vector<uint16_t> colours((n.size() + 2) / 3 * 3, 0);
        for (size_t i = 0; i < n.size(); ++i)
            colours[i] = static_cast<uint16_t>(n[i] < 0 ? 0 : n[i] > 65535 ? 65535 : n[i]);
        set_colours(l, colours);
        break;
    }
    case STREAM_ANNOTATED:
        l->BeingAnnotated = v->v.i;
        break;
    case STREAM_CLASS8:
        if (r->c8.empty())
            r->c8.resize(1);
        // Only the first entry is set, so the remaining entries of a list read earlier survive.
        r->c8[0] = stream_byte_of(v->v.i);
        break;
    case STREAM_LIST8:
        r->c8.clear();
        for (long n : list_numbers(v->v.list))
            r->c8.push_back(stream_byte_of(n));
        break;
    case STREAM_CLASS24:
        if (r->c24.size() < 3)
            r->c24.resize(3);
        std::memcpy(r->c24.data(), v->v.rgb, 3);
        break;
    case STREAM_LIST24: {
        std::vector<long> n = list_numbers(v->v.list);
        r->c24.assign(n.size() / 3 * 3, 0);
        for (size_t i = 0; i < r->c24.size(); ++i)
            r->c24[i] = stream_byte_of(n[i]);
        break;
    }
    case STREAM_COORDSPACE:
        // The coordinate space is embedded in the layer, so its old contents are released before
        // it is read again; a repeated block would otherwise overwrite them.
        ef_coordspace_contents(&l->coordspace);
        read_nested_coordspace(&l->coordspace);
        break;
    case STREAM_TOPLEFT:
        // The corner is read with the layer's coordinate space as it stands now. The
        // CoordinateSpace block therefore has to come before the corners, which is the order the
        // writer uses.
        eg_dscoord_spec_noalloc(&l->TopLeftCorner, nullptr, &l->coordspace);
        break;
    case STREAM_BOTTOMRIGHT:
        eg_dscoord_spec_noalloc(&l->BottomRightCorner, nullptr, &l->coordspace);
        break;
    case STREAM_MULTIPLE:
        l->MultipleCoordspaces = v->v.i ? 1 : 0;
        break;
    case STREAM_DESIRED:
        l->DesiredCoordinateType = v->v.i;
        break;
    case STREAM_POSTSCRIPT:
        take_string(&l->PostScriptFilename, v->v.s);
        break;
    case STREAM_GENERATED:
        // Only noted here, because the Type member that gives it meaning may come later;
        // convert_vector_kinds uses both after the read.
        r->generated = v->v.i;
        break;
    default: // Datatype
        // The member is accepted so that files containing it can be read, but its value is not
        // stored.
        free_member_value(v);
        break;
    }
}

// The part of a dynamic link's parameter string that names a file: after its first "file="
// (else "dir=") up to the next "|"; npos when there is none.
size_t managed_path(const std::string &s, size_t &end) {
    // "file=" is preferred even when "dir=" stands earlier in the string. In "x|file=a/b.kss|y"
    // the key is found at 2, so the path starts at 2 + 5 = 7 and ends at the bar at 14. The
    // caller's end is left alone when neither key is found.
    size_t at = s.find("file=");
    size_t skip = 5;
    if (at == std::string::npos) {
        at = s.find("dir=");
        skip = 4;
    }
    if (at == std::string::npos)
        return std::string::npos;
    at += skip;
    end = s.find('|', at);
    if (end == std::string::npos)
        end = s.size();
    return at;
}

// The parameter string with its managed path converted, or false when it has none or the
// conversion fails.
bool convert_managed(char **dataset, const char *directory, bool absolute) {
    if (*dataset == nullptr)
        return false;
    std::string s = *dataset;
    size_t end = 0;
    size_t at = managed_path(s, end);
    if (at == std::string::npos)
        return false;
    std::string part = s.substr(at, end - at);
    // Only the reading direction turns backslashes into slashes, and only within the path, not in
    // the other parameters.
    if (absolute)
        for (char &c : part)
            if (c == '\\')
                c = '/';
    char *converted = nullptr;
    int rc = absolute ? KSM_build_abs_fspec(&converted, directory, part.c_str())
                      : KSM_build_rel_fspec(&converted, directory, part.c_str());
    // On failure *dataset has not been touched yet, so the caller keeps its original string.
    if (rc != 0 || converted == nullptr) {
        safe_free(converted);
        return false;
    }
    // Only the path is exchanged. The key before it and any parameters from the next bar on stay
    // as they were.
    s.replace(at, end - at, converted);
    safe_free(converted);
    take_string(dataset, strsave(s.c_str()));
    return true;
}

// Copies each string, so literals can be passed, and replaces what the layer held. Dataset,
// EditProgram, TurnedOff and the colours are left alone; callers that need other values set them
// afterwards.
void set_link(Stream *l, const char *menu, const char *program, int32_t link_type,
              const char *extent, const char *init, bool can_edit) {
    l->Type = Stream_DynamicLink;
    take_string(&l->MenuButtonDescription, strsave(menu));
    take_string(&l->FilterProgramName, strsave(program));
    l->LinkType = link_type;
    take_string(&l->FileExtent, strsave(extent));
    take_string(&l->InitialisationProgram, strsave(init));
    l->CanEdit = can_edit ? 1 : 0;
}

// Older vector layer kinds become dynamic links.
void convert_vector_kinds(Stream *l, int32_t generated) {
    // The kind already has a dataset of its own, so only the link members are set. After this the
    // layer passes is_vector_link, on which the last step of after_read depends.
    if (l->Type == Stream_DatasetVector) {
        set_link(l, "Annotation overlay", kVectorProgram, LinkType_Monocolour, ".ksv",
                 "ksminit_kss", true);
        return;
    }
    if (l->Type != Stream_GeneratedVector)
        return;
    // Set before the switch so that a kind without a case below, such as GV_None, also ends as a
    // dynamic link, with its other members as read.
    l->Type = Stream_DynamicLink;
    switch (generated) {
    case GV_Performance:
        set_link(l, "Show arguments for No Parameter", "ksmps_info", LinkType_Monocolour, "", "",
                 false);
        break;
    case GV_CellGrid:
    case GV_CellTickGrid:
    case GV_Regions:
        // These three kinds share everything but the menu text and the program, which are chosen
        // in parallel: a new kind needs a branch in both conditionals.
        set_link(l,
                 generated == GV_CellGrid       ? "Dataset Cell Grid"
                 : generated == GV_CellTickGrid ? "Dataset Cell Tick Grid"
                                                : "Regions Outlined",
                 generated == GV_CellGrid       ? "ksmps_cell_grid"
                 : generated == GV_CellTickGrid ? "ksmps_cell_tgrid"
                                                : "ksmps_region_outline",
                 LinkType_Monocolour, ".kss", "ksminit_kss", false);
        // Layers of these three kinds start switched off, whatever the file said.
        l->TurnedOff = 1;
        break;
    case GV_LLGrid:
    case GV_LLTickGrid:
        // The plain grid and the tick grid both become the tick grid link, so the difference
        // between them is not kept.
        set_link(l, "Latitude-Longitude Tick Grid", "ksmps_ll_tgrid", LinkType_Monocolour,
                 "ksm_choose_ll_grid", "ksminit_notraw", false);
        // Replaces any dataset that was read. This has to happen after the path handling in
        // after_read, which would otherwise try to make the word "Variable" an absolute path.
        take_string(&l->Dataset, strsave("Variable"));
        break;
    case GV_ENGrid:
    case GV_ENTickGrid:
    case GV_Cache:
        // Here too the plain grid and the tick grid end as one link, and GV_Cache is given the
        // same one.
        set_link(l, "Easting/Northing Tick Grid", "ksmps_en_tgrid", LinkType_Monocolour,
                 "ksm_choose_en_grid", "ksminit_notraw", false);
        take_string(&l->Dataset, strsave("Variable"));
        break;
    default:
        break;
    }
}

// A layer without colours gets the default one; the class colour arrays get one entry per
// colour, the 24-bit ones from the high bytes of the colours.
void settle_colours(Stream *l, const std::vector<uint8_t> &c8, bool add_default = true) {
    // setup_default_colour_array passes false for add_default, so a layer can be left without
    // colours there; a read always ends with at least one.
    if (l->colour_count <= 0 && add_default)
        set_colours(l, {kDefaultColour, kDefaultColour, kDefaultColour});
    const auto n = static_cast<size_t>(l->colour_count > 0 ? l->colour_count : 0);
    // The old arrays were sized for an earlier colour count, so they are dropped even when the new
    // count is 0.
    safe_free(l->colours8);
    safe_free(l->colours24);
    l->colours8 = l->colours24 = nullptr;
    if (n == 0)
        return;
    l->colours8 = alloc_array<uint8_t>(n);
    // Copies no more than the shorter side holds: with 3 colours and 5 values read, the last 2
    // values are dropped.
    if (!c8.empty())
        std::memcpy(l->colours8, c8.data(), std::min(n, c8.size()));
    l->colours24 = alloc_array<uint8_t>(3 * n);
    // Takes the high byte of each 16-bit component: 65535 gives 255, 256 gives 1 and 255 gives 0.
    for (size_t i = 0; i < 3 * n; ++i)
        l->colours24[i] = static_cast<uint8_t>(l->colours[i] >> 8);
}

// Whether a PostScript cache file name read from a file names a file directly inside the user's
// private temporary directory, where the engines make every cache name: only there may a name
// from a file be written over and deleted as a cache.
bool private_cache_name(const char *name) {
    char *own = KSM_get_private_temp_dir();
    // Without a known private directory no name qualifies, so the name from the file is dropped
    // rather than accepted.
    const bool inside = own != nullptr && KSM_path_in_directory(name, own);
    safe_free(own);
    return inside;
}

// Runs once after a successful read, when member order no longer matters. The order of the steps
// does: paths are settled before convert_vector_kinds may set Dataset to a plain word, and the
// check for an empty dataset comes last because a DatasetVector layer becomes a vector link only
// during that conversion.
void after_read(Stream *l, StreamRead &r) {
    // A cache name from a file that points anywhere else is forgotten: the layer is given a
    // fresh cache file when it is drawn.
    if (l->PostScriptFilename != nullptr && !private_cache_name(l->PostScriptFilename)) {
        safe_free(l->PostScriptFilename);
        l->PostScriptFilename = nullptr;
    }
    bool managed = false;
    if (l->FileExtent != nullptr && std::strstr(l->FileExtent, kManaged) != nullptr) {
        convert_managed(&l->Dataset, KSS_get_parent_path(), true);
        // Set even when the conversion fails or finds no path. The step below would otherwise take
        // the whole parameter string for a relative file name.
        managed = true;
    }
    // A relative name is made absolute where possible; if that fails the layer keeps the name as
    // written.
    if (!managed && !is_empty(l->Dataset) && !KSM_path_is_abs(l->Dataset)) {
        char *absolute = nullptr;
        if (KSM_build_abs_fspec(&absolute, nullptr, l->Dataset) == 0)
            take_string(&l->Dataset, absolute);
        else
            safe_free(absolute);
    }
    if (!r.formula_seen)
        df_formula_noalloc(&l->formula);
    convert_vector_kinds(l, r.generated);
    settle_colours(l, r.c8);
    if (is_vector_link(l) && is_empty(l->Dataset))
        l->TurnedOff = 1;
}

void stream_write_yn(int32_t flag, int code) {
    // Reduces the flag to one byte holding 0 or 1, whose address is then passed on, so a field
    // holding 2 is written the same as one holding 1.
    uint8_t b = flag ? 1 : 0;
    ep_line(&b, code, stream_table);
}

// Writes the members in an order the reader can use, above all the coordinate space before the
// corners. The const is cast away because the writing functions for nested records are given
// non-const pointers.
void write_stream_members(const void *record) {
    auto *l = static_cast<Stream *>(const_cast<void *>(record));
    const bool link = l->Type == Stream_DynamicLink;
    if (l->TurnedOff)
        stream_write_yn(l->TurnedOff, STREAM_TURNEDOFF);
    ep_line(&l->Type, STREAM_TYPE, stream_table);
    ep_line(&l->Description, STREAM_DESCRIPTION, stream_table);

    if (link) {
        // The conversion to a relative path works on a copy, so writing does not change the path
        // the layer uses in memory. It is left out when KSM_get_fspecs_abs() asks for absolute
        // names.
        char *dataset = stream_dup(l->Dataset);
        if (l->FileExtent != nullptr && std::strstr(l->FileExtent, kManaged) != nullptr &&
            !KSM_get_fspecs_abs())
            convert_managed(&dataset, KSS_get_parent_path(), false);
        // Frees the copy at the end of the scope, even if writing throws. It has to be created
        // after convert_managed, which may have replaced the string that dataset points to.
        struct Free {
            char *s;
            ~Free() { safe_free(s); }
        } guard{dataset};
        ep_line(&guard.s, STREAM_DATASET, stream_table);
    } else {
        char *ext = KSM_get_ext(l->Dataset ? l->Dataset : "");
        // The extent is appended only when the name lacks an extension and both name and extent
        // are non-empty: "a" with ".kss" is written as "a.kss", while "b.kss" is written
        // unchanged.
        char *dataset = !is_empty(ext) || is_empty(l->FileExtent) || is_empty(l->Dataset)
                            ? stream_dup(l->Dataset)
                            : KSM_add_ext(l->Dataset, l->FileExtent);
        safe_free(ext);
        struct Free {
            char *s;
            ~Free() { safe_free(s); }
        } guard{dataset};
        ep_line(&guard.s, STREAM_DATASET, stream_table);
    }

    if (link) {
        ep_line(&l->MenuButtonDescription, STREAM_MENU, stream_table);
        ep_line(&l->FilterProgramName, STREAM_PROGRAM, stream_table);
        ep_line(&l->LinkType, STREAM_LINKTYPE, stream_table);
        ep_line(&l->FileExtent, STREAM_EXTENT, stream_table);
        ep_line(&l->InitialisationProgram, STREAM_INIT, stream_table);
        stream_write_yn(l->CanEdit, STREAM_CANEDIT);
        ep_line(&l->EditProgram, STREAM_EDIT, stream_table);
    }

    // A class display writes its full colour list; a classification or a link writes only its
    // first colour. Other types write none, and reading them back gives the default colour through
    // settle_colours.
    const bool class_display = l->Type == Stream_ClassificationDisplay;
    const bool single_colour = l->Type == Stream_Classification || link;
    if (class_display && l->colour_count > 0 && l->colours != nullptr) {
        // Only supplies an address for ep_line, which writes the member's name; the numbers
        // themselves come from ep_rgb_colours.
        int marker = 0;
        ep_line(&marker, STREAM_COLOURLIST, stream_table);
        ep_rgb_colours(l->colours, l->colour_count);
    } else if (single_colour && l->colour_count > 0 && l->colours != nullptr) {
        RGBcolour c{l->colours[0], l->colours[1], l->colours[2]};
        ep_rgbcolour(&c, nullptr);
    }

    // A link has none of these raster members, just as the members of the link block above are
    // written for links alone.
    if (!link) {
        stream_write_yn(l->DoStaticShade, STREAM_STATICSHADE);
        ep_line(&l->SunAzimuth, STREAM_AZIMUTH, stream_table);
        ep_line(&l->SunAngle, STREAM_SUNANGLE, stream_table);
        if (l->IsScattergramRegion)
            stream_write_yn(l->IsScattergramRegion, STREAM_SCATTERGRAM);
        // Inputs, kernels and transforms are written in list order; the reader appends each one,
        // so the order survives a round trip.
        for (StreamInput *in = l->inputs; in != nullptr; in = in->next)
            ep_streaminput(in, nullptr);
        ep_formula(&l->formula, nullptr);
        for (Kernel *k = l->kernels; k != nullptr; k = k->next)
            ep_kernel(k, nullptr);
        for (Transform *t = l->transforms; t != nullptr; t = t->next)
            ep_transform(t, nullptr);
    }

    // The run-time members below are written only on request, matching the test on read_transients
    // in read_stream_member.
    if (!write_transients)
        return;
    stream_write_yn(l->BeingAnnotated, STREAM_ANNOTATED);
    if (class_display && l->colour_count > 0) {
        int marker = 0;
        if (l->colours8 != nullptr) {
            ep_line(&marker, STREAM_LIST8, stream_table);
            ep_c8_colours(l->colours8, l->colour_count);
        }
        if (l->colours24 != nullptr) {
            ep_line(&marker, STREAM_LIST24, stream_table);
            ep_c24_colours(l->colours24, l->colour_count);
        }
    } else if (single_colour && l->colour_count > 0) {
        if (l->colours8 != nullptr) {
            // ClassColour8 is an integer member while the array holds bytes, so the value is
            // widened first; passing the array's address would make the writer read past a
            // one-entry array.
            int32_t c8 = l->colours8[0];
            ep_line(&c8, STREAM_CLASS8, stream_table);
        }
        if (l->colours24 != nullptr)
            ep_line(l->colours24, STREAM_CLASS24, stream_table);
    }
    // Must precede the two corners, which are written, and later read, with this coordinate space.
    ep_coordspace(&l->coordspace, nullptr);
    ep_dscoord_spec(&l->TopLeftCorner, nullptr, "TopLeftCorner", &l->coordspace);
    ep_dscoord_spec(&l->BottomRightCorner, nullptr, "BottomRightCorner", &l->coordspace);
    stream_write_yn(l->MultipleCoordspaces, STREAM_MULTIPLE);
    // Other values have no name in coordinate_types, so the line is left out for them.
    if (l->DesiredCoordinateType >= 0 && l->DesiredCoordinateType <= 3)
        ep_line(&l->DesiredCoordinateType, STREAM_DESIRED, stream_table);
    ep_line(&l->PostScriptFilename, STREAM_POSTSCRIPT, stream_table);
}

// The count is in elements, not bytes. A null source or a count of 0 gives null, so cp_stream
// needs no test of its own. The bytes are copied as they are, so T must be a plain type.
template <class T> T *copy_array(const T *source, size_t count) {
    if (source == nullptr || count == 0)
        return nullptr;
    T *c = alloc_array<T>(count);
    std::memcpy(c, source, count * sizeof(T));
    return c;
}

// Returns literals that must not be freed. Two texts differ from the names in stream_types, "Class
// Display" and "Annotation". With " Layer" added they have to match the list in
// check_for_default_layer_desc, or a default text would no longer be recognised.
const char *default_description(int32_t type) {
    switch (type) {
    case Stream_Red:
        return "Red";
    case Stream_Green:
        return "Green";
    case Stream_Blue:
        return "Blue";
    case Stream_Hue:
        return "Hue";
    case Stream_Saturation:
        return "Saturation";
    case Stream_Intensity:
        return "Intensity";
    case Stream_Pseudo:
        return "Pseudo";
    case Stream_Height:
        return "Height";
    case Stream_ClassificationDisplay:
        return "Class Display";
    case Stream_Classification:
        return "Classification";
    case Stream_DynamicLink:
        return "Annotation";
    default:
        return "Unknown";
    }
}

} // namespace

extern "C" {

int ea_stream(Stream **layer) {
    *layer = alloc_record<Stream>();
    return 0;
}

// Releases this layer and all it owns, but does not touch the previous and next layers. A layer
// that is in a list has to be unlinked first.
int ef_stream(Stream *l) {
    if (l == nullptr)
        return 0;
    for (char **text :
         {&l->Description, &l->Dataset, &l->MenuButtonDescription, &l->FilterProgramName,
          &l->FileExtent, &l->InitialisationProgram, &l->EditProgram, &l->PostScriptFilename})
        clear_string(text);
    while (l->inputs != nullptr) {
        // The link is saved first because the input that holds it is freed on the next line.
        StreamInput *next = l->inputs->next;
        ef_streaminput(l->inputs);
        l->inputs = next;
    }
    ef_formula_contents(&l->formula);
    free_kernels(l->kernels);
    free_transforms(l->transforms);
    safe_free(l->colours);
    safe_free(l->colours8);
    safe_free(l->colours24);
    ef_coordspace_contents(&l->coordspace);
    // The layer owns its dataset header; cp_stream gives each copy a header of its own to match.
    ef_dshdr(l->dshdr);
    safe_free(l);
    return 0;
}

// The layer is created before anything is read, so *layer is set even when an error is returned,
// and the caller still has to release it. In that case after_read has not run: paths, colours and
// older kinds are as they came from the file.
int eg_stream(Stream **layer, const char *path) {
    HeaderLock lock;
    ea_stream(layer);
    StreamRead state;
    state.l = *layer;
    int result = eg_general(&state, path, "Stream", stream_table, read_stream_member);
    if (result == 0)
        result = state.nested_error;
    if (result == 0)
        after_read(*layer, state);
    return result;
}

int ep_stream(Stream *layer, const char *path) {
    if (layer == nullptr)
        return 0;
    // Writing can change the layer itself: a vector link without a dataset is switched off in
    // memory too, as after a read. This has to precede ep_general so that the TurnedOff line is
    // written.
    if (is_vector_link(layer) && is_empty(layer->Dataset))
        layer->TurnedOff = 1;
    return ep_general(layer, path, "Stream", write_stream_members);
}

int cp_stream(Stream **out, const Stream *s) {
    if (s == nullptr) {
        *out = nullptr;
        return 0;
    }
    // The assignment below brings over the plain values but also every pointer of the source. Each
    // owned pointer must then be replaced by a copy, or both layers would free the same memory; a
    // new pointer member in Stream needs its own line here.
    Stream *c = alloc_record<Stream>();
    *c = *s;
    // The copy is in no list yet, whatever list the source stands in.
    c->previous = c->next = nullptr;
    for (char **text :
         {&c->Description, &c->Dataset, &c->MenuButtonDescription, &c->FilterProgramName,
          &c->FileExtent, &c->InitialisationProgram, &c->EditProgram, &c->PostScriptFilename})
        *text = stream_dup(*text);
    // Still points at the source's inputs after the assignment, so it is cleared before a new list
    // is built.
    c->inputs = nullptr;
    StreamInput *last = nullptr;
    for (const StreamInput *in = s->inputs; in != nullptr; in = in->next) {
        StreamInput *copy = nullptr;
        cp_streaminput(&copy, in);
        copy->previous = last;
        if (last == nullptr)
            c->inputs = copy;
        else
            last->next = copy;
        last = copy;
    }
    // Emptied first, so that the copying function does not start from pointers that still belong
    // to the source. The coordinate space and the dataset header below are reset for the same
    // reason.
    c->formula = Formula{};
    cp_formula_noalloc(&c->formula, &s->formula);
    c->kernels = copy_kernels(s->kernels);
    c->transforms = copy_transforms(s->transforms);
    // A negative count becomes 0 before the conversion to an unsigned size, where it would turn
    // into a huge number.
    const auto n = s->colour_count > 0 ? static_cast<size_t>(s->colour_count) : 0;
    c->colours = copy_array(s->colours, 3 * n);
    c->colours8 = copy_array(s->colours8, n);
    c->colours24 = copy_array(s->colours24, 3 * n);
    c->coordspace = CoordSpace{};
    cp_coordspace_noalloc(&c->coordspace, &s->coordspace);
    c->dshdr = nullptr;
    cp_dshdr(&c->dshdr, s->dshdr);
    // The surface id is not carried over from the source. A copy has 0, whereas a layer made by
    // df_stream has 1.
    c->StreamSurfaceId = 0;
    *out = c;
    return 0;
}

int df_stream(Stream **layer, int32_t type) {
    *layer = nullptr;
    // The range test relies on the values from Stream_Red to Stream_Classification being raster
    // types without a gap. Stream_DatasetBand is tested on its own.
    const bool raster =
        (type >= Stream_Red && type <= Stream_Classification) || type == Stream_DatasetBand;
    // The unknown type and the two older vector kinds are refused. *layer is already null by then,
    // so the caller has nothing to free.
    if (!raster && type != Stream_DynamicLink)
        return kss_error::invalid_stream_type();
    Stream *l = nullptr;
    ea_stream(&l);
    l->Type = type;
    // A new layer starts switched off, and its text members are empty strings rather than null
    // where they are set here.
    l->TurnedOff = 1;
    l->Dataset = strsave("");
    if (raster) {
        l->Description = get_default_layer_description(type, 1);
        df_formula_noalloc(&l->formula);
        ea_streaminput(&l->inputs);
        l->inputs->StreamInputID = 1;
        // These three types start with a transform of the histogram-only kind; the other raster
        // types get a linear one.
        const bool histogram = type == Stream_Height || type == Stream_ClassificationDisplay ||
                               type == Stream_Classification;
        df_transform(&l->transforms, histogram ? Transform_HistogramOnly : Transform_Linear);
    } else {
        for (char **text : {&l->MenuButtonDescription, &l->FilterProgramName, &l->FileExtent,
                            &l->InitialisationProgram, &l->EditProgram})
            *text = strsave("");
        l->LinkType = LinkType_Monocolour;
    }
    set_colours(l, {kDefaultColour, kDefaultColour, kDefaultColour});
    // One entry for the one colour set above, the same sizes settle_colours would use; the 24-bit
    // entries become 254.
    l->colours8 = alloc_array<uint8_t>(1);
    l->colours24 = alloc_array<uint8_t>(3);
    for (int i = 0; i < 3; ++i)
        l->colours24[i] = static_cast<uint8_t>(kDefaultColour >> 8);
    l->SunAzimuth = 45.0;
    l->SunAngle = 45.0;
    l->StreamSurfaceId = 1;
    *layer = l;
    return 0;
}

// Returns a pointer into the static table, not to be freed, or null for a value that is not in it.
const char *stream_type_name(int32_t type) {
    for (const KssEnum *e = stream_types; e->name != nullptr; ++e)
        if (e->value == type)
            return e->name;
    return nullptr;
}

// Tells whether a layer of this type can be used in the given colour mode. A red layer gives 1 in
// ColorMode_RGB and 0 in ColorMode_HSI, while height, class and link layers give 1 in any mode.
// Types not listed, Stream_DatasetBand among them, give 0.
int stream_is_valid(const Stream *layer, int32_t mode) {
    if (layer == nullptr)
        return 0;
    const bool rtshade_or_dataset = mode == ColorMode_RTSHADE || mode == ColorMode_DATASET;
    switch (layer->Type) {
    case Stream_Red:
    case Stream_Green:
    case Stream_Blue:
        return mode == ColorMode_RGB || rtshade_or_dataset;
    case Stream_Hue:
    case Stream_Saturation:
        return mode == ColorMode_HSI || rtshade_or_dataset;
    case Stream_Intensity:
        return mode == ColorMode_RGB || mode == ColorMode_HSI || mode == ColorMode_PSEUDO ||
               rtshade_or_dataset;
    case Stream_Pseudo:
        return mode == ColorMode_PSEUDO || rtshade_or_dataset;
    case Stream_Height:
    case Stream_ClassificationDisplay:
    case Stream_Classification:
    case Stream_DynamicLink:
        return 1;
    default:
        return 0;
    }
}

// Returns a new string that the caller owns: Stream_Red gives "Red Layer" with the suffix and
// "Red" without it.
char *get_default_layer_description(int32_t type, int with_suffix) {
    std::string s = default_description(type);
    if (with_suffix)
        s += " Layer";
    return strsave(s.c_str());
}

// Brings an untouched default description in line with the layer's current type: "Red Layer" on a
// layer that is now of type Height becomes "Height Layer". A text the user chose is kept, and so
// is "Unknown Layer", which is not in the list.
int check_for_default_layer_desc(Stream *layer) {
    if (layer == nullptr || layer->Description == nullptr)
        return 0;
    static const char *const defaults[] = {
        "Pseudo Layer",     "Red Layer",           "Green Layer",         "Blue Layer",
        "Height Layer",     "Hue Layer",           "Saturation Layer",    "Intensity Layer",
        "Annotation Layer", "Class Display Layer", "Classification Layer"};
    // Any description that begins with "Copy of", in any letter case, counts as a default, so
    // whatever follows those words is lost when it is replaced.
    bool is_default = KSS_strncasecmp(layer->Description, "Copy of", 7) == 0;
    for (const char *d : defaults)
        is_default = is_default || KSS_strcasecmp(layer->Description, d) == 0;
    if (is_default)
        take_string(&layer->Description, get_default_layer_description(layer->Type, 1));
    return 0;
}

// Gives the layer one colour per class region of the header, in list order: four class regions
// yield 12 numbers and a count of 4. Regions of other types are passed over.
int setup_default_colour_array(const DatasetHeader *header, Stream *layer) {
    if (header == nullptr || layer == nullptr)
        return 0;
    std::vector<uint16_t> colours;
    for (const RegionInfo *r = header->rasterinfo.regions; r != nullptr; r = r->next)
        if (r->Type == Region_Class) {
            colours.push_back(r->colour.Red);
            colours.push_back(r->colour.Green);
            colours.push_back(r->colour.Blue);
        }
    // Replaces the layer's colours even when no class region was found; the layer is then left
    // with none, because settle_colours is told not to add the default.
    set_colours(layer, colours);
    settle_colours(layer, {}, false);
    return 0;
}

} // extern "C"
