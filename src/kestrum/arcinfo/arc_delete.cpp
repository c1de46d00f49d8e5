// Deleting a coverage: its records in the INFO table list are marked deleted (the list keeps its
// size), their definition and data files removed, and the coverage directory removed without
// following any symbolic link. Renaming one: its directory, and in the INFO directory its table
// names, the items that carry its name and the paths to its data files.
#include "arc_bytes.h"
#include "arc_internal.h"
#include "kestrum/arcinfo/aio.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/system_calls.h"

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace arcinfo;

namespace {

// Deletes, renames and replaces whole coverages on disk, keeping the INFO table list in step with
// the coverage directories. Deleting and renaming both walk the live records of the list under an
// exclusive lock and handle the tables whose name before the dot is the coverage's. Replacing is
// built from the public calls: the new coverage is saved under a temporary name, the old one is
// renamed out of the way, the new one takes its name and the old one is deleted. Coverages with
// dBASE files skip the INFO steps. Failures are reported through one helper whose result, 1, is
// handed on to the caller.
int fail_in(const char *function, const char *format, const std::string &arg) {
    std::string f = std::string("ksmarc_lib: ") + function + "() " + format;
    ai_error::message(f.c_str(), arg.c_str());
    return 1;
}

int fail(const char *format, const std::string &arg = std::string()) {
    return fail_in("ksmarc_delete_cover", format, arg);
}

int rename_fail(const char *format, const std::string &arg = std::string()) {
    return fail_in("ksmarc_rename_cover", format, arg);
}

// Reads a fixed-width name that may be padded with zero bytes or with spaces and need not be
// terminated: it is cut at the first zero byte, then trailing spaces are dropped.
std::string trimmed(const uint8_t *p, size_t n) {
    std::string s(reinterpret_cast<const char *>(p), n);
    s.resize(strnlen(s.c_str(), n));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// lstat looks at the entry itself; stat would follow the link and never report one.
bool is_link(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// An INFO file named by a table list record: a single name found in the INFO directory itself,
// and a regular file there (never a link or what a link leads to). "" when there is none.
std::string info_file_here(const std::string &info, const std::string &base, bool ext,
                           const char *kind) {
    // The name comes from the list file, so one with a separator or ".." in it could lead out of
    // the INFO directory.
    if (base.empty() || base.find_first_of("/\\") != std::string::npos ||
        base.find("..") != std::string::npos)
        return "";
    std::string path = info_file(info, base, ext, kind);
    struct stat st {};
    if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    return path;
}

// Calls visit(record, offset, table name) for each live record of an INFO table list, until one
// gives a non-zero result, which is returned; a record cut short ends the walk.
template <typename Visit> int each_live_record(int fd, bool big, Visit visit) {
    const off_t size = lseek(fd, 0, SEEK_END);
    // Only whole records count. A failed or empty seek gives 0 and the walk does nothing.
    const int64_t count = size > 0 ? size / kListRecord : 0;
    for (int64_t r = 0; r < count; ++r) {
        uint8_t rec[kListRecord];
        const off_t at = static_cast<off_t>(r * kListRecord);
        // pread leaves the file offset alone, so the visitor may write to the same descriptor in
        // the middle of the walk.
        if (pread(fd, rec, sizeof rec, at) != static_cast<ssize_t>(sizeof rec))
            break;
        // A non-zero value at byte 62 marks a deleted record, the mark that unregister_tables
        // writes.
        if (get_i16(rec + 62, big) != 0)
            continue;
        if (const int result = visit(rec, at, trimmed(rec, 32)))
            return result;
    }
    return 0;
}

// Marks each table of the coverage as deleted and removes its two INFO files. The first failure
// ends the walk, and records handled before it stay marked.
int unregister_tables(const std::string &ws, const char *cover, bool ext) {
    const std::string info = info_directory(ws);
    if (info.empty())
        return fail("workspace has no \"info\" sub-directory\n");
    // What lies behind a linked INFO directory belongs to somewhere else: nothing there is
    // deleted.
    if (is_link(info))
        return fail("the info directory %s is a symbolic link\n", info);
    std::string list = find_nocase(info, ext ? "arc.dir" : "arcdr9");
    // The usual name is filled in so that the failing open below has a path to report.
    if (list.empty())
        list = info + (ext ? "/arc.dir" : "/arcdr9");
    // O_NOFOLLOW makes the open fail when the list itself is a symbolic link.
    const int fd = open(list.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail("cannot access info directory file %s\n", list);
    flock(fd, LOCK_EX); // a saving process appends under the same lock
    int result = 0;
    char mark[2];
    // The two bytes at offset 32 identify the list and its byte order: "AR" means big-endian, "RA"
    // the reverse. Nothing is changed unless one of the two is found.
    const ssize_t got = pread(fd, mark, 2, 32);
    if (got < 0) {
        result = fail("error seeking on info directory file\n");
    } else if (got != 2) {
        result = fail("error reading info directory file\n");
    } else if (!((mark[0] == 'A' && mark[1] == 'R') || (mark[0] == 'R' && mark[1] == 'A'))) {
        result = fail("bad 'magic number' seen reading info directory file\n");
    }
    const bool big = mark[0] == 'A';
    if (result == 0)
        result = each_live_record(fd, big, [&](uint8_t *rec, off_t at, const std::string &table) {
            // The whole part before the dot must match, ignoring case: "roads" takes ROADS.AAT but
            // not ROADS2.AAT. A table name without a dot is compared in full.
            const size_t dot = table.find('.');
            if (strcasecmp(table.substr(0, dot).c_str(), cover) != 0)
                return 0;
            // Marked before its files are removed, so the list never shows a live table whose
            // files are gone.
            put_i16(rec + 62, 1, big);
            if (pwrite(fd, rec + 62, 2, at + 62) != 2)
                return fail("error writing info directory file\n");
            const std::string base = list_base_name(rec, big);
            for (const char *kind : {"nit", "dat"}) {
                const std::string path = info_file_here(info, base, ext, kind);
                if (path.empty() || unlink(path.c_str()) != 0)
                    return fail("cannot delete info file %s\n",
                                path.empty() ? info + "/" + base + (ext ? "." : "") + kind : path);
            }
            return 0;
        });
    flock(fd, LOCK_UN);
    close(fd);
    return result;
}

std::string upper_name(std::string s) {
    // toupper is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (char &c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Rewrites the parts of one table's INFO files that name its coverage: the items "FROM#" and
// "FROM-ID" of its definitions and the data file's path "../FROM/...".
int rename_table_files(const std::string &info, const std::string &base, bool ext, const char *from,
                       const char *to) {
    // Both files are located before either is opened, so a table with one of them missing is left
    // unchanged.
    const std::string nit = info_file_here(info, base, ext, "nit");
    const std::string dat = info_file_here(info, base, ext, "dat");
    if (nit.empty() || dat.empty())
        return rename_fail("cannot access info files of %s\n", base);
    const int fd = open(nit.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return rename_fail("cannot access info file %s\n", nit);
    int result = 0;
    uint8_t name[16];
    // Walks the item definitions one record at a time and reads only the name field; a short read
    // at the end of the file stops it.
    for (off_t at = 0; result == 0 && pread(fd, name, 16, at) == 16; at += kItemRecord) {
        const std::string item = trimmed(name, 16);
        for (const char *suffix : {"#", "-ID"})
            if (strcasecmp(item.c_str(), (std::string(from) + suffix).c_str()) == 0) {
                std::string renamed = upper_name(std::string(to) + suffix);
                // Names have 16 bytes, so "-ID" leaves 13 characters for the coverage and "#"
                // leaves 15.
                if (renamed.size() > 16) {
                    result = rename_fail("the item name %s is too long\n", renamed);
                    break;
                }
                // Padding to the full width wipes out the rest of a longer old name.
                renamed.resize(16, ' ');
                if (pwrite(fd, renamed.data(), 16, at) != 16)
                    result = rename_fail("error writing info file %s\n", nit);
            }
    }
    close(fd);
    if (result != 0)
        return result;
    const int dfd = open(dat.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (dfd < 0)
        return rename_fail("cannot access info file %s\n", dat);
    // The first 80 bytes may hold the path of the real data file. Renaming roads to streets turns
    // "../roads/aat.adf" into "../streets/aat.adf"; a path that does not start with the old name
    // is left alone.
    uint8_t pointer[80];
    if (pread(dfd, pointer, 80, 0) == 80) {
        const std::string path = trimmed(pointer, 80), head = "../" + std::string(from) + "/";
        // Something must follow the directory part, and the comparison ignores case; the rest of
        // the path is kept as stored.
        if (path.size() > head.size() &&
            strncasecmp(path.c_str(), head.c_str(), head.size()) == 0) {
            std::string renamed = "../" + std::string(to) + "/" + path.substr(head.size());
            if (renamed.size() > 80)
                result = rename_fail("the data path %s is too long\n", renamed);
            renamed.resize(80, ' ');
            if (result == 0 && pwrite(dfd, renamed.data(), 80, 0) != 80)
                result = rename_fail("error writing info file %s\n", dat);
        }
    }
    close(dfd);
    return result;
}

// Gives the live records of the INFO table list named "FROM.<kind>" the names "TO.<kind>" (upper
// case, as the writer registers them), and their files the new name where they hold it; the files
// keep their numbers.
int rename_tables(const std::string &ws, const char *from, const char *to, bool ext) {
    const std::string info = info_directory(ws);
    if (info.empty() || is_link(info))
        return rename_fail("workspace has no usable \"info\" sub-directory\n");
    std::string list = find_nocase(info, ext ? "arc.dir" : "arcdr9");
    if (list.empty())
        return rename_fail("cannot access info directory file in %s\n", info);
    const int fd = open(list.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return rename_fail("cannot access info directory file %s\n", list);
    flock(fd, LOCK_EX);
    int result = 0;
    char mark[2] = {0, 0};
    if (pread(fd, mark, 2, 32) != 2 ||
        !((mark[0] == 'A' && mark[1] == 'R') || (mark[0] == 'R' && mark[1] == 'A')))
        result = rename_fail("bad 'magic number' seen reading info directory file\n");
    const bool big = mark[0] == 'A';
    const std::string upper_to = upper_name(to);
    if (result == 0)
        result = each_live_record(fd, big, [&](uint8_t *rec, off_t at, const std::string &table) {
            const size_t dot = table.find('.');
            // Unlike deletion, a name without a dot never matches, as the new name is made of the
            // new coverage name and everything from the dot on.
            if (dot == std::string::npos || strcasecmp(table.substr(0, dot).c_str(), from) != 0)
                return 0;
            std::string name = upper_to + table.substr(dot);
            // The name field has 32 bytes, so a suffix such as ".AAT" leaves 28 for the coverage.
            // This is checked before the table's files are touched.
            if (name.size() > 32)
                return rename_fail("the table name %s is too long\n", name);
            name.resize(32, ' ');
            // The files come first and the list record last, so a table is listed under its new
            // name only once its files have been dealt with.
            int r = rename_table_files(info, list_base_name(rec, big), ext, from, to);
            if (r == 0 && pwrite(fd, name.data(), 32, at) != 32)
                r = rename_fail("error writing info directory file\n");
            return r;
        });
    flock(fd, LOCK_UN);
    close(fd);
    return result;
}

} // namespace

// Moves the directory first and the INFO tables second. If the tables fail, the directory is moved
// back and the call returns 1.
extern "C" int ksmarc_rename_cover(const char *workspace, const char *from, const char *to) {
    const char *name = from ? from : "";
    if (!workspace || !is_single_component(name) || !to || !is_single_component(to))
        return rename_fail("'%s' is not a valid cover\n", name);
    int ext;
    if (ksmarc_check_valid_cover(workspace, name, 1))
        ext = 1;
    else if (ksmarc_check_valid_cover(workspace, name, 0))
        ext = 0;
    else
        return rename_fail("'%s' is not a valid cover\n", name);
    const std::string ws = unix_path(workspace);
    const std::string dir = ws + "/" + name, target = ws + "/" + to;
    struct stat st {};
    // lstat also finds a dangling link. Without this test, rename could silently replace an empty
    // directory of that name.
    if (lstat(target.c_str(), &st) == 0)
        return rename_fail("'%s' already exists\n", to);
    // Looked up before the rename, while the files are still under `dir`. Either dBASE file means
    // there are no INFO tables to change.
    const bool dbase =
        aio_fileexists((dir + "/bnd.dbf").c_str()) || aio_fileexists((dir + "/tic.dbf").c_str());
    if (kestrum::sys::calls.rename(dir.c_str(), target.c_str()) != 0)
        return rename_fail("renaming cover directory '%s' has failed\n", name);
    if (!dbase && rename_tables(ws, name, to, ext != 0) != 0) {
        // The tables keep their old names: so does the directory.
        kestrum::sys::calls.rename(target.c_str(), dir.c_str());
        return 1;
    }
    return 0;
}

// Takes the tables out of the INFO list first and removes the directory last, so a failure among
// the tables leaves the directory in place.
extern "C" int ksmarc_delete_cover(const char *workspace, const char *cover) {
    const char *name = cover ? cover : "";
    int ext;
    if (!is_single_component(name) || !workspace)
        return fail("'%s' is not a valid cover\n", name);
    // Tries one naming scheme, then the other; the one that fits decides which list and file names
    // are used below.
    if (ksmarc_check_valid_cover(workspace, name, 1))
        ext = 1;
    else if (ksmarc_check_valid_cover(workspace, name, 0))
        ext = 0;
    else
        return fail("'%s' is not a valid cover\n", name);
    const std::string ws = unix_path(workspace);
    const std::string dir = ws + "/" + name;
    const bool dbase =
        aio_fileexists((dir + "/bnd.dbf").c_str()) || aio_fileexists((dir + "/tic.dbf").c_str());
    if (!dbase && unregister_tables(ws, name, ext != 0) != 0)
        return 1;
    if (aio_rmrfdir(dir.c_str()) != 0)
        return fail("deleting cover directory '%s' has failed\n", name);
    return 0;
}

namespace {

int replace_fail(const char *format, const std::string &arg = std::string()) {
    return fail_in("ksmarc_replace_cover", format, arg);
}

// A name no entry of the workspace has, for a coverage on its way in or out.
std::string free_cover_name(const std::string &ws) {
    for (int n = 0; n < 1000; n++) {
        // Starting at the process id keeps processes that run side by side apart. The modulo
        // limits the name to 6 + 6 = 12 characters, so that with "-ID" it still fits a 16-byte
        // item name.
        const std::string name = "ksmtmp" + std::to_string((getpid() + n) % 1000000);
        struct stat st {};
        if (lstat((ws + "/" + name).c_str(), &st) != 0)
            return name;
    }
    // An empty name tells the caller that all 1000 candidates were taken.
    return {};
}

// Removes what a failed save made of the coverage `name`.
void remove_unfinished(const char *workspace, const std::string &ws, const std::string &name) {
    struct stat st {};
    if (lstat((ws + "/" + name).c_str(), &st) != 0)
        return;
    // A normal delete is tried first because it also clears the INFO list; if it refuses, for
    // instance because the half-made coverage is not valid, the directory alone is removed.
    if (ksmarc_delete_cover(workspace, name.c_str()) != 0)
        aio_rmrfdir((ws + "/" + name).c_str());
}

} // namespace

// Saves `c` as `cover`, whether or not one of that name exists. The old coverage keeps its name
// until the new one is completely saved. With process id 4242 and no clashes, the new one is saved
// as ksmtmp4242, the old one moves to ksmtmp4243, and then the new one takes the name.
extern "C" int ksmarc_replace_cover(const char *workspace, const char *cover, ArcCoverage *c) {
    const char *name = cover ? cover : "";
    if (!workspace || !is_single_component(name))
        return replace_fail("'%s' is not a valid cover\n", name);
    const std::string ws = unix_path(workspace);
    struct stat st {};
    // With nothing to protect, the coverage is saved directly under its own name.
    if (lstat((ws + "/" + name).c_str(), &st) != 0) {
        if (ksmarc_save_cover(workspace, name, c) == 0)
            return 0;
        remove_unfinished(workspace, ws, name);
        return 1;
    }
    const std::string fresh = free_cover_name(ws);
    if (fresh.empty())
        return replace_fail("no free name for the new cover '%s'\n", name);
    if (ksmarc_save_cover(workspace, fresh.c_str(), c) != 0) {
        remove_unfinished(workspace, ws, fresh);
        return 1;
    }
    // Asked for only after the save: the name in `fresh` is then taken, so the two temporary names
    // differ.
    const std::string away = free_cover_name(ws);
    if (away.empty() || ksmarc_rename_cover(workspace, name, away.c_str()) != 0) {
        ksmarc_delete_cover(workspace, fresh.c_str());
        // A failed rename has already reported its reason, so only the missing name needs a
        // message.
        return away.empty() ? replace_fail("no free name for the old cover '%s'\n", name) : 1;
    }
    if (ksmarc_rename_cover(workspace, fresh.c_str(), name) != 0) {
        // Puts the old coverage back under its name and drops the new one. If that fails too, both
        // stay on disk and the message says where the old one is.
        if (ksmarc_rename_cover(workspace, away.c_str(), name) == 0) {
            ksmarc_delete_cover(workspace, fresh.c_str());
            return 1;
        }
        return replace_fail("the old cover is kept as '%s'\n", away);
    }
    // The new coverage is in place by now, so the result of this clean-up does not change the
    // outcome.
    ksmarc_delete_cover(workspace, away.c_str());
    return 0;
}
