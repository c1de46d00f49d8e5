// Installed user-code libraries: the search for them and their loading with entry points.
#include "usercode.h"

#include "pe_context.h"

#include "kestrum/engine/funcnode.h"
#include "kestrum/platform/dynlib.h"
#include "kestrum/platform/text.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Splits at ';' and drops empty pieces, so "/a/;;/b" gives "/a" and "/b". A null or empty path
// gives no directories, and the search then finds nothing.
std::vector<std::string> directories(const char *search_path) {
    std::vector<std::string> dirs;
    std::string all = search_path ? search_path : "";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        std::string d = all.substr(start, end - start);
        // Stops at one character so that the root directory "/" is kept.
        while (d.size() > 1 && d.back() == '/')
            d.pop_back();
        if (!d.empty())
            dirs.push_back(d);
        start = end + 1;
    }
    return dirs;
}

// stat follows links, so a link to a regular file counts, while a directory of the same name does
// not.
bool regular_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Returns an empty string when the path does not exist or cannot be resolved.
std::string real(const std::string &path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// A dot counts as the start of an extension only after the last slash: "c/blur.dll" becomes
// "c/blur.so", and "/v1.2/blur" becomes "/v1.2/blur.so".
std::string with_so(const std::string &name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_ext ? name.substr(0, dot) : name) + ".so";
}

} // namespace

namespace kestrum::engine {

bool find_usercode_library(const char *search_path, const char *name, std::string &found) {
    if (name == nullptr || *name == '\0')
        return false;
    std::string file = with_so(name);
    const std::vector<std::string> dirs = directories(search_path);
    if (file[0] == '/') {
        // Honoured only inside the user-code directories.
        const std::string target = real(file);
        const size_t slash = target.find_last_of('/');
        if (target.empty() || !regular_file(target))
            return false;
        // The parent of the resolved file must equal a resolved directory exactly. With "/u/lib"
        // in the search path, "/u/lib/sub/f.so" is refused.
        const std::string parent = target.substr(0, slash);
        for (const std::string &d : dirs) {
            if (real(d) == parent) {
                found = target;
                return true;
            }
        }
        return false;
    }
    // One leading "c/" is removed before the slash test, so "c/blur" passes and "c/a/blur" does
    // not. The ".." test looks at the whole name, so even "a..b", by now "a..so", is refused.
    if (file.rfind("c/", 0) == 0)
        file.erase(0, 2);
    if (file.find('/') != std::string::npos || file.find("..") != std::string::npos)
        return false;
    // Directories are tried in search-path order and the first match wins.
    for (const std::string &d : dirs) {
        const std::string candidate = d + "/" + file;
        if (regular_file(candidate)) {
            found = candidate;
            return true;
        }
    }
    return false;
}

} // namespace kestrum::engine

extern "C" {

// Callers and link_usercode_dl pick entries by position (0 init, 1 main, 2 final, 3 mtsafe), so
// the order of the suffixes must not change.
UserSymbol *setup_k_or_f_symtab(pe_context *context, UserSymbol **table, const char *base) {
    static const char *const suffixes[] = {"_init", "", "_final", "_mtsafe"};
    auto *t = static_cast<UserSymbol *>(pe_malloc(context, sizeof(UserSymbol) * 5));
    // The fifth entry is not written. The binding loop in link_usercode_dl stops at its null name,
    // so this relies on pe_malloc handing out cleared memory.
    for (int i = 0; i < 4; ++i)
        t[i].name = pe_strsave(
            context,
            kestrum::text::format_text("%s%s%s", base ? base : "", suffixes[i], "").c_str());
    if (table)
        *table = t;
    return t;
}

int link_usercode_dl(pe_context *, void **handle, const char *path, UserSymbol *table, char *error,
                     int length) {
    *handle = ksm_dlopen(nullptr, path, 0);
    // A library that does not declare itself thread-safe gets a private copy per use, so that
    // its static data belongs to one node.
    if (*handle && (table[3].name == nullptr || ksm_dlsym(*handle, table[3].name) == nullptr)) {
        // The shared handle served only to look for the mtsafe symbol. If the second open fails,
        // the handle is null and the error branch below reports it, just as for the first open.
        ksm_dlclose(*handle);
        *handle = ksm_dlopen(nullptr, path, 1);
    }
    if (*handle == nullptr) {
        // dlerror() clears its state when read, so the text is fetched once and kept for both uses
        // below.
        const char *system = dlerror();
        std::snprintf(error, static_cast<size_t>(length), "dlopen() failed for %s%s%s", path,
                      system ? "\n" : "", system ? system : "");
        return 1;
    }
    // A symbol that is missing is no failure here; its address becomes null and the caller decides
    // which entries it needs.
    for (UserSymbol *s = table; s->name != nullptr; ++s)
        s->address = ksm_dlsym(*handle, s->name);
    return 0;
}

} // extern "C"
