// Read/write dynamic links, the main program's side: starting the layer's EditProgram with the
// event pipe published in RWL_INFO, telling it about its window, forwarding pointer events and
// redraws, and carrying out what it asks for.
#include "rwl_link.h"

#include "annot_state.h"
#include "batch.h"
#include "be_gui.h"
#include "canvas_service.h"
#include "feature_links.h"
#include "notify.h"
#include "records.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/postscript/gs_control.h"
#include "kestrum/records/algorithm.h"
#include "ksmde/roam.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "rovuzu/vdraw.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The link of the current window, null when that window has none. Each window also holds its own
// link in window->link; this pointer is a second reference that owns nothing, so rwl_link_stop
// clears it before it frees the link. rwl_change_listener moves it when another window becomes
// current.
RwlLinkStruct *current_rwl_link = nullptr;

namespace {

constexpr int kDynamicLinkLayer = 12;
// Exit statuses of a link program or interpreter that ended as expected.
bool quiet_status(int status) {
    return status == KSM_STILL_ACTIVE || status == KSM_FORCED_KILL_STATUS || status == 15 ||
           status == 0;
}

// The change listener is registered at the first CONNECT and stays registered after links stop, so
// it has to cope with there being no link.
bool listener_registered = false;

// The interpreter shared by every link for PostScript drawn into windows, and the window
// parameters it was started with.
KsmGsInfo *gs_info = nullptr;
// The -1 defaults match no real window size, so the first comparison in rwl_gs_setup always finds
// a difference.
struct GsParameters {
    long window_id = -1;
    int width = -1, height = -1;
    double dpi_x = -1, dpi_y = -1;
    bool operator==(const GsParameters &) const = default;
} gs_started;

RwlLinkStruct *link_of(const DestStruct *d) {
    return d ? static_cast<RwlLinkStruct *>(d->link) : nullptr;
}

// Walks the windows of every device and returns the first that matches, or null. The predicate may
// compare addresses or look at the window, since it is given only windows that are in the lists.
template <class F> DestStruct *find_window(F match) {
    for (DeviceStruct *dev = device_list; dev; dev = dev->next)
        for (DestStruct *d = dev->first_dest; d; d = d->next)
            if (match(d))
                return d;
    return nullptr;
}

bool window_exists(const DestStruct *w) {
    // Compares addresses without looking into w, so it can be asked about a window that may
    // already be gone.
    return find_window([&](DestStruct *d) { return d == w; }) != nullptr;
}

// The link program is never waited for by the GUI thread after its link stopped: it is reaped
// when it ends.
void reap_later(ksm_pid child) {
    // A child of 0 (nothing was started, as with RWL_DEBUG) or -1 (failed to start, or reaped
    // already) has nothing to wait for. The thread takes the number by value because the link is
    // freed right after this call.
    if (child > 0)
        std::thread([child] {
            int status = 0;
            KSM_waitpid(child, &status, -1);
        }).detach();
}

// Drag figures go to the window's overlay: drawing one again removes it.
void draw_box(RwlLinkStruct *l, int x, int y, int w, int h) {
    CanvasStruct *c = l->window ? l->window->canvas : nullptr;
    if (!c || !c->item)
        return;
    vdrawBeginItem(c->item);
    vdrawGSave();
    vdrawSetComplement();
    vdrawNewPath();
    vdrawMoveTo(x, y);
    vdrawLineTo(x, y + h);
    vdrawLineTo(x + w, y + h);
    vdrawLineTo(x + w, y);
    vdrawLineTo(x, y);
    vdrawStroke();
    vdrawGRestore();
    vdrawEnd();
}

// Two strokes through (x, y), each reaching RWL_drag_cross_size() to both sides. As with the box,
// the same call again takes the cross away.
void draw_cross(RwlLinkStruct *l, int x, int y) {
    CanvasStruct *c = l->window ? l->window->canvas : nullptr;
    if (!c || !c->item)
        return;
    const int s = RWL_drag_cross_size();
    vdrawBeginItem(c->item);
    vdrawGSave();
    vdrawSetComplement();
    vdrawNewPath();
    vdrawMoveTo(x, y + s);
    vdrawLineTo(x, y - s);
    vdrawStroke();
    vdrawNewPath();
    vdrawMoveTo(x + s, y);
    vdrawLineTo(x - s, y);
    vdrawStroke();
    vdrawGRestore();
    vdrawEnd();
}

// At most one figure is on the screen, because each draw event calls this before it draws its own;
// hence the else. With nothing drawn it does nothing.
void remove_drag(RwlLinkStruct *l) {
    if (l->cross_drawn)
        draw_cross(l, l->cross[0], l->cross[1]);
    else if (l->box_drawn)
        draw_box(l, l->box[0], l->box[1], l->box[2], l->box[3]);
    l->cross_drawn = l->box_drawn = 0;
}

// For when the picture was drawn anew and the figure went with it: drawing it once more to remove
// it would put it back on the screen.
void forget_drag(RwlLinkStruct *l) {
    l->cross_drawn = l->box_drawn = 0;
}

void redraw(DestStruct *d) {
    if (d && d->canvas)
        canvas_service().redraw_transforms(d->canvas);
}

// Keeps the low 16 bits as a signed number: 65535 becomes -1 and 70000 becomes 4464.
int16_t low16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xffff));
}

// The script of a BATCH_STRING: "<name>.ksb" beside the unique name KSM_tempname made in the
// private temporary directory (scripts are run by their ".ksb" name); both go when it has run.
void batch_done_cb(int, int, const char *, void *client_data) {
    auto *name = static_cast<char *>(client_data);
    if (name) {
        unlink((std::string(name) + ".ksb").c_str());
        unlink(name);
    }
    std::free(name);
}

// Writes the text to a script file and runs it. The allocated name travels as the callback's
// client data, and batch_done_cb deletes both files and frees it; on the failures before the run
// it is released here.
void run_batch_string(const char *text) {
    char *name = KSM_tempname(nullptr, "rwlbatch");
    if (!name) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return;
    }
    std::string script = std::string(name) + ".ksb";
    if (rwl_write_text_file(script.c_str(), text ? text : "") != 0) {
        g_pop_warning(nullptr, "%s", RWL_error_text());
        unlink(name);
        std::free(name);
        return;
    }
    be_gui_setup();
    char *argv[] = {script.data(), nullptr};
    // With a result of 0 the clean-up is done here, otherwise it is left to the callback, so the
    // name is freed once.
    if (be_run_batch_script(1, argv, &batch_done_cb, name) == 0)
        batch_done_cb(0, 0, nullptr, name);
}

// Splits the text at spaces and tabs into a script name and its arguments: "a.ksb  10" gives the
// two words "a.ksb" and "10". There is no quoting, so a path with a space in it becomes two words.
// Blank or null text runs nothing.
void run_batch_file(const char *text) {
    std::vector<std::string> words;
    std::string word;
    for (const char *p = text ? text : "";; ++p) {
        // The end of the text counts as a separator too, so that the last word is stored before
        // the loop ends.
        if (*p == ' ' || *p == '\t' || *p == '\0') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
    if (words.empty())
        return;
    // The pointers are collected only when the word list is complete, since adding a word could
    // move the strings they point into. The closing null is not part of the count passed on.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    be_gui_setup();
    be_run_batch_script(static_cast<int>(words.size()), argv.data(), nullptr, nullptr);
}

// Sends the link's PostScript to the shared interpreter, started for this link's window, and
// flushes the page so that it shows. A failed write ends the interpreter and warns the user, but
// the link goes on.
void draw_postscript(RwlLinkStruct *l, const char *text) {
    int rc = rwl_gs_setup(&gs_info, l->window, l->algorithm);
    if (rc == 0)
        rwl_gs_check(gs_info, 0);
    if (rc != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return;
    }
    const size_t n = text ? std::strlen(text) : 0;
    if (ksmgs_write(gs_info->in_fd, text ? text : "", n) != 0 ||
        ksmgs_send_gs_flushpage(gs_info->in_fd) != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        ksmgs_kill_gs(gs_info, 1);
    }
}

// The actions on an event from the link; false when the link was stopped.
bool handle(RwlLinkStruct *l, RwlEvent *e) {
    RwlConnection *c = l->connection;
    // Turns the result of a send into this function's result. rwl_send_failed frees the link, so a
    // case must return at once when this gives false.
    auto sent = [&](int rc) {
        if (rc != 0) {
            rwl_send_failed(l);
            return false;
        }
        return true;
    };
    switch (e->type) {
    case RWL_EVENT_FILENAME:
        feature_links().shell_apply_dataset_to_current_layer(e->u.filename.fname,
                                                             reinterpret_cast<void *>(1), 0);
        break;
    case RWL_EVENT_COLOR:
        feature_links().algwin_set_current_layer_color(e->u.color.red, e->u.color.green,
                                                       e->u.color.blue);
        break;
    case RWL_EVENT_DISCONNECT:
        // The link program ended the link itself; the window is redrawn without it.
        rwl_link_stop(c, 1);
        return false;
    case RWL_EVENT_ERROR:
        g_pop_warning(nullptr, "Error from dlink: %s",
                      e->u.error.message ? e->u.error.message : "");
        break;
    case RWL_EVENT_QUERY_WINDOWID:
        return sent(rwl_send_window_id(c, l->window));
    case RWL_EVENT_QUERY_CSPACE:
        return sent(RWL_send_cspace(c, l->algorithm ? &l->algorithm->coordspace : nullptr));
    case RWL_EVENT_QUERY_FILENAME:
        return sent(rwl_send_layer_filename(c, l->layer));
    case RWL_EVENT_QUERY_COLOR:
        return sent(rwl_send_layer_color(c, l->layer));
    case RWL_EVENT_QUERY_EXTENTS:
        return sent(rwl_send_alg_extents(c, l->algorithm));
    case RWL_EVENT_POINTER_ON:
        l->pointer_flag = 1;
        break;
    case RWL_EVENT_POINTER_OFF:
        l->pointer_flag = 0;
        break;
    case RWL_EVENT_INVALIDATE_ALL: {
        CanvasStruct *cv = l->window ? l->window->canvas : nullptr;
        if (cv && cv->roam_view)
            KSMroam_expose(cv->roam_view, 0, 0, cv->width, cv->height);
        return sent(RWL_send_draw_all(c));
    }
    case RWL_EVENT_INVALIDATE_RECT: {
        // The program's rectangle is brought to 16 bits, then turned over for the canvas, whose y
        // runs the other way: with a height of 600, y 100 and h 50, the exposed area starts at
        // 450.
        const int x = low16(e->u.rect.x), y = low16(e->u.rect.y), w = low16(e->u.rect.w),
                  h = low16(e->u.rect.h);
        CanvasStruct *cv = l->window ? l->window->canvas : nullptr;
        const int view_h = l->algorithm ? l->algorithm->CanvasHeight : 0;
        if (cv && cv->roam_view)
            KSMroam_expose(cv->roam_view, x, view_h - y - h, w, h);
        if (cv)
            canvas_service().changed_hook(cv);
        return sent(RWL_send_draw_rect(c, e->u.rect.x, e->u.rect.y, e->u.rect.w, e->u.rect.h));
    }
    case RWL_EVENT_CONNECT: {
        // Set before the answers go out, so that a stop caused by a failed one still sends the
        // program a disconnect.
        l->connected = 1;
        // A newly connected program is told everything it could ask for: window, file, coordinate
        // space, extents and colour. The chain ends at the first failure, which matters because
        // the connection is gone by then.
        if (!sent(rwl_send_window_id(c, l->window)) ||
            !sent(rwl_send_layer_filename(c, l->layer)) ||
            !sent(RWL_send_cspace(c, l->algorithm ? &l->algorithm->coordspace : nullptr)) ||
            !sent(rwl_send_alg_extents(c, l->algorithm)) ||
            !sent(rwl_send_layer_color(c, l->layer)))
            return false;
        // Registered once for all links; a second registration would have each change answered
        // twice.
        if (!listener_registered) {
            notify_register(0x411b, &rwl_change_listener);
            listener_registered = true;
        }
        // Comes last, when the program knows its window and extents and can draw what the redraw
        // asks of it.
        redraw(l->window);
        break;
    }
    case RWL_EVENT_QUERY_STATUS:
        RWL_send_status(c, e->u.status.id);
        break;
    case RWL_EVENT_POSTSCRIPT:
        draw_postscript(l, e->u.text.text);
        break;
    case RWL_EVENT_BATCH_STRING:
        run_batch_string(e->u.text.text);
        break;
    case RWL_EVENT_BATCH_FILE:
        run_batch_file(e->u.batch_file.filename);
        break;
    case RWL_EVENT_SET_ZOOM_MODE:
        canvas_service().set_pointer_mode_all(1);
        break;
    case RWL_EVENT_SET_POINTER_MODE:
        canvas_service().set_pointer_mode_all(2);
        break;
    case RWL_EVENT_DRAW_DRAG_BOX:
        // The old figure has to go before the stored box is overwritten, because removing it needs
        // the old numbers.
        remove_drag(l);
        draw_box(l, e->u.rect.x, e->u.rect.y, e->u.rect.w, e->u.rect.h);
        l->box_drawn = 1;
        l->box[0] = e->u.rect.x, l->box[1] = e->u.rect.y;
        l->box[2] = e->u.rect.w, l->box[3] = e->u.rect.h;
        break;
    case RWL_EVENT_DRAW_DRAG_CROSS:
        remove_drag(l);
        draw_cross(l, e->u.cross.x, e->u.cross.y);
        l->cross_drawn = 1;
        l->cross[0] = e->u.cross.x, l->cross[1] = e->u.cross.y;
        break;
    case RWL_EVENT_UNDRAW_DRAG:
        remove_drag(l);
        break;
    case RWL_EVENT_SET_ZOOM_BOX_MODE:
        canvas_service().set_pointer_mode_all(3);
        break;
    case RWL_EVENT_SET_ROAM_MODE:
        canvas_service().set_pointer_mode_all(0);
        break;
    default:
        g_pop_warning(nullptr, "Event type not handled %d", e->type);
        break;
    }
    return true;
}

// Checks the current link for a change listener; false (the link stopped) when it failed.
bool checked(RwlLinkStruct *l) {
    if (rwl_link_check(l) == 0)
        return true;
    g_pop_warning(nullptr, "%s", RWL_error_text());
    if (l && l->connection)
        rwl_link_stop(l->connection, 1);
    return false;
}

} // namespace

// Sets up the pipe, the window's link record and the layer's mark, and then starts the edit
// program. It returns before the program connects; the layer's details follow when its CONNECT
// event arrives. Failures after the record is attached go through rwl_link_stop, which copes with
// a link that is only partly set up.
void rwl_link_start(DestStruct *window, Stream *layer) {
    if (!layer)
        return;
    if (!layer->EditProgram || !layer->EditProgram[0]) {
        if (layer->FileExtent && std::strncmp(layer->FileExtent, ".map", 4) == 0)
            g_pop_warning(nullptr,
                          "Editing of version 4.x  map composition '.map' files is no longer "
                          "supported. You must recreate your map composition layers using "
                          "Kestrum version 5.0 or later.");
        else
            g_pop_warning(nullptr, "EditProgram is NULL, unable to execute it.");
        return;
    }
    // The mark is set below and cleared by rwl_link_stop; it keeps two programs from editing the
    // same layer.
    if (layer->BeingAnnotated) {
        g_pop_warning(nullptr, "There is already a read/write dynamic link running on this "
                               "layer.\nPlease shutdown the existing one before starting another "
                               "one up.");
        return;
    }
    RwlLinkStruct *l = nullptr;
    // A window holds one link, so starting one for another layer first ends the link it has. No
    // redraw is asked for.
    if (RwlLinkStruct *old = link_of(window)) {
        current_rwl_link = old;
        rwl_link_stop(old->connection, 0);
        current_rwl_link = nullptr;
    } else {
        l = current_rwl_link;
    }
    if (!l) {
        l = static_cast<RwlLinkStruct *>(std::calloc(1, sizeof(RwlLinkStruct)));
        if (!l)
            return;
        // calloc leaves these at 0, which is a valid descriptor; with -1 rwl_link_stop knows that
        // there is no input to remove.
        l->watched_fd = -1;
        l->read_fd = -1;
    }
    current_rwl_link = l;
    if (!l->connection)
        RWL_create_connection(&l->connection);
    // Both the link and the window learn of each other before anything can fail, so that a
    // failed set-up is stopped as any link is.
    l->window = window;
    if (window)
        window->link = l;
    char *name = RWL_make_pipe_name();
    int fd = -1;
    // The steps run in this order and stop at the first failure. The layer is not yet recorded at
    // this point, so stopping the link leaves the layer's mark alone.
    if (!name || RWL_open_server(l->connection, name) != 0 ||
        RWL_get_read_fd(l->connection, &fd) != 0) {
        std::free(name);
        g_pop_warning(nullptr, "Problem setting up read/write link:%s", RWL_error_text());
        rwl_link_stop(l->connection, 1);
        return;
    }
    std::free(name);
    l->read_fd = fd;
    // The callback is given only the descriptor and finds the link again by comparing it with
    // read_fd, which is why that field is filled first.
    l->watched_fd = g_add_input(fd, reinterpret_cast<void *>(2), &rwl_incoming_event_cb);
    l->layer = layer;
    l->algorithm = window ? window->algorithm : nullptr;
    layer->BeingAnnotated = 1;
    // The window's popup menu is off while the link runs; rwl_link_stop turns it on again unless
    // the window is being annotated.
    if (window && window->canvas)
        canvas_service().set_popup_menu(window->canvas, 0);
    // With RWL_DEBUG set no program is started: the pipe's name is shown so that a link program
    // can be started by hand. The child stays 0, so nothing is waited for when the link stops.
    if (getenv("RWL_DEBUG")) {
        g_pop_warning(nullptr, "RWL_DEBUG port:%s", l->connection->main_pipe_name);
        std::fprintf(ksm_ReturnStdErr(), "RWL_DEBUG port:%s\n", l->connection->main_pipe_name);
        return;
    }
    // From here on a failure stops the link, and -1 keeps that from waiting for a process that
    // never existed.
    l->child = -1;
    // The layer's edit program is named by the algorithm file: only a program the installation
    // declares as a link's edit program is started, by argument vector.
    char reason[512] = "";
    char *path = nullptr;
    if (KSM_find_installed_program(layer->EditProgram, &path, reason, sizeof reason) != 0) {
        g_pop_warning(nullptr, "problem running dynamic link edit prog:%s", reason);
        rwl_link_stop(l->connection, 1);
        return;
    }
    char *argv[] = {path, nullptr};
    const bool started =
        ksm_forkexecvp(&l->child, nullptr, nullptr, nullptr, reason, sizeof reason, argv) == 0;
    std::free(path);
    if (!started) {
        // The link set up for it goes too: the layer is free for another start.
        l->child = -1;
        g_pop_warning(nullptr, "problem running dynamic link edit prog:%s", reason);
        rwl_link_stop(l->connection, 1);
    }
}

// Takes the link apart and frees it. The link is looked up by its connection among the windows, so
// a null connection, or one that no window's link holds, is ignored. Callers must drop their
// pointers to the link and the connection afterwards.
void rwl_link_stop(RwlConnection *connection, int redraw_window) {
    if (!connection)
        return;
    DestStruct *d = find_window([&](DestStruct *w) {
        const RwlLinkStruct *l = link_of(w);
        return l && l->connection == connection;
    });
    if (!d)
        return;
    RwlLinkStruct *l = link_of(d);
    // Whether or not the link program connected, its layer is free again, its descriptor
    // unwatched and its connection closed.
    if (l->layer)
        l->layer->BeingAnnotated = 0;
    l->layer = nullptr;
    // The descriptor leaves the poller before the connection is closed, since a closed number can
    // be given to another file that would then be watched by mistake.
    if (l->watched_fd >= 0)
        g_remove_input(l->watched_fd);
    // Only a program that has connected can be told; the message has to go out before the close.
    if (l->connected)
        RWL_send_disconnect(connection);
    RWL_close(connection);
    RWL_free_connection(&l->connection);
    l->watched_fd = -1;
    l->connected = 0;
    reap_later(l->child);
    // Other windows' links stay untouched: the shared pointer is cleared only when it refers to
    // this link.
    if (current_rwl_link == l)
        current_rwl_link = nullptr;
    std::free(l);
    // Cleared before the redraw below, so that the drawing hooks find no link and do not reach for
    // the freed one.
    d->link = nullptr;
    if (d->canvas)
        canvas_service().set_popup_menu(d->canvas, d->annotation ? 0 : 1);
    // Callers pass 0 when the window is closing or is about to get a new link, where drawing it
    // again would serve nothing.
    if (redraw_window)
        redraw(d);
}

// Handles one event from the program behind the descriptor. The current link is tried first and
// then the links of all windows, because a program may send while another window is current.
void rwl_incoming_event_cb(int fd) {
    RwlLinkStruct *l =
        current_rwl_link && current_rwl_link->read_fd == fd ? current_rwl_link : nullptr;
    if (!l)
        if (DestStruct *d = find_window([&](DestStruct *w) {
                const RwlLinkStruct *k = link_of(w);
                return k && k->read_fd == fd;
            }))
            l = link_of(d);
    if (!l || !l->connection)
        return;
    RwlEvent *e = nullptr;
    const int rc = RWL_receive_event(l->connection, &e);
    if (rc == RWL_ERR_EMPTY_READS) {
        int status = 0;
        // Reads that bring nothing suggest that the program has ended, so it is given up to 3
        // seconds to do so, during which the GUI thread waits. Without a known child the answer is
        // -1, which is treated as a failure.
        const ksm_pid ended = l->child > 0 ? KSM_waitpid(l->child, &status, 3) : -1;
        if (ended == 0)
            return; // still running: the next input tries again
        // With the number cleared, rwl_link_stop does not start a thread to wait for a process
        // that is already gone.
        if (ended > 0)
            l->child = -1; // reaped
        // An expected end, such as exit status 0, stops the link without a message; other statuses
        // and a failed wait are reported.
        if (ended < 0 || !quiet_status(status))
            g_pop_warning(nullptr, "Error receiving event: %s", RWL_error_text());
        rwl_link_stop(l->connection, 1);
        return;
    }
    // Leaves out one failure, the pipe that could not be opened, when an event came with it: that
    // event has to be freed, which the next block does.
    if (rc != 0 && !(rc == RWL_ERR_OPEN_PEER && e)) {
        g_pop_warning(nullptr, "Error receiving event: %s", RWL_error_text());
        rwl_link_stop(l->connection, 1);
        return;
    }
    if (rc != 0) {
        // A CONNECT whose pipe could not be opened.
        RWL_free_event(e);
        g_pop_warning(nullptr, "Error receiving event: %s", RWL_error_text());
        rwl_link_stop(l->connection, 1);
        return;
    }
    // The link may have been freed when this returns, so only the event is used after it.
    handle(l, e);
    RWL_free_event(e);
}

// Passes the main program's changes on to the link programs. Most cases concern the current link
// and need it connected. Each sending case first has checked() confirm that window, algorithm and
// layer still belong together, since the change may be the very thing that separated them.
void rwl_change_listener(int flag, void *data) {
    RwlLinkStruct *l = current_rwl_link;
    const bool connected = l && l->connected;
    switch (flag) {
    case CHANGE_WINDOW:
        // Becomes null when the new window has no link, which makes the other cases for the
        // current link do nothing.
        current_rwl_link = link_of(app_current_window());
        if (current_rwl_link)
            checked(current_rwl_link);
        break;
    case CHANGE_WINDOW_SIZE:
        // The sends are joined by ||, so after the first failure nothing more is sent and the link
        // is stopped once.
        if (connected && checked(l))
            if (rwl_send_window_id(l->connection, l->window) != 0 ||
                rwl_send_alg_extents(l->connection, l->algorithm) != 0)
                rwl_send_failed(l);
        break;
    case CHANGE_PROCESSING_DONE: {
        auto *canvas = static_cast<CanvasStruct *>(data);
        // Processing can end in a window that is not the current one, so the link is taken from
        // the canvas's window, and from the current window only when none is found.
        DestStruct *d = canvas ? canvas_find_dest(canvas) : nullptr;
        RwlLinkStruct *k = link_of(d ? d : app_current_window());
        if (!k || !checked(k))
            break;
        // The finished picture has replaced the one that carried the drag figure, so there is
        // nothing left to remove.
        forget_drag(k);
        if (rwl_send_alg_extents(k->connection, k->algorithm) != 0 ||
            RWL_send_draw_all(k->connection) != 0)
            rwl_send_failed(k);
        break;
    }
    case CHANGE_ALGORITHM:
        if (connected)
            checked(l);
        break;
    case CHANGE_POINTER:
        // The mode is compared first, so that pointer movement in other modes does not cost a walk
        // through the windows and layers. Mode 2 is the one that a link program selects with
        // RWL_EVENT_SET_POINTER_MODE.
        if (get_pointer_mode() != 2 || !connected || !checked(l))
            break;
        if (data && get_pointer_mode() == 2) {
            const auto *p = static_cast<const CanvasPointerEvent *>(data);
            const RwlPointer r{p->kind,    p->button,  p->modifiers, p->world.x,
                               p->world.y, p->pixel_x, p->pixel_y};
            if (RWL_send_pointer(l->connection, &r) != 0)
                rwl_send_failed(l);
        }
        break;
    case CHANGE_LAYER_TYPE:
        if (connected && checked(l))
            if (rwl_send_layer_color(l->connection, l->layer) != 0 ||
                rwl_send_layer_filename(l->connection, l->layer) != 0 ||
                RWL_send_draw_all(l->connection) != 0)
                rwl_send_failed(l);
        break;
    default:
        break;
    }
}

// Returns 0 while the link's window exists, still shows the algorithm the link started with, and
// that algorithm still has the edited layer active, of the dynamic-link type and marked as being
// edited. Otherwise it records the reason as the RWL error and returns its code. It stops nothing
// itself.
int rwl_link_check(RwlLinkStruct *l) {
    if (!current_device || !l)
        return RWL_set_error(RWL_ERR_LINK, "No current device");
    // Has to come before the algorithm is compared, which reads through the window pointer.
    if (!window_exists(l->window))
        return RWL_set_error(RWL_ERR_LINK, "Read Write Link Destination no longer exists");
    if (l->window->algorithm != l->algorithm) {
        // The old algorithm and its layers may no longer exist. With the pointers cleared,
        // rwl_link_stop does not write to a layer that is gone.
        l->algorithm = nullptr;
        l->layer = nullptr;
        return RWL_set_error(RWL_ERR_LINK, "algorithm has changed");
    }
    bool found = false;
    for (const Surface *s = l->algorithm ? l->algorithm->surfaces : nullptr; s && !found;
         s = s->next) {
        // Surfaces that are off are passed over, so a link whose layer lies in one is treated as
        // having lost its layer.
        if (s->TurnedOff)
            continue;
        for (const Stream *st = first_active_stream_in_surface(s); st && !found;
             st = next_active_stream_in_surface(l->algorithm, st))
            found = st == l->layer;
    }
    if (!found) {
        l->algorithm = nullptr;
        l->layer = nullptr;
        return RWL_set_error(RWL_ERR_LINK, "can't find stream");
    }
    if (l->layer->Type != kDynamicLinkLayer)
        return RWL_set_error(RWL_ERR_LINK, "stream has wrong type");
    if (l->layer->BeingAnnotated != 1)
        return RWL_set_error(RWL_ERR_LINK, "stream is not being annotated");
    return 0;
}

// A window without a canvas is sent as id 0, and an unset DISPLAY as an empty name.
int rwl_send_window_id(RwlConnection *c, const DestStruct *w) {
    const char *display = getenv("DISPLAY");
    const long id = w && w->canvas ? static_cast<long>(w->canvas->native_window) : 0;
    return RWL_send_windowid(c, static_cast<int>(id), display ? display : "", 0, 0);
}

// Sends the dataset as an absolute path, since the program cannot be expected to resolve the
// layer's own form of the name; a layer without a dataset sends an empty name. A path that cannot
// be built returns its error code, which callers treat like a failed send.
int rwl_send_layer_filename(RwlConnection *c, const Stream *layer) {
    if (!layer || !layer->Dataset || !layer->Dataset[0])
        return RWL_send_filename(c, "");
    char *path = nullptr;
    if (int rc = KSM_build_abs_fspec(&path, nullptr, layer->Dataset))
        return rc;
    const int rc = RWL_send_filename(c, path);
    std::free(path);
    return rc;
}

// The 16-bit components are scaled to the range 0 to 1: 65535 becomes 1.0 and 13107 becomes 0.2.
// Without a layer or colours, black is sent.
int rwl_send_layer_color(RwlConnection *c, const Stream *layer) {
    double rgb[3] = {0, 0, 0};
    if (layer && layer->colour_count > 0 && layer->colours)
        for (int i = 0; i < 3; i++)
            rgb[i] = layer->colours[i] / 65535.0;
    return RWL_send_color(c, rgb[0], rgb[1], rgb[2]);
}

// Without an algorithm all values are sent as 0, so the program still gets an answer to its query.
int rwl_send_alg_extents(RwlConnection *c, const Algorithm *a) {
    if (!a)
        return RWL_send_extents(c, 0, 0, 0, 0, 0, 0, 0, 0);
    return RWL_send_extents(c, a->CanvasTopLeft.x, a->CanvasTopLeft.y, a->CanvasBottomRight.x,
                            a->CanvasBottomRight.y, a->CanvasWidth, a->CanvasHeight,
                            a->DotsPerInchAcross, a->DotsPerInchDown);
}

// Reports the RWL error and stops the link, which frees it. The result is always 0 and says
// nothing about the send; callers have to leave the link alone from here on.
int rwl_send_failed(RwlLinkStruct *l) {
    g_pop_warning(nullptr, "Send event error: %s", RWL_error_text());
    if (l && l->connection)
        rwl_link_stop(l->connection, 1);
    return 0;
}

// A new file of the user's own (mode 0600): a name that exists already, or a link, is refused,
// so that nobody can make the text go elsewhere or read it.
int rwl_write_text_file(const char *path, const char *text) {
    int fd;
    do {
        fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return RWL_setup_error(RWL_ERR_UNKNOWN_TYPE, "Problem opening file %s", path);
    const size_t n = std::strlen(text);
    size_t done = 0;
    // A write may take only part of the text: of 10000 bytes with 4096 written, the next round
    // offers the remaining 5904. An interrupted write is repeated, and a result of 0 counts as a
    // failure so that the loop cannot run forever.
    while (done < n) {
        const ssize_t w = write(fd, text + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            const int rc = RWL_setup_error(RWL_ERR_UNIQUE_NAME, "Problem writing to file %s", path);
            close(fd);
            return rc;
        }
        done += static_cast<size_t>(w);
    }
    close(fd);
    return 0;
}

// Fills the record from the window and the algorithm, with zeros where one is missing, and makes
// it on the first call. The caller keeps the pointer and passes it in again, so that one record
// serves every link.
int rwl_gs_setup(KsmGsInfo **info, const DestStruct *w, const Algorithm *a) {
    if (!*info) {
        *info = static_cast<KsmGsInfo *>(std::calloc(1, sizeof(KsmGsInfo)));
        if (!*info)
            return kss_error::cannot_allocate(static_cast<int>(sizeof(KsmGsInfo)));
        (*info)->pid = -1;
        (*info)->in_fd = (*info)->out_fd = (*info)->err_fd = -1;
        (*info)->running = 0;
    }
    KsmGsInfo *g = *info;
    safe_free(g->display_name);
    g->display_name = strsave("0");
    const int width = a ? a->CanvasWidth : 0, height = a ? a->CanvasHeight : 0;
    g->window_id = w && w->canvas ? static_cast<long>(w->canvas->native_window) : 0;
    g->backing_id = g->extra_id = 0;
    g->extra_value = 0;
    g->area_x0 = g->area_y0 = 0;
    g->area_x1 = width, g->area_y1 = height;
    g->width = width, g->height = height;
    g->dpi_x = a ? a->DotsPerInchAcross : 0;
    g->dpi_y = a ? a->DotsPerInchDown : 0;
    const GsParameters now{g->window_id, width, height, g->dpi_x, g->dpi_y};
    // An interpreter keeps the window, size and resolution it was started with, so one that is
    // running for other values is ended first.
    if (!(now == gs_started)) {
        gs_started = now;
        if (g->running)
            ksmgs_kill_gs(g, 1);
    }
    if (!g->running) {
        if (int rc = ksmgs_startup_gs(g, 1))
            return rc;
        if (int rc = ksmgs_send_gs_preview(g->in_fd, g)) {
            // An interpreter that did not get its prologue cannot draw, so it is not left running.
            ksmgs_kill_gs(g, 1);
            return rc;
        }
    }
    return 0;
}

// Looks whether the interpreter has ended, waiting for up to the given seconds; 0 means that it is
// running or ended as expected. It needs a started interpreter: a pid of -1 is itself reported as
// an error.
int rwl_gs_check(KsmGsInfo *g, int seconds) {
    if (g->pid == -1) {
        g->running = 0;
        return kss_error::internal_error("Internal error: ksmgs pid == -1");
    }
    int status = 0;
    const ksm_pid r = KSM_waitpid(g->pid, &status, seconds);
    if (r < 0) {
        g->running = 0;
        return kss_error::internal_error("waitpid() failed waiting for gs");
    }
    if (r == 0)
        return 0;
    g->running = 0;
    g->pid = -1;
    if (quiet_status(status))
        return 0;
    report_child_error2(&g->err_fd, status, "gs", &report_as_internal_error);
    return KSS_ERR_INTERNAL_ERROR;
}

void rwl_window_draw_rect(DestStruct *window, const vrect *r) {
    RwlLinkStruct *l = link_of(window);
    // Nothing is sent before the program has connected, nor for a window that the link does not
    // name as its own.
    if (!l || !l->connected || l->window != window || !r)
        return;
    if (RWL_send_draw_rect(l->connection, r->x, r->y, r->w, r->h) != 0)
        rwl_send_failed(l);
}

void rwl_window_closing(DestStruct *window) {
    // Has to run while the window is still in the device's list, because rwl_link_stop finds the
    // link through it.
    if (RwlLinkStruct *l = link_of(window))
        rwl_link_stop(l->connection, 0);
}

// Nothing to do here: changes of size, algorithm and layer reach the link through
// rwl_change_listener.
void rwl_window_changed(DestStruct *) {}

// Nothing to do here either: pointer events come to the listener as CHANGE_POINTER, with the
// position in their data.
void rwl_pointer_moved(DestStruct *) {}
