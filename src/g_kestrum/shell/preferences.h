#pragma once
// The main program's preferences, read through getters that answer the built-in defaults until
// the preferences dialog is built.
void preferences_init();
void preferences_exit();
const char *pref_pseudo_lut_name();
const char *pref_pseudo_lut_key();
const char *pref_smoothing_key();
int pref_image_window_width();
int pref_image_window_height();
int pref_icon_size();
int pref_map_composition_timeout();
bool pref_scroll_bars_2d();
bool pref_keep_alg_dir();
bool pref_adjust_window_size();
bool pref_auto_refresh();
bool pref_reproject_on_fly();
