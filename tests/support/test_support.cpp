#include "test_support.h"

#include "kestrum/console.h"

#include <cstdio>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrum_test {

TempDir::TempDir() {
    const char *base = getenv("KSMTMP");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/ktest-XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed for " + templ);
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string data_path(const std::string &name) {
    const char *d = getenv("KESTRUM_TEST_DATA");
    return std::string(d ? d : "tests/data") + "/" + name;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

namespace {
std::string capture(FILE *stream, int fd, const std::function<void()> &fn) {
    fflush(stream);
    FILE *sink = tmpfile();
    int saved = dup(fd);
    dup2(fileno(sink), fd);
    fn();
    fflush(stream);
    dup2(saved, fd);
    close(saved);
    std::string text;
    rewind(sink);
    for (int c; (c = fgetc(sink)) != EOF;)
        text += static_cast<char>(c);
    fclose(sink);
    return text;
}
} // namespace

std::string capture_library_output(const std::function<void()> &fn) {
    return capture(ksm_ReturnStdOut(), ksm_ReturnStdOutFd(), fn);
}

std::string capture_library_errors(const std::function<void()> &fn) {
    return capture(ksm_ReturnStdErr(), ksm_ReturnStdErrFd(), fn);
}

} // namespace kestrum_test
