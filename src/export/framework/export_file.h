#pragma once
// The file an exporter writes. It is created through the library's system-call table (so a test
// can make any write fail), named to the kill trap, and taken away again unless the export
// finishes: a refused or failed export leaves nothing that reads as a finished one (a device, a
// pipe or a link it was written through stays). The name "-" writes to the library's standard
// output instead, which is never removed.

#include <cstddef>
#include <cstdio>
#include <string>

struct DatasetHeader;

namespace kestrum::exp {

// False, after "ERROR :\tInput filename cannot be the same as output filename\n" on standard
// error, when the output would be the input's header or the data file the header names (by any
// path or link): an export reads what it would be writing over.
bool output_is_not_input(const std::string &output, const char *header_path,
                         const DatasetHeader *header);

class ExportFile {
  public:
    ExportFile() = default;
    ~ExportFile();
    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;

    // Creates (or replaces) the file and names it to the kill trap with `program`; false with
    // errno set when it cannot be created.
    bool open(const std::string &name, const char *program);
    // The stream to write to, buffered; its writes end in the system-call table.
    FILE *stream() const { return stream_; }
    bool write(const void *data, size_t size);
    // Flushes and closes: true when every byte reached the file. A file that fails here is
    // removed.
    bool close();
    // Closes and removes the file (nothing for standard output).
    void discard();
    const std::string &name() const { return name_; }

  private:
    std::string name_;
    FILE *stream_ = nullptr;
    bool remove_ = false;
};

} // namespace kestrum::exp
