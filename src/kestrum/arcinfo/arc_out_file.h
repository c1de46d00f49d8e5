#pragma once
// A new file of a coverage being saved, written through a buffer so that a record costs no system
// call of its own; headers are written last by seeking back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace arcinfo {

class OutFile {
  public:
    OutFile() = default;
    ~OutFile();
    OutFile(const OutFile &) = delete;
    OutFile &operator=(const OutFile &) = delete;

    // A new file (mode 0664 before the umask); an existing file is refused unless `replace`,
    // which empties it.
    bool create(const std::string &path, bool replace = false);
    bool write(const void *data, size_t size);
    bool flush();
    bool seek(int64_t position);
    int64_t position() const { return position_; }
    bool close();
    // The descriptor, for writers that write on it directly after a flush; sync_position takes
    // the position they left.
    int fd() const { return fd_; }
    void sync_position();

  private:
    int fd_ = -1;
    bool ok_ = true;
    int64_t position_ = 0;
    std::vector<uint8_t> buffer_;
};

} // namespace arcinfo
