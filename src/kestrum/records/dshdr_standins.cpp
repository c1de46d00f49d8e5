// Stand-ins for the algorithm record family and the algorithm navigation that dataset headers
// call (see dshdr_standins.h). Until the algorithm reader exists, an
// Algorithm block inside a dataset header is passed over and the header gets an empty algorithm,
// which marks it as a virtual dataset; writing such a header fails, so that a header read this way
// never overwrites the algorithm it came with. Algorithm files cannot be read yet.

#include "dshdr_standins.h"

#include "kestrum/blocktext/block_writer.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <cstring>

using namespace kestrum::records;

namespace {

// Gives a copied record its own text, so that freeing the copy and its source never releases the
// same string twice. A null member stays null.
char *dup(const char *s) {
    return s ? strsave(s) : nullptr;
}

// Frees what a layer holds of its own; records of other families it may point to (formula,
// kernels, transforms) are never made by these stand-ins.
void free_stream(Stream *s) {
    // The list holds the addresses of the members, not their values, so clear_string works on the
    // record's own pointers. copy_stream duplicates the same eight members; a text member added to
    // one list belongs in the other too.
    for (char **text :
         {&s->Description, &s->Dataset, &s->MenuButtonDescription, &s->FilterProgramName,
          &s->FileExtent, &s->InitialisationProgram, &s->EditProgram, &s->PostScriptFilename})
        clear_string(text);
    safe_free(s->colours);
    safe_free(s->colours8);
    safe_free(s->colours24);
    ef_coordspace_contents(&s->coordspace);
    ef_dshdr(s->dshdr);
    while (s->inputs != nullptr) {
        // The link has to be saved before the node that holds it is freed.
        StreamInput *next = s->inputs->next;
        safe_free(s->inputs);
        s->inputs = next;
    }
    safe_free(s);
}

// Releases the surface together with its whole layer list. Layers go first because the list can be
// reached only through the surface.
void free_surface(Surface *surface) {
    while (surface->streams != nullptr) {
        Stream *next = surface->streams->next;
        free_stream(surface->streams);
        surface->streams = next;
    }
    clear_string(&surface->Name);
    clear_string(&surface->LookupTable);
    safe_free(surface);
}

// Null or empty input gives null rather than a zero-length allocation. The copy is bytewise, so T
// must be a plain type without pointers it owns.
template <class T> T *copy_array(const T *source, size_t count) {
    if (source == nullptr || count == 0)
        return nullptr;
    T *copy = alloc_array<T>(count);
    std::memcpy(copy, source, count * sizeof(T));
    return copy;
}

// Starts from a member-by-member assignment, which leaves the copy sharing every pointer with its
// source. The lines after it replace each of those pointers with a duplicate or null, so a new
// pointer member needs a line here as well. The caller links the result into a list.
Stream *copy_stream(const Stream *s) {
    Stream *c = alloc_record<Stream>();
    *c = *s;
    c->previous = c->next = nullptr;
    for (char **text :
         {&c->Description, &c->Dataset, &c->MenuButtonDescription, &c->FilterProgramName,
          &c->FileExtent, &c->InitialisationProgram, &c->EditProgram, &c->PostScriptFilename})
        *text = dup(*text);
    // A negative count is taken as 0, since converting it to size_t directly would give a huge
    // length. With a count of 256, colours and colours24 get 768 elements each and colours8 gets
    // 256.
    size_t n = s->colour_count > 0 ? static_cast<size_t>(s->colour_count) : 0;
    c->colours = copy_array(s->colours, 3 * n);
    c->colours8 = copy_array(s->colours8, n);
    c->colours24 = copy_array(s->colours24, 3 * n);
    // The assignment above copied the source's coordinate space, including anything it points to.
    // It is emptied first so that the copy starts from a blank record and not from the source's
    // contents.
    c->coordspace = CoordSpace{};
    cp_coordspace_noalloc(&c->coordspace, &s->coordspace);
    // Cleared before the call so that cp_dshdr does not find the source's header in its output.
    c->dshdr = nullptr;
    cp_dshdr(&c->dshdr, s->dshdr);
    // Inputs, formula, kernels and transforms are not duplicated. Left as assigned, inputs would
    // be freed once with the source and again with the copy.
    c->inputs = nullptr;
    c->formula = nullptr;
    c->kernels = nullptr;
    c->transforms = nullptr;
    c->StreamSurfaceId = 0;
    return c;
}

} // namespace

extern "C" {

int ea_algorithm(Algorithm **algorithm) {
    *algorithm = alloc_record<Algorithm>();
    (*algorithm)->allocated = 1;
    return 0;
}

// Null is accepted and does nothing. The record owns its texts, coordinate space, reserved colours
// and surfaces, and the surfaces own their layers; the current_ members only point into those and
// are not freed themselves.
int ef_algorithm(Algorithm *algorithm) {
    if (algorithm == nullptr)
        return 0;
    for (char **text : {&algorithm->Version, &algorithm->Name, &algorithm->Description,
                        &algorithm->Author, &algorithm->Comments, &algorithm->OutputFile,
                        &algorithm->extra_text[0], &algorithm->extra_text[1]})
        clear_string(text);
    ef_coordspace_contents(&algorithm->coordspace);
    while (algorithm->surfaces != nullptr) {
        Surface *next = algorithm->surfaces->next;
        free_surface(algorithm->surfaces);
        algorithm->surfaces = next;
    }
    safe_free(algorithm->ReservedColours);
    safe_free(algorithm->ReservedColours24bit);
    safe_free(algorithm);
    return 0;
}

// The output is set to null before the error is returned, so a caller never goes on with an old
// pointer. A null path is reported as empty text.
int eg_algorithm(Algorithm **algorithm, const char *path) {
    *algorithm = nullptr;
    return kss_error::invalid_file_type(path ? path : "");
}

// A path means a separate algorithm file, which fails as in eg_algorithm. Without one, the block
// is passed over in the text being read, with the header lock held until return. The empty record
// is made before the skip, so *algorithm is set even when 7 is returned.
int eg_vds_algorithm(Algorithm **algorithm, const char *path) {
    if (path != nullptr)
        return eg_algorithm(algorithm, path);
    HeaderLock lock;
    ea_algorithm(algorithm);
    return rf_skip_block() ? 0 : 7;
}

// The same code goes to abort_write and to the caller, so the write under way and the return value
// report one failure.
int ep_vds_algorithm(Algorithm *, const char *) {
    int code = kss_error::internal_error("algorithms cannot be written yet");
    kestrum::block::abort_write(code);
    return code;
}

// Deep copy in the manner of copy_stream: assign everything, then replace the pointers. A null
// source gives a null copy and success.
int cp_algorithm(Algorithm **out, const Algorithm *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    Algorithm *c = alloc_record<Algorithm>();
    *c = *source;
    for (char **text : {&c->Version, &c->Name, &c->Description, &c->Author, &c->Comments,
                        &c->OutputFile, &c->extra_text[0], &c->extra_text[1]})
        *text = dup(*text);
    c->coordspace = CoordSpace{};
    cp_coordspace_noalloc(&c->coordspace, &source->coordspace);
    // ReservedColours has one element per colour and ReservedColours24bit three, so a count of 10
    // copies 10 and 30. Negative counts become 0.
    size_t n =
        source->reserved_colour_count > 0 ? static_cast<size_t>(source->reserved_colour_count) : 0;
    c->ReservedColours = copy_array(source->ReservedColours, n);
    c->ReservedColours24bit = copy_array(source->ReservedColours24bit, 3 * n);
    c->threed = nullptr;
    c->surfaces = nullptr;
    // tail holds the address of the link to fill next: first the list head, then the next member
    // of the surface added last. This keeps the source's order without a special case for the
    // first surface; stail does the same for layers.
    Surface **tail = &c->surfaces;
    Surface *previous = nullptr;
    for (const Surface *s = source->surfaces; s != nullptr; s = s->next) {
        Surface *copy = alloc_record<Surface>();
        *copy = *s;
        copy->Name = dup(s->Name);
        copy->LookupTable = dup(s->LookupTable);
        copy->lut = nullptr;
        copy->previous = previous;
        copy->next = nullptr;
        copy->streams = nullptr;
        Stream **stail = &copy->streams;
        Stream *sprevious = nullptr;
        for (const Stream *l = s->streams; l != nullptr; l = l->next) {
            Stream *lc = copy_stream(l);
            lc->previous = sprevious;
            *stail = lc;
            stail = &lc->next;
            sprevious = lc;
        }
        *tail = copy;
        tail = &copy->next;
        previous = copy;
    }
    // The source's current pointers refer to its own surfaces and layers, so they cannot be kept.
    // The copy selects its first surface and that surface's first layer, whatever the source had
    // selected, or null where there is none.
    c->current_surface = c->surfaces;
    c->current_layer = c->surfaces ? c->surfaces->streams : nullptr;
    c->current_transform = nullptr;
    c->current_kernel = nullptr;
    c->current_transform_input = nullptr;
    c->current_kernel_input = nullptr;
    *out = c;
    return 0;
}

// Answers 0 without looking at the arguments, so callers are told that no layer uses the dataset.
int KSS_check_ds_in_alg(const Algorithm *, const char *, const char *) {
    return 0;
}

// Leaves the layer order unchanged and reports success.
int reverse_alg_stack(Algorithm *) {
    return 0;
}

// Without the layers' datasets only what the algorithm itself gives is set: the raster
// description's cell and band counts stay 0.
int KSS_setup_dsh_from_alg(DatasetHeader *header) {
    // Both checks come before the first assignment, so a failed call changes neither the header
    // nor the algorithm. A successful one also changes the algorithm: its first surface is
    // switched to the dataset colour mode.
    if (header == nullptr)
        return kss_error::null_dataset_header();
    Algorithm *a = header->algorithm;
    if (a == nullptr)
        return kss_error::no_algorithm();
    if (a->surfaces != nullptr)
        a->surfaces->ColorMode = ColorMode_DATASET;
    header->keep_version = 0;
    header->DataSetType = DataSetType_KSStorage;
    header->ByteOrder = byteorder();
    cp_coordspace_noalloc(&header->coordspace, &a->coordspace);
    header->DataType = DataType_Raster;
    header->rasterinfo.RegistrationCoord = a->TopLeftCorner;
    header->rasterinfo.CellType = CellType_IEEE8ByteReal;
    // Has to agree with CellType above: an 8-byte real takes 8 bytes a cell.
    header->rasterinfo.CellSize = 8;
    header->rasterinfo.NullCellValue = a->NullValue;
    // Marks the null value taken from the algorithm as present.
    header->rasterinfo.null_value_set = 1;
    setup_all_region(&header->rasterinfo);
    return 0;
}

} // extern "C"
