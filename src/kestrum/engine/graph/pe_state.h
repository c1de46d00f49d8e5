#pragma once
// What PE_initialise keeps for the rest of the engine. Written once under pe_mutex before the
// first open and read without a lock afterwards.

namespace kestrum::engine {

bool engine_initialised();
// The installation directory (KESTRUM) kept at start-up.
const char *installation_dir();
const char *kernel_usercode_path();
const char *formula_usercode_path();
bool dont_use_libdl();

} // namespace kestrum::engine
