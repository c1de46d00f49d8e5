#pragma once
// Captures what the library writes on its own standard output (a stream of its own, so the
// test framework's capture of descriptor 1 does not see it).
#include "kestrum/console.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace kestrum_test {

class LibraryStdout {
  public:
    LibraryStdout() {
        std::fflush(ksm_ReturnStdOut());
        fd_ = fileno(ksm_ReturnStdOut());
        saved_ = dup(fd_);
        file_ = std::tmpfile();
        dup2(fileno(file_), fd_);
    }
    ~LibraryStdout() { restore(); }
    LibraryStdout(const LibraryStdout &) = delete;
    LibraryStdout &operator=(const LibraryStdout &) = delete;

    // Everything written since the capture began; ends the capture.
    std::string text() {
        restore();
        std::string out;
        if (file_) {
            std::rewind(file_);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
                out.append(buffer, n);
            std::fclose(file_);
            file_ = nullptr;
        }
        return out;
    }

  private:
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(ksm_ReturnStdOut());
        dup2(saved_, fd_);
        close(saved_);
        saved_ = -1;
    }
    int fd_ = -1;
    int saved_ = -1;
    FILE *file_ = nullptr;
};

} // namespace kestrum_test
