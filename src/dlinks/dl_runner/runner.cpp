/*
 * Reads command words, queues a link for each LINK_ARGS and draws the queue through one
 * Ghostscript process when LINK_GO or LINK_GO_BS arrives. batch fills gs_ from the command line
 * and the last queued link; draw starts the interpreter for the first link and feeds it
 * PostScript; batch then ends the page, closes the input and waits for the exit. Meanwhile
 * drain_gs keeps the interpreter's output pipes from filling. A Failure ends up in run, which
 * stops the children and removes the temporary directory; the kill handler and the parent watcher
 * reach the same cleanup through g_runner.
 */
#include "runner.h"

#include "dlinks/child_report.h"
#include "dlinks/dlink_common.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/process.h"
#include "kestrum/postscript/gs_control.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/vector_ps.h"
#include "kestrum/util/strings.h"
#include "ksm3d_pe/ksm3d_pe.h"
#include "link_description.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace dlinks::runner {
namespace {

// The kill handler and the watcher thread can call terminate while the main thread is drawing,
// which is why gs_running_ and link_pid_ are atomic. tmpdir_ is set before either of them can run.
class Runner {
  public:
    int run(int argc, char **argv, FILE *in, FILE *out);
    void terminate();

  private:
    void batch(long backing_id);
    void draw(LinkDescription &link);
    void gs_send(std::string_view text);
    void drain_gs(bool until_end);
    void remove_tmpdir();
    void stop_children();

    std::string output_name_;
    long window_id_ = 0, backing_id_ = 0;
    int area_[4] = {0, 0, 0, 0};
    std::deque<LinkDescription> queue_;
    KsmGsInfo gs_{};
    std::atomic<bool> gs_running_{false};
    // Process id of the link program now running, or -1 when there is none to stop.
    std::atomic<ksm_pid> link_pid_{-1};
    // The beginning of what the current interpreter wrote to its error stream, kept for the report
    // if it exits with a nonzero status.
    std::string gs_saved_;
    std::string tmpdir_;
    std::vector<char> buffer_;
    FILE *out_ = stdout;
};

// Null except while run is at work; on_kill then exits without any cleanup.
Runner *g_runner = nullptr;

// Serves as the signal handler and is also called directly by watch_parent. _exit skips static
// destructors and stdio flushing, so the main thread's objects are not torn down under it.
void on_kill(int) {
    if (g_runner != nullptr)
        g_runner->terminate();
    _exit(0);
}

// Waits for the engine's process to end, then 5000 ms more, then ends this one.
void watch_parent(pid_t parent) {
    // A pidfd becomes readable when its process ends, so poll can sleep without a timeout. If the
    // call fails, the fallback probes once a second with signal 0; EPERM still means that the
    // process exists, and a process already gone ends the loop at once.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, parent, 0));
    if (fd >= 0) {
        pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        close(fd);
    } else {
        while (kill(parent, 0) == 0 || errno == EPERM)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    on_kill(0);
}

// Runs after each batch as well as on failure and termination. LINKMGR_DONT_UNLINK keeps the
// directory by being set at all, whatever its value.
void Runner::remove_tmpdir() {
    if (getenv("LINKMGR_DONT_UNLINK") == nullptr && !tmpdir_.empty())
        ksm_rmrfdir(tmpdir_.c_str());
}

void Runner::stop_children() {
    // The exchange hands the pid to one caller only: if the watcher and the main thread both get
    // here, the second sees -1 and does not signal the process again. gs_running_ is claimed in
    // the same way below.
    const ksm_pid link = link_pid_.exchange(-1);
    if (link > 0) {
        ksm_kill(link, 15);
        int status = 0;
        KSM_waitpid(link, &status, 10);
    }
    if (gs_running_.exchange(false))
        ksmgs_kill_gs(&gs_, 1);
}

void Runner::terminate() {
    stop_children();
    remove_tmpdir();
}

// Reads what the interpreter writes, so that it never waits on a full pipe; with the flag, up
// to the end of both its streams.
void Runner::drain_gs(bool until_end) {
    char piece[4096];
    for (;;) {
        // poll ignores entries with a negative descriptor, so a stream that is already closed
        // drops out while the other is still read.
        pollfd p[2] = {{gs_.out_fd, POLLIN, 0}, {gs_.err_fd, POLLIN, 0}};
        if (p[0].fd < 0 && p[1].fd < 0)
            return;
        // A timeout of 0 takes just what is waiting and returns; -1 blocks until both streams have
        // been closed.
        const int n = poll(p, 2, until_end ? -1 : 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            int &fd = i == 0 ? gs_.out_fd : gs_.err_fd;
            const ssize_t r = read(fd, piece, sizeof piece);
            if (r > 0) {
                // The size is tested before the append, so the text can reach 4095 + 4096 = 8191
                // bytes. Later output is still read, to keep the pipe empty, but dropped.
                if (i == 1 && gs_saved_.size() < 4096)
                    gs_saved_.append(piece, static_cast<size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                // End of stream and real read errors both end here. The reference makes the close
                // act on the descriptor in gs_ itself, so the next round no longer polls it.
                close_fd(&fd);
            }
        }
    }
}

void Runner::gs_send(std::string_view text) {
    while (!text.empty()) {
        // Waiting for the input alone could deadlock: an interpreter blocked on its own full
        // output pipe stops reading. Its two output streams are therefore watched and emptied
        // while waiting for room.
        pollfd p[3] = {{gs_.in_fd, POLLOUT, 0}, {gs_.out_fd, POLLIN, 0}, {gs_.err_fd, POLLIN, 0}};
        if (poll(p, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail(std::string("ghostscript write error: ") + std::strerror(errno) + "\n");
        }
        if ((p[1].revents | p[2].revents) != 0)
            drain_gs(false);
        if (p[0].revents == 0)
            continue;
        // On Linux a pipe reported as writable has room for PIPE_BUF bytes, so a piece of that
        // size does not block. With a PIPE_BUF of 4096, a text of 10000 bytes goes out as 4096,
        // 4096 and 1808, with a poll before each.
        const size_t piece = std::min<size_t>(text.size(), PIPE_BUF);
        if (ksmgs_write(gs_.in_fd, text.data(), piece) != 0)
            fail(std::string("ghostscript write error: ") + KSS_error_text() + "\n");
        text.remove_prefix(piece);
    }
}

// A file that cannot be opened gives an empty string, just as an empty file does. Reads
// interrupted by a signal are repeated.
std::string read_file(const std::string &path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char piece[16384];
    ssize_t n;
    while ((n = read(fd, piece, sizeof piece)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(piece, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Draws one link in one of three ways: replaying an existing cache file, calling ksvec_to_ps in
// this process for an internal link, or running a program and copying its output. The last two
// write the cache file as they go. The interpreter is started only if none is running, so the
// links of a batch share one and are drawn over each other in queue order.
void Runner::draw(LinkDescription &link) {
    if (!gs_running_.load()) {
        gs_saved_.clear();
        if (ksmgs_startup_gs(&gs_, 1) != 0)
            fail(std::string(KSS_error_text()) + "\n");
        gs_running_ = true;
        if (ksmgs_send_gs_preview(gs_.in_fd, &gs_) != 0)
            fail(std::string("ghostscript write error: ") + KSS_error_text() + "\n");
    }
    drain_gs(false);
    if (ksmgs_send_link_start(
            gs_.in_fd, link.single_colour ? 0 : 1, static_cast<unsigned char>(link.red),
            static_cast<unsigned char>(link.green), static_cast<unsigned char>(link.blue)) != 0)
        fail(std::string("ghostscript write error: ") + KSS_error_text() + "\n");
    // A cached layer is replayed through the interpreter's input.
    if (!link.cache.empty() && access(link.cache.c_str(), F_OK) == 0) {
        gs_send(read_file(link.cache));
        gs_send("\n");
        return;
    }
    if (link.cache.empty())
        fail("Problem with postscript cache file\nNULL filename specified");
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, mode 0600 keeps a new file
    // to its owner, and O_CLOEXEC keeps the descriptor out of the programs started below.
    int cache = open(link.cache.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (cache < 0)
        fail("Problem with postscript cache file\n" + link.cache + " (Is $KSMTMP writeable?)");
    // The file is removed as well as closed because its mere existence makes draw replay it: a
    // partial layer left behind would be taken for a complete one next time.
    auto drop_cache = [&] {
        close_fd(&cache);
        unlink(link.cache.c_str());
    };
    // Six hexadecimal digits, red first: 255, 128, 0 gives 16711680 + 32768 = 16744448, written as
    // ff8000.
    char colour[64];
    std::snprintf(colour, sizeof colour, "KSM_OVERLAY_COLOR=%06lx",
                  static_cast<unsigned long>(link.red) * 65536UL +
                      static_cast<unsigned long>(link.green) * 256UL +
                      static_cast<unsigned long>(link.blue));
    // The link's command line: program, "POSTSCRIPT", the thirteen fields as words 2 to 14 and the
    // parameter string as word 15.
    std::vector<std::string> words = {strip_quotes(link.program), "POSTSCRIPT"};
    for (const std::string &f : link.fields)
        words.push_back(f);
    words.push_back(link.parameters);
    // The offset 18 used below is the length of "KSM_OVERLAY_COLOR=", so setenv receives the
    // digits alone.
    if (link.internal) {
        // Only this thread reads the environment: the parent watcher never does.
        setenv("KSM_OVERLAY_COLOR", colour + 18, 1);
        // The record is built from the fields themselves: the parameter string stays as it is
        // (two quoted names), where a link's command line would lose the quotes.
        LinkInitData data{};
        CoordSpace &cs = data.coordspace;
        cs.datum = strsave(link.fields[0].c_str());
        cs.projection = strsave(link.fields[1].c_str());
        cs.coordinate_type = same_word(link.fields[2], "EN")   ? CoordSys_EN
                             : same_word(link.fields[2], "LL") ? CoordSys_LL
                                                               : CoordSys_RAW;
        cs.units = strsave(link.fields[3].c_str());
        // Fields 4 to 8, 11 and 12 are read as real numbers, 9 and 10 as integers. Text that is no
        // number gives 0 and raises no error.
        auto real = [&](int i) { return std::strtod(link.fields[i].c_str(), nullptr); };
        cs.rotation = real(4);
        // The conversion factor is looked up for EN coordinates only; LL and RAW use 1.
        cs.unit_factor = cs.coordinate_type == CoordSys_EN
                             ? get_meter_factor_from_datum_proj(cs.datum, cs.projection, cs.units)
                             : 1.0;
        data.TopLeftCorner = {real(5), real(6), 0};
        data.BottomRightCorner = {real(7), real(8), 0};
        data.WidthI = std::atoi(link.fields[9].c_str());
        data.HeightI = std::atoi(link.fields[10].c_str());
        data.DotsPerInchAcross = real(11);
        data.DotsPerInchDown = real(12);
        data.params = strsave(link.parameters.c_str());
        // One call gets both descriptors, the interpreter's input and the cache file.
        int fds[2] = {gs_.in_fd, cache};
        drain_gs(false);
        // An empty parent, or one made of spaces only, is passed on as a null pointer.
        const bool blank = link.parent.find_first_not_of(' ') == std::string::npos;
        const int rc = ksvec_to_ps(blank ? nullptr : link.parent.c_str(), nullptr, &data, fds, 2);
        free_link_initdata(&data);
        if (rc != 0) {
            drop_cache();
            fail(std::string(KSS_error_text()) + "\n");
        }
        close_fd(&cache);
        return;
    }
    char message[1024] = "";
    char *path = nullptr;
    if (KSM_find_installed_program(words[0].c_str(), &path, message, sizeof message) != 0) {
        drop_cache();
        fail(std::string(message) + "\n");
    }
    // Error reports use the program's name as the description gave it, so it is saved before
    // words[0] becomes the path that was found.
    const std::string label = words[0];
    words[0] = path;
    safe_free(path);
    std::vector<char *> argv = argument_vector(words);
    std::vector<std::string> env;
    // An inherited KSM_OVERLAY_COLOR is left out, since an internal link drawn earlier may have
    // set one here and a child given the name twice might pick the old colour.
    for (char **e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp(*e, "KSM_OVERLAY_COLOR=", 18) != 0)
            env.emplace_back(*e);
    env.emplace_back(colour);
    // The pointers are taken once env is complete; a vector that still grows would move its
    // strings and leave them dangling.
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int in = -1, out = -1, err = -1;
    ksm_pid pid = -1;
    if (ksm_forkexecvpe(&pid, &in, &out, &err, message, sizeof message, argv.data(), envp.data()) !=
        0) {
        drop_cache();
        fail(std::string(message) + "\n");
    }
    link_pid_ = pid;
    // With its input closed, a link program that reads standard input gets end of file instead of
    // waiting.
    close_fd(&in);
    if (buffer_.empty())
        buffer_.resize(16384);
    size_t written = 0;
    for (;;) {
        pollfd p[3] = {{out, POLLIN, 0}, {gs_.out_fd, POLLIN, 0}, {gs_.err_fd, POLLIN, 0}};
        if (poll(p, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if ((p[1].revents | p[2].revents) != 0)
            drain_gs(false);
        if (p[0].revents == 0)
            continue;
        const ssize_t n = read(out, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const std::string_view piece(buffer_.data(), static_cast<size_t>(n));
        // A failed cache write costs only the cache: the file is dropped, the descriptor no longer
        // passes this test, and the layer is still drawn.
        if (cache >= 0 && !write_all(cache, piece)) {
            std::fprintf(stderr, "failed writing to cache file\n");
            drop_cache();
        }
        gs_send(piece);
        written += piece.size();
    }
    close_fd(&out);
    // No output leaves no cache file, so the program runs again next time instead of an empty
    // layer being replayed.
    if (written == 0 && cache >= 0)
        drop_cache();
    // If the wait brings no result, link_pid_ keeps the pid so that stop_children can still end
    // the program. After a successful wait it is cleared, because the system may give that number
    // to another process.
    int status = KSM_STILL_ACTIVE;
    if (KSM_waitpid(pid, &status, 60) <= 0)
        status = KSM_STILL_ACTIVE;
    else
        link_pid_ = -1;
    if (status != 0) {
        const std::string report = child_report(&err, status, label.c_str());
        close_fd(&err);
        close_fd(&cache);
        fail(report);
    }
    close_fd(&err);
    close_fd(&cache);
    // The newline keeps the layer's last token apart from whatever is sent next.
    gs_send("\n");
}

void Runner::batch(long backing_id) {
    safe_free(gs_.display_name);
    gs_.display_name = strsave(output_name_.c_str());
    if (gs_.display_name == nullptr)
        fail(std::string(KSS_error_text()) + " KsmGsInfo\n");
    gs_.window_id = window_id_;
    gs_.backing_id = backing_id;
    gs_.extra_value = 200;
    gs_.area_x0 = area_[0];
    gs_.area_y0 = area_[1];
    gs_.area_x1 = area_[2];
    gs_.area_y1 = area_[3];
    // Size and resolution are taken from the last link in the queue; with an empty queue the
    // earlier values remain.
    if (!queue_.empty()) {
        const LinkDescription &last = queue_.back();
        gs_.width = std::atoi(last.fields[9].c_str());
        gs_.height = std::atoi(last.fields[10].c_str());
        gs_.dpi_x = std::strtod(last.fields[11].c_str(), nullptr);
        gs_.dpi_y = std::strtod(last.fields[12].c_str(), nullptr);
    }
    bool drawn = false;
    while (!queue_.empty()) {
        LinkDescription link = std::move(queue_.front());
        queue_.pop_front();
        draw(link);
        drawn = true;
    }
    // An empty batch has started no interpreter, so there is nothing to finish and LINK_END
    // follows directly.
    if (drawn) {
        drain_gs(false);
        if (ksmgs_send_gs_flushpage(gs_.in_fd) != 0 || ksmgs_send_gs_postview(gs_.in_fd, 1) != 0)
            fail(std::string("DL_RUNNER:postview failed\n") + std::strerror(errno) + "\n");
        // The order matters: closing the input gives the interpreter its end of file, and both
        // streams are read to their end before the wait, because a process stuck on a full pipe
        // would never exit.
        close_fd(&gs_.in_fd);
        drain_gs(true);
        int status = 0;
        if (KSM_waitpid(gs_.pid, &status, -1) <= 0)
            fail("waitpid() failed waiting for gs to exit: dl_runner\n");
        // Cleared once the process has been waited for, so stop_children no longer signals its pid
        // and the next batch starts a new interpreter.
        gs_running_ = false;
        gs_.pid = -1;
        if (status != 0)
            fail(saved_report(gs_saved_, status, "gs"));
        close_fd(&gs_.out_fd);
        close_fd(&gs_.err_fd);
    }
    // Reached only when no step of the batch has failed. The flush sends the answer now instead of
    // leaving it in the stdio buffer.
    std::fputs("LINK_END\n", out_);
    std::fflush(out_);
    remove_tmpdir();
}

int Runner::run(int argc, char **argv, FILE *in, FILE *out) {
    out_ = out;
    // Zero would be a valid descriptor, standard input, so the unused ones are marked with -1.
    gs_.pid = -1;
    gs_.in_fd = gs_.out_fd = gs_.err_fd = -1;
    if (argc - 1 < 11) { // entries after the program name
        std::fputs("ksm_dlink: Incorrect parameters\n", stderr);
        return 1;
    }
    output_name_ = argv[1];
    window_id_ = std::strtol(argv[2], nullptr, 10);
    backing_id_ = std::strtol(argv[3], nullptr, 10);
    for (int i = 0; i < 4; ++i)
        area_[i] = std::atoi(argv[4 + i]);
    // Everything the children are told through the process's environment is set before any
    // other thread exists.
    setenv("KSM_GSX", "TRUE", 1);
    if (char *dir = KSS_linkmgr_tmpdir(static_cast<int>(getpid()))) {
        tmpdir_ = dir;
        safe_free(dir);
    }
    // Set before the handler is installed, so that a signal arriving right afterwards finds the
    // object.
    g_runner = this;
    win32_sigkill(on_kill);
    // With SIGPIPE ignored, writing to an interpreter that has died returns an error, which
    // becomes a message and a cleanup, instead of ending this process silently.
    signal(SIGPIPE, SIG_IGN);
    ksm3d_init_pe();
    // True exactly when argv[13] exists. Text without a number gives 0, which is refused below, as
    // kill takes 0 and negative values for process groups.
    if (argc - 1 > 12) {
        const pid_t parent = static_cast<pid_t>(std::strtol(argv[13], nullptr, 10));
        if (parent > 0)
            std::thread(watch_parent, parent).detach();
    }
    char word[256];
    try {
        while (std::fscanf(in, "%255s", word) == 1) {
            if (same_word(word, "LINK_ARGS")) {
                // The rest of the LINK_ARGS line is skipped; the description is the whole of the
                // following line.
                int c;
                while ((c = std::fgetc(in)) != EOF && c != '\n') {
                }
                std::string line;
                // Characters beyond kMaxDescription are read but not stored, so the next command
                // word is still looked for at the start of a new line.
                while ((c = std::fgetc(in)) != EOF && c != '\n')
                    if (line.size() < kMaxDescription)
                        line += static_cast<char>(c);
                LinkDescription link;
                if (!parse_description(line, &link))
                    fail("dl_runner: Error - malloc() failed for link args\n");
                queue_.push_back(std::move(link));
            } else if (same_word(word, "LINK_GO_BS")) {
                batch(backing_id_);
            } else if (same_word(word, "LINK_GO")) {
                batch(0);
            }
        }
    } catch (const Failure &f) {
        // The message goes out before the cleanup, which may take a while waiting for children.
        std::fputs(f.message.c_str(), stderr);
        std::fflush(stderr);
        stop_children();
        remove_tmpdir();
        g_runner = nullptr;
        return 1;
    }
    g_runner = nullptr;
    // End of input is the normal way out; links still queued without a LINK_GO are not drawn.
    return 0;
}

} // namespace

int run(int argc, char **argv, FILE *in, FILE *out) {
    // Static storage keeps the object alive after this call, independent of the detached watcher
    // thread.
    static Runner runner;
    return runner.run(argc, argv, in, out);
}

} // namespace dlinks::runner
