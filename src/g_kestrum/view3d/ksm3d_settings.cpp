// The 3-D settings of the algorithm window: transparency, Z scale and Z offset of the current
// surface with their editable ranges, its colour mode and look-up table, and the 3-D view's
// lighting, fog, shininess and colours. The items are found once and kept by the window's
// object; the values live in the surfaces and in the view.
#include "ksm3d_settings.h"

#include "canvas_service.h"
#include "feature_links.h"
#include "notify.h"
#include "preferences.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/util/numbers.h"
#include "ksm3d/ksm3d.h"
#include "ksmguig/colors.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/resources.h"
#include "ksmguig/widgets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

// A group of seven items: minimum and maximum texts, slider, label, value text, and the labels
// of the minimum and maximum.
struct Group {
    vtextitem *min_text, *max_text;
    vcontrol *slider;
    vdialogItem *label;
    vtextitem *value_text;
    vdialogItem *min_label, *max_label;
    std::array<vdialogItem *, 7> all() const {
        return {min_text, max_text, slider, label, value_text, min_label, max_label};
    }
};

// The algorithm window's 3-D settings, kept by the window: their items, found once.
struct D3Settings : g_single_dialog<D3Settings> {
    using g_single_dialog::g_single_dialog;
    vcontrol *transp_slider = nullptr;
    vtextitem *transp_text = nullptr;
    vdialogItem *trans_label = nullptr;
    vdialogItem *gang_surfaces = nullptr;
    bool gang_found = false;
    voptionmenu *color_mode = nullptr, *lookup_table = nullptr;
    vdialogItem *text_label = nullptr;
    vdialogItem *fog_items[5] = {};
    vtoggle *stereo = nullptr, *lights = nullptr, *bounding_box = nullptr, *fog = nullptr;
    vcontrol *fog_density = nullptr, *shininess = nullptr;
    vdialogItem *colour_buttons[4] = {};
    Group zscale{}, zoffset{};

    template <class T = vdialogItem> T *find(const char *name) const {
        return g_item_as<T>(dialog, name);
    }
    std::array<vdialogItem *, 3> transparency() const {
        return {trans_label, transp_slider, transp_text};
    }
};
// The settings of the window they were last set up in (the algorithm window, one per process).
D3Settings *settings() {
    return D3Settings::the();
}
// The settings of a window, made when it has none yet.
D3Settings *settings_of(vdialog *dialog) {
    D3Settings *sd = settings();
    return sd && sd->dialog == dialog ? sd : D3Settings::adopt(dialog);
}

// The pages show and set the current image window's 3-D view: the window that is current when
// an item is used or a change is announced.
CanvasStruct *canvas() {
    DestStruct *d = app_current_window();
    return d ? d->canvas : nullptr;
}
Algorithm *algorithm() {
    DestStruct *d = app_current_window();
    return d ? d->algorithm : nullptr;
}
Surface *surface() {
    Algorithm *a = algorithm();
    return a ? a->current_surface : nullptr;
}
KSM3d_view *view() {
    CanvasStruct *c = canvas();
    return c ? static_cast<KSM3d_view *>(c->view_3d) : nullptr;
}

void set_text(vtextitem *t, const char *text) {
    if (t)
        vtextitemSetText(t, text);
}

void set_number(vtextitem *t, int value) {
    char text[32];
    snprintf(text, sizeof text, "%d", value);
    set_text(t, text);
}

// A stored value as a whole number for an item: a missing value (NaN) shows as 0, and one beyond
// the integer range as its nearest end.
int as_int(double v) {
    return ksm_trunc_int32(v);
}

// The slider's range with its present minimum in mind, then its position.
void set_slider(vcontrol *s, double low, double high, double value) {
    if (!s)
        return;
    const int lo = as_int(low), hi = as_int(high);
    if (vcontrolGetMin(s) > hi)
        vcontrolSetRange(s, lo, vcontrolGetMax(s) < lo ? lo : vcontrolGetMax(s));
    vcontrolSetRange(s, lo, hi);
    vcontrolSetValue(s, as_int(value));
}

unsigned short to_kit(float fraction) {
    return static_cast<unsigned short>(fraction * 65535);
}

void draw() {
    KSM3d_draw_scene(view());
}

} // namespace

// --- transparency ------------------------------------------------------------------------------

void transp_items_update() {
    D3Settings *sd = settings();
    Surface *s = surface();
    if (!sd || !app_current_window() || !sd->transp_slider || !sd->transp_text || !s)
        return;
    for (vdialogItem *i : sd->transparency())
        g_item_set_shown(i, true);
    const int p = as_int(std::floor(s->Transparency * 100 + 0.5));
    vcontrolSetValue(sd->transp_slider, p);
    set_number(sd->transp_text, p);
}

void transp_slider_cb(vdialogItem *item, vevent *, int code) {
    Surface *s = surface();
    if (!s || (code != vnotifyVALUE && code != vnotifyTRACK))
        return;
    s->Transparency = vcontrolGetValue(static_cast<vcontrol *>(item)) / 100.0;
    transp_items_update();
    canvas_service().redraw_transforms(canvas());
}

void transp_text_cb(vdialogItem *item, vevent *, int reason) {
    D3Settings *sd = settings();
    Surface *s = surface();
    if (reason != vnotifyCOMMIT || !s || !sd)
        return;
    int v = atoi(vtextitemGetText(static_cast<vtextitem *>(item)));
    v = v > 100 ? 100 : v <= 0 ? 0 : v;
    s->Transparency = v / 100.0;
    canvas_service().redraw_transforms(canvas());
    draw();
    const int p = static_cast<int>(std::floor(s->Transparency * 100 + 0.5));
    set_number(sd->transp_text, p);
    if (sd->transp_slider)
        vcontrolSetValue(sd->transp_slider, p);
}
// --- Z scale and Z offset ----------------------------------------------------------------------

void canvas_3d_set_zscale(CanvasStruct *c, double value, int all) {
    Algorithm *a = algorithm();
    if (!a)
        return;
    if (all)
        for (Surface *s = a->surfaces; s; s = s->next)
            s->ZScale = value;
    else if (a->current_surface)
        a->current_surface->ZScale = value;
    canvas_service().redraw_transforms(c);
}

void canvas_3d_set_zoffset(CanvasStruct *c, double value) {
    if (Surface *s = surface())
        s->ZOffset = value;
    canvas_service().redraw_transforms(c);
}

namespace {

bool in_3d() {
    Algorithm *a = algorithm();
    return a && a->ViewMode != 0 && view();
}

bool gang_on() {
    D3Settings *sd = settings();
    auto *t = sd ? sd->find<vtoggle>("gang_surfaces") : nullptr;
    return t && vtoggleGetValue(t);
}

// The text steps of a group on value V, minimum L and maximum U of one surface.
void apply_text(const Group &g, int which, int typed, double &V, double &L, double &U,
                bool lower_bound) {
    // The ranges are reals: an end 100 beyond a typed end of the integer range stays a number.
    const double v = typed;
    if (which == 0) {
        V = v;
        if (v < L)
            L = v;
        if (v > U)
            U = v;
    } else if (which == 1) {
        L = v;
        if (v > U)
            U = v + 100;
    } else {
        U = v;
        if (v < L)
            L = lower_bound ? (v - 100 > 0 ? v - 100 : 0) : v - 100;
    }
    if (L == U)
        U = U + 100;
    if (V < L || V > U)
        V = L + (U - L) / 2;
    set_slider(g.slider, L, U, V);
}

int text_value(vdialogItem *item, bool lower_bound) {
    const int v = atoi(vtextitemGetText(static_cast<vtextitem *>(item)));
    return lower_bound && v < 0 ? 0 : v;
}

int which_text(const Group &g, vdialogItem *item) {
    return item == g.value_text ? 0 : item == g.min_text ? 1 : 2;
}

} // namespace

void zscale_items_update() {
    D3Settings *sd = settings();
    Surface *s = surface();
    if (!sd || !app_current_window() || !s)
        return;
    const Group &zscale = sd->zscale;
    if (!in_3d()) {
        for (vdialogItem *i : zscale.all())
            g_item_set_shown(i, false);
        return;
    }
    for (vdialogItem *i : zscale.all())
        g_item_set_shown(i, true);
    if (std::isnan(s->ZScale)) {
        set_text(zscale.value_text, "");
        for (vdialogItem *i : zscale.all())
            g_item_set_enabled(i, false);
        if (zscale.slider)
            vcontrolSetValue(zscale.slider, 0);
        return;
    }
    set_number(zscale.value_text, as_int(s->ZScale));
    set_number(zscale.min_text, as_int(s->ZScaleLower));
    set_number(zscale.max_text, as_int(s->ZScaleUpper));
    set_slider(zscale.slider, s->ZScaleLower, s->ZScaleUpper, s->ZScale);
}

void zoffset_items_update() {
    D3Settings *sd = settings();
    Surface *s = surface();
    if (!sd || !app_current_window() || !s)
        return;
    const Group &zoffset = sd->zoffset;
    if (!in_3d()) {
        for (vdialogItem *i : zoffset.all())
            g_item_set_shown(i, false);
        return;
    }
    for (vdialogItem *i : zoffset.all())
        g_item_set_shown(i, true);
    const double value = std::isnan(s->ZOffset) ? 0 : s->ZOffset;
    set_number(zoffset.value_text, as_int(value));
    set_number(zoffset.min_text, as_int(s->ZOffsetLower));
    set_number(zoffset.max_text, as_int(s->ZOffsetUpper));
    set_slider(zoffset.slider, s->ZOffsetLower, s->ZOffsetUpper, value);
}

void zscale_slider_cb(vdialogItem *item, vevent *, int code) {
    D3Settings *sd = settings();
    if (!sd || !app_current_window() || (code != vnotifyVALUE && code != vnotifyTRACK))
        return;
    canvas_3d_set_zscale(canvas(), vcontrolGetValue(static_cast<vcontrol *>(item)), gang_on());
    if (Surface *s = surface())
        set_number(sd->zscale.value_text, as_int(s->ZScale));
}

void zoffset_slider_cb(vdialogItem *item, vevent *, int code) {
    D3Settings *sd = settings();
    if (!sd || !app_current_window() || (code != vnotifyVALUE && code != vnotifyTRACK))
        return;
    canvas_3d_set_zoffset(canvas(), vcontrolGetValue(static_cast<vcontrol *>(item)));
    if (Surface *s = surface())
        set_number(sd->zoffset.value_text, as_int(s->ZOffset));
}

void zscale_text_cb(vdialogItem *item, vevent *, int reason) {
    D3Settings *sd = settings();
    Algorithm *a = algorithm();
    if (reason != vnotifyCOMMIT || !sd || !a || !a->current_surface)
        return;
    const Group &zscale = sd->zscale;
    const int v = text_value(item, true);
    const int which = which_text(zscale, item);
    if (gang_on()) {
        for (Surface *s = a->surfaces; s; s = s->next)
            apply_text(zscale, which, v, s->ZScale, s->ZScaleLower, s->ZScaleUpper, true);
    } else {
        Surface *s = a->current_surface;
        apply_text(zscale, which, v, s->ZScale, s->ZScaleLower, s->ZScaleUpper, true);
    }
    canvas_service().redraw_transforms(canvas());
    zscale_items_update();
}

void zoffset_text_cb(vdialogItem *item, vevent *, int reason) {
    D3Settings *sd = settings();
    Surface *s = surface();
    if (reason != vnotifyCOMMIT || !sd || !s)
        return;
    const Group &zoffset = sd->zoffset;
    if (std::isnan(s->ZOffset))
        s->ZOffset = 0;
    apply_text(zoffset, which_text(zoffset, item), text_value(item, false), s->ZOffset,
               s->ZOffsetLower, s->ZOffsetUpper, false);
    canvas_3d_set_zoffset(canvas(), as_int(s->ZOffset));
    zoffset_items_update();
}

// --- the surface's colour mode and look-up table -----------------------------------------------

void surface_items_update() {
    D3Settings *sd = settings();
    if (!sd)
        return;
    if (!sd->gang_found) {
        sd->gang_surfaces = sd->find("gang_surfaces");
        sd->gang_found = true;
    }
    Algorithm *a = algorithm();
    if (!app_current_window() || !a)
        return;
    g_item_set_shown(sd->gang_surfaces, a->ViewMode != 0);
    transp_items_update();
    zscale_items_update();
    zoffset_items_update();
    Surface *s = a->current_surface;
    if (!s)
        return;
    feature_links().algwin_mode_menu_select(sd->color_mode, s->ColorMode);
    voptionmenu *lookup_table = sd->lookup_table;
    const char *name =
        s->LookupTable && s->LookupTable[0] ? s->LookupTable : pref_pseudo_lut_name();
    vmenu *tables = lookup_table ? voptionmenuGetMenu(lookup_table) : nullptr;
    if (tables && vmenuGetItemCount(tables) > 0) {
        const int index = g_get_menu_item_index(tables, name);
        if (index >= 0)
            voptionmenuSetSelection(lookup_table, index);
        // The menu's title names the surface's table; a menu without tables keeps its "No lut".
        vdialogItemSetTitle(lookup_table, name);
    }
    const bool pseudo = s->ColorMode == 4;
    g_item_set_shown(lookup_table, pseudo);
    g_item_set_shown(sd->text_label, pseudo);
}

void d3_settings_listener(int flag, void *) {
    if (flag == CHANGE_PROCESSING_DONE) {
        zscale_items_update();
        zoffset_items_update();
        return;
    }
    if (flag != CHANGE_WINDOW && flag != CHANGE_ALGORITHM && flag != CHANGE_VIEW &&
        flag != CHANGE_LAYERS && flag != CHANGE_SURFACE && flag != CHANGE_LAYER &&
        flag != CHANGE_LAYER_TYPE)
        return;
    if (app_current_window()) {
        surface_items_update();
        return;
    }
    D3Settings *sd = settings();
    if (!sd)
        return;
    for (vdialogItem *i : sd->transparency())
        g_item_set_shown(i, false);
    for (vdialogItem *i : sd->zscale.all())
        g_item_set_shown(i, false);
    if (sd->gang_found)
        g_item_set_shown(sd->gang_surfaces, false);
    for (vdialogItem *i : sd->zoffset.all())
        g_item_set_shown(i, false);
}

void setup_3d_settings_items(vdialog *dialog) {
    D3Settings *sd = settings_of(dialog);
    if (!sd)
        return;
    notify_register(0x5828, &d3_settings_listener);
    sd->transp_slider = sd->find<vcontrol>("transp_slider");
    sd->transp_text = sd->find<vtextitem>("transp_text");
    sd->trans_label = sd->find("trans_label");
    auto group = [sd](const char *prefix) {
        auto name = [prefix](const char *suffix) { return std::string(prefix) + suffix; };
        return Group{sd->find<vtextitem>(name("_min_text").c_str()),
                     sd->find<vtextitem>(name("_max_text").c_str()),
                     sd->find<vcontrol>(name("_slider").c_str()),
                     sd->find(name("_label").c_str()),
                     sd->find<vtextitem>(name("_text").c_str()),
                     sd->find(name("_min_label").c_str()),
                     sd->find(name("_max_label").c_str())};
    };
    sd->zscale = group("zscale");
    sd->zoffset = group("zoffset");
    if (sd->transp_slider)
        vdialogItemSetNotify(sd->transp_slider, &transp_slider_cb);
    if (sd->transp_text)
        vdialogItemSetNotify(sd->transp_text, &transp_text_cb);
    if (sd->zscale.slider)
        vdialogItemSetNotify(sd->zscale.slider, &zscale_slider_cb);
    if (sd->zoffset.slider)
        vdialogItemSetNotify(sd->zoffset.slider, &zoffset_slider_cb);
    for (vtextitem *t : {sd->zscale.value_text, sd->zscale.min_text, sd->zscale.max_text})
        if (t)
            vdialogItemSetNotify(t, &zscale_text_cb);
    for (vtextitem *t : {sd->zoffset.value_text, sd->zoffset.min_text, sd->zoffset.max_text})
        if (t)
            vdialogItemSetNotify(t, &zoffset_text_cb);
    sd->color_mode = sd->find<voptionmenu>("color_mode");
    sd->lookup_table = sd->find<voptionmenu>("lookup_table");
    sd->text_label = sd->find("text_label");
    if (sd->lookup_table)
        feature_links().algwin_lut_menu_build(sd->lookup_table, pref_pseudo_lut_name());
    if (app_current_window())
        surface_items_update();
}

// --- lighting, fog and colours -----------------------------------------------------------------

void d3_color_items_update(int flag, void *) {
    D3Settings *sd = settings();
    KSM3d_view *v = view();
    Algorithm *a = algorithm();
    if (!sd || !v || !a)
        return;
    const bool flythrough = a->ViewMode == ViewMode_Flythrough;
    if (sd->fog && flythrough != (vdialogItemIsEnabled(sd->fog) != 0))
        for (vdialogItem *i : sd->fog_items)
            g_item_set_enabled(i, flythrough);
    if (sd->stereo)
        vtoggleSetValue(sd->stereo, KSM3d_get_stereo_mode(v) != 0);
    if (sd->lights)
        vtoggleSetValue(sd->lights, KSM3d_lights_on(v));
    if (sd->bounding_box)
        vtoggleSetValue(sd->bounding_box, KSM3d_display_bbox(v));
    float density = 0;
    KSM3d_get_fog_density(v, &density);
    if (sd->fog_density)
        vcontrolSetValue(sd->fog_density, static_cast<int>(density * 500));
    if (sd->fog)
        vtoggleSetValue(sd->fog, KSM3d_fog_enabled(v));
    float shine = 0;
    KSM3d_get_shininess(v, &shine);
    // One mapping both ways: position = maximum - minimum - shininess.
    if (sd->shininess)
        vcontrolSetValue(sd->shininess, vcontrolGetMax(sd->shininess) -
                                            vcontrolGetMin(sd->shininess) -
                                            static_cast<int>(shine));
    if (flag == CHANGE_VIEW)
        return;
    void (*getters[4])(KSM3d_view *, float *, float *,
                       float *) = {&KSM3d_get_fog_color, &KSM3d_get_ambient_color,
                                   &KSM3d_get_diffuse_color, &KSM3d_get_specular_color};
    for (int i = 0; i < 4; i++) {
        float r = 0, g = 0, b = 0;
        getters[i](v, &r, &g, &b);
        if (sd->colour_buttons[i])
            g_color_chooser_reset_gui(sd->colour_buttons[i], to_kit(r), to_kit(g), to_kit(b), 0);
    }
}

void d3_fog_density_cb(vdialogItem *item, vevent *, int code) {
    if (!app_current_window() || (code != vnotifyVALUE && code != vnotifyTRACK))
        return;
    KSM3d_set_fog_density(
        view(), static_cast<float>(vcontrolGetValue(static_cast<vcontrol *>(item))) / 500.0f);
    draw();
}

void d3_shininess_cb(vdialogItem *item, vevent *, int code) {
    if (!app_current_window() || (code != vnotifyVALUE && code != vnotifyTRACK))
        return;
    auto *s = static_cast<vcontrol *>(item);
    KSM3d_set_shininess(
        view(), static_cast<float>(vcontrolGetMax(s) - vcontrolGetMin(s) - vcontrolGetValue(s)));
    draw();
}

namespace {

using SetColour = void (*)(KSM3d_view *, float, float, float);
void light_colour(const vcolor *c, SetColour set) {
    if (!c || !app_current_window())
        return;
    set(view(), c->r / 65535.0f, c->g / 65535.0f, c->b / 65535.0f);
    draw();
}

} // namespace

void d3_ambient_color_cb(const vcolor *c, void *) {
    light_colour(c, &KSM3d_set_ambient_color);
}
void d3_diffuse_color_cb(const vcolor *c, void *) {
    light_colour(c, &KSM3d_set_diffuse_color);
}
void d3_specular_color_cb(const vcolor *c, void *) {
    light_colour(c, &KSM3d_set_specular_color);
}
void d3_fog_color_cb(const vcolor *c, void *) {
    if (!c || !app_current_window())
        return;
    KSM3d_set_fog_color(view(), c->r / 65535.0f, c->g / 65535.0f, c->b / 65535.0f, algorithm());
    draw();
}
void d3_cursor_color_cb(const vcolor *c, void *) {
    if (!c)
        return;
    auto byte = [](unsigned short v) { return static_cast<uint8_t>(v / 65535.0 * 255); };
    KSM3d_set_cursor_colour(byte(c->r), byte(c->g), byte(c->b));
}

void setup_3d_color_items(vdialog *dialog) {
    D3Settings *sd = settings_of(dialog);
    if (!sd)
        return;
    uint8_t cursor[3] = {};
    KSM3d_get_cursor_colour(&cursor[0], &cursor[1], &cursor[2]);
    notify_register(0x31, &d3_color_items_update);
    const char *fog_names[5] = {"fog", "fog_density", "fog_colour", "fog_colour_text", "fog_mode"};
    for (int i = 0; i < 5; i++)
        sd->fog_items[i] = sd->find(fog_names[i]);
    sd->stereo = sd->find<vtoggle>("stereo");
    sd->lights = sd->find<vtoggle>("lights");
    sd->bounding_box = sd->find<vtoggle>("bounding_box");
    sd->fog = sd->find<vtoggle>("fog");
    sd->fog_density = sd->find<vcontrol>("fog_density");
    sd->shininess = sd->find<vcontrol>("shininess");
    if (sd->fog_density)
        vdialogItemSetNotify(sd->fog_density, &d3_fog_density_cb);
    if (sd->shininess)
        vdialogItemSetNotify(sd->shininess, &d3_shininess_cb);
    struct Chooser {
        const char *title, *text, *button;
        g_color_callback notify;
        void (*get)(KSM3d_view *, float *, float *, float *);
        unsigned short fallback;
    };
    const Chooser choosers[5] = {
        {"Fog Color", "fog_colour_text", "fog_colour", &d3_fog_color_cb, &KSM3d_get_fog_color,
         19660},
        {"Ambient Color", "ambient_colour_text", "ambient_colour", &d3_ambient_color_cb,
         &KSM3d_get_ambient_color, 32767},
        {"Light Color", "diffuse_colour_text", "diffuse_colour", &d3_diffuse_color_cb,
         &KSM3d_get_diffuse_color, 65535},
        {"Specular Color", "specular_colour_text", "specular_colour", &d3_specular_color_cb,
         &KSM3d_get_specular_color, 58981},
        {"3D Cross Hair Color", "3d_cursor_text", "3d_cursor_color", &d3_cursor_color_cb, nullptr,
         0},
    };
    KSM3d_view *v = view();
    for (int i = 0; i < 5; i++) {
        const Chooser &ch = choosers[i];
        unsigned short rgb[3] = {ch.fallback, ch.fallback, ch.fallback};
        if (!ch.get) {
            for (int k = 0; k < 3; k++)
                rgb[k] = static_cast<unsigned short>(cursor[k] * 257);
        } else if (v) {
            float f[3] = {};
            ch.get(v, &f[0], &f[1], &f[2]);
            for (int k = 0; k < 3; k++)
                rgb[k] = to_kit(f[k]);
        }
        vdialogItem *button = sd->find(ch.button);
        if (i < 4)
            sd->colour_buttons[i] = button;
        g_color_chooser_set_gui_with_title(ch.title, sd->find<vtextitem>(ch.text), button,
                                           ch.notify, rgb[0], rgb[1], rgb[2], nullptr);
    }
    if (v)
        d3_color_items_update(CHANGE_WINDOW, nullptr);
}
