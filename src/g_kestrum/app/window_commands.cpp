// The program's commands by name, for the features: the shell's callback table behind a lookup
// it registers.
#include "window_commands.h"

namespace {
window_command_lookup registered = nullptr;
} // namespace

bool window_command_run(const char *name, vobject *item) {
    window_command command = registered && name ? registered(name) : nullptr;
    if (!command)
        return false;
    command(item);
    return true;
}

window_command_lookup window_commands_register(window_command_lookup lookup) {
    window_command_lookup was = registered;
    registered = lookup;
    return was;
}
