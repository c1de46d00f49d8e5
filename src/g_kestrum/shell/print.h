#pragma once
// Printing the current window: a copy of its algorithm as the window shows it goes to the
// hardcopy engine, which deletes the copy when it closes.
#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

void open_hardcopy_cb(vobject *item);
// Writes the copies: the algorithm A and, while an annotation layer is edited, its vector or
// raster header B, data file C and coverage D; each stays empty when not written.
void print_make_copies(std::string *a, std::string *b, std::string *c, std::string *d);
// The engine's words for the copies.
std::vector<std::string> print_command_words(const std::string &a, const std::string &b,
                                             const std::string &c, const std::string &d);
