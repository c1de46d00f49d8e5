#pragma once
// The library's error stream: where what cannot wait for a window is written.

namespace ksmguig {

// Writes a text on the library's error stream through the toolkit's console output.
void print_error_stream(const char *text);

} // namespace ksmguig
