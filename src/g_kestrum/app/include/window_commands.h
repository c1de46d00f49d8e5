#pragma once
// How a feature opens another feature's window or runs one of the program's commands: by the
// command's name in the shell's callback table (the names the menu files use), never by including
// the other feature. The shell registers its table's lookup before any window exists.
struct vobject;

using window_command = void (*)(vobject *item);
using window_command_lookup = window_command (*)(const char *name);

// A command that code runs. Only the constants below name one: the callback table's entries use
// the same constants, so a caller and the table cannot drift apart, and the command-name check of
// the build holds both to the menu files.
struct WindowCommand {
    explicit constexpr WindowCommand(const char *command_name) : name(command_name) {}
    const char *name;
};

namespace window_commands {
inline constexpr WindowCommand annotate_region{"annotate_region_cb"};
inline constexpr WindowCommand extract_traverse{"extract_traverse_cb"};
inline constexpr WindowCommand filter_open{"filter_open_cb"};
inline constexpr WindowCommand formula_open{"formula_open_cb"};
inline constexpr WindowCommand geoposition{"geoposition_cb"};
inline constexpr WindowCommand open_hardcopy{"open_hardcopy_cb"};
inline constexpr WindowCommand pagesize{"pagesize_cb"};
inline constexpr WindowCommand preferences{"preferences_cb"};
inline constexpr WindowCommand refresh{"refresh_cb"};
inline constexpr WindowCommand scatter{"scatter_cb"};
inline constexpr WindowCommand stop{"stop_cb"};
inline constexpr WindowCommand sunangle_open{"sunangle_open_cb"};
inline constexpr WindowCommand transform_open{"transform_open_cb"};
} // namespace window_commands

// Runs the command with the item (null for none, as a menu entry without one). When the table
// has no such command, or none is registered, the user is warned and the answer is false.
bool window_command_run(WindowCommand command, vobject *item = nullptr);
// Called once by the shell; answers the lookup it replaces.
window_command_lookup window_commands_register(window_command_lookup lookup);
// Whether the shell has registered its table (the program does not start without it).
bool window_commands_registered();
