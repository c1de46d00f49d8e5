#pragma once
// Runs a record's reader over a memory text and its writer into a memory text, for fuzz targets
// of the record families: what reads is written, read back and written again; nothing may crash
// or leak, and what was written always reads back to the same text.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"

#include <cstdlib>
#include <string>

namespace fuzz_records {

// Reads text with read(&record, path) (which leaves a record to free whatever its result),
// writes what read into a memory text and frees the record. The text, empty when the read or
// the write failed.
template <class R, class Read>
std::string read_and_write(const std::string &text, Read read, int (*writer)(R *, const char *),
                           int (*release)(R *)) {
    struct Io {
        static int run_read(void *self, const char *path) {
            auto *io = static_cast<Io *>(self);
            return io->read(&io->record, path);
        }
        static int run_write(const void *self, const char *path) {
            auto *io = static_cast<const Io *>(self);
            return io->writer(io->record, path);
        }
        R *record;
        Read read;
        int (*writer)(R *, const char *);
    } io{nullptr, read, writer};
    std::string out;
    if (eg_from_buffer(text.c_str(), &Io::run_read, &io) == 0) {
        char *written = nullptr;
        if (ep_to_buffer(&io, &Io::run_write, &written) == 0 && written != nullptr)
            out = written;
        safe_free(written);
    }
    release(io.record);
    return out;
}

// Called before what was written is read again (a target may switch to the settings its own
// writer implies, such as the current header version).
inline void (*before_reread)() = nullptr;

// What was read and written is read and written once more, and again: the writer's text reads
// back, and after one round (in which values outside a member's range settle) it stays the same.
template <class R, class Read>
void exercise_with(const std::string &text, Read read, int (*writer)(R *, const char *),
                   int (*release)(R *)) {
    const std::string written = read_and_write(text, read, writer, release);
    if (written.empty())
        return;
    if (before_reread != nullptr)
        before_reread();
    const std::string again = read_and_write(written, read, writer, release);
    if (again.empty() || read_and_write(again, read, writer, release) != again)
        abort();
}

// A record the caller allocates (alloc) and a reader into it.
template <class R>
void exercise(const std::string &text, int (*alloc)(R **), int (*reader)(R *, const char *),
              int (*writer)(R *, const char *), int (*release)(R *)) {
    struct Read {
        int (*alloc)(R **);
        int (*reader)(R *, const char *);
        int operator()(R **record, const char *path) const {
            alloc(record);
            return reader(*record, path);
        }
    };
    exercise_with(text, Read{alloc, reader}, writer, release);
}

// A reader that allocates the record itself (eg_X(R **, path)).
template <class R>
void exercise(const std::string &text, int (*reader)(R **, const char *),
              int (*writer)(R *, const char *), int (*release)(R *)) {
    exercise_with(text, reader, writer, release);
}

} // namespace fuzz_records
