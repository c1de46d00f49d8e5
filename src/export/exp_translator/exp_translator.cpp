// exp_translator: the "Save As Dataset" of the main program as a console program. The algorithm
// (or a dataset's default algorithm) is sized from the options, run through the processing engine
// and written line by line through the raster writer, which calls the translator's entry points;
// the wavelet format is handed to kwv_compress. Any failure ends with 1 and removes what the save
// had written; the two georeferencing preferences are set for the run and put back on every way
// out.
#include "exp_translator.h"
#include "translator_options.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/alg_output.h"
#include "kestrum/algorithms/default_algorithm.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/vds_description.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/engine/output_header.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/free_space.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/registry.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/convtype.h"
#include "kestrum/util/numbers.h"
#include "write_options/write_options.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrum::exp {

namespace {

constexpr const char *kKey = "Software\\Nordvane Imaging\\Kestrum 7.1";
constexpr const char *kGeoValues[] = {"savegeo", "NITFSaveGeo"};

// Writes "1" or "0" under `name`, or deletes the value when `text` is null; the key is opened
// and closed for each call.
void put_value(const char *name, const char *text) {
    ksm_regkey *key = nullptr;
    if (ksm_reg_open_key(KSM_HKEY_CURRENT_USER, kKey, &key) != 0)
        return;
    if (text != nullptr)
        ksm_reg_set_value(key, name, KSM_REG_SZ, text, 2);
    else
        ksm_reg_delete_value(key, name);
    ksm_reg_close_key(key);
}

// The two georeferencing preferences of the translators: "0" for the run (or "1" with -g), and
// what they were before once the run ends, whichever way it ends.
class GeoPreferences {
  public:
    void begin() {
        ksm_regkey *key = nullptr;
        if (ksm_reg_open_key(KSM_HKEY_CURRENT_USER, kKey, &key) != 0)
            return;
        for (int i = 0; i < 2; ++i) {
            char text[64] = "";
            uint32_t type = 0, size = sizeof text - 1;
            // A missing or unreadable value is left missing at the end: written back as "0",
            // it would turn georeferencing off for every later save, whose default is on.
            present_[i] = ksm_reg_query_value(key, kGeoValues[i], &type, text, &size) == 0;
            text[present_[i] ? std::min<uint32_t>(size, sizeof text - 1) : 0] = '\0';
            before_[i] = std::atoi(text) != 0;
        }
        {
            // Known before anything is written: a kill request from now on puts them back.
            std::lock_guard<std::mutex> lock(lock_);
            open_ = true;
        }
        // A missing value is "0" for the run too: the translators' default for it is on, which
        // would georeference every output of a store that never held it, -g or not.
        for (int i = 0; i < 2; ++i)
            if (before_[i] || !present_[i])
                ksm_reg_set_value(key, kGeoValues[i], KSM_REG_SZ, "0", 2);
        ksm_reg_close_key(key);
    }
    void georeference() {
        for (const char *name : kGeoValues)
            put_value(name, "1");
    }
    void restore() {
        std::lock_guard<std::mutex> lock(lock_);
        if (!open_)
            return;
        open_ = false;
        for (int i = 0; i < 2; ++i)
            put_value(kGeoValues[i], !present_[i] ? nullptr : before_[i] ? "1" : "0");
    }

  private:
    std::mutex lock_;
    bool before_[2] = {false, false};
    bool present_[2] = {false, false};
    bool open_ = false;
};

GeoPreferences g_preferences;

// What a kill request stops: the compressor being run. The files being written beside the
// outputs go, and the old outputs are put back as they were.
std::mutex g_outputs_lock;
ksm_pid g_compressor = -1;

void on_kill(int) {
    {
        std::lock_guard<std::mutex> lock(g_outputs_lock);
        if (g_compressor > 0)
            ksm_kill(g_compressor, 15);
    }
    // The preferences first: their file is written through a replacement, which ends next.
    g_preferences.restore();
    kestrum::end_replacements();
    kestrum::end_replaced_files();
    _exit(15);
}

FILE *out() {
    return ksm_ReturnStdOut();
}

FILE *err() {
    return ksm_ReturnStdErr();
}

std::string trimmed(const char *text) {
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string directory_of(const std::string &path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
}

std::string file_part(const std::string &path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_directory(const std::string &path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- the compressor ---------------------------------------------------------------------

int run_compressor(const TranslatorOptions &o) {
    // Only the installation's own compressor, by its bare name in KSMBIN.
    char *path = nullptr;
    char reason[1024] = "";
    if (KSM_find_menu_program("kwv_compress", &path, reason, sizeof reason) != 0 || !path) {
        char *bin = KSM_get_ksmbin_dir();
        std::fprintf(err(),
                     "INTERNAL ERROR :\tCompression utility (kwv_compress) not found in %s\n",
                     bin ? bin : "");
        safe_free(bin);
        safe_free(path);
        return 1;
    }
    const std::string program = path;
    safe_free(path);
    const std::vector<std::string> words = compressor_arguments(o, program);
    std::vector<char *> argv;
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    // The compressor replaces its output in one step: a failed run leaves the old one.
    std::fflush(out());
    ksm_pid pid = -1;
    {
        std::lock_guard<std::mutex> lock(g_outputs_lock);
        if (ksm_forkexecvp(&pid, nullptr, nullptr, nullptr, reason, sizeof reason, argv.data()) !=
            0) {
            std::fprintf(err(), "ERROR :\t%s\n", reason);
            pid = -1;
        }
        g_compressor = pid;
    }
    int status = -1;
    if (pid > 0 && KSM_waitpid(pid, &status, -1) != pid)
        status = -1;
    {
        std::lock_guard<std::mutex> lock(g_outputs_lock);
        g_compressor = -1;
    }
    if (status != 0) {
        if (pid > 0)
            std::fprintf(err(), "ERROR :\tkwv_compress ended with %d\n", status);
        return 1;
    }
    std::fprintf(out(), "\nEXPORTING FROM %s TO %s COMPLETE !\n", o.input.c_str(),
                 o.output.c_str());
    return 0;
}

// ---- the save ---------------------------------------------------------------------------

struct Job {
    const TranslatorOptions *options = nullptr;
    Algorithm *a = nullptr; // owned copy
    RasterTranslator *translator = nullptr;
    raster_feature_set save_options{};
    bool native = false, udf = false;
    std::string output;
    int32_t width = 1, height = 1;
    double cell_across = 1, cell_down = 1;
    int cell_type = 2, colour_mode = 1;
    bool null_present = false;
    double null_value = 0;
    uint64_t estimate = 0;

    ~Job() {
        if (a)
            ef_algorithm(a);
        ef_raster_feature_set_contents(&save_options);
    }
};

void natural_size(Algorithm *a, int32_t *w, int32_t *h, double *cx, double *cy) {
    int32_t lines = 0, cells = 0;
    double x = 0, y = 0;
    if (KSM_get_algorithm_default_image_and_cell_dimensionsEx(a, &lines, &cells, &x, &y, 1, 1) !=
            0 ||
        lines < 1 || cells < 1 || !(x > 0) || !(y > 0)) {
        cells = a->OutputWidth > 0 ? a->OutputWidth : 1;
        lines = a->OutputHeight > 0 ? a->OutputHeight : 1;
        x = y = 1;
    }
    *w = cells;
    *h = lines;
    *cx = x;
    *cy = y;
}

const DatasetHeader *null_reference(const Algorithm *a) {
    const Stream *l = a->current_layer;
    if (l && !l->TurnedOff && l->dshdr && l->dshdr->DataType == DataType_Raster)
        return l->dshdr;
    const Stream *first = first_active_raster_stream_in_alg(a);
    return first ? first->dshdr : nullptr;
}

void set_output_layout(Job &job) {
    const TranslatorOptions &o = *job.options;
    const DatasetHeader *ref = null_reference(job.a);
    if (!ref || !ref->rasterinfo.null_value_set) {
        job.null_present = false;
    } else if (!o.null_given) {
        job.null_present = true;
        job.null_value = ref->rasterinfo.NullCellValue;
    } else {
        job.null_present = !o.no_null;
        job.null_value = o.null_value;
    }
    job.cell_type = o.cell_type;
    colour_mode_and_cell_type(o.output_type, o.target, job.native, job.udf, &job.colour_mode,
                              &job.cell_type);
    if (o.output_type == 'R')
        job.null_present = false;
    int32_t w0 = 1, h0 = 1;
    double cx = 1, cy = 1;
    natural_size(job.a, &w0, &h0, &cx, &cy);
    const OutputLayout l = output_layout(o, w0, h0, cx, cy);
    job.width = l.width;
    job.height = l.height;
    job.cell_across = l.cell_across;
    job.cell_down = l.cell_down;
    const int b = job.colour_mode == 3 ? std::max(celltypesize(job.cell_type), 1) : 1;
    if (job.translator) {
        if (job.translator->GetFileSize) {
            const double extents[] = {static_cast<double>(o.x_dpi), static_cast<double>(o.y_dpi),
                                      job.cell_across, job.cell_down};
            int64_t size = 0;
            job.translator->GetFileSize(job.colour_mode, job.width, job.height, extents, b, 3,
                                        &size);
            job.estimate = size > 0 ? static_cast<uint64_t>(size) : 0;
        }
    } else {
        job.estimate = static_cast<uint64_t>(job.width) * static_cast<uint64_t>(job.height) *
                       static_cast<uint64_t>(b) * 3u;
    }
}

bool preopen_algorithm(Job &job) {
    Algorithm *a = job.a;
    if (a->ViewMode == 0) {
        a->DotsPerInchAcross = a->DotsPerInchDown = 70.0;
        a->ProcessVectors = 1;
        a->Colour24Flag = 0;
        a->OutputWidth = a->OutputHeight = 300;
        a->OutputType = 2;
        ksm_rethink_alg(a, 300, 300, 70.0, 70.0);
        char *error = nullptr;
        if (VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr)) {
            DatasetHeader *h = nullptr;
            char *e2 = nullptr;
            if (PE_setup_output_dsh(vds, &h, &e2) != 0 && h)
                ef_dshdr(h);
            safe_free(e2);
            vds_close(&vds);
        }
        safe_free(error);
    }
    set_output_layout(job);
    if (job.translator &&
        strcasecmp(trimmed(job.translator->description).c_str(), "GeoTIFF/TIFF") == 0 &&
        job.estimate >= (uint64_t{1} << 32)) {
        std::fputs("Could not save Tiff/GeoTiff file as file size exceeds 4 Gigabyte tif limit.",
                   out());
        return false;
    }
    return true;
}

// Warnings only: the save goes on.
void check_output_path(const Job &job) {
    const std::string &name = job.output;
    const std::string file = file_part(name);
    if (file.find('.') == std::string::npos || file[0] == '.') {
        std::fprintf(out(), "Invalid output file specification: %s", name.c_str());
        return;
    }
    const std::string dir = directory_of(name);
    if (!is_directory(dir)) {
        std::fprintf(out(), "%s is not a directory", dir.c_str());
        return;
    }
    if (is_directory(name)) {
        std::fprintf(out(), "Specified output file is a directory (%s)", name.c_str());
        return;
    }
    uint64_t free_blocks = 0, block = 0;
    if (ksm_statfs(dir.c_str(), &free_blocks, &block) != 0) {
        std::fputs(KSS_error_text(), out());
        return;
    }
    if (block == 0)
        return;
    const uint64_t bytes = static_cast<uint64_t>(std::max(celltypesize(job.cell_type), 1)) *
                           static_cast<uint64_t>(job.width) * static_cast<uint64_t>(job.height);
    const uint64_t needed = (bytes + block - 1) / block + (2048 + block - 1) / block;
    if (needed > free_blocks)
        std::fprintf(out(), "Not enough disk space (%llu blocks needed, %llu available)",
                     static_cast<unsigned long long>(needed),
                     static_cast<unsigned long long>(free_blocks));
}

void check_null_value(const Job &job) {
    const int type = job.cell_type;
    const double v = job.null_value;
    if (!job.null_present || type == 8 || type == 9)
        return;
    if (v != std::floor(v))
        std::fprintf(out(),
                     "Bad output null value (%.10G), contains fractional portion when output "
                     "type is an integer",
                     v);
    static const double kLimits[][2] = {{0, 255},          {0, 65535},
                                        {0, 4294967295.0}, {-128, 127},
                                        {-32768, 32767},   {-2147483648.0, 2147483647.0}};
    if (type < 2 || type > 7)
        return;
    const double lo = kLimits[type - 2][0], hi = kLimits[type - 2][1];
    if (v < lo)
        std::fprintf(out(), "Null value (%f) < minimum (%f) for specified output type", v, lo);
    else if (v > hi)
        std::fprintf(out(), "Null value (%f) > maximum (%f) for specified output type", v, hi);
}

struct Writer {
    Job &job;
    VDataset *vds = nullptr;
    DatasetHeader *header = nullptr;
    RasterRGBStats *stats = nullptr;
    std::string message;
    // The old files of the save (header and data file, or a translated file and its world
    // file) stay held until the new ones are in place; a translator writes in a private folder
    // beside the output.
    kestrum::ReplacedFiles held;
    kestrum::WriteBeside beside;

    ~Writer() {
        alg_output_free_colour_cube(&stats);
        if (header)
            ef_dshdr(header);
        vds_close(&vds);
    }

    void fail(const char *text) {
        if (message.empty())
            message = text && *text ? text : "The output could not be written";
    }

    bool open() {
        Algorithm *a = job.a;
        const TranslatorOptions &o = *job.options;
        a->ProcessVectors = 1;
        a->EnforceAspect = 0;
        char *error = nullptr;
        vds = alg_open_for_output(a, job.colour_mode, job.width, job.height, o.x_dpi, o.y_dpi,
                                  &error);
        if (!vds) {
            if (error && *error)
                std::fputs(error, out());
            safe_free(error);
            return false;
        }
        safe_free(error);
        return true;
    }

    // The header of the output, through a translator with the colour cube of a colour table.
    bool output_header() {
        const TranslatorOptions &o = *job.options;
        const AlgOutputRequest request{
            job.colour_mode,  job.output.c_str(), job.cell_type,  job.cell_across,   job.cell_down,
            job.null_present, job.null_value,     job.translator, &job.save_options, o.x_dpi,
            o.y_dpi};
        char *error = nullptr;
        if (!alg_output_header(vds, job.a, &request, &header, &error)) {
            if (error && *error)
                std::fputs(error, out());
            safe_free(error);
            return false;
        }
        if (job.translator && job.colour_mode == 2 &&
            alg_output_colour_cube(job.a, header, &stats) != 0) {
            std::fputs(KSS_error_text(), out());
            return false;
        }
        return true;
    }

    // The translated file and what the translator wrote with it (a world file) take the
    // places of the old ones, the file itself last.
    void place_translated() {
        std::vector<std::string> files = beside.files();
        held.hold(files);
        for (const std::string &f : files)
            if (beside.inside(f) != beside.path() && !beside.place(f)) {
                kss_syserror::cannot_write_file(f.c_str());
                fail(KSS_error_text());
                return;
            }
        if (!beside.place(job.output)) {
            kss_syserror::cannot_write_file(job.output.c_str());
            fail(KSS_error_text());
        }
    }

    // 0 when every line was written.
    int run() {
        Algorithm *a = job.a;
        a->CanvasTopLeft = a->TopLeftCorner;
        a->CanvasBottomRight = a->BottomRightCorner;
        a->CanvasWidth = a->OutputWidth;
        a->CanvasHeight = a->OutputHeight;
        check_output_path(job);
        check_null_value(job);
        if (!open())
            return 1;
        if (!output_header())
            return 1;
        const int32_t width = a->OutputWidth, height = a->OutputHeight;
        const int32_t bands = std::max(header->rasterinfo.NrOfBands, 1);
        const size_t line_bytes = static_cast<size_t>(std::max(width, 0)) *
                                  static_cast<size_t>(std::max(celltypesize(job.cell_type), 1));
        std::vector<std::vector<unsigned char>> store(static_cast<size_t>(bands),
                                                      std::vector<unsigned char>(line_bytes));
        std::vector<void *> lines;
        for (auto &s : store)
            lines.push_back(s.data());
        std::vector<uint32_t> colours(job.colour_mode == 3 ? 0 : static_cast<size_t>(width));
        // A save that does not finish leaves the old files as they were.
        if (job.translator) {
            held.hold({job.output});
            if (!beside.begin(job.output)) {
                kss_syserror::cannot_create_file(job.output.c_str());
                std::fputs(KSS_error_text(), out());
                held.give_up(true);
                return 1;
            }
            kestrum::text::set_out(&header->DataFile, beside.path());
            kestrum::text::set_out(&header->Name, beside.path());
        } else {
            char *data = KSM_strip_ext(job.output.c_str());
            held.hold({job.output, data ? data : ""});
            safe_free(data);
        }
        RasterHandle raster{};
        raster.fd = -1;
        raster.write_options = raster_write_options_from_preferences();
        const bool opened = eow_raster(&raster, header) == 0;
        if (!opened) {
            fail(KSS_error_text());
        } else if (!job.translator) {
            char *data = header->DataFile;
            header->DataFile = nullptr;
            if (ep_dshdr(header, job.output.c_str()) != 0)
                fail(KSS_error_text());
            header->DataFile = data;
        }
        std::fputs("\n", out());
        int percent = 0;
        for (int32_t line = 0; opened && message.empty() && line < height; line++) {
            std::fprintf(out(), "PROGRESS STATUS : %3d%%\r", percent);
            std::fflush(out());
            void *colour_buffer[] = {colours.data()};
            const int rc =
                vds_read(vds, job.colour_mode == 3 ? lines.data() : colour_buffer, nullptr, 0);
            if (rc == -1) {
                fail("Internal error: Unexpected EOF reading from virtual dataset");
                break;
            }
            if (rc != 0) {
                const char *text = vds_error_text(vds);
                const std::string m = std::string("vds_read failed - ") + (text ? text : "") +
                                      "\n NOTE - Maximum size for saving kwvp internet files is "
                                      "4000 x 4000 pixels.";
                fail(m.c_str());
                break;
            }
            if (job.colour_mode != 3)
                alg_output_colour_line(colours.data(), width, job.colour_mode, job.cell_type, stats,
                                       lines.data());
            if (ep_raster(&raster, lines.data(), 1) != 0) {
                fail(KSS_error_text());
                break;
            }
            percent =
                height > 1 ? static_cast<int>(static_cast<double>(line) / (height - 1) * 100) : 0;
        }
        if (opened && ec_raster(&raster) != 0)
            fail(KSS_error_text());
        if (message.empty() && job.translator)
            place_translated();
        if (!message.empty()) {
            std::fputs(message.c_str(), out());
            held.give_up(true);
            return 1;
        }
        if (!held.keep()) {
            std::fputs(KSS_error_text(), out());
            return 1;
        }
        std::fputs("PROGRESS STATUS : 100%", out());
        return 0;
    }
};

int start_job(Job &job) {
    Algorithm *a = job.a;
    const TranslatorOptions &o = *job.options;
    if (job.colour_mode == 3 && a->ViewMode >= 1 && a->ViewMode <= 3)
        a->ViewMode = 0;
    for (Surface *s = a->surfaces; s; s = s->next) {
        for (Stream *l = s->streams; l; l = l->next) {
            safe_free(l->PostScriptFilename);
            l->PostScriptFilename = nullptr;
        }
        if (!job.translator && job.colour_mode != 1)
            s->ColorMode = 6;
    }
    alg_set_output(a, job.output.c_str(), job.width, job.height, job.cell_type, job.null_value,
                   o.x_dpi, o.y_dpi, o.delete_transforms);
    int result = 1;
    {
        Writer w{job, nullptr, nullptr, nullptr, {}, {}, {}};
        result = w.run();
    }
    if (result != 0)
        return 1;
    std::fprintf(out(), "\nEXPORTING FROM %s TO %s COMPLETE !\n", o.input.c_str(),
                 job.output.c_str());
    return 0;
}

int check_job(Job &job) {
    const Algorithm *a = job.a;
    if (a->surfaces && a->surfaces->streams) {
        if (KSS_check_ds_in_alg(a, directory_of(job.output).c_str(),
                                file_part(job.output).c_str())) {
            std::fprintf(out(),
                         "The file \"%s\" is a source dataset for the current Algorithm\nPlease "
                         "choose a different file name",
                         job.output.c_str());
            return 1;
        }
        if (!first_active_stream_in_alg(a)) {
            std::fputs("Cannot save an empty Algorithm to a Dataset", out());
            return 1;
        }
    }
    if (job.output.empty()) {
        std::fputs("First select an Output Dataset name", out());
        return 1;
    }
    uint64_t free_blocks = 0, block = 0;
    if (ksm_statfs(directory_of(job.output).c_str(), &free_blocks, &block) != 0) {
        std::fprintf(out(), "Could not get disk stats for file %s", job.output.c_str());
        return 1;
    }
    if (block < 1)
        block = 1024;
    const int size = job.cell_type >= 2 && job.cell_type <= 9 ? celltypesize(job.cell_type) : 0;
    const uint64_t needed = static_cast<uint64_t>(job.width) * static_cast<uint64_t>(job.height) *
                            static_cast<uint64_t>(size) / block;
    if (free_blocks < needed) {
        std::fprintf(out(),
                     "Not enough disk space to save dataset %s, file requires %llu KB, disk has "
                     "%llu KB free",
                     job.output.c_str(), static_cast<unsigned long long>(needed * block / 1024),
                     static_cast<unsigned long long>(free_blocks * block / 1024));
        return 1;
    }
    return start_job(job);
}

// A dataset saved band for band keeps every band: the default algorithm shows at most three of
// them (red, green and blue), so it becomes one layer a band, each named as its band, in a
// surface whose layers are written as the dataset's bands.
void every_band(Algorithm *a) {
    Surface *s = a ? a->surfaces : nullptr;
    Stream *first = s ? s->streams : nullptr;
    const DatasetHeader *h = first ? first->dshdr : nullptr;
    if (!h || h->DataType != DataType_Raster || h->rasterinfo.NrOfBands < 2)
        return;
    for (Stream *l = first->next; l;) {
        Stream *next = l->next;
        ef_stream(l);
        l = next;
    }
    first->next = nullptr;
    const RasterInfo &r = h->rasterinfo;
    Stream *last = nullptr;
    for (int32_t b = 1; b <= r.NrOfBands; ++b) {
        Stream *l = first;
        if (b > 1 && cp_stream(&l, first) != 0)
            return;
        l->Type = Stream_Pseudo;
        // The engine keeps apart only the layers of different names.
        std::string name = r.bandids && r.bandids[b - 1].Value ? r.bandids[b - 1].Value : "";
        for (int32_t o = 0; o < b - 1 && !name.empty(); ++o)
            if (r.bandids[o].Value && name == r.bandids[o].Value)
                name.clear();
        if (name.empty())
            name = "Band " + std::to_string(b);
        safe_free(l->Description);
        l->Description = strsave(name.c_str());
        new_formula_band(&l->formula, 1, b, l->dshdr);
        if (last) {
            last->next = l;
            l->previous = last;
        }
        l->next = nullptr;
        last = l;
    }
    s->ColorMode = ColorMode_DATASET;
    a->current_layer = first;
}

int prepare_job(const TranslatorOptions &o, Algorithm *a, RasterTranslator *translator,
                const raster_feature_set *save_options, bool native, bool udf) {
    Job job;
    job.options = &o;
    job.translator = translator;
    job.native = native;
    job.udf = udf;
    if (cp_algorithm(&job.a, a) != 0 || !job.a) {
        std::fputs("Could not create Save as Dataset memory structure", out());
        return 1;
    }
    job.output = o.output;
    job.null_present = true;
    job.cell_type = o.cell_type;
    if (save_options)
        cp_raster_feature_set_noalloc(&job.save_options, save_options);
    if (translator)
        ksm_raster_load_symbols(translator);
    int result = 1;
    if (preopen_algorithm(job))
        result = check_job(job);
    if (translator)
        ksm_raster_unload_symbols(translator);
    return result;
}

std::vector<TranslatorEntry> translator_entries() {
    std::vector<TranslatorEntry> list;
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t; t = t->next)
        list.push_back({t->extensions ? t->extensions : "", t->mode});
    return list;
}

RasterTranslator *udf_translator() {
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t; t = t->next)
        if (strcasecmp(trimmed(t->description).c_str(), "UDF") == 0 &&
            (t->mode == TRANSLATOR_WRITE || t->mode == TRANSLATOR_READ_WRITE))
            return t;
    return nullptr;
}

std::string current_directory() {
    std::vector<char> buffer(PATH_MAX + 1);
    return getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

int run(int argc, char **argv) {
    TranslatorOptions o;
    if (argc < 3 || parse_translator_options(argc, argv, current_directory(), &o) != 0) {
        std::string targets, inputs;
        const std::vector<TranslatorEntry> list = translator_entries();
        if (!list.empty())
            extension_lists(list, &targets, &inputs);
        print_translator_usage(out(), targets, inputs);
        return 1;
    }
    if (o.georeference)
        g_preferences.georeference();
    if (FILE *f = std::fopen(o.input.c_str(), "rb")) {
        std::fclose(f);
    } else {
        std::fprintf(err(), "ERROR :\t%s is not a valid path or filename\n", o.input.c_str());
        return 1;
    }
    if (strcasecmp(o.input.c_str(), o.output.c_str()) == 0) {
        std::fputs("ERROR :\tInput filename cannot be the same as output filename", err());
        return 1;
    }
    if (o.target == ".KWV")
        return run_compressor(o);
    const bool native = o.target == ".KSS";
    const bool udf = o.target == ".UDF";
    if (udf)
        o.target = ".KSS";
    // A writer of the extension first: a reader that claims it too (".jpg" has both) would
    // otherwise be found first and refused. With no writer the usual search names the reader.
    RasterTranslator *t = udf ? udf_translator()
                              : find_translator_from_ext_mode(
                                    o.target.c_str(), TRANSLATOR_READ_WRITE, TRANSLATOR_WRITE, 0);
    if (!t)
        t = find_translator_from_ext(o.target.c_str());
    if (!t) {
        std::fputs("ERROR :\tCould not find raster translator for your specified extension\n",
                   err());
        return 1;
    }
    if (t->mode != TRANSLATOR_WRITE && t->mode != TRANSLATOR_READ_WRITE) {
        std::fputs("ERROR :\tChosen raster translator does not have write capabilities\n", err());
        return 1;
    }
    raster_feature_set options{};
    cp_raster_feature_set_noalloc(&options, &t->feature_query.set);
    if (o.target == ".JPG") {
        options.words[0] = o.quality;
    } else if (o.target == ".TIF") {
        options.words[3] = o.compression_type != 'N';
    } else if (o.target == ".NTF") {
        options.words[3] = o.compression_type == 'N';
        options.words[0] = o.ratio_given ? o.ratio : 1;
    }
    Algorithm *a = nullptr;
    int rc = 0;
    if (o.input_extension == ".ALG")
        rc = eg_algorithm(&a, o.input.c_str());
    else
        rc = KSM_create_default_alg_from_dataset_fspec(&a, o.input.c_str(), 100.0f);
    // Only the formats that hold a band for each of the algorithm's (the others take a picture).
    const bool multi_band = o.target == ".KSS" || o.target == ".UDF" || o.target == ".HDR" ||
                            o.target == ".TIF" || o.target == ".NTF";
    if (rc == 0 && a && o.input_extension != ".ALG" && o.output_type == 'M' && multi_band)
        every_band(a);
    if (rc != 0 || !a) {
        std::fprintf(err(), "INTERNAL ERROR :\tCould not read from %s\n", o.input.c_str());
        ef_algorithm(a); // a failed read leaves what it read
        ef_raster_feature_set_contents(&options);
        return 1;
    }
    a->DotsPerInchAcross = o.x_dpi;
    a->DotsPerInchDown = o.y_dpi;
    a->EnforceAspect = 0;
    int result = 1;
    if (PE_initialise(progname) == 0)
        result = prepare_job(o, a, native ? nullptr : t, native ? nullptr : &options, native, udf);
    ef_algorithm(a);
    ef_raster_feature_set_contents(&options);
    return result;
}

} // namespace

int exp_translator_main(int argc, char **argv) {
    progname = argc > 0 ? argv[0] : "exp_translator";
    g_preferences.begin();
    ksm_signal(15, &on_kill);
    const int result = run(argc, argv);
    std::fflush(out());
    g_preferences.restore();
    return result;
}

} // namespace kestrum::exp
