// The main program's preferences: built-in defaults, overridden by the preference store where
// the value lives there.
#include "preferences.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/platform/memory.h"
#include "ksmguig/prefs.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Keeps the preferences in one static record that preferences_init fills from the store and the
// getters read. The initial values equal the fallbacks passed to the loads, so the getters also
// answer before preferences_init has run. The window sizes are fixed, and the reprojection setting
// is asked for at each call instead of being held.
struct Held {
    char *pseudo_lut = nullptr;
    int icon_size = 26;
    int map_timeout = 180;
    bool scroll_bars_2d = true;
    bool keep_alg_dir = true;
    bool adjust_window_size = true;
    bool auto_refresh = true;
} held;

} // namespace

void preferences_init() {
    // Frees the string of an earlier load, so that this can be called again.
    free(held.pseudo_lut);
    held.pseudo_lut = g_load_string_pref("Pseudo Lut Name", "pseudocolor");
    // As unsigned, a negative size becomes huge and fails the range test: -1 gives 26, as do 17
    // and 59.
    const auto icon = static_cast<uint32_t>(g_load_int_pref("Icon Size", 26));
    held.icon_size = icon < 18 || icon > 58 ? 26 : static_cast<int>(icon);
    const auto timeout = static_cast<uint32_t>(g_load_int_pref("Map Composition Timeout", 180));
    // Clamped rather than replaced by the default: 5 gives 10, while a negative value wraps high
    // and gives 28800.
    held.map_timeout = timeout < 10 ? 10 : timeout > 28800 ? 28800 : static_cast<int>(timeout);
    held.scroll_bars_2d = g_load_bool_pref("Scroll Bars on 2D Image Windows", 1) != 0;
    held.keep_alg_dir = g_load_bool_pref("Keep Alg Dir", 1) != 0;
    held.adjust_window_size = g_load_bool_pref("Adjust Window Size", 1) != 0;
    held.auto_refresh = g_load_bool_pref("Auto Refresh", 1) != 0;
}

void preferences_exit() {
    free(held.pseudo_lut);
    held.pseudo_lut = nullptr;
}

// The string belongs to the record and is valid until the next preferences_init or
// preferences_exit.
const char *pref_pseudo_lut_name() {
    return held.pseudo_lut ? held.pseudo_lut : "pseudocolor";
}
const char *pref_pseudo_lut_key() {
    return "Pseudo Lut Name";
}
const char *pref_smoothing_key() {
    return "Smoothing";
}
int pref_image_window_width() {
    return 400;
}
int pref_image_window_height() {
    return 400;
}
int pref_icon_size() {
    return held.icon_size;
}
int pref_map_composition_timeout() {
    return held.map_timeout;
}
bool pref_scroll_bars_2d() {
    return held.scroll_bars_2d;
}
bool pref_keep_alg_dir() {
    return held.keep_alg_dir;
}
bool pref_adjust_window_size() {
    return held.adjust_window_size;
}
bool pref_auto_refresh() {
    return held.auto_refresh;
}
bool pref_reproject_on_fly() {
    return KSM_get_reproject_on_fly_pref(1) != 0;
}
