// A window's display kept in step with its algorithm: handing it to the display engine, view
// modes (a 3-D one falls back to 2-D only where no 3-D view can be made), refitting after resizes,
// fitting a window to its data or the data to its window, geolink modes, look-up tables and
// datasets changed on disk.
#include "canvas.h"
#include "current_window.h"

#include "ksm3d_dialogs.h"
#include "notify.h"
#include "preferences.h"
#include "records.h"
#include "zoom.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/algorithms/vds_description.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/lut.h"
#include "kestrum/util/install_dirs.h"
#include "ksm3d/ksm3d.h"
#include "ksmde/realtime.h"
#include "ksmde/roam.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/notices.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

Algorithm *algorithm_of(CanvasStruct *c) {
    DestStruct *dest = canvas_find_dest(c);
    return dest ? dest->algorithm : nullptr;
}

// Whether the window's 3-D view is shown while the display is in full-screen stereo (a view of
// the display has stereo on).
bool in_full_screen_stereo(CanvasStruct *c) {
    auto *view = static_cast<KSM3d_view *>(c->view_3d);
    return view && KSM3d_stereo_is_fullscreen(view) && KSM3d_stereo_active(view) != 0;
}

void switch_mode(CanvasStruct *c, int mode, int announce) {
    Algorithm *a = algorithm_of(c);
    if (!a)
        return;
    const int old = c->view_mode;
    const bool changed = mode != c->view_mode;
    if (changed) {
        a->ViewMode = mode;
        c->view_mode = mode;
    }
    if (mode == 0) {
        if (old != 0) { // the 2-D window's algorithm keeps what the 3-D view was showing
            canvas_store_3d_view(c, a);
            // Full-screen stereo shows the view in half the window's height. (A view in stereo
            // itself leaves the window 400 x 400 as it goes, whatever its height.)
            if (in_full_screen_stereo(c) &&
                KSM3d_get_stereo_mode(static_cast<KSM3d_view *>(c->view_3d)) == 0)
                canvas_set_window_size(c, c->window_x, c->window_y, c->canvas_x, c->canvas_y,
                                       c->width, 2 * c->height);
        }
        canvas_destroy_3d_view(c);
        // A view in stereo left the window a size of its own, which brings no resize event: the
        // canvas follows the window at once, so that the 2-D view is made for that size.
        if (old != 0)
            canvas_follow_window(c);
        if (changed) {
            canvas_rethink_alg(c);
            canvas_update_scrollbars(c);
            canvas_create_roam_view(c, a);
        }
        DestStruct *dest = canvas_find_dest(c);
        canvas_set_popup_menu(c, dest && (dest->annotation || dest->link) ? 0 : 1);
        set_pointer_mode_all(get_pointer_mode());
    } else if (mode >= 1 && mode <= 4) {
        // The geolink mode the window keeps while it has no 2-D view: the 2-D view's, or none
        // (1) when the window comes from another 3-D mode. A switch to the mode the window
        // already shows keeps the mode it has.
        const bool keep = !c->roam_view && !changed;
        const int geolink = c->roam_view ? KSMroam_get_geopos_mode(c->roam_view) : 1;
        if (!canvas_create_3d_view(c)) {
            a->ViewMode = old == mode ? 0 : old;
            c->view_mode = a->ViewMode;
            switch_mode(c, 0, 1);
            return;
        }
        if (!keep)
            c->geolink_mode = geolink;
        auto *view = static_cast<KSM3d_view *>(c->view_3d);
        if (old == 0)
            canvas_rethink_alg(c);
        if (old == 0 && in_full_screen_stereo(c)) {
            canvas_set_window_size(c, c->window_x, c->window_y, c->canvas_x, c->canvas_y, c->width,
                                   c->height / 2);
        } else if (old != 0 && changed) {
            if (old == 3)
                KSM3d_do_set_proj_modl(view);
            else
                KSM3d_do_approach(view);
            KSM3d_reset_res(view);
        }
        canvas_3d_flythrough_switch(c);
        canvas_set_popup_menu(c, 0);
        canvas_set_cursor(c, get_pointer_mode() == 2 ? 3 : mode == 2 ? 4 : mode == 3 ? 9 : 3);
    }
    if (changed && announce == 1)
        notify_change(CHANGE_VIEW, nullptr);
    else if (changed && announce == 2)
        notify_change_no_refresh(CHANGE_VIEW, nullptr);
}

// The aspect (width / height) of the algorithm's extents in cells of its output header.
bool data_aspect(Algorithm *a, double *d, DatasetHeader **header) {
    DatasetHeader *h = nullptr;
    if (KSM_get_algorithm_dsh(&h, a, 1, 0) != 0 || !h) {
        if (h)
            ef_dshdr(h);
        return false;
    }
    const RasterInfo &ri = h->rasterinfo;
    if (ri.NrOfLines <= 0 || ri.cellinfo.Ydimension == 0) {
        ef_dshdr(h);
        return false;
    }
    *d = (ri.NrOfCellsPerLine * ri.cellinfo.Xdimension) / (ri.NrOfLines * ri.cellinfo.Ydimension);
    if (header)
        *header = h;
    else
        ef_dshdr(h);
    return true;
}

// The question put when a shown layer's dataset changed on disk to another coordinate system;
// on Yes every window's layers showing it are loaded again, taking the new system.
struct CoordinateQuestion {
    std::string dataset;
};

void coordinate_answer(int yes, void *data) {
    std::unique_ptr<CoordinateQuestion> q(static_cast<CoordinateQuestion *>(data));
    if (!yes)
        return;
    bool changed = false;
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            for (Surface *s = w->algorithm ? w->algorithm->surfaces : nullptr; s; s = s->next)
                for (Stream *l = s->streams; l; l = l->next)
                    if (l->Type != Stream_DynamicLink && l->Dataset &&
                        KSS_strcasecmp(l->Dataset, q->dataset.c_str()) == 0 &&
                        g_load_data_source_into_layer(w->algorithm, l, q->dataset.c_str(),
                                                      {.show_errors = true,
                                                       .adopt_registration = true,
                                                       .reproject = pref_reproject_on_fly()}) == 0)
                        changed = true;
    if (changed)
        notify_change(CHANGE_ALGORITHM, nullptr);
}

void ask_coordinate_change(const char *file, const std::string &dataset) {
    char text[4200];
    snprintf(text, sizeof text,
             "The dataset \"%s\" has changed on disk and is of a different coordinate system to "
             "the current algorithm.  Do you wish to change the current algorithm coordinate "
             "system?",
             file);
    g_getyn(nullptr, text, &coordinate_answer, new CoordinateQuestion{dataset});
}

} // namespace

void canvas_update_display(CanvasStruct *c) {
    if (!c)
        return;
    Algorithm *a = algorithm_of(c);
    if (c->roam_view && a)
        KSMroam_update_algorithm(c->roam_view, a);
    else if (c->view_3d && a)
        KSM3d_update_algorithm(static_cast<KSM3d_view *>(c->view_3d), a);
    canvas_check_datasets_on_disk(c);
}

void canvas_update_algorithm(CanvasStruct *c) {
    canvas_update_display(c);
}

void canvas_refresh(CanvasStruct *c) {
    canvas_update_display(c);
}

void canvas_auto_refresh(CanvasStruct *c) {
    if (pref_auto_refresh())
        canvas_update_display(c);
}

void canvas_stop_processing(CanvasStruct *c) {
    if (!c)
        return;
    if (!c->roam_view) {
        if (c->view_mode != 0 && c->view_3d) {
            KSM3d_stop_processing(static_cast<KSM3d_view *>(c->view_3d));
            canvas_progress_close(c);
        }
        return;
    }
    KSMroam_stop_processing(c->roam_view);
    KSMroam_kill_links(c->roam_view);
    if (KSMroam_have_dlinks(c->roam_view)) {
        c->busy = 0;
        notify_change(CHANGE_PROCESSING_DONE, c);
        dest_update_title(canvas_find_dest(c));
    }
}

void canvas_set_view_mode(CanvasStruct *c, int mode, int) {
    switch_mode(c, mode, 1);
}
void canvas_set_view_mode_from_alg_window(CanvasStruct *c, int mode) {
    switch_mode(c, mode, 2);
}
void canvas_set_view_mode_on_load(CanvasStruct *c, int mode, int) {
    switch_mode(c, mode, 0);
}

int canvas_rethink_alg(CanvasStruct *c) {
    DestStruct *dest = c ? canvas_find_dest(c) : nullptr;
    Algorithm *a = dest ? dest->algorithm : nullptr;
    if (!a)
        return 0;
    double hres = c->device && c->device->hres > 0 ? c->device->hres : 96;
    double vres = c->device && c->device->vres > 0 ? c->device->vres : 96;
    auto *view = static_cast<KSM3d_view *>(c->view_3d);
    const bool flat = c->view_mode == 0 && a->ViewMode == 0;
    const int mode = a->ViewMode;
    int width = c->width, height = c->height;
    if (!flat) {
        // A 3-D view is processed on its square grid of whole tiles, not at the window's size:
        // the algorithm is fitted to the grid as a 2-D one, at resolutions scaled so that the
        // grid covers what the window's shorter side would.
        a->ViewMode = 0;
        KSM3d_calc_max_alg_size(a, c->device ? c->device->config_3d : nullptr, view, nullptr,
                                nullptr, nullptr);
        width = KSM3d_get_grid_width(view);
        height = KSM3d_get_grid_height(view);
        const int g = std::max(width, height), s = std::min(c->width, c->height);
        if (g > 0 && s > 0) {
            hres = hres * g / s;
            vres = vres * g / s;
        }
    }
    const int rc = ksm_rethink_alg(a, width, height, hres, vres);
    if (p_current_config)
        a->EnforceAspect = p_current_config->EnforceAspectRatio;
    adjust_for_aspect(a, hres, vres);
    if (view)
        KSM3d_set_bi_rect(view, 0, 0, width, height);
    a->ViewMode = mode;
    return flat ? rc : 0;
}

void canvas_set_window_size(CanvasStruct *c, int window_x, int window_y, int canvas_x, int canvas_y,
                            int width, int height) {
    if (!c || !c->window)
        return;
    if (window_x == c->window_x && window_y == c->window_y && canvas_x == c->canvas_x &&
        canvas_y == c->canvas_y && width == c->width && height == c->height)
        return;
    vrect r = *vwindowGetRect(c->window);
    const int top = r.y + r.h;
    r.w = static_cast<short>(width);
    r.h = static_cast<short>(height);
    r.y = static_cast<short>(top - height);
    vwindowSetRect(c->window, &r);
    // The size the window took (the toolkit keeps a minimum size).
    const vrect wanted = *vwindowGetRect(c->window);
    // The canvas fills the window: the report of this size is the one it takes as the program's.
    c->auto_width = wanted.w;
    c->auto_height = wanted.h;
    vwindowFlushRequests();
    // Under a window manager a report of the window's earlier size (the manager's answer to its
    // opening) can still be on its way and undo the size just set; the manager's answer to this
    // request comes after it. The window's size is then awaited (for at most two seconds), so that
    // the canvas follows the window's real size and a drawing that comes next is at that size. A
    // size the program sets itself brings no resize event otherwise: the canvas follows at once.
    const auto has_wanted_size = [&] {
        const vrect *now = vwindowGetRect(c->window);
        return now->w == wanted.w && now->h == wanted.h;
    };
    for (int waited = 0; !has_wanted_size() && waited < 2000; waited += 5) {
        ksm_usleep(5000);
        vwindowFlushRequests();
    }
    canvas_follow_window(c);
}

void fit_size_to_aspect(double d, int *pw, int *ph) {
    int w = *pw, h = *ph;
    const double a = static_cast<double>(w) / h;
    if (d > a) {
        h = static_cast<int>(std::floor(w / d + 0.5));
        if (d > 1)
            w = static_cast<int>(std::floor(h * d + 0.5));
    } else if (d < a) {
        w = static_cast<int>(std::floor(h * d + 0.5));
        if (d < 1)
            h = static_cast<int>(std::floor(w / d + 0.5));
    }
    if (static_cast<double>(w) / h > 1) {
        if (h < 128 && w < 400) {
            h = static_cast<int>(std::floor(400 / d + 0.5));
            w = static_cast<int>(std::floor(h * d + 0.5));
        }
    } else if (w < 128 && h < 400) {
        w = static_cast<int>(std::floor(400 * d + 0.5));
        h = static_cast<int>(std::floor(w / d + 0.5));
    }
    *pw = w < 128 ? 128 : w;
    *ph = h < 128 ? 128 : h;
}

void canvas_fit_size_to_alg(CanvasStruct *c, Algorithm *a) {
    double d = 0;
    if (!c || !a || c->height <= 0 || !data_aspect(a, &d, nullptr) || d <= 0)
        return;
    int w = c->width, h = c->height;
    fit_size_to_aspect(d, &w, &h);
    canvas_set_window_size(c, c->window_x, c->window_y, c->canvas_x, c->canvas_y, w, h);
}

void alg_fit_extents_to_canvas(CanvasStruct *c, Algorithm *a) {
    if (!c || !a || c->height <= 0)
        return;
    const double aspect = static_cast<double>(c->width) / c->height;
    double d = 0;
    DatasetHeader *h = nullptr;
    if (!data_aspect(a, &d, &h))
        return;
    const RasterInfo &ri = h->rasterinfo;
    Dscoord br{};
    if (d > aspect &&
        cvt_cell_to_coord(h, ri.NrOfCellsPerLine, ri.NrOfLines * d / aspect, &br) == 0)
        a->BottomRightCorner = br;
    else if (d < aspect &&
             cvt_cell_to_coord(h, ri.NrOfCellsPerLine * aspect / d, ri.NrOfLines, &br) == 0)
        a->BottomRightCorner = br;
    ef_dshdr(h);
}

int canvas_get_geolink_mode(CanvasStruct *c) {
    if (!c)
        return 0;
    return c->roam_view ? KSMroam_get_geopos_mode(c->roam_view) : c->geolink_mode;
}

void canvas_set_geolink_mode(CanvasStruct *c, int mode) {
    if (c->roam_view)
        KSMroam_set_geopos_mode(c->roam_view, mode);
    c->geolink_mode = mode;
}

void canvas_redraw_transforms(CanvasStruct *c) {
    if (!c)
        return;
    if (c->view_mode >= 1 && c->view_mode <= 4) {
        auto *view = static_cast<KSM3d_view *>(c->view_3d);
        Algorithm *a = algorithm_of(c);
        if (!view || !a)
            return;
        const int zscale = KSM3d_apply_zscale(a, view);
        const int zoffset = KSM3d_apply_zoffset(a, view);
        // A changed transparency has drawn its frame already.
        if (KSM3d_apply_transp(a, view) == 0 && (zscale != 0 || zoffset != 0))
            KSM3d_draw_scene(view);
        return;
    }
    if (!c->roam_view)
        return;
    KSMrt_trans_init(c->roam_view);
    KSMrt_trans_update(c->roam_view);
    KSMrt_trans_fini(c->roam_view);
}

int canvas_load_lut(CanvasStruct *c, Surface *s, const char *name) {
    char buffer[1000];
    snprintf(buffer, sizeof buffer, "%s", name ? name : "");
    char path[KSM_INSTALL_PATH_SIZE + 1] = {};
    if (const int rc = KSM_get_lut_name(buffer, path); rc != 0)
        return rc;
    LookUpTable *lut = nullptr;
    if (const int rc = eg_lut(&lut, path); rc != 0) {
        if (lut)
            ef_lut(lut);
        return rc;
    }
    if (s->lut)
        ef_lut(s->lut);
    s->lut = lut;
    if (s->LookupTable != name) {
        free(s->LookupTable);
        s->LookupTable = strsave(buffer);
    }
    if (c) {
        KSMrt_new_lut(c->roam_view); // nothing without a 2-D view
        canvas_redraw_transforms(c);
    }
    return 0;
}

void canvas_check_datasets_on_disk(CanvasStruct *c) {
    DestStruct *dest = canvas_find_dest(c);
    Algorithm *a = dest ? dest->algorithm : nullptr;
    if (!a)
        return;
    bool reloaded = false;
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next) {
            if (l->Type == Stream_DynamicLink || !l->dshdr || !l->dshdr->Name)
                continue;
            const std::string name = l->dshdr->Name;
            std::string file = name;
            if (l->dshdr->DataSetType == DataSetType_Translated) {
                char *kss = KSM_replace_ext(name.c_str(), ".kss");
                if (kss && fileexists(kss))
                    file = kss;
                safe_free(kss);
            }
            struct stat st {};
            if (stat(file.c_str(), &st) != 0) {
                if (errno == ENOENT && !KSM_path_is_url(name.c_str()))
                    g_pop_warning(nullptr, "Non Existant Dataset Header %s\n", name.c_str());
                continue;
            }
            // The time the layer remembers is the one the layer set-up stamps (the data file's),
            // so the comparison takes the same file's time: another file's would differ at every
            // pass and reload without end.
            if (KSS_dataset_time_stamp(l->dshdr) == l->time_stamp)
                continue;
            const int was_off = l->TurnedOff;
            const std::string dataset = l->Dataset ? l->Dataset : name;
            if (g_load_data_source_into_layer(a, l, dataset.c_str(),
                                              {.reproject = pref_reproject_on_fly()}) == 0) {
                if (was_off)
                    l->TurnedOff = 1;
                reloaded = true;
            }
            if (!was_off && l->TurnedOff && l->dshdr &&
                !coordspaces_equal(&l->dshdr->coordspace, &a->coordspace)) {
                ask_coordinate_change(l->dshdr->Name ? l->dshdr->Name : name.c_str(), dataset);
                break; // the rest of this surface waits for the next pass
            }
        }
    if (!reloaded)
        return;
    if (dest == current_dest)
        notify_change(CHANGE_DATASET, nullptr);
    else
        canvas_update_algorithm(c);
}
