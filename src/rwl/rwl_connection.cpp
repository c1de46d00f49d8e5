// Connections of read/write links: the named pipes of both sides, RWL_INFO, waiting for input,
// and the library's error text.
#include "rwl/rwl.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/file_io.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Opens and closes the two named pipes of a link and keeps the process's one error text. The main
// program creates its pipe, opens it for reading and publishes the name in RWL_INFO; the link
// program opens that pipe for writing, creates one of its own and announces it with a CONNECT
// event. The main side has no write descriptor until RWL_receive_event has handled that CONNECT.
// RWL_close has to come before RWL_free_connection, which frees memory alone and takes the pipe
// names with it.
std::string &error_text() {
    static std::string text;
    return text;
}

std::string format_text(const char *format, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    // Measures on a copy, because vsnprintf uses up the list it is given and the second pass needs
    // it whole.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(s.data(), s.size() + 1, format, ap);
    return s;
}

// The private directories the library makes hold "rwl" and six characters.
constexpr char kDirPrefix[] = "rwl";
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The modulus leaves out the alphabet's closing zero: sizeof is 63, so the index runs from 0 to
// 61.
std::string six_characters() {
    static std::random_device device;
    std::string s;
    for (int i = 0; i < 6; i++)
        s += kAlphabet[device() % (sizeof kAlphabet - 1)];
    return s;
}

// Removes a pipe the library made, and the private directory it made around it.
void remove_pipe(const char *name) {
    if (!name || !*name)
        return;
    unlink(name);
    std::string dir = name;
    const size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        return;
    dir.resize(slash);
    char *temp = KSM_get_private_temp_dir();
    // The directory goes too when it has the form RWL_make_pipe_name gives it. With a temp
    // directory of /tmp/u the expected start is /tmp/u/rwl, 10 characters, so /tmp/u/rwlAb12Cd
    // with 16 matches; a pipe the caller named elsewhere loses its file but keeps its directory.
    const std::string expected = std::string(temp ? temp : "") + "/" + kDirPrefix;
    std::free(temp);
    if (temp && dir.size() == expected.size() + 6 && dir.compare(0, expected.size(), expected) == 0)
        rmdir(dir.c_str());
}

} // namespace

extern "C" {

// The pointer leads into the shared string, so it holds until the next error is recorded; copy the
// text to keep it longer.
const char *RWL_error_text(void) {
    return error_text().c_str();
}

int RWL_set_error(int code, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    error_text() = format_text(format, ap);
    va_end(ap);
    return code;
}

int RWL_setup_error(int code, const char *format, ...) {
    // Formatting may change errno, so it is put back just before the system error is appended.
    const int saved = errno;
    va_list ap;
    va_start(ap, format);
    std::string text = format_text(format, ap);
    va_end(ap);
    std::string buffer = text;
    // Leaves 512 bytes of zeros behind the text for the system error; the resize after the call
    // cuts the string back to what was used.
    buffer.resize(text.size() + 512, '\0');
    errno = saved;
    append_system_error(buffer.data(), buffer.size());
    buffer.resize(std::strlen(buffer.c_str()));
    error_text() = buffer;
    std::fprintf(ksm_ReturnStdErr(), "RWL_setup_error: %s\n", buffer.c_str());
    return code;
}

int RWL_create_connection(RwlConnection **connection) {
    // The memory comes uninitialised, so every field is set here; -1 in a descriptor or the role
    // means not open.
    auto *c = static_cast<RwlConnection *>(malloc_or_die(sizeof(RwlConnection)));
    c->read_fd = -1;
    c->write_fd = -1;
    c->role = -1;
    c->link_pipe_name = nullptr;
    c->main_pipe_name = nullptr;
    c->client_data = 0;
    c->window_id = 0;
    c->backing_id = -1;
    c->view_width = -1;
    c->view_height = -1;
    *connection = c;
    return 0;
}

int RWL_free_connection(RwlConnection **connection) {
    if (connection && *connection) {
        std::free((*connection)->link_pipe_name);
        std::free((*connection)->main_pipe_name);
        std::free(*connection);
        *connection = nullptr;
    }
    return 0;
}

// Makes the directory but not the pipe, which is left to RWL_create_pipe. The caller frees the
// name; null means no temp directory, no new directory or no memory.
char *RWL_make_pipe_name(void) {
    char *temp = KSM_get_private_temp_dir();
    if (!temp)
        return nullptr;
    std::string dir = std::string(temp) + "/" + kDirPrefix + "XXXXXX";
    std::free(temp);
    // A directory of mode 0700 of the user's own: nobody else can reach the pipe made in it.
    if (!mkdtemp(dir.data()))
        return nullptr;
    const std::string name = dir + "/RWL" + six_characters();
    return strdup(name.c_str());
}

int RWL_create_pipe(const char *name, RwlConnection *connection) {
    if (!name || mkfifo(name, 0600) != 0)
        return RWL_setup_error(RWL_ERR_CREATE_PIPE, "problem creating named pipe");
    // Without O_NONBLOCK this open would wait until some process opened the pipe for writing. The
    // flag stays on, so a read returns 0 while there is no writer and fails with EAGAIN while a
    // writer is there but silent; read_all handles both.
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return RWL_setup_error(RWL_ERR_CREATE_PIPE, "problem converting handle to file descriptor");
    connection->read_fd = fd;
    return 0;
}

int RWL_open_server(RwlConnection *c, const char *name) {
    c->role = 1;
    char *pipe = name ? strdup(name) : RWL_make_pipe_name();
    if (!pipe)
        return RWL_setup_error(RWL_ERR_UNIQUE_NAME, "problem with mktemp");
    std::free(c->main_pipe_name);
    c->main_pipe_name = pipe;
    if (int rc = RWL_create_pipe(pipe, c)) {
        remove_pipe(pipe);
        std::free(c->main_pipe_name);
        c->main_pipe_name = nullptr;
        return rc;
    }
    // Published last, once the pipe exists and is open for reading.
    if (KSM_set_environment_variable("RWL_INFO", "%s", pipe) != 0)
        return RWL_setup_error(RWL_ERR_ENVIRONMENT, "putenv of RWL_INFO failed");
    return 0;
}

int RWL_open_client(RwlConnection *c, const char *name) {
    c->role = 0;
    const char *main_pipe = name ? name : getenv("RWL_INFO");
    if (!main_pipe)
        return RWL_setup_error(RWL_ERR_NO_INFO, "problem getting RWL_INFO env variable");
    char *copy = strdup(main_pipe);
    std::free(c->main_pipe_name);
    c->main_pipe_name = copy;
    const int fd = ksm_open(copy, O_WRONLY, 0);
    if (fd < 0)
        return RWL_setup_error(RWL_ERR_OPEN_PEER, "open of rwl write fifo failed: '%s'", copy);
    c->write_fd = fd;
    char *own = RWL_make_pipe_name();
    if (!own)
        return RWL_setup_error(RWL_ERR_UNIQUE_NAME, "problem with mktemp");
    std::free(c->link_pipe_name);
    c->link_pipe_name = own;
    // The pipe has to be open for reading before CONNECT goes out: the main side opens it with
    // O_WRONLY and O_NONBLOCK, which fails at once when nobody reads.
    int rc = RWL_create_pipe(own, c);
    if (rc == 0) {
        rc = RWL_send_connect(c, own);
        if (rc != 0) {
            close(c->read_fd);
            c->read_fd = -1;
        }
    }
    if (rc != 0) {
        remove_pipe(own);
        std::free(c->link_pipe_name);
        c->link_pipe_name = nullptr;
    }
    return rc;
}

int RWL_close(RwlConnection *c) {
    if (!c)
        return 0;
    if (c->read_fd >= 0)
        close(c->read_fd);
    if (c->write_fd >= 0)
        close(c->write_fd);
    c->read_fd = c->write_fd = -1;
    // A side removes the pipe it reads and leaves the other's alone. The name is nulled
    // afterwards, so a second call finds nothing to close or remove.
    char **own = c->role == 1 ? &c->main_pipe_name : &c->link_pipe_name;
    if (c->role == 0 || c->role == 1) {
        remove_pipe(*own);
        std::free(*own);
        *own = nullptr;
    }
    return 0;
}

int RWL_get_read_fd(const RwlConnection *c, int *fd) {
    if (!c || c->read_fd < 0)
        return RWL_set_error(RWL_ERR_BAD_FD, "File handle invalid");
    *fd = c->read_fd;
    return 0;
}

int RWL_get_write_fd(const RwlConnection *c, int *fd) {
    if (!c || c->write_fd < 0)
        return RWL_set_error(RWL_ERR_BAD_FD, "File handle invalid");
    *fd = c->write_fd;
    return 0;
}

int RWL_set_client_data(RwlConnection *c, intptr_t data) {
    c->client_data = data;
    return 0;
}

int RWL_get_client_data(const RwlConnection *c, intptr_t *data) {
    *data = c->client_data;
    return 0;
}

int RWL_poll(RwlConnection *c, int seconds) {
    int fd = -1;
    if (int rc = RWL_get_read_fd(c, &fd))
        return rc;
    KsmFdSet read_set{};
    read_set.fd_count = 1;
    read_set.fd_array[0] = fd;
    KsmFdSet none{};
    const KsmTimeLimit limit{seconds, 0};
    const int n = ksm_select(fd + 1, &read_set, &none, &none, &limit);
    if (n < 0)
        return RWL_setup_error(RWL_ERR_WAIT, "select failed");
    // A timeout is not a system failure, so it is recorded without the system error and under a
    // code of its own that callers can tell from RWL_ERR_WAIT.
    if (n == 0)
        return RWL_set_error(RWL_ERR_TIMEOUT, "RWL_poll timeout reached");
    for (uint32_t i = 0; i < read_set.fd_count; i++)
        if (read_set.fd_array[i] == fd)
            return 0;
    return RWL_setup_error(RWL_ERR_WAIT, "no file descriptors set");
}

} // extern "C"
