#pragma once
// Helpers shared by the test programs.
#include <functional>
#include <string>

namespace kestrum_test {

// A fresh directory under the test temporary area, removed with its contents on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Path of a shared fixture under tests/data.
std::string data_path(const std::string &name);
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &content);

// What fn writes to the library's own standard output (or error) stream. Those streams are
// the library's copies of the process's descriptors, which GoogleTest's capture does not see.
std::string capture_library_output(const std::function<void()> &fn);
std::string capture_library_errors(const std::function<void()> &fn);

} // namespace kestrum_test
