#pragma once
// The file chooser's filter list and its rules, without the toolkit: adding filters, which names
// a directory listing shows, completing a name that lacks an extension, the rows of the "Files of
// Type:" list. Shared by the library, the fuzz target and the benchmark.
#include "ksmguig/chsr.h"

#include <string>
#include <vector>

namespace ksmguig {

// Adds one extension string (split into its extensions from the end) under a description.
void chsr_add_pair(g_chsr_info *record, const char *extension, const char *description);
// Puts "All Supported Files " in front of an open record's list of 3 entries or more.
void chsr_add_all_supported(g_chsr_info *record);
// The current filter becomes a copy of the extensions (ended by null) and the description.
void chsr_set_current(g_chsr_info *record, const char *const *extensions, const char *description);
// Frees the filters, the current filter and the listing sets (the fields are cleared).
void chsr_free_filters(g_chsr_info *record);

// Whether a directory listing shows the entry.
bool chsr_lists(const g_chsr_info *record, const char *name, bool is_directory);
// The name completed with an extension (open records try each extension on the disk). Under
// "All Supported Files " the extension is ".kss" (".ksv" for the vector types) where an entry
// takes it, else the first extension of the first entry that has one.
std::string chsr_complete(const g_chsr_info *record, const char *name);

struct ChsrEntry {
    std::string name;
    bool directory;
};
// The entries of a directory that the listing rule shows, directories first, then by name
// without regard to case; false when the directory cannot be read.
bool chsr_list_directory(const g_chsr_info *record, const char *directory,
                         std::vector<ChsrEntry> &out);
// The "Files of Type:" row of an entry: its description, then its extensions in parentheses.
std::string chsr_filter_row(const g_chsr_ext *entry);

} // namespace ksmguig
