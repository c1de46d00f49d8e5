#pragma once
// The main program's preferences: built-in defaults, held values read through the getters, and
// their keys in the user's preference store. GUI thread only.
void preferences_init();
// Reads every preference from the store (each load starts again from the defaults) and hands
// the values other libraries hold to them.
void preferences_load(bool show);
// Writes the store-held preferences in a fixed order; the first failed key stops the rest.
void preferences_save();
void preferences_restore_defaults();
void preferences_exit();

const char *pref_pseudo_lut_name();
const char *pref_pseudo_lut_key();
const char *pref_smoothing_key();
float pref_stereo_separation();
float pref_stereo_angle();
int pref_image_window_width();
int pref_image_window_height();
int pref_icon_size();
int pref_map_composition_timeout();
bool pref_scroll_bars_2d();
bool pref_keep_alg_dir();
bool pref_adjust_window_size();
bool pref_auto_refresh();
bool pref_reproject_on_fly();
void pref_set_auto_refresh_on();
// Held values that only the store and other libraries read (for tests).
int pref_dither_type();
int pref_file_hist_max();
int pref_frame_rate();
bool pref_use_dynamic_compilation();
// The held value a Preferences dialog item shows (by its tag); false for other tags.
bool preferences_item_value(const char *tag, int *value);
// A value the user gave a Preferences dialog item, with the effect of the change.
void preferences_item_set(const char *tag, int value);
