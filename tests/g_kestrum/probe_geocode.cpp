#include "probe_geocode.h"

#include "dig_serial.h"
#include "gcp.h"
#include "geocode_rectify.h"
#include "geocodetool.h"
#include "notify.h"
#include "records.h"

#include "choosers_internal.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/chsr.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Picks a row of the open datum chooser, or a projection of the open projection chooser (its
// types are tried in turn), as a double click does.
bool list_pick(const std::string &name) {
    for (int which = 0; which < 2; ++which) {
        vdialog *d = ksmguig::geo_chooser_dialog(which);
        if (!d || !vwindowIsOpen(d))
            continue;
        std::vector<vlistview *> lists;
        for (vdialogItem *i : vdialogGetAllItems(d))
            if (auto *l = dynamic_cast<vlistview *>(i))
                lists.push_back(l);
        auto find_row = [&](vlistview *l) {
            for (int r = 0; r < vlistviewGetRowCount(l); ++r)
                if (name == vlistviewGetCellText(l, r, 0)) {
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
        vlistview *types = lists[0], *names = lists[1];
        for (int t = 0; t < vlistviewGetRowCount(types); ++t) {
            vlistviewClearSelection(types);
            vlistviewSelectRow(types, t, 1);
            vdialogItemNotifyCode(types, nullptr, vnotifySELECT);
            if (find_row(names))
                return true;
        }
    }
    return false;
}

void print_space(const char *tag, const CoordSpace *s) {
    std::printf("%s: %s %s %d %s %.17g\n", tag, s->datum ? s->datum : "(none)",
                s->projection ? s->projection : "(none)", s->coordinate_type,
                s->units ? s->units : "(none)", s->rotation);
}

void geo_state() {
    vdialog *d = geocode_get_dialog();
    vnotebook *n = geocode_get_notebook();
    const char *title = d ? vwindowGetTitle(d) : nullptr;
    std::printf("geo-title: %s\n", title ? title : "(none)");
    std::printf("geo-open: %s\n", d && vwindowIsOpen(d) ? "yes" : "no");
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
    if (info && info->gcp)
        std::printf("geo-gcp: dshdr %s warp %s fiducials %s\n", info->gcp->dshdr ? "set" : "null",
                    info->gcp->warp ? "set" : "null", info->gcp->fiducials ? "set" : "null");
    std::printf("rectify-jobs: %d\n", geocode_count_rectify_jobs());
}

// Digitized positions as the listeners hear them.
void heard_pointer(int flag, void *data) {
    const auto *e = static_cast<const CanvasPointerEvent *>(data);
    if (!e || (flag != 0x100 && flag != 0x200))
        return;
    std::printf("pointer: 0x%x %d %d %d %.17g %.17g\n", flag, e->kind, e->button, e->modifiers,
                e->world.x, e->world.y);
    std::fflush(stdout);
}

void dig_print_state() {
    const DigitizerState &s = dig_state();
    std::printf("port: %s\n", s.port_open ? "open" : "closed");
    if (!s.transform_valid) {
        std::printf("transform: invalid\n");
        return;
    }
    std::printf("transform:");
    for (double c : s.TabletTransform)
        std::printf(" %.17g", c);
    std::printf("\n");
}

} // namespace

bool geocode_probe_step(const std::string &step, std::istringstream &words) {
    if (step == "tab") {
        int k = 0;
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
            vwindowRaise(d);
            vwindowFlushRequests();
            for (int i = 0; i < 5; ++i)
                veventProcessFor(20);
        }
        std::printf("focus: %s\n",
                    vwindowGetFocusWindow() == geocode_get_dialog() ? "wizard" : "elsewhere");
    } else if (step == "geo-menu") {
        std::string name;
        int index = 0;
        words >> name >> index;
        auto *o = dynamic_cast<voptionmenu *>(
            g_item_recurse_plus(geocode_get_dialog(), name.c_str(), __FILE__, __LINE__));
        if (o) {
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
        std::string path;
        std::getline(words >> std::ws, path);
        // The editor works on the input header, as the GCP pages point it.
        GeocodeToolInfo *info = geocode_info;
        if (info && info->gcp && info->header) {
            info->gcp->dshdr = info->header;
            info->gcp->warp = info->header->rasterinfo.warp_control;
        }
        const int r = step == "gcp-read" ? gcp_file_read(nullptr, path.c_str())
                                         : gcp_file_save(nullptr, path.c_str());
        std::printf("%s: %d\n", step.c_str(), r);
    } else if (step == "kill-watcher") {
        // The kill-request handler's call, from a thread of its own as the kill watcher makes it.
        std::thread watcher([] { geocode_kill_rectify_jobs(); });
        watcher.join();
        std::printf("rectify-jobs: %d\n", geocode_count_rectify_jobs());
    } else if (step == "geo-env") {
        std::string name, value;
        words >> name;
        std::getline(words >> std::ws, value);
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    } else if (step == "progress-stop") {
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
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (geocode_count_rectify_jobs() > 0 && std::chrono::steady_clock::now() < end) {
            veventFlushProcessing();
            veventProcessFor(20);
        }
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
                const char *cell = vlistviewGetCellText(l, r, c);
                row += (c ? "|" : "") + std::string(cell ? cell : "");
            }
            std::printf("fp-row: %s\n", row.c_str());
        }
    } else if (step == "listen-pointer") {
        notify_register(0x300, &heard_pointer);
    } else if (step == "dig-state") {
        dig_print_state();
    } else if (step == "geo-state") {
        geo_state();
    } else {
        return false;
    }
    return true;
}
