// g_kestrum_probe [program words] < steps
//
// Starts the main program's shell as g_kestrum does, offscreen and without the splash window and
// the tip of the day, then runs one step per line of its standard input:
//   cb <callback> [data]     runs a callback of the callback table (data: a callback-data name)
//   item <menu> <label>      chooses the entry of a menu of the menu bar ("file_menu" ...)
//   menu-data <menu> <label> prints what an entry of a menu of the menu bar holds as its data:
//                            "menu-data: none", a callback-data name of a view mode or "other"
//   menu <name>              lists the entries of a menu of the menu bar ("[pinnable]" after a
//                            sub-menu that tears off)
//   open <path>              opens the file into the current window as File > Open does
//   window-at x y w h        opens an image window at a place and size
//   idle                     runs the event loop until every window has finished drawing
//   settled                  idle, then prints "settled: 1" when every window has come to rest
//                            ("settled: 0" when one is still busy after two minutes)
//   toolbar <title> on|off   switches a toolbar as its toggle does, then prints the main size
//   dump <ppm>               writes the current window's canvas as a binary PPM image
//   clipboard-dump <ppm>     writes the clipboard's image as a binary PPM image
//   state                    prints the windows, the current one and the spooled batch jobs
//                            ("job <n> <file> Running|Spooled")
//   batch <words>            runs a batch script as -b does (the script name and its arguments
//                            in one text split at blanks; a word holding blanks in double quotes,
//                            as the program's own scripts are started with ready words) and waits
//                            for it: prints "batch: job <n> status <s> message <text>" (line
//                            feeds written as \n)
//   batch-queue <words>      the same without waiting: prints "queued: job <n> <script>" at once
//                            and the "batch:" line when the job completes
//   batch-b <words>          queues the script as -b does, with -b's completion: a status other
//                            than 0 ends the program with that status
//   batch-running            waits until a job runs
//   batch-wait               waits until the spool is empty
//   batch-cancel <job>|running|last
//                            cancels a job, the running one or the last one spooled
//   jobs                     prints the spooled jobs as "state" does
//   status-watch <seconds>   opens the batch status window over a child "sleep <seconds>"
//                            that its stop button ends; prints "status-child: <pid>"
//   status-text              prints "status: <title>" and the window's text (line feeds as \n)
//   ask-set <n> <text>       waits until a script's ask dialog shows, then types the text into
//                            its n-th item ("on"/"off" for a toggle); prints "ask: <count> items"
//                            (or of the page of a wizard that waits; prints "ask: wizard item
//                            <n> set|missing")
//   ask-ok, ask-cancel       waits for the ask dialog and presses its OK or Cancel
//   ask-chooser <n>          waits for the ask dialog, then prints the file chooser type of its
//                            n-th item ("ask-chooser: <n> <type>", -1 for none)
//   ask-choose <n> <path>    waits for the ask dialog, then chooses the path in its n-th item as
//                            its chooser would (a band list for a band chooser)
//   ask-entries <n>          waits for the ask dialog, then prints what its n-th item shows:
//                            "ask-entries: <n> <selected> <title>:<entry>|<entry>..." for menus
//                            and toggle groups, else its text
//   wizard-layout            waits until a script waits for its wizard's page, then prints one
//                            line per container: "container <name> <x> <y> <w> <h>"
//   wizard-press <label>     the same wait, then presses the page's action button of that label
//   click-window centre|text <title>
//                            the left button clicked in the open window of that title: at its
//                            centre, over whatever widget lies there, or over its first text
//                            field ("click-window: clicked|no window")
//   output-text              prints "output: <characters> <last line>" of the output window
//   job-control              prints whether "Batch Engine Job Control" is open ("job-control:
//                            open|closed <title>") and its rows ("job-row: <cells>[ selected]")
//   listen <flags>           registers a listener that prints "heard: 0x<flag>[ null]"
//   announce <flag> [no-refresh]
//                            announces a change with no data (with the refresh of the current
//                            window unless no-refresh)
//   zoom <code>              runs a zoom command on the current window
//   key <key>                a key pressed in the current canvas (a character, Left, Right, Up,
//                            Down, Escape, F8)
//   pointer-at <kind> x y    a pointer event of the current window at a world position (kind:
//                            press, release, drag)
//   profile                  prints the Cell Profile's values and neighbours rows
//   plot                     prints the profile plot's range and the points of each slot and
//                            reference spectrum ("b<band>=<value>@<x>,<y>")
//   pointer <kind> x y [button] [modifiers]
//                            a button pressed, released or dragged at canvas pixel x, y (from
//                            the top-left; button 0 left, 2 right; modifiers as the kit's)
//   pref-set "<key>" <text>  writes a text into the preference store
//   pref-get "<key>"         prints the stored text ("pref: <key> = <text>", "(none)" if none)
//   prefs                    prints the held preferences
//   prefs-load               loads the preferences from the store again
//   field <item> <text>      types a text into a field of an open dialog and enters it
//   press <item>             presses a button or toggle of an open dialog
//   option <item> <index>    sets an option menu of an open dialog to an entry
//   text <dialog> <item>     prints "text: <item> = <text>" of a dialog's text item
//   canvas-issue <n>         issues command selector n to the current window's canvas
//   chooser-ok <path>        types the name into the open file chooser and presses its OK
//   chooser-ok-only <path>   the same with its "OK this layer only"
//   chooser-name             prints "chooser-name: <the open chooser's name field>" and closes it
//   traverse-line x1 y1 x2 y2
//                            selects a line in the current window's annotation (world positions)
//   bands <list>             the band chooser's answer for the traverse
//   saveas-dataset <path>    Save As Dataset of the current window in the system's own format,
//                            as the Save As chooser starts it
//   look dark                Fusion with a dark palette from here on
//   rwl-start <n>            starts a read/write link on the current window's n-th layer
//   rwl-wait <seconds>       processes events until the current window's link stops
//   getenv <name>            prints "env: <name> <value>" (or "unset")
//   font-table [names]       the font table's rows ("font: name|kit font name|file"), then the
//                            kit font name of each name given ("font kit: name kit")
//   zombies                  the count of ended children never waited for
//   history                  prints the File menu's history block ("history: <title>[ (off)]")
//   dsdir select <row>|add|edit|delete|up|down|dclick <row>
//                            selects a row of the Preferences dialog's search-path list, presses
//                            one of its buttons or double-clicks a row, then prints the rows
//   sun <azimuth> <elevation>
//                            sets the Sun Angle dialog's spinners as the user would
//   sun-at <u> <v>           drags the sun marker to a point of the disc's unit square and
//                            drops it; prints the point, the view's size and the stored angles
//   snapshot <dialog> <png> [w h]   ("main": the main window, "image": the current image window;
//                            a file name holding blanks in double quotes)
//                            saves a picture of an open dialog of the program (resized first
//                            when a size is given)
//   diagram [scrolling|press <n>|retype <type>|color <r> <g> <b>]
//                            shows the current window's layers as a process diagram in a test
//                            dialog holding "diagram_container" and prints its items ("diagram:
//                            y <centre> x <left> kind <kind>", top to bottom, left to right);
//                            scrolling (first): the container is a scrolling area of 200 x 60,
//                            and the step also prints its content's size, how many items lie
//                            outside it and the area's own size ("diagram content: <w> <h>
//                            outside <n> of <items> area <w> <h>");
//                            press: presses the n-th button (from 0, in that order); retype:
//                            changes the current transform's type and announces 0x20000;
//                            color: chooses a colour in the open colour chooser, then prints
//                            the current layer's colour
//   d3 press|release|drag <button> [modifiers] [x y]
//                            a button of the current window's 3-D child window (0 left, 2
//                            right); the first d3 step makes the window a Perspective3D view of
//                            the 3-D library; prints the button state, the cursor and the view's
//                            settings
//   d3 mode <view mode>|switch <view mode>|stereo|stereo-capable|flythrough|fog|resurface|
//      idle|poll|fit
//                            the view mode of the window and its canvas; the view menus' switch
//                            of the view mode (prints "switch: window <w> <h> at <x> <y>"); the
//                            stereo switch (prints its result and the error text); a view that
//                            can show stereo; the fly-through switch; the fog; resurfacing; the
//                            view's processing and refinement run to their end, for at most 30 s
//                            (prints "d3-idle: busy <window busy> refining <view busy>"); the
//                            window's poll timer; the size the window's algorithm is processed
//                            at ("d3-fit: canvas <w> <h> output <w> <h> grid <w> <h>")
//   d3-progress open <label>|update <percent> <second> <third>|close|show
//                            the current window's progress dialog of 3-D processing: opened
//                            with the label, updated, closed; each then prints "d3-progress:
//                            none" or its state ("d3-progress: open|closed title <title> label
//                            <label> stop shown|hidden close shown|hidden draws <n> centred
//                            yes|no", draws counting the gauge's drawings, centred on the window)
//   d3set [show]             binds the 3-D settings to a test dialog "d3_settings_dialog" with
//                            the algorithm window's item names (the first time), then prints its
//                            items ("d3set: <item> shown|hidden on|off [<text>] [min max value]")
//                            and the current surface's fields
//   scatter-open <dataset>   opens a scattergram (Algorithms > Scattergram) when none is open and
//                            takes the dataset as its input, as its chooser does
//   scatter-size <w> <h>     resizes the current scattergram window so that its drawing area
//                            is w x h pixels
//   scatter-box x1 y1 x2 y2  a drag over the current scattergram's drawing area (pixels, y
//                            upwards from its bottom), as the pointer draws a region
//   scatter-cmd <item>       presses an item of the scattergram's setup dialog (display_button,
//                            clone_button, limits_to_actual, delete_obj ...)
//   scatter-colour <r> <g> <b>
//                            chooses the region colour in the setup dialog's colour chooser
//   scatter-lut <name>       chooses a look-up table (or "SOLID COLOR") in the setup dialog
//   scatter-save <path> [yes|no]
//                            saves the current scattergram as its save chooser does; the
//                            overwrite question is printed ("question: <text>") and answered
//                            (yes by default)
//   scatter-current <n>      makes the n-th scattergram window (from 0) current, as a press in it
//   scatter-close <n>        closes the n-th scattergram window (from 0)
//   scatter                  prints every scattergram's input, limits, counts, regions, classes
//                            and statistics objects, and the current window's region layers
//   annot-region <name> [colour r g b] x y x y x y ...
//                            adds a polygon of that name (and colour; 0 160 0 by default) in the
//                            current window's coordinates to its annotation selection and
//                            announces the annotation change; without points the selection is
//                            emptied
//   hold-writes              from here on a write of a file the library replaces, made by a
//                            thread other than the GUI thread, never returns
//   held-write               waits up to 20 seconds for such a write ("held-write: held|none")
//   wait-file <path>         waits up to 20 seconds for a file to exist
//   answer yes|no|cancel     answers the visible question
//   exit                     the orderly exit
//   alg-...                  the algorithm window's steps (probe_alg.h)
//   tr...                    the layer editors' steps (probe_editors.h)
//   annot-...                the annotation editor's steps (probe_annot.h, and for the style
//                            and extents dialogs probe_annot_styles.h)
//   tab, geo-...             the geocoding wizard's steps (probe_geocode.h)
//   grid-...                 the gridding wizard's steps (probe_grid.h)
//   page-...                 the page set-up dialog's steps (probe_page.h)
//   textdlg-..., savedlg-... the text style and save-as windows' steps (probe_textdlg.h)
//   size-...                 the layout of annotation objects (probe_size.h)
//   objset-...               the annotation object-set services' steps (probe_objset.h)
// Notices are printed as "notice: <text>", announcements as "notify: 0x<flag> refresh|no-refresh".
// PROBE_EMPTY_ENTRY=FeatureLinks::annot_open, CanvasService::zoom_command or WindowCommands
// empties that entry of the floors' tables (or takes the callback table's lookup away) before
// the start-up.
#include "../support/notice_icons.h"
#include "alg_properties.h"
#include "alg_window.h"
#include "annot_align.h"
#include "annot_attrib.h"
#include "annot_font.h"
#include "annot_info_dialog.h"
#include "annot_map_item.h"
#include "annot_new_dialog.h"
#include "annot_open_dialog.h"
#include "annot_select.h"
#include "annot_state.h"
#include "be_exec.h"
#include "be_gui.h"
#include "be_spool.h"
#include "callbacks.h"
#include "camera_wizard.h"
#include "canvas.h"
#include "canvas_position.h"
#include "canvas_service.h"
#include "cell_profile.h"
#include "current_window.h"
#include "diagram.h"
#include "diagram_arrow.h"
#include "dig_config.h"
#include "dig_session.h"
#include "feature_links.h"
#include "filter.h"
#include "formula.h"
#include "gcp.h"
#include "geocode_rectify.h"
#include "geocodetool.h"
#include "geoposition.h"
#include "kestrum/platform/process.h"
#include "ksm3d/ksm3d.h"
#include "ksm3d_dialogs.h"
#include "ksm3d_settings.h"
#include "ksmguig/progress.h"
#include "later.h"
#include "loadalg.h"
#include "menus.h"
#include "notify.h"
#include "polsig_view.h"
#include "polsig_window.h"
#include "pos_window.h"
#include "preferences.h"
#include "preferences_apply.h"
#include "preferences_dialog.h"
#include "probe_alg.h"
#include "probe_annot.h"
#include "probe_annot_styles.h"
#include "probe_editors.h"
#include "probe_geocode.h"
#include "probe_grid.h"
#include "probe_map.h"
#include "probe_objset.h"
#include "probe_page.h"
#include "probe_size.h"
#include "probe_textdlg.h"
#include "radar_frame.h"
#include "records.h"
#include "rwl_link.h"
#include "save.h"
#include "save_job.h"
#include "scatter.h"
#include "scatter_internal.h"
#include "startup.h"
#include "sunangle.h"
#include "transform.h"
#include "traverse.h"
#include "window_commands.h"
#include "zoom.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"
#include "ksmde/roam.h"
#include "ksmguig/chsr.h"
#include "ksmguig/colors.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/prefs.h"
#include "notices_internal.h"
#include "saveas_internal.h"

#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace rovuzu {
void run_ready(bool budget);
}

// The toolkit's Qt widget of an object (kept out of the toolkit's public headers).
QWidget *rovuzu_widget_of(vobject *obj);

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

// The scattergram's overwrite question, printed and answered with scatter_answer.
int scatter_answer = 1;
void scatter_question(vwindow *, const char *text, void (*answer)(int, void *), void *data) {
    printf("question: %s\n", escaped(text).c_str());
    fflush(stdout);
    answer(scatter_answer, data);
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
    // A histogram pass still due or not yet taken by the poll announces a change later.
    const bool histograms = r->hist_wanted || r->hist_deadline != 0 || r->hist_ready != nullptr;
    KSMroam_unlock(r);
    return work || histograms || r->raster_busy || c->busy != 0;
}

bool all_idle() {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (window_busy(w))
                return false;
    return true;
}

// Runs the event loop until no client event is pending (a drawing's row events included).
// Runs the event loop and the client events until the signature plot's drawing has ended (its
// serial stays put). The steps run inside a client event, so its loop runs no posted event.
void drain_client_events() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int quiet = 0;
    long last = -1;
    while (quiet < 5 && std::chrono::steady_clock::now() < end) {
        veventFlushProcessing();
        veventProcessFor(10);
        const polsig_record *r = polsig_current();
        const long serial = r ? r->serial : 0;
        quiet = serial == last ? quiet + 1 : 0;
        last = serial;
    }
}

// The redraw a window's display engine posted once its tile transforms had taken long (a slow
// machine): the steps run inside a client event, so the loop runs no posted event, and the
// engine would wait for it for ever. Run here as the program's loop would run it.
void run_posted_redraws() {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (w->canvas && w->canvas->roam_view && w->canvas->roam_view->redraw_posted)
                KSMroam_redraw_posted(w->canvas->roam_view);
}

// Until every window has drawn all it has to.
void idle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int quiet = 0;
    while (quiet < 5 && std::chrono::steady_clock::now() < end) {
        run_posted_redraws();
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

void print_jobs();

// A write of a file the library replaces, from a thread other than the GUI thread, that never
// returns: a statement of a batch job caught in the middle of writing its file.
std::atomic<bool> write_held{false};
[[noreturn]] void hold_forever() {
    write_held = true;
    for (;;)
        pause();
}
ssize_t held_write(int fd, const void *data, size_t size) {
    if (!ksm_thread_ismain())
        hold_forever();
    return kestrum::sys::default_calls().write(fd, data, size);
}
ssize_t held_pwrite(int fd, const void *data, size_t size, off_t offset) {
    if (!ksm_thread_ismain())
        hold_forever();
    return kestrum::sys::default_calls().pwrite(fd, data, size, offset);
}

void state() {
    for (DeviceStruct *d = device_list; d; d = d->next)
        printf("device %s: 3-D configuration %s, OpenGL supported %d\n",
               d->name[0] ? d->name : "primary", d->config_3d ? "probed" : "none",
               d->config_3d ? KSM3d_supports_ogl(d->config_3d) : 0);
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next) {
            const char *shown =
                w->canvas && w->canvas->window ? vwindowGetTitle(w->canvas->window) : w->title;
            printf("window %d: %s\n", w->number, shown ? shown : "");
            if (w->canvas)
                printf("size %d: %d %d\n", w->number, w->canvas->width, w->canvas->height);
            if (w->canvas && canvas_get_geolink_mode(w->canvas) > 1)
                printf("geolink %d: %d\n", w->number, canvas_get_geolink_mode(w->canvas));
            if (w->annotation)
                printf("annotating %d\n", w->number);
            if (const Algorithm *a = w->algorithm)
                printf("corners %d: %.17g %.17g %.17g %.17g\n", w->number, a->TopLeftCorner.x,
                       a->TopLeftCorner.y, a->BottomRightCorner.x, a->BottomRightCorner.y);
            if (const auto *job = static_cast<const SaveAsStruct *>(w->save_job))
                printf("save job %d: running=%d %d x %d of type %d to %s\n", w->number,
                       job->running.load(), job->info.width, job->info.height, job->info.cell_type,
                       job->info.output_file ? job->info.output_file : "(none)");
            if (const Algorithm *a = w->algorithm)
                for (Surface *s = a->surfaces; s; s = s->next)
                    for (Stream *l = s->streams; l; l = l->next)
                        printf("layer %d: %s off=%d\n", w->number, l->Dataset ? l->Dataset : "",
                               l->TurnedOff);
        }
    printf("current: %d\n", current_dest ? current_dest->number : 0);
    print_jobs();
    if (vmenu *m = menus_find("windows_menu"))
        for (vmenuItem *i : m->items)
            if (!i->separator && vobjectGetData(i) && i->title.find(" : ") != std::string::npos)
                printf("window menu: %s\n", i->title.c_str());
    printf("next window: %d\n", dest_next_number());
    if (const g_chsr_info *chooser = g_chsr_get_info())
        printf("chooser: %s = %s\n", chooser->title ? chooser->title : "",
               chooser->file_name ? chooser->file_name : "");
    fflush(stdout);
}

int key_code(const std::string &name) {
    if (name == "Left")
        return vkeyLEFT;
    if (name == "Right")
        return vkeyRIGHT;
    if (name == "Up")
        return vkeyUP;
    if (name == "Down")
        return vkeyDOWN;
    if (name == "Escape")
        return vkeyESCAPE;
    if (name == "F8")
        return vkeyF1 + 7;
    return name.empty() ? 0 : static_cast<unsigned char>(name[0]);
}

// Sends a kit event to the current window's canvas as the window system would.
void canvas_event(int slot, vevent &ev) {
    CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
    if (!c || !c->item) {
        printf("no canvas\n");
        return;
    }
    ev.target = c->item;
    if (auto method = vobjectMethod<vobjectEventMethod>(c->item, slot))
        method(c->item, &ev);
}

void pointer_step(std::istringstream &words) {
    std::string kind;
    int x = 0, y = 0, button = 0, modifiers = 0;
    words >> kind >> x >> y;
    words >> button >> modifiers;
    CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
    vevent ev;
    ev.x = static_cast<short>(x);
    ev.y = static_cast<short>(c ? c->height - 1 - y : y);
    ev.button = button + 1;
    ev.modifiers = modifiers;
    ev.type = kind == "press"     ? veventBUTTON_DOWN
              : kind == "release" ? veventBUTTON_UP
                                  : veventMOTION;
    if (kind == "press")
        canvas_event(vobjectBUTTON_DOWN, ev);
    else if (kind == "release")
        canvas_event(vobjectBUTTON_UP, ev);
    else if (kind == "drag")
        canvas_event(vobjectMOTION, ev);
}

extern vdialog *diagram_window;
extern vdialog *d3_settings_window;

// The main program's dialogs by name, when they were opened.
vdialog *shell_dialog(const std::string &name) {
    if (vdialog *page = page_probe_dialog(name))
        return page;
    if (vdialog *d = textdlg_probe_dialog(name))
        return d;
    if (name == "diagram_window")
        return diagram_window;
    if (name == "d3_settings_dialog")
        return d3_settings_window;
    if (name == "main")
        return app_main_window();
    if (name == "image") // the current image window
        return current_dest && current_dest->canvas ? current_dest->canvas->window : nullptr;
    if (name == "overlays_dialog")
        return alg_window_dialog();
    if (name == "surface_properties_dialog")
        return alg_properties_dialog();
    if (name == "scatter_image")
        return p_current_si ? p_current_si->p_dialog : nullptr;
    if (name == "scatter_setup")
        return scatter_setup_dialog();
    if (name == "annot_align_dialog")
        return annot_align_dialog();
    if (name == "annot_dialog")
        return annot_palette_dialog();
    if (name == "annot_info_dialog")
        return annot_info_dialog();
    if (vdialog *d = annot_styles_probe_dialog(name))
        return d;
    if (name == "annot_open_dialog")
        return annot_open_dialog();
    if (name == "annot_new_dialog")
        return annot_new_dialog();
    if (name == "annot_attrib_dialog")
        return annot_attrib_state().dialog;
    if (name == "geoposition_dialog")
        return geoposition_dialog();
    if (name == "geocode_output_extents")
        return geocode_extents_dialog();
    if (name == "geocode_output_cspace")
        return geocode_cspace_dialog();
    if (name == "camera_wizard")
        return camera_wizard_dialog();
    if (name == "digconfig_dialog")
        return dig_config_dialog();
    if (name == "digsession_setup_dialog")
        return dig_session_dialog();
    if (name == "geocode_dialog")
        return geocode_get_notebook() ? geocode_get_dialog() : nullptr;
    if (name == "traverse_dialog")
        return traverse_dialog();
    if (name == "trav_save_dialog")
        return traverse_save_dialog();
    if (name == "pos_dialog")
        return position_dialog();
    if (name == "filter_dialog")
        return filter_dialog();
    if (name == "formula_dialog")
        return formula_dialog();
    if (name == "frm_comments_dialog")
        return formula_comments_dialog();
    if (name == "save_as_ds_dialog")
        return ksmguig::saveas_dialog();
    if (name == "preferences_dialog")
        return preferences_dialog();
    if (name == "sunangle_dialog")
        return sunangle_dialog();
    if (name == "be_edit_dialog")
        return be_editor_dialog();
    if (name == "be_status")
        return be_status_dialog();
    if (name == "be_input_dialog")
        return be_input_dialog();
    if (name == "be_output_dialog")
        return be_output_dialog();
    if (name == "be_wizard_dialog")
        return be_wizard_window();
    if (name == "Batch Engine Job Control" || name == "be_job_control") // one word for snapshot
        return be_job_control_dialog();
    if (name == "cell_text_dialog")
        return profile_dialog();
    if (name == "cell_text_setup_dialog")
        return profile_setup_dialog();
    if (name == "transform_dialog")
        return transform_dialog();
    if (name == "map_attribute_dialog")
        return map_attr_dialog();
    if (name == "map_select_dialog")
        return map_select_dlg();
    return grid_probe_dialog(name);
}

// The radar front end that the steps address ("front <program>"), searched first.
RadarFrontEnd *g_radar_front = nullptr;

vdialogItem *radar_dialog_item(const std::string &name) {
    std::vector<RadarFrontEnd *> fronts = radar_front_ends();
    if (g_radar_front)
        fronts.insert(fronts.begin(), g_radar_front);
    for (RadarFrontEnd *f : fronts)
        for (vdialog *d : {f->dialog, f->status})
            if (vdialogItem *item =
                    d ? g_item_recurse_plus(d, name.c_str(), __FILE__, __LINE__) : nullptr)
                return item;
    // The signature window and its set-up dialog, after the front ends (the "front" step
    // addresses those).
    for (vdialog *d : {polsig_window(), polsig_setup_dialog()})
        if (vdialogItem *item =
                d ? g_item_recurse_plus(d, name.c_str(), __FILE__, __LINE__) : nullptr)
            return item;
    return nullptr;
}

vdialogItem *dialog_item(const std::string &name) {
    if (vdialogItem *item = grid_probe_item(name))
        return item;
    if (vdialogItem *item = radar_dialog_item(name))
        return item;
    if (vdialogItem *item = annot_styles_probe_item(name))
        return item;
    for (const char *d : {"geoposition_dialog",
                          "annot_text_dialog",
                          "annot_save_dialog",
                          "page_dialog",
                          "traverse_dialog",
                          "trav_save_dialog",
                          "preferences_dialog",
                          "sunangle_dialog",
                          "save_as_ds_dialog",
                          "d3_settings_dialog",
                          "cell_text_dialog",
                          "cell_text_setup_dialog",
                          "scatter_image",
                          "scatter_setup",
                          "overlays_dialog",
                          "transform_dialog",
                          "annot_align_dialog",
                          "annot_info_dialog",
                          "formula_dialog",
                          "frm_comments_dialog",
                          "filter_dialog",
                          "annot_attrib_dialog",
                          "be_edit_dialog",
                          "Batch Engine Job Control",
                          "be_status",
                          "geocode_dialog",
                          "geocode_output_extents",
                          "camera_wizard",
                          "digconfig_dialog",
                          "digsession_setup_dialog",
                          "geocode_output_cspace"})
        if (vdialog *dialog = shell_dialog(d))
            if (vdialogItem *item = g_item_recurse_plus(dialog, name.c_str(), __FILE__, __LINE__))
                return item;
    printf("no item %s\n", name.c_str());
    return nullptr;
}

void history() {
    vmenu *m = menus_find("file_menu");
    for (vmenuItem *i : m ? m->items : std::vector<vmenuItem *>{})
        if (i->title == "File History" ||
            (i->title.size() > 1 && isdigit(static_cast<unsigned char>(i->title[0])) &&
             i->title[1] == ' '))
            printf("history: %s%s\n", i->title.c_str(), i->enabled ? "" : " (off)");
}

void dsdir_step(std::istringstream &words) {
    std::string what;
    int row = -1;
    words >> what >> row;
    auto *list = dynamic_cast<vlistview *>(dialog_item("user_dsdir_lv"));
    if (!list)
        return;
    if (what == "select" || what == "dclick") {
        vlistviewClearSelection(list);
        if (row >= 0)
            vlistviewSelectRow(list, row, 1);
        if (what == "dclick")
            vdialogItemNotifyCode(list, nullptr, vnotifyDOUBLE_CLICK);
    } else {
        const char *button = what == "add"      ? "user_dsdir_add_button"
                             : what == "edit"   ? "user_dsdir_edit_button"
                             : what == "delete" ? "user_dsdir_delete_button"
                             : what == "up"     ? "usser_dsdir_up_button"
                                                : "user_dsdir_down_button";
        if (auto *b = dynamic_cast<vbutton *>(dialog_item(button)))
            vbuttonPress(b);
    }
    for (int i = 0; i < vlistviewGetRowCount(list); i++)
        printf("dsdir row %d: %s%s\n", i, vlistviewGetCellText(list, i, 0),
               vlistviewIsRowSelected(list, i) ? " (selected)" : "");
}

void print_sun() {
    const Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    const Stream *l = a ? a->current_layer : nullptr;
    auto *az = dynamic_cast<vspinner *>(dialog_item("az_spinner"));
    auto *el = dynamic_cast<vspinner *>(dialog_item("el_spinner"));
    printf("sun: layer %.17g %.17g spinners %d %d\n", l ? l->SunAzimuth : -1, l ? l->SunAngle : -1,
           az ? vspinnerGetValue(az) : -1, el ? vspinnerGetValue(el) : -1);
}

void sun_step(std::istringstream &words) {
    int az = 0, el = 0;
    words >> az >> el;
    for (auto [name, value] : {std::pair{"az_spinner", az}, std::pair{"el_spinner", el}})
        if (auto *s = dynamic_cast<vspinner *>(dialog_item(name))) {
            vspinnerSetValue(s, value);
            vcommandIssueNamed(s, vnameInternGlobal(name));
        }
    print_sun();
}

void sun_at_step(std::istringstream &words) {
    double u = 0, v = 0;
    words >> u >> v;
    auto *view = dynamic_cast<vdomainview *>(dialog_item("sunangle_dv"));
    if (!view)
        return;
    short mx = 0, my = 0, px = 0, py = 0;
    sunangle_marker_centre(&mx, &my);
    sunangle_unit_to_point(u, v, &px, &py);
    auto send = [view](int slot, int type, short x, short y) {
        vevent ev;
        ev.type = type;
        ev.target = view;
        ev.button = 1;
        vdomainviewDomainToView(view, x, y, &ev.x, &ev.y);
        if (auto method = vobjectMethod<vobjectEventMethod>(view, slot))
            method(view, &ev);
    };
    send(vobjectBUTTON_DOWN, veventBUTTON_DOWN, mx, my);
    send(vobjectMOTION, veventMOTION, px, py);
    send(vobjectBUTTON_UP, veventBUTTON_UP, px, py);
    veventProcessFor(100);
    sunangle_marker_centre(&mx, &my);
    const vrect *r = vdialogItemGetRect(view);
    printf("sun-at: point %d %d view %d %d marker %d %d\n", px, py, r->w, r->h, mx, my);
    print_sun();
}

// The diagram's items, top to bottom and left to right: (centre, x, kind, item).
struct DiagramItem {
    int y, x, kind;
    vdialogItem *item;
};

std::vector<DiagramItem> diagram_items() {
    std::vector<DiagramItem> out;
    vcontainer *area = diagram_area();
    if (!area)
        return out;
    int w = 0, h = 0; // the items' coordinates: a scrolling area's are its content's
    vcontainerGetInnerSize(area, &w, &h);
    for (vdialogItem *i : area->items) {
        const vrect *r = vdialogItemGetRect(i);
        int kind = 0;
        void *data = vdialogItemGetData(i);
        if (vobjectIsKindOf(i, diagram_arrow_get_class()) || dynamic_cast<vlabel *>(i))
            kind = static_cast<int>(reinterpret_cast<intptr_t>(data));
        else if (dynamic_cast<voptionmenu *>(i))
            kind = DIAG_BAND;
        else if (data)
            kind = static_cast<DiagramObjectData *>(data)->kind;
        out.push_back({h - r->y - r->h / 2, r->x, kind, i});
    }
    std::sort(out.begin(), out.end(), [](const DiagramItem &a, const DiagramItem &b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return out;
}

// The test dialog that stands for the algorithm window.
vdialog *diagram_window = nullptr;

void diagram_step(std::istringstream &words) {
    vdialog *&window = diagram_window;
    std::string what;
    words >> what;
    // The algorithm window's area scrolls: a scrolling stand-in smaller than the diagram.
    const bool scrolling = what == "scrolling";
    if (scrolling)
        what.clear();
    if (!window) {
        window = vdialogCreate();
        vcontainer *area = scrolling ? vscrollContainerCreate() : vcontainerCreate();
        vobjectSetTag(area, vnameInternGlobal("diagram_container"));
        const vrect r = scrolling ? vrect{0, 0, 200, 60} : vrect{0, 0, 600, 200};
        vdialogItemSetRect(area, &r);
        vdialogAppendItem(window, area);
        const vrect wr{0, 0, 600, 200};
        vwindowSetRect(window, &wr);
        diagram_init_classes();
    }
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    if (what.empty()) {
        for (Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
            for (Stream *l = s->streams; l; l = l->next)
                l->diagram_flag = 1;
        diagram_attach(window);
    } else if (what == "press") {
        size_t n = 0;
        words >> n;
        std::vector<vbutton *> buttons;
        for (const DiagramItem &d : diagram_items())
            if (auto *b = dynamic_cast<vbutton *>(d.item))
                buttons.push_back(b);
        if (n < buttons.size())
            vbuttonPress(buttons[n]);
    } else if (what == "retype") {
        int type = 0;
        words >> type;
        if (a && a->current_transform) {
            df_transform_noalloc(a->current_transform, type, 1, 1, 1);
            notify_change(CHANGE_TRANSFORM, nullptr);
        }
    } else if (what == "color") {
        int c[3] = {};
        words >> c[0] >> c[1] >> c[2];
        vcolorSpec spec;
        vcolorSetSpecRGB(&spec, static_cast<unsigned short>(c[0]),
                         static_cast<unsigned short>(c[1]), static_cast<unsigned short>(c[2]));
        if (vcolorchsr *chooser = g_color_chooser_get())
            vcolorchsrChoose(chooser, &spec);
        const Stream *l = a ? a->current_layer : nullptr;
        if (l && l->colour_count > 0)
            printf("layer colour: %u %u %u\n", l->colours[0], l->colours[1], l->colours[2]);
    }
    for (const DiagramItem &d : diagram_items())
        printf("diagram: y %d x %d kind %d\n", d.y, d.x, d.kind);
    if (auto *s = dynamic_cast<vscrollContainer *>(diagram_area())) {
        int cw = 0, ch = 0, outside = 0;
        vcontainerGetInnerSize(s, &cw, &ch);
        for (vdialogItem *i : s->items) {
            const vrect *r = vdialogItemGetRect(i);
            outside += r->x < 0 || r->y < 0 || r->x + r->w > cw || r->y + r->h > ch;
        }
        const vrect *r = vdialogItemGetRect(s);
        printf("diagram content: %d %d outside %d of %zu area %d %d\n", cw, ch, outside,
               s->items.size(), r->w, r->h);
    }
}

void d3_step(std::istringstream &words) {
    CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    if (!c || !a) {
        printf("no canvas\n");
        return;
    }
    if (!c->view_3d && c->view_mode == 0) // a 3-D view, made as the view-mode menu makes it
        canvas_set_view_mode(c, 2, 0);
    std::string what;
    words >> what;
    auto *child = static_cast<vdialogItem *>(c->child_3d);
    if (what == "press" || what == "release" || what == "drag") {
        int button = 0, modifiers = 0, x = 10, y = 20;
        words >> button >> modifiers >> x >> y;
        vevent ev;
        ev.target = child;
        ev.x = static_cast<short>(x);
        ev.y = static_cast<short>(vdialogItemGetRect(child)->h - 1 - y);
        ev.button = button == 0 ? 1 : 3;
        ev.modifiers = modifiers;
        const int slot = what == "press"     ? vobjectBUTTON_DOWN
                         : what == "release" ? vobjectBUTTON_UP
                                             : vobjectMOTION;
        if (auto method = vobjectMethod<vobjectEventMethod>(child, slot))
            method(child, &ev);
    } else if (what == "mode") {
        int mode = 0;
        words >> mode;
        c->view_mode = a->ViewMode = mode;
        notify_change_no_refresh(CHANGE_VIEW, nullptr);
    } else if (what == "switch") { // as the view menus switch, from the window's mode
        int mode = 0;
        words >> mode;
        canvas_set_view_mode(c, mode, 0);
        const vrect *r = vwindowGetRect(c->window);
        printf("switch: window %d %d at %d %d\n", r->w, r->h, r->x, r->y);
    } else if (what == "stereo") {
        const bool on = canvas_toggle_stereo(c);
        const vrect *r = vwindowGetRect(c->window);
        printf("stereo: %s %s window %d %d\n", on ? "switched" : "refused", KSS_error_text(), r->w,
               r->h);
    } else if (what == "idle") { // the view's processing and refinement run to their end
        for (int k = 0; k < 3000 && c->view_3d &&
                        (c->busy || KSM3d_lod_busy(static_cast<KSM3d_view *>(c->view_3d)));
             ++k) {
            veventFlushProcessing(); // the posted completion and refinement steps
            veventProcessFor(10);
        }
        veventFlushProcessing();
        veventProcessFor(50);
        auto *view = static_cast<KSM3d_view *>(c->view_3d);
        printf("d3-idle: busy %d refining %d\n", c->busy, view ? KSM3d_lod_busy(view) : 0);
    } else if (what == "fit") { // the size the window's algorithm is processed at
        auto *view = static_cast<KSM3d_view *>(c->view_3d);
        printf("d3-fit: canvas %d %d output %d %d grid %d %d\n", c->width, c->height,
               a->OutputWidth, a->OutputHeight, KSM3d_get_grid_width(view),
               KSM3d_get_grid_height(view));
    } else if (what == "poll") { // the window's poll timer fires
        canvas_poll_cb(c->poll_timer);
    } else if (what == "flythrough") {
        canvas_3d_flythrough_switch(c);
    } else if (what == "fog") {
        canvas_3d_toggle_fog(c);
    } else if (what == "resurface") {
        canvas_3d_resurface(c);
    }
    static const char *const names[14] = {
        "Zoom",     "ZoomIn", "ZoomOut", "Pointer",  "Hand",   "Harrow_32", "Hcursor_32",
        "Hnwse_32", "Pencil", "InOut",   "3DRotate", "3DZoom", "UpDown",    "Application"};
    printf("d3: state %d cursor %s\n", d3_drag_state_get(),
           c->cursor >= 0 && c->cursor < 14 ? names[c->cursor] : "?");
    print_view_3d();
}

void d3_progress_step(std::istringstream &words) {
    std::string what;
    words >> what;
    CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
    if (what == "open") {
        std::string label;
        std::getline(words >> std::ws, label);
        canvas_progress_open(c, label.c_str());
    } else if (what == "update") {
        unsigned percent = 0, second = 0, third = 0;
        words >> percent >> second >> third;
        canvas_progress_update(c, percent, second, third);
    } else if (what == "close") {
        canvas_progress_close(c);
    }
    veventProcessFor(50);
    vdialog *d = c ? c->progress : nullptr;
    if (!d) {
        printf("d3-progress: none\n");
        return;
    }
    auto item = [d](const char *name) { return g_item_recurse_plus(d, name, __FILE__, __LINE__); };
    auto shown = [&](const char *name) {
        vdialogItem *i = item(name);
        return i && vdialogItemIsShown(i) && vdialogItemIsEnabled(i) ? "shown" : "hidden";
    };
    vdialogItem *label = item("progress_label");
    vdialogItem *box = g_progress_gauge_box(d);
    const vrect *r = vwindowGetRect(d), *w = c->window ? vwindowGetRect(c->window) : nullptr;
    // (Within the window frame's few pixels, which the placement takes into account.)
    const bool centred = w && std::abs((r->x + r->w / 2) - (w->x + w->w / 2)) <= 10 &&
                         std::abs((r->y + r->h / 2) - (w->y + w->h / 2)) <= 10;
    printf("d3-progress: %s title %s label %s stop %s close %s draws %d centred %s\n",
           vwindowIsOpen(d) ? "open" : "closed", vwindowGetTitle(d),
           label ? vdialogItemGetTitle(label) : "-", shown("progress_stop"),
           shown("progress_close"), box ? g_gauge_box_draw_count(box) : -1, centred ? "yes" : "no");
}

// The test dialog that stands for the algorithm window's 3-D settings.
vdialog *d3_settings_window = nullptr;

void d3set_step(std::istringstream &) {
    static const char *const sliders[] = {"transp_slider", "zscale_slider", "zoffset_slider",
                                          "fog_density",   "shininess",     "terrain_slider"};
    static const char *const texts[] = {
        "transp_text",         "zscale_text",         "zscale_min_text",      "zscale_max_text",
        "zoffset_text",        "zoffset_min_text",    "zoffset_max_text",     "fog_colour_text",
        "ambient_colour_text", "diffuse_colour_text", "specular_colour_text", "3d_cursor_text"};
    static const char *const labels[] = {"trans_label",       "zscale_label",   "zscale_min_label",
                                         "zscale_max_label",  "zoffset_label",  "zoffset_min_label",
                                         "zoffset_max_label", "text_label",     "fog_colour",
                                         "ambient_colour",    "diffuse_colour", "specular_colour",
                                         "3d_cursor_color",   "fog_mode"};
    static const char *const toggles[] = {"gang_surfaces", "stereo", "lights", "bounding_box",
                                          "fog"};
    static const char *const menus[] = {"color_mode", "lookup_table"};
    if (!d3_settings_window) {
        vdialog *d = d3_settings_window = vdialogCreate();
        auto add = [d](vdialogItem *item, const char *name) {
            vobjectSetTag(item, vnameInternGlobal(name));
            vdialogAppendItem(d, item);
        };
        for (const char *n : sliders) {
            auto *s = static_cast<vcontrol *>(vdialogItemCreate(slider_3d_get_class()));
            vcontrolSetRange(s, 0, std::string(n) == "shininess" ? 128 : 100);
            add(s, n);
        }
        for (const char *n : texts)
            add(vtextitemCreate(), n);
        for (const char *n : labels)
            add(vbuttonCreate(), n);
        for (const char *n : toggles)
            add(vtoggleCreate(), n);
        for (const char *n : menus)
            add(voptionmenuCreate(), n);
        setup_3d_settings_items(d);
        setup_3d_color_items(d);
    }
    auto shown = [](const char *n) {
        vdialogItem *i = dialog_item(n);
        printf("d3set: %s %s %s", n, i && vdialogItemIsShown(i) ? "shown" : "hidden",
               i && vdialogItemIsEnabled(i) ? "on" : "off");
        return i;
    };
    for (const char *n : sliders) {
        auto *s = dynamic_cast<vcontrol *>(shown(n));
        printf(" %d %d %d\n", s ? vcontrolGetMin(s) : 0, s ? vcontrolGetMax(s) : 0,
               s ? vcontrolGetValue(s) : 0);
    }
    for (const char *n : texts) {
        auto *t = dynamic_cast<vtextitem *>(shown(n));
        printf(" [%s]\n", t ? vtextitemGetText(t) : "");
    }
    for (const char *n : toggles) {
        auto *t = dynamic_cast<vtoggle *>(shown(n));
        printf(" %d\n", t ? vtoggleGetValue(t) : -1);
    }
    for (const char *n : menus) {
        shown(n);
        printf("\n");
    }
    for (const char *n : labels) {
        shown(n);
        printf("\n");
    }
    if (const Algorithm *a = current_dest ? current_dest->algorithm : nullptr)
        for (const Surface *s = a->surfaces; s; s = s->next)
            printf("surface%s: transparency %.17g zscale %.17g %.17g %.17g zoffset %.17g %.17g "
                   "%.17g\n",
                   s == a->current_surface ? " (current)" : "", s->Transparency, s->ZScale,
                   s->ZScaleLower, s->ZScaleUpper, s->ZOffset, s->ZOffsetLower, s->ZOffsetUpper);
    print_view_3d();
}

// Every spooled job's words, as the loader and the menus queue them.
void log_spooled(int, int argc, char **argv) {
    std::string words;
    for (int i = 0; i < argc && argv[i]; i++)
        words += (i ? " " : "") + std::string(argv[i]);
    printf("batch: %s\n", words.c_str());
    fflush(stdout);
}

void print_jobs() {
    for (const BeJobRow &row : be_spool_rows())
        printf("job %d %s %s\n", row.job, row.file.c_str(), row.state == 0 ? "Running" : "Spooled");
}

int batch_pending = 0;

void batch_done(int job, int status, const char *message, void *) {
    std::string text;
    for (const char *c = message ? message : ""; *c; c++)
        text += *c == '\n' ? std::string("\\n") : std::string(1, *c);
    printf("batch: job %d status %d message %s\n", job, status, text.c_str());
    fflush(stdout);
    batch_pending--;
}

int queue_batch(const std::string &text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> std::quoted(w);)
        words.push_back(w);
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    if (words.empty())
        return 0;
    batch_pending++;
    const int job =
        be_run_batch_script(static_cast<int>(words.size()), argv.data(), &batch_done, nullptr);
    if (!job)
        batch_pending--;
    return job;
}

// Runs the event loop until the condition holds (at most two minutes). The steps themselves run
// in a client event, so the client events that the parser thread posts are run from here.
template <typename F> void process_until(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done() && std::chrono::steady_clock::now() < end) {
        veventProcessFor(20);
        rovuzu::run_ready(false);
    }
}

void run_steps() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string step;
        words >> step;
        if (step.empty())
            continue;
        printf("step: %s\n", line.c_str());
        fflush(stdout);
        if (step[0] == '#') // a comment, echoed to mark a part of the output
            continue;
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
        } else if (step == "menu-data") {
            std::string menu, label;
            words >> menu;
            std::getline(words >> std::ws, label);
            vmenuItem *entry = find_entry(menus_find(menu.c_str()), label);
            const void *data = entry ? vobjectGetData(entry) : nullptr;
            std::string held = !entry ? "no entry" : !data ? "none" : "other";
            for (const char *mode :
                 {"2DNORMAL", "2DLAYOUT", "2DCONTENTS", "3DPERSPECTIVE", "3DFLYTHROUGH"}) {
                void *value = nullptr;
                if (data && callback_data_lookup(mode, &value) && value == data)
                    held = mode;
            }
            printf("menu-data: %s\n", held.c_str());
        } else if (step == "menu") {
            std::string menu;
            words >> menu;
            if (vmenu *m = menus_find(menu.c_str()))
                for (vmenuItem *i : m->items)
                    printf("entry: %s%s\n", i->separator ? "-" : i->title.c_str(),
                           i->submenu && i->submenu->pinnable ? " [pinnable]" : "");
        } else if (step == "open") {
            std::string path;
            std::getline(words >> std::ws, path);
            char *abs = nullptr;
            KSM_build_abs_fspec(&abs, nullptr, path.c_str());
            load_file_into_window(nullptr, abs ? abs : path.c_str(), 1, 0);
            free(abs);
        } else if (step == "open-new-surface") {
            std::string path;
            std::getline(words >> std::ws, path);
            load_file_into_window(nullptr, path.c_str(), 0, 1);
        } else if (step == "window-at") {
            int x = 0, y = 0, w = 0, h = 0;
            words >> x >> y >> w >> h;
            open_image_window_at(nullptr, x, y, w, h);
        } else if (step == "late-size") {
            // late-size W H MS FW FH: the current window's system reports W x H on the next pass
            // of events (a report of an earlier size still on its way) and FW x FH MS
            // milliseconds later (the window manager's answer to the program's request).
            int w = 0, h = 0, ms = 0, fw = 0, fh = 0;
            words >> w >> h >> ms >> fw >> fh;
            QWidget *q = current_dest && current_dest->canvas
                             ? rovuzu_widget_of(current_dest->canvas->window)
                             : nullptr;
            if (!q)
                printf("no window\n");
            else {
                QMetaObject::invokeMethod(
                    q, [q, w, h] { q->resize(w, h); }, Qt::QueuedConnection);
                QTimer::singleShot(ms, q, [q, fw, fh] { q->resize(fw, fh); });
            }
        } else if (step == "set-size") {
            // set-size W H: the program sets the current window's canvas size itself.
            int w = 0, h = 0;
            words >> w >> h;
            if (CanvasStruct *c = current_dest ? current_dest->canvas : nullptr) {
                canvas_set_window_size(c, c->window_x, c->window_y, c->canvas_x, c->canvas_y, w, h);
                printf("canvas: %d x %d\n", c->width, c->height);
            } else
                printf("no window\n");
        } else if (step == "canvas-issue") {
            int selector = 0;
            words >> selector;
            vdialogItem *item =
                current_dest && current_dest->canvas ? current_dest->canvas->item : nullptr;
            auto issue = item ? vobjectMethod<vobjectIssueMethod>(item, vobjectISSUE) : nullptr;
            printf("issued: %d\n", issue ? issue(item, selector, nullptr) : -1);
        } else if (step == "idle") {
            idle();
        } else if (step == "settled") { // idle, then whether every window has come to rest
            idle();
            printf("settled: %d\n", all_idle() ? 1 : 0);
        } else if (step == "toolbar") {
            std::string title, on;
            words >> std::quoted(title) >> on;
            vmenu *m = menus_find("toolbar_menu");
            vmenuItem *entry = find_entry(m, title);
            if (entry && (entry->on != (on == "on")))
                vmenuChoose(m, entry);
            veventProcessFor(200);
            const vrect *r = vwindowGetRect(app_main_window());
            printf("main size: %d %d\n", r->w, r->h);
        } else if (step == "dump") {
            std::string path;
            std::getline(words >> std::ws, path); // the rest of the line: it may hold blanks
            printf("dump: %s\n", dump(path.c_str()) ? "written" : "failed");
        } else if (step == "clipboard-dump") {
            std::string path;
            std::getline(words >> std::ws, path); // the rest of the line: it may hold blanks
            const QImage copied = QGuiApplication::clipboard()->image();
            printf("clipboard-dump: %s\n",
                   !copied.isNull() && copied.convertToFormat(QImage::Format_RGB888)
                                           .save(QString::fromStdString(path), "PPM")
                       ? "written"
                       : "empty");
        } else if (step == "slow-transforms") {
            // As after tile transforms that took long: the current window's next ones wait
            // for the redraw the engine posts.
            CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
            if (c && c->roam_view) {
                c->roam_view->transform_usec = 3000000;
                c->roam_view->transform_count = 1;
            }
            printf("slow-transforms: %s\n", c && c->roam_view ? "set" : "no window");
        } else if (step == "state") {
            state();
        } else if (step == "listen") {
            std::string flags;
            words >> flags;
            notify_register(static_cast<int>(strtol(flags.c_str(), nullptr, 0)), &heard);
        } else if (step == "announce") {
            std::string flag, refresh;
            words >> flag >> refresh;
            notify_dispatch(static_cast<int>(strtol(flag.c_str(), nullptr, 0)), nullptr,
                            refresh != "no-refresh");
        } else if (step == "zoom") {
            int code = 0;
            words >> code;
            zoom_command(code);
        } else if (step == "key") {
            std::string name;
            words >> name;
            vevent ev;
            ev.key = key_code(name);
            canvas_event(vobjectKEY_DOWN, ev);
        } else if (step == "pointer") {
            pointer_step(words);
        } else if (step == "pointer-at") {
            std::string kind;
            double x = 0, y = 0;
            words >> kind >> x >> y;
            const int code = kind == "press" ? 0 : kind == "release" ? 1 : kind == "drag" ? 2 : 3;
            canvas_pointer_event(current_dest, code, 2, x, y, 0, 0);
        } else if (step == "profile") {
            printf("%s", profile_describe_lists().c_str());
        } else if (step == "plot") {
            printf("%s", profile_describe_plot().c_str());
        } else if (step == "pref-set") {
            std::string key, text;
            words >> std::quoted(key);
            std::getline(words >> std::ws, text);
            printf("saved: %d\n", g_save_string_pref(key.c_str(), text.c_str()));
        } else if (step == "pref-get") {
            std::string key;
            words >> std::quoted(key);
            char *text = g_load_string_pref(key.c_str(), nullptr);
            printf("pref: %s = %s\n", key.c_str(), text ? text : "(none)");
            free(text);
        } else if (step == "prefs-load") {
            preferences_load(false);
        } else if (step == "prefs") {
            printf("icon size: %d\ndither: %d\nwindow: %d %d\ntimeout: %d\nfile hist max: %d\n"
                   "adjust window size: %d\nauto refresh: %d\nstereo: %.7g %.7g\nframe rate: %d\n",
                   pref_icon_size(), pref_dither_type(), pref_image_window_width(),
                   pref_image_window_height(), pref_map_composition_timeout(), pref_file_hist_max(),
                   pref_adjust_window_size(), pref_auto_refresh(),
                   static_cast<double>(pref_stereo_separation()),
                   static_cast<double>(pref_stereo_angle()), pref_frame_rate());
            char *path = KSM_get_data_search_path();
            const char *env = getenv("KSMDSDIR");
            printf("search path: %s\nKSMDSDIR: %s\n", path ? path : "(none)", env ? env : "(none)");
            free(path);
        } else if (step == "field") {
            std::string name, text;
            words >> name;
            std::getline(words >> std::ws, text);
            if (auto *t = dynamic_cast<vtextitem *>(dialog_item(name))) {
                vtextitemSetText(t, text.c_str());
                vdialogItemNotifyCode(t, nullptr, vnotifyFOCUS_GAINED);
                vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
            }
        } else if (step == "option") {
            // An option menu set to an entry, as the user picks it.
            std::string name;
            int index = 0;
            words >> name >> index;
            if (auto *m = dynamic_cast<voptionmenu *>(dialog_item(name))) {
                voptionmenuSetSelection(m, index);
                vdialogItemNotifyCode(m, nullptr, vnotifyVALUE);
            }
        } else if (step == "press") {
            std::string name;
            words >> name;
            if (auto *b = dynamic_cast<vbutton *>(dialog_item(name)))
                vbuttonPress(b);
        } else if (step == "text") {
            std::string dialog, name;
            words >> dialog >> name;
            vdialog *d = shell_dialog(dialog);
            vdialogItem *item =
                d ? g_item_recurse_plus(d, name.c_str(), __FILE__, __LINE__) : nullptr;
            auto *t = dynamic_cast<vtextitem *>(item);
            // A text item's text, or a label's title.
            const char *shown = t      ? vtextitemGetText(t)
                                : item ? vdialogItemGetTitle(item)
                                       : nullptr;
            printf("text: %s = %s\n", name.c_str(), shown ? shown : "(no item)");
        } else if (step == "chooser-ok" || step == "chooser-ok-only") {
            std::string path;
            std::getline(words >> std::ws, path);
            vdialog *chooser = g_chsr_get_chsr();
            vtextitem *name = nullptr; // the last text item: the name field
            for (int i = 0; chooser && i < vdialogGetItemCount(chooser); i++)
                if (auto *t = dynamic_cast<vtextitem *>(vdialogGetItemAt(chooser, i)))
                    name = t;
            const char *button = step == "chooser-ok" ? "ok" : "g_chsr_ok_only_button";
            auto *ok = chooser ? dynamic_cast<vbutton *>(
                                     g_item_recurse_plus(chooser, button, __FILE__, __LINE__))
                               : nullptr;
            if (!name || !ok) {
                printf("no chooser\n");
            } else {
                vtextitemSetText(name, path.c_str());
                vbuttonPress(ok);
            }
        } else if (step == "chooser-name") {
            vdialog *chooser = g_chsr_get_chsr();
            vtextitem *name = nullptr; // the last text item: the name field
            for (int i = 0; chooser && i < vdialogGetItemCount(chooser); i++)
                if (auto *t = dynamic_cast<vtextitem *>(vdialogGetItemAt(chooser, i)))
                    name = t;
            printf("chooser-name: %s\n", name ? vtextitemGetText(name) : "(no chooser)");
            g_chsr_close();
        } else if (step == "traverse-line") {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            words >> x1 >> y1 >> x2 >> y2;
            annot_select_line(current_dest, x1, y1, x2, y2);
            notify_change(CHANGE_ANNOTATION, nullptr);
        } else if (step == "annot-region") {
            std::string name, word;
            words >> name;
            int colour[3] = {0, 160, 0};
            std::vector<double> xy;
            while (words >> word) {
                if (word == "colour")
                    words >> colour[0] >> colour[1] >> colour[2];
                else
                    xy.push_back(std::strtod(word.c_str(), nullptr));
            }
            annot_select_polygon(current_dest, name.c_str(), colour,
                                 static_cast<int>(xy.size() / 2), xy.data());
            notify_change(CHANGE_ANNOTATION, nullptr);
        } else if (step == "bands") {
            std::string list;
            words >> list;
            traverse_set_band_list(list.c_str());
        } else if (step == "saveas-dataset") {
            std::string path;
            std::getline(words >> std::ws, path);
            save_alg_as_ds(current_dest, path.c_str(), nullptr);
        } else if (step == "look") {
            QApplication::setStyle(QStyleFactory::create("Fusion"));
            QPalette p;
            const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
            for (auto [role, colour] : {std::pair{QPalette::Window, window},
                                        {QPalette::WindowText, text},
                                        {QPalette::Base, base},
                                        {QPalette::AlternateBase, window},
                                        {QPalette::Text, text},
                                        {QPalette::Button, window},
                                        {QPalette::ButtonText, text},
                                        {QPalette::Highlight, QColor(42, 130, 218)},
                                        {QPalette::HighlightedText, QColor(Qt::white)}})
                p.setColor(role, colour);
            QApplication::setPalette(p);
            veventProcessFor(200);
        } else if (step == "history") {
            history();
        } else if (step == "dsdir") {
            dsdir_step(words);
        } else if (step == "sun") {
            sun_step(words);
        } else if (step == "sun-at") {
            sun_at_step(words);
        } else if (step == "snapshot") {
            std::string name, path;
            int w = 0, h = 0;
            words >> name >> std::quoted(path) >> w >> h;
            vdialog *d = shell_dialog(name);
            if (d && w > 0 && h > 0) {
                vrect r = *vwindowGetRect(d);
                r.w = static_cast<short>(w), r.h = static_cast<short>(h);
                vwindowSetRect(d, &r);
            }
            veventProcessFor(300);
            vimage *shot = d ? vwindowCreateSnapshot(d) : nullptr;
            printf("snapshot: %s\n",
                   shot && vimageWritePNG(shot, path.c_str()) ? "written" : "failed");
            if (shot)
                vimageDestroy(shot);
        } else if (step == "diagram") {
            diagram_step(words);
        } else if (step == "d3") {
            d3_step(words);
        } else if (step == "d3-progress") {
            d3_progress_step(words);
        } else if (step == "d3set") {
            d3set_step(words);
        } else if (alg_probe_step(step, words)) {
        } else if (editors_probe_step(step, words)) {
        } else if (annot_probe_step(step, words)) {
        } else if (annot_styles_probe_step(step, words)) {
        } else if (geocode_probe_step(step, words)) {
        } else if (page_probe_step(step, words)) {
        } else if (textdlg_probe_step(step, words)) {
        } else if (objset_probe_step(step, words)) {
        } else if (grid_probe_step(step, words)) {
        } else if (map_probe_step(step, words)) {
        } else if (size_probe_step(step, words)) {
        } else if (step == "scatter-open") {
            std::string path;
            std::getline(words >> std::ws, path);
            if (!p_current_si)
                scatter_cb(nullptr);
            char *abs = nullptr;
            KSM_build_abs_fspec(&abs, nullptr, path.c_str());
            scatter_open_input(abs ? abs : path.c_str());
            free(abs);
            idle();
        } else if (step == "scatter-size") {
            int w = 0, h = 0;
            words >> w >> h;
            scatter_probe_size(w, h);
            idle();
        } else if (step == "scatter-box") {
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            words >> x1 >> y1 >> x2 >> y2;
            scatter_probe_gesture(x1, y1, x2, y2);
            idle();
        } else if (step == "scatter-cmd") {
            std::string name;
            words >> name;
            if (auto *b = dynamic_cast<vbutton *>(
                    scatter_setup_dialog() ? g_item_recurse_plus(scatter_setup_dialog(),
                                                                 name.c_str(), __FILE__, __LINE__)
                                           : nullptr))
                vbuttonPress(b);
            idle();
        } else if (step == "scatter-colour") {
            int c[3] = {0, 0, 0};
            words >> c[0] >> c[1] >> c[2];
            const uint8_t rgb[3] = {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]),
                                    static_cast<uint8_t>(c[2])};
            scatter_region_colour_chosen(rgb);
            idle();
        } else if (step == "scatter-lut") {
            std::string name;
            std::getline(words >> std::ws, name);
            auto *o = dynamic_cast<voptionmenu *>(
                scatter_setup_dialog()
                    ? g_item_recurse_plus(scatter_setup_dialog(), "lut_opmenu", __FILE__, __LINE__)
                    : nullptr);
            const int index = o ? g_get_menu_item_index(voptionmenuGetMenu(o), name.c_str()) : -1;
            if (index < 0) {
                printf("no table %s\n", name.c_str());
            } else {
                voptionmenuSetSelection(o, index);
                vdialogItemNotifyCode(o, nullptr, vnotifyVALUE);
            }
            idle();
        } else if (step == "scatter-save") {
            std::string path;
            std::getline(words >> std::ws, path);
            scatter_answer = 1;
            for (const char *reply : {" yes", " no"}) {
                const size_t n = std::strlen(reply);
                if (path.size() > n && path.compare(path.size() - n, n, reply) == 0) {
                    scatter_answer = reply[1] == 'y';
                    path.resize(path.size() - n);
                }
            }
            scatter_ask = &scatter_question;
            scatter_save_cb(path.c_str(), nullptr);
        } else if (step == "scatter-current") {
            int n = 0;
            words >> n;
            ScatterInfo *s = scatter_list;
            while (s && n-- > 0)
                s = s->p_next;
            if (s)
                scatter_set_current(s->p_dialog);
            idle();
        } else if (step == "scatter-close") {
            int n = 0;
            words >> n;
            ScatterInfo *s = scatter_list;
            while (s && n-- > 0)
                s = s->p_next;
            if (s)
                scatter_close_window(s->p_dialog);
            idle();
        } else if (step == "hold-writes") {
            kestrum::sys::calls.write = &held_write;
            kestrum::sys::calls.pwrite = &held_pwrite;
        } else if (step == "held-write") {
            for (int i = 0; i < 600 && !write_held.load(); i++) {
                veventProcessFor(100);
                rovuzu::run_ready(false);
            }
            printf("held-write: %s\n", write_held.load() ? "held" : "none");
        } else if (step == "wait-file") {
            std::string path;
            std::getline(words >> std::ws, path);
            for (int i = 0; i < 600 && access(path.c_str(), F_OK) != 0; i++) {
                veventProcessFor(100);
                rovuzu::run_ready(false);
            }
            printf("wait-file: %s\n", access(path.c_str(), F_OK) == 0 ? "there" : "missing");
        } else if (step == "rwl-start") {
            int n = 0;
            words >> n;
            Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
            Stream *layer = nullptr;
            for (Surface *sf = a ? a->surfaces : nullptr; sf && !layer; sf = sf->next)
                for (Stream *l = sf->streams; l && !layer; l = l->next)
                    if (--n == 0)
                        layer = l;
            rwl_link_start(current_dest, layer);
            printf("rwl-start: %s\n", current_dest && current_dest->link ? "running" : "none");
        } else if (step == "rwl-wait") {
            int seconds = 0;
            words >> seconds;
            for (int i = 0; i < seconds * 10 && current_dest && current_dest->link; i++) {
                veventProcessFor(100);
                rovuzu::run_ready(false);
            }
            printf("rwl-wait: %s\n", current_dest && current_dest->link ? "running" : "stopped");
            if (const Algorithm *a = current_dest ? current_dest->algorithm : nullptr)
                printf("extents: %.17g %.17g %.17g %.17g size %d %d\n", a->CanvasTopLeft.x,
                       a->CanvasTopLeft.y, a->CanvasBottomRight.x, a->CanvasBottomRight.y,
                       a->CanvasWidth, a->CanvasHeight);
        } else if (step == "zombies") {
            // Children of this process that ended and were never waited for.
            int zombies = 0;
            for (const auto &e : std::filesystem::directory_iterator("/proc")) {
                const std::string pid = e.path().filename().string();
                if (pid.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                std::string text;
                try {
                    std::ifstream stat_file(e.path() / "stat");
                    std::getline(stat_file, text);
                } catch (const std::exception &) {
                    continue; // the process went away meanwhile
                }
                const size_t close = text.rfind(')');
                if (close == std::string::npos)
                    continue;
                std::istringstream rest(text.substr(close + 2));
                char state = 0;
                long parent = 0;
                rest >> state >> parent;
                zombies += state == 'Z' && parent == getpid();
            }
            printf("zombies: %d\n", zombies);
        } else if (step == "font-table") {
            annot_font_table_init();
            for (int i = 0; i < vfontGetFamilyCount(); i++)
                printf("font family: %s\n", vfontGetFamilyAt(i));
            for (const std::string &row : annot_font_table_rows())
                printf("font: %s\n", row.c_str());
            std::string name;
            while (words >> name)
                printf("font kit: %s %s\n", name.c_str(), annot_font_kit_name(name.c_str()));
        } else if (step == "getenv") {
            std::string name;
            words >> name;
            const char *v = getenv(name.c_str());
            printf("env: %s %s\n", name.c_str(), v ? v : "unset");
        } else if (step == "scatter") {
            printf("%s", scatter_describe().c_str());
        } else if (step == "batch" || step == "batch-queue") {
            std::string text;
            std::getline(words >> std::ws, text);
            const int before = batch_pending;
            const int job = queue_batch(text);
            if (step == "batch-queue") {
                std::string script;
                std::istringstream(text) >> std::quoted(script);
                printf("queued: job %d %s\n", job, script.c_str());
            } else
                process_until([&] { return batch_pending <= before; });
        } else if (step == "batch-b") {
            std::string text;
            std::getline(words >> std::ws, text);
            std::vector<std::string> list;
            std::istringstream in(text);
            for (std::string w; in >> w;)
                list.push_back(w);
            std::vector<char *> argv;
            for (auto &w : list)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            const int job = list.empty()
                                ? 0
                                : be_run_batch_script(static_cast<int>(list.size()), argv.data(),
                                                      &batch_mode_done_cb, nullptr);
            printf("queued: job %d %s\n", job, list.empty() ? "" : list[0].c_str());
        } else if (step == "batch-running") {
            process_until([] { return be_running_job() != 0; });
        } else if (step == "batch-wait") {
            process_until([] { return be_spool_rows().empty() && batch_pending == 0; });
        } else if (step == "batch-cancel") {
            std::string which;
            words >> which;
            int job = which == "running" ? be_running_job() : std::atoi(which.c_str());
            if (which == "last") {
                const std::vector<BeJobRow> rows = be_spool_rows();
                job = rows.empty() ? 0 : rows.back().job;
            }
            be_spool_cancel(job);
        } else if (step == "jobs") {
            print_jobs();
        } else if (step == "status-watch") {
            std::string seconds;
            words >> seconds;
            char sleep_word[] = "sleep";
            char *argv[] = {sleep_word, seconds.data(), nullptr};
            ksm_pid pid = -1;
            char msg[256] = "";
            if (ksm_forkexecvp(&pid, nullptr, nullptr, nullptr, msg, sizeof msg, argv) == 0) {
                be_status_open();
                be_status_watch(pid);
            }
            printf("status-child: %d\n", int(pid));
            fflush(stdout);
        } else if (step == "status-text") {
            drain_client_events();
            vdialog *d = be_status_dialog();
            g_progress_info *p = d ? static_cast<g_progress_info *>(vdialogGetData(d)) : nullptr;
            printf("status: %s\n%s\n", d ? vwindowGetTitle(d) : "(none)",
                   escaped(p && p->text ? vtextitemGetText(p->text) : "").c_str());
            fflush(stdout);
        } else if (step == "ask-set" || step == "ask-ok" || step == "ask-cancel") {
            // The ask dialog, or for ask-set the page of a wizard that waits.
            const bool set = step == "ask-set";
            process_until([set] {
                vdialog *d = be_input_dialog();
                return (d && vwindowIsOpen(d)) || (set && be_wizard_waiting());
            });
            vdialog *d = be_input_dialog();
            const bool ask = d && vwindowIsOpen(d);
            if (set) {
                int n = 0;
                std::string text;
                words >> n;
                std::getline(words >> std::ws, text);
                if (ask) {
                    be_ask_set(n, text.c_str());
                    printf("ask: %d items\n", be_ask_item_count());
                } else {
                    printf("ask: wizard item %d %s\n", n,
                           be_wizard_set(n, text.c_str()) ? "set" : "missing");
                }
            } else {
                be_ask_answer(step == "ask-ok");
            }
            fflush(stdout);
        } else if (step == "ask-choose" || step == "ask-entries") {
            process_until([] {
                vdialog *d = be_input_dialog();
                return d && vwindowIsOpen(d);
            });
            int n = 0;
            std::string path;
            words >> n;
            std::getline(words >> std::ws, path);
            if (step == "ask-choose")
                printf("ask-choose: %d %s\n", n,
                       be_ask_choose(n, path.c_str()) ? "done" : "missing");
            else
                printf("ask-entries: %d %s\n", n, be_ask_item_entries(n).c_str());
            fflush(stdout);
        } else if (step == "ask-chooser") {
            process_until([] {
                vdialog *d = be_input_dialog();
                return d && vwindowIsOpen(d);
            });
            int n = 0;
            words >> n;
            printf("ask-chooser: %d %d\n", n, be_ask_item_chooser(n));
            fflush(stdout);
        } else if (step == "wizard-layout" || step == "wizard-press") {
            // Waits until a wizard's page is shown and its script waits for it.
            process_until([] { return be_wizard_waiting(); });
            if (step == "wizard-layout") {
                for (const std::string &line : be_wizard_layout_lines())
                    printf("%s\n", line.c_str());
            } else {
                std::string label;
                std::getline(words >> std::ws, label);
                printf("wizard-press: %s %s\n", label.c_str(),
                       be_wizard_press(label.c_str()) ? "pressed" : "missing");
            }
            fflush(stdout);
        } else if (step == "output-text") {
            drain_client_events();
            const std::string text = be_output_window_text();
            std::string body = text;
            if (!body.empty() && body.back() == '\n')
                body.pop_back();
            const size_t cut = body.rfind('\n');
            printf("output: %zu %s\n", text.size(),
                   cut == std::string::npos ? body.c_str() : body.c_str() + cut + 1);
            fflush(stdout);
        } else if (step == "job-control") {
            drain_client_events();
            vdialog *d = be_job_control_dialog();
            const bool open = d && vwindowIsOpen(d);
            printf("job-control: %s %s\n", open ? "open" : "closed", d ? vwindowGetTitle(d) : "");
            auto *list = d ? dynamic_cast<vlistview *>(
                                 g_item_recurse_plus(d, "be_jobs_list", __FILE__, __LINE__))
                           : nullptr;
            for (int r = 0; list && r < vlistviewGetRowCount(list); r++)
                printf("job-row: %s %s%s\n", vlistviewGetCellText(list, r, 0),
                       vlistviewGetCellText(list, r, 1),
                       vlistviewIsRowSelected(list, r) ? " selected" : "");
            fflush(stdout);
        } else if (step == "front") {
            std::string program;
            words >> program;
            g_radar_front = nullptr;
            for (RadarFrontEnd *f : radar_front_ends())
                if (f->member && program == f->member->program)
                    g_radar_front = f;
            printf("front: %s\n", g_radar_front ? program.c_str() : "(none)");
        } else if (step == "commands") {
            // The addressed front end's command table: item, code and accelerator letter.
            for (const g_command_entry *e = g_radar_front ? g_radar_front->table.data() : nullptr;
                 e && e->name; ++e)
                printf("command: %s %d %c%s\n", *e->name, e->selector, char(e->key >> 16),
                       (e->key & 0xffff) == vkeyCOMMAND ? "" : " (no command key)");
        } else if (step == "set") {
            std::string name, text;
            words >> name;
            std::getline(words >> std::ws, text);
            if (auto *t = dynamic_cast<vtextitem *>(dialog_item(name)))
                vtextitemSetText(t, text.c_str());
        } else if (step == "commit") {
            std::string name;
            words >> name;
            if (vdialogItem *i = dialog_item(name))
                vdialogItemNotifyCode(i, nullptr, vnotifyCOMMIT);
            idle();
        } else if (step == "pick") {
            std::string name;
            int position = 0;
            words >> name >> position;
            vdialogItem *i = dialog_item(name);
            if (auto *o = dynamic_cast<voptionmenu *>(i)) {
                voptionmenuSetSelection(o, position);
            } else if (auto *c = dynamic_cast<vcontainer *>(i)) {
                int n = 0;
                for (int k = 0; k < vcontainerGetItemCount(c); ++k)
                    if (auto *t = dynamic_cast<vtoggle *>(vcontainerGetItemAt(c, k));
                        t && n++ == position)
                        vbuttonPress(t);
                i = nullptr; // the member's press did the rest
            } else if (auto *sl = dynamic_cast<vcontrol *>(i)) {
                vcontrolSetValue(sl, position);
            } else if (auto *sp = dynamic_cast<vspinner *>(i)) {
                vspinnerSetValue(sp, position);
            }
            if (i) {
                vdialogItemNotifyCode(i, nullptr, vnotifyVALUE);
                if (i->tag)
                    vcommandIssueNamed(i, i->tag);
            }
            idle();
        } else if (step == "show") {
            std::string name;
            words >> name;
            vdialogItem *i = dialog_item(name);
            std::string value;
            if (auto *t = dynamic_cast<vtextitem *>(i))
                value = vtextitemGetText(t);
            else if (auto *o = dynamic_cast<voptionmenu *>(i))
                value = std::to_string(voptionmenuGetSelection(o));
            else if (auto *sp = dynamic_cast<vspinner *>(i))
                value = std::to_string(vspinnerGetValue(sp));
            else if (auto *sl = dynamic_cast<vcontrol *>(i))
                value = std::to_string(vcontrolGetValue(sl));
            else if (auto *c = dynamic_cast<vcontainer *>(i); c && i->dialog)
                value = std::to_string(g_exclusive_get_value(i->dialog, name.c_str()));
            else if (i)
                value = vdialogItemGetTitle(i);
            printf("show: %s = %s%s\n", name.c_str(), i ? value.c_str() : "(no item)",
                   i && !vdialogItemIsEnabled(i) ? " (off)" : "");
        } else if (step == "check") {
            int kind = 0;
            std::string name;
            words >> kind;
            std::getline(words >> std::ws, name);
            printf("check: %d\n", radar_dataset_check(name.c_str(), kind));
        } else if (step == "wait-child") {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            auto running = [] {
                for (RadarFrontEnd *f : radar_front_ends())
                    if (f->child > 0)
                        return true;
                return false;
            };
            while (running() && std::chrono::steady_clock::now() < end)
                veventProcessFor(50);
            veventProcessFor(300);
            printf("wait-child: %s\n", running() ? "running" : "ended");
        } else if (step == "icons") {
            // Each notice that shows, with the icon it carries: "icon: <kind>: <text>".
            idle();
            for (const auto &[kind, text] : probe_notices::shown_icons())
                printf("icon: %s: %s\n", kind.c_str(), escaped(text.c_str()).c_str());
        } else if (step == "status") {
            vdialog *st = g_radar_front ? g_radar_front->status : nullptr;
            auto *t = st ? dynamic_cast<vtextitem *>(
                               g_item_recurse_plus(st, "status_text", __FILE__, __LINE__))
                         : nullptr;
            std::istringstream lines(t ? vtextitemGetText(t) : "");
            for (std::string l; std::getline(lines, l);)
                printf("status: %s\n", l.c_str());
            auto state = [st](const char *name) {
                vdialogItem *b = st ? g_item_recurse_plus(st, name, __FILE__, __LINE__) : nullptr;
                return !b ? "missing" : vdialogItemIsEnabled(b) ? "on" : "off";
            };
            printf("status buttons: stop %s, close %s\n", state("progress_stop"),
                   state("progress_close"));
        } else if (step == "grab-plot") {
            // The signature plot as the window shows it, once its row events have run.
            std::string path;
            std::getline(words >> std::ws, path); // the rest of the line: it may hold blanks
            drain_client_events();
            polsig_record *pr = polsig_current();
            const vrect r = pr && pr->canvas ? vdialogItemGetDialogRect(pr->canvas) : vrect{};
            vimage *shot = pr && pr->canvas ? vwindowCreateSnapshot(pr->window) : nullptr;
            if (shot) {
                std::ofstream out(path, std::ios::binary);
                out << "P6\n" << r.w << " " << r.h << "\n255\n";
                for (int y = r.y + r.h - 1; y >= r.y; --y)
                    for (int x = r.x; x < r.x + r.w; ++x) {
                        unsigned char rgb[3];
                        vimageGetPixel(shot, x, y, &rgb[0], &rgb[1], &rgb[2]);
                        out.write(reinterpret_cast<const char *>(rgb), 3);
                    }
                vimageDestroy(shot);
            }
            printf("grab-plot: %d %d\n", r.w, r.h);
        } else if (step == "drag") {
            // A drag over an item with a button (0 primary, 1 other) from (x0, y0) to (x1, y1),
            // pixels from the item's top-left corner, the event loop run between moves.
            std::string name;
            int button = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            words >> name >> button >> x0 >> y0 >> x1 >> y1;
            vdialogItem *i = dialog_item(name);
            if (i) {
                const int h = vdialogItemGetRect(i)->h;
                auto send = [&](int slot, int x, int y, int b) {
                    vevent ev;
                    ev.target = i;
                    ev.x = static_cast<short>(x);
                    ev.y = static_cast<short>(h - 1 - y);
                    ev.button = b;
                    if (auto method = vobjectMethod<vobjectEventMethod>(i, slot))
                        method(i, &ev);
                    drain_client_events();
                };
                const int b = button == 0 ? 1 : 3;
                send(vobjectBUTTON_DOWN, x0, y0, b);
                const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 2;
                for (int k = 1; k <= steps; ++k)
                    send(vobjectMOTION, x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps, b);
                send(vobjectBUTTON_UP, x1, y1, b);
            }
            printf("drag: %s\n", i ? name.c_str() : "(no item)");
        } else if (step == "pointer-to" || step == "type") {
            // The pointer moved onto an item's centre ("away": the screen's corner), or text
            // typed into the item as keys, replacing its text (under a window system).
            std::string name, text;
            words >> name;
            std::getline(words >> std::ws, text);
            vdialogItem *i = name == "away" ? nullptr : dialog_item(name);
            QPoint at(0, 0);
            if (i) {
                const vrect *w = vwindowGetRect(vdialogItemGetDialog(i));
                const vrect r = vdialogItemGetDialogRect(i);
                const int height = QGuiApplication::primaryScreen()->geometry().height();
                at = QPoint(w->x + r.x + r.w / 2, height - (w->y + r.y + r.h / 2));
            }
            if (step == "pointer-to") {
                QCursor::setPos(at);
            } else if (QWidget *q = QApplication::widgetAt(at)) {
                QTest::keyClick(q, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(q, QString::fromStdString(text));
            }
            veventProcessFor(50);
            printf("%s: %s\n", step.c_str(), name.c_str());
        } else if (step == "move-window") {
            // The window system moves a top-level window by its title.
            int x = 0, y = 0;
            std::string title;
            words >> x >> y;
            std::getline(words >> std::ws, title);
            bool moved = false;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle().toStdString() == title) {
                    w->move(x, y);
                    moved = true;
                }
            veventProcessFor(50);
            printf("move-window: %s\n", moved ? "moved" : "no window");
        } else if (step == "click-window") {
            std::string where, title;
            words >> where;
            std::getline(words >> std::ws, title);
            QWidget *target = nullptr;
            QPoint at;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle().toStdString() == title) {
                    if (where == "text") {
                        target = w->findChild<QLineEdit *>();
                        if (target)
                            at = target->rect().center();
                    } else {
                        const QPoint centre = w->rect().center();
                        QWidget *child = w->childAt(centre);
                        target = child ? child : w;
                        at = target->mapFrom(w, centre);
                    }
                }
            if (target)
                QTest::mouseClick(target, Qt::LeftButton, {}, at);
            veventProcessFor(50);
            printf("click-window: %s\n", target ? "clicked" : "no window");
        } else if (step == "wait") {
            int ms = 0;
            words >> ms;
            veventProcessFor(ms);
        } else if (step == "draw-wait") {
            drain_client_events();
            printf("draw-wait: %d\n", polsig_current() ? polsig_current()->serial : -1);
        } else if (step == "grab") {
            std::string name, path;
            words >> name >> std::quoted(path);
            vdialogItem *i = dialog_item(name);
            const vrect r = i ? vdialogItemGetDialogRect(i) : vrect{0, 0, 0, 0};
            vimage *img = r.w > 0 && r.h > 0 ? vimageCreate(r.w, r.h) : nullptr;
            if (img) {
                vdrawBeginImage(img);
                texturemeasure_draw_diagram(i);
                vdrawEnd();
                std::ofstream out(path, std::ios::binary);
                out << "P6\n" << r.w << " " << r.h << "\n255\n";
                for (int y = r.h - 1; y >= 0; --y)
                    for (int x = 0; x < r.w; ++x) {
                        unsigned char rgb[3];
                        vimageGetPixel(img, x, y, &rgb[0], &rgb[1], &rgb[2]);
                        out.write(reinterpret_cast<const char *>(rgb), 3);
                    }
                vimageDestroy(img);
            }
            printf("grab: %s %d %d\n", name.c_str(), r.w, r.h);
        } else if (step == "polsig") {
            // The signature window's state: title, fields, grid, orientation and height words.
            polsig_record *r = polsig_current();
            vdialog *w = polsig_window();
            if (!r || !w) {
                printf("polsig: none\n");
            } else {
                auto text = [&](const char *n) {
                    auto *t =
                        dynamic_cast<vtextitem *>(g_item_recurse_plus(w, n, __FILE__, __LINE__));
                    return std::string(t ? vtextitemGetText(t) : "");
                };
                printf("polsig: title %s\n", vwindowGetTitle(w));
                printf("polsig: cell %s line %s window %s type %d grid %d %d\n",
                       text("cell_text").c_str(), text("line_text").c_str(),
                       text("window_size_text").c_str(), r->sig_type, r->grid_x, r->grid_y);
                printf("polsig: base");
                for (float b : r->base)
                    printf(" %.9g", double(b));
                printf("\npolsig: heights");
                for (int k = 0; r->heights && k < r->grid_x * r->grid_y; ++k)
                    printf(" %08x", r->heights[k]);
                printf("\npolsig: model");
                for (float m : r->plot.model)
                    printf(" %.9g", double(m));
                printf("\npolsig: angles %.9g %.9g %.9g scale %.9g pan %d %d zscale %.9g\n",
                       double(r->alpha), double(r->beta), double(r->gamma), double(r->scale),
                       r->pan_x, r->pan_y, double(r->z_scale));
                printf("polsig: modes %d %d box %d axes %d size %d %d\n", r->draw_mode,
                       r->fallback_mode, r->show_bound_box, r->show_axes, r->width, r->height);
                for (const auto &[label, sig] :
                     {std::pair{"co", r->co_sig}, std::pair{"cross", r->cross_sig}}) {
                    printf("polsig: %s", label);
                    for (int k = 0; k < 961; ++k)
                        printf(" %.17g", sig[k]);
                    printf("\n");
                }
            }
        } else if (step == "answer") {
            std::string reply;
            words >> reply;
            // The visible yes/no notice (it has a "No" button); yes is its "Yes" or "OK", cancel
            // its "Cancel" (when it has one).
            bool done = false;
            // A telling notice may still be on its way from a script: "ok" waits for it.
            for (int tries = 0; !done && tries < (reply == "ok" ? 600 : 1); tries++) {
                if (tries) {
                    veventProcessFor(50);
                    rovuzu::run_ready(false);
                }
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (!w->isVisible() || done)
                        continue;
                    QAbstractButton *no = nullptr, *yes = nullptr, *cancel = nullptr;
                    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
                        if (!b->isVisible())
                            continue;
                        if (b->text() == "No")
                            no = b;
                        else if (b->text() == "Yes" || b->text() == "OK")
                            yes = b;
                        else if (b->text() == "Cancel")
                            cancel = b;
                    }
                    QAbstractButton *chosen = reply == "no" ? no : reply == "cancel" ? cancel : yes;
                    // Another reply names a button ("Close_All": the button "Close All").
                    if (reply != "yes" && reply != "no" && reply != "cancel" && reply != "ok") {
                        std::string title = reply;
                        std::replace(title.begin(), title.end(), '_', ' ');
                        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                            if (b->isVisible() && b->text().remove('&').toStdString() == title) {
                                b->click();
                                done = true;
                                break;
                            }
                        continue;
                    }
                    // "ok" also dismisses a notice that only tells (its one "OK").
                    if (((no && yes) || (yes && reply == "ok")) && chosen) {
                        chosen->click();
                        done = true;
                    }
                }
            }
            printf("answer: %s\n", done ? reply.c_str() : "no question");
            idle();
        } else if (step == "messages") {
            // The texts of the scrolling message windows on screen, new lines as "\n".
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w->windowTitle() != "Kestrum - Message Window")
                    continue;
                for (QPlainTextEdit *c : w->findChildren<QPlainTextEdit *>()) {
                    std::string line;
                    for (char ch : c->toPlainText().toStdString())
                        line += ch == '\n' ? std::string("\\n") : std::string(1, ch);
                    printf("message: %s\n", line.c_str());
                }
            }
        } else if (step == "focus-log") {
            // The titles of the windows that take the focus from here on, in order.
            static std::vector<std::string> *log = nullptr;
            static QMetaObject::Connection connection;
            if (!log) {
                log = new std::vector<std::string>;
                connection =
                    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [](QWindow *w) {
                        if (w)
                            log->push_back(w->title().toStdString());
                    });
            }
            std::string what;
            words >> what;
            if (what == "print") {
                drain_client_events();
                std::string line;
                for (const std::string &t : *log)
                    line += (line.empty() ? "" : "|") + t;
                printf("focus-log: %s\n", line.c_str());
            }
            log->clear();
        } else if (step == "window-open") {
            std::string name;
            words >> name;
            vdialog *d = shell_dialog(name);
            printf("window-open: %s %s\n", name.c_str(), d && vwindowIsOpen(d) ? "yes" : "no");
        } else if (step == "exit") {
            app_exit();
        } else
            printf("unknown step %s\n", step.c_str());
        fflush(stdout);
    }
    // The jobs still running (the system report it starts with) end first, and the windows
    // close, which ends their display engines' workers, as at the orderly exit: the exit would
    // otherwise destroy what a job or a worker still running reads.
    end_running_jobs();
    close_all_windows();
    exit(0);
}

// The entry PROBE_EMPTY_ENTRY names, emptied (see the head of this file).
void empty_table_entry(const std::string &entry) {
    if (entry == "FeatureLinks::annot_open") {
        FeatureLinks links = feature_links();
        links.annot_open = nullptr;
        feature_links_install(links);
    } else if (entry == "CanvasService::zoom_command") {
        CanvasService service = canvas_service();
        service.zoom_command = nullptr;
        canvas_service_install(service);
    } else if (entry == "WindowCommands") {
        window_commands_register(nullptr);
    } else {
        fprintf(stderr, "no table entry %s to empty\n", entry.c_str());
        exit(2);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (const char *entry = getenv("PROBE_EMPTY_ENTRY"))
        empty_table_entry(entry);
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen",
           0);
    ksmguig::set_notice_observer(&log_notice);
    notify_set_observer(&log_notify);
    annot_probe_setup();
    ShellOptions options;
    options.probe = true;
    options.after_startup = &run_steps;
    options.batch_job_spooled = &log_spooled;
    // At the orderly exit the batch parser thread has ended by itself.
    atexit([] { printf("parser thread: %s\n", be_parser_running() ? "running" : "ended"); });
    return shell_main(argc, argv, options);
}
