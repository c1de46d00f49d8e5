#pragma once
// Helpers shared by the test programs.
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

} // namespace kestrum_test
