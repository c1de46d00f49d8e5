// On/off preferences of the current user in the registry: the core library's preference store.

#include "kestrum/util/preferences.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/registry.h"

#include <cstdlib>

namespace {
// The getter opens this key and the setter creates it, so both must use the same path or stored
// flags would not be found again.
const char *const kPreferenceKey = "Software\\Nordvane Imaging\\Common";
}

extern "C" {

// Gives 0 or 1 for a stored value, but passes default_value back untouched when the key, the value
// or its text is missing. A caller can therefore pass something like -1 to detect an unset
// preference.
int KSM_get_user_flag_pref(const char *name, int default_value) {
    ksm_regkey *key = nullptr;
    if (ksm_reg_open_key(KSM_HKEY_CURRENT_USER, kPreferenceKey, &key) != 0)
        return default_value;
    char text[261] = {0};
    // One byte is held back so that the zeroed array still ends in a terminator when the value
    // fills it.
    uint32_t size = sizeof text - 1;
    uint32_t type = 0;
    int missing = ksm_reg_query_value(key, name, &type, text, &size);
    ksm_reg_close_key(key);
    if (missing != 0 || text[0] == '\0')
        return default_value;
    // Stored text is read as a number: "2" counts as on, and text without leading digits counts as
    // off, not as the default.
    return std::atoi(text) != 0 ? 1 : 0;
}

int KSM_set_user_flag_pref(const char *name, int flag, const char *failure_text) {
    // A user without the key yet gets it: a setting that is not stored is a failure.
    ksm_regkey *key = nullptr;
    if (ksm_reg_create_key(KSM_HKEY_CURRENT_USER, kPreferenceKey, &key) != 0)
        return kss_error::internal_error(failure_text);
    const char *text = flag ? "1" : "0";
    // The size 2 covers the digit and its terminator.
    int failed = ksm_reg_set_value(key, name, KSM_REG_SZ, text, 2);
    // The key is closed before the result is looked at, so success and failure both release it.
    ksm_reg_close_key(key);
    if (failed == 0)
        return 0;
    return kss_error::internal_error(failure_text);
}

// The value name here must match the one in KSM_set_world_file_pref; the save-as pair below uses a
// separate value, so the two settings change independently.
int KSM_get_world_file_pref(int default_value) {
    return KSM_get_user_flag_pref("WriteWorldFileOnHeaderUpdate", default_value);
}

int KSM_get_world_file_save_as_pref(int default_value) {
    return KSM_get_user_flag_pref("WriteWorldFileOnSave", default_value);
}

int KSM_set_world_file_pref(int flag) {
    return KSM_set_user_flag_pref("WriteWorldFileOnHeaderUpdate", flag,
                                  "Error setting WriteWorldFileOnHeaderUpdate preference.");
}

int KSM_set_world_file_save_as_pref(int flag) {
    return KSM_set_user_flag_pref("WriteWorldFileOnSave", flag,
                                  "Error setting WriteWorldFileOnSave preference.");
}

int KSM_get_reproject_on_fly_pref(int default_value) {
    return KSM_get_user_flag_pref("UseReprojectOnFly", default_value);
}

int KSM_set_reproject_on_fly_pref(int flag) {
    return KSM_set_user_flag_pref("UseReprojectOnFly", flag,
                                  "Error setting UseReprojectOnFly preference.");
}

} // extern "C"
