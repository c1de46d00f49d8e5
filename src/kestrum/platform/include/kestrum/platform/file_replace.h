#pragma once
// The one way a file is replaced on disk: the new contents go to a temporary file created
// exclusively (mode 0600) beside the file they replace, are written and synchronised, the
// temporary file is given the old file's permissions and renamed over it, and the directory is
// synchronised. A reader sees the old file or the new one, never a part of either; after any
// failure the old file is untouched and no temporary file is left.
//
// A symbolic link is followed: the file it leads to is replaced, in that file's directory, and
// the link stays. A file that exists and may not be written (no write permission for this
// process, or no write bit at all) is refused, as an editor refuses it. The system calls go
// through the table of kestrum/platform/system_calls.h.
//
// The temporary file is named after the file it replaces and the writing process (see
// output_set.h beside the sources); a replacement that begins first removes those that writers
// no longer running left, and finishes a commit record left for the file (replaced_files.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrum {

// Where a replacement failed.
enum class ReplaceStep {
    none,
    directory,      // the directory of the file to replace does not exist or cannot be written
    target,         // the file exists and may not be written, or is no regular file
    create,         // the temporary file cannot be created
    write,          // writing the temporary file failed
    mode,           // the temporary file cannot be given the file's permissions
    sync,           // synchronising or closing the temporary file failed
    rename,         // the temporary file cannot take the file's place
    directory_sync, // the directory could not be synchronised (the file is already replaced)
};

struct ReplaceOptions {
    // Replace the file a symbolic link leads to rather than the link.
    bool follow_links = true;
    // Refuse an existing file that may not be written.
    bool refuse_read_only = true;
    // Permissions of the new file; -1 keeps those of the file replaced (the permissions of any
    // new file, after the process's umask, when there is none).
    int mode = -1;
};

class FileReplacement {
  public:
    FileReplacement() = default;
    // An unfinished replacement is abandoned.
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Starts replacing `target`. False when it cannot be (see step() and error()).
    bool begin(const char *target, const ReplaceOptions &options = {});
    // Appends to the new contents; false once a write has failed.
    bool write(const void *data, size_t size);
    bool write(const std::string &text) { return write(text.data(), text.size()); }
    // Writes at a byte offset of the new contents, after what write() has appended so far; the
    // contents grow as needed and a gap reads as zero bytes. False once a write has failed.
    bool write_at(const void *data, size_t size, uint64_t offset);
    // Appends everything that can be read from `fd` to its end; false when reading or writing
    // failed (error() is then the reason).
    bool copy_from(int fd);
    // Puts the new contents in place; false when that failed (the old file then stays, unless
    // only the final directory synchronisation failed). For a file of a set held in this
    // process (replaced_files.h), the contents are made durable and handed to the set, which
    // puts them in place with the other files.
    bool commit();
    // Gives up: the temporary file is removed and the old file stays.
    void abandon();

    ReplaceStep step() const { return step_; }
    int error() const { return error_; }
    // The file being replaced (the end of any symbolic links).
    const std::string &destination() const { return destination_; }
    const std::string &directory() const { return directory_; }
    // The temporary file, while it exists, and its descriptor (-1 when none), for writers that
    // place bytes themselves; it belongs to the replacement.
    const std::string &temporary() const { return temporary_; }
    int fd() const { return fd_; }

  private:
    bool fail(ReplaceStep step, int error);
    bool flush();
    // Writes `size` bytes after those in the file; false once that failed.
    bool append(const char *data, size_t size);
    // Notes `size` bytes written at `offset`.
    void written(uint64_t offset, size_t size);

    std::string destination_;
    std::string directory_;
    std::string temporary_;
    std::string pending_;
    int fd_ = -1;
    uint64_t appended_ = 0; // bytes write() has put in the file
    uint64_t complete_ = 0; // the end of the part written from the start on without a gap
    uint64_t started_ = 0;  // the end of the part the disk was asked to take
    std::map<uint64_t, uint64_t> pieces_; // written after a gap: start -> end
    mode_t mode_ = 0600;
    bool keep_owner_ = false;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    ReplaceStep step_ = ReplaceStep::none;
    int error_ = 0;
};

// For a library that writes its files in place under names it chooses (GDAL drivers, shapelib):
// a new private folder (mode 0700) beside the file to replace, in which nobody else can plant
// anything; the library writes there under the file's own name, and each finished file is
// renamed into place. The folder goes, with whatever is left in it, at remove(), when the
// object ends, or on a kill request (end_replacements).
class WriteBeside {
  public:
    WriteBeside() = default;
    ~WriteBeside() { remove(); }
    WriteBeside(const WriteBeside &) = delete;
    WriteBeside &operator=(const WriteBeside &) = delete;

    // Makes the folder beside `target`; false (errno set) when it cannot be made. A folder made
    // before is removed first.
    bool begin(const std::string &target);
    // Where the library writes `target`: its file name in the folder.
    const std::string &path() const { return path_; }
    const std::string &folder() const { return folder_; }
    // Where the library writes another file beside `target` (its file name in the folder).
    std::string inside(const std::string &name) const;
    // Renames the file the folder holds for `real` (inside(real)) over `real`, synchronised
    // first and its folder after (a file of a held set is handed to the set, as at
    // FileReplacement::commit); false (errno set) when that failed.
    bool place(const std::string &real) const;
    // The names beside `target` of the files the folder now holds (a library may have written
    // more than one: a world file, an index), in no set order.
    std::vector<std::string> files() const;
    // The folder and what is left in it go.
    void remove();

  private:
    std::string folder_;
    std::string path_;
    std::string directory_; // the folder of the target
};

// A stdio stream whose bytes are the new contents of `target`: fclose puts them in place when
// every write succeeded, and otherwise fails (EOF, errno telling why) and leaves the old file as
// it was, with no temporary file. Null when the replacement cannot begin (`step`, when given,
// and errno tell why).
FILE *open_replacing_stream(const char *target, ReplaceStep *step = nullptr,
                            const ReplaceOptions &options = {});

// For a process about to end at once (a kill request): removes the temporary files of every
// replacement under way, whose old files stay as they were, and holds any other thread that
// would begin, finish or give up a replacement until the process has ended.
void end_replacements();

// Replaces `target` with `contents` in one go; the step that failed, or none.
ReplaceStep replace_file(const char *target, const std::string &contents, int *error = nullptr,
                         const ReplaceOptions &options = {});

} // namespace kestrum
