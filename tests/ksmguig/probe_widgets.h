#pragma once
// The probe's subcommands of icons, gauges and progress dialogs (probe_widgets.cpp).
#include <string>

namespace probe_widgets {

// Runs the subcommand when it is one of these; it starts the toolkit as the probe does.
bool command(const std::string &cmd, int argc, char **argv, const char *self, int *status);

} // namespace probe_widgets
