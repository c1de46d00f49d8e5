// ksswarp [words]: a stand-in for the rectification program. Appends its arguments (without its
// own name), each followed by a NUL, and a newline to the file FAKE_KSSWARP_LOG; writes the
// progress reports of FAKE_KSSWARP_PROGRESS (percentages separated by commas) as framed
// "COMPLETE: n" messages on its standard output and FAKE_KSSWARP_ERROR as a framed message on its
// standard error; waits FAKE_KSSWARP_HOLD seconds (default 2) and exits with FAKE_KSSWARP_EXIT
// (default 0); FAKE_KSSWARP_PIDFILE gets its process id. SIGTERM ends it with status 15.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopped = 0;

void framed(int fd, const std::string &text) {
    const uint32_t n = static_cast<uint32_t>(text.size() + 1);
    const unsigned char length[4] = {
        static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
        static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    std::string message(reinterpret_cast<const char *>(length), 4);
    message += text;
    message += '\0';
    for (size_t done = 0; done < message.size();) {
        const ssize_t w = ::write(fd, message.data() + done, message.size() - done);
        if (w <= 0)
            return;
        done += static_cast<size_t>(w);
    }
}

const char *env(const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    return v ? v : fallback;
}

} // namespace

int main(int argc, char **argv) {
    std::signal(SIGTERM, [](int) { stopped = 1; });
    if (const char *log = std::getenv("FAKE_KSSWARP_LOG")) {
        if (FILE *f = std::fopen(log, "ab")) {
            for (int i = 1; i < argc; ++i)
                std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
            std::fputc('\n', f);
            std::fclose(f);
        }
    }
    if (const char *pidfile = std::getenv("FAKE_KSSWARP_PIDFILE")) {
        if (FILE *f = std::fopen(pidfile, "w")) {
            std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
            std::fclose(f);
        }
    }
    std::string progress = env("FAKE_KSSWARP_PROGRESS", "");
    for (size_t at = 0; !progress.empty() && at != std::string::npos;) {
        const size_t comma = progress.find(',', at);
        const std::string n =
            progress.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        framed(1, "COMPLETE: " + n);
        at = comma == std::string::npos ? comma : comma + 1;
    }
    if (const char *error = std::getenv("FAKE_KSSWARP_ERROR"))
        framed(2, error);
    const double hold = std::atof(env("FAKE_KSSWARP_HOLD", "2"));
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(hold * 1000));
    while (!stopped && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (stopped)
        return 15;
    return std::atoi(env("FAKE_KSSWARP_EXIT", "0"));
}
