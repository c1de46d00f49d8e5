#pragma once
// The tagged lines an import program writes on its standard output, and the lines of its
// standard error, as the front end reads them (front_end_kit/lines.h).
//
// A read takes at most one byte less than kLineBuffer, minus what is carried from the last read;
// a line that fills the whole read buffer without a terminator is passed on in pieces as plain
// text.
#include "front_end_kit/lines.h"

#include <cstddef>

namespace importgui {

inline constexpr std::size_t kLineBuffer = 2048;
inline constexpr front_end_kit::LineRules kLineRules{kLineBuffer - 1, kLineBuffer - 1, true, true};

using front_end_kit::LineSink;
using front_end_kit::Question;

class TaggedLineReader : public front_end_kit::TaggedLineReader {
  public:
    TaggedLineReader() : front_end_kit::TaggedLineReader(kLineRules) {}
};

class ErrorLines : public front_end_kit::ErrorLines {
  public:
    ErrorLines() : front_end_kit::ErrorLines(kLineRules) {}
};

} // namespace importgui
