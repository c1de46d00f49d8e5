#pragma once
// Building blocks for element writers that live beside their records (control points, region
// points, look-up table entries): they format each element themselves and hand the line here.
// Only valid inside a write under way (within an ep_general callback).

namespace kestrum::block {

// Writes the current indentation, `text` (element texts begin with a tab) and a line end.
// A failing output unwinds the write under way to its top-level ep_general. Outside a write
// these record error 9 and return.
void write_element_line(const char *text);
// Writes the list's closing "}" line.
void write_list_end();
// Unwinds the write under way to its top-level ep_general, which returns `code` (the caller has
// recorded it with KSS_setup_error). Outside a write it does nothing.
void abort_write(int code);

} // namespace kestrum::block
