// The file chooser's filter list and its rules: adding filters, the listing rule, extension
// completion and the rows of the "Files of Type:" list.
#include "chsr_rules.h"

#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr const char *kAllFiles = "*.*";
constexpr const char *kAllSupported = ".all files";
constexpr const char *kAllSupportedDescription = "All Supported Files ";

// The extensions of every entry, kept for the listing rule: those of the usual form (a "." and
// no other) lower-cased and sorted, so that a name costs one look-up of its last "." onwards,
// and the few others as they are.
struct ListingSets {
    std::vector<std::string> dotted;
    std::vector<std::string> other;
    std::size_t longest = 0;
};

bool ends_with_ci(std::string_view name, std::string_view ext) {
    return ext.size() <= name.size() &&
           strncasecmp(name.data() + name.size() - ext.size(), ext.data(), ext.size()) == 0;
}

bool is_all_supported(const char *ext) {
    return ext && strcasecmp(ext, kAllSupported) == 0;
}

std::size_t count(char *const *list) {
    std::size_t n = 0;
    while (list && list[n])
        ++n;
    return n;
}

void free_list(char **list) {
    for (std::size_t k = 0; list && list[k]; ++k)
        safe_free(list[k]);
    safe_free(list);
}

char **copy_list(const char *const *list) {
    std::size_t n = 0;
    while (list && list[n])
        ++n;
    auto **out = static_cast<char **>(malloc_or_die(sizeof(char *) * (n + 1)));
    for (std::size_t k = 0; k < n; ++k)
        out[k] = strsave(list[k]);
    out[n] = nullptr;
    return out;
}

void append_to_list(char ***list, const char *text) {
    std::size_t n = count(*list);
    *list = static_cast<char **>(realloc_or_die(*list, sizeof(char *) * (n + 2)));
    (*list)[n] = strsave(text);
    (*list)[n + 1] = nullptr;
}

void forget_sets(g_chsr_info *record) {
    delete static_cast<ListingSets *>(record->listing);
    record->listing = nullptr;
}

const ListingSets &sets(const g_chsr_info *record) {
    if (!record->listing) {
        auto *s = new ListingSets;
        for (const g_chsr_ext *e = record->filters; e; e = e->next)
            for (std::size_t k = 0; e->extensions && e->extensions[k]; ++k) {
                const char *x = e->extensions[k];
                if (is_all_supported(x))
                    continue;
                if (x[0] == '.' && !std::strchr(x + 1, '.')) {
                    std::string lower(x);
                    for (char &c : lower)
                        c = char(std::tolower(static_cast<unsigned char>(c)));
                    s->longest = std::max(s->longest, lower.size());
                    s->dotted.push_back(std::move(lower));
                } else {
                    s->other.emplace_back(x);
                }
            }
        std::sort(s->dotted.begin(), s->dotted.end());
        s->dotted.erase(std::unique(s->dotted.begin(), s->dotted.end()), s->dotted.end());
        const_cast<g_chsr_info *>(record)->listing = s;
    }
    return *static_cast<const ListingSets *>(record->listing);
}

// Whether the name ends with any extension of any entry (".all files" aside), case ignored.
bool matches_any_entry(const g_chsr_info *record, std::string_view name) {
    const ListingSets &s = sets(record);
    // A dotted extension ends the name only when it starts at the name's last ".".
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && name.size() - dot <= s.longest) {
        char buffer[256];
        std::string longer; // only for extensions that do not fit the buffer
        const std::size_t n = name.size() - dot;
        char *folded = buffer;
        if (n > sizeof buffer) {
            longer.resize(n);
            folded = longer.data();
        }
        for (std::size_t k = 0; k < n; ++k)
            folded[k] = char(std::tolower(static_cast<unsigned char>(name[dot + k])));
        if (std::binary_search(s.dotted.begin(), s.dotted.end(), std::string_view(folded, n),
                               [](std::string_view a, std::string_view b) { return a < b; }))
            return true;
    }
    for (const std::string &x : s.other)
        if (ends_with_ci(name, x))
            return true;
    return false;
}

// An extension a name can be given: a "." and more, other than ".*" and the mark of "All
// Supported Files ".
bool is_real_extension(const char *ext) {
    return ext && ext[0] == '.' && ext[1] && std::strcmp(ext, ".*") != 0 && !is_all_supported(ext);
}

// The extension a name gets under "All Supported Files ": ".kss" (".ksv" for the vector types)
// when one of the entries takes it, else the first extension of the first entry that has one,
// as that entry chosen alone would give; null when no entry has one (the name is kept).
const char *all_supported_extension(const g_chsr_info *record) {
    const char *preferred = record->type == 14 || record->type == 15 ? ".ksv" : ".kss";
    const char *fallback = nullptr;
    for (const g_chsr_ext *e = record->filters; e; e = e->next)
        for (std::size_t k = 0; e->extensions && e->extensions[k]; ++k) {
            const char *x = e->extensions[k];
            if (strcasecmp(x, preferred) == 0)
                return preferred;
            if (!fallback && k == 0 && is_real_extension(x))
                fallback = x;
        }
    return fallback;
}

g_chsr_ext *entry_with_description(g_chsr_info *record, const char *description) {
    if (!description)
        return nullptr;
    for (g_chsr_ext *e = record->filters; e; e = e->next)
        if (e->description && std::strcmp(e->description, description) == 0)
            return e;
    return nullptr;
}

// A new filter entry of one extension, at the head of the record's list or at its end.
void add_entry(g_chsr_info *record, const char *ext, const char *description, bool first) {
    auto *e = static_cast<g_chsr_ext *>(malloc_or_die(sizeof(g_chsr_ext)));
    const char *one[] = {ext, nullptr};
    e->extensions = copy_list(one);
    e->description = description ? strsave(description) : nullptr;
    g_chsr_ext **at = &record->filters;
    while (!first && *at)
        at = &(*at)->next;
    e->next = *at;
    *at = e;
}

void place(g_chsr_info *record, const char *ext, const char *description) {
    if (g_chsr_ext *e = entry_with_description(record, description)) {
        for (std::size_t k = 0; e->extensions && e->extensions[k]; ++k)
            if (std::strcmp(e->extensions[k], ext) == 0)
                return;
        append_to_list(&e->extensions, ext);
        return;
    }
    add_entry(record, ext, description, std::strcmp(ext, kAllFiles) == 0);
}

} // namespace

namespace ksmguig {

void chsr_add_pair(g_chsr_info *record, const char *extension, const char *description) {
    if (!record || !extension || !*extension)
        return;
    forget_sets(record);
    if (std::strcmp(extension, kAllFiles) == 0 || !std::strchr(extension, '.')) {
        place(record, extension, description);
        return;
    }
    // From the end: the last extension runs from the last "." on; the character before that
    // "." is cut off and the search goes on leftwards (".tiff;.tif" gives ".tif", ".tiff").
    std::string s(extension);
    for (;;) {
        std::size_t dot = s.rfind('.');
        if (dot == std::string::npos)
            break;
        place(record, s.c_str() + dot, description);
        if (dot == 0)
            break;
        s.resize(dot - 1);
    }
}

void chsr_add_all_supported(g_chsr_info *record) {
    if (!record->open_mode)
        return;
    std::size_t n = 0;
    for (const g_chsr_ext *e = record->filters; e; e = e->next) {
        if (e->extensions && e->extensions[0] && is_all_supported(e->extensions[0]))
            return;
        ++n;
    }
    // A caller's own entry under that description already offers it: a second row of one
    // description could not be told apart.
    if (entry_with_description(record, kAllSupportedDescription))
        return;
    if (n < 3)
        return;
    forget_sets(record);
    add_entry(record, kAllSupported, kAllSupportedDescription, true);
}

void chsr_set_current(g_chsr_info *record, const char *const *extensions, const char *description) {
    char **copy = copy_list(extensions);
    char *desc = strsave(description);
    free_list(record->current_extensions);
    safe_free(record->current_description);
    record->current_extensions = copy;
    record->current_description = desc;
}

void chsr_free_filters(g_chsr_info *record) {
    for (g_chsr_ext *e = record->filters; e;) {
        g_chsr_ext *next = e->next;
        free_list(e->extensions);
        safe_free(e->description);
        safe_free(e);
        e = next;
    }
    record->filters = nullptr;
    free_list(record->current_extensions);
    record->current_extensions = nullptr;
    safe_free(record->current_description);
    record->current_description = nullptr;
    forget_sets(record);
}

bool chsr_lists(const g_chsr_info *record, const char *name, bool is_directory) {
    if (is_directory)
        return true;
    const char *first = record->current_extensions ? record->current_extensions[0] : nullptr;
    if (!record->filters || (first && std::strcmp(first, kAllFiles) == 0))
        return true;
    std::string_view n(name ? name : "");
    if (first && is_all_supported(first) && matches_any_entry(record, n))
        return true;
    for (std::size_t k = 0; record->current_extensions && record->current_extensions[k]; ++k)
        if (ends_with_ci(n, record->current_extensions[k]))
            return true;
    return false;
}

std::string chsr_complete(const g_chsr_info *record, const char *name) {
    std::string n(name ? name : "");
    if (!n.empty() && n.back() == '/')
        return n;
    const char *first = record->current_extensions ? record->current_extensions[0] : nullptr;
    if (!record->filters || (first && std::strcmp(first, kAllFiles) == 0) || record->type == 38 ||
        record->type == 39)
        return n;
    for (const g_chsr_ext *e = record->filters; e; e = e->next)
        for (std::size_t k = 0; e->extensions && e->extensions[k]; ++k)
            if (std::strlen(e->extensions[k]) < n.size() && ends_with_ci(n, e->extensions[k]))
                return n;
    if (record->open_mode)
        for (const g_chsr_ext *e = record->filters; e; e = e->next)
            for (std::size_t k = 0; e->extensions && e->extensions[k]; ++k) {
                std::string candidate = n + e->extensions[k];
                if (fileexists(candidate.c_str()))
                    return candidate;
            }
    if (first && is_all_supported(first)) {
        const char *ext = all_supported_extension(record);
        return ext ? n + ext : n;
    }
    return first ? n + first : n;
}

bool chsr_list_directory(const g_chsr_info *record, const char *directory,
                         std::vector<ChsrEntry> &out) {
    out.clear();
    DIR *d = opendir(directory && *directory ? directory : ".");
    if (!d)
        return false;
    std::string base = directory && *directory ? directory : ".";
    if (base.back() != '/')
        base += '/';
    while (dirent *e = readdir(d)) {
        const char *n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)
            continue;
        bool dir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            dir = stat((base + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (chsr_lists(record, n, dir))
            out.push_back({n, dir});
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const ChsrEntry &a, const ChsrEntry &b) {
        if (a.directory != b.directory)
            return a.directory;
        int c = strcasecmp(a.name.c_str(), b.name.c_str());
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return true;
}

std::string chsr_filter_row(const g_chsr_ext *entry) {
    std::string row = entry->description ? entry->description : "";
    if (!entry->extensions || !entry->extensions[0])
        return row + "(*.*)";
    row += "(";
    for (std::size_t k = 0; entry->extensions[k]; ++k)
        row += (k ? ", " : "") + std::string(entry->extensions[k]);
    return row + ")";
}

} // namespace ksmguig

void g_chsr_add_extents(g_chsr_info *record, ...) {
    if (!record)
        return;
    std::va_list ap;
    va_start(ap, record);
    for (;;) {
        const char *ext = va_arg(ap, const char *);
        if (!ext || !*ext)
            break;
        const char *description = va_arg(ap, const char *);
        ksmguig::chsr_add_pair(record, ext, description);
    }
    va_end(ap);
    ksmguig::chsr_add_all_supported(record);
}
