#pragma once
// Error details of the PostScript generators: the code's message with a further line.

namespace kestrum::postscript {

// Appends a line feed and the detail to the text of the error just recorded; returns the code.
int append_error_detail(int code, const char *detail);

} // namespace kestrum::postscript
