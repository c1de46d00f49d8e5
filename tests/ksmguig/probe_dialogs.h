#pragma once
// The probe's subcommands of the comment editor, the dynamic-link chooser and the ARC/INFO
// chooser (probe_dialogs.cpp).
#include <string>

namespace probe_dialogs {

// Runs the subcommand when it is one of these; it starts the toolkit as the probe does.
bool command(const std::string &cmd, int argc, char **argv, const char *self, int *status);

} // namespace probe_dialogs
