// Map-composition items through the PostScript interpreter: the interpreter of each canvas is
// started for map composition, fed the page prologue, and for every item told to run a private
// file holding the item's PostScript; the wait for its end marker is bounded by the map
// composition timeout.
#include "ps_item.h"

#include "preferences.h"
#include "records.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/shared_memory.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/overlay_colour.h"
#include "kestrum/postscript/vector_ps.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"
#include "ksmde/driver.h"
#include "ksmde/roam.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Interpreter output is kept as a tail of this many bytes: with 4000 held and 200 arriving,
// append_output drops the oldest 104. The tail must stay longer than the words "Error:" and
// "KSMGS" that ps_item_wait_gs searches for, because a word can arrive split over two reads.
constexpr size_t kOutputKept = 4096;

// What decides whether a canvas's interpreter can draw the next item.
struct Geometry {
    long window = 0, view = 0;
    // The shared picture itself: the window makes a new one under the same name when it
    // processes again, and an interpreter that keeps the old one open draws into nothing shown.
    uint64_t bitmap = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double dpi_x = 0, dpi_y = 0;
    int width = 0, height = 0;
    // Every field is compared exactly, so a field added to the struct takes part by itself, and
    // any difference makes render replace the interpreter.
    bool operator==(const Geometry &) const = default;
};

// One canvas's interpreter together with the geometry it was last set up for. The record outlives
// the process: a killed interpreter leaves it in place with running at 0, and the next item starts
// a new process in it.
struct CanvasInterpreter {
    KsmGsInfo info{};
    Geometry geometry;
    bool have_geometry = false;
    CanvasInterpreter() {
        // Zero is a valid descriptor, so -1 stands for "none" here; the pid is tested against -1
        // before a kill and before a wait.
        info.pid = -1;
        info.in_fd = info.out_fd = info.err_fd = -1;
    }
};

// Keyed by the canvas's address, so ps_item_kill_gs has to run before a canvas is freed, or a
// later canvas at the same address would inherit its record. Map nodes do not move, so a record's
// address holds until its entry is erased.
std::map<const CanvasStruct *, CanvasInterpreter> &interpreters() {
    static std::map<const CanvasStruct *, CanvasInterpreter> all;
    return all;
}

void discard_output(KsmGsInfo *info) {
    safe_free(info->saved_text);
    safe_free(info->output_text);
    info->saved_text = info->output_text = nullptr;
}

void append_output(KsmGsInfo *info, const char *data, size_t n) {
    std::string text = info->output_text ? info->output_text : "";
    text.append(data, n);
    if (text.size() > kOutputKept)
        text.erase(0, text.size() - kOutputKept);
    safe_free(info->output_text);
    info->output_text = strsave(text.c_str());
}

// Reads what is there (up to 2048 bytes); false after recording a read failure.
bool read_output(KsmGsInfo *info) {
    char buf[2048];
    ssize_t n;
    do
        n = read(info->out_fd, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        kss_error::cannot_draw_map_object("Error reading from gs output fd");
        return false;
    }
    // A read of 0 bytes, the end of the output, adds nothing and still counts as success; that the
    // process ended is found out by ps_item_check_gs.
    if (n > 0)
        append_output(info, buf, static_cast<size_t>(n));
    return true;
}

// The item's PostScript in a new private file; its name, or empty after recording why not.
std::string make_item_file(int *fd) {
    char *dir = KSM_get_private_temp_dir();
    std::string name = dir ? std::string(dir) + "/ksmgsXXXXXX.ps" : std::string();
    safe_free(dir);
    if (name.empty()) {
        kss_error::cannot_open_file("Problem opening temp ps file");
        return std::string();
    }
    // The 3 is the length of the ".ps" suffix, which mkstemps leaves alone while it replaces the
    // six X's before it.
    do
        *fd = mkstemps(name.data(), 3);
    while (*fd < 0 && errno == EINTR);
    if (*fd < 0) {
        kss_error::cannot_open_file("Problem opening temp ps file");
        return std::string();
    }
    fchmod(*fd, 0600);
    return name;
}

// The window's page as a link sees it: its corners, size and resolution, coordinate space and
// the layer's dataset.
void page_context(LinkInitData *link, const Algorithm *a, const Stream *layer) {
    *link = LinkInitData{};
    cp_coordspace_noalloc(&link->coordspace, &a->coordspace);
    link->TopLeftCorner = a->TopLeftCorner;
    link->BottomRightCorner = a->AdjustedBottomRight;
    link->WidthI = a->CanvasWidth;
    link->HeightI = a->CanvasHeight;
    link->DotsPerInchAcross = a->DotsPerInchAcross;
    link->DotsPerInchDown = a->DotsPerInchDown;
    link->dshdr = layer->dshdr;
    // The link gets its own copy of the dataset name, while dshdr is only borrowed from the layer;
    // render clears dshdr before it frees the link for that reason.
    link->params = strsave(layer->Dataset ? layer->Dataset : "");
}

// Tells whether the picture behind a name is still the same one. Window 12 and view 3 give the
// name "DIB12_3"; the object is opened only to read its identity and closed again.
uint64_t picture_identity(long window, long view) {
    char name[64];
    snprintf(name, sizeof name, "DIB%ld_%ld", window, view);
    KsmSharedObject *object = win32_open_shared_object(name);
    const uint64_t id = ksm_shared_object_identity(object);
    if (object)
        win32_close_shared_object(object, nullptr);
    return id;
}

// Draws one item: brings the canvas's interpreter in line with the present geometry, writes the
// item to a temporary file, has the interpreter run that file and waits for its answer. A failed
// start or a failed run ends the interpreter, so that the next item begins with a new one.
int render(CanvasStruct *canvas, Algorithm *a, Stream *layer, VectorObject *objects) {
    CanvasInterpreter &ci = interpreters()[canvas];
    KsmGsInfo *info = &ci.info;
    // The window's picture in shared memory, which the interpreter draws into.
    if (KSMroam_info *view = canvas->roam_view)
        if (view->driver && view->driver->make_memory_bitmap)
            view->driver->make_memory_bitmap(view);
    Geometry g;
    KSMroam_shared_bitmap_ids(canvas->roam_view, &g.window, &g.view);
    // Taken after make_memory_bitmap above, so that the identity is that of the picture the
    // interpreter will open.
    g.bitmap = picture_identity(g.window, g.view);
    // The area runs from the top-left to the bottom-right corner with y upward: a canvas of 800 by
    // 600 gives (0, 600) and (800, 0).
    g.x0 = 0, g.y0 = a->CanvasHeight, g.x1 = a->CanvasWidth, g.y1 = 0;
    g.dpi_x = a->DotsPerInchAcross, g.dpi_y = a->DotsPerInchDown;
    g.width = a->CanvasWidth, g.height = a->CanvasHeight;
    safe_free(info->display_name);
    info->display_name = strsave("0");
    info->window_id = g.window;
    info->backing_id = g.view;
    info->extra_id = 0;
    info->area_x0 = g.x0, info->area_y0 = g.y0, info->area_x1 = g.x1, info->area_y1 = g.y1;
    info->dpi_x = g.dpi_x, info->dpi_y = g.dpi_y;
    info->width = g.width, info->height = g.height;
    // An interpreter started for another picture, size or resolution cannot be told of the change,
    // so it is ended here and the block below starts its successor.
    if (!ci.have_geometry || !(ci.geometry == g)) {
        ci.geometry = g;
        ci.have_geometry = true;
        if (info->running || info->pid != -1)
            ksmgs_kill_gs(info, 1);
        info->running = 0;
    }
    // The limit applies to the start and to the item separately, so an item that also has to start
    // the interpreter can take about twice this long.
    const int timeout = pref_map_composition_timeout();
    if (!info->running) {
        discard_output(info);
        int rc = ksmgs_startup_gs(info, 0);
        if (rc == 0) {
            info->running = 1;
            rc = ksmgs_send_gs_preview(info->in_fd, info);
        }
        if (rc == 0)
            rc = ps_item_wait_gs(info, timeout);
        if (rc != 0) {
            ksmgs_kill_gs(info, 1);
            info->running = 0;
            return rc;
        }
    }
    unsigned short rgb[3] = {0, 0, 0};
    // Black is used when the layer has no colours. The components have 16 bits and the calls below
    // take the upper 8: 65535 becomes 255 and 32768 becomes 128.
    if (layer->colours && layer->colour_count > 0)
        for (int i = 0; i < 3; i++)
            rgb[i] = layer->colours[i];
    if (int rc = setup_ksm_overlay_color(rgb[0] >> 8, rgb[1] >> 8, rgb[2] >> 8))
        return rc;
    if (KSM_set_environment_variable("KSM_XWINDOW", "%s %lx %lx", info->display_name,
                                     static_cast<unsigned long>(info->window_id), 0UL) != 0)
        return kss_error::internal_error("putenv() failed on KSM_XWINDOW");
    int fd = -1;
    const std::string file = make_item_file(&fd);
    if (file.empty())
        return KSS_ERR_CANNOT_OPEN_FILE;
    LinkInitData link;
    page_context(&link, a, layer);
    // The link start, the item and the page flush all go into the file; the interpreter's own
    // input receives just the short run command further down.
    int rc = ksmgs_send_link_start(fd, 1, static_cast<unsigned char>(rgb[0] >> 8),
                                   static_cast<unsigned char>(rgb[1] >> 8),
                                   static_cast<unsigned char>(rgb[2] >> 8));
    if (rc == 0) {
        int fds[1] = {fd};
        rc = vecobj_to_ps(a, &link, nullptr, objects, fds, 1);
    }
    if (rc == 0)
        rc = ksmgs_send_gs_flushpage(fd);
    // The wait below searches all of the kept output, so a "KSMGS" left from the start or from the
    // item before would end it before this item is drawn.
    discard_output(info);
    if (rc == 0) {
        std::string run = "(";
        run += ps_item_string(file);
        run += ") run\n";
        rc = ksmgs_write(info->in_fd, run.data(), run.size());
        if (rc == 0)
            rc = ps_item_wait_gs(info, timeout);
        if (rc != 0) {
            ksmgs_kill_gs(info, 1);
            info->running = 0;
        }
    }
    close(fd);
    // The interpreter opens the file by its name, so the file can go only after the wait. Setting
    // KSMGS_DONT_UNLINK keeps it for inspection.
    if (!getenv("KSMGS_DONT_UNLINK"))
        unlink(file.c_str());
    link.dshdr = nullptr; // the layer's
    free_link_initdata(&link);
    return rc;
}

// The interpreter's own report of how it ended, as the drawing's failure.
int report_draw_error(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return kss_error::cannot_draw_map_object(text);
}

} // namespace

// Escapes backslashes and parentheses and writes bytes outside printable ASCII in octal: "a(b"
// becomes "a\(b" and the byte 0xE9 becomes "\351".
std::string ps_item_string(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char octal[8];
            // Always three digits, so that a digit following in the name is not read as part of
            // the code: a tab followed by "1" gives "\0111".
            snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int ps_item_render(CanvasStruct *canvas, Algorithm *algorithm, Stream *layer,
                   VectorObject *objects) {
    if (!canvas || !algorithm || !layer || !objects)
        return 0;
    return render(canvas, algorithm, layer, objects);
}

// Also erases the record, so a pointer obtained from ps_item_info is invalid afterwards. A canvas
// that never drew an item has no record and is left alone.
int ps_item_kill_gs(CanvasStruct *canvas) {
    auto it = interpreters().find(canvas);
    if (it == interpreters().end())
        return 0;
    KsmGsInfo *info = &it->second.info;
    if (info->pid != -1)
        ksmgs_kill_gs(info, 1);
    info->running = 0;
    discard_output(info);
    safe_free(info->display_name);
    interpreters().erase(it);
    return 0;
}

int ps_item_check_gs(KsmGsInfo *info) {
    if (info->pid == -1) {
        info->running = 0;
        return kss_error::internal_error("Internal error: ksmgs pid == -1");
    }
    int status = 0;
    // The 0 asks for the state without waiting; a result of 0 means that the process is still
    // running.
    const ksm_pid r = KSM_waitpid(info->pid, &status, 0);
    if (r < 0) {
        info->running = 0;
        std::string text = "waitpid() failed waiting for gs: ";
        text += std::strerror(errno);
        return kss_error::internal_error(text.c_str());
    }
    if (r == 0)
        return 0;
    info->running = 0;
    // The process has been waited for and its number may be given to another one, so no later kill
    // may use it.
    info->pid = -1;
    // A kill request ends it with the signal's number, which counts as an orderly end.
    if (status == 0 || status == 15 || status == KSM_FORCED_KILL_STATUS)
        return 0;
    report_child_error2(&info->err_fd, status, "gs", &report_draw_error);
    return KSS_ERR_INTERNAL_ERROR;
}

// Collects output until the interpreter prints "KSMGS", reports an error, fails or runs out of
// time. The steady clock keeps a change of the system time from shortening or stretching the wait.
int ps_item_wait_gs(KsmGsInfo *info, int seconds) {
    if (int rc = ps_item_check_gs(info))
        return rc;
    if (seconds <= 0)
        return kss_error::cannot_draw_map_object(
            "Timed out after waiting 0 seconds for Ghostscript to finish rendering a Map "
            "Composition Item.  This timeout can be adjusted via an option on the Preferences "
            "dialog.");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Output is looked at before the process state, so an interpreter that prints its marker
        // and ends at once still counts as having drawn the item.
        if (ksmgs_output_to_read(info, 1)) {
            if (!read_output(info))
                return KSS_ERR_CANNOT_DRAW_MAP_OBJECT;
            const char *text = info->output_text ? info->output_text : "";
            // Tested before the marker: output holding both words is a failure. The rest of what
            // is already there is read first, so that the message is as full as the kept tail
            // allows.
            if (strstr(text, "Error:")) {
                while (ksmgs_output_to_read(info, 0))
                    if (!read_output(info))
                        break;
                return kss_error::cannot_draw_map_object(info->output_text);
            }
            if (strstr(text, "KSMGS"))
                return 0;
        }
        if (int rc = ps_item_check_gs(info))
            return rc;
        if (info->pid == -1)
            break;
    }
    char text[512];
    snprintf(text, sizeof text,
             "Timed out after waiting %d seconds for Ghostscript to finish rendering a Map "
             "Composition Item.  This timeout can be adjusted via an option on the Preferences "
             "dialog.",
             seconds);
    return kss_error::cannot_draw_map_object(text);
}

const KsmGsInfo *ps_item_info(const CanvasStruct *canvas) {
    auto it = interpreters().find(canvas);
    return it == interpreters().end() ? nullptr : &it->second.info;
}
