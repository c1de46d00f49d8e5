// The one-string name of a coverage, "dir=" workspace "|" cover "|" third, and finding the
// workspace that holds a path.
#include "arc_internal.h"
#include "kestrum/arcinfo/aio.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/strings.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

using namespace arcinfo;

namespace {
bool opens_as_workspace(const std::string &dir) {
    ArcWorkspace *ws = nullptr;
    if (ksmarc_open_ws(dir.c_str(), &ws) != 0)
        return false;
    ksmarc_close_ws(&ws);
    return true;
}

std::string without_trailing_separator(std::string s) {
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\'))
        s.pop_back();
    return s;
}

std::string dirname_of(const std::string &path) {
    char *d = aio_get_dirname(path.c_str());
    std::string s = without_trailing_separator(d);
    aio_safe_free(d);
    return s;
}

std::string basename_of(const std::string &path) {
    char *b = aio_dir_basename(path.c_str());
    std::string s = b ? b : "";
    aio_safe_free(b);
    return s;
}

bool is_drive_root(const std::string &s) {
    return (s.size() == 2 || s.size() == 3) && s[1] == ':';
}
} // namespace

extern "C" {

int arcinfo_pack_fspec(char **out, const char *workspace, const char *cover, const char *third) {
    if (!out)
        return 0;
    // Unpacking expands the workspace's environment variables: a workspace whose own name
    // holds a "$" before a name would be read back as another folder.
    for (const char *p = workspace; p && *p; ++p)
        if (p[0] == '$' && (std::isalnum(static_cast<unsigned char>(p[1])) || p[1] == '_')) {
            const std::string text =
                std::string("ARC/INFO workspace name holds a variable reference: '") +
                std::string(workspace).substr(0, 80) + "'";
            return kss_error::internal_error(text.c_str());
        }
    std::string s = std::string("dir=") + (workspace ? workspace : "") + "|" +
                    (cover ? cover : "") + "|" + (third ? third : "");
    *out = strsave(s.c_str());
    return 0;
}

int arcinfo_unpack_fspec(const char *spec, char **workspace, char **cover, char **third) {
    if (workspace)
        *workspace = nullptr;
    if (cover)
        *cover = nullptr;
    if (third)
        *third = nullptr;
    if (!spec || !*spec)
        return kss_error::internal_error("ARC/INFO fspec is null.");
    std::string s(spec);
    size_t bars = 0;
    for (char c : s)
        bars += c == '|';
    if (bars != 2) {
        std::string text = "ARC/INFO fspec has bad format, wrong number of '|' characters: '" +
                           s.substr(0, 80) + "'";
        return kss_error::internal_error(text.c_str());
    }
    if (s.size() >= 4 && strncasecmp(s.c_str(), "dir=", 4) == 0)
        s.erase(0, 4);
    const size_t a = s.find('|'), b = s.find('|', a + 1);
    std::string ws = s.substr(0, a), cv = s.substr(a + 1, b - a - 1), th = s.substr(b + 1);
    if (char *expanded = KSS_expand_env_vars(ws.c_str())) {
        ws = expanded;
        safe_free(expanded);
    }
    if (ws.empty()) {
        // The cover path need not exist; its directory must, below.
        char *abs = nullptr;
        int exists = 0;
        int r = KSM_build_new_abs_fspec(&abs, nullptr, cv.c_str(), &exists);
        if (r != 0)
            return r;
        ws = dirname_of(abs);
        safe_free(abs);
    }
    char *abs = nullptr;
    int r = KSM_build_abs_fspec(&abs, nullptr, ws.c_str());
    if (r != 0)
        return r;
    if (workspace)
        *workspace = abs;
    else
        safe_free(abs);
    if (cover)
        *cover = strsave(cv.c_str());
    if (third && !th.empty())
        *third = strsave(th.c_str());
    return 0;
}

int arcinfo_split_covername(const char *path, char **workspace, char **cover) {
    if (!workspace || !cover)
        return 0;
    if (!path || !*path)
        return 1;
    if (*workspace && strcmp(*workspace, path) == 0)
        return 1;
    safe_free(*workspace);
    *workspace = strsave(path);
    std::string tried = path;
    const bool bare_drive = strlen(path) == 2 && path[1] == ':';
    const bool found = opens_as_workspace(path);
    if (!found) { // otherwise the cover output stays as it is
        safe_free(*cover);
        *cover = strsave(basename_of(path).c_str());
    }
    if (!found && !bare_drive) {
        std::string dir = dirname_of(path);
        tried = dir;
        while (!opens_as_workspace(dir)) {
            if (dir == "." || dir.empty())
                break;
            const std::string up = dirname_of(dir);
            if (up == dir)
                break;
            safe_free(*cover);
            *cover = strsave(basename_of(dir).c_str());
            dir = up;
            tried = dir;
        }
    }
    safe_free(*workspace);
    *workspace = strsave(tried.c_str());
    if (!is_drive_root(tried) && tried != "." && !tried.empty())
        return 1;
    safe_free(*workspace);
    safe_free(*cover);
    *workspace = *cover = nullptr;
    std::string text =
        "Could not find a valid ARC/INFO workspace anywhere on the specified path: " + tried +
        "\nPlease select a new directory name and try again.";
    kss_error::warning_message(text.c_str());
    return 0;
}

} // extern "C"
