#pragma once
// The probe's subcommand of the save-as-dataset dialog (probe_saveas.cpp).
#include <string>

namespace probe_saveas {

// Runs the subcommand when it is "saveas"; it starts the toolkit as the probe does.
bool command(const std::string &cmd, int argc, char **argv, const char *self, int *status);

} // namespace probe_saveas
