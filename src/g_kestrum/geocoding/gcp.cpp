// The GCP editor's state, its closing and the notifies of its text-file choosers.
#include "gcp.h"

#include "gcp_edit.h"
#include "gcp_file.h"
#include "geocodetool.h"
#include "notify.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/chsr.h"
#include "ksmguig/notices.h"
#include "rovuzu/rovuzu.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// The file size from which the points are read by a worker, the window answering meanwhile.
constexpr off_t worker_size = off_t{1} << 20;

// A read by a worker: the points of the file, handed to the GUI thread for the editor that
// asked for them.
struct PendingRead {
    std::string path;
    GcpEditInfo *gcp = nullptr;
    WarpControl points{};
    bool ok = false;
};
int pending_reads = 0;

void warn_unreadable(const char *path) {
    g_pop_warning(nullptr, "Unable to load GCPs - error while trying to read file:\n %s",
                  path ? path : "");
}

void take_points(WarpControl &points) {
    // The points are the input header's: closing the wizard asks to save them.
    if (geocode_info)
        geocode_info->dirty = true;
    gcp_take_points(points);
}

int read_done(vevent *ev) {
    std::unique_ptr<PendingRead> r(static_cast<PendingRead *>(veventGetClientData(ev)));
    --pending_reads;
    if (!r->ok) {
        warn_unreadable(r->path.c_str());
    } else if (r->gcp == gcp_edit_info && r->gcp && r->gcp->warp) {
        take_points(r->points);
        return 1;
    }
    kestrum::records::free_control_points(&r->points); // no editor takes them
    return 1;
}

} // namespace

int gcp_file_read(g_chsr_info *, const char *path) {
    GcpEditInfo *gcp = gcp_edit_info;
    struct stat st {};
    if (path && gcp && gcp->warp && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size >= worker_size && veventIsGuiThread()) {
        // A large file is read and parsed by a worker; its points join the list when it is done.
        auto *r = new PendingRead;
        r->path = path;
        r->gcp = gcp;
        ++pending_reads;
        std::thread([r] {
            r->ok = gcp_file_read_path(r->path.c_str(), &r->points);
            vevent *ev = veventCreateClient();
            veventSetHandler(ev, &read_done);
            veventSetClientData(ev, r);
            veventPost(ev);
        }).detach();
        return 1;
    }
    WarpControl points{};
    if (!gcp_file_read_path(path, &points)) {
        warn_unreadable(path);
        return 0;
    }
    if (!gcp || !gcp->warp) {
        kestrum::records::free_control_points(&points);
        return 0;
    }
    take_points(points);
    return 1;
}

int gcp_file_reads_pending() {
    return pending_reads;
}

int gcp_file_save(g_chsr_info *, const char *path) {
    if (!path)
        return 1;
    struct stat st {};
    if (::stat(path, &st) == 0) {
        const std::string question = "The gcp file:\n " + std::string(path) +
                                     "\nalready exists. Do you want to overwrite it?";
        g_getyn(nullptr, question.c_str(), &gcp_file_write, strsave(path));
    } else {
        gcp_file_write(1, strsave(path));
    }
    return 1;
}

void gcp_file_write(int answer, void *data) {
    char *path = static_cast<char *>(data);
    GcpEditInfo *gcp = gcp_edit_info;
    if (answer && path) {
        WarpControl empty{};
        const WarpControl &warp = gcp && gcp->warp ? *gcp->warp : empty;
        const std::string text =
            gcp_file_text(warp, gcp ? gcp->dataset_kss : nullptr, gcp ? gcp->n_on : 0,
                          gcp ? gcp->rows : nullptr, gcp ? gcp->n_rows : 0);
        // Written beside the old file and put in its place in one step: a failed save (a full
        // disk) leaves the old points as they were.
        int error = 0;
        const kestrum::ReplaceStep step = kestrum::replace_file(path, text, &error);
        // Only the final synchronisation of the folder failed: the new file is in place.
        const bool ok =
            step == kestrum::ReplaceStep::none || step == kestrum::ReplaceStep::directory_sync;
        if (!ok) {
            errno = error;
            char message[2048];
            std::snprintf(message, sizeof message,
                          "Unable to save GCPs - error while trying to create file:\n %s\n", path);
            append_system_error(message, sizeof message);
            g_pop_warning(nullptr, "%s", message);
        } else {
            g_pop_info(gcp ? static_cast<vwindow *>(gcp->dialog) : nullptr,
                       "GCPs and the RMS error report have been saved to:\n%s\n", path);
        }
    }
    safe_free(path);
}

void gcp_edit_close() {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp)
        return;
    if (gcp->dialog && vwindowIsOpen(static_cast<vwindow *>(gcp->dialog)))
        vwindowClose(static_cast<vwindow *>(gcp->dialog));
    notify_register(0, &gcp_change_notify);
    gcp->mode = 0;
    gcp_close_windows(true);
    gcp_window_info_free_all();
}
