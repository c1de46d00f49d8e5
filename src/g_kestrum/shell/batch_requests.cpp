// The batch engine's requests to the GUI thread: windows opened, found, closed and made current,
// and algorithms copied from and shown in windows. Run through call_on_main_thread2.
#include "batch_glue.h"
#include "current_window.h"

#include "alg_window.h"
#include "annot_state.h"
#include "be_gui.h"
#include "canvas.h"
#include "cell_profile.h"
#include "dataset_load.h"
#include "filter.h"
#include "formula.h"
#include "geoposition.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/process.h"
#include "later.h"
#include "loadalg.h"
#include "main_thread.h"
#include "notify.h"
#include "pagesize.h"
#include "pos_window.h"
#include "preferences.h"
#include "preferences_dialog.h"
#include "records.h"
#include "rovuzu/vevent.h"
#include "run_control.h"
#include "scatter.h"
#include "startup.h"
#include "sunangle.h"
#include "transform.h"
#include "traverse.h"
#include "zoom.h"

#include "be_gui_text.h"
#include "be_host_entries.h"
#include "be_objects.h"
#include "be_run_statements.h"

#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "ksmguig/load_layer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

DestStruct *valid(long window) {
    auto *d = reinterpret_cast<DestStruct *>(window);
    return d && dest_is_valid(d) ? d : nullptr;
}

DeviceStruct *device_of_current() {
    if (!current_dest || !current_dest->canvas)
        return nullptr;
    return current_dest->canvas->device;
}

long make_current(DestStruct *d) {
    if (d)
        dest_set_current(d);
    return reinterpret_cast<long>(d);
}

// The given algorithm replaces the window's: the datasets of its layers that have none loaded
// (their failures turn them off), then put into the window as File > Open does.
long show_algorithm(DestStruct *d, Algorithm *a) {
    if (!d || !a) {
        if (a)
            ef_algorithm(a);
        return 0;
    }
    notify_change(CHANGE_WINDOW_CLOSING, d->algorithm);
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            if (!l->dshdr && ((l->Dataset && l->Dataset[0]) || l->Type == Stream_DynamicLink)) {
                char *dataset = strsave(l->Dataset ? l->Dataset : "");
                if (g_load_data_source_into_layer(a, l, dataset,
                                                  {.this_layer_only = true,
                                                   .reuse_loaded_headers = true,
                                                   .reproject = pref_reproject_on_fly()}) != 0)
                    l->TurnedOff = 1;
                free(dataset);
            }
    install_algorithm(d, a);
    return 1;
}

// GO on a window: the window whose drawing a script waits for, whether a drawing began after GO,
// and whether it has ended.
DestStruct *drawn = nullptr;
bool drawing_started = false;
bool drawing_finished = false;
vtimer *drawing_check = nullptr;

void drawing_check_cb(vtimer *);

void check_drawing_after(long seconds) {
    if (!drawing_check) {
        drawing_check = vtimerCreate();
        vtimerSetRecurrent(drawing_check, 0);
        vtimerSetNotify(drawing_check, &drawing_check_cb);
    }
    vtimerStop(drawing_check);
    vtimerSetPeriod(drawing_check, seconds, 0);
    vtimerStart(drawing_check);
}

void drawing_listener(int flag, void *data) {
    if (!drawn || drawing_finished)
        return;
    if (!dest_is_valid(drawn) || (flag == CHANGE_WINDOW_CLOSING && data == drawn->algorithm)) {
        be_drawing_done(drawn);
        drawn = nullptr;
        return;
    }
    if (flag == CHANGE_PROCESSING_START && data == drawn->canvas)
        drawing_started = true;
    if (flag != CHANGE_PROCESSING_DONE || data != drawn->canvas)
        return;
    if (drawing_started) {
        // The script goes on once the window has painted the picture: from the loop, after the
        // redraw the end of the drawing asked for.
        drawing_finished = true;
        check_drawing_after(0);
    } else {
        // The end of a drawing that began before GO (GO's own may still be about to start).
        check_drawing_after(1);
    }
}

// A window whose picture was already up to date starts no drawing when it is refreshed: when none
// has begun a second after the refresh (or after the end of one that began before it), there is
// nothing to wait for.
void drawing_check_cb(vtimer *) {
    if (!drawn)
        return;
    if (drawing_finished && dest_is_valid(drawn)) {
        vwindowFlushRequests();
        // A change of the window's size that came meanwhile starts its drawing again: its end
        // ends the wait.
        if (drawn->canvas->busy) {
            drawing_finished = false;
            return;
        }
    }
    if (drawing_finished || !dest_is_valid(drawn) || (!drawing_started && !drawn->canvas->busy)) {
        be_drawing_done(drawn);
        drawn = nullptr;
    }
}

// OPEN name WINDOW: the program's window or dialog of that name; DEFAULTS, PROCESS INFO and
// DATASET INFO open nothing.
void open_named_window(int which) {
    switch (which) {
    case 0:
        main_window_show();
        break;
    case 1:
        edit_alg_cb(nullptr);
        break;
    case 2:
        transform_open_cb();
        break;
    case 3:
        filter_open_cb();
        break;
    case 4:
        formula_open_cb();
        break;
    case 5:
        sunangle_open_cb(nullptr);
        break;
    case 6:
        pagesize_open(current_dest, 1);
        break;
    case 7:
        annot_open(current_dest, -1, -1, 1);
        break;
    case 9:
        preferences_cb(nullptr);
        break;
    case 10:
        geoposition_cb(nullptr);
        break;
    case 13:
        scatter_cb(nullptr);
        break;
    case 14:
        extract_traverse_cb(nullptr);
        break;
    case 15: {
        // The 3-D view program of the installation, by its bare name in KSMBIN, not waited
        // for; a failure to start is not reported.
        char error[256] = "", *path = nullptr;
        if (KSM_find_menu_program("ksm_3d", &path, error, sizeof error) == 0 && path) {
            char *argv[] = {path, nullptr};
            ksm_pid pid = -1;
            ksm_forkexecvp(&pid, nullptr, nullptr, nullptr, error, sizeof error, argv);
            free(path);
        }
        break;
    }
    case 16:
        batch_job_cb(nullptr);
        break;
    case 17:
        profile_cb(nullptr);
        break;
    case 18:
        position_cb(nullptr);
        break;
    default:
        break;
    }
}

bool has_active_layer(const Algorithm *a) {
    for (const Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        for (const Stream *l = s->streams; l; l = l->next)
            if (!l->TurnedOff)
                return true;
    return false;
}

struct Request {
    int code;
    long first;
    long second;
};

long dispatch(long packed, long) {
    const auto *r = reinterpret_cast<const Request *>(packed);
    const int code = r->code;
    const long first = r->first, second = r->second;
    switch (code) {
    case 1: {
        const auto *rect = reinterpret_cast<const int16_t *>(first);
        if (rect)
            open_image_window_at(nullptr, rect[0], rect[1], rect[2], rect[3]);
        else
            open_image_window(nullptr);
        return reinterpret_cast<long>(current_dest);
    }
    case 2:
        return make_current(valid(first));
    case 3: {
        DestStruct *from = valid(first);
        if (!from || !from->algorithm)
            return 0;
        Algorithm *copy = nullptr;
        if (cp_algorithm(&copy, from->algorithm) != 0 || !copy)
            return 0;
        open_image_window(nullptr);
        if (!current_dest || current_dest == from) {
            ef_algorithm(copy);
            return 0;
        }
        show_algorithm(current_dest, copy);
        return reinterpret_cast<long>(current_dest);
    }
    case 4:
    case 5: {
        DeviceStruct *dev = device_of_current();
        DestStruct *d = dev ? dev->first_dest : nullptr;
        if (code == 5)
            while (d && d->next)
                d = d->next;
        return make_current(d);
    }
    case 6:
    case 7: {
        if (!current_dest)
            return 0;
        DestStruct *d = valid(first);
        if (!d)
            return 0;
        DestStruct *step = code == 6 ? d->next : d->previous;
        return make_current(step ? step : d);
    }
    case 8: {
        DestStruct *d = valid(first);
        Algorithm *copy = nullptr;
        if (!d || !d->algorithm || cp_algorithm(&copy, d->algorithm) != 0)
            return 0;
        return reinterpret_cast<long>(copy);
    }
    case 9:
        return show_algorithm(valid(first), reinterpret_cast<Algorithm *>(second));
    case 10: {
        DestStruct *d = valid(first);
        if (!d || !d->algorithm || !d->canvas)
            return 0;
        if (!has_active_layer(d->algorithm))
            return 2;
        notify_register(CHANGE_PROCESSING_START | CHANGE_PROCESSING_DONE | CHANGE_WINDOW_CLOSING,
                        &drawing_listener);
        drawn = d;
        drawing_started = drawing_finished = false;
        be_drawing_mark(d);
        canvas_refresh(d->canvas);
        check_drawing_after(1);
        return 1;
    }
    case 33: {
        // GO BACKGROUND: the window starts drawing; nobody waits for it.
        DestStruct *d = valid(first);
        if (!d || !d->canvas)
            return 0;
        canvas_refresh(d->canvas);
        return 1;
    }
    case 14:
        open_named_window(static_cast<int>(first));
        return 0;
    case 15:
        if (DestStruct *d = valid(second))
            zoom_command_on(static_cast<int>(first), d);
        return 0;
    case 24: // a geolink mode: its zoom command on the given window
        if (DestStruct *d = valid(second))
            zoom_command_on(static_cast<int>(first), d);
        return 0;
    case 34: {
        // EDIT LINK: the chooser of the current window's current layer when it is a dynamic link.
        DestStruct *d = valid(reinterpret_cast<long>(current_dest));
        const Stream *l = d && d->algorithm ? d->algorithm->current_layer : nullptr;
        if (!l || l->Type != Stream_DynamicLink)
            return 0;
        dataset_load_cb(nullptr);
        return 1;
    }
    case 29:
        set_pointer_mode_all(static_cast<int>(first));
        return 0;
    case 11:
        if (DestStruct *d = valid(first))
            dest_close(d);
        return 0;
    case 40: {
        // A dataset header names the algorithm it holds; anything else is an algorithm file.
        const char *path = reinterpret_cast<const char *>(second);
        const char *dot = strrchr(path, '.');
        const bool header = dot && strcasecmp(dot, ".kss") == 0;
        return load_algorithm_file(reinterpret_cast<Algorithm **>(first), path, header);
    }
    case 12:
        return be_remove_directory(reinterpret_cast<const char *>(first)).empty() ? 0 : 1;
    case 13:
        return be_remove_file(reinterpret_cast<const char *>(first)).empty() ? 0 : 1;
    case 63: // the hardcopy device's information, left in BE_HARDCOPY_INFO
        be_hardcopy_request();
        return 1;
    default:
        return 0;
    }
}

long request(int code, long first, long second) {
    Request r{code, first, second};
    return call_on_main_thread2(nullptr, reinterpret_cast<long>(&r), 0, &dispatch);
}

// DELETE of a name: the files are removed on the GUI thread, the parser thread waiting.
std::string remove_on_gui(const char *path) {
    const bool directory = isdirectory(path);
    if (request(directory ? 12 : 13, reinterpret_cast<long>(path), 0) == 0)
        return "";
    return directory ? "Could not remove directory" : "Could not remove file";
}

int load_layer(Algorithm *algorithm, Stream *layer, const char *dataset) {
    char *name = strsave(dataset ? dataset : "");
    // A new algorithm still holds the default coordinate space: its first dataset gives it the
    // dataset's space and extents (as File > Open does), rather than being refused as another
    // coordinate system.
    const int adopt = algorithm && algorithm->allocated ? 1 : 0;
    const int rc = g_load_data_source_into_layer(algorithm, layer, name,
                                                 {.this_layer_only = true,
                                                  .adopt_registration = adopt != 0,
                                                  .reuse_loaded_headers = true,
                                                  .reproject = pref_reproject_on_fly()});
    free(name);
    return rc;
}

const char *window_title(void *window) {
    auto *d = static_cast<DestStruct *>(window);
    return d && dest_is_valid(d) ? d->title : nullptr;
}

// LOAD ALGORITHM reads the file as File > Open does, on the GUI thread.
int load_algorithm_on_gui(Algorithm **slot, const char *path) {
    return static_cast<int>(
        request(40, reinterpret_cast<long>(slot), reinterpret_cast<long>(path)));
}

} // namespace

void batch_requests_init() {
    be_load_algorithm_hook = &load_algorithm_on_gui;
    be_gui_request = &request;
    be_load_layer_hook = &load_layer;
    be_system_entries().remove = &remove_on_gui;
    be_setup_output_hook = &alg_setup_for_output_default;
    be_window_title_hook = &window_title;
}
