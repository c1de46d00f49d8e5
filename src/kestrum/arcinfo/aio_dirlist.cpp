// Directory listings of the coverage layer, sorted by name ignoring case so that everything
// that depends on their order (the cover list, the first match of a file pattern) is the same on
// every file system, and the pattern matcher of INFO file names.
#include "kestrum/arcinfo/aio.h"

#include "kestrum/platform/console.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {
// Lists the entries of a directory as an allocated, sorted array of names, and finds a wildcard
// pattern inside a text. Both listing calls run the same code: names are filtered while the
// directory is read, shortened if asked, then sorted and copied for the caller, who owns the array
// and its strings. The text search compares one character at a time and knows nothing of the
// listing's file patterns.
bool ends_with_nocase(const std::string &name, const std::string &tail) {
    return name.size() >= tail.size() &&
           strcasecmp(name.c_str() + (name.size() - tail.size()), tail.c_str()) == 0;
}

// '!' stands for a letter, '#' for a digit and '?' for any character; the rest match ignoring
// case. The casts matter because the ctype functions are undefined for negative char values.
bool match_char(char p, char t) {
    const auto pc = static_cast<unsigned char>(p), tc = static_cast<unsigned char>(t);
    switch (p) {
    case '!':
        return isalpha(tc) != 0;
    case '#':
        return isdigit(tc) != 0;
    case '?':
        return true;
    default:
        return tolower(pc) == tolower(tc);
    }
}
} // namespace

extern "C" {

char **aio_get_directory_list(const char *directory, const char *pattern, int *count,
                              int directories_only, int strip_pattern) {
    return aio_win32_get_directory_list(directory, pattern, count, directories_only, strip_pattern);
}

char **aio_win32_get_directory_list(const char *directory, const char *pattern, int *count,
                                    int directories_only, int strip_pattern) {
    // Set before the first return, so a null result also reports no names.
    if (count)
        *count = 0;
    if (!directory || !*directory)
        return nullptr;
    std::string dir(directory);
    for (char &c : dir)
        if (c == '\\')
            c = '/';
    // The pattern is a name's tail: ".adf" searches for "*.adf". It has no effect when only
    // directories are wanted.
    const bool use_pattern = !directories_only && pattern && *pattern;
    const std::string glob = use_pattern ? std::string("*") + pattern : std::string("*");
    std::vector<std::string> names;
    bool any_match = false; // the search name matched something, "." and ".." included
    if (DIR *d = opendir(dir.c_str())) {
        const std::string prefix = dir.back() == '/' ? dir : dir + "/";
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) != 0)
                continue;
            // Set before dot names are dropped, so an empty directory, which still holds "." and
            // "..", does not count as a failed search.
            any_match = true;
            if (name[0] == '.')
                continue;
            if (directories_only) {
                // stat follows links, so a link to a directory is listed as one.
                struct stat st;
                if (stat((prefix + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    continue;
            }
            // The name must be longer than the pattern, so stripping never leaves an empty string:
            // "tic.adf" becomes "tic".
            if (use_pattern && strip_pattern && name.size() > strlen(pattern) &&
                ends_with_nocase(name, pattern))
                name.resize(name.size() - strlen(pattern));
            names.push_back(std::move(name));
        }
        closedir(d);
    }
    if (!any_match) {
        FILE *out = ksm_ReturnStdOut();
        if (out) {
            fprintf(out, "get_directory_list: Invalid File handle returned for %s%s%s", dir.c_str(),
                    dir.back() == '/' ? "*" : "/*", use_pattern ? pattern : "");
            fflush(out);
        }
    }
    // Names equal but for case fall back to byte order, "Arc" before "arc", so their order never
    // depends on readdir.
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    // A directory that cannot be opened also gets here and yields a list with count 0, not a null
    // pointer.
    auto **list = static_cast<char **>(aio_malloc_or_die((names.size() + 1) * sizeof(char *)));
    for (size_t i = 0; i < names.size(); ++i)
        list[i] = aio_strsave(names[i].c_str());
    if (count)
        *count = static_cast<int>(names.size());
    return list;
}

// Positions count from 1 and 0 means no match. Looking for "arc##" in "xarc01" from 1 fails at "x"
// and returns 2.
int aio_match(const char *pattern, const char *text, int start) {
    if (!pattern || !*pattern || !text || !*text || start < 1)
        return 0;
    const size_t n = strlen(text), m = strlen(pattern);
    if (static_cast<size_t>(start) > n)
        return 0;
    for (size_t i = static_cast<size_t>(start) - 1; i + m <= n; ++i) {
        size_t k = 0;
        while (k < m && match_char(pattern[k], text[i + k]))
            ++k;
        if (k == m)
            return static_cast<int>(i + 1);
    }
    return 0;
}

} // extern "C"
