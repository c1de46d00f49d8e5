// he_writetofile: copies its standard input into the file named by its one argument; 0 when
// every byte is in the file, else 1 with the system's reason (and no partial file left).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a plain file is taken away again: a device, a pipe or a link written through stays.
void remove_output(const char *name) {
    struct stat st;
    if (lstat(name, &st) == 0 && S_ISREG(st.st_mode))
        unlink(name);
}

int fail(const char *program, const char *name, int fd) {
    const int e = errno;
    std::fprintf(stderr, "%s: %s: %s\n", program, name, std::strerror(e));
    if (fd >= 0) {
        close(fd);
        remove_output(name);
    }
    return 1;
}

bool write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const char *program = argc > 0 ? argv[0] : "he_writetofile";
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s file\n", program);
        return 1;
    }
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(program, argv[1], -1);
    static char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !write_all(fd, buffer, size_t(n))))
            return fail(program, argv[1], fd);
        if (n == 0)
            break;
    }
    if (close(fd) != 0) {
        const int e = errno;
        remove_output(argv[1]);
        errno = e;
        return fail(program, argv[1], -1);
    }
    return 0;
}
