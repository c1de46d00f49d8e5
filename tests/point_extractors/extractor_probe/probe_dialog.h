#pragma once
// The extractor probe's "dialog" subcommand (probe_dialog.cpp).

namespace probe_dialog {

// argv: LIBRARY ENTRY... -- STEP...; the exit status of the probe.
int run(const char *self, int argc, char **argv);

} // namespace probe_dialog
