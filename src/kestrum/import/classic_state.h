#pragma once
// Process-wide state of the classic import framework shared between its files.

namespace kestrum::import {

// -w of the classic switches.
bool overwrite();
void set_overwrite();
// Empties the text that build_str accumulates.
void reset_built_text();

} // namespace kestrum::import
