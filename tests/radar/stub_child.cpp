// The stand-in of the radar programs in the front ends' tests (never installed). It appends its
// argument vector to $RADAR_STUB_LOG, the words NUL-separated with the program's base name first,
// one run a line, and then follows the script in $RADAR_STUB_SCRIPT, one step a line:
//   out TEXT / err TEXT   a framed message (TEXT with \n for a line end) on standard output / error
//   sleep MS              waits
//   block                 blocks the kill request (SIGTERM)
//   hang                  waits for ever
//   exit N                ends with status N (the end of the script ends with 0)
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void frame(int fd, const std::string &text) {
    const uint32_t n = static_cast<uint32_t>(text.size() + 1);
    const unsigned char head[4] = {
        static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
        static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    std::string all(reinterpret_cast<const char *>(head), 4);
    all += text;
    all += '\0';
    if (write(fd, all.data(), all.size()) < 0)
        std::exit(2);
}

std::string unescaped(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (const char *log = std::getenv("RADAR_STUB_LOG")) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (int i = 0; i < argc; ++i) {
            const char *word = argv[i];
            if (i == 0 && std::strrchr(word, '/'))
                word = std::strrchr(word, '/') + 1;
            out << word;
            if (i + 1 < argc)
                out << '\0';
        }
        out << '\n';
    }
    const char *script = std::getenv("RADAR_STUB_SCRIPT");
    std::ifstream steps(script ? script : "");
    std::string line;
    while (std::getline(steps, line)) {
        const std::string verb = line.substr(0, line.find(' '));
        const std::string rest = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
        if (verb == "out")
            frame(1, unescaped(rest));
        else if (verb == "err")
            frame(2, unescaped(rest));
        else if (verb == "sleep")
            usleep(static_cast<useconds_t>(std::atoi(rest.c_str())) * 1000);
        else if (verb == "block")
            std::signal(SIGTERM, SIG_IGN);
        else if (verb == "hang")
            for (;;)
                pause();
        else if (verb == "exit")
            return std::atoi(rest.c_str());
    }
    return 0;
}
