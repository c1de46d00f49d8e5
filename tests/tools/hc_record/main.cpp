// A recording stand-in for the hardcopy engine's filter and output programs: it appends to the
// log file what it was started with and what it read, then ends as told.
//   hc_record LOG [read=all|header|none] [exit=N] [pass] [stall] [save=FILE]
// read=all (default) reads its input to the end, header only the 8-byte stream header; pass
// copies what it reads to its output; save writes it to FILE; stall waits for a signal after
// reading; exit gives the status.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace {

FILE *log_file = nullptr;

size_t read_some(char *buffer, size_t size) {
    for (;;) {
        const ssize_t n = read(0, buffer, size);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            return 0;
    }
}

void write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

} // namespace

int main(int argc, char **argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc < 2)
        return 2;
    log_file = std::fopen(argv[1], "a");
    if (log_file == nullptr)
        return 2;
    std::string mode = "all", save;
    int status = 0;
    bool pass = false, stall = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("read=", 0) == 0)
            mode = a.substr(5);
        else if (a.rfind("exit=", 0) == 0)
            status = std::atoi(a.c_str() + 5);
        else if (a.rfind("save=", 0) == 0)
            save = a.substr(5);
        else if (a == "pass")
            pass = true;
        else if (a == "stall")
            stall = true;
    }
    std::fprintf(log_file, "start %d", static_cast<int>(getpid()));
    for (int i = 2; i < argc; ++i)
        std::fprintf(log_file, " %s", argv[i]);
    std::fprintf(log_file, "\n");
    std::fflush(log_file);
    FILE *out = save.empty() ? nullptr : std::fopen(save.c_str(), "wb");
    uint64_t total = 0;
    char header[8];
    size_t have = 0;
    char buffer[65536];
    if (mode != "none") {
        for (;;) {
            const size_t want = mode == "header" ? sizeof header - have : sizeof buffer;
            const size_t n = read_some(buffer, want);
            if (n == 0)
                break;
            for (size_t i = 0; i < n && have < sizeof header; ++i)
                header[have++] = buffer[i];
            total += n;
            if (pass)
                write_all(1, buffer, n);
            if (out != nullptr)
                std::fwrite(buffer, 1, n, out);
            if (mode == "header" && have == sizeof header)
                break;
        }
    }
    if (out != nullptr)
        std::fclose(out);
    if (have == sizeof header) {
        int32_t v[2];
        std::memcpy(v, header, sizeof v);
        std::fprintf(log_file, "header %d %d\n", v[0], v[1]);
    }
    std::fprintf(log_file, "bytes %llu\nexit %d\n", static_cast<unsigned long long>(total), status);
    std::fflush(log_file);
    if (stall)
        for (;;)
            pause();
    return status;
}
