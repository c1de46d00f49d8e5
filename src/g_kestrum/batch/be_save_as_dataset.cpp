// SAVE [algorithm] AS DATASET: a private copy of the algorithm run through the processing engine
// for data values, written one line at a time into a new raster dataset.
#include "be_save_as_dataset.h"

#include "be_host_entries.h"
#include "be_lexer.h"
#include "be_objects.h"

#include "kestrum/algorithms/alg_output.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/engine/output_header.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/free_space.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Saves an algorithm as a raster dataset. be_save_as_dataset sorts the operands and makes a
// private copy, be_save_defaults fills a BeSaveInfo from a reference header, and the operands then
// override those defaults. Control passes through be_save_check_space and be_save_prepare to the
// host's write_dataset entry; be_save_write does the engine work line by line and replaces the
// header and data file together. BeSaveInfo carries the copy and the settings through all the
// steps, which must run in this order, and failures are reported through be_set_error.
int32_t be_to_int32(double x);

namespace {

// The directory a file name lies in: its own part, or the current directory for a bare name.
std::string directory_of(const char *file) {
    char *dir = KSM_get_dirname(file);
    std::string d = dir && *dir ? dir : ".";
    free(dir);
    return d;
}

// True when the file is, by its real path, the dataset of one of the algorithm's layers.
bool names_a_source(const Algorithm *a, const char *file) {
    // The library's own check runs first; the comparison of real paths then catches a source
    // reached through a link or another spelling of its path.
    const std::string dir = directory_of(file);
    if (KSS_check_ds_in_alg(a, dir.c_str(), file))
        return true;
    char *target = realpath(file, nullptr);
    // A file that does not exist yet has no real path and so cannot be one of the sources.
    if (!target)
        return false;
    bool same = false;
    for (const Surface *s = a->surfaces; s && !same; s = s->next)
        for (const Stream *l = s->streams; l && !same; l = l->next) {
            if (!l->Dataset || !*l->Dataset)
                continue;
            if (char *source = realpath(l->Dataset, nullptr)) {
                same = strcmp(source, target) == 0;
                free(source);
            }
        }
    free(target);
    return same;
}

// be_save_prepare turns these modes into the flat view before output.
bool is_3d(int32_t mode) {
    return mode == ViewMode_Planimetric3D || mode == ViewMode_Perspective3D ||
           mode == ViewMode_Flythrough;
}

// The program's set-up of an algorithm for output, or its core without the program.
void setup_for_output(Algorithm *a) {
    // The hook replaces the whole set-up; nothing below runs after it.
    if (be_setup_output_hook) {
        be_setup_output_hook(a);
        return;
    }
    a->XOffset = a->YOffset = 0;
    // Depends on be_save_prepare having set the colour mode of the surfaces beforehand. With the
    // aspect still enforced, adjust_for_aspect could change the extents.
    if (a->surfaces && a->surfaces->ColorMode == ColorMode_DATASET)
        a->EnforceAspect = 0;
    adjust_for_aspect(a, 100.0, 100.0);
    a->CanvasTopLeft = a->TopLeftCorner;
    a->CanvasBottomRight = a->BottomRightCorner;
    a->reserved_colour_count = 0;
    a->Colour24Flag = 1;
}

// The core's text of a failed step, with the system's reason for `error` where it gives none.
std::string failure_text(int error) {
    char text[KSS_ERRTEXT_SIZE];
    std::snprintf(text, sizeof text, "%s", KSS_error_text());
    if (error != 0 && !std::strstr(text, "Last system error")) {
        // errno is set again from the saved value, since the library calls above may have changed
        // it.
        errno = error;
        append_system_error(text, sizeof text);
    }
    return text;
}

} // namespace

void be_save_as_dataset(BeValue *object, BeValue *file, BeValue *o1, BeValue *o2, BeValue *o3,
                        BeValue *o4) {
    Algorithm *a = nullptr;
    if (object) {
        if (object->kind != BE_ALGORITHM || !object->v.object)
            be_yyerror("Can only save an Algorithm as a Dataset");
        else
            a = static_cast<Algorithm *>(object->v.object);
    } else {
        a = be_current.algorithm;
        if (!a)
            be_yyerror("No algorithm specified and no current algorithm to save as a Dataset");
    }
    if (!a)
        return;
    if (!file || file->kind != BE_STRING || !file->v.text) {
        be_yyerror("No filename to save dataset to");
        return;
    }
    // Stands for no cell type given, in which case the default from the reference header is kept.
    int32_t cell_type = -1;
    bool null_given = false, null_set = false;
    double null_value = 0;
    std::vector<double> sizes;
    // The operands are told apart by kind, and only the order of the numbers counts: the first is
    // the null value and the rest are width and height. So 0, 100, 200 gives null 0 and size 100
    // by 200, while "none", 100, 200 gives no null value and the same size.
    for (BeValue *o : {o1, o2, o3, o4}) {
        if (!o)
            continue;
        if (o->kind == BE_CELL_TYPE)
            cell_type = o->v.code;
        else if (o->kind == BE_STRING && o->v.text && strcasecmp(o->v.text, "none") == 0) {
            null_given = true;
            null_set = false;
            null_value = 0;
        } else if (o->kind == BE_NUMBER) {
            if (!null_given) {
                null_given = true;
                null_set = true;
                null_value = o->v.number;
            } else
                sizes.push_back(o->v.number);
        }
    }
    Algorithm *copy = nullptr;
    // Corners, colour modes and output settings are changed further on; working on a copy keeps
    // the script's algorithm as it was.
    if (cp_algorithm(&copy, a) != 0 || !copy) {
        be_set_error(1, "%s", KSS_error_text());
        return;
    }
    BeSaveInfo info{};
    info.algorithm = copy;
    be_save_defaults(&info);
    // Borrowed from the operand, which is why the operands are freed only after the save is over.
    info.file = file->v.text;
    if (cell_type >= 0)
        info.cell_type = cell_type;
    if (null_given) {
        info.null_value = null_value;
        info.null_value_set = null_set ? 1 : 0;
    }
    // A single size replaces the width alone, and the height keeps its default.
    if (!sizes.empty())
        info.width = be_to_int32(sizes[0]);
    if (sizes.size() > 1)
        info.height = be_to_int32(sizes[1]);
    be_save_check_space(&info);
    ef_algorithm(copy);
    // Freeing the object operand releases the value, not the algorithm behind it.
    for (BeValue *v : {object, file, o1, o2, o3, o4})
        be_value_free(v);
}

// Needs info->algorithm to be set, and moves that algorithm's corners, so it must be given the
// private copy.
void be_save_defaults(BeSaveInfo *info) {
    Algorithm *a = info->algorithm;
    const DatasetHeader *ref = nullptr;
    DatasetHeader *fake = nullptr;
    Stream *cur = a->current_layer;
    // The reference header supplies the null value, the cell type and the cell grid. The current
    // layer is preferred if it is on and holds a raster, then the first active raster layer, and
    // last a header made up from the algorithm.
    if (cur && !cur->TurnedOff && cur->dshdr && cur->dshdr->DataType == DataType_Raster)
        ref = cur->dshdr;
    else if (Stream *first = first_active_raster_stream_in_alg(a))
        ref = first->dshdr;
    if (!ref) {
        if (ea_dshdr(&fake) == 0 && fake && KSS_setup_fake_dshdr(fake, a) == 0)
            ref = fake;
    }
    // These values stand if no reference header can be had; the size is then 0 by 0.
    info->null_value = 0;
    info->null_value_set = 0;
    info->cell_type = 0;
    info->width = info->height = 0;
    if (ref) {
        if (ref->rasterinfo.null_value_set) {
            info->null_value = ref->rasterinfo.NullCellValue;
            info->null_value_set = 1;
        }
        info->cell_type = ref->rasterinfo.CellType;
        double tlx = 0, tly = 0, brx = 0, bry = 0;
        cvt_any_coord_to_cell(&a->coordspace, &a->TopLeftCorner, ref, &tlx, &tly);
        cvt_any_coord_to_cell(&a->coordspace, &a->BottomRightCorner, ref, &brx, &bry);
        // The corners are brought to whole cells before the subtraction, so that the size is a
        // whole number of cells: corners at cells 10 and 201 give a width of 191.
        tlx = ksm_anint(tlx);
        tly = ksm_anint(tly);
        brx = ksm_anint(brx);
        bry = ksm_anint(bry);
        Dscoord tl{}, br{};
        // Both corners must convert before either is stored, so the extents are not left half
        // moved.
        if (cvt_cell_to_nonLL_coord(ref, tlx, tly, &tl) == 0 &&
            cvt_cell_to_nonLL_coord(ref, brx, bry, &br) == 0) {
            a->TopLeftCorner = tl;
            a->BottomRightCorner = br;
            a->extra_point[0] = tl;
            a->extra_point[1] = br;
        }
        info->width = be_to_int32(brx - tlx);
        info->height = be_to_int32(bry - tly);
    }
    // Comes last because ref may point to this same header.
    if (fake)
        ef_dshdr(fake);
}

void be_save_check_space(BeSaveInfo *info) {
    Algorithm *a = info->algorithm;
    // Every surface's layers are looked at, by real path, whether or not the first has any.
    if (names_a_source(a, info->file)) {
        be_set_error(1,
                     "The file \"%s\" is a source dataset for the current Algorithm\nPlease "
                     "choose a different file name",
                     info->file);
        return;
    }
    if (a->surfaces && a->surfaces->streams && !first_active_stream_in_alg(a)) {
        be_set_error(1, "%s", "Cannot save an empty Algorithm to a Dataset");
        return;
    }
    const std::string dir = directory_of(info->file);
    uint64_t free_blocks = 0, block = 0;
    if (ksm_statfs(dir.c_str(), &free_blocks, &block) != 0) {
        be_set_error(1, "Could not get disk stats for file %s", info->file);
        return;
    }
    // Keeps the divisions below from dividing by zero when the file system reports no block size.
    if (block < 1)
        block = 1024;
    // A negative size counts as 0; a direct cast would turn it into a huge unsigned number.
    const uint64_t w = info->width > 0 ? static_cast<uint64_t>(info->width) : 0;
    const uint64_t h = info->height > 0 ? static_cast<uint64_t>(info->height) : 0;
    // No cell type yet: the engine writes bytes.
    const uint64_t cell = static_cast<uint64_t>(std::max(1, celltypesize(info->cell_type)));
    // The division rounds down: 1000 by 1000 cells of 4 bytes in blocks of 4096 need 976 blocks,
    // reported as 3904 kbytes. be_save_check_output_file later makes a stricter test that rounds
    // up.
    const uint64_t needed = w * h * cell / block;
    if (needed > free_blocks) {
        be_set_error(1,
                     "Not enough disk space to save dataset %s, file requires %llu kbytes, "
                     "diskhas %llu kbytes free",
                     info->file, static_cast<unsigned long long>(needed * block / 1024),
                     static_cast<unsigned long long>(free_blocks * block / 1024));
        return;
    }
    be_save_prepare(info);
}

void be_save_prepare(BeSaveInfo *info) {
    Algorithm *a = info->algorithm;
    if (is_3d(a->ViewMode))
        a->ViewMode = ViewMode_Planimetric2D;
    // Must come before setup_for_output, whose built-in route looks at the colour mode of the
    // first surface.
    for (Surface *s = a->surfaces; s; s = s->next)
        s->ColorMode = ColorMode_DATASET;
    alg_set_output(a, info->file, info->width, info->height, info->cell_type, info->null_value,
                   a->DotsPerInchAcross, a->DotsPerInchDown, 0);
    reverse_alg_stack(a);
    setup_for_output(a);
    // Concerns only a file that already exists; a new name passes here.
    if (access(info->file, F_OK) == 0 && access(info->file, W_OK) != 0) {
        be_set_error(1, "You don't have write permission for file %s", info->file);
        return;
    }
    auto write = be_system_entries().write_dataset;
    // Only a return of 0 clears the error state. A writer that fails is expected to have recorded
    // the reason itself, as be_save_write does.
    if (write && write(info) == 0)
        be_set_error(0, "%s", "");
}

// Returns 0 when both files are in place and 1 with the error recorded. It opens nothing until the
// name, space and null value have been checked.
int be_save_write(BeSaveInfo *info) {
    Algorithm *a = info->algorithm;
    // The built-in setup_for_output turned this flag on; it is turned off because data values are
    // wanted, not colours.
    a->Colour24Flag = 0;
    if (be_save_check_output_file(info->file, a) != 0 ||
        be_save_check_null(info->null_value, info->cell_type) != 0)
        return 1;
    char *error = nullptr;
    VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr);
    if (!vds) {
        if (error && *error)
            be_set_error(1, "%s", error);
        else
            be_set_error(1, "%s", "");
        safe_free(error);
        return 1;
    }
    safe_free(error);
    DatasetHeader *h = nullptr;
    // Here 0 means failure, the reverse of most calls in this function.
    if (PE_setup_output_dsh(vds, &h, &error) == 0) {
        be_set_error(1, "%s", error ? error : "");
        safe_free(error);
        vds_close(&vds);
        return 1;
    }
    h->rasterinfo.null_value_set = info->null_value_set;
    h->rasterinfo.NullCellValue = info->null_value_set ? info->null_value : 0;
    // Cells the engine has no value for (a filter's edges, cells outside every dataset) hold the
    // null value, the chosen one or else one the data seldom holds.
    const double null_value =
        info->null_value_set ? info->null_value : alg_output_default_null(h->rasterinfo.CellType);
    bool nulls = false;
    // A negative count becomes 0, as a direct cast to size_t would ask for an enormous number of
    // buffers.
    const int32_t bands = h->rasterinfo.NrOfBands > 0 ? h->rasterinfo.NrOfBands : 0;
    const size_t line_bytes =
        static_cast<size_t>(h->rasterinfo.NrOfCellsPerLine > 0 ? h->rasterinfo.NrOfCellsPerLine
                                                               : 0) *
        static_cast<size_t>(celltypesize(h->rasterinfo.CellType));
    // One line buffer for each band. The extra bytes also keep a buffer from being empty when a
    // line has no cells.
    std::vector<std::vector<unsigned char>> store(static_cast<size_t>(bands),
                                                  std::vector<unsigned char>(line_bytes + 8));
    // These point into store, so store must not be resized while they are in use.
    std::vector<void *> buffers;
    for (auto &b : store)
        buffers.push_back(b.data());
    std::vector<RasterLineSeg *> valid(static_cast<size_t>(bands), nullptr);
    const int32_t cells = h->rasterinfo.NrOfCellsPerLine;
    // Doubles as the failure flag: while it is empty all has gone well, and each later step tests
    // it before going on.
    std::string message;
    // The header and the data file are replaced as one: after any failure both old files (or
    // none) are there as they were.
    kestrum::ReplacedFiles held;
    // The old files must be held before eow_raster, which begins the new output.
    held.hold({info->file, h->DataFile ? h->DataFile : ""});
    RasterHandle raster{};
    if (be_system_entries().write_options)
        raster.write_options = be_system_entries().write_options();
    // ec_raster is called even when eow_raster fails. The zeroed handle would hold 0, which is a
    // valid descriptor, so -1 marks that no file is open.
    raster.fd = -1;
    // Cleared before each step, so that failure_text does not add a reason left over from an
    // earlier call.
    errno = 0;
    if (eow_raster(&raster, h) != 0)
        message = failure_text(errno);
    for (int32_t line = 0; message.empty() && line < info->height; line++) {
        const int rc = vds_read(vds, buffers.data(), valid.data(), 0);
        // A negative result means that the engine ran out of lines before info->height was
        // reached; a positive one is a read error.
        if (rc < 0) {
            message = "Internal error: Unexpected EOF reading from virtual dataset";
            break;
        }
        if (rc != 0) {
            message = "Error reading from virtual dataset";
            break;
        }
        for (int32_t b = 0; b < bands; b++)
            nulls |= alg_output_fill_nulls(buffers[static_cast<size_t>(b)], h->rasterinfo.CellType,
                                           cells, valid[static_cast<size_t>(b)], null_value) != 0;
        errno = 0;
        if (ep_raster(&raster, buffers.data(), 1) != 0)
            message = failure_text(errno);
    }
    // With no null value chosen, the header declares the one the cells without a value hold.
    if (nulls && !info->null_value_set) {
        h->rasterinfo.null_value_set = 1;
        h->rasterinfo.NullCellValue = null_value;
    }
    // Closing puts the data file in place only when every line is in it; the header follows.
    errno = 0;
    // Called after a failure too, so that the handle is closed in every case; its own error counts
    // only if there was none before.
    if (ec_raster(&raster) != 0 && message.empty())
        message = failure_text(errno);
    errno = 0;
    if (message.empty() && ep_dshdr(h, info->file) != 0)
        message = failure_text(errno);
    if (message.empty()) {
        errno = 0;
        if (!held.keep())
            message = failure_text(errno);
    } else {
        // Reached after a failure in any earlier step, and puts back what stood under both names.
        held.give_up(true);
    }
    ef_dshdr(h);
    vds_close(&vds);
    if (!message.empty()) {
        be_set_error(1, "%s", message.c_str());
        return 1;
    }
    return 0;
}

// Checks the name first, then the directory and then the space, recording the first problem found.
// Returns 0 if the file can be written as far as these tests tell.
int be_save_check_output_file(const char *file, Algorithm *copy) {
    if (!file || !*file) {
        be_set_error(1, "%s", "Output file not specified");
        return 1;
    }
    const char *dot = strrchr(file, '.');
    const char *base = strrchr(file, '/');
    base = base ? base + 1 : file;
    // The last part of the path needs a dot that is not its first character. "out/map.ext" passes,
    // while "map", ".ext" and "dir.x/map" are refused, the last because its dot lies before the
    // final slash.
    if (!dot || dot == file || dot < base || dot == base) {
        be_set_error(1, "Invalid output file specification: %s", file);
        return 1;
    }
    const std::string dir = directory_of(file);
    if (!isdirectory(dir.c_str())) {
        be_set_error(1, "%s is not a directory", dir.c_str());
        return 1;
    }
    if (isdirectory(file)) {
        be_set_error(1, "Specified output file is a directory (%s)", file);
        return 1;
    }
    uint64_t free_blocks = 0, block = 0;
    if (ksm_statfs(dir.c_str(), &free_blocks, &block) != 0) {
        be_set_error(1, "%s", KSS_error_text());
        return 1;
    }
    if (block < 1)
        block = 1024;
    // The size comes from the output fields of the algorithm, not from BeSaveInfo, so they have to
    // be set before this call.
    const uint64_t w = copy->OutputWidth > 0 ? static_cast<uint64_t>(copy->OutputWidth) : 0;
    const uint64_t h = copy->OutputHeight > 0 ? static_cast<uint64_t>(copy->OutputHeight) : 0;
    const uint64_t size = static_cast<uint64_t>(celltypesize(copy->OutputType)) * w * h;
    // Each part is rounded up to whole blocks, with 2048 bytes added to the data. For 1000 by 1000
    // cells of 4 bytes and blocks of 4096 this is 977 + 1 = 978.
    const uint64_t needed = (size + block - 1) / block + (2048 + block - 1) / block;
    if (needed > free_blocks) {
        be_set_error(1, "Not enough disk space (%llu blocks needed, %llu available)",
                     static_cast<unsigned long long>(needed),
                     static_cast<unsigned long long>(free_blocks));
        return 1;
    }
    return 0;
}

// Both bounds are allowed values: 255 passes for a range of 0 to 255 and 256 does not.
int be_check_null_range(double null_value, double minimum, double maximum) {
    if (null_value < minimum) {
        be_set_error(1, "Null value (%f) < minimum (%f) for specified output type", null_value,
                     minimum);
        return 1;
    }
    if (null_value > maximum) {
        be_set_error(1, "Null value (%f) > maximum (%f) for specified output type", null_value,
                     maximum);
        return 1;
    }
    return 0;
}

int be_save_check_null(double null_value, int32_t cell_type) {
    if (cell_type == CellType_IEEE4ByteReal || cell_type == CellType_IEEE8ByteReal)
        return 0;
    // 12.5 is refused for an integer type. A NaN is refused as well, because it compares unequal
    // even to itself.
    if (null_value != std::trunc(null_value)) {
        be_set_error(1,
                     "Bad output null value (%.10G), contains fractional portion when output "
                     "type is an integer",
                     null_value);
        return 1;
    }
    // The range follows from the type: -1 is accepted for signed 8 bit cells but falls below the
    // minimum of 0 for unsigned ones.
    switch (cell_type) {
    case CellType_Unsigned8BitInteger:
        return be_check_null_range(null_value, 0, 255);
    case CellType_Unsigned16BitInteger:
        return be_check_null_range(null_value, 0, 65535);
    case CellType_Unsigned32BitInteger:
        return be_check_null_range(null_value, 0, 4294967295.0);
    case CellType_Signed8BitInteger:
        return be_check_null_range(null_value, -128, 127);
    case CellType_Signed16BitInteger:
        return be_check_null_range(null_value, -32768, 32767);
    case CellType_Signed32BitInteger:
        return be_check_null_range(null_value, -2147483648.0, 2147483647.0);
    // A type without a range listed here is accepted once the value is known to be whole.
    default:
        return 0;
    }
}
