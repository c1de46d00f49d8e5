// Replacing a file through a temporary file beside it.

#include "kestrum/platform/file_replace.h"

#include "kestrum/platform/system_calls.h"
#include "output_set.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrum {
namespace {

using sys::calls;

// The contents are written at full speed and made durable once, at commit. So that the disk
// need not take the whole file then, each time another `writeback_size` bytes of the file are
// complete from its start on, a worker thread asks the kernel to begin writing them: the request
// can wait for room in the disk's queue, and only the worker waits, never the writer. Only the
// complete part goes early, so that no page is written twice and the file is laid out on the
// disk in one piece, as it is when it is all written at commit. The first request goes sooner,
// so that the disk does not wait idle while the first `writeback_size` bytes are made.
constexpr size_t flush_size = 1 << 16;
constexpr uint64_t writeback_size = uint64_t{4} << 20;
constexpr uint64_t first_writeback_size = uint64_t{1} << 20;
constexpr uint64_t page_bytes = 4096;
constexpr int max_links = 40; // as the kernel's own limit on links in a path

// The temporary files of the replacements under way in this process, so that a process ended
// by a kill request leaves none behind. Never destroyed: a thread may end the process while
// others still replace files.
struct LiveTemporaries {
    std::mutex lock;
    std::set<std::string> names;
    std::set<std::string> folders; // the private folders of WriteBeside
};

// Calls what(name) for each entry of `folder` but "." and "..".
template <typename What> void for_each_entry(const std::string &folder, What what) {
    if (DIR *d = opendir(folder.c_str())) {
        while (const dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                what(e->d_name);
        closedir(d);
    }
}

// Removes a private folder of WriteBeside with the files in it.
void remove_folder(const std::string &folder) {
    for_each_entry(folder, [&](const char *name) { calls.unlink((folder + "/" + name).c_str()); });
    ::rmdir(folder.c_str());
}

std::string file_part(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

LiveTemporaries &live() {
    static auto *temporaries = new LiveTemporaries;
    return *temporaries;
}

class Writeback;
Writeback &writeback();

// The one worker that starts the write-back of the replacements' files. Each request holds a
// descriptor of its own for the file, so that the replacement may close its own at any time; a
// replacement has at most one request waiting, which a later one widens. Never destroyed, like
// the temporaries.
class Writeback {
  public:
    // Asks for the pages of `fd` from `begin` to `end` to go to the disk, for `owner`.
    void start(const void *owner, int fd, uint64_t begin, uint64_t end) {
        std::lock_guard<std::mutex> guard(lock_);
        if (ended_.load())
            return;
        for (Request &r : waiting_)
            if (r.owner == owner) {
                r.begin = std::min(r.begin, begin);
                r.end = std::max(r.end, end);
                return;
            }
        if (!running_) {
            try {
                std::thread([this] { work(); }).detach();
            } catch (const std::system_error &) {
                return; // no head start: the commit writes everything
            }
            running_ = true;
            // A child made by fork has no worker: its first request starts its own.
            static const int forks =
                pthread_atfork([] { writeback().lock_.lock(); }, [] { writeback().lock_.unlock(); },
                               [] {
                                   Writeback &w = writeback();
                                   for (const Request &r : w.waiting_)
                                       ::close(r.fd);
                                   w.waiting_.clear();
                                   w.running_ = false;
                                   w.lock_.unlock();
                               });
            (void)forks;
        }
        const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return;
        waiting_.push_back({owner, own, begin, end});
        wake_.notify_one();
    }
    // Drops the request `owner` has waiting, if any; one under way finishes on its own.
    void forget(const void *owner) {
        int own = -1;
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (size_t i = 0; i < waiting_.size(); ++i)
                if (waiting_[i].owner == owner) {
                    own = waiting_[i].fd;
                    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
        }
        if (own >= 0)
            ::close(own);
    }
    // No request is made from now on (the process is about to end). Safe in a signal handler
    // that interrupted start() or forget(): it takes no lock.
    void stop() { ended_.store(true); }

  private:
    struct Request {
        const void *owner;
        int fd;
        uint64_t begin, end;
    };

    void work() {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return !waiting_.empty(); });
            const Request r = waiting_.front();
            waiting_.erase(waiting_.begin());
            guard.unlock();
            // Only a request to begin writing: it waits for no page to reach the disk, and a
            // failure costs only the head start (the commit's synchronisation reports errors).
            if (!ended_.load())
                (void)calls.start_writeback(r.fd, static_cast<off_t>(r.begin),
                                            static_cast<off_t>(r.end - r.begin),
                                            SYNC_FILE_RANGE_WRITE);
            ::close(r.fd);
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Request> waiting_;
    bool running_ = false;
    std::atomic<bool> ended_{false};
};

Writeback &writeback() {
    static auto *worker = new Writeback;
    return *worker;
}

// The permissions a new file gets: 0666 less the process's umask. The umask is read from
// /proc, which leaves it untouched for other threads; setting and restoring it is the fallback.
mode_t new_file_mode() {
    if (FILE *f = fopen("/proc/self/status", "re")) {
        char line[128];
        while (fgets(line, sizeof line, f)) {
            if (strncmp(line, "Umask:", 6) == 0) {
                fclose(f);
                return 0666 & ~static_cast<mode_t>(strtoul(line + 6, nullptr, 8));
            }
        }
        fclose(f);
    }
    mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

std::string directory_of(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

// The end of the chain of symbolic links that starts at `path` (path itself when it is no link
// or does not exist). False with errno set when a link cannot be read or the chain is too long.
bool follow(std::string &path) {
    for (int hops = 0; hops <= max_links; ++hops) {
        struct stat st;
        if (calls.lstat(path.c_str(), &st) != 0)
            return errno == ENOENT; // a new file, or a link that leads to one
        if (!S_ISLNK(st.st_mode))
            return true;
        char buffer[4096];
        ssize_t n = calls.readlink(path.c_str(), buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (static_cast<size_t>(n) >= sizeof buffer) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string next(buffer, static_cast<size_t>(n));
        path = next.front() == '/' ? next : directory_of(path) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

} // namespace

FileReplacement::~FileReplacement() {
    abandon();
}

bool FileReplacement::fail(ReplaceStep step, int error) {
    abandon();
    step_ = step;
    error_ = error;
    errno = error;
    return false;
}

void FileReplacement::abandon() {
    if (fd_ >= 0) {
        writeback().forget(this);
        calls.close(fd_);
    }
    fd_ = -1;
    if (!temporary_.empty()) {
        std::lock_guard<std::mutex> guard(live().lock);
        calls.unlink(temporary_.c_str());
        live().names.erase(temporary_);
    }
    temporary_.clear();
    pending_.clear();
    appended_ = complete_ = started_ = 0;
    pieces_.clear();
}

void FileReplacement::written(uint64_t offset, size_t size) {
    const uint64_t end = offset + size;
    if (offset > complete_) {
        // A piece beyond the complete part: kept, joined to its neighbours, until the gap
        // before it is filled.
        auto next = pieces_.upper_bound(offset);
        if (next != pieces_.begin() && std::prev(next)->second >= offset) {
            auto before = std::prev(next);
            before->second = std::max(before->second, end);
            next = before;
        } else {
            next = pieces_.emplace_hint(next, offset, end);
        }
        for (auto after = std::next(next); after != pieces_.end() && after->first <= next->second;
             after = pieces_.erase(after))
            next->second = std::max(next->second, after->second);
        return;
    }
    complete_ = std::max(complete_, end);
    for (auto piece = pieces_.begin(); piece != pieces_.end() && piece->first <= complete_;
         piece = pieces_.erase(piece))
        complete_ = std::max(complete_, piece->second);
    // Whole pages only: the last one may still be filled.
    const uint64_t pages = complete_ / page_bytes * page_bytes;
    if (pages - started_ < (started_ == 0 ? first_writeback_size : writeback_size))
        return;
    writeback().start(this, fd_, started_, pages);
    started_ = pages;
}

bool FileReplacement::begin(const char *target, const ReplaceOptions &options) {
    abandon();
    step_ = ReplaceStep::none;
    error_ = 0;
    if (!target || !*target)
        return fail(ReplaceStep::target, ENOENT);
    destination_ = target;
    if (options.follow_links && !follow(destination_))
        return fail(ReplaceStep::target, errno);
    directory_ = directory_of(destination_);

    struct stat st;
    const bool exists = calls.lstat(destination_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fail(ReplaceStep::target, EISDIR);
    const bool regular = exists && S_ISREG(st.st_mode);
    if (exists && !regular && !S_ISLNK(st.st_mode))
        return fail(ReplaceStep::target, EINVAL);
    if (regular && options.refuse_read_only &&
        ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         calls.access(destination_.c_str(), W_OK) != 0))
        return fail(ReplaceStep::target, EACCES);
    if (calls.access(directory_.c_str(), W_OK | X_OK) != 0)
        return fail(ReplaceStep::directory, errno);

    mode_ = options.mode >= 0 ? static_cast<mode_t>(options.mode)
            : regular         ? st.st_mode & 07777
                              : new_file_mode();
    keep_owner_ = regular && (st.st_uid != geteuid() || st.st_gid != getegid());
    owner_ = regular ? st.st_uid : 0;
    group_ = regular ? st.st_gid : 0;

    // A record left by a writer killed in the middle of a commit is finished first, and what
    // dead writers left beside the file goes.
    output_set::prepare(destination_);
    // The name only has to be new; it is created exclusively and private to this process
    // until it is complete.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = output_set::beside_name(destination_, "tmp");
        int error = 0;
        {
            std::lock_guard<std::mutex> guard(live().lock);
            fd_ = calls.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ < 0)
                error = errno;
            else
                live().names.insert(temporary_ = name);
        }
        if (fd_ >= 0)
            return true;
        if (error != EEXIST)
            return fail(ReplaceStep::create, error);
    }
    return fail(ReplaceStep::create, EEXIST);
}

bool FileReplacement::append(const char *data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = calls.write(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(ReplaceStep::write, n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    written(appended_, size);
    appended_ += size;
    return true;
}

bool FileReplacement::flush() {
    if (!append(pending_.data(), pending_.size()))
        return false;
    pending_.clear();
    return true;
}

bool FileReplacement::write(const void *data, size_t size) {
    if (fd_ < 0)
        return false;
    // Small pieces are gathered; one that fills the gathering on its own goes to the file as it
    // is, after what was gathered before it, without being copied.
    if (size < flush_size) {
        pending_.append(static_cast<const char *>(data), size);
        return pending_.size() < flush_size || flush();
    }
    return flush() && append(static_cast<const char *>(data), size);
}

bool FileReplacement::write_at(const void *data, size_t size, uint64_t offset) {
    if (fd_ < 0 || !flush())
        return false;
    const auto *p = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = calls.pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(ReplaceStep::write, n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    written(offset, size);
    return true;
}

bool FileReplacement::copy_from(int fd) {
    char buffer[65536];
    for (;;) {
        ssize_t n = calls.read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = errno;
            return false;
        }
        if (n == 0)
            return true;
        if (!write(buffer, static_cast<size_t>(n)))
            return false;
    }
}

bool FileReplacement::commit() {
    if (fd_ < 0)
        return false;
    if (!flush())
        return false;
    mode_t mode = mode_;
    if (keep_owner_ && calls.fchown(fd_, owner_, group_) != 0 &&
        calls.fchown(fd_, static_cast<uid_t>(-1), group_) != 0) {
        // The file's group cannot be kept: what it granted its group and others must not pass
        // to ours.
        mode &= 07700;
    }
    // Widened only now that the contents are complete: until then only this process may read.
    if (calls.fchmod(fd_, mode) != 0)
        return fail(ReplaceStep::mode, errno);
    // The contents and the size that reads them, once for the whole file; the permissions and
    // the new name are committed to the disk by the directory's synchronisation below.
    if (calls.fdatasync(fd_) != 0)
        return fail(ReplaceStep::sync, errno);
    writeback().forget(this);
    const int fd = fd_;
    fd_ = -1;
    if (calls.close(fd) != 0)
        return fail(ReplaceStep::sync, errno);
    int rename_error = 0;
    {
        std::lock_guard<std::mutex> guard(live().lock);
        // A file of a held set stays beside until the whole set takes its place.
        if (output_set::join_held_set(destination_, temporary_)) {
            live().names.erase(temporary_);
            temporary_.clear();
            return true;
        }
        if (calls.rename(temporary_.c_str(), destination_.c_str()) != 0) {
            rename_error = errno;
        } else {
            live().names.erase(temporary_);
            temporary_.clear();
        }
    }
    if (rename_error != 0)
        return fail(ReplaceStep::rename, rename_error);

    // The rename itself is on the disk only once the directory is.
    if (!output_set::sync_folder(directory_))
        return fail(ReplaceStep::directory_sync, errno);
    return true;
}

void end_replacements() {
    writeback().stop();
    // Taken for good: no replacement begins, takes its file's place or is given up any more.
    live().lock.lock();
    for (const std::string &name : live().names)
        calls.unlink(name.c_str());
    live().names.clear();
    for (const std::string &folder : live().folders)
        remove_folder(folder);
    live().folders.clear();
}

bool WriteBeside::begin(const std::string &target) {
    remove();
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos
                                ? std::string(".")
                                : (slash == 0 ? "/" : target.substr(0, slash));
    output_set::prepare(target);
    std::string folder = output_set::beside_name(target, "dir", true);
    std::lock_guard<std::mutex> guard(live().lock);
    if (mkdtemp(folder.data()) == nullptr)
        return false;
    live().folders.insert(folder);
    folder_ = folder;
    directory_ = dir;
    path_ = folder + "/" + file_part(target);
    return true;
}

std::string WriteBeside::inside(const std::string &name) const {
    return folder_ + "/" + file_part(name);
}

std::vector<std::string> WriteBeside::files() const {
    std::vector<std::string> names;
    if (!folder_.empty())
        for_each_entry(folder_,
                       [&](const char *name) { names.push_back(directory_ + "/" + name); });
    return names;
}

bool WriteBeside::place(const std::string &real) const {
    if (folder_.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string from = inside(real);
    // Durable before it takes its place, as every replaced file.
    struct stat st;
    if (calls.lstat(from.c_str(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode)) {
        const int fd = calls.open(from.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool synced = calls.fdatasync(fd) == 0;
        const int error = errno;
        if (calls.close(fd) != 0 || !synced) {
            if (!synced)
                errno = error;
            return false;
        }
    }
    if (output_set::held(real)) {
        // Beside the file until the whole set takes its place: the private folder may go first.
        const std::string beside = output_set::beside_name(real, "tmp");
        if (calls.rename(from.c_str(), beside.c_str()) != 0)
            return false;
        if (output_set::join_held_set(real, beside))
            return true;
        if (calls.rename(beside.c_str(), real.c_str()) != 0) {
            const int error = errno;
            calls.unlink(beside.c_str());
            errno = error;
            return false;
        }
    } else if (calls.rename(from.c_str(), real.c_str()) != 0) {
        return false;
    }
    return output_set::sync_folder(directory_);
}

void WriteBeside::remove() {
    if (folder_.empty())
        return;
    std::lock_guard<std::mutex> guard(live().lock);
    remove_folder(folder_);
    live().folders.erase(folder_);
    folder_.clear();
    path_.clear();
}

namespace {

ssize_t stream_write(void *cookie, const char *data, size_t size) {
    auto *r = static_cast<FileReplacement *>(cookie);
    if (!r->write(data, size)) {
        errno = r->error() ? r->error() : EIO;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

int stream_close(void *cookie) {
    auto *r = static_cast<FileReplacement *>(cookie);
    const bool done = r->commit();
    const int error = r->error() ? r->error() : EIO;
    delete r;
    if (done)
        return 0;
    errno = error;
    return -1;
}

} // namespace

FILE *open_replacing_stream(const char *target, ReplaceStep *step, const ReplaceOptions &options) {
    auto *r = new FileReplacement;
    if (!r->begin(target, options)) {
        if (step)
            *step = r->step();
        const int error = r->error();
        delete r;
        errno = error;
        return nullptr;
    }
    FILE *f = fopencookie(r, "w", {nullptr, stream_write, nullptr, stream_close});
    if (!f) {
        if (step)
            *step = ReplaceStep::create;
        const int error = errno;
        delete r;
        errno = error;
        return nullptr;
    }
    if (step)
        *step = ReplaceStep::none;
    return f;
}

ReplaceStep replace_file(const char *target, const std::string &contents, int *error,
                         const ReplaceOptions &options) {
    FileReplacement r;
    bool done = r.begin(target, options) && r.write(contents) && r.commit();
    if (error)
        *error = done ? 0 : r.error();
    return done ? ReplaceStep::none : r.step();
}

} // namespace kestrum
