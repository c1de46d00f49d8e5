// Link programs named by algorithms and headers start only from the installation's KSMBIN
// directory: opening a downloaded algorithm must not run an arbitrary program.

#include "kestrum/algorithms/link_program.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Finds a link's program in the installation's directory and starts it with a fixed list of text
// arguments. forkexec_linkprog passes the name to KSM_find_installed_program first, and nothing is
// started unless that gives a full path. It then turns the space, corners, sizes and parameters
// into words and hands back the process and its two pipes. Failures return 1 with a text in the
// caller's buffer, which may be null or of no length.
void message(char *msg, int msglen, const std::string &text) {
    if (msg != nullptr && msglen > 0)
        std::snprintf(msg, static_cast<size_t>(msglen), "%s", text.c_str());
}

// Seventeen significant digits let the program read back exactly the same double: 0.1 is sent as
// 0.10000000000000001.
std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

const char *type_name(int32_t type) {
    switch (type) {
    case CoordSys_RAW:
        return "RAW";
    case CoordSys_EN:
        return "EN";
    case CoordSys_LL:
        return "LL";
    default:
        return "None";
    }
}

} // namespace

extern "C" {

// On success *path is a new string that the caller releases; on failure it stays null.
int KSM_find_installed_program(const char *name, char **path, char *msg, int msglen) {
    *path = nullptr;
    if (name == nullptr || *name == '\0') {
        message(msg, msglen, "No program name given");
        return 1;
    }
    // Either kind of slash is refused, and so is ".." anywhere in the name, even in "a..b". What
    // is left can only name an entry directly in the directory.
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr ||
        std::strstr(name, "..") != nullptr) {
        message(msg, msglen,
                std::string("Program \"") + name +
                    "\" refused: only a program name of the installation may be given, not a path");
        return 1;
    }
    char *bin = KSM_get_ksmbin_dir();
    std::string dir = bin ? bin : "";
    safe_free(bin);
    if (dir.empty()) {
        message(msg, msglen, "KSMBIN is not set: no program can be started");
        return 1;
    }
    char *full = nullptr;
    if (KSM_concat_filepath(&full, dir.c_str(), name) != 0 || full == nullptr) {
        safe_free(full);
        message(msg, msglen, std::string("Program \"") + name + "\" not found in " + dir);
        return 1;
    }
    struct stat st {};
    // A directory can carry execute permission too, so the test for a regular file is needed
    // besides access.
    if (stat(full, &st) != 0 || !S_ISREG(st.st_mode) || access(full, X_OK) != 0) {
        message(msg, msglen, std::string("Program \"") + name + "\" not found in " + dir);
        safe_free(full);
        return 1;
    }
    *path = full;
    return 0;
}

int forkexec_linkprog(const char *program, const char *command, const CoordSpace *space,
                      const Dscoord *top_left, const Dscoord *bottom_right, int32_t width,
                      int32_t height, double dpi_across, double dpi_down, const char *parameters,
                      ksm_pid *pid, int *out_fd, int *err_fd, char *msg, int msglen) {
    *pid = 0;
    *out_fd = *err_fd = -1;
    char *path = nullptr;
    if (KSM_find_installed_program(program, &path, msg, msglen) != 0)
        return 1;
    const CoordSpace empty{};
    const CoordSpace &cs = space ? *space : empty;
    const Dscoord origin{};
    const Dscoord &tl = top_left ? *top_left : origin;
    const Dscoord &br = bottom_right ? *bottom_right : origin;
    // The program reads its arguments by position, so a missing value becomes an empty word or 0
    // and is never left out. There are sixteen words: the path is 0, the command 1, the datum 2
    // and the parameters 15.
    std::vector<std::string> words = {path,
                                      command ? command : "",
                                      cs.datum ? cs.datum : "",
                                      cs.projection ? cs.projection : "",
                                      type_name(cs.coordinate_type),
                                      cs.units ? cs.units : "",
                                      number(cs.rotation),
                                      number(tl.x),
                                      number(tl.y),
                                      number(br.x),
                                      number(br.y),
                                      std::to_string(width),
                                      std::to_string(height),
                                      number(dpi_across),
                                      number(dpi_down),
                                      parameters ? parameters : ""};
    safe_free(path);
    // These pointers lead into the strings of words, which must therefore stay unchanged until the
    // start has been made.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int out = -1, err = -1;
    // The descriptors are passed on only after a successful start; otherwise the caller keeps the
    // -1 set at the top.
    if (ksm_forkexecvp(pid, nullptr, &out, &err, msg, msglen, argv.data()) != 0)
        return 1;
    *out_fd = out;
    *err_fd = err;
    return 0;
}

} // extern "C"
