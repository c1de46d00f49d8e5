// Files replaced together, committed as one set through a commit record; the names beside an
// output and their clean-up.

#include "kestrum/platform/replaced_files.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/system_calls.h"
#include "output_set.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kestrum {
namespace {

using sys::calls;

constexpr size_t kNameRoom = 200;
constexpr const char *kRecordSuffix = ".commit";
constexpr const char *kRecordFirstLine = "kestrum commit record 1";
constexpr size_t kRecordMaxBytes = 1 << 20;

std::string folder_part(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_part(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The path by its folder's real path: the same file named through different folders (".",
// "a/../a", a link to the folder) compares equal.
std::string canonical(const std::string &path) {
    char resolved[PATH_MAX];
    if (!realpath(folder_part(path).c_str(), resolved))
        return path;
    return joined(resolved, name_part(path));
}

// The file a writer that follows symbolic links replaces; empty for a link that leads nowhere.
std::string end_of_links(const std::string &path) {
    struct stat st {};
    if (calls.lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string random_name_letters() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        for (unsigned char &c : random)
            c = static_cast<unsigned char>(rand());
    std::string s;
    for (unsigned char c : random)
        s.push_back(letters[c % (sizeof letters - 1)]);
    return s;
}

std::string beside_prefix(const std::string &target) {
    return "." + name_part(target).substr(0, kNameRoom) + ".";
}

// The process that made `name`, a name beside `target`; 0 when it is none of those names.
pid_t writer_of(const std::string &name, const std::string &target) {
    const std::string prefix = beside_prefix(target);
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const std::string rest = name.substr(prefix.size());
    if (rest.size() < 3 + 1 + 1 + 6 ||
        (rest.compare(0, 3, "tmp") != 0 && rest.compare(0, 3, "dir") != 0))
        return 0;
    size_t i = 3;
    long long pid = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && pid < INT_MAX)
        pid = pid * 10 + (rest[i++] - '0');
    if (i == 3 || pid <= 0 || pid > INT_MAX || rest.size() != i + 7 || rest[i] != '-')
        return 0;
    for (size_t k = i + 1; k < rest.size(); ++k)
        if (!std::isalnum(static_cast<unsigned char>(rest[k])))
            return 0;
    return static_cast<pid_t>(pid);
}

bool running(pid_t pid) {
    return pid == getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

void remove_tree(const std::string &path) {
    struct stat st {};
    if (calls.lstat(path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        calls.unlink(path.c_str());
        return;
    }
    if (DIR *d = opendir(path.c_str())) {
        while (const dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                calls.unlink(joined(path, e->d_name).c_str());
        closedir(d);
    }
    ::rmdir(path.c_str());
}

// Removes what writers of `target` that no longer run left beside it.
void remove_dead_strays(const std::string &target) {
    const std::string folder = folder_part(target);
    std::vector<std::string> dead;
    if (DIR *d = opendir(folder.c_str())) {
        while (const dirent *e = readdir(d)) {
            const pid_t pid = writer_of(e->d_name, target);
            if (pid != 0 && !running(pid))
                dead.push_back(joined(folder, e->d_name));
        }
        closedir(d);
    }
    for (const std::string &path : dead)
        remove_tree(path);
}

// ---- the commit record ----

// Names in the record: bytes that would end a word or a line, and '%', as %XX.
std::string encoded(const std::string &name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (c <= ' ' || c == '%' || c == 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool decoded(const std::string &word, std::string *name) {
    name->clear();
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            *name += word[i];
            continue;
        }
        if (i + 2 >= word.size() || !std::isxdigit(static_cast<unsigned char>(word[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(word[i + 2])))
            return false;
        *name += static_cast<char>(std::stoi(word.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return !name->empty();
}

// A file of the set as the record names it: by its name alone in the record's own folder, else
// by its folder's real path.
std::string record_name(const std::string &path, const std::string &record_folder) {
    const std::string real = canonical(path);
    return folder_part(real) == record_folder ? name_part(real) : real;
}

std::string from_record(const std::string &name, const std::string &record_folder) {
    return name.front() == '/' ? name : joined(record_folder, name);
}

struct Rename {
    std::string from, to;
};

bool write_all(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = calls.write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Puts the record `record` with `text` in place, durable with its folder; no file of it is left
// when that fails (errno set).
bool write_record(const std::string &anchor, const std::string &record, const std::string &text) {
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        temporary = output_set::beside_name(anchor, "tmp");
        fd = calls.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const bool written = write_all(fd, text) && calls.fdatasync(fd) == 0;
    int error = errno;
    const bool closed = calls.close(fd) == 0;
    if (written && !closed)
        error = errno;
    if (written && closed && calls.rename(temporary.c_str(), record.c_str()) == 0) {
        if (output_set::sync_folder(folder_part(record)))
            return true;
        error = errno;
        calls.unlink(record.c_str());
    } else if (written && closed) {
        error = errno;
    }
    calls.unlink(temporary.c_str());
    errno = error;
    return false;
}

// Reads the record at `record`: false when there is none, it is not one of ours or it is
// incomplete (`*incomplete` then set).
bool read_record(const std::string &record, std::vector<Rename> *renames, struct stat *st,
                 bool *incomplete) {
    *incomplete = false;
    const int fd = calls.open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return false;
    std::string text;
    char buffer[4096];
    bool ok = calls.fstat(fd, st) == 0 && S_ISREG(st->st_mode);
    while (ok && text.size() < kRecordMaxBytes) {
        const ssize_t n = calls.read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    calls.close(fd);
    if (!ok)
        return false;
    const std::string folder = folder_part(record);
    const std::string first = std::string(kRecordFirstLine) + "\n";
    if (text.compare(0, first.size(), first) != 0)
        return false;
    size_t at = first.size();
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line == "end")
            return at == text.size();
        const size_t space = line.find(' ', 7);
        std::string from, to;
        if (line.compare(0, 7, "rename ") != 0 || space == std::string::npos ||
            !decoded(line.substr(7, space - 7), &from) || !decoded(line.substr(space + 1), &to))
            break;
        renames->push_back({from_record(from, folder), from_record(to, folder)});
    }
    *incomplete = true;
    return false;
}

// Closes descriptors of files that the renames replaced. The last close of a replaced file gives
// its space and cached pages back, which takes the kernel a while for a large file (a tenth of a
// second for a hundred megabytes): a thread of its own closes the large ones after the commit, so
// that neither the rename that replaces such a file nor the commit waits for that. The others are
// closed here, and all of them here when no thread can be had.
void release_replaced(const std::vector<int> &descriptors) {
    constexpr blkcnt_t kLargeBlocks = (blkcnt_t{8} << 20) / 512;
    std::vector<int> large;
    for (int fd : descriptors) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_blocks >= kLargeBlocks)
            large.push_back(fd);
        else
            ::close(fd);
    }
    if (large.empty())
        return;
    try {
        std::thread([large] {
            for (int fd : large)
                ::close(fd);
        }).detach();
    } catch (const std::system_error &) {
        for (int fd : large)
            ::close(fd);
    }
}

// Carries out the renames of a record; the folders they touched synchronised. False (errno
// set) when one failed. The files they replace are kept open through them (release_replaced).
bool carry_out(const std::vector<Rename> &renames) {
    std::set<std::string> folders;
    std::vector<int> replaced;
    const auto done = [&](bool ok) {
        const int error = errno;
        release_replaced(replaced);
        errno = error;
        return ok;
    };
    for (const Rename &r : renames) {
        folders.insert(folder_part(r.to));
        struct stat st {};
        if (calls.lstat(r.from.c_str(), &st) != 0)
            continue; // renamed already
        const int old = ::open(r.to.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (old >= 0)
            replaced.push_back(old);
        if (calls.rename(r.from.c_str(), r.to.c_str()) != 0 &&
            calls.lstat(r.from.c_str(), &st) == 0)
            return done(false);
    }
    for (const std::string &folder : folders)
        if (!output_set::sync_folder(folder))
            return done(false);
    return done(true);
}

bool finish_record(const std::string &anchor) {
    const std::string record = anchor + kRecordSuffix;
    struct stat st {};
    if (calls.lstat(record.c_str(), &st) != 0)
        return true;
    std::vector<Rename> renames;
    bool incomplete = false;
    if (!read_record(record, &renames, &st, &incomplete)) {
        // A record is renamed in only when whole: one cut short by a crash of the system before
        // it reached the disk has had none of its renames done.
        if (incomplete)
            calls.unlink(record.c_str());
        return incomplete;
    }
    if (!carry_out(renames))
        return false;
    // Another reader may have finished it meanwhile, and a new write put a new one in place.
    struct stat now {};
    if (calls.lstat(record.c_str(), &now) == 0 && now.st_ino == st.st_ino &&
        now.st_dev == st.st_dev)
        calls.unlink(record.c_str());
    remove_dead_strays(anchor);
    for (const Rename &r : renames)
        remove_dead_strays(r.to);
    return true;
}

// The headers whose records may name `path`: the path itself and, for any other file, the
// ".kss" header of the same name.
std::vector<std::string> anchors_of(const std::string &path) {
    std::vector<std::string> anchors{path};
    const std::string name = name_part(path);
    const size_t n = name.size();
    if (n >= 4 && strcasecmp(name.c_str() + n - 4, ".kss") == 0)
        return anchors;
    const size_t dot = name.rfind('.');
    const std::string stem =
        dot == std::string::npos || dot == 0 ? path : path.substr(0, path.size() - (n - dot));
    anchors.push_back(stem + ".kss");
    return anchors;
}

// ---- the sets held in this process ----

struct Held {
    std::string path; // the file itself (the end of any symbolic links)
    std::string key;  // by its folder's real path
    bool existed = false;
};

struct Staged {
    std::string temporary;
    std::string destination;
};

struct Set {
    std::vector<Held> files;
    std::vector<Staged> staged;
    bool given_up = false;
};

// Never destroyed: a kill request may end the process while another thread settles a set.
struct Registry {
    std::mutex lock;
    std::map<unsigned, Set> sets;
    unsigned next = 1;
    bool exit_hook = false;
};

Registry &held_sets() {
    static auto *r = new Registry;
    return *r;
}

void discard(Set &set) {
    for (const Staged &s : set.staged)
        calls.unlink(s.temporary.c_str());
    set.staged.clear();
    // A file that a writer put in place by itself where none was before goes too.
    for (const Held &h : set.files) {
        struct stat st {};
        if (!h.existed && calls.lstat(h.path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            calls.unlink(h.path.c_str());
    }
}

// Steps 1 to 4 of the header's commit. False (errno set, the library's error recorded) when
// the set could not be committed.
bool commit(Set &set) {
    std::vector<Staged> staged;
    staged.swap(set.staged);
    if (staged.empty())
        return true;
    const auto failed = [&](const std::string &file, bool drop) {
        const int error = errno;
        if (drop)
            for (const Staged &s : staged)
                calls.unlink(s.temporary.c_str());
        kss_syserror::cannot_write_file(file.c_str());
        errno = error;
        return false;
    };
    if (staged.size() == 1) {
        // One file takes its place in one step: no record is needed.
        const Staged &s = staged.front();
        if (calls.rename(s.temporary.c_str(), s.destination.c_str()) != 0)
            return failed(s.destination, true);
        if (!output_set::sync_folder(folder_part(s.destination)))
            return failed(s.destination, false);
        return true;
    }
    const std::string anchor = set.files.front().path;
    const std::string record = anchor + kRecordSuffix;
    const std::string record_folder = folder_part(canonical(record));
    std::set<std::string> folders;
    for (const Staged &s : staged)
        folders.insert(folder_part(canonical(s.destination)));
    for (const std::string &folder : folders)
        if (folder != record_folder && !output_set::sync_folder(folder))
            return failed(anchor, true);
    std::string text = std::string(kRecordFirstLine) + "\n";
    std::vector<Rename> renames;
    for (const Staged &s : staged) {
        text += "rename " + encoded(record_name(s.temporary, record_folder)) + " " +
                encoded(record_name(s.destination, record_folder)) + "\n";
        renames.push_back({s.temporary, s.destination});
    }
    text += "end\n";
    if (!write_record(anchor, record, text))
        return failed(anchor, true);
    // Committed: what fails from here on, the next reader or writer finishes.
    if (!carry_out(renames))
        return failed(anchor, false);
    calls.unlink(record.c_str());
    return true;
}

// A program that ends without settling its sets keeps them, as if it had settled them.
void at_exit() {
    Registry &r = held_sets();
    std::lock_guard<std::mutex> guard(r.lock);
    bool done = true;
    for (auto &[id, set] : r.sets) {
        if (set.given_up)
            discard(set);
        else
            done = commit(set) && done;
    }
    r.sets.clear();
    if (!done) {
        // The program's own status would report a success.
        std::fflush(nullptr);
        std::fprintf(stderr, "%s\n", KSS_error_text());
        _exit(1);
    }
}

} // namespace

namespace output_set {

std::string beside_name(const std::string &target, const char *kind, bool pattern) {
    return joined(folder_part(target), beside_prefix(target) + kind + std::to_string(getpid()) +
                                           "-" + (pattern ? "XXXXXX" : random_name_letters()));
}

void prepare(const std::string &target) {
    for (const std::string &anchor : anchors_of(target))
        if (!finish_record(anchor))
            return; // the files it names must stay until it can be finished
    remove_dead_strays(target);
}

bool held(const std::string &destination) {
    const std::string key = canonical(destination);
    Registry &r = held_sets();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto &[id, set] : r.sets)
        for (const Held &h : set.files)
            if (h.key == key)
                return true;
    return false;
}

bool join_held_set(const std::string &destination, const std::string &temporary) {
    const std::string key = canonical(destination);
    Registry &r = held_sets();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto &[id, set] : r.sets)
        for (const Held &h : set.files) {
            if (h.key != key)
                continue;
            if (set.given_up) {
                calls.unlink(temporary.c_str());
                return true;
            }
            for (auto s = set.staged.begin(); s != set.staged.end(); ++s)
                if (s->destination == h.path) {
                    // Written again: the later file is the new one.
                    calls.unlink(s->temporary.c_str());
                    set.staged.erase(s);
                    break;
                }
            set.staged.push_back({temporary, h.path});
            return true;
        }
    return false;
}

bool sync_folder(const std::string &folder) {
    const int dir = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir < 0)
        return false;
    const int synced = calls.fsync(dir);
    const int error = errno;
    calls.close(dir);
    if (synced != 0 && error != EINVAL) {
        errno = error;
        return false;
    }
    return true;
}

} // namespace output_set

ReplacedFiles::~ReplacedFiles() = default;

void ReplacedFiles::hold(const std::vector<std::string> &paths) {
    std::vector<Held> adding;
    for (const std::string &name : paths) {
        if (name.empty())
            continue;
        Held h;
        h.path = end_of_links(name);
        if (h.path.empty())
            continue;
        output_set::prepare(h.path);
        struct stat st {};
        if (calls.lstat(h.path.c_str(), &st) != 0) {
            if (errno != ENOENT)
                continue;
        } else if (!S_ISREG(st.st_mode)) {
            continue;
        } else {
            h.existed = true;
        }
        h.key = canonical(h.path);
        adding.push_back(std::move(h));
    }
    Registry &r = held_sets();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.exit_hook) {
        r.exit_hook = true;
        std::atexit(at_exit);
    }
    auto found = id_ ? r.sets.find(id_) : r.sets.end();
    if (found == r.sets.end() || found->second.given_up) {
        id_ = r.next++;
        found = r.sets.emplace(id_, Set{}).first;
    }
    Set &set = found->second;
    for (Held &h : adding) {
        bool known = false;
        for (const Held &other : set.files)
            known = known || other.key == h.key;
        if (!known)
            set.files.push_back(std::move(h));
    }
}

bool ReplacedFiles::keep() {
    Registry &r = held_sets();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.sets.find(id_);
    id_ = 0;
    if (found == r.sets.end() || found->second.given_up)
        return true;
    const bool done = commit(found->second);
    r.sets.erase(found);
    return done;
}

void ReplacedFiles::give_up(bool final) {
    Registry &r = held_sets();
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.sets.find(id_);
    if (found == r.sets.end())
        return;
    found->second.given_up = true;
    discard(found->second);
    if (final) {
        r.sets.erase(found);
        id_ = 0;
    }
}

bool settle_replaced_files(bool failed) {
    Registry &r = held_sets();
    std::lock_guard<std::mutex> guard(r.lock);
    bool done = true;
    for (auto &[id, set] : r.sets) {
        if (set.given_up || failed)
            discard(set);
        else
            done = commit(set) && done;
    }
    r.sets.clear();
    return done;
}

void end_replaced_files() {
    // Taken for good: the process ends with the old sets in place.
    Registry &r = held_sets();
    r.lock.lock();
    for (auto &[id, set] : r.sets)
        discard(set);
    r.sets.clear();
}

bool finish_commit(const std::string &path) {
    if (path.empty())
        return true;
    bool done = true;
    for (const std::string &anchor : anchors_of(path))
        done = finish_record(anchor) && done;
    return done;
}

} // namespace kestrum
