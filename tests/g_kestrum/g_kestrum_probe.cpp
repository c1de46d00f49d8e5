// g_kestrum_probe [program words] < steps
//
// Starts the main program's shell as g_kestrum does, offscreen and without the splash window and
// the tip of the day, then runs one step per line of its standard input:
//   cb <callback> [data]     runs a callback of the callback table (data: a callback-data name)
//   item <menu> <label>      chooses the entry of a menu of the menu bar ("file_menu" ...)
//   menu <name>              lists the entries of a menu of the menu bar
//   open <path>              opens the file into the current window as File > Open does
//   window-at x y w h        opens an image window at a place and size
//   idle                     runs the event loop until every window has finished drawing
//   toolbar <title> on|off   switches a toolbar as its toggle does, then prints the main size
//   dump <ppm>               writes the current window's canvas as a binary PPM image
//   state                    prints the windows, the current one and the queued batch scripts
//   listen <flags>           registers a listener that prints "heard: 0x<flag>[ null]"
//   exit                     the orderly exit
// Notices are printed as "notice: <text>", announcements as "notify: 0x<flag> refresh|no-refresh".
#include "callbacks.h"
#include "canvas.h"
#include "later.h"
#include "loadalg.h"
#include "menus.h"
#include "notify.h"
#include "records.h"
#include "startup.h"

#include "glue_internal.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "ksmde/roam.h"
#include "ksmguig/ksmguig.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string escaped(const char *text) {
    std::string s;
    for (const char *p = text; *p; ++p)
        s += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    return s;
}

void log_notice(const char *text) {
    printf("notice: %s\n", escaped(text).c_str());
    fflush(stdout);
}

void log_notify(int flag, bool refresh) {
    printf("notify: 0x%x %s\n", flag, refresh ? "refresh" : "no-refresh");
    fflush(stdout);
}

void heard(int flag, void *data) {
    printf("heard: 0x%x%s\n", flag, data ? "" : " null");
    fflush(stdout);
}

bool window_busy(DestStruct *w) {
    CanvasStruct *c = w->canvas;
    if (!c || !c->roam_view)
        return false;
    KSMroam_info *r = c->roam_view;
    KSMroam_lock(r);
    const bool work = r->queues[0].count + r->queues[1].count + r->queues[2].count +
                          r->finished.count + r->dropped.count >
                      0;
    KSMroam_unlock(r);
    return work || r->raster_busy || c->busy != 0;
}

bool all_idle() {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (window_busy(w))
                return false;
    return true;
}

void idle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int quiet = 0;
    while (quiet < 5 && std::chrono::steady_clock::now() < end) {
        veventProcessFor(50);
        quiet = all_idle() ? quiet + 1 : 0;
    }
    veventProcessFor(100);
}

vmenuItem *find_entry(vmenu *m, const std::string &label) {
    for (vmenuItem *i : m ? m->items : std::vector<vmenuItem *>{}) {
        if (i->title == label)
            return i;
        if (i->submenu)
            if (vmenuItem *found = find_entry(i->submenu, label))
                return found;
    }
    return nullptr;
}

bool dump(const char *path) {
    CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
    if (!c || c->width <= 0 || c->height <= 0)
        return false;
    std::vector<unsigned> pixels(static_cast<size_t>(c->width) * c->height);
    if (!canvas_read_pixels(c, pixels.data()))
        return false;
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    fprintf(f, "P6\n%d %d\n255\n", c->width, c->height);
    for (unsigned p : pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                      static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        fwrite(rgb, 1, 3, f);
    }
    return fclose(f) == 0;
}

void state() {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next) {
            const char *shown =
                w->canvas && w->canvas->window ? vwindowGetTitle(w->canvas->window) : w->title;
            printf("window %d: %s\n", w->number, shown ? shown : "");
            if (w->canvas)
                printf("size %d: %d %d\n", w->number, w->canvas->width, w->canvas->height);
            if (const Algorithm *a = w->algorithm)
                printf("corners %d: %.17g %.17g %.17g %.17g\n", w->number, a->TopLeftCorner.x,
                       a->TopLeftCorner.y, a->BottomRightCorner.x, a->BottomRightCorner.y);
            if (const Algorithm *a = w->algorithm)
                for (Surface *s = a->surfaces; s; s = s->next)
                    for (Stream *l = s->streams; l; l = l->next)
                        printf("layer %d: %s off=%d\n", w->number, l->Dataset ? l->Dataset : "",
                               l->TurnedOff);
        }
    printf("current: %d\n", current_dest ? current_dest->number : 0);
    for (int i = 0; i < be_queued_count(); i++)
        printf("batch: %s\n", be_queued_at(i));
    if (vmenu *m = menus_find("windows_menu"))
        for (vmenuItem *i : m->items)
            if (!i->separator && vobjectGetData(i) && i->title.find(" : ") != std::string::npos)
                printf("window menu: %s\n", i->title.c_str());
    printf("next window: %d\n", dest_next_number());
    fflush(stdout);
}

void run_steps() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string step;
        words >> step;
        if (step.empty() || step[0] == '#')
            continue;
        printf("step: %s\n", line.c_str());
        fflush(stdout);
        if (step == "cb") {
            std::string name, data;
            words >> name >> data;
            menu_action action = callback_lookup(name.c_str());
            void *value = nullptr;
            if (!data.empty())
                callback_data_lookup(data.c_str(), &value);
            if (!action) {
                printf("no callback %s\n", name.c_str());
                continue;
            }
            vmenuItem *item = vmenuItemCreate(name.c_str());
            vobjectSetData(item, value);
            action(item);
            vobjectDestroy(item);
        } else if (step == "item") {
            std::string menu, label;
            words >> menu;
            std::getline(words >> std::ws, label);
            vmenuItem *entry = find_entry(menus_find(menu.c_str()), label);
            if (!entry)
                printf("no entry %s in %s\n", label.c_str(), menu.c_str());
            else
                menu_run_item(entry);
        } else if (step == "menu") {
            std::string menu;
            words >> menu;
            if (vmenu *m = menus_find(menu.c_str()))
                for (vmenuItem *i : m->items)
                    printf("entry: %s\n", i->separator ? "-" : i->title.c_str());
        } else if (step == "open") {
            std::string path;
            words >> path;
            char *abs = nullptr;
            KSM_build_abs_fspec(&abs, nullptr, path.c_str());
            load_file_into_window(nullptr, abs ? abs : path.c_str(), 1, 0);
            free(abs);
        } else if (step == "window-at") {
            int x = 0, y = 0, w = 0, h = 0;
            words >> x >> y >> w >> h;
            open_image_window_at(nullptr, x, y, w, h);
        } else if (step == "idle") {
            idle();
        } else if (step == "toolbar") {
            std::string title, on;
            words >> std::quoted(title) >> on;
            vmenu *m = menus_find("toolbar_menu");
            vmenuItem *entry = find_entry(m, title);
            if (entry && (entry->on != (on == "on")))
                vmenuChoose(m, entry);
            veventProcessFor(200);
            const vrect *r = vwindowGetRect(main_window);
            printf("main size: %d %d\n", r->w, r->h);
        } else if (step == "dump") {
            std::string path;
            words >> path;
            printf("dump: %s\n", dump(path.c_str()) ? "written" : "failed");
        } else if (step == "state") {
            state();
        } else if (step == "listen") {
            std::string flags;
            words >> flags;
            notify_register(static_cast<int>(strtol(flags.c_str(), nullptr, 0)), &heard);
        } else if (step == "exit") {
            app_exit();
        } else
            printf("unknown step %s\n", step.c_str());
        fflush(stdout);
    }
    exit(0);
}

} // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen",
           0);
    ksmguig::set_notice_observer(&log_notice);
    notify_set_observer(&log_notify);
    ShellOptions options;
    options.probe = true;
    options.after_startup = &run_steps;
    return shell_main(argc, argv, options);
}
