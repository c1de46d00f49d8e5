// Shared libraries, loaded directly or from a private copy.
#include "kestrum/platform/dynlib.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"
#include "kestrum/platform/window_hooks.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <unistd.h>

namespace {

// Loads (a copy's included) and unloads run one at a time.
ksm_mutex copy_mutex = {};

// Copies a file over another (or a new one) as one replacement: a reader of `to` never sees a
// part of the copy.
bool copy_file(const char *from, const char *to) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    kestrum::FileReplacement replacement;
    bool ok = replacement.begin(to) && replacement.copy_from(in) && replacement.commit();
    close(in);
    if (!ok)
        errno = replacement.error(); // for the system error of the caller's message
    return ok;
}

// The file that the system's library search finds for a bare name (one without "/"), exactly
// as a load without the copy finds it (library path, the library's own run path, the system's
// cache and directories; never the working directory); empty when it finds none. The search
// is the dynamic linker's own, so the library is loaded to learn where it was found.
std::string found_by_search(const char *name) {
    void *handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return "";
    std::string path;
    struct link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        path = map->l_name;
    dlclose(handle);
    return path;
}

std::string running_program_name() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    buf[n] = '\0';
    const char *slash = strrchr(buf, '/');
    return slash ? slash + 1 : buf;
}

} // namespace

extern "C" {

void *ksm_dlopen(void *ignored, const char *path, int copy) {
    if (!path)
        return nullptr;
    kestrum::MutexGuard g(copy_mutex);
    if (!copy)
        return dlopen(path, RTLD_NOW | RTLD_LOCAL);
    // A bare name is found as a load without the copy would find it; copying "the file of
    // that name" would take it from the working directory instead.
    const std::string source = strchr(path, '/') ? std::string(path) : found_by_search(path);
    if (source.empty()) {
        errno = ENOENT;
        kss_syserror::cannot_copy_file(path, "(temporary file)");
        return nullptr;
    }
    char *temp = KSM_tempname(nullptr, "ksmdl");
    if (!temp) {
        kss_syserror::cannot_copy_file(path, "(temporary file)");
        return nullptr;
    }
    if (win32_copy_file(source.c_str(), temp) != 0) {
        unlink(temp);
        safe_free(temp);
        return nullptr;
    }
    void *handle = dlopen(temp, RTLD_NOW | RTLD_LOCAL);
    // The loaded library stays mapped, so the copy is removed at once: none is left behind by a
    // process that ends without closing, and there is nothing to remove (perhaps another
    // file by then under the same name) when the library is closed.
    unlink(temp);
    safe_free(temp);
    return handle;
}

void *ksm_dlsym(void *handle, const char *symbol) {
    if (!handle || !symbol)
        return nullptr;
    return dlsym(handle, symbol);
}

int ksm_dlclose(void *handle) {
    if (!handle)
        return 0;
    kestrum::MutexGuard g(copy_mutex);
    dlclose(handle);
    return 0;
}

int ksm_symexists_inproc(const char *symbol) {
    void *self = dlopen(nullptr, RTLD_NOW);
    int found = self && symbol && dlsym(self, symbol) ? 1 : 0;
    if (self)
        dlclose(self);
    return found;
}

int ksm_symexists(void *ignored, const char *symbol) {
    if (!progname || !symbol)
        return 0;
    void *h = ksm_dlopen(nullptr, progname, 0);
    if (!h) {
        // The running program is found by its own name.
        return running_program_name() == progname ? ksm_symexists_inproc(symbol) : 0;
    }
    int found = ksm_dlsym(h, symbol) ? 1 : 0;
    ksm_dlclose(h);
    return found;
}

int win32_load_library(const char *name, void **handle) {
    if (handle)
        *handle = nullptr;
    if (!name)
        return kss_error::null_library_spec();
    void *h = ksm_dlopen(nullptr, name, 0);
    if (!h)
        return kss_syserror::cannot_load_library(name);
    if (handle)
        *handle = h;
    return 0;
}

int win32_free_library(void *handle, const char *name) {
    if (!handle || dlclose(handle) != 0)
        return kss_syserror::cannot_free_library(name ? name : "(library name unspecified)");
    return 0;
}

int win32_copy_file(const char *existing, const char *new_file) {
    if (!existing || !new_file || !copy_file(existing, new_file))
        return kss_syserror::cannot_copy_file(existing ? existing : "(null)",
                                              new_file ? new_file : "(null)");
    return 0;
}

} // extern "C"
