#pragma once
// Runs a record's reader over a memory text and its writer into a memory text, for fuzz targets
// of the record families: what reads is written, read back and written again; nothing may crash
// or leak.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"

#include <string>

namespace fuzz_records {

// One record kind: allocate, read from a memory text and write to a memory text (the text,
// empty when the read or the write failed); the record is freed.
template <class R>
std::string read_and_write(const std::string &text, int (*alloc)(R **),
                           int (*reader)(R *, const char *), int (*writer)(R *, const char *),
                           int (*release)(R *)) {
    struct Io {
        static int read(void *self, const char *path) {
            auto *io = static_cast<Io *>(self);
            return io->reader(io->record, path);
        }
        static int write(const void *self, const char *path) {
            auto *io = static_cast<const Io *>(self);
            return io->writer(io->record, path);
        }
        R *record;
        int (*reader)(R *, const char *);
        int (*writer)(R *, const char *);
    } io{nullptr, reader, writer};
    alloc(&io.record);
    std::string out;
    if (eg_from_buffer(text.c_str(), &Io::read, &io) == 0) {
        char *written = nullptr;
        if (ep_to_buffer(&io, &Io::write, &written) == 0 && written != nullptr)
            out = written;
        safe_free(written);
    }
    release(io.record);
    return out;
}

// What was read and written is read and written once more.
template <class R>
void exercise(const std::string &text, int (*alloc)(R **), int (*reader)(R *, const char *),
              int (*writer)(R *, const char *), int (*release)(R *)) {
    const std::string written = read_and_write(text, alloc, reader, writer, release);
    if (!written.empty())
        read_and_write(written, alloc, reader, writer, release);
}

// The same for readers that allocate the record themselves (eg_X(R **, path)); the record is
// freed whether or not the read succeeded.
template <class R>
std::string read_and_write(const std::string &text, int (*reader)(R **, const char *),
                           int (*writer)(R *, const char *), int (*release)(R *)) {
    struct Io {
        static int read(void *self, const char *path) {
            auto *io = static_cast<Io *>(self);
            return io->reader(&io->record, path);
        }
        static int write(const void *self, const char *path) {
            auto *io = static_cast<const Io *>(self);
            return io->writer(io->record, path);
        }
        R *record;
        int (*reader)(R **, const char *);
        int (*writer)(R *, const char *);
    } io{nullptr, reader, writer};
    std::string out;
    if (eg_from_buffer(text.c_str(), &Io::read, &io) == 0) {
        char *written = nullptr;
        if (ep_to_buffer(&io, &Io::write, &written) == 0 && written != nullptr)
            out = written;
        safe_free(written);
    }
    release(io.record);
    return out;
}

template <class R>
void exercise(const std::string &text, int (*reader)(R **, const char *),
              int (*writer)(R *, const char *), int (*release)(R *)) {
    const std::string written = read_and_write(text, reader, writer, release);
    if (!written.empty())
        read_and_write(written, reader, writer, release);
}

} // namespace fuzz_records
