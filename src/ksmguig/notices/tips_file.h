#pragma once
// The tip-of-the-day file, without the toolkit (the fuzz target reads it too).
#include <cstdio>
#include <string>
#include <vector>

namespace ksmguig {

constexpr int kMaxTips = 501;
constexpr int kTipLineBytes = 500;

// One tip a line, read in pieces of at most kTipLineBytes - 1 bytes; lines that begin with "#"
// or a carriage return, empty lines and lone line feeds are skipped; a carriage return that
// ends a line (before its line feed or alone) becomes a line feed. At most kMaxTips tips.
std::vector<std::string> tips_read(std::FILE *file);

} // namespace ksmguig
