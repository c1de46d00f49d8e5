// Annotation file names of arbitrary text, in a scratch workspace (the current directory, alone
// in a scratch directory of its own): the coverage name test agrees with the splitting (a name it
// accepts has three fields), a name built again from its parts splits into the same parts, and
// the loader choice by name and by a layer's file type is always one of the four kinds. The
// checks a save runs on the name (as the name itself, and as the coverage and third field of a
// coverage of the scratch workspace) touch no file: every call of the core's system-call table
// that would create, write, rename or remove is refused and ends the run, and afterwards the
// scratch directory holds the workspace alone. A coverage the checks accept lies in its
// workspace.
//
// Input: a byte choosing the layer's file type and the save's kind, then the name.
#include "annot_load.h"
#include "annot_save.h"
#include "scratch_directory.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/records/algorithm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string root, workspace;

const bool in_scratch = [] {
    // The scratch directory goes when the run ends.
    root = fuzz_files::scratch_directory("coverage_name_fuzz.");
    workspace = root + "/ws";
    return mkdir(workspace.c_str(), 0700) == 0 && chdir(workspace.c_str()) == 0;
}();

// The checks may look; anything that changes a file ends the run.
[[noreturn]] void touched(const char *what, const char *path) {
    fprintf(stderr, "the name checks %s %s\n", what, path ? path : "(null)");
    abort();
}
int no_write_open(const char *path, int flags, mode_t mode) {
    if (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND))
        touched("open for writing", path);
    return kestrum::sys::default_calls().open(path, flags, mode);
}
ssize_t no_write(int, const void *, size_t) {
    touched("write", "a file");
}
ssize_t no_pwrite(int, const void *, size_t, off_t) {
    touched("write", "a file");
}
int no_rename(const char *from, const char *) {
    touched("rename", from);
}
int no_unlink(const char *path) {
    touched("unlink", path);
}
int no_fchmod(int, mode_t) {
    touched("chmod", "a file");
}
int no_fchown(int, uid_t, gid_t) {
    touched("chown", "a file");
}

// The entries of the scratch directory: the workspace alone.
bool scratch_untouched() {
    DIR *d = opendir(root.c_str());
    if (!d)
        return false;
    std::vector<std::string> names;
    while (const dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    return names.size() == 1 && names[0] == "ws";
}

// A path made absolute (against the workspace, the current directory) with "." and ".."
// taken out.
std::string normal(const std::string &path) {
    const std::string full = path.empty() || path[0] != '/' ? workspace + "/" + path : path;
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= full.size()) {
        size_t end = full.find('/', from);
        if (end == std::string::npos)
            end = full.size();
        const std::string part = full.substr(from, end - from);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = end + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

bool in_workspace(const std::string &path) {
    const std::string n = normal(path);
    return n.rfind(workspace + "/", 0) == 0 && n.size() > workspace.size() + 1;
}

// Runs the checks of a save with the table refusing every change.
int checked(int kind, const std::string &name, std::string *target) {
    kestrum::sys::calls.open = &no_write_open;
    kestrum::sys::calls.write = &no_write;
    kestrum::sys::calls.pwrite = &no_pwrite;
    kestrum::sys::calls.rename = &no_rename;
    kestrum::sys::calls.unlink = &no_unlink;
    kestrum::sys::calls.fchmod = &no_fchmod;
    kestrum::sys::calls.fchown = &no_fchown;
    const int r = annot_save_check_target(kind, name.c_str(), target);
    kestrum::sys::calls = kestrum::sys::default_calls();
    if (!scratch_untouched())
        abort();
    if (r < -2 || r > 2 || (r == -1 && kind != 2))
        abort();
    return r;
}

void check_save_names(const std::string &name, int kind) {
    std::string target;
    const int r = checked(kind, name, &target);
    if (kind != 2 && r > 0 && target != name)
        abort();
    // The name's first bar splits the coverage from the third field of a coverage of the
    // scratch workspace.
    const size_t bar = name.find('|');
    const std::string cover = name.substr(0, bar);
    const std::string third = bar == std::string::npos ? " point" : name.substr(bar + 1);
    const std::string spec = "dir=" + workspace + "|" + cover + "|" + third;
    if (checked(2, spec, &target) > 0 && !in_workspace(target)) {
        fprintf(stderr, "the coverage of %s is %s, outside its workspace\n", spec.c_str(),
                target.c_str());
        abort();
    }
}

bool same(const char *a, const char *b) {
    return std::string(a ? a : "") == std::string(b ? b : "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || !in_scratch)
        return 0;
    const std::string name(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (name.find('\0') != std::string::npos)
        return 0;
    const int accepted = annot_is_coverage_spec(name.c_str());
    char *w = nullptr, *c = nullptr, *t = nullptr;
    const int split = arcinfo_unpack_fspec(name.c_str(), &w, &c, &t);
    int bars = 0;
    for (char ch : name)
        bars += ch == '|';
    if (accepted && bars != 2)
        abort();
    if (split == 0) {
        char *packed = nullptr;
        if (arcinfo_pack_fspec(&packed, w, c, t ? t : "") == 0 && packed) {
            char *w2 = nullptr, *c2 = nullptr, *t2 = nullptr;
            if (arcinfo_unpack_fspec(packed, &w2, &c2, &t2) == 0 &&
                (!same(w, w2) || !same(c, c2) || !same(t, t2)))
                abort();
            free(w2);
            free(c2);
            free(t2);
        }
        free(packed);
    }
    free(w);
    free(c);
    free(t);
    static const char *types[] = {nullptr, ".ksv $$ALG", ".kss", ANNOT_ARC_INFO_CHOOSER,
                                  ANNOT_ARC_PLOT_CHOOSER};
    Stream layer{};
    layer.FileExtent = const_cast<char *>(types[data[0] % 5]);
    const int kind = annot_load_kind_of(name.c_str(), data[0] & 8 ? &layer : nullptr);
    if (kind < 0 || kind > 3)
        abort();
    if (annot_load_kind_of(nullptr, &layer) < 0)
        abort();
    check_save_names(name, (data[0] >> 4) % 3);
    return 0;
}
