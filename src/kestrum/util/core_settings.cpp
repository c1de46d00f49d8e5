// The program's settings for the core's operations that follow a preference.

#include "kestrum/util/core_settings.h"

#include <atomic>

namespace {
std::atomic<bool> g_world_file_on_header_update{CoreSettings{}.world_file_on_header_update};
std::atomic<bool> g_reproject_on_fly{CoreSettings{}.reproject_on_fly};
} // namespace

CoreSettings core_settings() {
    CoreSettings settings;
    settings.world_file_on_header_update = g_world_file_on_header_update.load();
    settings.reproject_on_fly = g_reproject_on_fly.load();
    return settings;
}

void set_core_settings(const CoreSettings &settings) {
    g_world_file_on_header_update.store(settings.world_file_on_header_update);
    g_reproject_on_fly.store(settings.reproject_on_fly);
}
