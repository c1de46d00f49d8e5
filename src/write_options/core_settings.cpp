// The preferences that decide the core's own operations, read for the program that runs them.

#include "write_options/core_settings.h"

#include "kestrum/util/preferences.h"

CoreSettings core_settings_from_preferences() {
    CoreSettings defaults;
    CoreSettings settings;
    settings.world_file_on_header_update =
        KSM_get_world_file_pref(defaults.world_file_on_header_update ? 1 : 0) != 0;
    settings.reproject_on_fly =
        KSM_get_reproject_on_fly_pref(defaults.reproject_on_fly ? 1 : 0) != 0;
    return settings;
}

void apply_core_settings_from_preferences() {
    set_core_settings(core_settings_from_preferences());
}
