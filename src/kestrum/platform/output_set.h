#pragma once
// What the file replacement and the sets of replaced files share (kestrum/platform/
// replaced_files.h): the names of the files and folders a write makes beside its output, the
// clean-up of those that dead writers left, and the set that a finished file joins instead of
// taking its place at once.
//
// A name beside an output NAME in folder DIR is "DIR/.NAME.KINDPID-XXXXXX": KIND "tmp" for a
// file, "dir" for a private folder, PID the writing process, XXXXXX six letters or digits. NAME
// is cut to its first 200 bytes, so that the name stays within the file system's limit.

#include <string>

namespace kestrum::output_set {

// A new name beside `target` of the given kind ("tmp" or "dir"); with `pattern`, the name ends
// in "XXXXXX" for mkstemp or mkdtemp to fill.
std::string beside_name(const std::string &target, const char *kind, bool pattern = false);

// Before `target` is written: finishes a commit record left for it (or for the header beside
// it), then removes the files and folders beside it that writers no longer running left.
void prepare(const std::string &target);

// Whether `destination` belongs to a set held in this process.
bool held(const std::string &destination);

// A finished file for `destination`, durable under the name `temporary` beside it: true when
// `destination` belongs to a held set, which then owns `temporary` and renames it at the set's
// commit (or removes it when the set is given up); false when the caller renames it itself.
bool join_held_set(const std::string &destination, const std::string &temporary);

// Synchronises a folder, so that the names in it are on the disk; false (errno set) when that
// failed. A file system that cannot synchronise folders counts as done.
bool sync_folder(const std::string &folder);

} // namespace kestrum::output_set
