#pragma once
// What the link programs' tests share: an installation that declares the links the tests start,
// running an installed program with an environment of the test's own, and stock Ghostscript's
// picture of a page.

#include "test_support.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace dlinks_test {

// KESTRUM of an installation whose dynamic-link menu declares the links the tests run.
inline const std::string &installation() {
    static const std::string root = kestrum_test::installation_declaring(
        {"dl_psfile3", "dl_argtest", "dl_notimpl", "dl_psfile", "dl_epsfile", "ksmlink_test"});
    return root;
}

struct Result {
    int status = -1; // exit code, or -1 when the program did not end normally
    std::string out, err;
};

// A file of the test's folder as a link line names it where the line's reader splits its fields
// at blanks: relative to the program's working directory, that folder, whose path may hold one.
inline std::string line_name(const std::string &path) {
    return path.substr(path.rfind('/') + 1);
}

// Runs an installed program of that installation with the arguments, the standard input and
// extra environment ("NAME=value" words) in directory `dir`, whose folder "tmp" is KSMTMP.
inline Result run_program(const std::string &dir, const std::string &program,
                          const std::vector<std::string> &args, const std::string &input,
                          const std::vector<std::string> &env = {}, int seconds = 0) {
    kestrum_test::write_file(dir + "/stdin.txt", input);
    std::string command = "cd " + kestrum_test::shell_quote(dir) +
                          " && mkdir -p tmp && env -u "
                          "XDG_RUNTIME_DIR KESTRUM=" +
                          kestrum_test::shell_quote(installation()) +
                          " KSMTMP=" + kestrum_test::shell_quote(dir + "/tmp");
    for (const std::string &e : env)
        command += " " + kestrum_test::shell_quote(e);
    if (seconds > 0) // killed should it run longer (status 137)
        command += " timeout -s KILL " + std::to_string(seconds);
    command += " " + kestrum_test::shell_quote(installation() + "/bin/linux/" + program);
    for (const std::string &a : args)
        command += " " + kestrum_test::shell_quote(a);
    command += " < stdin.txt > stdout.bin 2> stderr.txt";
    int rc = -1;
    kestrum_test::command_output(command, rc);
    Result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = kestrum_test::read_file(dir + "/stdout.bin");
    r.err = kestrum_test::read_file(dir + "/stderr.txt");
    return r;
}

struct Picture {
    int status = -1;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // rows from the top
    const uint8_t *cell(int x, int row) const {
        return &rgb[(static_cast<size_t>(row) * static_cast<size_t>(width) +
                     static_cast<size_t>(x)) *
                    3];
    }
    bool painted(int x, int row) const {
        const uint8_t *p = cell(x, row);
        return !(p[0] == 255 && p[1] == 255 && p[2] == 255);
    }
};

// Stock Ghostscript's picture (-dSAFER -r72) of the page, `width` x `height` cells.
inline Picture stock_gs(const std::string &dir, const std::string &postscript, int width,
                        int height, int resolution = 72) {
    const std::string in = dir + "/stock.ps", out = dir + "/stock.ppm";
    kestrum_test::write_file(in, postscript);
    int rc = -1;
    kestrum_test::command_output("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" +
                                     std::to_string(resolution) + " -g" + std::to_string(width) +
                                     "x" + std::to_string(height) +
                                     " -sOutputFile=" + kestrum_test::shell_quote(out) + " " +
                                     kestrum_test::shell_quote(in) + " 2>&1",
                                 rc);
    Picture p;
    p.status = rc;
    const std::string ppm = kestrum_test::read_file(out);
    // "P6", a comment line, "<w> <h>", "255", each with a line end.
    size_t pos = ppm.compare(0, 2, "P6") == 0 ? 2 : std::string::npos;
    int fields[3] = {0, 0, 0};
    for (int got = 0; pos < ppm.size() && got < 3;) {
        if (ppm[pos] == '#')
            pos = ppm.find('\n', pos);
        else if (std::isspace(static_cast<unsigned char>(ppm[pos])))
            ++pos;
        else {
            fields[got++] = std::atoi(ppm.c_str() + pos);
            while (pos < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[pos])))
                ++pos;
        }
    }
    const size_t size = static_cast<size_t>(fields[0]) * static_cast<size_t>(fields[1]) * 3;
    if (pos != std::string::npos && ppm.size() >= pos + 1 + size) {
        p.width = fields[0];
        p.height = fields[1];
        p.rgb.assign(ppm.begin() + static_cast<long>(pos + 1),
                     ppm.begin() + static_cast<long>(pos + 1 + size));
    }
    return p;
}

} // namespace dlinks_test
