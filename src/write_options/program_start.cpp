// Linked into every program of the suite (kestrum_add_program): before main runs, the core's
// settings are taken from the user's preferences, so each program's core operations follow them.

#include "write_options/core_settings.h"

namespace {
__attribute__((constructor)) void apply_preferences_at_program_start() {
    apply_core_settings_from_preferences();
}
} // namespace
