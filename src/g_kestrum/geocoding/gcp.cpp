// The GCP editor's state, its closing and the notifies of its text-file choosers.
#include "gcp.h"

#include "gcp_file.h"
#include "geocodetool.h"
#include "notify.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/chsr.h"
#include "ksmguig/notices.h"
#include "rovuzu/rovuzu.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

bool read_file(const char *path, std::string &text) {
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace

int gcp_file_read(g_chsr_info *, const char *path) {
    GcpEditInfo *gcp = gcp_edit_info;
    std::string text;
    if (!path || !read_file(path, text)) {
        g_pop_warning(nullptr, "Unable to load GCPs - error while trying to read file:\n %s",
                      path ? path : "");
        return 0;
    }
    if (!gcp || !gcp->warp)
        return 0;
    gcp_file_read_text(text.data(), text.size(), gcp->warp);
    gcp->modified = true;
    // The points are the input header's: closing the wizard asks to save them.
    if (geocode_info)
        geocode_info->dirty = true;
    gcp_list_refresh();
    return 1;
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
        FILE *f = std::fopen(path, "w");
        bool ok = f != nullptr;
        if (f) {
            ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            ok = std::fclose(f) == 0 && ok;
        }
        if (!ok) {
            // A short write is as much a failure as a file that cannot be created.
            char message[2048];
            std::snprintf(message, sizeof message,
                          "Unable to save GCPs - error while trying to create file:\n %s\n", path);
            append_system_error(message, sizeof message);
            g_pop_warning(nullptr, "%s", message);
        } else {
            g_pop_warning(gcp ? static_cast<vwindow *>(gcp->dialog) : nullptr,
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
