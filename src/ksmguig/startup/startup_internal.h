#pragma once
// What start-up keeps for the library's test probe.
#include <string>
#include <vector>

namespace ksmguig {

// The words g_vstartup_intern gave the toolkit.
const std::vector<std::string> &started_kit_words();

} // namespace ksmguig
