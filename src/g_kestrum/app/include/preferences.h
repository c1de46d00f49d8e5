#pragma once
// The main program's preference values: built-in defaults, held values read through the getters,
// and their keys in the user's preference store (the shell applies them: preferences_apply.h).
// GUI thread only.

// Reads every value from the store, each from its default, and hands the values other libraries
// hold to them; the stored 3-D frame rate goes through `frame_rate_in_range` first.
void preferences_read_store(int (*frame_rate_in_range)(int stored));
// Writes the store-held values in a fixed order; preferences_saved_label names the value of a
// failed write's index (null outside the order).
void preferences_write_store();
const char *preferences_saved_label(int index);
// The defaults again for the values the Preferences dialog's Defaults button restores.
void preferences_values_restore_defaults();
void preferences_values_free();
// How values changed outside the Preferences dialog are shown in it (the shell registers it).
void preferences_set_values_shown(void (*show)());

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
// Holds a value the user gave a Preferences dialog item and hands it to the library that holds
// it: true when it is a held value whose change the shell applies further.
bool preferences_item_store(const char *tag, int value);
