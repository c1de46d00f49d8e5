#pragma once
// Files replaced together, as a dataset's header and data file, committed as one. Each file is
// written by a writer that replaces its own file (kestrum/platform/file_replace.h), in any
// order; while the set is held, a finished file does not take its place but stays, durable,
// under its name beside it. When the set is kept, the files take their places together:
//
//   1. the folders of the new files are synchronised (their names are on the disk);
//   2. a commit record, a small text file named as the set's first file (its header) plus
//      ".commit", lists the renames still to do; it is written beside, synchronised and renamed
//      in, and its folder synchronised: from here on the new set is committed;
//   3. the renames run and the folders are synchronised;
//   4. the record is removed.
//
// A process killed at any instant leaves the old set (before step 2) or a record that the next
// reader of the dataset (the core's header read), or the next writer of any of its files,
// finishes before it reads or writes anything: the renames are repeated where still needed. A
// set given up, after a failure or a kill request, leaves the old files as they were; its new
// files go. Only regular files are held; a device or a pipe written through is left alone.

#include <string>
#include <vector>

namespace kestrum {

class ReplacedFiles {
  public:
    ReplacedFiles() = default;
    // A set neither kept nor given up stays held until the program settles its sets (see
    // settle_replaced_files) or ends; ending, it is kept (a failure then ends the program with
    // status 1, after the library's error on the standard error).
    ~ReplacedFiles();
    ReplacedFiles(const ReplacedFiles &) = delete;
    ReplacedFiles &operator=(const ReplacedFiles &) = delete;

    // Holds `paths` (empty names are passed over) in the set, the first one held naming its
    // commit record; a set held before is kept first. Any commit record left for them is
    // finished first, and what writers no longer running left beside them goes.
    void hold(const std::vector<std::string> &paths);
    // The new files take their places as one. False when that failed, after the library's
    // error ("Cannot write to file"), with errno the system's reason: the old set then stays,
    // unless the record was already in place (the next open finishes the new set).
    bool keep();
    // The new files go; the old ones stay as they are. Unless `final` (no writer of the set is
    // still open), a file finished after this goes too.
    void give_up(bool final = false);
    bool held() const { return id_ != 0; }

  private:
    unsigned id_ = 0;
};

// For the end of a program: with `failed`, every set still held is given up, else kept. False
// when a set could not be kept (see ReplacedFiles::keep).
bool settle_replaced_files(bool failed);

// For a process about to end at once on a kill request, after end_replacements(): every set
// still held is given up, and no set begins its commit any more (one under way ends first).
void end_replaced_files();

// For a reader of the dataset whose header (or a file of it) is `path`: finishes a commit record
// that a writer left for it. False when a record is there that could not be finished.
bool finish_commit(const std::string &path);

} // namespace kestrum
