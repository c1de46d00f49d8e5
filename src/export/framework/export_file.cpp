// The output file of an exporter, written through the library's system-call table.

#include "export_file.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/records/dshdr.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrum::exp {
namespace {

struct Sink {
    int fd;
    bool owned;
};

ssize_t sink_write(void *cookie, const char *data, size_t size) {
    const Sink *sink = static_cast<Sink *>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t n = kestrum::sys::calls.write(sink->fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            // stdio takes a short count as a failed write and keeps the stream's error.
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

int sink_close(void *cookie) {
    Sink *sink = static_cast<Sink *>(cookie);
    int rc = sink->owned ? kestrum::sys::calls.close(sink->fd) : 0;
    delete sink;
    return rc;
}

FILE *open_sink(int fd, bool owned) {
    cookie_io_functions_t io{};
    io.write = sink_write;
    io.close = sink_close;
    Sink *sink = new Sink{fd, owned};
    FILE *f = fopencookie(sink, "w", io);
    if (!f) {
        delete sink;
        return nullptr;
    }
    setvbuf(f, nullptr, _IOFBF, 1 << 16);
    return f;
}

} // namespace

bool output_is_not_input(const std::string &output, const char *header_path,
                         const DatasetHeader *header) {
    if (!import_same_file(output.c_str(), header_path) &&
        !(header && import_same_file(output.c_str(), header->DataFile)))
        return true;
    std::fputs("ERROR :\tInput filename cannot be the same as output filename\n",
               ksm_ReturnStdErr());
    return false;
}

ExportFile::~ExportFile() {
    if (stream_)
        discard();
}

bool ExportFile::open(const std::string &name, const char *program) {
    name_ = name;
    if (name == "-") {
        fflush(ksm_ReturnStdOut());
        stream_ = open_sink(ksm_ReturnStdOutFd(), false);
        return stream_ != nullptr;
    }
    int fd = kestrum::sys::calls.open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    stream_ = open_sink(fd, true);
    if (!stream_) {
        int e = errno;
        kestrum::sys::calls.close(fd);
        remove_partial_output(name.c_str());
        errno = e;
        return false;
    }
    remove_ = true;
    import_signal_set_filenames(program, name.c_str(), nullptr);
    return true;
}

bool ExportFile::write(const void *data, size_t size) {
    return size == 0 || fwrite(data, 1, size, stream_) == size;
}

bool ExportFile::close() {
    if (!stream_)
        return false;
    bool ok = fflush(stream_) == 0 && !ferror(stream_);
    ok = fclose(stream_) == 0 && ok;
    stream_ = nullptr;
    if (!ok && remove_)
        remove_partial_output(name_.c_str());
    return ok;
}

void ExportFile::discard() {
    if (stream_) {
        fclose(stream_);
        stream_ = nullptr;
    }
    if (remove_)
        remove_partial_output(name_.c_str());
    remove_ = false;
}

} // namespace kestrum::exp
