// The main program's preference values: built-in defaults, the values held and read through the
// getters, their keys in the user's preference store with the load rules of each, and the values
// handed to the display engine, the core library and the configuration that hold them. Applying
// them to the windows, menus and the Preferences dialog is the shell's (shell/preferences_apply).
#include "preferences.h"

#include "notify.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/config.h"
#include "kestrum/util/world_file.h"
#include "ksm3d/ksm3d.h"
#include "ksmde/roam.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "write_options/core_settings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// One layout serves both the built-in set returned by defaults() and the live set in held, so a
// new preference needs a field here, a default, a load line and, if it is to be saved, a row in
// kSaveOrder.
struct Prefs {
    // Heap string that held owns and releases with free; null stands for "pseudocolor".
    char *pseudo_lut;
    int smoothing;
    int file_hist_max;
    int dither_type;
    int frame_rate;
    uint8_t depth16, texture_matrix, texture16;
    // Whole numbers in the store's scale: the getters divide separation by 10 and angle by 100.
    int stereo_separation, stereo_angle;
    uint8_t units;
    uint8_t scroll_bars_2d;
    uint8_t dynamic_compilation;
    uint8_t smooth_on_open;
    int icon_size;
    int map_timeout;
    uint8_t keep_alg_dir, adjust_window_size, auto_refresh;
    int window_width, window_height;
    uint8_t fspecs_abs;
};

// The 3-D rendering flags: no 3-D library is built, so they keep what the store says.
uint8_t flag_depth16 = 0, flag_texture_matrix = 0, flag_texture16 = 0;

// The value initialisation zeroes everything first, so fields not assigned below, such as units,
// dynamic_compilation, smooth_on_open and fspecs_abs, default to 0 and pseudo_lut to null.
Prefs defaults() {
    Prefs d{};
    d.smoothing = 1;
    d.file_hist_max = 5;
    d.dither_type = 3;
    d.frame_rate = 6;
    // These three defaults follow the value last read or chosen, so restoring defaults leaves them
    // as they are.
    d.depth16 = flag_depth16, d.texture_matrix = flag_texture_matrix, d.texture16 = flag_texture16;
    d.stereo_separation = 30, d.stereo_angle = 30;
    d.scroll_bars_2d = 1;
    d.icon_size = 26;
    d.map_timeout = 180;
    d.keep_alg_dir = d.adjust_window_size = d.auto_refresh = 1;
    d.window_width = d.window_height = 400;
    return d;
}

// The single live copy. kItemFields keeps pointers to its members, so it is updated field by field
// and has to stay at a fixed address.
Prefs held{};
// How the shell shows values changed outside the Preferences dialog (null: not yet registered).
void (*values_shown)() = nullptr;

// Folds whatever non-zero number the store call returns into 1, so the held bytes are strictly 0
// or 1.
uint8_t load_bool(const char *key, uint8_t dflt) {
    return g_load_bool_pref(key, dflt) != 0 ? 1 : 0;
}

// {key, label in the failure warning, writer}, in the save order.
struct Saved {
    const char *key;
    const char *label;
    // Reads the field from held when called, not when the table is built, so a save picks up the
    // current values.
    int (*write)(const char *key);
};

int write_int(const char *key, int value) {
    return g_save_int_pref(key, value);
}

// The lambda captures nothing, which is what lets it convert to the plain function pointer in
// Saved; held is reachable because it is a namespace-scope object.
#define INT_PREF(k, l, field)                                                                      \
    {                                                                                              \
        k, l, [](const char *key) { return write_int(key, held.field); }                           \
    }
#define BOOL_PREF(k, l, field)                                                                     \
    {                                                                                              \
        k, l, [](const char *key) { return g_save_bool_pref(key, held.field); }                    \
    }

// Row positions are visible outside through preferences_saved_label, where index 0 is "Dither
// Type" and index 19 is the fspecs row, so inserting or moving a row shifts the labels. The byte
// fields units and fspecs_abs use INT_PREF to match the integer loads of the same keys.
const Saved kSaveOrder[] = {
    INT_PREF("Dither Type", "Dither Type", dither_type),
    INT_PREF("3D Frame Rate", "3D Frame Rate", frame_rate),
    BOOL_PREF("Use 16bit Depth Buffer", "Use 16bit depth buffer", depth16),
    BOOL_PREF("Use Texture Matrix", "Use Texture Matrix", texture_matrix),
    BOOL_PREF("Use 16bit Textures", "Use 16bit Textures", texture16),
    INT_PREF("Stereo Separation", "Stereo Separation", stereo_separation),
    INT_PREF("Stereo Angle", "Stereo Angle", stereo_angle),
    INT_PREF("Units Type", "Units Type", units),
    BOOL_PREF("Scroll Bars on 2D Image Windows", "Scroll Bars on 2D Image Windows", scroll_bars_2d),
    BOOL_PREF("Use Dynamic Compilation", "Use Dynamic Compilation", dynamic_compilation),
    BOOL_PREF("OpenAny:SupersampleType", "Smooth image on open", smooth_on_open),
    BOOL_PREF("Keep Alg Dir", "Retain Algorithm directory on exit", keep_alg_dir),
    BOOL_PREF("Adjust Window Size", "Adjust window size on image load", adjust_window_size),
    BOOL_PREF("Auto Refresh", "Auto Refresh", auto_refresh),
    INT_PREF("Icon Size", "Icon Size", icon_size),
    INT_PREF("Map Composition Timeout", "Map Composition Timeout", map_timeout),
    INT_PREF("Image Window Width", "Image Window Width", window_width),
    INT_PREF("Image Window Height", "Image Window Height", window_height),
    INT_PREF("File Hist Max", "File History Maximum", file_hist_max),
    INT_PREF("Force fspecs to be saved as absolute", "Force save fspecs as absolute", fspecs_abs),
};

#undef INT_PREF
#undef BOOL_PREF

} // namespace

// Fills held from the store and passes values on to the libraries as it goes. The callback is
// called without a null check, so the caller must supply one. Calling this again is fine for the
// string, since the previous one is released first.
void preferences_read_store(int (*frame_rate_in_range)(int stored)) {
    const Prefs d = defaults();
    char *lut = g_load_string_pref("Pseudo Lut Name", d.pseudo_lut ? d.pseudo_lut : "pseudocolor");
    free(held.pseudo_lut);
    held.pseudo_lut = lut;
    held.smoothing = g_load_int_pref("Smoothing", d.smoothing);
    held.file_hist_max = g_load_int_pref("File Hist Max", d.file_hist_max);
    held.window_width = d.window_width;
    held.window_height = d.window_height;

    held.dither_type = g_load_int_pref("Dither Type", d.dither_type);
    // Handed over at once so that the display engine and held agree on the value.
    KSMroam_set_dither_type(held.dither_type);
    // The caller's function has the last word on the stored rate, so both held and the 3-D library
    // get its result rather than the raw number.
    held.frame_rate = frame_rate_in_range(g_load_int_pref("3D Frame Rate", d.frame_rate));
    KSM3d_set_frate(held.frame_rate);
    // The flag copies are refreshed along with held because defaults() takes its values for these
    // three from them.
    flag_depth16 = held.depth16 = load_bool("Use 16bit Depth Buffer", d.depth16);
    flag_texture_matrix = held.texture_matrix = load_bool("Use Texture Matrix", d.texture_matrix);
    flag_texture16 = held.texture16 = load_bool("Use 16bit Textures", d.texture16);
    held.stereo_separation = g_load_int_pref("Stereo Separation", d.stereo_separation);
    held.stereo_angle = g_load_int_pref("Stereo Angle", d.stereo_angle);
    held.units = static_cast<uint8_t>(g_load_int_pref("Units Type", d.units));
    // There may be no configuration yet; in that case the value just stays in held.
    if (p_current_config)
        p_current_config->Units = held.units;
    held.scroll_bars_2d = load_bool("Scroll Bars on 2D Image Windows", d.scroll_bars_2d);
    held.dynamic_compilation = load_bool("Use Dynamic Compilation", d.dynamic_compilation);
    // The fallback passed here is the value already held, not the built-in one as for the other
    // booleans; on the first read both are 0.
    held.smooth_on_open = load_bool("OpenAny:SupersampleType", held.smooth_on_open);
    // The unsigned cast turns negatives into huge numbers, so one comparison checks both ends: 0
    // to 9 are kept, while 12 or -1 becomes 5.
    if (static_cast<uint32_t>(held.file_hist_max) > 9)
        held.file_hist_max = 5;
    const auto icon = static_cast<uint32_t>(g_load_int_pref("Icon Size", d.icon_size));
    // An icon size outside 18 to 58 is replaced by 26, not moved to the nearest limit: 58 stays,
    // 60 becomes 26.
    held.icon_size = icon < 18 || icon > 58 ? 26 : static_cast<int>(icon);
    const auto timeout =
        static_cast<uint32_t>(g_load_int_pref("Map Composition Timeout", d.map_timeout));
    // The timeout, by contrast, is clamped: 5 becomes 10 and 40000 becomes 28800. A negative
    // number is huge once unsigned, so it ends at 28800, not 10.
    held.map_timeout = timeout < 10 ? 10 : timeout > 28800 ? 28800 : static_cast<int>(timeout);
    held.keep_alg_dir = load_bool("Keep Alg Dir", d.keep_alg_dir);
    held.adjust_window_size = load_bool("Adjust Window Size", d.adjust_window_size);
    held.auto_refresh = load_bool("Auto Refresh", d.auto_refresh);
    apply_core_settings_from_preferences();
    held.fspecs_abs =
        static_cast<uint8_t>(g_load_int_pref("Force fspecs to be saved as absolute", d.fspecs_abs));
    KSM_set_fspecs_abs(held.fspecs_abs);
}

// Writes whatever held contains now, in table order. pseudo_lut and smoothing have no row, so they
// are not written here.
void preferences_write_store() {
    for (const Saved &s : kSaveOrder)
        s.write(s.key);
}

// Gives null for an index outside the table, so a caller can count up from 0 until null without
// knowing the number of rows.
const char *preferences_saved_label(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kSaveOrder)) ? kSaveOrder[index].label
                                                                         : nullptr;
}

// Resets only the fields assigned below; others, such as the stereo values, window size, history
// length and auto_refresh, keep their present values. The store is untouched until
// preferences_write_store runs.
void preferences_values_restore_defaults() {
    const Prefs d = defaults();
    held.dither_type = d.dither_type;
    KSMroam_set_dither_type(held.dither_type);
    held.frame_rate = d.frame_rate;
    KSM3d_set_frate(held.frame_rate);
    flag_depth16 = held.depth16 = d.depth16;
    flag_texture_matrix = held.texture_matrix = d.texture_matrix;
    flag_texture16 = held.texture16 = d.texture16;
    held.units = d.units;
    held.scroll_bars_2d = d.scroll_bars_2d;
    held.dynamic_compilation = d.dynamic_compilation;
    held.icon_size = d.icon_size;
    held.map_timeout = d.map_timeout;
    held.keep_alg_dir = d.keep_alg_dir;
}

void preferences_values_free() {
    free(held.pseudo_lut);
    // Clearing the pointer makes a second call or a later read harmless, and pref_pseudo_lut_name
    // falls back to its built-in name.
    held.pseudo_lut = nullptr;
}

void preferences_set_values_shown(void (*show)()) {
    values_shown = show;
}

// The pointer belongs to held and goes stale at the next preferences_read_store or
// preferences_values_free, so callers that keep the name must copy it.
const char *pref_pseudo_lut_name() {
    return held.pseudo_lut ? held.pseudo_lut : "pseudocolor";
}
const char *pref_pseudo_lut_key() {
    return "Pseudo Lut Name";
}
const char *pref_smoothing_key() {
    return "Smoothing";
}
// Converts tenths to units and flips the sign: a held 30 gives -3.0.
float pref_stereo_separation() {
    return -static_cast<float>(static_cast<uint32_t>(held.stereo_separation) / 10.0);
}
// Converts hundredths: a held 30 gives 0.3.
float pref_stereo_angle() {
    return static_cast<float>(static_cast<uint32_t>(held.stereo_angle) / 100.0);
}
int pref_image_window_width() {
    return held.window_width;
}
int pref_image_window_height() {
    return held.window_height;
}
int pref_icon_size() {
    return held.icon_size;
}
int pref_map_composition_timeout() {
    return held.map_timeout;
}
bool pref_scroll_bars_2d() {
    return held.scroll_bars_2d != 0;
}
bool pref_keep_alg_dir() {
    return held.keep_alg_dir != 0;
}
bool pref_adjust_window_size() {
    return held.adjust_window_size != 0;
}
bool pref_auto_refresh() {
    return held.auto_refresh != 0;
}
// Not kept in held; the library is asked on each call, with the same argument as in
// preferences_item_value.
bool pref_reproject_on_fly() {
    return KSM_get_reproject_on_fly_pref(1) != 0;
}
// Changes the held value without writing the store, then lets the shell redraw its display if it
// has registered a function.
void pref_set_auto_refresh_on() {
    held.auto_refresh = 1;
    if (values_shown)
        values_shown();
}
int pref_dither_type() {
    return held.dither_type;
}
int pref_file_hist_max() {
    return held.file_hist_max;
}
int pref_frame_rate() {
    return held.frame_rate;
}
bool pref_use_dynamic_compilation() {
    return held.dynamic_compilation != 0;
}

namespace {

// {dialog item, held byte or integer, store key written at once (or null)}.
struct ItemField {
    const char *tag;
    // Each row sets exactly one of flag and number. Readers test flag first and otherwise
    // dereference number, so a row with neither would crash.
    uint8_t *flag;
    int *number;
};

const ItemField kItemFields[] = {
    {"prefs_dither_type", nullptr, &held.dither_type},
    {"prefs_units_type", &held.units, nullptr},
    {"prefs_scroll_bars", &held.scroll_bars_2d, nullptr},
    {"prefs_use_dcomp", &held.dynamic_compilation, nullptr},
    {"prefs_default_smoothing_on", &held.smooth_on_open, nullptr},
    {"prefs_icon_size", nullptr, &held.icon_size},
    {"prefs_file_menu_history_max", nullptr, &held.file_hist_max},
    {"size", nullptr, &held.map_timeout},
    {"prefs_keep_alg_dir_exit", &held.keep_alg_dir, nullptr},
    {"prefs_adjust_window", &held.adjust_window_size, nullptr},
    {"prefs_auto_refresh", &held.auto_refresh, nullptr},
    {"3d_frame_rate", nullptr, &held.frame_rate},
    {"3d_use_16bit_depth", &held.depth16, nullptr},
    {"3d_use_texture_matrix", &held.texture_matrix, nullptr},
    {"3d_use_16bit_textures", &held.texture16, nullptr},
    {"dsdir_use_absolute_check", &held.fspecs_abs, nullptr},
};

// Exact, case-sensitive match; null tells the callers that the item is not held here.
const ItemField *item_field(const char *tag) {
    for (const ItemField &f : kItemFields)
        if (strcmp(f.tag, tag) == 0)
            return &f;
    return nullptr;
}

} // namespace

// The first three items live in the core library, so they are asked for there before the table is
// searched. For an unknown tag the result is false and *value is left unchanged.
bool preferences_item_value(const char *tag, int *value) {
    if (strcmp(tag, "prefs_write_world_file") == 0)
        *value = KSM_get_world_file_pref(0);
    else if (strcmp(tag, "prefs_write_world_file_on_save") == 0)
        *value = KSM_get_world_file_save_as_pref(0);
    else if (strcmp(tag, "prefs_reproject_on_fly") == 0)
        *value = KSM_get_reproject_on_fly_pref(1);
    else if (const ItemField *f = item_field(tag))
        *value = f->flag ? *f->flag : *f->number;
    else
        return false;
    return true;
}

// True means the item was found in kItemFields and held was changed. False covers unknown tags but
// also the three core library items, whose new value has been set all the same.
bool preferences_item_store(const char *tag, int value) {
    if (strcmp(tag, "prefs_write_world_file") == 0) {
        KSM_set_world_file_pref(value);
        apply_core_settings_from_preferences();
        return false;
    }
    if (strcmp(tag, "prefs_write_world_file_on_save") == 0) {
        KSM_set_world_file_save_as_pref(value);
        return false;
    }
    if (strcmp(tag, "prefs_reproject_on_fly") == 0) {
        KSM_set_reproject_on_fly_pref(value);
        apply_core_settings_from_preferences();
        // Sent last, when the new setting is already stored and applied.
        notify_change(CHANGE_VIEW, nullptr);
        return false;
    }
    const ItemField *f = item_field(tag);
    if (!f)
        return false;
    // The address test singles out units, the one byte that is a number rather than a yes or no: 2
    // stays 2 there but becomes 1 in auto_refresh. Integers go in unchanged, as the range rules
    // run only in preferences_read_store.
    if (f->flag)
        *f->flag = static_cast<uint8_t>(f->flag == &held.units ? value : value != 0);
    else
        *f->number = value;
    const std::string t = tag;
    // Items with a copy elsewhere are passed on here. This has to follow the assignment above,
    // since most branches read the new value back from held.
    if (t == "prefs_dither_type") {
        KSMroam_set_dither_type(value);
    } else if (t == "3d_frame_rate") {
        KSM3d_set_frate(held.frame_rate);
    } else if (t == "3d_use_16bit_depth") {
        // Keeps the copy used by defaults() in step, so a later restore does not undo this choice.
        flag_depth16 = held.depth16;
        g_pop_warning(nullptr, "%s",
                      "You have to close and reopen all 3D image windows after changing this "
                      "preference for it to have an effect.");
    } else if (t == "3d_use_texture_matrix") {
        flag_texture_matrix = held.texture_matrix;
    } else if (t == "3d_use_16bit_textures") {
        flag_texture16 = held.texture16;
        g_pop_warning(nullptr, "%s",
                      "You have to restart Kestrum after changing this preference for it to have "
                      "an effect.");
    } else if (t == "prefs_units_type") {
        if (p_current_config)
            p_current_config->Units = held.units;
        // Units and smooth_on_open are saved as soon as they change; the other held items wait for
        // preferences_write_store.
        g_save_int_app_pref("Units Type", held.units, "g_kestrum");
    } else if (t == "prefs_default_smoothing_on") {
        if (!g_save_bool_pref("OpenAny:SupersampleType", held.smooth_on_open))
            g_pop_warning(nullptr, "Could not save \"%s\" Preference", "Smooth image on open");
    } else if (t == "dsdir_use_absolute_check") {
        KSM_set_fspecs_abs(held.fspecs_abs);
    }
    return true;
}
