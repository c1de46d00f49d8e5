// The output file of an exporter, written beside the file it replaces.

#include "export_file.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/output_link.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/records/dshdr.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace kestrum::exp {
namespace {

// Where a stream's bytes go: standard output, or the new contents of the export file.
struct Sink {
    int fd;
    FileReplacement *replacement;
};

ssize_t sink_write(void *cookie, const char *data, size_t size) {
    const Sink *sink = static_cast<Sink *>(cookie);
    if (sink->replacement) {
        if (!sink->replacement->write(data, size)) {
            errno = sink->replacement->error() ? sink->replacement->error() : EIO;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }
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
    delete static_cast<Sink *>(cookie);
    return 0;
}

FILE *open_sink(int fd, FileReplacement *replacement) {
    cookie_io_functions_t io{};
    io.write = sink_write;
    io.close = sink_close;
    Sink *sink = new Sink{fd, replacement};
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

bool output_is_a_file(const std::string &output, const char *program) {
    const char *kind = output_special_kind(output.c_str());
    if (!kind)
        return true;
    ix_error_text("%s: The output '%s' is %s, not a file\n", program ? program : "", output.c_str(),
                  kind);
    return false;
}

ExportFile::ExportFile() = default;

ExportFile::~ExportFile() {
    discard();
}

bool ExportFile::open(const std::string &name, const char *program) {
    discard();
    name_ = name;
    if (name == "-") {
        fflush(ksm_ReturnStdOut());
        stream_ = open_sink(ksm_ReturnStdOutFd(), nullptr);
        return stream_ != nullptr;
    }
    if (!output_link_allowed(name.c_str()))
        return false;
    if (!output_is_a_file(name, program)) {
        errno = EINVAL;
        return false;
    }
    auto replacement = std::make_unique<FileReplacement>();
    if (!replacement->begin(name.c_str())) {
        errno = replacement->error();
        return false;
    }
    stream_ = open_sink(-1, replacement.get());
    if (!stream_)
        return false;
    replacement_ = std::move(replacement);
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
    if (replacement_) {
        ok = ok && replacement_->commit();
        if (!ok && replacement_->error())
            errno = replacement_->error();
        replacement_.reset();
    }
    return ok;
}

void ExportFile::discard() {
    if (stream_) {
        fclose(stream_);
        stream_ = nullptr;
    }
    replacement_.reset();
}

} // namespace kestrum::exp
