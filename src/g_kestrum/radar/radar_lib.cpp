// The radar GUI library's services without windows, and the disk-to-disk driver of the radar
// programs.

#include "radar_lib.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/mapped_writes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/strings.h"
#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the radar programs their number texts, file and dataset names, and a driver that runs a
// processing function over files mapped into memory. The driver resolves and checks the input
// header, maps its data, derives the output header from a copy of it, maps a temporary output file
// and passes both to the function. The new data takes its final place only after the function
// succeeds; a failure gives the old files back. The number texts share static buffers, and the
// output texts are process-wide state that must be set before the run that uses them.
char g_int_text[32];
// Separate from g_int_text, so one integer text and one real text can be in use at the same time.
char g_real_text[KSM_FLOAT_TEXT_SIZE];

// A whole file mapped; unmapped and closed on destruction.
struct Mapping {
    // Null until mmap has run, and MAP_FAILED if it failed; the destructor releases neither of
    // these.
    void *view = nullptr;
    // Must be the length given to mmap, since munmap is called with it.
    size_t size = 0;
    // mmap reports failure as MAP_FAILED, which is not null, so both values are tested. Code that
    // unmaps the view itself must set it back to null, or it would be unmapped twice.
    ~Mapping() {
        if (view != nullptr && view != MAP_FAILED) {
            kestrum::platform::mapped_write_end(view);
            ::munmap(view, size);
        }
    }
};

// Reads errno at the moment of the call, so it has to run before a close or a print that could
// change errno. The result is a copy, as strerror may reuse its buffer.
std::string system_text() {
    return std::strerror(errno);
}

// The text is formatted here first and then printed through "%s", so a percent sign in a file name
// is not taken as a format. Messages longer than 2047 characters are cut. The attribute lets the
// compiler check the arguments against the format.
__attribute__((format(printf, 1, 2))) void error_line(const char *format, ...) {
    char text[2048];
    std::va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    g_vcomm_fprintf(ksm_ReturnStdErr(), "%s", text);
}

// offset + bands × lines × cells × cell size in bytes, or -1 when the header's numbers (outside
// input) multiply past 64 bits.
int64_t data_size(int64_t offset, int64_t bands, int64_t lines, int64_t cells, int64_t cell) {
    int64_t n = 0;
    // Each step stores its result in n and yields true on overflow, so the chain stops at the
    // first one. With offset 512, 3 bands, 100 lines, 200 cells and 4 bytes, n goes 300, 60000,
    // 240000 and ends at 240512.
    if (__builtin_mul_overflow(bands, lines, &n) || __builtin_mul_overflow(n, cells, &n) ||
        __builtin_mul_overflow(n, cell, &n) || __builtin_add_overflow(n, offset, &n))
        return -1;
    return n;
}

// A null text becomes an empty string, because a std::string must not be built from null.
std::string error_text() {
    const char *t = KSS_error_text();
    return t ? t : "";
}

// A static inside a function is built on first use and then lasts for the life of the process, so
// a text set once stays in force for later runs until it is replaced.
std::string &output_description() {
    static std::string text;
    return text;
}

std::string &output_band_name() {
    static std::string text;
    return text;
}

} // namespace

extern "C" {

char *radar_strsave(const char *s) {
    return strsave(s ? s : "");
}

// The copy outlives later calls, but making it still overwrites the buffer behind radar_int_text.
char *radar_int_string(int value) {
    return strsave(radar_int_text(value));
}

const char *radar_int_text(int value) {
    // The longest int text is "-2147483648", 11 characters and a terminator, so the buffer cannot
    // be too short.
    std::snprintf(g_int_text, sizeof g_int_text, "%d", value);
    return g_int_text;
}

const char *radar_real_text(double value) {
    format_float2(g_real_text, value, 9);
    return g_real_text;
}

char *radar_real_string(double value) {
    return strsave(radar_real_text(value));
}

// Tests by really opening the file for reading, which answers for this process's own rights, and
// closes it at once.
int radar_file_readable(const char *name) {
    if (name == nullptr)
        return 0;
    std::FILE *f = std::fopen(name, "rb");
    if (f == nullptr)
        return 0;
    std::fclose(f);
    return 1;
}

int radar_find_input_file(const char *name, char **path) {
    // A name that exists as given is returned as it stands, not made absolute; other names, null
    // among them, go through the library's search. In the first case *path is a new string.
    if (name != nullptr && fileexists(name)) {
        *path = strsave(name);
        return 0;
    }
    return KSM_build_abs_fspec(path, nullptr, name);
}

int radar_make_output_path(const char *name, char **path, int *exists) {
    return KSM_build_new_abs_fspec(path, nullptr, name, exists);
}

const char *radar_celltype_name(int32_t cell_type) {
    static const char *const names[] = {"UINT8", "UINT16", "UINT32", "INT8",
                                        "INT16", "INT32",  "IEEE4",  "IEEE8"};
    // Codes 2 to 9 index the table from zero: 2 gives UINT8 and 8 gives names[6], IEEE4. Other
    // codes, 0 included, get the fallback text, so an unchecked code from a header can be printed.
    return cell_type >= 2 && cell_type <= 9 ? names[cell_type - 2] : "UNKOWN";
}

// The data file is the one the header names when the header reads; only a header that cannot be
// read leaves the name without its extension, which is where such a header's data would be. A
// header naming a data file outside its own directory deletes nothing: a header cannot choose a
// file elsewhere to be deleted.
int radar_remove_dataset(const char *header_name) {
    if (header_name == nullptr)
        return kss_error::internal_error("Problem removing dataset header or data file: (null)");
    const std::string problem =
        std::string("Problem removing dataset header or data file: ") + header_name;
    DatasetHeader *h = nullptr;
    std::string data;
    if (eg_dshdr(&h, header_name) == 0 && h != nullptr) {
        // A header with an algorithm names no data file to delete, so only the header goes. A data
        // file named like the header is skipped too, since removing it a second time would fail
        // and be reported as a problem.
        if (h->DataFile != nullptr && h->algorithm == nullptr &&
            std::strcmp(h->DataFile, header_name) != 0)
            data = h->DataFile;
        const std::string header = header_name;
        const size_t slash = header.rfind('/');
        // "scene" gives ".", "/scene" gives "/" and "/d/scene" gives "/d".
        const std::string dir = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : header.substr(0, slash);
        // This refusal comes before the first removal, so header and data are both still there
        // when it returns.
        if (!data.empty() && !KSM_path_in_directory(data.c_str(), dir.c_str())) {
            ef_dshdr(h);
            return kss_error::internal_error(
                (problem + "\nThe data file " + data + " is not in the directory of the header")
                    .c_str());
        }
    } else {
        char *stripped = strsave_strip_ext(header_name);
        // A name without an extension is unchanged by the stripping and is then the header itself,
        // which is removed below anyway.
        if (stripped != nullptr && std::strcmp(stripped, header_name) != 0)
            data = stripped;
        safe_free(stripped);
    }
    // The data file name was copied into a std::string above, because h->DataFile belongs to the
    // header released here.
    ef_dshdr(h);
    // The data file is tried even when the header could not be removed; success needs both
    // removals to work.
    bool ok = std::remove(header_name) == 0;
    if (!data.empty() && std::remove(data.c_str()) != 0)
        ok = false;
    if (ok)
        return 0;
    return kss_error::internal_error(problem.c_str());
}

// An empty text stands for "keep the input's", so null and "" have the same effect. The driver
// does not clear the texts after a run.
void radar_set_output_texts(const char *description, const char *band_name) {
    output_description() = description ? description : "";
    output_band_name() = band_name ? band_name : "";
}

int radar_disk_to_disk(radar_process_fn process, void *arg, const char *input,
                       int32_t input_cell_type, const char *output, int32_t output_cell_type,
                       int32_t output_bands) {
    return radar_disk_to_disk_bands(process, arg, input, input_cell_type, 1, output,
                                    output_cell_type, output_bands);
}

// Path and header failures return the library's own code. A dataset that is not raster or has the
// wrong band count gives 47, a wrong cell type, a virtual dataset or an unusable input file gives
// 1, and failures in mapping or replacing files give 45. A nonzero code from the processing
// function is returned unchanged.
int radar_disk_to_disk_bands(radar_process_fn process, void *arg, const char *input,
                             int32_t input_cell_type, int32_t input_bands, const char *output,
                             int32_t output_cell_type, int32_t output_bands) {
    g_status_update_gauge(0);
    char *dsdir = KSM_getenv(1, "KSMDSDIR");
    // An unset and an empty variable are treated alike. The value is not used further here, so it
    // is freed on both paths.
    if (dsdir == nullptr || *dsdir == '\0') {
        safe_free(dsdir);
        error_line("The enviroment variable KSMDSDIR must be set\n");
        return 1;
    }
    safe_free(dsdir);
    char *in_path = nullptr;
    int rc = KSM_build_abs_fspec(&in_path, nullptr, input);
    if (rc != 0) {
        error_line("Invalid input file specification: %s\n", error_text().c_str());
        return rc;
    }
    DatasetHeader *in = nullptr;
    rc = eg_dshdr(&in, in_path);
    safe_free(in_path);
    if (rc != 0) {
        error_line("Problem opening input dataset: %s\n", error_text().c_str());
        return rc;
    }
    DatasetHeader *out = nullptr;
    char *out_path = nullptr;
    std::string out_data;
    // The new data file is written beside the old one and the old header and data stay held
    // until both new ones are in place: a failed run leaves the old output as it was.
    kestrum::FileReplacement data_file;
    kestrum::ReplacedFiles held;
    // Declared after data_file and held, so the mappings are destroyed before them when the
    // function returns.
    Mapping in_map, out_map;
    // The common exit once the input header is open. It captures by reference and so sees out and
    // out_path as far as the run has got. The headers and out_path are freed here, so messages
    // that use their strings must be printed before it is called.
    auto finish = [&](int result) {
        if (result != 0) {
            data_file.abandon();
            held.give_up(true);
        }
        ef_dshdr(in);
        ef_dshdr(out);
        safe_free(out_path);
        return result;
    };
    g_vcomm_fprintf(ksm_ReturnStdOut(), "Opened input dataset: %s\n", in->Name ? in->Name : "");
    const RasterInfo &ri = in->rasterinfo;
    if (in->DataType != DataType_Raster) {
        error_line("The input dataset must have be a raster dataset\n");
        return finish(47);
    }
    if (ri.NrOfBands != input_bands) {
        if (input_bands == 1)
            error_line("The input dataset must only have a single band\n");
        else
            error_line("The input dataset must have %d bands\n", input_bands);
        return finish(47);
    }
    // An input_cell_type of 0 accepts any cell type.
    if (input_cell_type != 0 && ri.CellType != input_cell_type) {
        error_line("Input dataset is wrong type (%s) should be (%s)\n",
                   radar_celltype_name(ri.CellType), radar_celltype_name(input_cell_type));
        return finish(1);
    }
    if (in->algorithm != nullptr) {
        error_line("Input dataset can not be a virtual dataset\n");
        return finish(1);
    }
    const char *in_data = in->DataFile ? in->DataFile : "";
    const int64_t cells = ri.NrOfCellsPerLine, lines = ri.NrOfLines;
    // The smallest file that can hold what the header promises; it is -1 if the numbers overflow.
    const int64_t in_size =
        data_size(in->HeaderOffset, ri.NrOfBands, lines, cells, celltypesize(ri.CellType));
    {
        const int fd = ::open(in_data, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error_line("Could not open input dataset:\n'%s'\n", in_data);
            return finish(1);
        }
        struct stat st {};
        // in_size <= 0 catches the overflow result and empty rasters. Cells and lines are also
        // tested alone, because two negative counts multiply to a positive size: -10 by -10 looks
        // like 100 cells. A file larger than needed is accepted.
        const bool short_file = ::fstat(fd, &st) != 0 || st.st_size < in_size || in_size <= 0 ||
                                cells <= 0 || lines <= 0 || in->HeaderOffset < 0;
        if (short_file) {
            ::close(fd);
            error_line("Input dataset header is invalid. Data file is too small for specified "
                       "HeaderOffset, NrOfLines, NrOfCellsPerLine and NumberOfBands\n");
            return finish(1);
        }
        in_map.size = static_cast<size_t>(st.st_size);
        in_map.view = ::mmap(nullptr, in_map.size, PROT_READ, MAP_SHARED, fd, 0);
        // errno is saved before close can change it. The mapping stays valid after the descriptor
        // is closed.
        const std::string why = system_text();
        ::close(fd);
        if (in_map.view == MAP_FAILED) {
            error_line("Could not open input dataset '%s'\n", in_data);
            error_line("System error: %s\n", why.c_str());
            return finish(45);
        }
    }
    int exists = 0;
    rc = KSM_build_new_abs_fspec(&out_path, nullptr, output, &exists);
    if (rc != 0) {
        error_line("Invalid output file specification:\n%s\n", error_text().c_str());
        return finish(rc);
    }
    // The output header starts as a copy of the input's; what differs is replaced field by field
    // below.
    cp_dshdr(&out, in);
    RasterInfo &ro = out->rasterinfo;
    ro.CellType = output_cell_type != 0 ? output_cell_type : ri.CellType;
    ro.CellSize = celltypesize(ro.CellType);
    // Taken from the input's bands, because the copied bands of the output are freed next.
    const char *first_value =
        ri.bandids != nullptr && ri.bandids[0].Value != nullptr ? ri.bandids[0].Value : nullptr;
    // Must run while ro.NrOfBands still holds the copied count, which is the length of the array
    // being freed.
    for (int32_t b = 0; ro.bandids != nullptr && b < ro.NrOfBands; ++b) {
        safe_free(ro.bandids[b].Value);
        safe_free(ro.bandids[b].Units);
        safe_free(ro.bandids[b].Comment);
    }
    safe_free(ro.bandids);
    ro.NrOfBands = output_bands;
    ro.bandids = static_cast<BandId *>(
        malloc_or_die(sizeof(BandId) * static_cast<size_t>(output_bands > 0 ? output_bands : 1)));
    // Each band gets strings of its own, since they are freed band by band.
    for (int32_t b = 0; b < output_bands; ++b)
        ro.bandids[b] =
            BandId{first_value ? strsave(first_value) : nullptr, 0.0, strsave(""), strsave("")};
    if (!output_description().empty()) {
        safe_free(out->Description);
        out->Description = strsave(output_description().c_str());
    }
    for (int32_t b = 0; !output_band_name().empty() && b < output_bands; ++b) {
        safe_free(ro.bandids[b].Value);
        ro.bandids[b].Value = strsave(output_band_name().c_str());
    }
    // The output's own data file, not the input's that the copy names.
    char *stripped = strsave_strip_ext(out_path);
    out_data = stripped ? stripped : "";
    safe_free(stripped);
    safe_free(out->DataFile);
    out->DataFile = strsave(out_data.c_str());
    safe_free(out->Name);
    out->Name = strsave(out_path);
    // The processing functions write the machine's own byte order.
    out->ByteOrder = ByteOrder_LSBFirst;
    // The input is mapped while the output is written: an output that is the input (or its
    // header) would be computed from what it overwrites.
    {
        struct stat a {};
        struct stat b {};
        // Device and inode identify a file whatever path or link leads to it. If the output data
        // does not exist yet, the output header's path is compared with the input data instead.
        const bool same_data = ::stat(in_data, &a) == 0 &&
                               (::stat(out_data.c_str(), &b) == 0 || ::stat(out_path, &b) == 0) &&
                               a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        const bool same_header =
            in->Name && (std::strcmp(in->Name, out_path) == 0 ||
                         (::stat(in->Name, &a) == 0 && ::stat(out_path, &b) == 0 &&
                          a.st_dev == b.st_dev && a.st_ino == b.st_ino));
        if (same_data || same_header) {
            error_line("Input file and Output files must have different names\n");
            return finish(1);
        }
    }
    // HeaderOffset came with the copied header, so the output keeps the same gap before its first
    // cell and the file must be large enough for both.
    const int64_t out_size = data_size(out->HeaderOffset, output_bands, lines, cells, ro.CellSize);
    {
        held.hold({out_path, out_data});
        // The whole file is given its blocks before it is mapped: a full disk is an error here,
        // not a fault in the middle of the processing.
        int fd = -1;
        int space = 0;
        if (data_file.begin(out_data.c_str())) {
            fd = ::open(data_file.temporary().c_str(), O_RDWR | O_CLOEXEC);
            // posix_fallocate returns its error number instead of setting errno, so space carries
            // an errno value on every path.
            space = fd < 0 ? errno : ::posix_fallocate(fd, 0, out_size);
            // A file system that cannot reserve blocks gets a file of the right length by
            // ftruncate instead.
            if (space == EOPNOTSUPP || space == EINVAL)
                space = ::ftruncate(fd, out_size) == 0 ? 0 : errno;
        } else {
            space = data_file.error();
        }
        if (fd < 0 || space != 0) {
            // Puts the saved code back into errno, where system_text looks for it.
            errno = space;
            const std::string why = system_text();
            if (fd >= 0)
                ::close(fd);
            error_line("Could not open output dataset '%s'\n", out_data.c_str());
            error_line("System error: %s\n", why.c_str());
            return finish(45);
        }
        out_map.size = static_cast<size_t>(out_size);
        out_map.view = ::mmap(nullptr, out_map.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        const std::string why = system_text();
        ::close(fd);
        if (out_map.view != MAP_FAILED)
            kestrum::platform::mapped_write_begin(out_map.view);
        if (out_map.view == MAP_FAILED) {
            error_line("Could not open output dataset '%s'\n", out_data.c_str());
            error_line("System error: %s\n", why.c_str());
            return finish(45);
        }
    }
    // The header is written before the work, so that an output that cannot take one is refused
    // before it; the old header comes back with the old data when the run fails.
    rc = ep_dshdr(out, out_path);
    if (rc != 0) {
        g_vcomm_fprintf(ksm_ReturnStdErr(),
                        "Error creatingcreate output dataset header file:'%s': %s\n", out_path,
                        error_text().c_str());
        return finish(rc);
    }
    // Both data pointers are moved past the header offset to the first cell. They are valid only
    // during this call, as the files are unmapped afterwards.
    rc = process(arg, in, out, static_cast<char *>(in_map.view) + in->HeaderOffset,
                 static_cast<char *>(out_map.view) + out->HeaderOffset, out_path);
    if (rc != 0)
        return finish(rc);
    // The output is unmapped before commit, so no write through the mapping can come after the
    // file has taken its final name.
    kestrum::platform::mapped_write_end(out_map.view);
    ::munmap(out_map.view, out_map.size);
    // Keeps the destructor from unmapping the view again.
    out_map.view = nullptr;
    if (!data_file.commit()) {
        errno = data_file.error();
        error_line("Could not write output dataset '%s'\n", out_data.c_str());
        error_line("System error: %s\n", system_text().c_str());
        return finish(45);
    }
    // Comes last: until it has succeeded, finish can still call give_up on the held files.
    if (!held.keep()) {
        error_line("Could not write output dataset '%s'\n", out_path);
        error_line("System error: %s\n", system_text().c_str());
        return finish(45);
    }
    // Reached only when both the commit and keep have succeeded, so a failed run prints no token.
    g_vcomm_fprintf(ksm_ReturnStdOut(), "Done_Token");
    g_status_update_gauge(100);
    return finish(0);
}

} // extern "C"
