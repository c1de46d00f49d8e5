#pragma once
// The file an exporter writes. Its new contents go to a file beside it (through the library's
// system-call table, so a test can make any write fail) and take its place only when the export
// finishes: a refused, failed or killed export (the kill trap removes the file beside it) leaves
// the old file as it was and nothing that reads as a finished export. A name that is a
// directory, a device or a named pipe is refused with a message before anything is written, and
// a symbolic link owned by someone else is never written through. The name "-" writes to the
// library's standard output instead.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

struct DatasetHeader;

namespace kestrum {
class FileReplacement;
}

namespace kestrum::exp {

// False, after "ERROR :\tInput filename cannot be the same as output filename\n" on standard
// error, when the output would be the input's header or the data file the header names (by any
// path or link): an export reads what it would be writing over.
bool output_is_not_input(const std::string &output, const char *header_path,
                         const DatasetHeader *header);

// False, after "<program>: The output '<name>' is a directory, not a file" (or a named pipe, a
// device, a socket) on standard error, when the output names something other than a file.
bool output_is_a_file(const std::string &output, const char *program);

class ExportFile {
  public:
    ExportFile();
    ~ExportFile();
    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;

    // Begins replacing (or creating) the file; false with errno set when it cannot be (ELOOP
    // for another user's symbolic link; EINVAL, after a message that `program` begins, for a
    // name that is no file).
    bool open(const std::string &name, const char *program);
    // The stream to write to, buffered; its writes end in the system-call table.
    FILE *stream() const { return stream_; }
    bool write(const void *data, size_t size);
    // Flushes and puts the new contents in place: true when every byte reached the file. After
    // a failure here the old file stays.
    bool close();
    // Gives the new contents up: the old file stays (nothing for standard output).
    void discard();
    const std::string &name() const { return name_; }

  private:
    std::string name_;
    FILE *stream_ = nullptr;
    std::unique_ptr<FileReplacement> replacement_;
};

} // namespace kestrum::exp
