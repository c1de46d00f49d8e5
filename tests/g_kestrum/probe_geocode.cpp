/*
 * Acts out one scripted step at a time on the live geocoding wizard and prints what came of it to
 * standard output. geocode_probe_step matches the step's name, reads its arguments from the rest
 * of the stream, and either drives a widget or calls one of the helpers above it. A widget is
 * driven in two moves: its state is set first, then the matching notify code is sent, so the
 * wizard's own callbacks do the work. The wizard and GCP editor are reached through the shared
 * pointers geocode_info and gcp_edit_info, which may be null and are checked before use. Steps
 * that depend on background work run the event loop in slices until it is done or a time limit
 * passes.
 */
#include "probe_geocode.h"

#include "dig_serial.h"
#include "gcp.h"
#include "gcp_edit.h"
#include "gcp_windows.h"
#include "geocode_rectify.h"
#include "geocodetool.h"
#include "notify.h"
#include "records.h"

#include "canvas.h"
#include "canvas_position.h"
#include "choosers_internal.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ksmde/roam.h"
#include "ksmguig/chsr.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Picks a row of the open datum chooser, or a projection of the open projection chooser (its
// types are tried in turn), as a double click does.
bool list_pick(const std::string &name) {
    // Index 0 is the datum chooser and 1 the projection chooser. With both open, a datum row of
    // that name wins, because the projection chooser is tried only after the datum lists gave no
    // match.
    for (int which = 0; which < 2; ++which) {
        vdialog *d = ksmguig::geo_chooser_dialog(which);
        if (!d || !vwindowIsOpen(d))
            continue;
        // The order of the dialog's items is kept, since the projection chooser's two lists are
        // told apart below by position alone.
        std::vector<vlistview *> lists;
        for (vdialogItem *i : vdialogGetAllItems(d))
            if (auto *l = dynamic_cast<vlistview *>(i))
                lists.push_back(l);
        auto find_row = [&](vlistview *l) {
            for (int r = 0; r < vlistviewGetRowCount(l); ++r)
                if (name == vlistviewGetCellText(l, r, 0)) {
                    // The notify carries no row, so the row has to be selected before the double
                    // click is sent. The name must equal the text of column 0 exactly, and the
                    // first such row is taken.
                    vlistviewSelectRow(l, r, 1);
                    vdialogItemNotifyCode(l, nullptr, vnotifyDOUBLE_CLICK);
                    return true;
                }
            return false;
        };
        if (which == 0) {
            for (vlistview *l : lists)
                if (find_row(l))
                    return true;
            continue;
        }
        // The projection chooser: a list of types, and the names of the selected type.
        if (lists.size() < 2)
            continue;
        // Position decides the roles: the first list view holds the types, the second the names.
        vlistview *types = lists[0], *names = lists[1];
        for (int t = 0; t < vlistviewGetRowCount(types); ++t) {
            // The old selection is cleared so that one type at a time is selected. The select
            // notify must come before the search, because it is what makes the chooser show this
            // type's names. When no type has the name, the last type tried stays selected.
            vlistviewClearSelection(types);
            vlistviewSelectRow(types, t, 1);
            vdialogItemNotifyCode(types, nullptr, vnotifySELECT);
            if (find_row(names))
                return true;
        }
    }
    return false;
}

// The space itself must not be null, but its strings may be: each null one prints as "(none)", as
// passing null to %s is undefined. %.17g gives enough digits to read a double back unchanged.
void print_space(const char *tag, const CoordSpace *s) {
    std::printf("%s: %s %s %d %s %.17g\n", tag, s->datum ? s->datum : "(none)",
                s->projection ? s->projection : "(none)", s->coordinate_type,
                s->units ? s->units : "(none)", s->rotation);
}

// Changes nothing and copes with a wizard that is only partly there. The title, open, mode and
// rectify-jobs lines are printed in every case; the others appear only when the object they
// describe exists.
void geo_state() {
    vdialog *d = geocode_get_dialog();
    vnotebook *n = geocode_get_notebook();
    const char *title = d ? vwindowGetTitle(d) : nullptr;
    std::printf("geo-title: %s\n", title ? title : "(none)");
    std::printf("geo-open: %s\n", d && vwindowIsOpen(d) ? "yes" : "no");
    // Without a notebook this is null, and the loop below tests the notebook again in its
    // condition, so no tab line is printed.
    vnotebookPage *current = n ? vnotebookGetCurrentPage(n) : nullptr;
    for (int i = 0; n && i < vnotebookGetPageCount(n); ++i) {
        vnotebookPage *p = vnotebookGetPageAt(n, i);
        std::printf("geo-tab: %s%s\n", vdialogItemGetTitle(p), p == current ? " current" : "");
    }
    GeocodeToolInfo *info = geocode_info;
    if (!info) {
        std::printf("geo-mode: (none)\n");
    } else {
        std::printf("geo-mode: %d dirty %d\n", info->mode, info->dirty ? 1 : 0);
        if (DatasetHeader *h = info->header) {
            // A header need not have a warp control. The warp, DEM, orientation and output space
            // lines depend on it, while the dataset's space, camera and registration further down
            // are printed for any header.
            if (const WarpControl *w = h->rasterinfo.warp_control) {
                const Extents &e = w->extents;
                std::printf("geo-warp: type %d order %d sampling %d extents %d %.17g %.17g %.17g "
                            "%.17g\n",
                            w->WarpType, w->WarpOrder, w->WarpSampling, w->ExtentsUsed,
                            e.TopLeftCorner.x, e.TopLeftCorner.y, e.BottomRightCorner.x,
                            e.BottomRightCorner.y);
                std::printf("geo-cell: %.17g %.17g\n", w->OutputCellSizeX, w->OutputCellSizeY);
                std::printf("geo-null: %d %.17g\n", w->OutputHasNullCells, w->OutputNullCellValue);
                std::printf("geo-output: %s\n", w->OutputFile ? w->OutputFile : "(none)");
                std::printf("geo-rotation: %.17g\n", w->Rotation);
                std::printf("dem: %d %.17g %d %.17g\n", w->UseAverageHeight, w->AverageHeight,
                            w->DemBandNr, w->DemMeterFactor);
                const GivenOrthoInfo &o = w->given_orientation;
                std::printf("orientation: %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n",
                            o.AttitudeOmega, o.AttitudePhi, o.AttitudeKappa, o.SCALE,
                            o.ExposureCenterX, o.ExposureCenterY, o.ExposureCenterZ);
                // This o hides the orientation above, within this one statement.
                if (const CoordSpace *o = geocode_output_cspace(h))
                    print_space("geo-out-space", o);
                if (w->map_to_map_info)
                    print_space("geo-map-space", &w->map_to_map_info->CoordinateSpace);
            }
            print_space("geo-space", &h->coordspace);
            std::printf("camera: %s\n", h->SensorName ? h->SensorName : "(none)");
            const RasterInfo &r = h->rasterinfo;
            std::printf("geo-reg: %.17g %.17g %.17g %.17g\n", r.RegistrationCoord.x,
                        r.RegistrationCoord.y, r.RegistrationCellX, r.RegistrationCellY);
        }
    }
    // Only whether each link is set is printed, not its address, which would differ from run to
    // run.
    if (info && info->gcp)
        std::printf("geo-gcp: dshdr %s warp %s fiducials %s\n", info->gcp->dshdr ? "set" : "null",
                    info->gcp->warp ? "set" : "null", info->gcp->fiducials ? "set" : "null");
    std::printf("rectify-jobs: %d\n", geocode_count_rectify_jobs());
}

// Null covers three cases alike: no wizard dialog, no item of that name, and an item that is not a
// list view, for which dynamic_cast gives null.
vlistview *geo_list(const std::string &name) {
    vdialog *d = geocode_get_dialog();
    return d ? dynamic_cast<vlistview *>(g_item_recurse_plus(d, name.c_str(), __FILE__, __LINE__))
             : nullptr;
}

// The GCP editor's points with their predictions and residuals.
// The GCP window named by the rest of the line.
DestStruct *titled(std::istringstream &words, std::string *rest = nullptr) {
    std::string line;
    std::getline(words >> std::ws, line);
    // Longer titles must come before those they begin with. "CORRECTED GCP ZOOM 10 20 0" would
    // also match "CORRECTED GCP", as a space follows it there, and would leave " ZOOM 10 20 0" as
    // the rest. The test for a space or the end of the line refuses a title that merely starts a
    // longer word.
    for (const char *t :
         {"UNCORRECTED GCP ZOOM", "UNCORRECTED GCP", "CORRECTED GCP ZOOM", "CORRECTED GCP"})
        if (line.rfind(t, 0) == 0 && (line.size() == strlen(t) || line[strlen(t)] == ' ')) {
            // The rest keeps its leading space: "CORRECTED GCP 10 20 0" yields " 10 20 0". It is
            // filled in even when the lookup then finds no window, and is left untouched when no
            // title matches.
            if (rest)
                *rest = line.substr(strlen(t));
            return gcp_window_by_title(t);
        }
    return nullptr;
}

void window_state(DestStruct *d) {
    if (!d || !d->canvas || !d->algorithm) {
        printf("window: none\n");
        return;
    }
    const Algorithm *a = d->algorithm;
    // The roam history is a ring, so its newest index can be lower than its oldest. Adding the
    // ring's size N before the remainder keeps the depth from going negative: index 1 with oldest
    // N-2 gives (1 - (N-2) + N) % N = 3. A canvas without a roam view counts as depth 0.
    const KSMroam_info *r = d->canvas->roam_view;
    const int depth =
        r ? (r->history_index - r->history_oldest + ROAM_ZOOM_HISTORY) % ROAM_ZOOM_HISTORY : 0;
    // May be null for a window without GCP details; the marks then print as 0.
    const GcpWindowInfo *w = gcp_window_info_find(d);
    printf("window: %s|geolink %d|size %d %d|tl %.17g %.17g|br %.17g %.17g|history %d|"
           "marks %d\n",
           a->Name, canvas_get_geolink_mode(d->canvas), d->canvas->width, d->canvas->height,
           a->TopLeftCorner.x, a->TopLeftCorner.y, a->AdjustedBottomRight.x,
           a->AdjustedBottomRight.y, depth, w && w->marks_valid ? 1 : 0);
}

// The window's picture as the screen shows it, overlay included, as a binary PPM.
bool window_dump(DestStruct *d, const std::string &path) {
    // Refused before a file is created, so a missing window leaves any earlier picture at that
    // path as it was.
    if (!d || !d->canvas || !d->canvas->item || !d->canvas->window)
        return false;
    CanvasStruct *c = d->canvas;
    // Gives pending redraws a tenth of a second to reach the window. A snapshot taken at once
    // could show the picture from before the last step.
    veventProcessFor(100);
    vimage *shot = vwindowCreateSnapshot(c->window);
    if (!shot)
        return false;
    // The snapshot covers the whole window; this rectangle places the canvas item within it.
    const vrect r = *vdialogItemGetRect(c->item);
    const int h = vimageGetHeight(shot);
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        fprintf(f, "P6\n%d %d\n255\n", c->width, c->height);
        // PPM stores the top row first, while y counts up from the bottom here, so rows go out
        // from the highest y down: 2, 1, 0 for a height of 3.
        for (int y = c->height - 1; y >= 0; --y)
            for (int x = 0; x < c->width; ++x) {
                // A pixel beyond the snapshot's right or upper edge stays black but is still
                // written. The file thus keeps the three bytes per pixel, width times height, that
                // its header announces.
                unsigned char rgb[3] = {0, 0, 0};
                const int sy = r.y + y, sx = r.x + x;
                if (sx < vimageGetWidth(shot) && sy < h)
                    vimageGetPixel(shot, sx, sy, &rgb[0], &rgb[1], &rgb[2]);
                fwrite(rgb, 1, 3, f);
            }
        // Closing writes out what is still buffered, so a full disk may show only here; that is
        // why the result comes from the close.
        ok = fclose(f) == 0;
    }
    // Reached whether or not the file could be opened, so the snapshot is released in both cases.
    vimageDestroy(shot);
    return ok;
}

void gcp_points() {
    GcpEditInfo *g = gcp_edit_info;
    // Both the editor and its warp control are needed, as the points belong to the warp control
    // and the residuals to the editor's rows.
    if (!g || !g->warp) {
        std::printf("gcp-points: none\n");
        return;
    }
    std::printf("gcp-points: %d on %d mean %.17g grid %d\n", g->warp->NrControlPoints, g->n_on,
                g->mean_rms, g->grid_valid ? 1 : 0);
    for (int i = 0; i < g->warp->NrControlPoints; ++i) {
        const ControlPoint &p = g->warp->ControlPoints[i];
        const GcpRowInfo none{};
        // The rows can be absent or fewer than the points. With 5 points and 3 rows, points 3 and
        // 4 print the values of the empty row instead of reading past the array.
        const GcpRowInfo &r = g->rows && i < g->n_rows ? g->rows[i] : none;
        std::printf("gcp: %s|%d|%d|%.17g %.17g|%.17g %.17g|%.17g|%.17g %.17g|%.17g\n",
                    p.Point ? p.Point : "", p.On, p.Locked, p.CellX, p.CellY, p.ToX, p.ToY, p.ToZ,
                    r.predicted_x, r.predicted_y, r.rms);
    }
}

// Digitized positions as the listeners hear them.
void heard_pointer(int flag, void *data) {
    // Only the two flags that listen-pointer registers for are handled; any other flag or a null
    // event is dropped before the event is read.
    const auto *e = static_cast<const CanvasPointerEvent *>(data);
    if (!e || (flag != 0x100 && flag != 0x200))
        return;
    std::printf("pointer: 0x%x %d %d %d %.17g %.17g\n", flag, e->kind, e->button, e->modifiers,
                e->world.x, e->world.y);
    // Flushed at once, because output to a file or pipe is block buffered and the line could
    // otherwise appear long after the event.
    std::fflush(stdout);
}

void dig_print_state() {
    const DigitizerState &s = dig_state();
    std::printf("port: %s\n", s.port_open ? "open" : "closed");
    // The coefficients mean nothing until the transform is valid, so they are left out rather than
    // printed stale.
    if (!s.transform_valid) {
        std::printf("transform: invalid\n");
        return;
    }
    std::printf("transform:");
    for (double c : s.TabletTransform)
        std::printf(" %.17g", c);
    std::printf("\n");
}

// The rest of the step's words, a GCP file's path, with the editor pointed at the input header
// as the GCP pages point it.
std::string gcp_file_path(std::istringstream &words) {
    std::string path;
    // Reads to the end of the line, so a path may contain spaces.
    std::getline(words >> std::ws, path);
    GeocodeToolInfo *info = geocode_info;
    // Links are changed only when the wizard, its GCP editor and an input header all exist;
    // otherwise the editor keeps what it had. The warp link may become null if the header has no
    // warp control. Callers must come through here before the read or save, which are given only
    // the path.
    if (info && info->gcp && info->header) {
        info->gcp->dshdr = info->header;
        info->gcp->warp = info->header->rasterinfo.warp_control;
    }
    return path;
}

// Runs the window's loop, slice by slice, while `busy` holds and for at most `limit`; false when
// it still holds at the end.
template <typename Busy> bool loop_while(Busy busy, std::chrono::milliseconds limit, int slice) {
    // The deadline is fixed once, on a clock that changes of the system time don't move.
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the time, so work that ends during the last slice still
    // counts as finished. The time is looked at only between slices, so the limit can be overrun
    // by about one slice, or by a long callback.
    while (busy()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        veventFlushProcessing();
        veventProcessFor(slice);
    }
    return true;
}

} // namespace

// The result tells only whether the step's name is known here. A known step that cannot be carried
// out, such as a tab number out of range, still returns true, and most of them print a line saying
// so.
bool geocode_probe_step(const std::string &step, std::istringstream &words) {
    if (step == "tab") {
        int k = 0;
        // A missing or unreadable number leaves k at 0, which the range check refuses. Tabs count
        // from 1 and pages from 0, so "tab 1" selects page 0.
        words >> k;
        vnotebook *n = geocode_get_notebook();
        if (!n || k < 1 || k > vnotebookGetPageCount(n))
            std::printf("no tab %d\n", k);
        else
            vnotebookSetCurrentPage(n, vnotebookGetPageAt(n, k - 1));
    } else if (step == "geo-filter") {
        std::string extension, description;
        words >> extension;
        std::getline(words >> std::ws, description);
        if (geocode_info && geocode_info->chooser)
            g_chsr_set_current_extent(geocode_info->chooser, extension.c_str(),
                                      (description + " ").c_str());
    } else if (step == "geo-focus") {
        // The wizard as the active window, as after a click into it.
        if (vdialog *d = geocode_get_dialog()) {
            // Focus arrives through events from the window system, so the raise request is flushed
            // and the loop run five times for 20 ms before the focus window is compared.
            vwindowRaise(d);
            vwindowFlushRequests();
            for (int i = 0; i < 5; ++i)
                veventProcessFor(20);
        }
        std::printf("focus: %s\n",
                    vwindowGetFocusWindow() == geocode_get_dialog() ? "wizard" : "elsewhere");
    } else if (step == "geo-shown") {
        std::string name;
        words >> name;
        vdialogItem *i = g_item_as(geocode_get_dialog(), name.c_str());
        std::printf("geo-shown: %s %s\n", name.c_str(),
                    !i                      ? "missing"
                    : vdialogItemIsShown(i) ? "shown"
                                            : "hidden");
    } else if (step == "geo-menu") {
        std::string name;
        int index = 0;
        words >> name >> index;
        auto *o = dynamic_cast<voptionmenu *>(
            g_item_recurse_plus(geocode_get_dialog(), name.c_str(), __FILE__, __LINE__));
        if (o) {
            // Setting the selection from code is followed by the value notify, which carries no
            // index; the callback has to find the new entry already selected.
            voptionmenuSetSelection(o, index);
            vdialogItemNotifyCode(o, nullptr, vnotifyVALUE);
        } else {
            std::printf("no menu %s\n", name.c_str());
        }
    } else if (step == "list-pick") {
        std::string name;
        std::getline(words >> std::ws, name);
        std::printf("list-pick: %s\n", list_pick(name) ? "picked" : "not found");
    } else if (step == "gcp-read" || step == "gcp-save") {
        // Must run before either call below, as it also sets the editor's links.
        const std::string path = gcp_file_path(words);
        const int r = step == "gcp-read" ? gcp_file_read(nullptr, path.c_str())
                                         : gcp_file_save(nullptr, path.c_str());
        std::printf("%s: %d\n", step.c_str(), r);
    } else if (step == "gcp-read-timed") {
        // Until a worker's points have been taken and drawn, the window's loop running.
        const std::string path = gcp_file_path(words);
        const auto start = std::chrono::steady_clock::now();
        const int r = gcp_file_read(nullptr, path.c_str());
        // The read can return while a worker is still loading, so the pending count decides when
        // it is over. Slices of 1 ms keep the waiting from adding much to the measured time.
        const bool finished =
            loop_while([] { return gcp_file_reads_pending() > 0; }, std::chrono::minutes(2), 1);
        // Taken before anything is printed; it covers the read call and the loop together.
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        if (finished)
            std::printf("%s: %d %.1f ms\n", step.c_str(), r, took.count());
        else
            std::printf("%s: %d unfinished\n", step.c_str(), r);
    } else if (step == "window-state") {
        window_state(titled(words));
    } else if (step == "window-dump") {
        std::string path;
        DestStruct *d = titled(words, &path);
        printf("window-dump: %s\n",
               window_dump(d, path.substr(path.find_first_not_of(' '))) ? "written" : "failed");
    } else if (step == "pointer-in") {
        std::string rest;
        DestStruct *d = titled(words, &rest);
        std::istringstream args(rest);
        int x = 0, y = 0, kind = 0;
        args >> x >> y >> kind;
        if (d) {
            // The window is made current before the event goes out, so code that asks for the
            // current window during the event gets this one. Numbers missing from the step stay 0.
            dest_set_current(d);
            canvas_pointer_event(d, kind, 0, x, y, 0, 0);
        }
        printf("pointer-in: %s\n", d ? "sent" : "no window");
    } else if (step == "marker-toggle") {
        gcp_move_marker(nullptr, nullptr, true);
    } else if (step == "gcp-points") {
        gcp_points();
    } else if (step == "list-dump") {
        // The cell texts of each data row, columns joined by '|'.
        std::string name;
        words >> name;
        vlistview *l = geo_list(name);
        // Row 0 is passed over because the data starts at row 1; fp-rows, by contrast, prints from
        // row 0.
        for (int r = 1; l && r < vlistviewGetRowCount(l); ++r) {
            std::string line;
            for (int c = 0; c < vlistviewGetColumnCount(l); ++c)
                line += std::string(c ? "|" : "") + vlistviewGetCellText(l, r, c);
            std::printf("row: %s\n", line.c_str());
        }
        if (!l)
            std::printf("list-dump: no %s\n", name.c_str());
    } else if (step == "cell-select") {
        // A click on a cell.
        std::string name;
        int row = -1, column = -1;
        words >> name >> row >> column;
        if (vlistview *l = geo_list(name)) {
            // The cell must be selected first, as the notify names neither row nor column.
            vlistviewSelectCell(l, row, column);
            vdialogItemNotifyCode(l, nullptr, vnotifySELECT);
        }
        std::printf("cell-select: %s %d %d\n", name.c_str(), row, column);
    } else if (step == "cell-type") {
        // Typed into the in-place editor, then Return.
        std::string text;
        std::getline(words >> std::ws, text);
        GcpEditInfo *g = gcp_edit_info;
        vtextitem *editor = g ? g->cell_editview : nullptr;
        // An existing editor item is not enough: gcp_editing must be set too, or the text would go
        // to an editor that is not in use.
        if (editor && g->gcp_editing) {
            vtextitemSetText(editor, text.c_str());
            vevent ev;
            ev.key = vkeyRETURN;
            // Return is handed straight to the key method of the editor's class, so the step works
            // whichever window has the focus.
            if (auto key = vclassGet<vobjectEventMethod>(vobjectGetClass(editor), vobjectKEY_DOWN))
                key(editor, &ev);
            std::printf("cell-type: %s\n", text.c_str());
        } else {
            std::printf("cell-type: no edit\n");
        }
    } else if (step == "kill-watcher") {
        // The kill-request handler's call, from a thread of its own as the kill watcher makes it.
        std::thread watcher([] { geocode_kill_rectify_jobs(); });
        // Waits without running the event loop, so the count below is read only after the kill
        // call has returned.
        watcher.join();
        std::printf("rectify-jobs: %d\n", geocode_count_rectify_jobs());
    } else if (step == "geo-env") {
        std::string name, value;
        words >> name;
        std::getline(words >> std::ws, value);
        // "geo-env NAME" alone removes the variable; a step cannot set one to an empty value.
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    } else if (step == "progress-stop") {
        // New jobs are at the tail of the list, so the walk ends on the newest one, or on null
        // when there are none.
        WarpProcessInfo *newest = geocode_rectify_job_list();
        while (newest && newest->next)
            newest = newest->next;
        auto *stop = newest && newest->progress
                         ? dynamic_cast<vbutton *>(g_item_recurse_plus(
                               newest->progress, "progress_stop", __FILE__, __LINE__))
                         : nullptr;
        if (stop)
            vbuttonPress(stop);
        else
            std::printf("no job to stop\n");
    } else if (step == "wait-rectify") {
        double seconds = 0;
        words >> seconds;
        // Fractions count: 1.5 becomes 1500 ms. Whether time ran out is not kept, since the count
        // printed below shows it. The extra ten slices, 200 ms in all, run in either case.
        loop_while([] { return geocode_count_rectify_jobs() > 0; },
                   std::chrono::milliseconds(static_cast<long>(seconds * 1000)), 20);
        // The deferred notices of the end.
        for (int i = 0; i < 10; ++i)
            veventProcessFor(20);
        std::printf("rectify-jobs: %d\n", geocode_count_rectify_jobs());
    } else if (step == "fp-rows") {
        // The fiducial list's rows, cells separated by "|".
        auto *l = dynamic_cast<vlistview *>(
            g_item_recurse_plus(geocode_get_dialog(), "fp_list", __FILE__, __LINE__));
        for (int r = 0; l && r < vlistviewGetRowCount(l); ++r) {
            std::string row;
            for (int c = 0; c < vlistviewGetColumnCount(l); ++c) {
                // A cell without text may give null, which std::string must not be built from; it
                // becomes an empty column, so the separators still line up.
                const char *cell = vlistviewGetCellText(l, r, c);
                row += (c ? "|" : "") + std::string(cell ? cell : "");
            }
            std::printf("fp-row: %s\n", row.c_str());
        }
    } else if (step == "listen-pointer") {
        // 0x300 is 0x100 and 0x200 together, the two flags heard_pointer accepts. The listener
        // stays registered after the step, so later steps print pointer lines too.
        notify_register(0x300, &heard_pointer);
    } else if (step == "dig-state") {
        dig_print_state();
    } else if (step == "geo-state") {
        geo_state();
    } else {
        // No word has been read from the stream on this path, so another handler can still parse
        // the step.
        return false;
    }
    return true;
}
