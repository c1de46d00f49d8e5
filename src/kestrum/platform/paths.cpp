/*
 * Takes file paths and semicolon-separated path lists apart, joins them and resolves them, with
 * C++ helpers on std::string behind a C interface. Parsing rests on split, which turns text into
 * normalised components, and join, which writes them back with "/". Both builders of absolute
 * names go through resolve, which tries the search directories in up to four modes. New strings
 * that are returned come from strsave and belong to the caller. The only state kept here is a flag
 * and a counter for temporary names, both atomic.
 */
#include "kestrum/platform/paths.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/path_components.h"
#include "kestrum/platform/text.h"
#include "private_temp.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kestrum::paths {

namespace {
constexpr char kSep = '/';

// Exactly three characters, such as "C:/"; split adds the separator to a bare "C:". The cast is
// needed because isalpha is undefined for negative values.
bool is_drive(const std::string &c) {
    return c.size() == 3 && std::isalpha(static_cast<unsigned char>(c[0])) && c[1] == ':' &&
           c[2] == kSep;
}

// The last character stays even when it is a separator, so "///" becomes "/" and the root never
// turns into an empty string.
void strip_trailing(std::string &s) {
    while (s.size() > 1 && s.back() == kSep)
        s.pop_back();
}
} // namespace

// Matches the root forms that split puts first: "/", a drive, or a UNC prefix such as
// "//server/share". Ordinary components hold no separator, so they cannot match.
bool is_root(const std::string &c) {
    return c == "/" || is_drive(c) || (c.size() >= 2 && c[0] == kSep && c[1] == kSep);
}

// Works on the text alone, without looking at links on the disk: "/a/./b//../c" gives "/", "a" and
// "c". An empty path succeeds with no components. path must not be null; error is set only on
// failure.
bool split(const char *path, Components &out, const char **error) {
    out.clear();
    std::string p(path);
    for (char &c : p)
        if (c == '\\')
            c = kSep;
    size_t pos = 0;
    if (p.size() >= 2 && p[0] == kSep && p[1] == kSep) {
        // UNC prefix: two separators, a server and a share, up to the fourth separator.
        // Doubled separators after the leading pair are one, as elsewhere in a path, so that
        // "//server//share" names the share and joining the components gives the same prefix.
        std::string collapsed = p.substr(0, 2);
        for (size_t i = 2; i < p.size(); ++i)
            if (!(p[i] == kSep && collapsed.back() == kSep && i > 2))
                collapsed += p[i];
        p = std::move(collapsed);
        // The third separator parts server from share and the fourth ends the prefix:
        // "//srv/data/x" gives the component "//srv/data", and parsing goes on at "/x". Without a
        // fourth, the whole text is the prefix.
        size_t seps = 0, fourth = std::string::npos;
        for (size_t i = 0; i < p.size(); ++i) {
            if (p[i] == kSep && ++seps == 4) {
                fourth = i;
                break;
            }
        }
        if (seps < 3) {
            *error = "Invalid parameters, bad UNC path name";
            return false;
        }
        pos = fourth == std::string::npos ? p.size() : fourth;
        out.push_back(p.substr(0, pos));
    } else if (!p.empty() && p[0] == kSep) {
        out.emplace_back(1, kSep);
        pos = 1;
    } else {
        size_t end = p.find(kSep);
        if (end == std::string::npos)
            end = p.size();
        std::string first = p.substr(0, end);
        // Only the bare "X:" form is a drive: "C:name" is an ordinary name here and must
        // not lose the text after the colon.
        if (first.size() == 2 && std::isalpha(static_cast<unsigned char>(first[0])) &&
            first[1] == ':') {
            // The added separator makes "C:" the root "C:/", which is_root recognises and ".."
            // cannot climb past.
            first += kSep;
            out.push_back(first);
            pos = end;
        } else {
            pos = 0;
        }
    }
    while (pos < p.size()) {
        if (p[pos] == kSep) {
            ++pos;
            continue; // doubled separators leave no component
        }
        size_t end = p.find(kSep, pos);
        if (end == std::string::npos)
            end = p.size();
        std::string c = p.substr(pos, end - pos);
        pos = end;
        if (c == ".")
            continue;
        if (c == "..") {
            if (!out.empty() && is_root(out.back()) && out.size() == 1)
                continue; // ".." above a root stays at the root
            // A name before ".." cancels it, so "a/../b" is "b". With nothing to cancel the ".."
            // is kept, and "../../x" stays three components.
            if (!out.empty() && out.back() != "..") {
                out.pop_back();
                continue;
            }
        }
        out.push_back(std::move(c));
    }
    return true;
}

// A separator goes in only where the text does not end in one already, so "/" and "a" give "/a",
// not "//a". No components give an empty string.
std::string join(const Components &components, size_t first) {
    std::string r;
    // A name "X:" that ends up first (as in "a/../X:") would read back as a drive.
    if (first < components.size() && components[first].size() == 2 && components[first][1] == ':' &&
        std::isalpha(static_cast<unsigned char>(components[first][0])))
        r = ".";
    for (size_t i = first; i < components.size(); ++i) {
        if (!r.empty() && r.back() != kSep)
            r += kSep;
        r += components[i];
    }
    return r;
}

// Joins without normalising: "/a/" and "/b/" give "/a/b", while "." and ".." stay. A null or empty
// name gives dir without its trailing separators. Only "/" is trimmed here; backslashes are left
// for split.
std::string concat(std::string dir, const char *name) {
    strip_trailing(dir);
    std::string n = name ? name : "";
    size_t lead = 0;
    while (lead < n.size() && n[lead] == kSep)
        ++lead;
    n.erase(0, lead);
    while (!n.empty() && n.back() == kSep)
        n.pop_back();
    if (n.empty())
        return dir;
    if (dir.empty())
        return n;
    // After the trimming only a root still ends in a separator. A second one would make "//name",
    // which split reads as the start of a UNC prefix.
    if (dir.back() != kSep)
        dir += kSep;
    return dir + n;
}

// out changes only on success; the one way to fail is split, which then sets error.
bool build(const std::string &dir, const std::string &name, std::string &out, const char **error) {
    Components c;
    if (!split(concat(dir, name.c_str()).c_str(), c, error))
        return false;
    out = join(c);
    return true;
}

// Empty entries are dropped: "a;;b;" gives "a" and "b".
std::vector<std::string> split_list(const char *list) {
    std::vector<std::string> entries;
    std::string s(list);
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t end = s.find(';', pos);
        if (end == std::string::npos)
            end = s.size();
        if (end > pos)
            entries.push_back(s.substr(pos, end - pos));
        pos = end + 1;
    }
    return entries;
}

// The order is the precedence: the entries of parent, then the dataset search path, then the
// working directory. Duplicates stay, and the working directory is left out when getcwd fails, for
// instance because its name does not fit the buffer.
std::vector<std::string> search_list(const char *parent, bool with_cwd) {
    std::vector<std::string> list;
    auto add_list = [&list](const char *text) {
        if (!text)
            return;
        for (std::string &entry : split_list(text))
            list.push_back(std::move(entry));
    };
    add_list(parent);
    if (char *dsp = KSM_get_data_search_path()) {
        add_list(dsp);
        safe_free(dsp);
    }
    if (with_cwd) {
        std::vector<char> buf(4096);
        if (getcwd(buf.data(), buf.size()))
            list.emplace_back(buf.data());
    }
    return list;
}

} // namespace kestrum::paths

namespace {

namespace kp = kestrum::paths;

// Touched only by KSM_get_fspecs_abs and KSM_set_fspecs_abs; resolve does not consult it.
std::atomic<int> fspecs_abs{0};
// Atomic, so that concurrent calls of KSM_tempname take different numbers.
std::atomic<int> temp_counter{0};

// Passes on the result of the error report, so that callers can record and return in one
// statement.
int record12(const char *text) {
    return kss_error::internal_error(text);
}

using kestrum::text::format_text;
using kestrum::text::set_out;

// Each string is its own copy, which KSM_free_patharray releases one by one. An empty vector still
// asks for one slot, so a zero-sized allocation is never requested.
char **to_array(const std::vector<std::string> &v) {
    auto **a = static_cast<char **>(malloc_array_or_die(v.empty() ? 1 : v.size(), sizeof(char *)));
    for (size_t i = 0; i < v.size(); ++i)
        a[i] = strsave(v[i].c_str());
    return a;
}

// The "." that starts the extension of the path's last component; null when it has none.
const char *extension_dot(const char *path) {
    // Starting after the last separator keeps dots in folder names out: "run.d/file" has no
    // extension. The last dot counts, so "a.tar.gz" gives ".gz", and ".profile" is all extension.
    const char *start = path;
    for (const char *p = path; *p; ++p)
        if (kp::is_sep(*p))
            start = p + 1;
    return strrchr(start, '.');
}

bool equal_component(const std::string &a, const std::string &b) {
    // Drive letters match in any case; names are case-sensitive on this system.
    if (a.size() == 3 && b.size() == 3 && a[1] == ':' && b[1] == ':')
        return KSS_strcasecmp(a.c_str(), b.c_str()) == 0;
    return a == b;
}

// The absolute name that mode makes of dir and the relative path (components pc) in candidate;
// false when the mode does not accept dir (see KSM_build_new_abs_fspec).
bool try_mode(int mode, const std::string &dir, const char *path, const kp::Components &pc,
              std::string &candidate) {
    const char *err = nullptr;
    if (!kp::build(dir, path, candidate, &err))
        return false;
    // Mode 0 needs the file itself, mode 1 only the folder that would hold it, mode 2 an overlap
    // between dir and path, and the default only that dir is a folder. candidate is written before
    // these tests, so it means something only when the result is true.
    switch (mode) {
    case 0:
        return fileexists(candidate.c_str());
    case 1: {
        char *d = KSM_get_dirname(candidate.c_str());
        bool accept = d && isdirectory(d);
        safe_free(d);
        return accept;
    }
    case 2: {
        kp::Components dc;
        if (!isdirectory(dir.c_str()) || !kp::split(dir.c_str(), dc, &err))
            return false;
        // Walks dir once, looking for the components of path in order; last marks the latest
        // match, and what follows it in dir is dropped. For dir "/data/proj/run" and path
        // "proj/x/a.tif", "proj" matches at index 2, which gives "/data/proj/x/a.tif".
        size_t matched = 0, last = 0;
        for (size_t i = 0; i < dc.size() && matched < pc.size(); ++i) {
            if (equal_component(dc[i], pc[matched])) {
                ++matched;
                last = i;
            }
        }
        if (matched == 0)
            return false;
        kp::Components rc(dc.begin(), dc.begin() + static_cast<long>(last) + 1);
        rc.insert(rc.end(), pc.begin() + static_cast<long>(matched), pc.end());
        candidate = kp::join(rc);
        return true;
    }
    default:
        return isdirectory(dir.c_str());
    }
}

// Whether a relative path starts with a "." or ".." component.
bool names_working_directory(const char *path) {
    // The dots must be a whole component: ".", "./a" and "../a" qualify, ".hidden" and "..." do
    // not.
    const char *p = path;
    if (p[0] == '.' && p[1] == '.')
        p += 2;
    else if (p[0] == '.')
        p += 1;
    else
        return false;
    return *p == '\0' || kp::is_sep(*p) || *p == '/' || *p == '\\';
}

// Makes path absolute with the modes 0 to last_mode in turn, each over the whole search list.
// Only the final failure is recorded, so a later mode's success leaves no error behind.
int resolve(char **out, const char *parent, const char *path, int last_mode, int *exists) {
    if (!out || !path || !*path)
        return record12("Invalid parameters, cannot build absolute file path");
    kp::Components pc;
    const char *err = nullptr;
    if (!kp::split(path, pc, &err))
        return record12(err);
    // An absolute path is stored as given, not normalised; for it, the split above serves only to
    // reject a bad UNC prefix. With last_mode 0 the file must exist, unless the path is a URL.
    if (KSM_path_is_abs(path)) {
        bool there = fileexists(path);
        if (last_mode == 0 && !there && !KSM_path_is_url(path))
            return kss_error::message(format_text("File %s does not exist", path).c_str());
        set_out(out, path);
        if (exists)
            *exists = there;
        return 0;
    }
    // "./name" and "../name" are relative to the parent path or the working directory, never
    // to the dataset search path: that would put such an output in its first folder, or read
    // an input of the same name from elsewhere.
    std::vector<std::string> dirs;
    if (names_working_directory(path)) {
        if (parent)
            dirs = kp::split_list(parent);
        std::vector<char> cwd(4096);
        if (getcwd(cwd.data(), cwd.size()))
            dirs.emplace_back(cwd.data());
    } else {
        dirs = kp::search_list(parent, true);
    }
    std::string candidate;
    // With the modes outermost, an existing file in the last directory wins over a new name in the
    // first. Swapping the loops would let mode 1 accept a new name before later directories were
    // searched for the file.
    for (int mode = 0; mode <= last_mode; ++mode) {
        for (const std::string &dir : dirs) {
            if (try_mode(mode, dir, path, pc, candidate)) {
                set_out(out, candidate);
                if (exists)
                    *exists = fileexists(candidate.c_str());
                return 0;
            }
        }
    }
    return record12(format_text("%s not found.\nPath is not relative to the dataset search path "
                                "or parent path.",
                                path)
                        .c_str());
}

} // namespace

extern "C" {

char KSM_get_native_file_sep(void) {
    return '/';
}
// Separates the entries of a path list; it must agree with the ";" that split_list cuts at.
char KSM_get_native_path_sep(void) {
    return ';';
}
char KSM_get_english_file_sep(void) {
    return '/';
}

// The native and the stored separator are both "/": either conversion turns backslashes into it.
int KSM_convert_to_native_sep(char *path) {
    if (!path)
        return record12("Invalid parameters, cannot convert file path to native separators");
    reverse_slashes(path);
    return 0;
}

int KSM_convert_to_english_sep(char *path) {
    if (!path)
        return record12("Invalid parameters, cannot convert file path to english separators");
    reverse_slashes(path);
    return 0;
}

// Works in place and returns the same pointer, null included.
char *reverse_slashes(char *path) {
    if (path)
        for (char *p = path; *p; ++p)
            if (*p == '\\')
                *p = '/';
    return path;
}

// Halves each run of backslashes in place, rounding up: two become one, three become two. Null
// returns 0 here, whereas the two converters above record an error.
int KSM_convert_to_correct_webpath(char *path) {
    if (!path)
        return 0;
    char *w = path;
    size_t run = 0;
    for (const char *r = path; *r; ++r) {
        if (*r == '\\') {
            if (run++ % 2 == 1)
                continue; // every second backslash of a run
        } else {
            run = 0;
        }
        // The write position never passes the read position, so both can share the buffer. At most
        // 259 characters are kept; the rest is dropped without an error.
        if (w - path < 259)
            *w++ = *r;
    }
    *w = '\0';
    return 0;
}

// Returns the last character left, or a null character for a null or empty path. A lone "/" is
// kept and returned.
char KSM_strip_trailing_separators(char *path) {
    if (!path || !*path)
        return '\0';
    size_t n = strlen(path);
    while (n > 1 && path[n - 1] == '/')
        path[--n] = '\0';
    return path[n - 1];
}

void KSM_strip_leading_separators(char *path) {
    if (!path)
        return;
    // memmove is needed because source and target overlap; the extra byte carries the terminator
    // along. A path of separators only becomes empty.
    size_t lead = strspn(path, "/");
    if (lead)
        memmove(path, path + lead, strlen(path + lead) + 1);
}

int KSM_split_filepath(char ***array, int *count, const char *path) {
    if (!path)
        return record12("Invalid parameters, file path is NULL or does not exist.");
    if (!array || !count)
        return record12("Invalid parameters, cannot split file path");
    kp::Components c;
    const char *err = nullptr;
    if (!kp::split(path, c, &err))
        return record12(err);
    // The old array is freed here, so on entry *array must be null or hold *count entries from an
    // earlier call. The split is already done, so a bad path leaves the old array as it was.
    KSM_free_patharray(*array, *count);
    *array = to_array(c);
    *count = static_cast<int>(c.size());
    return 0;
}

// Empty text is an error, but a list of separators only, such as ";;", succeeds with a count of 0.
int KSM_split_path(char ***array, int *count, const char *list) {
    if (!array || !count || !list || !*list)
        return record12("Invalid parameters, cannot split path");
    std::vector<std::string> entries = kp::split_list(list);
    KSM_free_patharray(*array, *count);
    *array = to_array(entries);
    *count = static_cast<int>(entries.size());
    return 0;
}

// count must be the number delivered with the array, which has no end mark. The caller's own
// pointer keeps the old address and must not be used again.
void KSM_free_patharray(char **array, int count) {
    if (!array)
        return;
    for (int i = 0; i < count; ++i)
        safe_free(array[i]);
    safe_free(array);
}

// Uses concat alone, so "." and ".." stay in the result; KSM_build_filepath normalises them.
int KSM_concat_filepath(char **out, const char *dir, const char *name) {
    if (!out || !dir)
        return record12("Invalid parameters, cannot build file path");
    set_out(out, kp::concat(dir, name));
    return 0;
}

// Joins two path lists, not a folder and a name: "/a/" and "/b" give "/a;/b". When one is empty no
// ";" is added.
int KSM_concat_path(char **out, const char *first, const char *second) {
    if (!out || !first)
        return record12("Invalid parameters, cannot build file path");
    std::string a(first), b(second ? second : "");
    kp::strip_trailing(a);
    kp::strip_trailing(b);
    if (b.empty())
        set_out(out, a);
    else if (a.empty())
        set_out(out, b);
    else
        set_out(out, a + ";" + b);
    return 0;
}

// The arguments must end with a null pointer, which stops the loop. *out must be null or a heap
// string on entry, since it is freed; it stays null when a later check fails.
int KSM_build_filepath(char **out, const char *first, ...) {
    if (!out)
        return record12("Invalid parameters, cannot build file path");
    // The components are read before the old value goes: a caller may extend its own path.
    std::string acc(first ? first : "");
    va_list ap;
    va_start(ap, first);
    // With a null first no further argument is read, but the old value is still released before
    // the error is recorded.
    while (const char *next = first ? va_arg(ap, const char *) : nullptr)
        acc = kp::concat(acc, next);
    va_end(ap);
    safe_free(*out);
    *out = nullptr;
    if (!first)
        return record12("Invalid parameters, cannot build file path");
    kp::Components c;
    const char *err = nullptr;
    if (!kp::split(acc.c_str(), c, &err))
        return record12(err);
    *out = strsave(kp::join(c).c_str());
    return 0;
}

// The arguments end with a null pointer here too. Empty ones are skipped, so "/a", "" and "/b"
// give "/a;/b". *out is replaced only after the last argument has been read, so it may be one of
// them.
int KSM_build_path(char **out, const char *first, ...) {
    if (!out || !first)
        return record12("Invalid parameters, cannot build path");
    std::string acc(first);
    va_list ap;
    va_start(ap, first);
    while (const char *next = va_arg(ap, const char *)) {
        if (!*next)
            continue;
        acc = acc.empty() ? std::string(next) : acc + ";" + next;
    }
    va_end(ap);
    set_out(out, acc);
    return 0;
}

// The name comes from the normalised components: "a/b/" gives "b" and "a/b/.." gives "a". A root
// or an empty path gives null.
char *KSM_get_filename(const char *path) {
    if (!path)
        return nullptr;
    kp::Components c;
    const char *err = nullptr;
    if (!kp::split(path, c, &err) || c.empty() || kp::is_root(c.back()))
        return nullptr;
    return strsave(c.back().c_str());
}

char *KSM_get_dirname(const char *path) {
    if (!path)
        return nullptr;
    const char *after_unc = path;
    if (kp::is_sep(path[0]) && kp::is_sep(path[1]))
        after_unc = path + 2;
    // A bare name such as "a.tif" gives null. The leading pair of a UNC path is skipped for this
    // test, so "//name" alone has no folder part either.
    if (!strpbrk(after_unc, "/\\") && !KSM_path_is_abs(path))
        return nullptr;
    kp::Components c;
    const char *err = nullptr;
    if (!kp::split(path, c, &err))
        return nullptr;
    // A root is its own folder: "/" and "/a" both give "/".
    if (!c.empty() && !kp::is_root(c.back()))
        c.pop_back();
    if (c.empty())
        return strsave("."); // e.g. "./x": the directory is the current one
    return strsave(kp::join(c).c_str());
}

char *KSM_get_ext(const char *path) {
    if (!path)
        return nullptr;
    const char *dot = extension_dot(path);
    return dot ? strsave(dot) : nullptr;
}

// Keeps the folder part: "d/a.tif" gives "d/a". For ".profile" the result is an empty string, not
// null.
char *KSM_strip_ext(const char *path) {
    if (!path)
        return nullptr;
    const char *dot = extension_dot(path);
    std::string s(path, dot ? static_cast<size_t>(dot - path) : strlen(path));
    return strsave(s.c_str());
}

// Does not look for an extension already there: "a.nc" and "tif" give "a.nc.tif". The dot is added
// only when ext lacks it.
char *KSM_add_ext(const char *path, const char *ext) {
    if (!path || !*path)
        return nullptr;
    if (!ext || !*ext)
        return strsave(path);
    std::string s(path);
    if (ext[0] != '.')
        s += '.';
    s += ext;
    return strsave(s.c_str());
}

char *KSM_replace_ext(const char *path, const char *ext) {
    if (!path || !*path)
        return nullptr;
    // An empty ext leaves the path unchanged; it does not remove the extension.
    if (!ext || !*ext)
        return strsave(path);
    char *stripped = KSM_strip_ext(path);
    // For ".profile" the stripped text is empty and KSM_add_ext would return null, so the whole
    // name is used: "txt" gives ".profile.txt".
    char *r = KSM_add_ext(*stripped ? stripped : path, ext);
    safe_free(stripped);
    return r;
}

bool KSM_path_is_abs(const char *path) {
    if (!path)
        return false;
    if (KSM_path_is_url(path))
        return true;
    auto sep = [](char c) { return kp::is_sep(c); };
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return true;
    if (sep(path[0]) && !sep(path[1]))
        return true;
    // After two leading separators, a further one followed by a letter is needed: "//server/share"
    // is absolute, "//server" is not. At the last character p[1] is the terminator, so the
    // look-ahead stays within the string.
    if (sep(path[0]) && sep(path[1])) {
        for (const char *p = path + 2; *p; ++p)
            if (sep(*p) && std::isalpha(static_cast<unsigned char>(p[1])))
                return true;
    }
    return false;
}

// Judges by the text alone: the first ":" decides, and a "/" before it rules a URL out.
bool KSM_path_is_url(const char *path) {
    if (!path)
        return false;
    size_t n = strlen(path);
    // A single character before ":/" is taken for a drive, as in "C:/data", not for a scheme.
    if (n >= 3 && path[1] == ':' && path[2] == '/')
        return false;
    if (path[0] == '/')
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (path[i] == ':') {
            if (i >= 2 && n - i - 1 >= 4 && path[i + 1] == '/' && path[i + 2] == '/') {
                // A host of at least two characters, then the path.
                const char *slash = strchr(path + i + 3, '/');
                return slash && slash - path >= static_cast<ptrdiff_t>(i + 5);
            }
            return false;
        }
        if (path[i] == '/')
            return false;
    }
    return false;
}

int KSM_get_fspecs_abs(void) {
    return fspecs_abs.load();
}
void KSM_set_fspecs_abs(int flag) {
    fspecs_abs.store(flag);
}

// Runs mode 0 only, so a relative path must name a file that exists in one of the directories.
int KSM_build_abs_fspec(char **out, const char *parent, const char *path) {
    return resolve(out, parent, path, 0, nullptr);
}

int KSM_build_new_abs_fspec(char **out, const char *parent, const char *path, int *exists) {
    // Cleared first, so that a failure reports 0 too. The later modes accept the name of a file
    // not yet written.
    if (exists)
        *exists = 0;
    return resolve(out, parent, path, 3, exists);
}

int KSM_build_rel_fspec(char **out, const char *parent, const char *path) {
    if (!out || !path)
        return record12("Invalid parameters, cannot build relative file path");
    kp::Components pc;
    const char *err = nullptr;
    if (!kp::split(path, pc, &err))
        return record12(err);
    // The first directory that shares a leading component decides, even if a later one is closer
    // to the path.
    for (const std::string &dir : kp::search_list(parent, false)) {
        kp::Components dc;
        if (!kp::split(dir.c_str(), dc, &err))
            continue;
        size_t limit = std::min(dc.size(), pc.size()), shared = 0;
        while (shared < limit && equal_component(dc[shared], pc[shared]))
            ++shared;
        if (shared == 0)
            continue;
        // One ".." for each component of the directory beyond the shared part. From
        // "/data/proj/run" to "/data/img/a.tif", "/" and "data" are shared, which gives
        // "../../img/a.tif".
        kp::Components rc(dc.size() - shared, "..");
        rc.insert(rc.end(), pc.begin() + static_cast<long>(shared), pc.end());
        set_out(out, kp::join(rc));
        return 0;
    }
    // With nothing in common, as between different drives, the path is passed on as given; this is
    // no error.
    set_out(out, path);
    return 0;
}

// An empty variable counts as unset. The folder is not checked for existence.
char *KSM_get_temp_dir(void) {
    for (const char *name : {"KSMTMP", "TMPDIR"}) {
        const char *v = getenv(name);
        if (v && *v)
            return strsave(v);
    }
    return strsave("/tmp/");
}

char *KSM_get_private_temp_dir(void) {
    std::string dir;
    return kestrum::private_temp_dir(dir) ? strsave(dir.c_str()) : nullptr;
}

char *KSM_get_private_temp_dir_under(const char *base) {
    std::string dir;
    return base && kestrum::private_temp_dir_under(base, dir) ? strsave(dir.c_str()) : nullptr;
}

// Leaves an empty file on the disk under the returned name; the caller frees the string and
// removes the file.
char *KSM_tempname(const char *dir, const char *prefix) {
    std::string directory;
    if (dir) {
        directory = dir;
    } else {
        // Without a directory the name goes into the user's private temporary directory.
        if (!kestrum::private_temp_dir(directory))
            return nullptr;
    }
    // The six X must stay last, because mkstemp replaces them in place. The first call with the
    // default prefix makes "ksm0XXXXXX".
    std::string name = format_text("%s%dXXXXXX", prefix ? prefix : "ksm", temp_counter++);
    std::string full;
    const char *err = nullptr;
    if (!kp::build(directory, name, full, &err)) {
        record12(err);
        return nullptr;
    }
    // mkstemp creates the file exclusively: the name cannot be taken by anyone else between
    // this call and the caller's use of it.
    int fd = mkstemp(full.data());
    if (fd < 0) {
        kss_syserror::cannot_create_file(full.c_str());
        return nullptr;
    }
    close(fd);
    return strsave(full.c_str());
}

// True only for an entry directly in dir: "/d/sub/x" is not in "/d". The entry itself need not
// exist, but its folder must, or realpath fails and the answer is false.
bool KSM_path_in_directory(const char *path, const char *dir) {
    if (path == nullptr || dir == nullptr || *dir == '\0')
        return false;
    const std::string p = path;
    const size_t slash = p.rfind('/');
    const std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return false;
    // A slash at position 0 needs its own case: cutting there would leave an empty parent instead
    // of "/".
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : p.substr(0, slash);
    // Comparing resolved names makes different spellings of one folder, or links to it, equal.
    // realpath allocates both results, hence std::free, which accepts the null of a failed call.
    char *real_parent = realpath(parent.c_str(), nullptr);
    char *real_dir = realpath(dir, nullptr);
    const bool inside = real_parent && real_dir && std::strcmp(real_parent, real_dir) == 0;
    std::free(real_parent);
    std::free(real_dir);
    return inside;
}

} // extern "C"
