// Dataset headers (block DatasetHeader): the record family, the reader that decides from a path
// how a header is obtained (a header file, a side header beside an image, a raster translator,
// an algorithm used as a dataset) and the writer with what it does beside the file.

#include "kestrum/records/dshdr.h"

#include "dshdr_read_state.h"
#include "kestrum/blocktext/block_writer.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "kestrum/records/held_header.h"
#include "kestrum/util/core_settings.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/world_file.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kestrum::records;

namespace {

// Obtains, writes, copies and frees dataset headers, and looks for Fourier information in them.
// eg_dshdr answers from a held copy if it can; otherwise it takes the header lock and goes through
// eg_algorithm or dispatch, with finish_virtual completing headers that carry an algorithm. Work
// that needs translators, layer datasets or world files goes through registered function pointers,
// which have fallbacks until something is registered. Held headers have a mutex of their own,
// apart from the header lock. A header owns its strings, its nested records and its algorithm, and
// ef_dshdr releases them together.
enum {
    DSHDR_VERSION = 0,
    DSHDR_NAME = 1,
    DSHDR_DESCRIPTION = 2,
    DSHDR_SOURCE = 3,
    DSHDR_UPDATED = 4,
    DSHDR_DATAFILE = 5,
    DSHDR_SENSOR = 6,
    DSHDR_SENSEDATE = 7,
    DSHDR_OFFSET = 8,
    DSHDR_DATASETTYPE = 9,
    DSHDR_DATATYPE = 10,
    DSHDR_BYTEORDER = 11,
    DSHDR_COORDSPACE = 12,
    DSHDR_RASTERINFO = 13,
    DSHDR_VECTORINFO = 14,
    DSHDR_FFTINFO = 15,
    DSHDR_RADARINFO = 16,
    DSHDR_COMMENTS = 17,
    DSHDR_ALGORITHM = 18,
};

// A null name ends these lists, not the value 0, which is also that of the first entry.
const KssEnum data_types[] = {
    {0, "None"}, {1, "Unknown"}, {2, "Raster"}, {3, "Vector"}, {0, nullptr}};
const KssEnum dataset_types[] = {
    {0, "None"},  {1, "Unknown"}, {2, "KSStorage"},  {3, "BandInterleavedLine"},
    {4, "IFUT"},  {5, "AImage"},  {6, "GeoScanMk2"}, {7, "Translated"},
    {0, nullptr},
};
const KssEnum byte_orders[] = {{0, "None"}, {1, "MSBFirst"}, {2, "LSBFirst"}, {0, nullptr}};

const KssMember dshdr_table[] = {
    {DSHDR_VERSION, "Version", VTYPE_STRING, nullptr},
    {DSHDR_NAME, "Name", VTYPE_FILENAME, nullptr},
    {DSHDR_DESCRIPTION, "Description", VTYPE_STRING, nullptr},
    {DSHDR_SOURCE, "SourceDataset", VTYPE_FILENAME, nullptr},
    {DSHDR_UPDATED, "LastUpdated", VTYPE_DATETIME, nullptr},
    {DSHDR_DATAFILE, "DataFile", VTYPE_FILENAME, nullptr},
    {DSHDR_SENSOR, "SensorName", VTYPE_FILENAME, nullptr},
    {DSHDR_SENSEDATE, "SenseDate", VTYPE_DATETIME, nullptr},
    {DSHDR_OFFSET, "HeaderOffset", VTYPE_INT, nullptr},
    {DSHDR_DATATYPE, "DataType", VTYPE_ENUM, data_types},
    {DSHDR_DATASETTYPE, "DataSetType", VTYPE_ENUM, dataset_types},
    {DSHDR_BYTEORDER, "ByteOrder", VTYPE_ENUM, byte_orders},
    {DSHDR_COORDSPACE, "CoordinateSpace", VTYPE_BLOCK, nullptr},
    {DSHDR_RASTERINFO, "RasterInfo", VTYPE_BLOCK, nullptr},
    {DSHDR_VECTORINFO, "VectorInfo", VTYPE_BLOCK, nullptr},
    {DSHDR_FFTINFO, "FFTInfo", VTYPE_BLOCK, nullptr},
    {DSHDR_RADARINFO, "RadarInfo", VTYPE_BLOCK, nullptr},
    {DSHDR_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    // Always met as a block.
    {DSHDR_ALGORITHM, "Algorithm", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Guarded by the header lock.
std::string g_read_version;
// Tells a missing version from an empty one, as g_read_version is an empty string in both cases.
bool g_have_version = false;

// ---- Services of higher layers ----

int no_translated_header(DatasetHeader **header, const char *) {
    *header = nullptr;
    // Stands in until translators are registered: with none there, a foreign file is an unknown
    // type.
    return kss_error::raster_filetype_unknown();
}
int no_file_attrs(DatasetHeader *, const char *) {
    return kss_error::raster_filetype_unknown();
}
const char *no_extensions(const RasterTranslator *) {
    return nullptr;
}
// Having nothing to do with world files counts as success, so that reads and writes go through
// without a registered handler.
int no_world_file_to_header(DatasetHeader *, const char *) {
    return 0;
}
int no_world_file_for_header(DatasetHeader *) {
    return 0;
}

// Without the layers' datasets only what the algorithm itself gives is set: the raster
// description's cell and band counts stay 0.
int algorithm_only_description(DatasetHeader *header) {
    Algorithm *a = header->algorithm;
    // Of the algorithm's surfaces, the first one alone has its colour mode changed.
    if (a->surfaces != nullptr)
        a->surfaces->ColorMode = ColorMode_DATASET;
    KSS_setup_dsh_raster_frame(header, a);
    return 0;
}

// Constant-initialised, so a registration made while the library loads is never overwritten.
std::atomic<KssVirtualDescriptionFn> g_virtual_description{algorithm_only_description};
// Loaded with acquire and stored with release, so a reader that sees a new function also sees what
// was set up before it was registered.
std::atomic<KssTranslatedHeaderFn> g_translated_header{no_translated_header};
std::atomic<KssFileAttrsFn> g_file_attrs{no_file_attrs};
std::atomic<KssTranslatorExtensionsFn> g_extensions{no_extensions};
std::atomic<KssWorldFileToHeaderFn> g_world_to_header{no_world_file_to_header};
std::atomic<KssWorldFileForHeaderFn> g_world_for_header{no_world_file_for_header};
// Has no fallback function: null means that no hook runs, and eg_dshdr tests for it.
std::atomic<KssHeaderReadHookFn> g_header_read_hook{nullptr};

// ---- Held headers ----

// What tells one file from another and from itself after a change.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    // A file replaced by renaming another over it shows a new inode, while one rewritten in place
    // shows a new time or size. Nanoseconds are compared as well, so two writes within one second
    // can be told apart.
    bool operator==(const FileIdentity &o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// Uses stat, so for a symbolic link the identity is that of the target. *identity is left alone on
// failure.
bool identify(const char *path, FileIdentity *identity) {
    struct stat st {};
    if (stat(path, &st) != 0)
        return false;
    *identity = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return true;
}

} // namespace

struct KssHeldHeader {
    // Kept as the caller spelled it and compared exactly, so another spelling of the same file
    // does not find this hold.
    std::string path;
    FileIdentity identity;
    DatasetHeader *header; // owned
};

namespace {

std::mutex g_holds_lock;
std::vector<KssHeldHeader *> g_holds; // under g_holds_lock
// Stored while g_holds_lock is held, after each change of the list.
std::atomic<size_t> g_hold_count{0};  // g_holds.size(), read without the lock

// A copy of the header held for exactly that path while the file is still the one it was read
// from; null when none is.
DatasetHeader *held_copy(const char *path) {
    // Spares the usual read the mutex when nothing is held.
    if (g_hold_count.load(std::memory_order_acquire) == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_holds_lock);
    FileIdentity now{};
    bool identified = false;
    for (const KssHeldHeader *hold : g_holds) {
        if (hold->path != path)
            continue;
        // The file is looked at once, and not before a hold for this path turns up. If it is gone,
        // no hold for it can be valid.
        if (!identified && !identify(path, &now))
            return nullptr;
        identified = true;
        // An outdated hold is passed over, not removed: its holder still has to release it, and a
        // later hold for the path may be current.
        if (!(hold->identity == now))
            continue;
        DatasetHeader *copy = nullptr;
        // Copied while the mutex is held, because KSS_release_held_dshdr frees the header as soon
        // as it has taken the hold off the list.
        cp_dshdr(&copy, hold->header);
        return copy;
    }
    return nullptr;
}

// ---- Reading ----

struct DshdrRead {
    // Borrowed: the header goes to the caller through the out parameter of read_header_file.
    DatasetHeader *h;
    // Lets dispatch tell a header that gave no coordinate space, which may need the default one,
    // from a header that did.
    bool coordspace_read = false;
    CellInfo *legacy_cellinfo = nullptr; // a CellInfo block met inside the coordinate space
    int algorithm_error = 0;             // the embedded algorithm's reader failed with it
};

// Callback of eg_general for a member it has met. Blocks go to the reader of their own record,
// called with a null path because they continue the input already open. Plain strings are taken
// over by the header, and values without a use are freed.
void read_dshdr_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<DshdrRead *>(record);
    DatasetHeader *h = r->h;
    if (v->type == VTYPE_BLOCK) {
        switch (v->code) {
        case DSHDR_COORDSPACE:
            // A second CoordinateSpace block would otherwise lose the CellInfo of the first.
            ef_cellinfo(r->legacy_cellinfo);
            r->legacy_cellinfo = nullptr;
            eg_coordspace_noalloc_special(&h->coordspace, nullptr, &r->legacy_cellinfo);
            r->coordspace_read = true;
            break;
        case DSHDR_RASTERINFO:
            // The raster and vector readers get the coordinate space as read so far, so a
            // CoordinateSpace block affects them when it stands before them.
            eg_rasterinfo_spec_noalloc(&h->rasterinfo, nullptr, &h->coordspace);
            break;
        case DSHDR_VECTORINFO:
            eg_vectorinfo_spec_noalloc(&h->vectorinfo, nullptr, &h->coordspace);
            break;
        case DSHDR_FFTINFO:
            eg_fftinfo_spec_noalloc(&h->fftinfo, nullptr, nullptr);
            break;
        case DSHDR_RADARINFO:
            eg_radarinfo_noalloc(&h->radarinfo, nullptr);
            break;
        case DSHDR_ALGORITHM:
            ef_algorithm(h->algorithm);
            h->algorithm = nullptr;
            // The callback returns nothing, so a failure is noted here and read_header_file makes
            // it the result.
            if (int rc = eg_vds_algorithm(&h->algorithm, nullptr); rc != 0)
                r->algorithm_error = rc;
            break;
        default:
            break;
        }
        return;
    }
    switch (v->code) {
    case DSHDR_VERSION:
        take_string(&h->Version, v->v.s);
        // Published at once, so that the readers of later blocks can ask for it through
        // KSS_get_dshdr_read_version.
        KSS_set_dshdr_read_version(h->Version);
        break;
    case DSHDR_DESCRIPTION:
        take_string(&h->Description, v->v.s);
        break;
    case DSHDR_SOURCE:
        take_string(&h->SourceDataset, v->v.s);
        break;
    case DSHDR_UPDATED:
        h->LastUpdated = v->v.t;
        break;
    case DSHDR_DATAFILE:
        take_string(&h->DataFile, v->v.s);
        break;
    case DSHDR_SENSOR:
        take_string(&h->SensorName, v->v.s);
        break;
    case DSHDR_SENSEDATE:
        h->SenseDate = v->v.t;
        break;
    case DSHDR_OFFSET:
        h->HeaderOffset = v->v.i;
        break;
    case DSHDR_DATATYPE:
        h->DataType = v->v.i;
        break;
    case DSHDR_DATASETTYPE:
        h->DataSetType = v->v.i;
        break;
    case DSHDR_BYTEORDER:
        h->ByteOrder = v->v.i;
        break;
    case DSHDR_COMMENTS:
        take_string(&h->Comments, v->v.s);
        break;
    default: // Name, and an Algorithm member written as a string
        // The Name in the file is dropped because new_header has already set Name from the path
        // asked for.
        free_member_value(v);
        break;
    }
}

bool ends_with_ci(const char *path, const char *suffix) {
    size_t n = std::strlen(path), m = std::strlen(suffix);
    // The length test comes first, or a path shorter than the suffix would be read from before its
    // start.
    return n >= m && KSS_strcasecmp(path + n - m, suffix) == 0;
}

// Paths compared as stored names: separators in stored form, letter case ignored.
bool same_stored_path(const char *a, const char *b) {
    // Works on copies: "C:\maps\a.bil" and "c:/maps/A.BIL" compare equal, and neither argument
    // changes.
    std::string x = a, y = b;
    for (std::string *s : {&x, &y})
        for (char &c : *s)
            if (c == '\\')
                c = '/';
    return KSS_strcasecmp(x.c_str(), y.c_str()) == 0;
}

std::string without_ext(const char *path) {
    char *s = KSM_strip_ext(path);
    // If no stripped name comes back, the path itself is used.
    std::string out = s ? s : path;
    safe_free(s);
    return out;
}

std::string with_ext(const char *path, const char *ext) {
    char *s = KSM_replace_ext(path, ext);
    // ext includes its dot; the fallback appends it to the whole path.
    std::string out = s ? s : std::string(path) + ext;
    safe_free(s);
    return out;
}

DatasetHeader *new_header(const char *path) {
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    h->Name = strsave(path);
    return h;
}

// Reads a DatasetHeader block from a file into a new header named by `name`.
int read_header_file(DatasetHeader **out, const char *file, const char *name, DshdrRead &state) {
    // The header goes out on failure too, so the caller frees it whatever the result. The state is
    // overwritten without freeing, so a CellInfo it held must be freed or handed on beforehand.
    DatasetHeader *h = new_header(name);
    state = DshdrRead{h};
    int result = eg_general(&state, file, "DatasetHeader", dshdr_table, read_dshdr_member);
    if (result == 0)
        result = state.algorithm_error;
    *out = h;
    return result;
}

// A header that carries an algorithm: the raster description of the virtual dataset.
int finish_virtual(DatasetHeader *h) {
    char *directory = KSM_get_dirname(h->Name);
    // The algorithm is checked for a layer that names this very dataset before the description is
    // built from it.
    int self = KSS_check_ds_in_alg(h->algorithm, directory, h->Name);
    safe_free(directory);
    if (self) {
        std::string text =
            std::string("The Virtual Dataset \"") + h->Name + "\" points to itself, cannot load\n";
        return kss_error::dataset_message(text.c_str());
    }
    reverse_alg_stack(h->algorithm);
    int result = KSS_setup_dsh_from_alg(h);
    // Done after the description has succeeded, since it works on the raster information that step
    // fills in.
    if (result == 0)
        setup_all_region(&h->rasterinfo);
    return result;
}

// Scales positions of a raw space that were written in cells by an older header.
void apply_legacy_cellinfo(DatasetHeader *h, const CellInfo *cell) {
    // Positions in any other datum are left as read.
    if (h->coordspace.datum == nullptr || KSS_strcasecmp(h->coordspace.datum, "RAW") != 0)
        return;
    if (h->DataType == DataType_Raster) {
        // A registration at cell 10 with cells 25 wide becomes x = 250.
        h->rasterinfo.RegistrationCoord.x *= cell->Xdimension;
        h->rasterinfo.RegistrationCoord.y *= cell->Ydimension;
    } else if (h->DataType == DataType_Vector) {
        for (Dscoord *p :
             {&h->vectorinfo.extents.TopLeftCorner, &h->vectorinfo.extents.BottomRightCorner}) {
            p->x *= cell->Xdimension;
            p->y *= cell->Ydimension;
        }
    }
}

bool is_raw_name(const char *s) {
    return s != nullptr && KSS_strcasecmp(s, "RAW") == 0;
}

// How a header is obtained for a path that is not an algorithm file.
int dispatch(DatasetHeader **out, const char *path) {
    *out = nullptr;
    // Forgets the version of the header read before this one, which would otherwise still stand
    // for a file without a Version member.
    KSS_set_dshdr_read_version(nullptr);
    load_config_if_none();

    DatasetHeader *h = nullptr;
    DshdrRead state{nullptr};
    int result;
    bool side_header = false;
    std::string side_data_file; // of a side header that was not used
    bool look_for_world_file = false;

    // These endings mark files that are header blocks themselves. For any other path, say "a.tif",
    // the header is looked for in "a.kss" beside it.
    if (ends_with_ci(path, ".ksv") || ends_with_ci(path, ".ksv $$ALG") ||
        ends_with_ci(path, ".kss") || ends_with_ci(path, ".alg") || ends_with_ci(path, ".map") ||
        ends_with_ci(path, ".map $$ALG") || ends_with_ci(path, ".cam")) {
        result = read_header_file(&h, path, path, state);
    } else {
        std::string side = with_ext(path, ".kss");
        // Stays the result until some way of getting the header works; a path with a foreign
        // extension then goes on to the translators.
        result = 169;
        if (fileexists(side.c_str())) {
            DatasetHeader *candidate = nullptr;
            DshdrRead candidate_state{nullptr};
            // The header is named by the path asked for, not by the side file.
            if (read_header_file(&candidate, side.c_str(), path, candidate_state) == 0) {
                h = candidate;
                // Copies the pointer to the CellInfo too, so from here on state owns it and
                // candidate_state must not free it.
                state = candidate_state;
                side_header = true;
                result = 0;
            } else {
                // A side header that cannot be read does not fail the call: it is discarded and
                // the path is tried in other ways.
                ef_cellinfo(candidate_state.legacy_cellinfo);
                ef_dshdr(candidate);
            }
        }
        // From here on h is not null, which the steps below rely on.
        if (h == nullptr)
            h = new_header(path);
    }

    // A side header that is not used: its data file is remembered, and the path starts afresh.
    auto drop_side_header = [&] {
        // Copied before ef_dshdr frees the header that owns the string.
        side_data_file = h->DataFile ? h->DataFile : "";
        ef_cellinfo(state.legacy_cellinfo);
        // The old state still points to the header about to be freed, so it is reset along with
        // it.
        state = DshdrRead{nullptr};
        ef_dshdr(h);
        h = new_header(path);
        side_header = false;
        result = 169;
    };
    if (result == 0 && h->DataSetType == DataSetType_Translated) {
        if (is_empty(h->DataFile)) {
            result =
                kss_error::raster_error("Error determining data filename for translated data.");
        } else if (!side_header || same_stored_path(h->DataFile, path)) {
            result = g_file_attrs.load(std::memory_order_acquire)(h, h->DataFile);
        } else if (g_file_attrs.load(std::memory_order_acquire)(h, h->DataFile) != 0) {
            // A side header of another file (the ".bil" beside a ".hdr") serves when a translator
            // reads that file; without one it could not be read, and the path itself is offered
            // to the translators instead.
            drop_side_header();
        }
    }
    // A side header of a dataset that is not translated does not describe the foreign file asked
    // for, so the file goes to the translators.
    if (result == 0 && side_header && h->DataSetType != DataSetType_Translated)
        drop_side_header();
    // A native header that names no data file means the path without its extension: "/d/a.kss" has
    // its data in "/d/a". write_dshdr_members leaves the member out in the same case.
    if (result == 0 && h->DataSetType != DataSetType_Translated && is_empty(h->DataFile))
        take_string(&h->DataFile, strsave(without_ext(path).c_str()));

    char *ext = KSM_get_ext(path);
    // A path with no extension, or with .kss, is not offered to the translators.
    bool foreign = ext != nullptr && KSS_strcasecmp(ext, ".kss") != 0;
    safe_free(ext);
    if (result != 0 && foreign) {
        if (fileexists(path) || KSM_path_is_url(path)) {
            ef_cellinfo(state.legacy_cellinfo);
            state = DshdrRead{nullptr};
            ef_dshdr(h);
            h = nullptr;
            result = g_translated_header.load(std::memory_order_acquire)(&h, path);
            // The translator may return no header at all, as no_translated_header does, and the
            // lines below use h.
            if (h == nullptr)
                h = new_header(path);
            h->DataSetType = DataSetType_Translated;
            // Skipped when the unused side header had this very path as its data file. A side
            // header of another file, or none, does not prevent the search.
            look_for_world_file =
                side_data_file.empty() || !same_stored_path(side_data_file.c_str(), path);
        } else {
            result = kss_error::cannot_open_file(path);
        }
    }
    // A result of 169 may be left from the start with no error recorded for it, so one is recorded
    // here.
    if (result == 169 && KSS_error.code != 169)
        kss_error::raster_filetype_unknown();

    if (result == 0) {
        if (h->algorithm != nullptr) {
            result = finish_virtual(h);
        } else {
            // A header from a translator comes with the space the translator gave it.
            if (!state.coordspace_read && h->coordspace.datum == nullptr)
                df_coordspace_noalloc(&h->coordspace);
            // Runs after the default space has been filled in, because the scaling looks at the
            // datum.
            if (state.legacy_cellinfo != nullptr)
                apply_legacy_cellinfo(h, state.legacy_cellinfo);
            // Vector data in an LL space is handed on as EN in metres.
            if (h->DataType == DataType_Vector && h->coordspace.coordinate_type == CoordSys_LL) {
                h->coordspace.coordinate_type = CoordSys_EN;
                take_string(&h->coordspace.units, strsave("METERS"));
            }
            // Datum, projection and type must all be raw, so a space that the translator did
            // supply is not replaced by that of a world file.
            if (look_for_world_file && is_raw_name(h->coordspace.datum) &&
                is_raw_name(h->coordspace.projection) &&
                h->coordspace.coordinate_type == CoordSys_RAW) {
                const char *extensions = KSS_translator_extensions(h->rasterinfo.translator);
                char *world_file = nullptr;
                // The result of the world-file handler is not looked at, so its failure does not
                // fail the read.
                if (KSM_check_for_world_file(&world_file, path, extensions) == 0)
                    g_world_to_header.load(std::memory_order_acquire)(h, world_file);
                safe_free(world_file);
            }
        }
        // A translator may have set another name; readers get the path they asked for.
        take_string(&h->Name, strsave(path));
    }
    // Reached with or without success. The header goes out in both cases and eg_dshdr frees it
    // after a failure.
    ef_cellinfo(state.legacy_cellinfo);
    *out = h;
    return result;
}

// ---- Writing ----

void write_dshdr_members(const void *record) {
    // The cast is needed because writing changes the caller's header: LastUpdated gets the current
    // time, and a missing ByteOrder is filled in.
    auto *h = static_cast<DatasetHeader *>(const_cast<void *>(record));
    // The header's own version is written on request through keep_version and if there is one;
    // otherwise the block is written as 7.1.
    const char *version = h->keep_version == 1 && h->Version != nullptr ? h->Version : "7.1";
    ep_line(&version, DSHDR_VERSION, dshdr_table);
    ep_line(&h->Name, DSHDR_NAME, dshdr_table);
    ep_line(&h->Description, DSHDR_DESCRIPTION, dshdr_table);
    ep_line(&h->SourceDataset, DSHDR_SOURCE, dshdr_table);
    h->LastUpdated = static_cast<int64_t>(std::time(nullptr));
    ep_line(&h->LastUpdated, DSHDR_UPDATED, dshdr_table);

    // A virtual dataset is described by its algorithm, so the data file, type, byte order and
    // coordinate space are left out.
    if (h->algorithm != nullptr) {
        ep_line(&h->Comments, DSHDR_COMMENTS, dshdr_table);
        ep_rasterinfo_vds(&h->rasterinfo, nullptr);
        ep_vds_algorithm(h->algorithm, nullptr);
        return;
    }
    // Left out when the reader would arrive at the same name: with Name "/d/a.kss", DataFile
    // "/d/a" is not written. Translated data needs the member, since dispatch fails without it.
    if (!is_empty(h->DataFile) &&
        (h->DataSetType == DataSetType_Translated || write_transients || is_empty(h->Name) ||
         KSS_strcasecmp(h->DataFile, without_ext(h->Name).c_str()) != 0))
        ep_line(&h->DataFile, DSHDR_DATAFILE, dshdr_table);
    ep_line(&h->SensorName, DSHDR_SENSOR, dshdr_table);
    if (h->SenseDate != 0)
        ep_line(&h->SenseDate, DSHDR_SENSEDATE, dshdr_table);
    if (h->HeaderOffset != 0) {
        // The header's offset can be wider than the 32-bit integer of the table, so a value out of
        // range stops the write and is not cut short.
        if (h->HeaderOffset > INT32_MAX || h->HeaderOffset < INT32_MIN)
            kestrum::block::abort_write(kss_error::internal_error("Header offset out of range"));
        int32_t offset = static_cast<int32_t>(h->HeaderOffset);
        ep_line(&offset, DSHDR_OFFSET, dshdr_table);
    }
    ep_line(&h->DataSetType, DSHDR_DATASETTYPE, dshdr_table);
    ep_line(&h->DataType, DSHDR_DATATYPE, dshdr_table);
    // Without a stated order, the data is taken to be in that of this machine.
    if (h->ByteOrder == ByteOrder_None)
        h->ByteOrder = byteorder();
    ep_line(&h->ByteOrder, DSHDR_BYTEORDER, dshdr_table);
    ep_line(&h->Comments, DSHDR_COMMENTS, dshdr_table);
    ep_coordspace(&h->coordspace, nullptr);
    if (h->DataType == DataType_Raster)
        ep_rasterinfo_spec(&h->rasterinfo, nullptr, &h->coordspace);
    else if (h->DataType == DataType_Vector)
        ep_vectorinfo_spec(&h->vectorinfo, nullptr, &h->coordspace);
    ep_radarinfo(&h->radarinfo, nullptr);
    // FFT information is left out for a kept version up to 4.1: "4.0" drops the block and "5.0"
    // writes it. A level of 0 means there is none.
    if (h->fftinfo.FrequencyLevel > 0 && !(h->keep_version == 1 && h->Version != nullptr &&
                                           ksm_strtod_c(h->Version, nullptr) <= 4.1))
        ep_fftinfo_spec(&h->fftinfo, nullptr);
}

} // namespace

extern "C" {

// Sets what can be known from the algorithm alone: its space, its top left corner and its null
// value, with 8-byte real cells. CellType and CellSize must agree. Clearing keep_version makes a
// later write use the current version.
void KSS_setup_dsh_raster_frame(DatasetHeader *header, const Algorithm *a) {
    header->keep_version = 0;
    header->DataSetType = DataSetType_KSStorage;
    header->ByteOrder = byteorder();
    cp_coordspace_noalloc(&header->coordspace, &a->coordspace);
    header->DataType = DataType_Raster;
    header->rasterinfo.RegistrationCoord = a->TopLeftCorner;
    header->rasterinfo.CellType = CellType_IEEE8ByteReal;
    header->rasterinfo.CellSize = 8;
    header->rasterinfo.NullCellValue = a->NullValue;
    header->rasterinfo.null_value_set = 1;
}

// The pointer goes into a shared string, so it is good until the next call that sets the version,
// and another header read makes such a call.
const char *KSS_get_dshdr_read_version(void) {
    return g_have_version ? g_read_version.c_str() : nullptr;
}

void KSS_set_dshdr_read_version(const char *version) {
    // Also taken while eg_dshdr already holds the lock, through dispatch and the Version member,
    // so the lock has to allow the same thread in again.
    HeaderLock lock;
    g_have_version = version != nullptr;
    g_read_version = version ? version : "";
}

int ea_dshdr(DatasetHeader **header) {
    *header = alloc_record<DatasetHeader>();
    return 0;
}

int ee_dshdr(KssMember **table) {
    return copy_member_table(table, dshdr_table);
}

// Frees what the header owns but not the header, for headers embedded in other objects and for
// reuse by cp_dshdr_noalloc and KSS_setup_fake_dshdr.
int ef_dshdr_contents(DatasetHeader *header) {
    if (header == nullptr)
        return 0;
    for (char **text :
         {&header->Version, &header->Name, &header->Description, &header->SourceDataset,
          &header->DataFile, &header->SensorName, &header->Comments})
        clear_string(text);
    ef_coordspace_contents(&header->coordspace);
    ef_rasterinfo_contents(&header->rasterinfo);
    ef_vectorinfo_contents(&header->vectorinfo);
    ef_fftinfo_contents(&header->fftinfo);
    ef_algorithm(header->algorithm);
    header->algorithm = nullptr;
    return 0;
}

int ef_dshdr(DatasetHeader *header) {
    ef_dshdr_contents(header);
    safe_free(header);
    return 0;
}

// On failure *header is null and there is nothing for the caller to free. On success the caller
// owns the header, also when it came from a hold, as it is then a copy.
int eg_dshdr(DatasetHeader **header, const char *path) {
    *header = nullptr;
    if (path == nullptr || *path == '\0')
        return kss_error::null_file_spec();
    // A held header answers without the header lock, the read hook or any reading of the file.
    if (DatasetHeader *held = held_copy(path)) {
        *header = held;
        return 0;
    }
    // Called before the header lock is taken.
    if (const KssHeaderReadHookFn hook = g_header_read_hook.load(std::memory_order_acquire))
        hook(path);
    // A writer killed while it put a new header and its data in place left them to be
    // finished: a reader sees the old dataset or the new one, never the one's header over the
    // other's data.
    (void)kestrum::finish_commit(path);
    HeaderLock lock;
    DatasetHeader *h = nullptr;
    int result;
    // A path that is nothing but ".alg" is not treated as an algorithm file here and goes to
    // dispatch.
    if (std::strlen(path) > 4 && ends_with_ci(path, ".alg")) {
        Algorithm *algorithm = nullptr;
        result = eg_algorithm(&algorithm, path);
        if (result != 0) {
            // The algorithm does not belong to a header yet, so it is freed on its own.
            ef_algorithm(algorithm);
            return result;
        }
        h = new_header(path);
        // From here the header owns the algorithm, and ef_dshdr below frees both if finish_virtual
        // fails.
        h->algorithm = algorithm;
        result = finish_virtual(h);
    } else {
        result = dispatch(&h, path);
        // A virtual dataset's bands come from its algorithm.
        if (result == 0 && h->algorithm == nullptr && h->DataType == DataType_Raster &&
            h->rasterinfo.NrOfBands < 1)
            result = kss_error::no_bands_in_raster(h->Name);
    }
    if (result != 0) {
        ef_dshdr(h);
        return result;
    }
    *header = h;
    return 0;
}

// The return value speaks of the read alone: it can be 0 with *hold null, when the file could not
// be identified or changed meanwhile. A hold must be given to KSS_release_held_dshdr.
int eg_dshdr_and_hold(DatasetHeader **header, const char *path, KssHeldHeader **hold) {
    *hold = nullptr;
    // The identity is taken on both sides of the read. Taken once, it could belong to other
    // contents than those read.
    FileIdentity before{}, after{};
    const bool known = path != nullptr && identify(path, &before);
    const int result = eg_dshdr(header, path);
    // A file that changed while it was read is not held: the next read reads it afresh.
    if (result != 0 || !known || !identify(path, &after) || !(before == after))
        return result;
    auto *held = new KssHeldHeader{path, before, nullptr};
    // The hold has its own copy, so the caller may change or free the header it got.
    cp_dshdr(&held->header, *header);
    {
        std::lock_guard<std::mutex> guard(g_holds_lock);
        // Several holds for one path may stand side by side, and they are released separately.
        g_holds.push_back(held);
        g_hold_count.store(g_holds.size(), std::memory_order_release);
    }
    *hold = held;
    return 0;
}

void KSS_release_held_dshdr(KssHeldHeader *hold) {
    if (hold == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(g_holds_lock);
        // Taken off the list under the mutex first; after that no held_copy can reach the header,
        // and it is freed outside the lock.
        std::erase(g_holds, hold);
        g_hold_count.store(g_holds.size(), std::memory_order_release);
    }
    ef_dshdr(hold->header);
    delete hold;
}

int eg_dshdr_alg_or_kss(DatasetHeader **header, const char *path) {
    return eg_dshdr(header, path);
}

int eg_dshdr_standard(DatasetHeader **header, const char *directory, const char *name) {
    *header = nullptr;
    char *absolute = nullptr;
    int result = KSM_build_abs_fspec(&absolute, directory, name);
    if (result == 0)
        result = eg_dshdr(header, absolute);
    safe_free(absolute);
    return result;
}

// With a null path or "-" there is no file: the header's Name, the .stats file and the world file
// are then left alone.
int ep_dshdr(DatasetHeader *header, const char *path) {
    if (header == nullptr)
        return kss_error::null_dataset_header();
    HeaderLock lock;
    const bool to_file = path != nullptr && std::strcmp(path, "-") != 0;
    std::string target = path ? path : "";
    // The header of a translated file goes beside it, so writing to "a.tif" makes "a.kss" and
    // leaves the image as it is. Name follows the file really written.
    if (to_file && header->DataSetType == DataSetType_Translated) {
        target = with_ext(path, ".kss");
        take_string(&header->Name, strsave(target.c_str()));
    } else if (to_file && is_empty(header->Name)) {
        take_string(&header->Name, strsave(path));
    }
    int result =
        ep_general(header, path ? target.c_str() : nullptr, "DatasetHeader", write_dshdr_members);
    if (result == 0 && to_file) {
        // Removed after a successful write, never before one. It need not exist, as the result of
        // unlink is ignored.
        if (header->DataType == DataType_Raster)
            unlink(with_ext(target.c_str(), ".stats").c_str());
        // A failure here becomes the result although the header file has already been written.
        if (header->DataSetType == DataSetType_Translated &&
            core_settings().world_file_on_header_update)
            result = g_world_for_header.load(std::memory_order_acquire)(header);
    }
    return result;
}

// The destination's old contents are freed first, so it must be zeroed or hold a valid header.
// Copying onto itself returns early, since that freeing would destroy the source.
int cp_dshdr_noalloc(DatasetHeader *destination, const DatasetHeader *source) {
    if (destination == nullptr || source == nullptr || destination == source)
        return 0;
    ef_dshdr_contents(destination);
    // Clears the pointers just freed and the plain values as well, so members skipped below, such
    // as FFT information of level 0, end up zero.
    std::memset(static_cast<void *>(destination), 0, sizeof *destination);
    DatasetHeader *d = destination;
    auto dup = [](const char *s) { return s ? strsave(s) : nullptr; };
    d->Version = dup(source->Version);
    d->Name = dup(source->Name);
    d->Description = dup(source->Description);
    d->SourceDataset = dup(source->SourceDataset);
    d->LastUpdated = source->LastUpdated;
    d->DataFile = dup(source->DataFile);
    d->SensorName = dup(source->SensorName);
    d->SenseDate = source->SenseDate;
    d->HeaderOffset = source->HeaderOffset;
    d->DataSetType = source->DataSetType;
    d->ByteOrder = source->ByteOrder;
    cp_coordspace_noalloc(&d->coordspace, &source->coordspace);
    d->DataType = source->DataType;
    cp_rasterinfo_noalloc(&d->rasterinfo, &source->rasterinfo);
    cp_vectorinfo_noalloc(&d->vectorinfo, &source->vectorinfo);
    if (source->fftinfo.FrequencyLevel > 0)
        cp_fftinfo_noalloc(&d->fftinfo, &source->fftinfo);
    cp_radarinfo_noalloc(&d->radarinfo, &source->radarinfo);
    d->Comments = dup(source->Comments);
    if (source->algorithm != nullptr)
        cp_algorithm(&d->algorithm, source->algorithm);
    d->keep_version = source->keep_version;
    return 0;
}

// A null source succeeds and gives a null copy.
int cp_dshdr(DatasetHeader **out, const DatasetHeader *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    ea_dshdr(out);
    return cp_dshdr_noalloc(*out, source);
}

int df_raster_dshdr(DatasetHeader **header, const char *data_path, int32_t cells_per_line,
                    int32_t lines, int32_t bands, int32_t cell_type) {
    ea_dshdr(header);
    DatasetHeader *h = *header;
    // DataFile is kept without its extension, the form dispatch derives for native data:
    // "/d/a.kss" gives "/d/a".
    h->DataFile = strsave(without_ext(data_path ? data_path : "").c_str());
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_KSStorage;
    RasterInfo &ri = h->rasterinfo;
    ri.NrOfCellsPerLine = cells_per_line;
    ri.NrOfLines = lines;
    ri.NrOfBands = bands;
    ri.CellType = cell_type;
    ri.CellSize = celltypesize(cell_type);
    // A count of 0 or less gets no band array; a negative one would turn into a huge size in the
    // cast.
    if (bands > 0)
        ri.bandids = alloc_array<BandId>(static_cast<size_t>(bands));
    df_coordspace_noalloc(&h->coordspace);
    return 0;
}

int df_vector_dshdr(DatasetHeader **header, const char *data_path) {
    ea_dshdr(header);
    DatasetHeader *h = *header;
    h->DataFile = strsave(without_ext(data_path ? data_path : "").c_str());
    h->DataType = DataType_Vector;
    h->vectorinfo.Type = VecType_KSVEC;
    df_coordspace_noalloc(&h->coordspace);
    return 0;
}

// Makes a header for an importer to fill in: texts are empty but not null, types are Unknown, and
// the raster sizes are -1.
int df_dshdr_import(DatasetHeader **header) {
    ea_dshdr(header);
    DatasetHeader *h = *header;
    h->Version = strsave("7.1");
    // Each text gets its own allocation, because ef_dshdr_contents frees them one by one.
    for (char **text :
         {&h->Name, &h->Description, &h->SourceDataset, &h->DataFile, &h->SensorName, &h->Comments})
        *text = strsave("");
    h->DataSetType = DataSetType_Unknown;
    h->ByteOrder = byteorder();
    df_coordspace_noalloc(&h->coordspace);
    h->DataType = DataType_Unknown;
    RasterInfo &ri = h->rasterinfo;
    ri.CellType = CellType_Unknown;
    ri.CellSize = -1;
    ri.NrOfLines = -1;
    ri.NrOfCellsPerLine = -1;
    ri.NrOfBands = -1;
    return 0;
}

// The header is emptied before the algorithm is looked at. The algorithm must therefore not be the
// one this header owns, and a null algorithm leaves an empty header behind with the error.
int KSS_setup_fake_dshdr(DatasetHeader *header, const Algorithm *algorithm) {
    if (header == nullptr)
        return kss_error::null_dataset_header();
    ef_dshdr_contents(header);
    std::memset(static_cast<void *>(header), 0, sizeof *header);
    if (algorithm == nullptr)
        return kss_error::no_algorithm();
    header->DataType = DataType_Vector;
    cp_coordspace_noalloc(&header->coordspace, &algorithm->coordspace);
    header->vectorinfo.extents.TopLeftCorner = algorithm->TopLeftCorner;
    header->vectorinfo.extents.BottomRightCorner = algorithm->BottomRightCorner;
    return 0;
}

int KSS_create_fake_dshdr(DatasetHeader **header, const Algorithm *algorithm) {
    ea_dshdr(header);
    int result = KSS_setup_fake_dshdr(*header, algorithm);
    if (result != 0) {
        // The caller gets either a filled header or null.
        ef_dshdr(*header);
        *header = nullptr;
    }
    return result;
}

// Checks beforehand what ep_dshdr would touch for this name: the .kss file and, if the setting
// asks for it, the world file. The header has to be readable to begin with.
int KSM_can_write_dshdr(const char *name) {
    if (name == nullptr || *name == '\0')
        return kss_error::invalid_file_type("");
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, name) != 0)
        return kss_error::invalid_file_type(name);
    int result = 0;
    const bool translated = h->DataSetType == DataSetType_Translated;
    std::string kss = with_ext(name, ".kss");
    // An existing .kss must be writable. If it belongs to translated data in another file, writing
    // is refused too: "a.kss" that describes "a.bil" must not be overwritten through "a.hdr".
    if (fileexists(kss.c_str())) {
        if (!canwrite(kss.c_str()))
            result = kss_error::cannot_write_file(kss.c_str());
        else if (KSS_strcasecmp(kss.c_str(), name) != 0 && translated && !is_empty(h->DataFile) &&
                 KSS_strcasecmp(h->DataFile, name) != 0)
            result = kss_error::cannot_write_file(kss.c_str());
    }
    if (result == 0 && translated && core_settings().world_file_on_header_update) {
        char *world_file = nullptr;
        const char *extensions = KSS_translator_extensions(h->rasterinfo.translator);
        // A world file that does not exist raises no objection.
        if (KSM_check_for_world_file(&world_file, name, extensions) == 0 && !canwrite(world_file))
            result = kss_error::cannot_write_file(world_file);
        safe_free(world_file);
    }
    ef_dshdr(h);
    return result;
}

// ---- Fourier-transform data ----

int alg_is_fft(const Algorithm *algorithm) {
    if (algorithm == nullptr)
        return 0;
    static const char re[] = "(Re) FFT - ";
    static const char im[] = "(Im) FFT - ";
    // Layers are recognised by how their description begins, in any letter case: sizeof counts the
    // closing zero, so 11 characters are compared. Layers that are turned off do not count.
    for (const Surface *s = algorithm->surfaces; s != nullptr; s = s->next)
        for (const Stream *l = s->streams; l != nullptr; l = l->next)
            if (!l->TurnedOff && l->Description != nullptr &&
                (strncasecmp(l->Description, re, sizeof re - 1) == 0 ||
                 strncasecmp(l->Description, im, sizeof im - 1) == 0))
                return 1;
    return 0;
}

int dshdr_is_fft(const DatasetHeader *header) {
    if (header == nullptr)
        return 0;
    return header->fftinfo.FrequencyLevel > 0 || alg_is_fft(header->algorithm) ? 1 : 0;
}

// The first header with FFT information found below the algorithm, searching layers in order and
// virtual datasets depth first; the search stops at the first find.
DatasetHeader *fft_find_info_block(const DatasetHeader *header) {
    if (header == nullptr || header->algorithm == nullptr)
        return nullptr;
    for (const Surface *s = header->algorithm->surfaces; s != nullptr; s = s->next) {
        for (const Stream *l = s->streams; l != nullptr; l = l->next) {
            // Relies on the order of the stream types: those after Stream_Classification are
            // passed over.
            if (l->Type > Stream_Classification || is_empty(l->Dataset))
                continue;
            char *absolute = nullptr;
            if (KSM_build_abs_fspec(&absolute, nullptr, l->Dataset) != 0) {
                safe_free(absolute);
                continue;
            }
            DatasetHeader *d = nullptr;
            int result = eg_dshdr_alg_or_kss(&d, absolute);
            safe_free(absolute);
            // A layer whose dataset cannot be read is skipped, so the search goes on with the next
            // one.
            if (result != 0)
                continue;
            DatasetHeader *found = nullptr;
            // What lies below a virtual dataset is searched before its own FFT information is
            // considered.
            if (d->algorithm != nullptr)
                found = fft_find_info_block(d);
            if (found == nullptr && d->fftinfo.FrequencyLevel > 0) {
                found = d;
                // Hands the header over to found, so ef_dshdr gets null and frees nothing. The
                // caller owns the header returned.
                d = nullptr;
            }
            ef_dshdr(d);
            if (found != nullptr)
                return found;
        }
    }
    return nullptr;
}

// Returns 0 when information was found and 1 when not; fft may be null to ask just that. For a
// header with an algorithm the layers decide, and its own fftinfo is not consulted.
int fft_find_info(const DatasetHeader *header, FFTInfo **fft) {
    const FFTInfo *source = nullptr;
    DatasetHeader *found = nullptr;
    if (header != nullptr && header->algorithm != nullptr) {
        found = fft_find_info_block(header);
        if (found != nullptr)
            source = &found->fftinfo;
    } else if (header != nullptr && header->fftinfo.FrequencyLevel > 0) {
        source = &header->fftinfo;
    }
    if (source == nullptr) {
        if (fft != nullptr)
            *fft = nullptr;
        return 1;
    }
    if (fft != nullptr) {
        ea_fftinfo(fft);
        cp_fftinfo_noalloc(*fft, source);
    }
    // Freed after the copy, as source may point into it. It is null when the information came from
    // the header itself.
    ef_dshdr(found);
    return 0;
}

const char *KSS_translator_extensions(const RasterTranslator *translator) {
    return translator ? g_extensions.load(std::memory_order_acquire)(translator) : nullptr;
}

void KSS_register_raster_translators(KssTranslatedHeaderFn read_header, KssFileAttrsFn file_attrs,
                                     KssTranslatorExtensionsFn extensions) {
    // A null argument brings back the fallback, so the loads elsewhere can call the pointer
    // without testing it.
    g_translated_header.store(read_header ? read_header : no_translated_header,
                              std::memory_order_release);
    g_file_attrs.store(file_attrs ? file_attrs : no_file_attrs, std::memory_order_release);
    g_extensions.store(extensions ? extensions : no_extensions, std::memory_order_release);
}

int KSS_setup_dsh_from_alg(DatasetHeader *header) {
    if (header == nullptr)
        return kss_error::null_dataset_header();
    if (header->algorithm == nullptr)
        return kss_error::no_algorithm();
    return g_virtual_description.load(std::memory_order_acquire)(header);
}

void KSS_register_virtual_datasets(KssVirtualDescriptionFn describe) {
    g_virtual_description.store(describe ? describe : algorithm_only_description,
                                std::memory_order_release);
}

void KSS_register_world_files(KssWorldFileToHeaderFn add_to_header,
                              KssWorldFileForHeaderFn write_for_header) {
    g_world_to_header.store(add_to_header ? add_to_header : no_world_file_to_header,
                            std::memory_order_release);
    g_world_for_header.store(write_for_header ? write_for_header : no_world_file_for_header,
                             std::memory_order_release);
}

// Returns the hook that was set before, so a caller can put it back later; null switches the hook
// off.
KssHeaderReadHookFn KSS_set_dshdr_read_hook(KssHeaderReadHookFn hook) {
    return g_header_read_hook.exchange(hook, std::memory_order_acq_rel);
}

} // extern "C"
