// Save As Dataset: the start on the GUI thread (preparing the job's algorithm copy, the overwrite
// question, the worker thread and its progress dialog), the stop, and the worker that processes
// the algorithm line by line into a new raster dataset.
#include "saveas_worker.h"

#include "output_setup.h"
#include "records.h"
#include "save_job.h"

#include "kestrum/algorithms/alg_output.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/free_space.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/world_file.h"
#include "ksmguig/icons.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"
#include "write_options/write_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

// Runs a save from the request to the finished dataset. The start function edits the job's
// algorithm copy, refuses unsuitable outputs, and passes through the overwrite answer to a worker
// thread, which reads one line at a time from a virtual dataset and writes it to the raster. The
// job is the shared state: stop asks the worker to end, running marks the save as active, and
// worker_live, under its lock, tells whether the thread may still touch the job. Dialog updates
// travel back to the GUI thread as posted events. The algorithm copy belongs to the save and is
// freed on refusal or by the worker at its end.
void (*saveas_ask)(vwindow *, const char *, g_answer_func, void *) = &g_getyn;

namespace {

bool is_raw(const char *text) {
    return text && strcasecmp(text, "RAW") == 0;
}

// The C string returned by the path helper is owned here, so it is copied and freed; a null path
// gives an empty string.
std::string file_part(const char *path) {
    char *f = path ? KSM_get_filename(path) : nullptr;
    std::string s = f ? f : "";
    free(f);
    return s;
}

std::string dir_part(const char *path) {
    char *d = path ? KSM_get_dirname(path) : nullptr;
    std::string s = d ? d : "";
    free(d);
    return s;
}

bool is_directory(const std::string &path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Two names of one file: the same text, or an existing file reached by both.
bool same_file(const char *a, const char *b) {
    if (!a || !b || !*a || !*b)
        return false;
    // The text comparison comes first because it also works for a file that does not exist yet,
    // where stat fails.
    if (strcmp(a, b) == 0)
        return true;
    struct stat sa {};
    struct stat sb {};
    // Device and inode together identify a file, so a link or a differently spelled path to the
    // same file is found too.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool has_kss_extension(const char *path) {
    const char *dot = path ? strrchr(path, '.') : nullptr;
    return dot && strcasecmp(dot, ".kss") == 0;
}

// A dataset that the algorithm reads, by its header (or translated file) and its data file.
void add_dataset_files(std::vector<std::string> &files, const char *path, const char *data) {
    if (!path || !*path)
        return;
    files.emplace_back(path);
    if (data && *data) {
        // A known data file name wins. Otherwise a .kss header, in any letter case, also adds its
        // path without the extension: "scene.kss" adds "scene.kss" and "scene".
        files.emplace_back(data);
    } else if (has_kss_extension(path)) {
        char *stripped = KSM_strip_ext(path);
        if (stripped)
            files.emplace_back(stripped);
        free(stripped);
    }
}

// True when a file that the output writes (the header and its data file, or the translated
// file) is one that the algorithm reads: the worker would write over its own input while it
// reads it, and a stopped or failed save would leave that dataset broken.
bool output_is_input(const Algorithm *a, const char *output, bool native) {
    if (!a || !output || !*output)
        return false;
    std::vector<std::string> read;
    for (const Surface *s = a->surfaces; s; s = s->next)
        for (const Stream *l = s->streams; l; l = l->next) {
            // The Dataset of a dynamic-link layer is not taken as a file, but the datasets in its
            // formula arguments still count. Layers that are turned off are included.
            if (l->Type != Stream_DynamicLink)
                add_dataset_files(read, l->Dataset, l->dshdr ? l->dshdr->DataFile : nullptr);
            for (int32_t i = 0; i < l->formula.nr_dataset_args; i++)
                add_dataset_files(read, l->formula.dataset_args[i].path, nullptr);
        }
    // A native save writes two files, the header and the data file named by stripping the header's
    // extension, so both are compared with everything read.
    std::vector<std::string> written{output};
    if (native) {
        char *data = KSM_strip_ext(output);
        if (data && *data)
            written.emplace_back(data);
        free(data);
    }
    for (const std::string &w : written)
        for (const std::string &r : read)
            if (same_file(w.c_str(), r.c_str()))
                return true;
    return false;
}

// Clearing the pointer makes a second call harmless and keeps the job from holding a freed
// algorithm.
void free_copy(SaveAsStruct *job) {
    if (job->info.algorithm)
        ef_algorithm(job->info.algorithm);
    job->info.algorithm = nullptr;
}

// ---- progress ----

int progress_handler(vevent *ev) {
    save_ds_progress_cb(veventGetClientData(ev));
    return 1;
}

// Called from the worker: the event carries only the job pointer, and the handler does the dialog
// work when the event is dispatched.
void post_progress(SaveAsStruct *job) {
    vevent *ev = g_create_mtclient();
    if (!ev) {
        g_thread_pop_warning(nullptr, "%s", "Could not create gauge update event");
        return;
    }
    veventSetClientData(ev, job);
    veventSetHandler(ev, &progress_handler);
    g_post_mtclient(ev);
}

// The progress dialog's label, set on the GUI thread.
struct Label {
    SaveAsStruct *job;
    std::string text;
};

int label_handler(vevent *ev) {
    auto *l = static_cast<Label *>(veventGetClientData(ev));
    // The job may have ended its life between posting and handling, so it is looked up before
    // anything in it is read.
    if (l && save_ds_job_is_live(l->job))
        if (auto *progress = static_cast<vdialog *>(l->job->info.progress_window))
            g_progress_set_label(progress, l->text.c_str());
    delete l;
    return 1;
}

void post_label(SaveAsStruct *job, const std::string &text) {
    vevent *ev = g_create_mtclient();
    if (!ev)
        return;
    veventSetClientData(ev, new Label{job, text});
    veventSetHandler(ev, &label_handler);
    g_post_mtclient(ev);
}

// The layers that become bands of a data-values output: those switched on in surfaces that are.
uint64_t output_layer_count(const Algorithm *a) {
    uint64_t n = 0;
    for (const Surface *s = a->surfaces; s; s = s->next)
        if (!s->TurnedOff)
            for (const Stream *l = s->streams; l; l = l->next)
                n += !l->TurnedOff && is_raster_stream(l);
    return n;
}

// ---- checks, on the worker thread: warnings only ----

// False when the name cannot be written at all (no name, a missing directory, a directory as
// name): the save ends after the notice.
bool check_output_name(const SaveAsStruct *job) {
    const char *name = job->info.output_file;
    if (!name || !*name) {
        g_thread_pop_warning(nullptr, "%s", "Output file not specified");
        return false;
    }
    const std::string file = file_part(name);
    if (file.find('.') == std::string::npos || file[0] == '.') {
        g_thread_pop_warning(nullptr, "Invalid output file specification: %s", name);
        return true;
    }
    // A bare file name has an empty directory part; it skips this test and the free space is asked
    // for the current directory.
    const std::string dir = dir_part(name);
    if (!dir.empty() && !is_directory(dir)) {
        g_thread_pop_warning(nullptr, "%s is not a directory", dir.c_str());
        return false;
    }
    if (is_directory(name)) {
        g_thread_pop_warning(nullptr, "Specified output file is a directory (%s)", name);
        return false;
    }
    uint64_t free_blocks = 0, block_size = 0;
    if (ksm_statfs(dir.empty() ? "." : dir.c_str(), &free_blocks, &block_size) != 0) {
        g_thread_pop_warning(nullptr, "%s", KSS_error_text());
        return true;
    }
    // Without a block size the space cannot be computed, and the division below would be by zero.
    if (block_size == 0)
        return true;
    // Every band of the output counts, in 64 bits.
    const Algorithm *a = job->info.algorithm;
    // Mode 1 writes three bands, mode 3 one for each counted layer but at least one, and other
    // modes a single band.
    uint64_t bands = 1;
    if (job->info.output_mode == 1)
        bands = 3;
    else if (job->info.output_mode == 3 && a)
        bands = std::max<uint64_t>(output_layer_count(a), 1);
    const uint64_t bytes = static_cast<uint64_t>(std::max(celltypesize(job->info.cell_type), 1)) *
                           static_cast<uint64_t>(std::max(job->info.width, 0)) *
                           static_cast<uint64_t>(std::max(job->info.height, 0)) * bands;
    // Both parts round up to whole blocks, with 2048 bytes allowed beside the data. For 1000 by
    // 1000 one-byte cells in three bands and 4096-byte blocks, 3000000 bytes need 733 blocks plus
    // 1, so 734.
    const uint64_t needed =
        (bytes + block_size - 1) / block_size + (2048 + block_size - 1) / block_size;
    // A shortage only warns; the save still goes on, as the count is an estimate.
    if (needed > free_blocks)
        g_thread_pop_warning(nullptr, "Not enough disk space (%llu blocks needed, %llu available)",
                             static_cast<unsigned long long>(needed),
                             static_cast<unsigned long long>(free_blocks));
    return true;
}

// Only a declared null value is checked: an undeclared one is never written.
void check_null_value(const SaveAsStruct *job) {
    if (!job->info.null_value_set)
        return;
    // Real cell types return early because neither the fraction test nor the integer limits apply
    // to them.
    const int type = job->info.cell_type;
    const double v = job->info.null_value;
    if (type == CellType_IEEE4ByteReal || type == CellType_IEEE8ByteReal)
        return;
    if (v != std::floor(v))
        g_thread_pop_warning(nullptr,
                             "Bad output null value (%.10G), contains fractional portion when "
                             "output type is an integer",
                             v);
    double lo = 0, hi = 0;
    switch (type) {
    case CellType_Unsigned8BitInteger:
        lo = 0, hi = 255;
        break;
    case CellType_Unsigned16BitInteger:
        lo = 0, hi = 65535;
        break;
    case CellType_Unsigned32BitInteger:
        lo = 0, hi = 4294967295.0;
        break;
    case CellType_Signed8BitInteger:
        lo = -128, hi = 127;
        break;
    case CellType_Signed16BitInteger:
        lo = -32768, hi = 32767;
        break;
    case CellType_Signed32BitInteger:
        lo = -2147483648.0, hi = 2147483647.0;
        break;
    default:
        return;
    }
    // The limits themselves are accepted: for unsigned 8-bit cells 0 and 255 pass, while -1 and
    // 256 each give a warning.
    if (v < lo)
        g_thread_pop_warning(nullptr, "Null value (%f) < minimum (%f) for specified output type", v,
                             lo);
    else if (v > hi)
        g_thread_pop_warning(nullptr, "Null value (%f) > maximum (%f) for specified output type", v,
                             hi);
}

// The state of one save on the worker thread. It owns the virtual dataset, the header and the
// colour statistics, which finish releases; the job and the algorithm are borrowed from
// worker_body.
struct Worker {
    SaveAsStruct *job;
    Algorithm *a;
    VDataset *vds = nullptr;
    DatasetHeader *header = nullptr;
    RasterRGBStats *stats = nullptr;
    std::string message;

    // The value of the cells the engine has no value for: the chosen null value, or else one the
    // data seldom holds.
    double null_value() const {
        return job->info.null_value_set ? job->info.null_value
                                        : alg_output_default_null(job->info.cell_type);
    }

    // Keeps the first message only, because later failures such as closing the raster often follow
    // from it. A message that is set also makes run return 1, whatever its result was.
    void fail(const char *text) {
        if (message.empty() && text)
            message = std::string(text).substr(0, 4096);
    }

    bool open_virtual_dataset() {
        const g_saveas_info &info = job->info;
        a->EnforceAspect = info.maintain_aspect;
        // The error text is owned here once the call has set it, so both outcomes free it.
        char *error = nullptr;
        vds = alg_open_for_output(a, info.output_mode, info.width, info.height, info.x_resolution,
                                  info.y_resolution, &error);
        if (!vds) {
            if (error && *error)
                g_thread_pop_warning(nullptr, "%s", error);
            free(error);
            return false;
        }
        free(error);
        return true;
    }

    // The header of the output, through a translator with the colour cube of a colour table.
    bool output_header() {
        const g_saveas_info &info = job->info;
        // Data values hold the null value where the engine has none; a translator takes the
        // header as it opens, so a real output declares the one chosen for it there already.
        const bool real =
            info.cell_type == CellType_IEEE4ByteReal || info.cell_type == CellType_IEEE8ByteReal;
        // Mode 1 never declares the user's null value in its header.
        const bool declared = info.null_value_set && info.output_mode != 1;
        // Applies to a translated data-values output of real cells with no null value chosen. The
        // default for the cell type is then declared up front, because the later rewrite of the
        // header is done for native outputs only.
        const bool chosen_here =
            info.output_mode == 3 && !info.null_value_set && info.translator && real;
        const AlgOutputRequest request{info.output_mode,
                                       info.output_file,
                                       info.cell_type,
                                       info.cell_width,
                                       info.cell_height,
                                       declared || chosen_here,
                                       declared ? info.null_value : null_value(),
                                       info.translator,
                                       &info.format_options,
                                       info.x_resolution,
                                       info.y_resolution};
        char *error = nullptr;
        if (!alg_output_header(vds, a, &request, &header, &error)) {
            if (error && *error)
                g_thread_pop_warning(nullptr, "%s", error);
            free(error);
            return false;
        }
        // The colour cube must exist before the first line is converted, since
        // alg_output_colour_line receives these statistics. The label shows the slower step and
        // then returns to the file name.
        if (info.translator && info.output_mode == 2) {
            post_label(job, "Generating color table ...");
            if (alg_output_colour_cube(a, header, &stats) != 0) {
                g_thread_pop_warning(nullptr, "%s", KSS_error_text());
                return false;
            }
            post_label(job, "Writing file " + file_part(job->info.output_file) + " ...");
        }
        return true;
    }

    // Gives a notice only when the translator supports world files and the preference asks for
    // them; the save continues either way.
    void world_file_notice() {
        const g_saveas_info &info = job->info;
        if (!info.translator || !KSM_get_world_file_save_as_pref(0) ||
            !KSM_translator_supports_world_files(info.translator->extensions))
            return;
        const CoordSpace &c = header->coordspace;
        if (is_raw(c.projection) || is_raw(c.datum) || c.coordinate_type == CoordSys_RAW)
            g_thread_pop_warning(nullptr,
                                 "Cannot write world file for %s "
                                 "due to RAW datum, projection and/or coordinate system type.",
                                 info.output_file);
    }

    // Returns 0 only for a complete save. The order matters: page extents go into the algorithm
    // before it is opened, the header is built from the open dataset, and the raster is opened
    // from that header.
    int run() {
        if (!a)
            return 1;
        const g_saveas_info &info = job->info;
        if (info.output_page) {
            a->TopLeftCorner = a->pagesize.PageExtents.TopLeftCorner;
            a->BottomRightCorner = a->pagesize.PageExtents.BottomRightCorner;
        }
        if (!check_output_name(job))
            return 1;
        check_null_value(job);
        if (!open_virtual_dataset())
            return 1;
        if (!output_header()) {
            finish(false);
            return 1;
        }
        // The loop and buffers use the algorithm's own output size rather than the size in the
        // job.
        const int32_t width = a->OutputWidth, height = a->OutputHeight;
        const int32_t bands = header->rasterinfo.NrOfBands;
        const size_t line_bytes = static_cast<size_t>(std::max(width, 0)) *
                                  static_cast<size_t>(celltypesize(info.cell_type));
        // One line buffer for each band. The pointers in lines refer to these vectors, so store
        // must not be resized while lines is in use.
        std::vector<std::vector<unsigned char>> store(static_cast<size_t>(std::max(bands, 1)),
                                                      std::vector<unsigned char>(line_bytes));
        std::vector<void *> lines;
        for (auto &s : store)
            lines.push_back(s.data());
        // Colour words are needed only when the engine delivers colours; in mode 3 it writes
        // straight into the band buffers.
        std::vector<uint32_t> colours(info.output_mode == 3 ? 0 : static_cast<size_t>(width));
        std::vector<RasterLineSeg *> valid(lines.size(), nullptr);
        bool nulls = false;
        RasterHandle raster{};
        raster.write_options = raster_write_options_from_preferences();
        raster.fd = -1;
        bool opened = eow_raster(&raster, header) == 0;
        if (!opened)
            fail(KSS_error_text());
        int result = 0;
        if (opened) {
            world_file_notice();
            if (!info.translator) {
                // The header goes beside its data without naming the data file.
                char *data = header->DataFile;
                header->DataFile = nullptr;
                if (ep_dshdr(header, info.output_file) != 0) {
                    fail(KSS_error_text());
                    result = 1;
                }
                header->DataFile = data;
            }
        }
        // Starting at -1 makes the first line post its progress even at 0 percent.
        int shown = -1;
        for (int32_t line = 0; opened && result == 0 && line < height; line++) {
            // The flag is cleared as it is taken, so it does not end a later save of the same job.
            // A stop sets the result without a message, so the worker shows neither a failure nor
            // a completion notice.
            if (job->stop) {
                job->stop = 0;
                result = 1;
                break;
            }
            void *colour_buffer[] = {colours.data()};
            const int rc = vds_read(vds, info.output_mode == 3 ? lines.data() : colour_buffer,
                                    info.output_mode == 3 ? valid.data() : nullptr, 0);
            // Breaking out with the result still 0 is enough here, because the stored message
            // turns it into 1 at the end.
            if (rc == -1) {
                fail("Internal error: Unexpected EOF reading from virtual dataset");
                break;
            }
            if (rc != 0) {
                const char *text = vds_error_text(vds);
                char buffer[4200];
                snprintf(buffer, sizeof buffer, "vds_read failed - %s\n ", text ? text : "");
                fail(buffer);
                break;
            }
            // Checked again because a stop can arrive during the read; the line just read is then
            // not written.
            if (job->stop) {
                job->stop = 0;
                result = 1;
                break;
            }
            // Colour modes convert the colour words into output cells. In mode 3 the cells without
            // a value, as told by each band's valid segments, are filled with the null value, and
            // nulls remembers whether that ever happened.
            if (info.output_mode != 3)
                alg_output_colour_line(colours.data(), width, info.output_mode, info.cell_type,
                                       stats, lines.data());
            else
                for (int32_t b = 0; b < bands; b++)
                    nulls |=
                        alg_output_fill_nulls(lines[static_cast<size_t>(b)], info.cell_type, width,
                                              valid[static_cast<size_t>(b)], null_value()) != 0;
            if (ep_raster(&raster, lines.data(), 1) != 0) {
                fail(KSS_error_text());
                break;
            }
            // One line is the whole output.
            const int percent =
                height > 1 ? static_cast<int>(static_cast<double>(line) / (height - 1) * 100.0)
                           : 100;
            job->percent = percent;
            if (percent != shown) {
                shown = percent;
                post_progress(job);
            }
        }
        // The raster is closed after every successful open, including a stopped or failed save,
        // but a close error is reported only if the save was not stopped.
        if (opened && ec_raster(&raster) != 0 && result == 0)
            fail(KSS_error_text());
        // The header written before the data declares the null value the data needed.
        RasterInfo &r = header->rasterinfo;
        // Needed only if a null was really written and the header did not declare one, and only
        // for a native output whose data is complete.
        if (opened && result == 0 && message.empty() && nulls && !r.null_value_set &&
            !info.translator) {
            r.null_value_set = 1;
            r.NullCellValue = null_value();
            // The data file name is taken out for the write and put back afterwards, so that the
            // header again holds its own pointer when it is freed.
            char *data = header->DataFile;
            header->DataFile = nullptr;
            if (ep_dshdr(header, info.output_file) != 0)
                fail(KSS_error_text());
            header->DataFile = data;
        }
        // Frees the header that r refers to, so nothing after this may use either.
        finish(false);
        if (!message.empty()) {
            g_thread_pop_warning(nullptr, "%s", message.c_str());
            result = 1;
        }
        return result;
    }

    void finish(bool) {
        alg_output_free_colour_cube(&stats);
        if (header)
            ef_dshdr(header);
        header = nullptr;
        vds_close(&vds);
    }
};

void worker_body(void *arg) {
    auto *job = static_cast<SaveAsStruct *>(arg);
    Worker w{job, job->info.algorithm, nullptr, nullptr, nullptr, {}};
    if (w.run() == 0)
        g_thread_pop_info(nullptr, "Save As Dataset \"%s\" Complete",
                          job->info.output_file ? job->info.output_file : "");
    // The copy is freed only after run has closed the virtual dataset that was opened on it.
    free_copy(job);
    job->running = 0;
    job->percent = 100;
    // This last event is sent with running already 0 and percent at 100, so its handler sees the
    // save as ended.
    post_progress(job);
    // The last touch of the job: a window being destroyed waits for this.
    std::lock_guard<std::mutex> lock(job->worker_lock);
    job->worker_live = false;
    // Notifying with the lock held keeps a waiter from returning, and releasing the job, before
    // this call is over.
    job->worker_ended.notify_all();
}

struct StartAnswer {
    SaveAsStruct *job;
};

void start_worker(SaveAsStruct *job) {
    const char *out = job->info.output_file;
    // Only an existing file is tested for write permission; a new name is left to the worker's own
    // checks.
    if (out && fileexists(out) && !canwrite(out)) {
        g_pop_warning(nullptr, "You don't have write permission for file %s", out);
        free_copy(job);
        job->running = 0;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(job->worker_lock);
        // Set before the thread is spawned. A quick worker could otherwise clear it first, and
        // setting it afterwards would leave a waiter blocked for good.
        job->worker_live = true;
    }
    job->thread = _null_thread_id;
    // A return of 0 means no thread was made, so the flag, the copy and running are undone here.
    // After a successful spawn the copy belongs to the worker.
    if (ksm_thread_spawn(&job->thread, nullptr, &worker_body, job) == 0) {
        {
            std::lock_guard<std::mutex> lock(job->worker_lock);
            job->worker_live = false;
        }
        g_pop_warning(nullptr, "%s", "Thread spawn failure - could not perform Save As Dataset");
        free_copy(job);
        job->running = 0;
        return;
    }
    if (auto *progress = static_cast<vdialog *>(job->info.progress_window)) {
        if (vwindowIsIconified(progress))
            vwindowUniconify(progress);
        vdialogOpen(progress);
        g_set_title_icon(progress);
        vwindowRaise(progress);
    }
}

// Serves as the callback of the question and is also called directly with 1 when there is nothing
// to overwrite. A refusal ends the save quietly.
void overwrite_answer(int yes, void *data) {
    auto *job = static_cast<SaveAsStruct *>(data);
    if (!yes) {
        free_copy(job);
        job->running = 0;
        return;
    }
    start_worker(job);
}

} // namespace

// Works on the copy in job->info and does not use its first argument. It never raises running,
// only clears it on each refusal, so the caller sees that no save is under way.
void save_as_dataset_start(Algorithm *, SaveAsStruct *job) {
    if (!job)
        return;
    Algorithm *a = job->info.algorithm;
    if (!a) {
        job->running = 0;
        g_pop_warning(nullptr, "%s", "Could not find Algorithm for Save As Dataset");
        return;
    }
    const g_saveas_info &info = job->info;
    // The data values of a 3-D view come from its 2-D plan.
    if (info.output_mode == 3 && a->ViewMode >= 1 && a->ViewMode <= 3)
        a->ViewMode = 0;
    // Mode 2 needs the colour cube, which only a translated output gets.
    if (info.output_mode == 2 && !info.translator) {
        g_pop_warning(nullptr, "%s",
                      "A colour-table output needs a translated format: choose another output "
                      "mode or format");
        free_copy(job);
        job->running = 0;
        return;
    }
    for (Surface *s = a->surfaces; s; s = s->next) {
        for (Stream *l = s->streams; l; l = l->next) {
            free(l->PostScriptFilename);
            l->PostScriptFilename = nullptr;
            // A layer its surface's colour mode does not show (the tree marks it invalid) is
            // not written: the dataset holds what the window shows.
            const bool colour_mode = info.output_mode == 3 && (s->ColorMode == ColorMode_RGB ||
                                                               s->ColorMode == ColorMode_HSI ||
                                                               s->ColorMode == ColorMode_PSEUDO);
            // Turning the layer off in the copy leaves the window's algorithm as it is.
            if (colour_mode && !stream_is_valid(l, s->ColorMode))
                l->TurnedOff = 1;
        }
        // The colour modes read colour words: only a data-values output goes to the dataset.
        if (!info.translator && info.output_mode == 3)
            s->ColorMode = 6;
    }
    alg_set_output(a, info.output_file, info.width, info.height, info.cell_type, info.null_value,
                   info.x_resolution, info.y_resolution, info.delete_output_transforms);
    reverse_alg_stack(a);
    alg_setup_for_output_default(a);
    const char *out = info.output_file;
    // Comes before the overwrite question, so that answering yes cannot send the output over a
    // source dataset.
    if (output_is_input(a, out, info.translator == nullptr)) {
        g_pop_warning(nullptr,
                      "The file \"%s\" is a source dataset for the current Algorithm\nPlease "
                      "choose a different file name",
                      out);
        free_copy(job);
        job->running = 0;
        return;
    }
    if (!out || !fileexists(out)) {
        overwrite_answer(1, job);
        return;
    }
    char text[4200];
    snprintf(text, sizeof text, "Output file:\"%s\" exists. Do you want to overwrite?", out);
    // Until the answer arrives the job keeps its algorithm copy; overwrite_answer then frees it or
    // starts the worker.
    saveas_ask(nullptr, text, &overwrite_answer, job);
}

// Only asks the worker to end: it notices the flag at its next check, around the reading of a
// line. The algorithm copy is left alone here since the worker may still be using it.
void save_as_dataset_stop(SaveAsStruct *job) {
    if (!job || !job->running)
        return;
    job->stop = 1;
    if (auto *progress = static_cast<vdialog *>(job->info.progress_window))
        vwindowClose(progress);
    g_pop_warning(nullptr,
                  "Warning:  Stopped while writing to \"%s\".\nThis may be a partially written "
                  "dataset\n",
                  job->info.output_file ? job->info.output_file : "");
    // This marks the save as inactive at once, although the thread may still be finishing. Use
    // save_as_dataset_wait before releasing the job.
    job->running = 0;
}

void save_as_dataset_wait(SaveAsStruct *job) {
    if (!job)
        return;
    std::unique_lock<std::mutex> lock(job->worker_lock);
    // Returns immediately when no worker is live, and the condition also covers spurious wakeups.
    // It does not request a stop itself, so without one it waits for the whole save.
    job->worker_ended.wait(lock, [job] { return !job->worker_live; });
}
