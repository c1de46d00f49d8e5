// Workspaces: the coverage directories of a workspace, its INFO directory and the table
// definitions registered there, and the names of coverage files.
#include "arc_bytes.h"
#include "arc_internal.h"
#include "kestrum/arcinfo/aio.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <utility>

namespace {
// The last made name: the path of the file that make_full_name found, and its size.
std::string last_name;
// The last name is process-wide state. make_full_name clears it on entry and fills it only on
// success, so after a failed call the two getters report null and -1, not the result of an earlier
// call.
int64_t last_size = -1;
bool have_last = false;

// A short read counts as a failure, so callers never work on a partly filled record. pread takes
// the offset as an argument and leaves the file position alone, so reads may come in any order.
bool read_at(int fd, void *buf, size_t n, off_t offset) {
    return pread(fd, buf, n, offset) == static_cast<ssize_t>(n);
}

// Turns a fixed-width field, padded with NULs or spaces, into a lowercase key. The cut at the
// first NUL comes before the trimming, because spaces in front of the NUL only become trailing
// ones then. "ROADS.AAT" padded to 32 bytes gives "roads.aat".
std::string trimmed_lower(const uint8_t *p, size_t n) {
    std::string s(reinterpret_cast<const char *>(p), n);
    size_t end = s.find('\0');
    if (end != std::string::npos)
        s.resize(end);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    // tolower is undefined for negative values, hence the cast to unsigned char for bytes above
    // 127.
    for (char &c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

namespace arcinfo {

// A null path becomes an empty string, so callers that must refuse null have to test the pointer
// themselves.
std::string unix_path(const char *path) {
    std::string s(path ? path : "");
    for (char &c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// The exact spelling is tried first and wins over other spellings. Otherwise the first entry in
// listing order that matches without regard to case is taken, and the result carries the spelling
// found on disk. An empty string means no match.
std::string find_nocase(const std::string &dir, const std::string &name) {
    std::string exact = dir + "/" + name;
    if (aio_fileexists(exact.c_str()))
        return exact;
    int n = 0;
    char **list = aio_get_directory_list(dir.c_str(), nullptr, &n, 0, 0);
    std::string found;
    for (int i = 0; i < n && found.empty(); ++i)
        if (strcasecmp(list[i], name.c_str()) == 0)
            found = dir + "/" + list[i];
    aio_free_string_array(list);
    return found;
}

// The match found without regard to case may be an ordinary file, so it is tested again. An empty
// result means there is no such directory.
std::string info_directory(const std::string &workspace) {
    std::string exact = workspace + "/info";
    if (aio_isdirectory(exact.c_str()))
        return exact;
    std::string other = find_nocase(workspace, "info");
    return !other.empty() && aio_isdirectory(other.c_str()) ? other : std::string();
}

// The list file that is found also decides how the other table files are named: ext_naming becomes
// true only when arc.dir is present and arcdr9 is not. If both are missing the result is empty and
// the flag is false.
std::string table_list(const std::string &info_dir, bool *ext_naming) {
    std::string plain = find_nocase(info_dir, "arcdr9");
    if (!plain.empty()) {
        *ext_naming = false;
        return plain;
    }
    std::string ext = find_nocase(info_dir, "arc.dir");
    *ext_naming = !ext.empty();
    return ext;
}

// With ext_naming, base "arc0001" and kind "nit" give "arc0001.nit". Without it "arc0001nit" is
// tried first, then "arc0001ni" with the kind cut to two letters. The kind must therefore have at
// least two characters.
std::string info_file(const std::string &info_dir, const std::string &base, bool ext_naming,
                      const char *kind) {
    if (ext_naming)
        return find_nocase(info_dir, base + "." + kind);
    std::string full = find_nocase(info_dir, base + kind);
    if (!full.empty())
        return full;
    return find_nocase(info_dir, base + std::string(kind, 2));
}

// The result points into the workspace's own array: the caller must not free it, and it is dead
// after ksmarc_close_ws.
ArcInfoTables *find_tables(ArcWorkspace *workspace, const char *cover) {
    if (!workspace || !cover)
        return nullptr;
    for (int i = 0; i < workspace->info_count; ++i)
        if (workspace->info[i].cover && strcasecmp(workspace->info[i].cover, cover) == 0)
            return &workspace->info[i];
    return nullptr;
}

std::string list_base_name(const uint8_t *record, bool big) {
    uint8_t name[8];
    memcpy(name, record + 32, 8);
    // In files that are not big-endian the name is stored as 16-bit words with their bytes
    // exchanged. "RA0C0010" is put right pair by pair to "ARC00001" and returned as "arc00001".
    if (!big)
        for (int i = 0; i < 8; i += 2)
            std::swap(name[i], name[i + 1]);
    return trimmed_lower(name, 8);
}

// Both separators are refused because unix_path later turns a backslash into a slash. "roads"
// passes, while "a/b", "a\b", "." and ".." do not.
bool is_single_component(const char *cover) {
    if (!cover || !*cover || strcmp(cover, ".") == 0 || strcmp(cover, "..") == 0)
        return false;
    return strpbrk(cover, "/\\") == nullptr;
}

} // namespace arcinfo

using namespace arcinfo;

extern "C" {

// The pointer belongs to last_name and holds only until the next make_full_name call, which clears
// the string even if it then fails.
const char *arc_last_made_name(void) {
    return have_last ? last_name.c_str() : nullptr;
}
int64_t arc_last_made_size(void) {
    return have_last ? last_size : -1;
}

// Returns 1 when the file exists and 0 otherwise. A leading '*' in file asks for the first
// directory entry that ends in the rest of the name plus the suffix, without regard to case.
int make_full_name(const char *workspace, const char *cover, const char *file, int suffix_flag) {
    have_last = false;
    last_name.clear();
    last_size = -1;
    if (!workspace || !cover || !file)
        return 0;
    const std::string dir = unix_path(workspace) + "/" + unix_path(cover);
    const char *sfx = suffix(suffix_flag != 0);
    std::string path;
    if (file[0] == '*') {
        const std::string tail = std::string(file + 1) + sfx;
        int n = 0;
        char **list = aio_get_directory_list(dir.c_str(), nullptr, &n, 0, 0);
        for (int i = 0; i < n && path.empty(); ++i) {
            size_t len = strlen(list[i]);
            // The length test must come first, since the unsigned subtraction would wrap for an
            // entry shorter than the tail. With a 10-character entry and a 7-character tail the
            // comparison starts at index 3. An entry equal to the tail matches too.
            if (len >= tail.size() && strcasecmp(list[i] + (len - tail.size()), tail.c_str()) == 0)
                path = dir + "/" + list[i];
        }
        aio_free_string_array(list);
        if (path.empty())
            return 0;
    } else {
        path = dir + "/" + file + sfx;
    }
    if (!aio_fileexists(path.c_str()))
        return 0;
    last_name = path;
    last_size = aio_filesize_in_bytes(path.c_str());
    have_last = true;
    return 1;
}

// One of the three files is enough. tic.dbf is tested without the suffix, so it counts whatever
// suffix_flag says.
int ksmarc_check_valid_cover(const char *workspace, const char *cover, int suffix_flag) {
    if (!workspace || !cover)
        return 0;
    const std::string dir = unix_path(workspace) + "/" + unix_path(cover) + "/";
    const char *sfx = suffix(suffix_flag != 0);
    return aio_fileexists((dir + "dbltic" + sfx).c_str()) ||
                   aio_fileexists((dir + "tic" + sfx).c_str()) ||
                   aio_fileexists((dir + "tic.dbf").c_str())
               ? 1
               : 0;
}

// records is the highest index in each values array, not a count: the loop includes it, so 2 frees
// three texts. Callers that hold definitions without values pass -1, which skips the loop. Only
// types 1 to 4 own text that has to be freed.
void arc_free_items(ArcInfoField *items, int item_count, int records) {
    if (!items)
        return;
    for (int i = 0; i < item_count; ++i) {
        ArcInfoField &f = items[i];
        aio_safe_free(f.name);
        if (f.type >= 1 && f.type <= 4)
            aio_safe_free(f.value.text);
        if (f.values) {
            if (f.type >= 1 && f.type <= 4)
                for (int r = 0; r <= records; ++r)
                    aio_safe_free(f.values[r].text);
            aio_safe_free(f.values);
        }
    }
    aio_safe_free(items);
}

// Returns 0 and hands the array to the caller, who releases it with arc_free_items. On failure it
// returns 1 and leaves *items untouched, with everything read so far freed.
int read_info_items(const char *workspace, ArcInfoField **items, int item_count,
                    const char *base_name, int swap, int ext_naming) {
    if (!workspace || !items || !base_name || item_count <= 0)
        return 1;
    const std::string info = info_directory(unix_path(workspace));
    if (info.empty())
        return 1;
    const std::string path = info_file(info, base_name, ext_naming != 0, "nit");
    if (path.empty())
        return 1;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    auto *defs = static_cast<ArcInfoField *>(
        aio_malloc_or_die(static_cast<size_t>(item_count) * sizeof(ArcInfoField)));
    const bool big = swap != 0;
    for (int i = 0; i < item_count; ++i) {
        uint8_t rec[kItemRecord];
        ArcInfoField &f = defs[i];
        if (!read_at(fd, rec, sizeof rec, static_cast<off_t>(kItemRecord) * i)) {
            close(fd);
            // Entry i has no name yet, so only the i entries before it are freed.
            arc_free_items(defs, i, -1);
            return 1;
        }
        std::string name(reinterpret_cast<const char *>(rec), 16);
        // The 16-byte name need not end in a NUL. Copying it into a string first supplies one, and
        // the length is then cut at the first NUL inside the field, if there is one.
        name.resize(strnlen(name.c_str(), 16));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        f.name = aio_strsave(name.c_str());
        f.width = get_i16(rec + 16, big);
        f.position = get_i16(rec + 20, big);
        f.output_width = get_i16(rec + 26, big);
        f.decimals = get_i16(rec + 28, big);
        f.type = get_i16(rec + 30, big);
        // A definition that no record can hold is no definition: the table is skipped.
        if (f.width < 0 || f.width > 4096 || f.position < 1) {
            close(fd);
            // Here entry i already owns its name, so it is counted in as well.
            arc_free_items(defs, i + 1, -1);
            return 1;
        }
    }
    close(fd);
    *items = defs;
    return 0;
}

// *workspace must be null on entry, so an open workspace is not overwritten and lost. Returns 1
// with a message if the directory is unusable. Once the workspace has been created the result is
// 0, even if no table definitions could be read.
int ksmarc_open_ws(const char *path, ArcWorkspace **workspace) {
    if (!workspace || *workspace) {
        ai_error::message("ksmarc_lib: ksmarc_open_ws() handed a non-NULL ptr\n");
        return 1;
    }
    const std::string ws = unix_path(path);
    if (!path || !aio_fileexists(ws.c_str())) {
        ai_error::message("ksmarc_lib: ksmarc_open_ws() workspace directory does not exist\n");
        return 1;
    }
    if (!aio_isdirectory(ws.c_str())) {
        ai_error::message("ksmarc_lib: ksmarc_open_ws() workspace path is not all directories\n");
        return 1;
    }
    int nsub = 0;
    char **subs = aio_get_directory_list(ws.c_str(), nullptr, &nsub, 1, 0);
    if (nsub == 0) {
        aio_free_string_array(subs);
        ai_error::message("ksmarc_lib: ksmarc_open_ws() workspace has no coverages\n");
        return 1;
    }
    // One subdirectory with bnd.dbf or tic.dbf is enough to accept a workspace that has no INFO
    // directory.
    bool dbase = false;
    for (int i = 0; i < nsub && !dbase; ++i) {
        const std::string d = ws + "/" + subs[i] + "/";
        dbase = aio_fileexists((d + "bnd.dbf").c_str()) || aio_fileexists((d + "tic.dbf").c_str());
    }
    aio_free_string_array(subs);
    const std::string info = info_directory(ws);
    if (info.empty() && !dbase) {
        ai_error::message("ksmarc_lib: ksmarc_open_ws() workspace is not a dbf coverage\n");
        return 1;
    }
    auto *w = static_cast<ArcWorkspace *>(aio_malloc_or_die(sizeof(ArcWorkspace)));
    w->path = aio_strsave(path);
    w->has_info = info.empty() ? 0 : 1;
    w->dbase = dbase ? 1 : 0;
    *workspace = w;
    // The caller already owns the workspace at this point, so a missing, unreadable or
    // unrecognised table list is no error. It just leaves the workspace without definitions.
    if (info.empty())
        return 0;

    bool ext = false;
    const std::string list = table_list(info, &ext);
    if (list.empty())
        return 0;
    int fd = open(list.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char mark[2];
    // Offset 32 is the base name in the first record. Its first two letters reveal the byte order:
    // "AR" reads straight and means big-endian, "RA" means the bytes of each word are exchanged.
    if (!read_at(fd, mark, 2, 32) ||
        !((mark[0] == 'A' && mark[1] == 'R') || (mark[0] == 'R' && mark[1] == 'A'))) {
        close(fd);
        return 0;
    }
    // swap and ext_naming must be set before the loop, because read_info_items gets both for every
    // table.
    w->swap = mark[0] == 'A' ? 1 : 0;
    w->ext_naming = ext ? 1 : 0;
    const bool big = w->swap != 0;
    const int64_t size = aio_filesize_in_bytes(list.c_str());
    // The division drops an incomplete record at the end, and a size of zero or below gives no
    // records.
    const int64_t count = size > 0 ? size / kListRecord : 0;
    for (int64_t r = 0; r < count; ++r) {
        uint8_t rec[kListRecord];
        if (!read_at(fd, rec, sizeof rec, static_cast<off_t>(r * kListRecord)))
            break;
        if (get_i16(rec + 62, big) != 0)
            continue;
        const std::string table = trimmed_lower(rec, 32);
        // The name is split at the first dot: "roads.aat" gives cover "roads" and kind "aat".
        // Names without a dot and other kinds are passed over.
        const size_t dot = table.find('.');
        if (dot == std::string::npos)
            continue;
        const std::string cover = table.substr(0, dot), kind = table.substr(dot + 1);
        if (kind != "aat" && kind != "pat")
            continue;
        const int items = get_i16(rec + 40, big);
        const int length = get_i16(rec + 42, big);
        if (items <= 0 || length <= 0)
            continue;
        const std::string base = list_base_name(rec, big);
        ArcInfoField *defs = nullptr;
        // A table whose definitions can't be read is skipped alone, and the remaining records are
        // still processed.
        if (read_info_items(w->path, &defs, items, base.c_str(), w->swap, w->ext_naming) != 0)
            continue;
        ArcInfoTables *t = nullptr;
        for (int i = 0; i < w->info_count; ++i)
            if (w->info[i].cover && cover == w->info[i].cover)
                t = &w->info[i];
        if (!t) {
            // Growing the array may move it, so t is taken only afterwards. The new entry is
            // zeroed because realloc leaves added memory unset, and the frees below rely on null
            // item pointers.
            w->info = static_cast<ArcInfoTables *>(aio_realloc_or_die(
                w->info, static_cast<size_t>(w->info_count + 1) * sizeof(ArcInfoTables)));
            t = &w->info[w->info_count++];
            memset(t, 0, sizeof *t);
            t->cover = aio_strsave(cover.c_str());
        }
        // If the list names the same table twice the later record wins, and the earlier
        // definitions are freed first. An aat and a pat of one cover share a single entry.
        if (kind == "aat") {
            arc_free_items(t->aat_items, t->aat_item_count, -1);
            t->aat_items = defs;
            t->aat_item_count = items;
            t->aat_record_length = length;
        } else {
            arc_free_items(t->pat_items, t->pat_item_count, -1);
            t->pat_items = defs;
            t->pat_item_count = items;
            t->pat_record_length = length;
        }
    }
    close(fd);
    return 0;
}

int ksmarc_close_ws(ArcWorkspace **workspace) {
    if (!workspace || !*workspace)
        return 1;
    ArcWorkspace *w = *workspace;
    // Covers are closed while the workspace is still whole, since closing one is expected to
    // unlink it from first_cover.
    while (w->first_cover) {
        ArcCoverHandle *h = w->first_cover;
        ksmarc_close_cover(&h);
        if (w->first_cover == h && h) // never loop on a handle that would not unlink
            w->first_cover = h->next;
    }
    aio_safe_free(w->path);
    for (int i = 0; i < w->cover_count; ++i)
        aio_safe_free(w->cover_names[i]);
    aio_safe_free(w->cover_names);
    for (int i = 0; i < w->info_count; ++i) {
        ArcInfoTables &t = w->info[i];
        aio_safe_free(t.cover);
        arc_free_items(t.aat_items, t.aat_item_count, -1);
        arc_free_items(t.pat_items, t.pat_item_count, -1);
    }
    aio_safe_free(w->info);
    aio_safe_free(w);
    *workspace = nullptr;
    return 0;
}

// Rebuilds the list from the directory each time, so name pointers taken from an earlier call are
// no longer valid. Returns 0 even when no cover is found, with cover_count then zero.
int ksmarc_get_cover_name_list(ArcWorkspace *workspace) {
    if (!workspace)
        return 1;
    for (int i = 0; i < workspace->cover_count; ++i)
        aio_safe_free(workspace->cover_names[i]);
    aio_safe_free(workspace->cover_names);
    workspace->cover_names = nullptr;
    workspace->cover_count = 0;
    int n = 0;
    char **subs = aio_get_directory_list(workspace->path, nullptr, &n, 1, 0);
    // n + 1 slots are enough because the filter below can only drop entries, and the extra one
    // keeps the request above zero bytes for an empty directory.
    workspace->cover_names =
        static_cast<char **>(aio_malloc_or_die(static_cast<size_t>(n + 1) * sizeof(char *)));
    for (int i = 0; i < n; ++i) {
        if (strcasecmp(subs[i], "info") == 0 || subs[i][0] == '.')
            continue;
        if (ksmarc_check_valid_cover(workspace->path, subs[i], workspace->ext_naming))
            workspace->cover_names[workspace->cover_count++] = aio_strsave(subs[i]);
    }
    aio_free_string_array(subs);
    return 0;
}

} // extern "C"
