#pragma once
// On/off preferences of the current user: string values "1" or "0" under the registry key
// "Software\Nordvane Imaging\Common". The one place in the core library that reads them: the
// writers take what a program decides from them as options (RasterWriteOptions).

extern "C" {

// The value read as an integer (non-zero is 1); the default when the key or the value is missing
// or empty.
int KSM_get_user_flag_pref(const char *name, int default_value);
// Stores "1" or "0"; a missing key is not created (nothing is stored and 0 is returned). Error 12
// with failure_text when the value cannot be stored.
int KSM_set_user_flag_pref(const char *name, int flag, const char *failure_text);

// "WriteWorldFileOnHeaderUpdate" and "WriteWorldFileOnSave".
int KSM_get_world_file_pref(int default_value);
int KSM_get_world_file_save_as_pref(int default_value);
int KSM_set_world_file_pref(int flag);
int KSM_set_world_file_save_as_pref(int flag);
// "UseReprojectOnFly".
int KSM_get_reproject_on_fly_pref(int default_value);
int KSM_set_reproject_on_fly_pref(int flag);

} // extern "C"
