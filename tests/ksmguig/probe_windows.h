#pragma once
// The probe's subcommands that open one window and serve a driver's commands (probe_windows.cpp).
#include <string>

namespace probe_windows {

// True when `cmd` is one of them, with its exit status.
bool command(const std::string &cmd, int argc, char **argv, const char *self, int *status);

} // namespace probe_windows
