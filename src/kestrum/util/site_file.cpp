/*
 * Looks up one variable in the text file config/site.ksm under the Kestrum directory and gives
 * back its quoted value. ksm_get_site builds the path, maps the file and hands the mapped bytes to
 * find_site_value, which copies the value out before the view is unmapped. site_file_lookup runs
 * the same scanner over text already in memory, with no file involved. A value found carries an
 * added newline at its end.
 */
#include "site_file.h"
#include "kestrum/util/install_dirs.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/fmap.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Scans the site file's text for the variable. Names are whole words compared with letter case
// significant; a quoted value is skipped whole, so a name inside a value never matches, and a
// comment runs to the end of its line, so a name inside a comment never matches either.
bool find_site_value(std::string_view text, std::string_view name, std::string &value) {
    size_t i = 0, n = text.size();
    while (i < n) {
        while (i < n && is_blank(text[i]))
            ++i;
        if (i >= n)
            break;
        if (text[i] == '#') {
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        if (text[i] == '"') {
            size_t close = text.find('"', i + 1);
            // A quote that is never closed ends the scan, as the rest of the text counts as its
            // value.
            i = close == std::string_view::npos ? n : close + 1;
            continue;
        }
        size_t start = i;
        while (i < n && !is_blank(text[i]) && text[i] != '"' && text[i] != '#')
            ++i;
        // The word holds at least one character, so the scan has moved on, and an empty name
        // matches nothing.
        if (text.substr(start, i - start) != name)
            continue;
        size_t open = text.find('"', i);
        if (open == std::string_view::npos)
            return false;
        size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos)
            close = n;
        // For ROOT "/a b" the quotes are at 5 and 10, so 4 characters are taken and the value is
        // "/a b" plus a newline. Without a closing quote it runs to the end of the text.
        value.assign(text.substr(open + 1, close - open - 1));
        value += '\n';
        return true;
    }
    return false;
}

char *fmt(const char *format, const std::string &arg) {
    char *out = nullptr;
    construct_errmsg(&out, format, arg.c_str());
    return out;
}

} // namespace

extern "C" int ksm_get_site(const char *name, char **value, char **error) {
    if (value)
        *value = nullptr;
    if (error)
        *error = nullptr;
    // Every failure hands its text to the caller (when it asked for one) and gives 0.
    auto fail = [error](char *text) {
        // Ownership of the text goes to the caller here; with no place to put it, it is freed
        // instead.
        if (error)
            *error = text;
        else
            safe_free(text);
        return 0;
    };

    char *kes = KSM_get_kestrum_dir();
    char *path = nullptr;
    int rc = KSM_build_filepath(&path, kes, "config", "site.ksm", nullptr);
    safe_free(kes);
    if (rc || !path || !name || !value) {
        safe_free(path);
        return fail(strsave("ksm_get_site(): error building file path for config file."));
    }
    std::string file = path;
    safe_free(path);

    struct stat st;
    if (stat(file.c_str(), &st) != 0)
        return fail(fmt("ksm_get_site(): could not find \"%s\"\n", file));

    std::string found;
    bool have = false;
    // An empty file is not mapped; it ends in the "could not find the variable" failure.
    if (st.st_size > 0) {
        if (static_cast<uint64_t>(st.st_size) > 0x7FFFF000u)
            return fail(fmt("Could not read file: %s\n", file));
        auto size = static_cast<uint32_t>(st.st_size);
        FMAP_FD fd = INVALID_FMAP_FD;
        char *map_error = nullptr;
        void *view = ksm_fmap(file.c_str(), "r", size, 0, &fd, &map_error);
        if (!view) {
            char *text = fmt("Could not read file: %s\n", map_error ? map_error : "");
            safe_free(map_error);
            return fail(text);
        }
        have =
            find_site_value(std::string_view(static_cast<const char *>(view), size), name, found);
        // The value is already a copy in found, yet a failed unmap still fails the whole call and
        // *value stays null.
        if (!ksm_funmap(view, size, &fd, 0, &map_error)) {
            char *text = fmt("Could not close file: \"%s\"\n", map_error ? map_error : "");
            safe_free(map_error);
            return fail(text);
        }
    }
    if (!have)
        return fail(fmt("ksm_site: could not find the variable %s\n", name));
    *value = strsave(found.c_str());
    return 1;
}

namespace kestrum {
// The text needs no terminator, since size bounds the scan, but name must be a terminated string.
// When the result is false, value is left as it was.
bool site_file_lookup(const char *text, size_t size, const char *name, std::string &value) {
    return find_site_value(std::string_view(text, size), name, value);
}
} // namespace kestrum
