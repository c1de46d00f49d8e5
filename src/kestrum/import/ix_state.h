#pragma once
// State shared by the switch parser, the usage text and the line protocol: the accepted and
// selected switch sets and the program name of the messages.

#include <cstdint>
#include <string>

namespace kestrum::import {

uint32_t accepted();
uint32_t selected();
void accept(uint32_t bits);
void select(uint32_t bits);
bool is_selected(uint32_t bits);

const std::string &progname();
void set_progname(const char *name);

// Empties both sets, for tests: a program parses its switches once and never clears them.
void reset_selection();

} // namespace kestrum::import
