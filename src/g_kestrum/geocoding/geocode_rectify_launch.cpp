// The rectification launch: checks the output, writes the input header, starts the rectification
// program from the installation on a child channel with a progress dialog, follows it to its end
// and opens the result; the jobs are counted and killed at the program's exit.
#include "geocode_rectify.h"
#include "geocodetool.h"

#include "batch.h"
#include "be_gui.h"
#include "records.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/warp_extents.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"
#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"
#include "ksmguig/vdialog_ext.h"
#include "rovuzu/rovuzu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Head of a singly linked list of jobs, oldest first. The launch appends a job before it tries to
// start the child, and the job leaves when the start is refused, when the child exits or when the
// program ends. Links change on the GUI thread under jobs_lock.
WarpProcessInfo *geocode_rectify_jobs = nullptr;
// Guards the list's links: the kill watcher thread walks it while the GUI thread may change it.
std::mutex jobs_lock;

// Frees the job's strings and then the job itself, with std::free because the launch allocates it
// with calloc. It touches neither the list nor the progress dialog, so the caller must have
// unlinked the job and dealt with its dialog first.
void free_job(WarpProcessInfo *job) {
    safe_free(job->input_file);
    safe_free(job->output_file);
    safe_free(job->error_text);
    std::free(job);
}

// Unlinks and frees a job. The walk keeps the address of the link rather than of the node, so the
// head needs no case of its own. A job that is not in the list is left alone and not freed. The
// memory is released after the lock, when no walker of the list can still reach the job.
void geocode_rectify_remove_job(WarpProcessInfo *job) {
    {
        std::lock_guard<std::mutex> hold(jobs_lock);
        WarpProcessInfo **link = &geocode_rectify_jobs;
        while (*link && *link != job)
            link = &(*link)->next;
        if (!*link)
            return;
        *link = job->next;
    }
    free_job(job);
}

// Walks to the final null link and stores the job there, which keeps the list oldest first. The
// job's own next must already be null; the launch gets that from calloc.
void append_job(WarpProcessInfo *job) {
    std::lock_guard<std::mutex> hold(jobs_lock);
    WarpProcessInfo **link = &geocode_rectify_jobs;
    while (*link)
        link = &(*link)->next;
    *link = job;
}

// Ends a job on the GUI thread: first its progress dialog, then its place in the list and its
// memory. The pointer is dead for the caller afterwards.
void drop_job(WarpProcessInfo *job) {
    if (job->progress) {
        // The dialog's link to the job is cut before the dialog is destroyed, so a stop
        // notification that still arrives finds null and not a job about to be freed.
        g_progress_set_data(job->progress, nullptr);
        g_progress_destroy(job->progress);
        job->progress = nullptr;
    }
    geocode_rectify_remove_job(job);
}

// Output paths are compared absolute and normalised: "./out.tif" and "out.tif" are one output.
std::string absolute(const char *path) {
    char *abs = nullptr;
    // When no absolute form can be built, the path is used as given, so the comparison then works
    // on the raw text.
    std::string s = KSM_build_abs_fspec(&abs, nullptr, path) == 0 && abs ? abs : path;
    safe_free(abs);
    return s;
}

// Takes the first active point as origin and looks for two others whose offsets from it have a
// clearly non-zero cross product; one such pair proves the points span a plane. Every pair is
// tried because some points may coincide with the origin or with each other.
bool collinear(const WarpControl *w) {
    // Points that are on give the fit; all of them on one line (or fewer than three) leave a
    // polynomial undetermined.
    std::vector<const ControlPoint *> on;
    for (int i = 0; i < w->NrControlPoints; ++i)
        if (w->ControlPoints[i].On)
            on.push_back(&w->ControlPoints[i]);
    if (on.size() < 3)
        return true;
    // The largest offset from the origin makes the tolerance relative: a cross product grows with
    // the square of the distances, so it is compared with scale squared. For (0,0), (100,0),
    // (200,1) scale is 200, the limit 1e-9 * 40000 = 0.00004 and the cross product 100 * 1 - 0 *
    // 200 = 100, so they are not collinear. If all points coincide, scale is 0, no product exceeds
    // 0 and the result is true.
    double scale = 0;
    for (const ControlPoint *p : on)
        scale = std::fmax(scale, std::fmax(std::fabs(p->CellX - on[0]->CellX),
                                           std::fabs(p->CellY - on[0]->CellY)));
    for (size_t i = 1; i < on.size(); ++i)
        for (size_t j = i + 1; j < on.size(); ++j) {
            const double ax = on[i]->CellX - on[0]->CellX, ay = on[i]->CellY - on[0]->CellY;
            const double bx = on[j]->CellX - on[0]->CellX, by = on[j]->CellY - on[0]->CellY;
            if (std::fabs(ax * by - ay * bx) > 1e-9 * scale * scale)
                return false;
        }
    return true;
}

// Receives what the channel reports about one child: kind 3 carries status text, kind 4 error
// text, kind 5 the end of the child. The job comes from the channel's data, which the spawn sets.
// On kind 5 the job is freed, so nothing may use it after that branch.
int geocode_rectify_channel_handler(vcomm *channel, int kind, char *text, int) {
    auto *job = static_cast<WarpProcessInfo *>(g_vcomm_get_channel_data(channel));
    if (!job) {
        g_thread_pop_warning(geocode_get_dialog(), "Error obtaining warp process information "
                                                   "from vcomm channel. Aborting process.");
        return 0;
    }
    if (kind == 3) {
        if (text && g_status_is_percent_complete(text)) {
            // The last percentage is kept in the job as well as shown, because the end of the
            // child is judged by it: an exit status of 0 without a reported 100 does not count as
            // success.
            job->percent = g_status_extract_percent_complete(text);
            if (job->progress)
                g_progress_update(job->progress, static_cast<unsigned>(job->percent));
        }
    } else if (kind == 4) {
        // Only the latest error text is kept. It is shown when the child ends, not when it
        // arrives, so a child that still finishes successfully raises no error notice.
        safe_free(job->error_text);
        job->error_text = strsave(text ? text : "");
    } else if (kind == 5) {
        veventFlushProcessing();
        // The child is gone, so its process id is cleared before any notice appears; the stop
        // notification and the kill at exit signal only ids above 0.
        job->pid = -1;
        job->exit_status = g_vcomm_get_exit_status(channel);
        // Finished only when the program reported all of its work and ended with success.
        if (job->percent == 100 && job->exit_status == 0) {
            g_thread_pop_info(nullptr, "Rectification finished successfully.");
        } else if (job->stop_count > 0) {
            // Reached only when the run did not complete: a child that reported 100 and exited
            // with 0 before the stop took effect still counts as finished, and its result may be
            // opened. The stop count is what tells a requested end from an abnormal one.
            job->stop_count--;
            job->open_result = false;
            g_thread_pop_warning(geocode_get_dialog(), "Rectification stopped by user.");
        } else {
            job->open_result = false;
            if (job->error_text && *job->error_text) {
                const std::string message = std::string("The Geocoding Wizard encountered an "
                                                        "error rectifying file ") +
                                            job->input_file + ":\n\n" + job->error_text;
                // The message holds a file name and text from the child, so it is passed as an
                // argument to "%s"; a percent sign in it would otherwise be read as a format.
                g_thread_pop_warning(nullptr, "%s", message.c_str());
            } else {
                g_thread_pop_warning(nullptr, "Rectification terminated abnormally.");
            }
            safe_free(job->error_text);
            job->error_text = nullptr;
        }
        if (job->open_result) {
            be_gui_setup();
            open_image_window(nullptr);
            // The batch words are separate copies, freed after the call, and the output name is
            // copied while the job still exists, since the job is dropped just below.
            char *words[3] = {strsave("Openany.ksb"), strsave(job->output_file), strsave("TRUE")};
            be_run_batch_script(3, words, nullptr, nullptr);
            for (char *w : words)
                safe_free(w);
        }
        // The channel loses its pointer before the job is freed, so a later call of this handler
        // sees null and not freed memory.
        g_vcomm_set_channel_data(channel, nullptr);
        drop_job(job);
    }
    return 0;
}

// Asks the child to end but leaves the job in place; the cleanup follows when the channel reports
// the exit.
void geocode_rectify_stop_notify(vdialogItem *item, vevent *, int) {
    vdialog *d = item ? vdialogItemGetDialog(item) : nullptr;
    if (!d) {
        g_pop_warning(nullptr, "Error determining progress dialog inside "
                               "geocode_rectify_stop_notify.");
        return;
    }
    vwindowBlock(d);
    auto *job = static_cast<WarpProcessInfo *>(g_progress_get_data(d));
    if (job && job->pid > 0) {
        ksm_kill(job->pid, 15);
        // Clearing the id keeps a second press from signalling again; it gets the warning below
        // instead. The raised stop count makes the handler report a stop by the user.
        job->pid = -1;
        job->stop_count++;
    } else {
        g_pop_warning(d, "Geocode Tool Error: Could not kill rectification process.");
    }
    vwindowUnblock(d);
}

// Builds the argument vector and starts the child; the job is dropped when it cannot start.
void geocode_rectify_spawn(GeocodeToolInfo *info, WarpProcessInfo *job) {
    vdialog *wizard = geocode_get_dialog();
    WarpControl *w = info->header->rasterinfo.warp_control;
    std::vector<std::string> args{"ksswarp"};
    if (info->overwrite_confirmed)
        args.emplace_back("-v");
    // The confirmation covers one run: it is consumed here, so the next start asks again about an
    // existing output.
    info->overwrite_confirmed = false;
    const SensorInfo *sensor = info->header->rasterinfo.sensor_info;
    const char *refusal = nullptr;
    char number[64];
    switch (w->WarpType) {
    case Warp_Polynomial:
        if (!w->ControlPoints || w->NrControlPoints == 0) {
            refusal = "Control points and Rectification Polynomial not defined in dataset "
                      "header.";
            g_pop_warning(wizard, "%s", refusal);
            break;
        }
        args.emplace_back("-tpoly");
        // An order of 2 becomes "-o2".
        std::snprintf(number, sizeof number, "-o%d", w->WarpOrder);
        args.emplace_back(number);
        break;
    case Warp_Triangulated:
        args.emplace_back("-ttri");
        if (w->DoBackGround)
            args.emplace_back("-b");
        break;
    case Warp_Rotation:
        args.emplace_back("-trot");
        std::snprintf(number, sizeof number, "-r%f", w->Rotation);
        args.emplace_back(number);
        break;
    case Warp_Map: {
        const CoordSpace *m =
            w->map_to_map_info ? &w->map_to_map_info->CoordinateSpace : &info->header->coordspace;
        args.emplace_back("-tmap");
        // The space comes from the map-to-map record when there is one, else from the input
        // header. A projection "UTM" with datum "WGS84" gives "-pUTM ", with its trailing blank,
        // and "-dWGS84"; a null name leaves just the option letter. A tolerance of 0.5 gives
        // "-e0.500000".
        args.push_back(std::string("-p") + (m->projection ? m->projection : "") + " ");
        args.push_back(std::string("-d") + (m->datum ? m->datum : ""));
        if (info->map_use_tolerance) {
            std::snprintf(number, sizeof number, "-e%f", static_cast<double>(info->map_tolerance));
            args.emplace_back(number);
        } else {
            args.emplace_back("-z");
        }
        break;
    }
    case Warp_Ortho:
    case Warp_OrthoAdvanced:
        // The first missing requirement is the one reported. Control points are required for
        // Warp_Ortho alone, while sensor and fiducial data are required for both ortho types.
        if (w->WarpType == Warp_Ortho && (!w->ControlPoints || w->NrControlPoints == 0))
            refusal = "There are no gcp points defined for this dataset.";
        else if (!sensor)
            refusal = "There is no camera or sensor information defined for this dataset.";
        else if (!sensor->fiducial_info)
            refusal = "There are no fiducial points defined for this dataset.";
        if (refusal)
            g_pop_warning(wizard, "%s\n", refusal);
        else
            args.emplace_back(w->WarpType == Warp_Ortho ? "-tortho" : "-torthoadvanced");
        break;
    default:
        break;
    }
    // The job is already in the list and owns a progress dialog, so a refusal has to drop it, or
    // its output name would keep blocking later runs to the same file.
    if (refusal) {
        drop_job(job);
        return;
    }
    char *ext = w->OutputFile ? KSM_get_ext(w->OutputFile) : nullptr;
    // The output's extension, in any case, decides the compression option: "OUT.TIF" with
    // tiff_compression set gives "-qTiffCompression=lzw", and a .kwv output with ratio 10 gives
    // "-qCompRatio=10". Other extensions add none.
    if (ext && (strcasecmp(ext, ".tif") == 0 || strcasecmp(ext, ".tiff") == 0))
        args.push_back(std::string("-qTiffCompression=") +
                       (info->tiff_compression ? "lzw" : "none"));
    else if (ext && strcasecmp(ext, ".kwv") == 0)
        args.push_back("-qCompRatio=" + std::to_string(info->kwv_ratio));
    safe_free(ext);
    args.emplace_back(info->input_file);
    args.emplace_back(w->OutputFile);

    vdialog *p = job->progress;
    if (vwindowIsIconified(p))
        vwindowUniconify(p);
    vwindowRaise(p);
    g_progress_update(p, 0);
    g_vdialog_set_always_on_top(p, 1);
    vwindowPlace(p, wizard, 6, 6);
    g_vdialog_update_size(p, vwindowGetRect(p));

    // The program is the installation's own, found in KSMBIN only.
    char message[1024] = "";
    char *program = nullptr;
    vcomm *channel = nullptr;
    ksm_pid pid = -1;
    int failed = KSM_find_menu_program("ksswarp", &program, message, sizeof message);
    if (failed == 0) {
        std::vector<char *> argv;
        argv.push_back(program);
        // The first entry of args is only a placeholder: the located program path takes its place,
        // so copying starts at 1. The pointers lead into the strings of args, which must stay
        // unchanged until the child has been started. The closing null ends the vector.
        for (size_t i = 1; i < args.size(); ++i)
            argv.push_back(args[i].data());
        argv.push_back(nullptr);
        failed = g_vcomm_forkexecvp_multi(&pid, &channel, nullptr, &geocode_rectify_channel_handler,
                                          message, sizeof message, argv.data());
    }
    safe_free(program);
    if (failed != 0) {
        g_pop_warning(wizard, "g_vcomm_forkexecvp: %s\n", message);
        drop_job(job);
        return;
    }
    job->pid = pid;
    job->channel = channel;
    if (vwindowIsIconified(p))
        vwindowUniconify(p);
    g_progress_open(p);
    g_set_title_icon(p);
    vwindowRaise(p);
    // The handler finds the job through the channel and the stop notification finds it through the
    // dialog. Both links are made only after a successful start, so a failed one leaves no channel
    // pointing to the dropped job.
    g_vcomm_set_channel_data(channel, job);
    g_progress_set_data(p, job);
}

// Runs after the checks of the start notification, either directly or from the timer after the
// overwrite question. It reads geocode_info afresh, since the wizard's state may have changed
// while the question was open.
void geocode_rectify_launch(int answer, void *) {
    GeocodeToolInfo *info = geocode_info;
    if (answer == 0 || !info || !info->header)
        return;
    WarpControl *w = info->header->rasterinfo.warp_control;
    info->overwrite_confirmed = true;
    info->dirty = false;
    // The child's arguments carry file names and options but no control points, so the header goes
    // to disk before the child starts. This return and the two below clear the confirmation, so
    // that a later attempt asks again.
    if (geocode_put_header(info) != 0) {
        g_pop_warning(geocode_get_dialog(), "Error writing dataset header %s to disk.\n%s",
                      info->input_file, KSS_error_text());
        info->overwrite_confirmed = false;
        return;
    }
    info->dirty = false;
    static const char *const titles[7] = {nullptr,
                                          "Polynomial Rectification",
                                          "Triangulated Rectification",
                                          "Rotating Dataset",
                                          "Map to Map Rectification",
                                          "Ortho Rectification",
                                          "Orthorectify Advanced"};
    // Index 0 has no title, and the range check keeps other warp types from reading past the seven
    // entries. The test comes before the dialog and the job are created, so there is nothing to
    // release.
    const char *title = w->WarpType >= 1 && w->WarpType <= 6 ? titles[w->WarpType] : nullptr;
    if (!title) {
        g_pop_warning(geocode_get_dialog(), "Error: unknown warp mode.");
        info->overwrite_confirmed = false;
        return;
    }
    vdialog *progress = g_progress_create(title, 0);
    if (!progress) {
        g_pop_warning(geocode_get_dialog(), "Error opening progress meter for Geocode Tool. "
                                            "Aborting....");
        info->overwrite_confirmed = false;
        return;
    }
    auto *job = static_cast<WarpProcessInfo *>(std::calloc(1, sizeof(WarpProcessInfo)));
    job->input_file = strsave(info->input_file);
    // The job keeps its own copy of the output name, so a later edit on the page changes neither
    // the check for a busy output nor the file opened at the end.
    job->output_file = strsave(w->OutputFile);
    job->pid = -1;
    job->exit_status = -1;
    job->open_result = geocode_rectify_display_chosen();
    job->progress = progress;
    vwindowSetTitle(progress, "Rectification");
    g_set_progress_stop_notify(progress, &geocode_rectify_stop_notify);
    char *name = KSM_get_filename(info->input_file);
    const std::string label = std::string("Rectifying file ") + (name ? name : "") + "...";
    safe_free(name);
    g_progress_set_label(progress, label.c_str());
    // The job joins the list before the spawn, because the spawn's failure paths remove it through
    // the list.
    append_job(job);
    geocode_rectify_spawn(info, job);
}

// The overwrite question's answer: the launch runs from a timer once the question's window
// has gone (its notice is destroyed by the event loop, which the launch's dialogs run).
void geocode_rectify_answer(int answer, void *) {
    // The timer is created once and kept for later questions; it is not recurrent, so each start
    // gives one launch.
    static vtimer *later = nullptr;
    if (answer == 0)
        return;
    if (!later) {
        later = vtimerCreate();
        vtimerSetRecurrent(later, 0);
        vtimerSetPeriod(later, 0, 1000000);
        vtimerSetNotify(
            later, +[](vtimer *) { geocode_rectify_launch(1, nullptr); });
    }
    vtimerStart(later);
}

} // namespace

// Runs the checks in turn and stops at the first that fails, before anything is written or
// started. Only the overwrite question can lead on to the launch later, through its answer.
void geocode_rectify_start_notify(vdialogItem *, vevent *, int) {
    GeocodeToolInfo *info = geocode_info;
    WarpControl *w = info && info->header ? info->header->rasterinfo.warp_control : nullptr;
    if (!w)
        return;
    vdialog *wizard = geocode_get_dialog();
    if (!w->OutputFile || !*w->OutputFile) {
        g_pop_warning(wizard, "You must enter an output dataset filename before you can start to "
                              "rectify your dataset.");
        return;
    }
    const std::string output = absolute(w->OutputFile);
    // The walk takes no lock because this is the GUI thread, the one that changes the links.
    for (WarpProcessInfo *j = geocode_rectify_jobs; j; j = j->next)
        if (j->output_file && absolute(j->output_file) == output) {
            g_pop_warning(wizard, "There is another rectification process running that is "
                                  "writing to this file. Please supply another output dataset.");
            return;
        }
    // Extents that were never determined would ask the program for an output of unbounded size.
    if (geocode_extents_unset(w, geocode_output_cspace(info->header))) {
        geocode_extents_unset_notice();
        return;
    }
    // Collinear control points leave the polynomial undetermined.
    if (w->WarpType == Warp_Polynomial && w->ControlPoints && w->NrControlPoints > 0 &&
        collinear(w)) {
        g_pop_warning(wizard, "%s",
                      "The control points are collinear: the rectification "
                      "polynomial cannot be determined.");
        return;
    }
    if (fileexists(w->OutputFile) && !info->overwrite_confirmed) {
        g_getyn(wizard, "Output dataset already exists. Do you wish to overwrite?",
                &geocode_rectify_answer, nullptr);
        return;
    }
    geocode_rectify_launch(1, nullptr);
}

// Hands out the live list, not a copy. A job is freed when its child's exit is handled, so a
// caller must not keep the pointer while events are processed.
WarpProcessInfo *geocode_rectify_job_list() {
    return geocode_rectify_jobs;
}

int geocode_count_rectify_jobs() {
    std::lock_guard<std::mutex> hold(jobs_lock);
    int n = 0;
    for (WarpProcessInfo *j = geocode_rectify_jobs; j; j = j->next)
        ++n;
    return n;
}

// Behaves differently by thread: the main thread signals the children and tears the list down, any
// other thread only sends the signals and leaves the jobs intact.
void geocode_kill_rectify_jobs() {
    if (ksm_thread_ismain()) {
        // The orderly exit: every job is stopped and freed with its progress dialog.
        for (;;) {
            WarpProcessInfo *job;
            {
                std::lock_guard<std::mutex> hold(jobs_lock);
                job = geocode_rectify_jobs;
                if (!job)
                    break;
                // Each job is unlinked under the lock and handled outside it, so the lock is not
                // held while dialogs are destroyed. Being unlinked already, the job goes to
                // free_job directly and not through drop_job.
                geocode_rectify_jobs = job->next;
            }
            if (job->pid > 0)
                ksm_kill(job->pid, 15);
            // The channel may outlive the job, so its pointer is cleared before the job is freed.
            if (job->channel)
                g_vcomm_set_channel_data(job->channel, nullptr);
            if (job->progress) {
                g_progress_set_data(job->progress, nullptr);
                g_progress_destroy(job->progress);
            }
            free_job(job);
        }
        return;
    }
    // The kill watcher thread: the kill requests only; the GUI thread may still use the jobs.
    std::lock_guard<std::mutex> hold(jobs_lock);
    for (WarpProcessInfo *j = geocode_rectify_jobs; j; j = j->next)
        if (j->pid > 0)
            ksm_kill(j->pid, 15);
}
