// The algorithm page (datum, projection and rotation of the algorithm's coordinate space) and
// the 3-D view settings with the terrain-detail read-out.
#include "alg_pages.h"

#include "alg_window.h"

#include "canvas_service.h"
#include "feature_links.h"
#include "notify.h"
#include "preferences.h"
#include "records.h"

#include "kestrum/algorithms/vds_description.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/angles.h"
#include "ksm3d/ksm3d.h"
#include "ksmguig/choosers.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kInchesPerMetre = 39.37008;
constexpr const char *kTerrainPref = "KSM3D_DEFAULT_TERRAIN_DETAIL";

// The algorithm window's algorithm page and 3-D view settings, kept by the window: their items
// and how the rotation was last typed.
struct AlgPages : g_single_dialog<AlgPages> {
    using g_single_dialog::g_single_dialog;
    vtextitem *rotation_item = nullptr;
    vlabel *datum_label = nullptr, *projection_label = nullptr;
    int rotation_decimal = 0; // the rotation was last typed as a decimal number

    voptionmenu *draw_mode = nullptr;
    vcontrol *slider = nullptr;
    vlabel *min_label = nullptr, *max_label = nullptr, *info_label = nullptr;
    vtoggle *stereo = nullptr, *bounding_box = nullptr, *lights = nullptr;
    bool stereo_first_use = true;
};
// The pages of the window they were last set up in (the algorithm window, one per process).
AlgPages *pages() {
    return AlgPages::the();
}
// The pages of a window, made when it has none yet.
AlgPages *pages_of(vdialog *dialog) {
    AlgPages *p = pages();
    return p && p->dialog == dialog ? p : AlgPages::adopt(dialog);
}

const int kDrawModes[] = {3, 7, 8, 9};
const char *const kDrawModeNames[] = {"Wireframe", "Smooth Shaded", "Textured", "Auto"};

template <class T> T *find_as(vdialog *d, const char *name) {
    return dynamic_cast<T *>(g_item_recurse_plus(d, name, __FILE__, __LINE__));
}

Algorithm *algorithm() {
    return alg_window_algorithm();
}
CanvasStruct *canvas() {
    DestStruct *dest = alg_window_dest();
    return dest ? dest->canvas : nullptr;
}
KSM3d_view *view() {
    return canvas() ? static_cast<KSM3d_view *>(canvas()->view_3d) : nullptr;
}
void *display() {
    return canvas() && canvas()->device ? canvas()->device->config_3d : nullptr;
}

void set_label(vlabel *label, const char *text) {
    if (label)
        vdialogItemSetTitle(label, text);
}

bool same_text(const char *a, const char *b) {
    return a && b && KSS_strcasecmp(a, b) == 0;
}

// The algorithm's extents in another space: false (with the library's error recorded) when its
// header or the reprojection fails.
bool extents_in(Algorithm *a, const CoordSpace *space, Dscoord *top_left, Dscoord *bottom_right) {
    DatasetHeader *header = nullptr;
    const bool ok = KSM_get_algorithm_dsh(&header, a, 0, 0) == 0 && header &&
                    KSM_calculate_reprojected_extents(space, header, top_left, bottom_right) == 0;
    if (header)
        ef_dshdr(header);
    return ok;
}

// Every raster layer's dataset again, in the algorithm's new space; a layer that was off stays
// off.
void reload_layers(Algorithm *a) {
    const int reproject = pref_reproject_on_fly() ? 1 : 0;
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next) {
            if (l->Type == Stream_DynamicLink || !l->Dataset || !l->Dataset[0])
                continue;
            const int was_off = l->TurnedOff;
            if (g_load_data_source_into_layer(
                    a, l, l->Dataset,
                    {.show_errors = !l->TurnedOff, .reproject = reproject != 0}) == 0 &&
                was_off)
                l->TurnedOff = 1;
        }
}

void apply_extents(Algorithm *a, const Dscoord &top_left, const Dscoord &bottom_right) {
    change_alg_extents(a, &top_left, &bottom_right);
    if (a->ViewMode == ViewMode_Planimetric2D && canvas())
        canvas_service().fit_extents(canvas(), a);
}

void refuse(const CoordSpace &space) {
    AlgPages *sd = pages();
    if (!sd)
        return;
    g_pop_warning(sd->dialog, "Invalid or incompatible datum or projection \"%s\", \"%s\"",
                  space.datum ? space.datum : "", space.projection ? space.projection : "");
}

// A rectangle's four corners converted; false when one fails.
bool convert_rectangle(const CoordSpace *from, const CoordSpace *to, const Extents &in,
                       Extents *out) {
    const Dscoord &tl = in.TopLeftCorner, &br = in.BottomRightCorner;
    const Dscoord corners[4] = {{tl.x, tl.y, 0}, {br.x, tl.y, 0}, {br.x, br.y, 0}, {tl.x, br.y, 0}};
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (const Dscoord &c : corners) {
        Dscoord o{};
        if (cvt_any_coord_to_coord(from, &c, to, &o) != 0)
            return false;
        x0 = std::min(x0, o.x), x1 = std::max(x1, o.x);
        y0 = std::min(y0, o.y), y1 = std::max(y1, o.y);
    }
    *out = in;
    out->TopLeftCorner.x = x0, out->TopLeftCorner.y = y1;
    out->BottomRightCorner.x = x1, out->BottomRightCorner.y = y0;
    return true;
}

void memory_estimate(long side) {
    AlgPages *sd = pages();
    if (!sd)
        return;
    const Algorithm *a = algorithm();
    const double per_surface = std::max(1.0, double(side) * double(side) * 12.0 / 1048576.0);
    char text[160];
    snprintf(text, sizeof text, "%.0lf Mb of memory required for %ldx%ld terrain detail",
             per_surface * (a ? nr_surfaces_in_alg(a) : 0), side, side);
    set_label(sd->info_label, text);
}

void toggle_stereo() {
    AlgPages *sd = pages();
    if (!sd)
        return;
    if (!feature_links().view3d_toggle_stereo(canvas())) {
        g_pop_warning(sd->dialog, "%s", KSS_error_text());
        if (sd->stereo)
            vtoggleSetValue(sd->stereo, 0);
    }
}

void stereo_answer(int answer, void *) {
    AlgPages *sd = pages();
    if (!sd)
        return;
    if (answer != 1) {
        if (sd->stereo)
            vtoggleSetValue(sd->stereo, 0);
        return;
    }
    if (KSM3d_view *v = view()) {
        KSM3d_set_stereo_angle(v, pref_stereo_angle());
        KSM3d_set_stereo_separation(v, pref_stereo_separation());
    }
    if (alg_window_dest())
        toggle_stereo();
}

} // namespace

void (*alg_pages_ask)(vwindow *, const char *, g_answer_func, void *) = &g_getyn;

void alg_pages_setup(vdialog *dialog) {
    AlgPages *sd = pages_of(dialog);
    if (!sd)
        return;
    sd->rotation_item = find_as<vtextitem>(dialog, "algorithm_proj2");
    sd->datum_label = find_as<vlabel>(dialog, "datum_label");
    sd->projection_label = find_as<vlabel>(dialog, "text_label_proj");
    if (sd->rotation_item)
        vdialogItemSetNotify(sd->rotation_item, &rotation_text_changed);
}

void alg_page_update() {
    AlgPages *sd = pages();
    if (!sd)
        return;
    Algorithm *a = algorithm();
    if (!sd->dialog || !a || !pref_reproject_on_fly())
        return;
    const CoordSpace &cs = a->coordspace;
    if (cs.datum)
        set_label(sd->datum_label, cs.datum);
    if (cs.projection)
        set_label(sd->projection_label, cs.projection);
    if (!sd->rotation_item)
        return;
    const double degrees = cs.rotation * 180.0 / M_PI;
    if (sd->rotation_decimal) {
        g_text_force_float_with_precision(sd->rotation_item, degrees, 4, nullptr, nullptr);
        vdialogItemSetNotify(sd->rotation_item, &rotation_text_changed);
    } else {
        char text[64] = {};
        d_to_dmsstr(text, sizeof text, degrees);
        vtextitemSetText(sd->rotation_item, text);
    }
    if (is_raw_cspace(&cs))
        vdialogItemDisable(sd->rotation_item);
    else
        vdialogItemEnable(sd->rotation_item);
}

double rotation_text_value(vtextitem *item) {
    AlgPages *sd = pages();
    if (!sd)
        return 0;
    char *text = g_get_as_text(item, "0");
    double degrees = 0;
    if (text && strchr(text, ':')) {
        degrees = dmsstr_to_d(text);
        sd->rotation_decimal = 0;
    } else {
        degrees = atof(text ? text : "0");
        sd->rotation_decimal = 1;
    }
    safe_free(text);
    return degrees;
}

void rotation_text_changed(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT)
        return;
    double degrees = 0;
    try {
        degrees = rotation_text_value(static_cast<vtextitem *>(item));
    } catch (const vexception &) {
        degrees = 0;
    }
    rotation_apply(degrees);
}

void rotation_commit() {
    AlgPages *sd = pages();
    if (!sd)
        return;
    if (sd->rotation_item)
        rotation_apply(rotation_text_value(sd->rotation_item));
}

int rotation_apply(double degrees) {
    AlgPages *sd = pages();
    if (!sd)
        return 0;
    Algorithm *a = algorithm();
    if (!a)
        return 0;
    const double r = degrees * M_PI / 180.0;
    if (static_cast<float>(r) == static_cast<float>(a->coordspace.rotation))
        return 1;
    CoordSpace *space = nullptr;
    if (cp_coordspace(&space, &a->coordspace) != 0 || !space)
        return 0;
    space->rotation = r;
    Dscoord top_left{}, bottom_right{};
    const bool ok = extents_in(a, space, &top_left, &bottom_right);
    ef_coordspace(space);
    if (!ok) {
        // The new space cannot hold the algorithm: nothing changes.
        g_pop_warning(sd->dialog, "%s", KSS_error_text());
        alg_page_update();
        return 0;
    }
    a->coordspace.rotation = r;
    reload_layers(a);
    apply_extents(a, top_left, bottom_right);
    notify_change(CHANGE_VIEW, nullptr);
    return 1;
}

CoordSpace *alg_chosen_space(const CoordSpace *old, const char *projection, const char *datum) {
    CoordSpace *space = nullptr;
    if (!old || cp_coordspace(&space, old) != 0 || !space)
        return nullptr;
    if (datum) {
        safe_free(space->datum);
        space->datum = strsave(datum);
    }
    if (projection) {
        safe_free(space->projection);
        space->projection = strsave(projection);
    }
    auto set_units = [space](const char *units) {
        safe_free(space->units);
        space->units = strsave(units);
    };
    if (same_text(space->datum, "RAW") && same_text(space->projection, "RAW")) {
        space->coordinate_type = CoordSys_RAW;
        set_units("meters");
    } else if (same_text(old->datum, "RAW") && same_text(old->projection, "RAW")) {
        space->coordinate_type = CoordSys_EN;
        set_units("natural");
    }
    if (same_text(space->projection, "GEODETIC"))
        set_units("natural");
    return space;
}

int proj_dat_chosen(vdialog *, const char *projection, const char *datum) {
    AlgPages *sd = pages();
    if (!sd)
        return 0;
    Algorithm *a = algorithm();
    if (!a)
        return 1;
    CoordSpace &old = a->coordspace;
    const bool datum_differs = datum && !same_text(datum, old.datum);
    const bool projection_differs = projection && !same_text(projection, old.projection);
    if (!datum_differs && !projection_differs)
        return 1;
    CoordSpace *space = alg_chosen_space(&old, projection, datum);
    if (!space)
        return 0;
    if (!KSM_coordspace_valid(space)) {
        refuse(*space);
        ef_coordspace(space);
        return 0;
    }
    // The extents in the new space, from an unrotated algorithm.
    Dscoord top_left{}, bottom_right{};
    bool ok;
    const double old_rotation = old.rotation;
    const Dscoord old_tl = a->TopLeftCorner, old_br = a->BottomRightCorner;
    if (static_cast<float>(old_rotation) == 0.0f) {
        ok = extents_in(a, space, &top_left, &bottom_right);
    } else {
        CoordSpace *flat = nullptr;
        ok = cp_coordspace(&flat, &old) == 0 && flat;
        if (ok) {
            flat->rotation = 0;
            ok = extents_in(a, flat, &a->TopLeftCorner, &a->BottomRightCorner);
            ef_coordspace(flat);
        }
        if (ok) {
            old.rotation = 0;
            ok = extents_in(a, space, &top_left, &bottom_right);
        }
    }
    if (!ok) {
        // The algorithm cannot be placed in the new space: it stays as it was.
        old.rotation = old_rotation;
        a->TopLeftCorner = old_tl, a->BottomRightCorner = old_br;
        g_pop_warning(sd->dialog, "%s", KSS_error_text());
        ef_coordspace(space);
        return 0;
    }
    space->rotation = old.rotation;
    PageSize &page = a->pagesize;
    Extents page_rect{}, content{};
    if (convert_rectangle(&old, space, page.PageExtents, &page_rect) &&
        convert_rectangle(&old, space, page.ContentExtents, &content)) {
        page.PageExtents = page_rect;
        page.ContentExtents = content;
        double metres = 0;
        if (page.PageWidth > 0 && distance_coords_meters(space, &content.TopLeftCorner,
                                                         &content.BottomRightCorner, &metres) == 0)
            page.Scale = metres * kInchesPerMetre / page.PageWidth;
    }
    ef_coordspace_contents(&old);
    cp_coordspace_noalloc(&old, space);
    ef_coordspace(space);
    reload_layers(a);
    apply_extents(a, top_left, bottom_right);
    notify_change(CHANGE_VIEW, nullptr);
    return 1;
}

void alg_datum_button() {
    AlgPages *sd = pages();
    if (!sd)
        return;
    Algorithm *a = algorithm();
    if (!a)
        return;
    g_select_proj_dat(sd->dialog, a->coordspace.projection, a->coordspace.datum, &proj_dat_chosen);
}

void terrain_items_setup(vdialog *dialog) {
    AlgPages *sd = pages_of(dialog);
    if (!sd)
        return;
    if ((sd->draw_mode = find_as<voptionmenu>(dialog, "3d_draw_mode"))) {
        vmenu *m = vmenuCreate();
        for (const char *name : kDrawModeNames)
            vmenuAppendItem(m, vmenuItemCreate(name));
        voptionmenuSetMenu(sd->draw_mode, m);
    }
    sd->slider = find_as<vcontrol>(dialog, "terrain_slider");
    sd->min_label = find_as<vlabel>(dialog, "min_label");
    sd->max_label = find_as<vlabel>(dialog, "max_label");
    sd->info_label = find_as<vlabel>(dialog, "info_label");
    sd->stereo = find_as<vtoggle>(dialog, "stereo");
    sd->bounding_box = find_as<vtoggle>(dialog, "bounding_box");
    sd->lights = find_as<vtoggle>(dialog, "lights");
    if (sd->stereo && !getenv("WIN32_SHOW_STEREO")) {
        vdialogItemHide(sd->stereo);
        vdialogItemDisable(sd->stereo);
    }
}

void alg_window_3d_refresh() {
    AlgPages *sd = pages();
    if (!sd)
        return;
    Algorithm *a = algorithm();
    if (!sd->dialog || !a)
        return;
    KSM3d_view *v = view();
    if (sd->draw_mode) {
        const int mode = KSM3d_get_draw_mode(v);
        int index = 3;
        for (int i = 0; i < 3; i++)
            if (kDrawModes[i] == mode)
                index = i;
        voptionmenuSetSelection(sd->draw_mode, index);
    }
    if (v && sd->stereo)
        vtoggleSetValue(sd->stereo, KSM3d_get_stereo_mode(v) != 0);
    const long t = KSM3d_tile_size(display());
    int width = 0, height = 0, most = 1;
    if (!KSM3d_calc_max_alg_size(a, display(), v, &width, &height, &most))
        width = height = static_cast<int>(t), most = 1;
    char text[64];
    if (sd->slider) {
        vcontrolSetRange(sd->slider, 1, most);
        vcontrolSetIncrements(sd->slider, 1, 1);
    }
    snprintf(text, sizeof text, "%ldx%ld", t, t);
    set_label(sd->min_label, text);
    snprintf(text, sizeof text, "%ldx%ld", long(width), long(height));
    set_label(sd->max_label, text);
    int steps;
    if (KSM3d_get_grid_width(v) == 0) {
        steps = std::clamp(static_cast<int>(g_load_int_pref(kTerrainPref, int(t)) / t), 1, most);
        KSM3d_set_wire_percent(v, static_cast<float>(steps) / static_cast<float>(most) * 100.0f);
        int w = 0, h = 0;
        KSM3d_calc_alg_size(a, display(), v, &w, &h, &steps);
        KSM3d_set_grid_width(v, w);
        KSM3d_set_grid_height(v, h);
    } else {
        const int g = std::max(KSM3d_get_grid_width(v), KSM3d_get_grid_height(v));
        steps = t > 1 ? static_cast<int>((g - 1) / (t - 1)) : 1;
    }
    if (sd->slider)
        vcontrolSetValue(sd->slider, steps);
    memory_estimate((sd->slider ? vcontrolGetValue(sd->slider) : steps) * (t - 1) + 1);
}

void terrain_command(int command) {
    AlgPages *sd = pages();
    if (!sd)
        return;
    Algorithm *a = algorithm();
    KSM3d_view *v = view();
    if (!alg_window_dest() || !a)
        return;
    switch (command) {
    case 47: {
        const int i = sd->draw_mode ? voptionmenuGetSelection(sd->draw_mode) : -1;
        KSM3d_set_draw_mode(v, i >= 0 && i < 3 ? kDrawModes[i] : 9);
        break;
    }
    case 48: {
        int value = sd->slider ? vcontrolGetValue(sd->slider) : 1, w = 0, h = 0;
        if (!KSM3d_calc_alg_size(a, display(), v, &w, &h, &value))
            break;
        const int n = std::max(w, h);
        KSM3d_set_grid_width(v, n);
        KSM3d_set_grid_height(v, n);
        memory_estimate(n);
        const int s = std::max(KSM3d_get_grid_width_steps(v), KSM3d_get_grid_height_steps(v));
        KSM3d_set_wire_percent(v, static_cast<float>(value) / static_cast<float>(s) * 100.0f);
        g_save_int_pref(kTerrainPref, KSM3d_tile_size(display()) * value);
        canvas_service().rethink_alg(canvas());
        break;
    }
    case 49:
        KSM3d_set_display_bbox(v, sd->bounding_box && vtoggleGetValue(sd->bounding_box) ? 1 : 0);
        KSM3d_draw_scene(v);
        break;
    case 50:
        if (sd->stereo_first_use && KSM3d_get_stereo_mode(v) == 0) {
            sd->stereo_first_use = false;
            alg_pages_ask(sd->dialog,
                          "Before enabling stereo, you must turn on the Crystal Eyes "
                          "emitter/sync doubler, and set the refresh frequency of your video mode "
                          "to 70Hz or less.\n\nPress Escape key in the image window to exit "
                          "stereo.\n\nContinue with stereo viewing?",
                          &stereo_answer, nullptr);
            break;
        }
        toggle_stereo();
        break;
    case 51:
        if (sd->lights && vtoggleGetValue(sd->lights))
            KSM3d_set_lights_on(v);
        else
            KSM3d_set_lights_off(v);
        KSM3d_draw_scene(v);
        break;
    case 52:
        feature_links().view3d_resurface(canvas());
        break;
    case 53:
        KSM3d_top_view(v);
        break;
    case 54:
        KSM3d_reset_view(v);
        break;
    case 58:
        feature_links().view3d_toggle_fog(canvas());
        break;
    case 59:
    case 60:
    case 61:
        KSM3d_set_fog_type(v, 61 - command);
        break;
    default:
        break;
    }
}
