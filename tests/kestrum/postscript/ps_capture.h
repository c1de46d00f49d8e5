#pragma once
// A psinfo record writing into temporary files, for the PostScript tests.

#include "kestrum/postscript/ps_writer.h"
#include "test_support.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace ps_test {

class Capture {
  public:
    explicit Capture(int descriptors = 1) {
        for (int i = 0; i < descriptors; ++i) {
            const std::string path = dir_.file("out" + std::to_string(i) + ".ps");
            paths_.push_back(path);
            fds_.push_back(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        }
        KSMPSalloc_buffers(&ps);
        ps.fds = fds_.data();
        ps.fd_count = descriptors;
        ps.scale_x = ps.scale_y = 1.0;
        ps.cos_rotation = 1.0;
        ps.dpi_x = 72.0;
    }
    ~Capture() {
        free_psinfo_data(&ps);
        for (int fd : fds_)
            close(fd);
    }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    // Everything written so far to descriptor i, after a flush.
    std::string text(int i = 0) {
        KSMPSflush(&ps);
        return kestrum_test::read_file(paths_[static_cast<size_t>(i)]);
    }
    // What reached descriptor i without a flush.
    std::string unflushed_text(int i = 0) {
        return kestrum_test::read_file(paths_[static_cast<size_t>(i)]);
    }
    const std::string &path(int i = 0) const { return paths_[static_cast<size_t>(i)]; }

    psinfo ps{};

  private:
    kestrum_test::TempDir dir_;
    std::vector<std::string> paths_;
    std::vector<int> fds_;
};

} // namespace ps_test
