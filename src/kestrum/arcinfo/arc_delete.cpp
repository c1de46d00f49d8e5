// Deleting a coverage: its records in the INFO table list are marked deleted (the list keeps its
// size), their definition and data files removed, and the coverage directory removed without
// following any symbolic link.
#include "arc_bytes.h"
#include "arc_internal.h"
#include "kestrum/arcinfo/aio.h"
#include "kestrum/arcinfo/arc_coverage.h"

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

int fail(const char *format, const std::string &arg = std::string()) {
    std::string f = std::string("ksmarc_lib: ksmarc_delete_cover() ") + format;
    ai_error::message(f.c_str(), arg.c_str());
    return 1;
}

std::string trimmed(const uint8_t *p, size_t n) {
    std::string s(reinterpret_cast<const char *>(p), n);
    s.resize(strnlen(s.c_str(), n));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

bool is_link(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// An INFO file named by a table list record: a single name found in the INFO directory itself,
// and a regular file there (never a link or what a link leads to). "" when there is none.
std::string info_file_here(const std::string &info, const std::string &base, bool ext,
                           const char *kind) {
    if (base.empty() || base.find_first_of("/\\") != std::string::npos ||
        base.find("..") != std::string::npos)
        return "";
    std::string path = info_file(info, base, ext, kind);
    struct stat st {};
    if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    return path;
}

int unregister_tables(const std::string &ws, const char *cover, bool ext) {
    const std::string info = info_directory(ws);
    if (info.empty())
        return fail("workspace has no \"info\" sub-directory\n");
    // What lies behind a linked INFO directory belongs to somewhere else: nothing there is
    // deleted.
    if (is_link(info))
        return fail("the info directory %s is a symbolic link\n", info);
    std::string list = find_nocase(info, ext ? "arc.dir" : "arcdr9");
    if (list.empty())
        list = info + (ext ? "/arc.dir" : "/arcdr9");
    const int fd = open(list.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail("cannot access info directory file %s\n", list);
    flock(fd, LOCK_EX); // a saving process appends under the same lock
    int result = 0;
    char mark[2];
    const ssize_t got = pread(fd, mark, 2, 32);
    if (got < 0) {
        result = fail("error seeking on info directory file\n");
    } else if (got != 2) {
        result = fail("error reading info directory file\n");
    } else if (!((mark[0] == 'A' && mark[1] == 'R') || (mark[0] == 'R' && mark[1] == 'A'))) {
        result = fail("bad 'magic number' seen reading info directory file\n");
    }
    const bool big = mark[0] == 'A';
    const off_t size = result == 0 ? lseek(fd, 0, SEEK_END) : 0;
    const int64_t count = size > 0 ? size / kListRecord : 0;
    for (int64_t r = 0; r < count && result == 0; ++r) {
        uint8_t rec[kListRecord];
        const off_t at = static_cast<off_t>(r * kListRecord);
        if (pread(fd, rec, sizeof rec, at) != static_cast<ssize_t>(sizeof rec))
            break;
        if (get_i16(rec + 62, big) != 0)
            continue;
        const std::string table = trimmed(rec, 32);
        const size_t dot = table.find('.');
        if (strcasecmp(table.substr(0, dot).c_str(), cover) != 0)
            continue;
        put_i16(rec + 62, 1, big);
        if (pwrite(fd, rec + 62, 2, at + 62) != 2) {
            result = fail("error writing info directory file\n");
            break;
        }
        const std::string base = list_base_name(rec, big);
        for (const char *kind : {"nit", "dat"}) {
            const std::string path = info_file_here(info, base, ext, kind);
            if (path.empty() || unlink(path.c_str()) != 0) {
                result = fail("cannot delete info file %s\n",
                              path.empty() ? info + "/" + base + (ext ? "." : "") + kind : path);
                break;
            }
        }
    }
    flock(fd, LOCK_UN);
    close(fd);
    return result;
}

} // namespace

extern "C" int ksmarc_delete_cover(const char *workspace, const char *cover) {
    const char *name = cover ? cover : "";
    int ext;
    if (!is_single_component(name) || !workspace)
        return fail("'%s' is not a valid cover\n", name);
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
