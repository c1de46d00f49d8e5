#pragma once
// Printing the current window: a copy of its algorithm as the window shows it goes to the
// hardcopy engine, which deletes the copy when it closes.
#include "rovuzu/rovuzu.h"

struct DatasetHeader;

#include <string>
#include <vector>

void open_hardcopy_cb(vobject *item);
// Writes the copies: the algorithm A and, while an annotation layer is edited, its vector or
// raster header B, data file C and coverage D; each stays empty when not written.
void print_make_copies(std::string *a, std::string *b, std::string *c, std::string *d);
// Writes the annotation being edited on the current window into the copies: a vector file B (with
// its data file C, as the header names them), the regions of a raster header B, or a coverage D
// in a new workspace. same: the edited layer's coordinate space is the header's. *kind becomes
// the annotation's kind. 1 written (or nothing to write), 0 failed (the user was told).
int print_save_annotation(std::string *b, std::string *c, std::string *d, DatasetHeader *header,
                          int same, int *kind);
// The engine's words for the copies.
std::vector<std::string> print_command_words(const std::string &a, const std::string &b,
                                             const std::string &c, const std::string &d);
