#pragma once
// The probe's header-editor subcommand (probe_hdredit.cpp).

namespace probe_hdredit {

// Runs "hdredit PATH APPLY STEP..." with the words after the subcommand; the exit status.
int run(int argc, char **argv);

} // namespace probe_hdredit
