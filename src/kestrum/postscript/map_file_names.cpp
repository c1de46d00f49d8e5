// Short and long data file names of map compositions.

#include "kestrum/postscript/map_file_names.h"

#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/strings.h"

#include <cstring>
#include <string>

namespace {

// Converts data file names between the short stored form and the long form used for opening. The
// extension decides the path: without a leading dot a name is only copied, otherwise the long form
// picks its search by file type. The long form falls back on the short one for an absolute name
// that does not exist. Results are new strings that the caller frees.
bool dotted(const char *extension) {
    return extension != nullptr && extension[0] == '.';
}

// Stored names may carry the other system's separators.
std::string native(const char *name) {
    std::string n = name;
    for (char &c : n)
        if (c == '\\')
            c = '/';
    return n;
}

// Appends the extension only when the name has none, so a name that carries a different extension
// keeps it.
std::string with_extension(std::string name, const char *extension) {
    char *ext = KSM_get_ext(name.c_str());
    if (ext == nullptr)
        name += extension;
    safe_free(ext);
    return name;
}

// Absolute against the directory of the parent path, with the file-name part only.
int against_parent(const std::string &name, const char *parent, char **out) {
    char *dir = parent != nullptr ? KSM_get_dirname(parent) : nullptr;
    char *file = KSM_get_filename(name.c_str());
    const int result = KSM_build_abs_fspec(out, dir, file);
    safe_free(dir);
    safe_free(file);
    return result;
}

} // namespace

extern "C" {

int map_comp_data_short_fspec(const char *name, char **out, const char *extension) {
    if (name == nullptr || strcmp(name, "$$ALG") == 0) {
        *out = strsave("");
        return 0;
    }
    if (*name != '\0' && dotted(extension)) {
        char *relative = nullptr;
        // On success the built string itself passes to the caller; on failure the name is copied
        // unchanged, so this function has no error to report.
        if (KSM_build_rel_fspec(&relative, nullptr, name) == 0 && relative != nullptr) {
            *out = relative;
            return 0;
        }
        safe_free(relative);
    }
    *out = strsave(name);
    return 0;
}

int map_comp_data_long_fspec(const char *name, char **out, const char *extension,
                             const char *parent) {
    *out = nullptr;
    // The bare "$$" also gives the empty name here, which the short form does not do.
    if (name == nullptr || strcmp(name, "$$") == 0 || strcmp(name, "$$ALG") == 0) {
        *out = strsave("");
        return 0;
    }
    if (*name == '\0' || !dotted(extension)) {
        *out = strsave(name);
        return 0;
    }
    const std::string n = native(name);
    switch (KSS_filetype_from_ext(extension)) {
    case 0: { // algorithm
        const std::string full = with_extension(n, extension);
        if (KSM_build_abs_fspec(out, nullptr, full.c_str()) == 0)
            return 0;
        // An algorithm not resolved by the first attempt is tried in the parent's directory, which
        // drops any directory part of its own name.
        return against_parent(full, parent, out);
    }
    case 4:   // dataset header
    case 5: { // vector file
        const std::string full = with_extension(n, extension);
        return KSM_build_abs_fspec(out, nullptr, full.c_str()) == 0 ? 0 : 1;
    }
    default:
        break;
    }
    if (fileexists(n.c_str())) {
        *out = strsave(n.c_str());
        return 0;
    }
    if (!KSM_path_is_abs(n.c_str()))
        return KSM_build_abs_fspec(out, nullptr, n.c_str());
    // Shortening first lets an absolute name from another place be resolved again through the
    // search path.
    char *shortened = nullptr;
    map_comp_data_short_fspec(n.c_str(), &shortened, extension);
    const int result = KSM_build_abs_fspec(out, nullptr, shortened);
    safe_free(shortened);
    return result;
}

} // extern "C"
