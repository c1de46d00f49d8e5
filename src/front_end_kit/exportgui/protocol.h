#pragma once
// The front-end lines an export program writes on its standard output, and the lines of its
// standard error, as the front end reads them (front_end_kit/lines.h).
//
// Each read takes at most kReadSize bytes; a line longer than that is gathered until its end and
// taken whole (up to kLongestLine bytes, beyond which the gathered part is passed on as plain
// text).
#include "front_end_kit/lines.h"

#include <cstddef>

namespace exportgui {

inline constexpr std::size_t kReadSize = 254;
inline constexpr std::size_t kLongestLine = 1 << 16;
inline constexpr front_end_kit::LineRules kLineRules{kReadSize, kLongestLine, false, false};

using front_end_kit::LineSink;
using front_end_kit::Question;

class ProtocolReader : public front_end_kit::TaggedLineReader {
  public:
    ProtocolReader() : TaggedLineReader(kLineRules) {}
};

class ErrorLines : public front_end_kit::ErrorLines {
  public:
    ErrorLines() : front_end_kit::ErrorLines(kLineRules) {}
};

} // namespace exportgui
