#pragma once
// Runs a filter's function in this process on a stream held in memory and keeps what it writes on
// its output and its error stream.

#include "hc/stream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace hc_test {

using FilterMain = int (*)(int, char **, const kestrum::hc::Io &);

struct FilterRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string fd_contents(int fd) {
    std::string s;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        s.append(buffer, static_cast<size_t>(n));
    return s;
}

// argv[0] is `name`.
inline FilterRun run_filter(FilterMain fn, const std::string &name, std::vector<std::string> args,
                            const std::string &input) {
    FilterRun r;
    const int in = memfd_create("in", 0), out = memfd_create("out", 0);
    if (write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return r;
    lseek(in, 0, SEEK_SET);
    FILE *err = tmpfile();
    args.insert(args.begin(), name);
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    kestrum::hc::Io io;
    io.in = in;
    io.out = out;
    io.err = err;
    io.name = argv[0];
    r.status = fn(static_cast<int>(args.size()), argv.data(), io);
    r.out = fd_contents(out);
    fflush(err);
    r.err = fd_contents(fileno(err));
    fclose(err);
    close(in);
    close(out);
    return r;
}

// A stream header and lines of pixels 0x00RRGGBB, row after row.
inline std::string stream(int32_t width, int32_t height, const std::vector<uint32_t> &pixels) {
    std::string s(8 + pixels.size() * 4, '\0');
    memcpy(s.data(), &width, 4);
    memcpy(s.data() + 4, &height, 4);
    if (!pixels.empty())
        memcpy(s.data() + 8, pixels.data(), pixels.size() * 4);
    return s;
}

// A deterministic picture of width x height pixels (values 20 to 219 in each channel).
inline std::vector<uint32_t> picture(int32_t width, int32_t height) {
    std::vector<uint32_t> p(static_cast<size_t>(width) * height);
    uint32_t state = 12345;
    for (auto &v : p) {
        uint32_t c[3];
        for (auto &x : c) {
            state = state * 1103515245u + 12345u;
            x = 20 + (state >> 16) % 200;
        }
        v = c[0] << 16 | c[1] << 8 | c[2];
    }
    return p;
}

inline std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

} // namespace hc_test
