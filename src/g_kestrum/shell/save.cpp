// The File menu's save commands on the current window's algorithm, their choosers and questions,
// the checks against overwriting and self-reference, and the start of a Save As Dataset job.
#include "save.h"
#include "current_window.h"

#include "file_history.h"
#include "ksm3d_dialogs.h"
#include "later.h"
#include "notify.h"
#include "preferences.h"
#include "proposed_folders.h"
#include "records.h"
#include "save_job.h"
#include "startup.h"
#include "unsaved_work.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/free_space.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmde/roam.h"
#include "ksmguig/chsr.h"
#include "ksmguig/icons.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/progress.h"
#include "ksmguig/saveas.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The choosers are made at first use and then kept for later openings. If creation fails the
// pointer stays null, so the next command tries again.
g_chsr_info *save_as_chooser = nullptr;
g_chsr_info *vds_chooser = nullptr;
// The question callbacks are handed no path, so the chosen one waits here until the answer. There
// is one slot for each kind, and a new question replaces the path before it.
std::string pending_alg, pending_vds;

bool exists(const char *path) {
    struct stat st {};
    return path && stat(path, &st) == 0;
}

// Compares from the last dot, and `ext` includes its own dot: "/data/a.b.kss" matches ".kss" but
// not ".b.kss". A null path or one without a dot gives false.
bool has_ext(const char *path, const char *ext) {
    const char *dot = path ? strrchr(path, '.') : nullptr;
    return dot && KSS_strcasecmp(dot, ext) == 0;
}

// "/data/north.alg" gives "/data", and a bare "north.alg" gives ".", so that the result can be
// used as a directory beside file_part().
std::string directory_of(const std::string &path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string file_part(const std::string &path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder a name is proposed in: the algorithm's own file's, else the folder last saved or
// opened in, else the working or home folder; never one of the installation.
std::string proposal_folder(const Algorithm *a) {
    // Candidates are collected in order of preference and proposal_folder_of() picks among them.
    // Only absolute names contribute one, since a relative name would depend on the working
    // directory.
    std::vector<std::string> folders;
    if (a && a->Name && a->Name[0] == '/')
        folders.push_back(directory_of(a->Name));
    for (const char *key : {"saveas_filename", "algorith_name"}) {
        // These preferences hold whole file names as written by the save commands here, so the
        // folder is cut out of them. An unset one reads as "" and is passed over.
        char *last = g_load_string_pref(key, "");
        if (last && last[0] == '/')
            folders.push_back(directory_of(last));
        safe_free(last);
    }
    return proposal_folder_of(folders);
}

// The name proposed for writing the window's algorithm as a file of the extension `ext`: named
// after its own file, else after the file opened into the window (unless that names one of the
// algorithm's own datasets), in the proposal folder; only the folder (ending in "/") when nothing
// names it. Empty when no folder will do.
std::string proposed_name(const DestStruct *dest, const char *ext) {
    const Algorithm *a = dest ? dest->algorithm : nullptr;
    const std::string folder = proposal_folder(a);
    if (folder.empty())
        return {};
    // With the folder "/work" and the extension ".kss", an algorithm named "/data/north.alg" is
    // proposed as "/work/north.kss" when "/work" is the folder picked. `own` also decides below
    // whether the name has to be checked against the algorithm's datasets.
    const bool own = a && a->Name && a->Name[0];
    const char *named = own ? a->Name : dest ? dest->opened_file : nullptr;
    if (!named || !named[0])
        return folder + "/";
    char *file = KSM_get_filename(named);
    char *stem = file ? KSM_strip_ext(file) : nullptr;
    std::string name = stem && stem[0] ? folder + "/" + stem + ext : std::string();
    safe_free(stem);
    safe_free(file);
    // An opened file may itself be a dataset that the algorithm reads, so proposing its name again
    // could lead to writing over a source. In that case only the folder is offered.
    if (name.empty() ||
        (!own && a && KSS_check_ds_in_alg(a, folder.c_str(), file_part(name).c_str())))
        return folder + "/";
    return name;
}

constexpr const char *kOverwrite = "File \"%s\" Exists. \nDo You Wish to Overwrite this File ?";

// The window may have changed or lost its algorithm while the question stood, so both are tested
// again here. The path is passed from `pending_alg`, a string apart from the algorithm's Name,
// which save_alg_to_file() may free.
vbool overwrite_alg_ok(vnotice *, vevent *) {
    if (current_dest && current_dest->algorithm && !pending_alg.empty())
        save_alg_to_file(current_dest->algorithm, pending_alg.c_str());
    pending_alg.clear();
    return 1;
}

void ask_overwrite_alg(const char *path) {
    pending_alg = path;
    // snprintf cuts a very long path in the question's text only; the file is written under the
    // full path kept in `pending_alg`.
    char text[4200];
    snprintf(text, sizeof text, kOverwrite, path);
    g_ok_cancel(nullptr, text, &overwrite_alg_ok);
}

// Last step of a virtual dataset save, called with the answer to the output transforms question. A
// zero answer still writes the file; it only leaves the transforms in. Each step runs only while
// `rc` is 0, so a single warning at the end covers a failure in any of them.
void write_vds(int delete_transforms, void *) {
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    // The path is moved out before anything can fail, so no later call finds a stale one.
    const std::string path = pending_vds;
    pending_vds.clear();
    if (!a || path.empty())
        return;
    DatasetHeader *h = nullptr;
    Algorithm *copy = nullptr;
    int rc = ea_dshdr(&h);
    if (rc == 0)
        rc = cp_algorithm(&copy, a);
    if (rc == 0) {
        // The header is given a copy, so deleting the output transforms leaves the window's own
        // algorithm with them.
        h->algorithm = copy;
        if (delete_transforms)
            delete_output_transforms_in_alg(copy);
        rc = KSS_setup_dsh_from_alg(h);
    }
    if (rc == 0)
        rc = ep_dshdr(h, path.c_str());
    if (rc != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
    } else {
        status_message("Algorithm Saved to Virtual Dataset File");
        // Reached only when the header was written; after a failure the window's state is left
        // alone.
        dest_keep_algorithm(current_dest);
    }
    if (h)
        ef_dshdr(h);
}

void ask_output_transforms() {
    g_getyn(nullptr, "Delete output transforms for virtual dataset ?", &write_vds, nullptr);
}

// `pending_vds` is left in place here, because write_vds() still needs it after the second
// question.
vbool overwrite_vds_ok(vnotice *, vevent *) {
    ask_output_transforms();
    return 1;
}

void reopen_vds_chooser(void *) {
    if (vds_chooser)
        g_chsr_open(vds_chooser);
}

// Checks first that the target is not one of the algorithm's own datasets, then asks about
// overwriting if the file exists, then about the output transforms. The path travels through both
// questions in `pending_vds`.
void save_vds(Algorithm *a, const char *path) {
    if (KSS_check_ds_in_alg(a, directory_of(path).c_str(), file_part(path).c_str())) {
        g_pop_warning(nullptr,
                      "Cannot save Virtual Dataset as \"%s\", this would create a "
                      "self-referential Virtual Dataset.\nPlease choose another file name.\n",
                      path);
        // This can run inside the virtual dataset chooser's own callback, so reopening it is
        // handed to g_send_data() instead of being done here. When the name came from the Save As
        // chooser, `vds_chooser` may still be null and nothing is reopened.
        g_send_data(nullptr, 0, &reopen_vds_chooser);
        return;
    }
    pending_vds = path;
    if (exists(path)) {
        char text[4200];
        snprintf(text, sizeof text, kOverwrite, path);
        g_ok_cancel(nullptr, text, &overwrite_vds_ok);
    } else {
        ask_output_transforms();
    }
}

// A Save As waiting for the answer to the overwrite question: the path, the filter chosen and
// whether it came from the Save As Dataset chooser.
std::string pending_save_as, pending_filter;
bool pending_as_dataset = false;

// The output as a dataset: the system's own format for ".kss", else the translator that writes
// the extension.
void save_as_dataset_to(const char *path) {
    // A null translator tells save_alg_as_ds() to write the system's own format.
    if (has_ext(path, ".kss")) {
        save_alg_as_ds(current_dest, path, nullptr);
        return;
    }
    const char *dot = strrchr(path, '.');
    RasterTranslator *t = dot ? find_translator_from_ext_mode(dot, 3, 2, 0) : nullptr;
    if (!t)
        g_pop_warning(nullptr, "%s", "Cannot find a translator to save to this format data.");
    else
        save_alg_as_ds(current_dest, path, t);
}

// The filter texts are compared whole, including the space at the end, so they must stay the same
// as the chooser's descriptions. No filter means an algorithm file; an unknown one falls through
// to the choice by extension.
void save_as_by_filter(const char *path, const std::string &filter) {
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    if (!a)
        return;
    if (filter.empty() || KSS_strcasecmp(filter.c_str(), "Kestrum Algorithm ") == 0)
        save_alg_to_file(a, path);
    else if (KSS_strcasecmp(filter.c_str(), "Kestrum Virtual Dataset ") == 0)
        save_vds(a, path);
    else if (KSS_strcasecmp(filter.c_str(), "Kestrum Raster Dataset ") == 0)
        save_alg_as_ds(current_dest, path, nullptr);
    else
        save_as_dataset_to(path);
}

// Carries out the pending save, either as the answer to the question or called directly when there
// is nothing to overwrite. The strings are copied before the path is cleared, since clearing would
// empty the path being saved to.
vbool overwrite_save_as_ok(vnotice *, vevent *) {
    const std::string path = pending_save_as, filter = pending_filter;
    pending_save_as.clear();
    if (path.empty())
        return 1;
    if (pending_as_dataset)
        save_as_dataset_to(path.c_str());
    else
        save_as_by_filter(path.c_str(), filter);
    return 1;
}

// Replacing a file of any kind is asked first (a virtual dataset asks in its own save).
void save_as_asking(const char *path) {
    if (!exists(path)) {
        // The answer callback ignores its arguments, so calling it with nulls gives new files the
        // same route as confirmed overwrites.
        overwrite_save_as_ok(nullptr, nullptr);
        return;
    }
    char text[4200];
    snprintf(text, sizeof text, kOverwrite, path);
    g_ok_cancel(nullptr, text, &overwrite_save_as_ok);
}

int save_alg_as_chosen_cb(g_chsr_info *chooser, const char *path, void *, int) {
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    if (!a || !path)
        return 1;
    const char *filter = g_chsr_get_ext_description(chooser);
    // All three pending values are set before either call below, because overwrite_save_as_ok()
    // reads them and may run at once.
    pending_save_as = path;
    pending_filter = filter ? filter : "";
    pending_as_dataset = false;
    if (KSS_strcasecmp(pending_filter.c_str(), "Kestrum Virtual Dataset ") == 0)
        overwrite_save_as_ok(nullptr, nullptr);
    else
        save_as_asking(path);
    // The name is remembered as soon as it is chosen, whether or not the file gets written.
    // proposal_folder() reads it back for later proposals.
    if (pref_keep_alg_dir())
        g_save_string_pref("saveas_filename", path);
    return 1;
}

g_chsr_info *ds_chooser = nullptr;

int save_ds_chosen_cb(g_chsr_info *, const char *path, void *, int) {
    if (!current_dest || !current_dest->algorithm || !path)
        return 1;
    pending_save_as = path;
    pending_filter.clear();
    pending_as_dataset = true;
    save_as_asking(path);
    return 1;
}

// The Save As Dataset chooser, named after the algorithm with ".kss".
void open_ds_chooser(const DestStruct *dest) {
    if (!ds_chooser) {
        ds_chooser =
            g_chsr_create_info(11, "Save As Dataset", nullptr, &save_ds_chosen_cb, nullptr);
        if (!ds_chooser)
            return;
        g_chsr_set_current_extent(ds_chooser, ".kss", "Kestrum Raster Dataset ");
    }
    const Algorithm *a = dest->algorithm;
    // Only an absolute algorithm name gives a proposal: "/data/north.alg" becomes
    // "/data/north.kss". Otherwise null is passed.
    char *kss = a->Name && a->Name[0] == '/' ? KSM_replace_ext(a->Name, ".kss") : nullptr;
    g_chsr_set_fn(ds_chooser, kss);
    safe_free(kss);
    g_chsr_open(ds_chooser);
}

int save_vds_chosen_cb(g_chsr_info *, const char *path, void *, int) {
    if (current_dest && current_dest->algorithm && path)
        save_vds(current_dest->algorithm, path);
    return 1;
}

// The window holds its job as an untyped pointer. Null means that no dataset save has been
// prepared for it yet.
SaveAsStruct *job_of(const DestStruct *dest) {
    return dest ? static_cast<SaveAsStruct *>(dest->save_job) : nullptr;
}

// The window whose running job has the progress dialog that holds the item.
DestStruct *window_of_progress_item(vdialogItem *item) {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next) {
            SaveAsStruct *job = job_of(w);
            if (job && job->running && job->info.progress_window && item &&
                vdialogItemGetDialog(item) == job->info.progress_window)
                return w;
        }
    return nullptr;
}

void stop_notify(vdialogItem *item, vevent *, int code) {
    if (code == vnotifyACTIVATE)
        save_ds_stop_cb(item);
}

// Compares addresses and never reads through `job`, so it can be asked about a job that has
// already been freed.
bool job_of_open_window(const SaveAsStruct *job) {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (w->save_job == job)
                return true;
    return false;
}

} // namespace

bool save_ds_job_is_live(const SaveAsStruct *job) {
    return job_of_open_window(job);
}

namespace {

// The option dialogs a translator may bring (its internal one decides itself through the
// common dialog's answer).
using OpenSaveGuiInternal = int (*)(int32_t, int32_t, const char *);
using OpenSaveGui = int (*)(Algorithm *);

} // namespace

// Returns an empty string when the output fits, else the text of the refusal. The size is counted
// in whole blocks: 1000 by 1000 cells of 4 bytes in 1024-byte blocks need 4000000 / 1024 = 3906,
// so 3906 free blocks pass and 3905 are refused. A block size of zero or less is taken as 1024,
// which also keeps the division defined.
std::string save_ds_space_refusal(const char *name, int64_t width, int64_t height, int cell_type,
                                  uint64_t free_blocks, int64_t block_size) {
    if (block_size <= 0)
        block_size = 1024;
    // 64-bit: outputs beyond 4 GB are counted whole.
    const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                            static_cast<uint64_t>(celltypesize(cell_type)) /
                            static_cast<uint64_t>(block_size);
    if (needed <= free_blocks)
        return {};
    char text[4200];
    snprintf(text, sizeof text,
             "Not enough disk space to save dataset %s, file requires %llu KB, disk has %llu KB "
             "free",
             name, static_cast<unsigned long long>(needed * uint64_t(block_size) / 1024),
             static_cast<unsigned long long>(free_blocks * uint64_t(block_size) / 1024));
    return text;
}

// Returns 0 when the file was written, or 1 after the warning has been shown. The history, title,
// preference and notification are touched only after a successful write.
int save_alg_to_file(Algorithm *a, const char *path) {
    // `path` may be the algorithm's own Name pointer, as when save_alg_cb() saves a new file. The
    // texts are then equal, so Name is not freed and `path` stays valid to the end.
    const bool renamed = !a->Name || strcmp(a->Name, path) != 0;
    if (renamed) {
        safe_free(a->Name);
        a->Name = strsave(path);
    }
    // Saved from a window in a 3-D view: the file keeps the view's settings as they stand.
    if (current_dest && current_dest->algorithm == a)
        canvas_store_3d_view(current_dest->canvas, a);
    if (ep_algorithm(a, path) != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return 1;
    }
    file_history_add(path);
    status_message("Algorithm Saved to File");
    if (!a->Description)
        a->Description = strsave("");
    if (current_dest)
        dest_set_title_from_alg(current_dest);
    if (current_dest && current_dest->algorithm == a)
        dest_keep_algorithm(current_dest);
    if (pref_keep_alg_dir())
        g_save_string_pref("algorith_name", path);
    // Listeners hear of a change only when the algorithm took a new name; saving again under the
    // same one sends nothing.
    if (renamed)
        notify_change_no_refresh(CHANGE_VIEW, nullptr);
    return 0;
}

void save_alg_cb(vobject *item) {
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    if (!a) {
        g_pop_warning(nullptr, "%s", "No Algorithm Currently Open");
        return;
    }
    // An algorithm without a name has no file to go back to, so the command turns into Save As.
    if (!a->Name || !a->Name[0]) {
        save_alg_as_cb(item);
        return;
    }
    if (exists(a->Name))
        ask_overwrite_alg(a->Name);
    else
        save_alg_to_file(a, a->Name);
    status_message("Algorithm Saved to File");
}

void save_alg_as_cb(vobject *) {
    if (!current_dest) {
        g_pop_warning(nullptr, "%s", "No Algorithm Currently Open");
        return;
    }
    // A window whose dataset is still being written is refused. Its image window and progress
    // dialog are brought back first, so that the user sees which save is meant.
    if (SaveAsStruct *job = job_of(current_dest); job && job->running) {
        if (current_dest->canvas && current_dest->canvas->window) {
            vwindowUniconify(current_dest->canvas->window);
            vwindowRaise(current_dest->canvas->window);
        }
        if (auto *progress = static_cast<vdialog *>(job->info.progress_window))
            vwindowUniconify(progress);
        g_pop_warning(nullptr, "%s", "Cannot perform a Save on a window that is currently Saving");
        return;
    }
    if (!save_as_chooser) {
        char *initial = g_load_string_pref("saveas_filename", "");
        save_as_chooser =
            g_chsr_create_info(11, "Save As...", initial, &save_alg_as_chosen_cb, nullptr);
        safe_free(initial);
        if (!save_as_chooser)
            return;
    }
    // Named from the window's own data, never after another window's file nor inside the
    // installation.
    const std::string name = proposed_name(current_dest, ".alg");
    // The name is set at each opening because the one chooser serves all windows. It may be a
    // folder ending in "/" when nothing names the file, or null when no folder will do.
    g_chsr_set_fn(save_as_chooser, name.empty() ? nullptr : name.c_str());
    g_chsr_open(save_as_chooser);
}

void save_alg_as_vds_cb(vobject *) {
    if (!current_dest || !current_dest->algorithm) {
        g_pop_warning(nullptr, "%s", "No Algorithm Currently Open");
        return;
    }
    if (!vds_chooser) {
        vds_chooser = g_chsr_create_info(13, "Save As Virtual Dataset", nullptr,
                                         &save_vds_chosen_cb, nullptr);
        if (!vds_chooser)
            return;
        // save_vds() asks the overwrite question itself, so the chooser is told to ignore a name
        // clash.
        g_chsr_set_ignore_name_clash(vds_chooser, 1);
    }
    const std::string name = proposed_name(current_dest, ".kss");
    g_chsr_set_fn(vds_chooser, name.empty() ? nullptr : name.c_str());
    g_chsr_open(vds_chooser);
}

void save_image_to_clipboard_cb(vobject *) {
    CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
    if (!c || !current_dest->algorithm) {
        g_pop_warning(nullptr, "%s", "No image window or algorithm exists");
        return;
    }
    if (c->view_mode != 0) {
        g_pop_warning(nullptr, "%s",
                      "Save Image to Clipboard is only supported on 2D image windows.  To save a "
                      "3D image window use \"Save As...\" or Alt-Print Screen to copy the "
                      "currently active window to the clipboard (make sure the window is not "
                      "covered by another window).");
        return;
    }
    // A 2-D window without a roam view gets the same warning as a failed copy; the null test has
    // to come first.
    if (!c->roam_view || !KSMroam_copy_to_clipboard(c->roam_view))
        g_pop_warning(nullptr, "%s",
                      "Kestrum could not copy the current Image to the Windows Clipboard. This "
                      "could be due to lack of memory, quit any other applications and try again.");
}

void save_alg_as_ds_cb(vobject *) {
    save_alg_as_ds(current_dest, nullptr, nullptr);
}

// Prepares the window's job and opens the dialog whose answer starts it. Called without a path it
// only opens the chooser, which calls back with one. The result is 1 on every route, so it does
// not tell whether anything was saved.
int save_alg_as_ds(DestStruct *dest, const char *path, RasterTranslator *translator) {
    if (!dest || !dest->algorithm) {
        g_pop_warning(nullptr, "%s", "Load an Algorithm before using 'Save As Dataset'");
        return 1;
    }
    // The dialog has no name of its own: without one, the chooser asks for it first.
    if (!path || !*path) {
        open_ds_chooser(dest);
        return 1;
    }
    SaveAsStruct *job = job_of(dest);
    if (!job) {
        job = new SaveAsStruct{};
        dest->save_job = job;
    } else {
        // A window keeps one job and reuses it. What the last save left in it is released and set
        // to null here, before the new values go in; otherwise they would leak or be freed twice.
        safe_free(job->info.output_file);
        job->info.output_file = nullptr;
        if (job->info.algorithm)
            ef_algorithm(job->info.algorithm);
        job->info.algorithm = nullptr;
        if (job->info.progress_flag) {
            g_progress_destroy(static_cast<vdialog *>(job->info.progress_window));
            job->info.progress_window = nullptr;
            job->info.progress_flag = 0;
        }
    }
    job->percent = 0;
    job->running = 0;
    job->stop = 0;
    job->info.caller_word1 = job->info.caller_word4 = job->info.caller_word5 = 0;
    job->info.caller_words2[0] = 133;
    job->info.caller_words2[1] = 0;
    job->info.translator = translator;
    // The job works on its own copy, so the changes to the extents below, and edits in the window
    // during the save, do not affect each other.
    Algorithm *copy = nullptr;
    if (cp_algorithm(&copy, dest->algorithm) != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return 1;
    }
    job->info.algorithm = copy;
    // The system's own format: the extents snap to whole cells of the current layer.
    const Stream *layer = copy->current_layer;
    double x1, y1, x2, y2;
    if (!translator && layer && layer->dshdr &&
        cvt_any_coord_to_cell(&copy->coordspace, &copy->TopLeftCorner, layer->dshdr, &x1, &y1) ==
            0 &&
        cvt_any_coord_to_cell(&copy->coordspace, &copy->BottomRightCorner, layer->dshdr, &x2,
                              &y2) == 0) {
        // Corners that round to the same cell edge would give an empty output, so it is widened to
        // one cell. With x1 = 10.2 and x2 = 10.4 both round to 10, and they become 10 and 11.
        // Corners at 10.2 and 14.7 are left for the rounding below, which gives 10 and 15.
        if (std::floor(x1 + 0.5) == std::floor(x2 + 0.5))
            x1 = std::floor(x1), x2 = x1 + 1.0;
        if (std::floor(y1 + 0.5) == std::floor(y2 + 0.5))
            y1 = std::floor(y1), y2 = y1 + 1.0;
        // Both corners are converted into temporaries first, so a failure in either leaves the
        // extents as they were instead of half snapped.
        Dscoord tl{}, br{};
        if (cvt_cell_to_any_coord(layer->dshdr, std::floor(x1 + 0.5), std::floor(y1 + 0.5),
                                  &copy->coordspace, &tl) == 0 &&
            cvt_cell_to_any_coord(layer->dshdr, std::floor(x2 + 0.5), std::floor(y2 + 0.5),
                                  &copy->coordspace, &br) == 0) {
            copy->TopLeftCorner = tl;
            copy->BottomRightCorner = br;
        }
    }
    double dx = 0, dy = 0;
    delta_coords_meters(&copy->coordspace, &copy->TopLeftCorner, &copy->BottomRightCorner, &dx,
                        &dy);
    const int w = copy->OutputWidth, h = copy->OutputHeight;
    // Fits the extents' shape inside the algorithm's output size. For 800 by 600, extents of 1000
    // by 1000 m have the ratio 1, below 1.33, so the height stays 600 and the width becomes 600.
    // Extents of 2000 by 1000 m keep the width 800 and get the height 400. If neither branch
    // applies, the job's size is not changed.
    if (dy > 0 && h > 0 && dx / dy < double(w) / h) {
        job->info.height = h;
        job->info.width = static_cast<int32_t>(std::lround(h * dx / dy));
    } else if (dx > 0 && dy > 0) {
        job->info.width = w;
        job->info.height = static_cast<int32_t>(std::lround(w / (dx / dy)));
    }
    job->info.output_file = path ? strsave(path) : nullptr;
    if (!job->info.progress_flag) {
        job->info.cell_type = 2;
        vdialog *progress = g_progress_create("Save as ...", 0);
        if (progress) {
            const std::string label =
                "Writing file " + (path ? file_part(path) : std::string()) + " ...";
            g_progress_set_label(progress, label.c_str());
            g_set_icon(progress, "Save DS Progress", 0);
            if (dest->canvas && dest->canvas->window)
                vwindowSetLeader(progress, dest->canvas->window);
        }
        // The dialog may be null if it could not be created; the save goes on without it, and the
        // code that updates it tests for that.
        job->info.progress_window = progress;
        job->info.progress_flag = 1;
    }
    // The entry with the null name ends the list. It is static so that the pointer to it stays
    // valid after this function returns.
    static const g_saveas_mode modes[] = {{3, "Multi Layer"}, {1, "RGB"}, {0, nullptr}};
    g_saveas_state state{255, modes, 510, 0, 10000, 10000, 96, 96};
    g_saveas_gui_init(copy, &job->info, &state, &save_ds_answer_cb);
    if (!translator) {
        g_saveas_gui_open(&state);
        return 1;
    }
    // This comes before the translator's feature set and dialog functions are read. The job's old
    // format options are released before the new ones are copied over them, as the job may have
    // been used before.
    ksm_raster_load_symbols(translator);
    ef_raster_feature_set_contents(&job->info.format_options);
    cp_raster_feature_set_noalloc(&job->info.format_options, &translator->feature_query.set);
    // The internal dialog's return value is not used. The other kind returns the user's answer
    // directly, so it is passed on to save_ds_answer_cb() at once. A translator with neither gets
    // the common dialog.
    if (translator->OpenSaveGuiInternal)
        reinterpret_cast<OpenSaveGuiInternal>(reinterpret_cast<void (*)()>(
            translator->OpenSaveGuiInternal))(0, 0, translator->description);
    else if (translator->OpenSaveGui)
        save_ds_answer_cb(reinterpret_cast<OpenSaveGui>(
                              reinterpret_cast<void (*)()>(translator->OpenSaveGui))(copy) != 0);
    else
        g_saveas_gui_open(&state);
    return 1;
}

// Last checks before the worker starts. Each refusal returns before `running` is set, so the job
// stays idle and can be answered again. An answer that arrives while the job is running is
// ignored.
void save_ds_answer_cb(int ok) {
    if (!ok)
        return;
    if (!current_dest) {
        g_pop_warning(nullptr, "%s", "First load an Algorithm");
        return;
    }
    SaveAsStruct *job = job_of(current_dest);
    if (!job || job->running)
        return;
    const Algorithm *a = job->info.algorithm;
    const char *out = job->info.output_file;
    if (a && a->surfaces && a->surfaces->streams) {
        // The output must not be one of the datasets the job will read, or the save would write
        // over its own input.
        if (out && KSS_check_ds_in_alg(a, directory_of(out).c_str(), file_part(out).c_str())) {
            g_pop_warning(nullptr,
                          "The file \"%s\" is a source dataset for the current Algorithm\nPlease "
                          "choose a different file name",
                          out);
            return;
        }
        if (!first_active_stream_in_alg(a)) {
            g_pop_warning(nullptr, "%s", "Cannot save an empty Algorithm to a Dataset");
            return;
        }
    }
    if (!out || !out[0]) {
        g_pop_warning(nullptr, "%s", "First select an Output Dataset name");
        return;
    }
    uint64_t free_blocks = 0, block_size = 0;
    // The directory is asked about, because the output file itself may not exist yet.
    if (ksm_statfs(directory_of(out).c_str(), &free_blocks, &block_size) != 0) {
        g_pop_warning(nullptr, "Could not get disk stats for file %s", out);
        return;
    }
    const std::string refusal =
        save_ds_space_refusal(out, job->info.width, job->info.height, job->info.cell_type,
                              free_blocks, static_cast<int64_t>(block_size));
    if (!refusal.empty()) {
        g_pop_warning(nullptr, "%s", refusal.c_str());
        return;
    }
    auto *progress = static_cast<vdialog *>(job->info.progress_window);
    if (progress) {
        g_progress_update(progress, 0);
        g_set_progress_stop_notify(progress, &stop_notify);
    }
    // Both are set before the start, so that they cannot overwrite progress the worker has already
    // reported.
    job->percent = 0;
    job->running = 1;
    save_as_dataset_start(job->info.algorithm, job);
}

void save_ds_progress_cb(void *data) {
    auto *job = static_cast<SaveAsStruct *>(data);
    // The window may have closed and freed its job before this call, so the job is looked up
    // before it is read. The null test must come first: a null pointer would match any window that
    // has no job.
    if (!job || !job_of_open_window(job))
        return;
    g_add_events();
    auto *progress = static_cast<vdialog *>(job->info.progress_window);
    // Read once, so that the bar and the test for the end use the same value even if the worker
    // moves on in between. A value outside 0 to 100 is clamped for the bar only.
    const int percent = job->percent;
    if (progress)
        g_progress_update(progress, static_cast<unsigned>(std::clamp(percent, 0, 100)));
    if (percent >= 100) {
        // The dialog is closed but not destroyed; the job keeps it until the next save or
        // save_ds_progress_destroy(). Clearing `running` lets save_ds_answer_cb() start the job
        // again.
        if (progress)
            vwindowClose(progress);
        job->running = 0;
    }
}

// Only asks the worker to stop. The job and its dialog stay allocated, and an item of no running
// job is ignored.
void save_ds_stop_cb(vdialogItem *item) {
    if (DestStruct *w = window_of_progress_item(item))
        save_as_dataset_stop(job_of(w));
}

bool save_ds_running(const DestStruct *dest) {
    const SaveAsStruct *job = job_of(dest);
    return job && job->running;
}

// Releases the dialog and the copied algorithm but not the job, its file name or its format
// options. The pointers and the flag are cleared so that save_alg_as_ds() or save_ds_job_free()
// does not release them again.
void save_ds_progress_destroy(SaveAsStruct *job) {
    if (!job)
        return;
    g_progress_destroy(static_cast<vdialog *>(job->info.progress_window));
    job->info.progress_window = nullptr;
    job->info.progress_flag = 0;
    if (job->info.algorithm)
        ef_algorithm(job->info.algorithm);
    job->info.algorithm = nullptr;
    job->info.translator = nullptr;
}

// Ends a job for good. The stop request comes first, since waiting without it would last for the
// rest of the save, and nothing the worker uses is freed until the wait is over. A window's
// pointer to the job is not cleared here and must not be used afterwards.
void save_ds_job_free(void *data) {
    auto *job = static_cast<SaveAsStruct *>(data);
    if (!job)
        return;
    save_as_dataset_stop(job);
    // The worker ends within a line once stopped; the job must outlive it.
    save_as_dataset_wait(job);
    safe_free(job->info.output_file);
    save_ds_progress_destroy(job);
    ef_raster_feature_set_contents(&job->info.format_options);
    delete job;
}
