// The program's commands by name, for the features: the shell's callback table behind a lookup
// it registers.
#include "window_commands.h"

#include "ksmguig/notices.h"

namespace {
window_command_lookup registered = nullptr;
} // namespace

bool window_command_run(WindowCommand command, vobject *item) {
    window_command found = registered && command.name ? registered(command.name) : nullptr;
    if (!found) {
        // The button or menu entry the user chose would otherwise do nothing at all.
        g_pop_warning(nullptr, "Warning: Could not find CALLBACK %s\n",
                      command.name ? command.name : "");
        return false;
    }
    found(item);
    return true;
}

window_command_lookup window_commands_register(window_command_lookup lookup) {
    window_command_lookup was = registered;
    registered = lookup;
    return was;
}

bool window_commands_registered() {
    return registered != nullptr;
}
