// A stand-in for the dynamic-link manager, for the engine's tests. It checks its twenty
// arguments, reads the link lines up to "FINISHED" and answers, for each line of the strip, a
// mask (cells where x + y + XOffset + YOffset is a multiple of 3 are drawn) and the colours: the
// first link's colour ("r:g:b" at depth 24, one number at depth 8) in drawn cells, 0xEE elsewhere.
//   KSM_FAKE_LINKMGR_LOG   file that receives "pid N", each argument in brackets, each input
//                          line and the KSM_XWINDOW seen
//   KSM_FAKE_LINKMGR_MODE  draw (the default); end (exit 0 without drawing); fail (error text,
//                          then exit 3 a second later without drawing); chatty (300000 bytes on
//                          the error stream, then draw); hang (draw, then wait to be killed)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int refuse(const std::string &why) {
    std::fprintf(stderr, "fake ksm_linkmgr: %s\n", why.c_str());
    return 2;
}

bool write_all(const std::string &s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = write(1, s.data() + done, s.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 21)
        return refuse("20 arguments wanted, got " + std::to_string(argc - 1));
    const int cols = std::atoi(argv[12]), rows = std::atoi(argv[13]);
    const int x_offset = std::atoi(argv[14]), y_offset = std::atoi(argv[15]);
    const std::string depth = argv[18];
    if (cols < 1 || rows < 1)
        return refuse("strip of no cells");
    if (depth != "8" && depth != "24")
        return refuse("depth " + depth);
    if (std::atoi(argv[20]) != static_cast<int>(getppid()))
        return refuse("argument 20 is not the engine's process id");
    std::vector<std::string> lines;
    std::string line;
    for (int c; (c = std::getchar()) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (line == "FINISHED")
            break;
        lines.push_back(line);
        line.clear();
    }
    if (const char *log = std::getenv("KSM_FAKE_LINKMGR_LOG")) {
        if (FILE *f = std::fopen(log, "w")) {
            std::fprintf(f, "pid %d\n", static_cast<int>(getpid()));
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "[%s]\n", argv[i]);
            for (const std::string &l : lines)
                std::fprintf(f, "%s\n", l.c_str());
            const char *x = std::getenv("KSM_XWINDOW");
            std::fprintf(f, "KSM_XWINDOW %s\n", x ? (*x ? x : "(empty)") : "(unset)");
            std::fclose(f);
        }
    }
    const char *mode_env = std::getenv("KSM_FAKE_LINKMGR_MODE");
    const std::string mode = mode_env ? mode_env : "draw";
    if (mode == "end")
        return 0;
    if (mode == "fail") {
        std::fprintf(stderr, "no PostScript interpreter\n");
        std::fflush(stderr);
        sleep(1);
        return 3;
    }
    if (mode == "chatty") {
        const std::string noise(300000, 'x');
        fwrite(noise.data(), 1, noise.size(), stderr);
        std::fflush(stderr);
    }
    // The first link's colour: the third word of its line.
    int rgb[3] = {0, 0, 0};
    if (!lines.empty()) {
        const std::string &l = lines[0];
        size_t at = l.find("\" ");
        at = at == std::string::npos ? 0 : l.find(' ', at + 2) + 1;
        std::sscanf(l.c_str() + at, "%d:%d:%d", &rgb[0], &rgb[1], &rgb[2]);
    }
    const bool deep = depth == "24";
    for (int y = 0; y < rows; ++y) {
        std::string mask(static_cast<size_t>(cols), '\0');
        std::string colours(static_cast<size_t>(deep ? 3 * cols : cols), '\xee');
        for (int x = 0; x < cols; ++x) {
            if ((x + y + x_offset + y_offset) % 3 != 0)
                continue;
            mask[static_cast<size_t>(x)] = 1;
            if (deep)
                for (int k = 0; k < 3; ++k)
                    colours[static_cast<size_t>(3 * x + k)] = static_cast<char>(rgb[k]);
            else
                colours[static_cast<size_t>(x)] = static_cast<char>(rgb[0]);
        }
        if (!write_all(mask) || !write_all(colours))
            return 1;
    }
    if (mode == "hang")
        for (;;)
            pause();
    return 0;
}
