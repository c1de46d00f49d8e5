#pragma once
// How a feature opens another feature's window or runs one of the program's commands: by the
// command's name in the shell's callback table (the names the menu files use), never by including
// the other feature. The shell registers its table's lookup before any window exists.
struct vobject;

using window_command = void (*)(vobject *item);
using window_command_lookup = window_command (*)(const char *name);

// Runs the named command with the item (null for none, as a menu entry without one); false when
// no command has that name or no table is registered.
bool window_command_run(const char *name, vobject *item = nullptr);
// Called once by the shell; answers the lookup it replaces.
window_command_lookup window_commands_register(window_command_lookup lookup);
