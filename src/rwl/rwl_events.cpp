// Events of read/write links: building, packing into their wire form, reading them back,
// printing and freeing.
#include "rwl/rwl.h"
#include "rwl_internal.h"

#include "kestrum/records/coordspace.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

using rwl_internal::Field;
using rwl_internal::Layout;

// Turns events into bytes on a pipe and back, driven by one table that gives each type's name,
// fixed size and fields. A sender fills a new event through send_built and hands it to
// RWL_send_event, which packs it into the shared buffer, writes it and frees it. RWL_receive_event
// reads length and type, checks both against the table, reads the rest and unpacks it into an
// event the caller owns. It also records window ids and view sizes in the connection and opens the
// peer's pipe on CONNECT. The limit below bounds the empty reads in a row that read_all accepts.
int max_empty_reads = 100000;
// A longer event is refused before anything is allocated for it.
constexpr int32_t kLongestEvent = 16 * 1024 * 1024;

// Offset of a member in the event as held in memory. It is kept apart from the wire offset because
// the two differ: a string is a pointer in memory but a 4-byte slot on the wire.
#define RWL_AT(member) static_cast<int>(offsetof(RwlEvent, member))

// Each row holds the wire offset, the kind and the offset in memory. Wire offsets start at 8,
// behind the length and type words. Three event types share this table, so a change here changes
// all of them.
constexpr Field kRect[] = {{8, Field::I32, RWL_AT(u.rect.x)},
                           {12, Field::I32, RWL_AT(u.rect.y)},
                           {16, Field::I32, RWL_AT(u.rect.w)},
                           {20, Field::I32, RWL_AT(u.rect.h)}};
constexpr Field kWindowid[] = {{8, Field::I32, RWL_AT(u.windowid.windowid)},
                               {12, Field::I32, RWL_AT(u.windowid.backing_id)},
                               {16, Field::I32, RWL_AT(u.windowid.colormap_id)},
                               {20, Field::STR, RWL_AT(u.windowid.display)}};
// The rotation sits at 16, not 12, to keep the double on a multiple of 8. The three string slots
// end at 36 and the fixed part is padded to 40, where the first string section starts.
constexpr Field kCspace[] = {{8, Field::I32, RWL_AT(u.cspace.coordsystype)},
                             {16, Field::F64, RWL_AT(u.cspace.rotation)},
                             {24, Field::STR, RWL_AT(u.cspace.datum)},
                             {28, Field::STR, RWL_AT(u.cspace.projection)},
                             {32, Field::STR, RWL_AT(u.cspace.units)}};
// The three integers end at 20, so four bytes of padding come before the first double at 24.
constexpr Field kPointer[] = {{8, Field::I32, RWL_AT(u.pointer.pointer_event_type)},
                              {12, Field::I32, RWL_AT(u.pointer.button)},
                              {16, Field::I32, RWL_AT(u.pointer.modifier)},
                              {24, Field::F64, RWL_AT(u.pointer.alg_x)},
                              {32, Field::F64, RWL_AT(u.pointer.alg_y)},
                              {40, Field::I32, RWL_AT(u.pointer.screen_x)},
                              {44, Field::I32, RWL_AT(u.pointer.screen_y)}};
constexpr Field kFilename[] = {{8, Field::STR, RWL_AT(u.filename.fname)}};
constexpr Field kColor[] = {{8, Field::F64, RWL_AT(u.color.red)},
                            {16, Field::F64, RWL_AT(u.color.green)},
                            {24, Field::F64, RWL_AT(u.color.blue)}};
// Four doubles fill 8 to 40, the two integers take 40 to 48 and the last two doubles end at 64, so
// this type needs no padding.
constexpr Field kExtents[] = {
    {8, Field::F64, RWL_AT(u.extents.tlx)},         {16, Field::F64, RWL_AT(u.extents.tly)},
    {24, Field::F64, RWL_AT(u.extents.brx)},        {32, Field::F64, RWL_AT(u.extents.bry)},
    {40, Field::I32, RWL_AT(u.extents.width)},      {44, Field::I32, RWL_AT(u.extents.height)},
    {48, Field::F64, RWL_AT(u.extents.dpi_across)}, {56, Field::F64, RWL_AT(u.extents.dpi_down)}};
constexpr Field kError[] = {{8, Field::I32, RWL_AT(u.error.code)},
                            {12, Field::STR, RWL_AT(u.error.message)}};
// The message is the name of the pipe the sender reads, which open_peer opens on the receiving
// side.
constexpr Field kConnect[] = {{8, Field::STR, RWL_AT(u.connect.message)}};
constexpr Field kStatus[] = {{8, Field::I32, RWL_AT(u.status.id)}};
constexpr Field kText[] = {{8, Field::STR, RWL_AT(u.text.text)}};
constexpr Field kBatchFile[] = {{8, Field::STR, RWL_AT(u.batch_file.filename)}};
constexpr Field kCross[] = {{8, Field::I32, RWL_AT(u.cross.x)},
                            {12, Field::I32, RWL_AT(u.cross.y)}};

#undef RWL_AT

// The field count comes from the array's own size, so it follows when a row is added. The fixed
// size is given by hand and has to be the wire size, padding included, not the size of the struct.
template <size_t N> constexpr Layout layout(const char *name, int32_t fixed, const Field (&f)[N]) {
    return {name, fixed, f, static_cast<int>(N)};
}
// An event without fields is just the length and type words, 8 bytes.
constexpr Layout plain(const char *name) {
    return {name, 8, nullptr, 0};
}

// Indexed by type; types 31 and 32 have no name.
constexpr Layout kLayouts[] = {
    plain("RWL_EVENT_NONE"),
    layout("RWL_EVENT_WINDOWID", 24, kWindowid),
    layout("RWL_EVENT_CSPACE", 40, kCspace),
    plain("RWL_EVENT_DRAW_ALL"),
    layout("RWL_EVENT_DRAW_RECT", 24, kRect),
    layout("RWL_EVENT_POINTER", 48, kPointer),
    layout("RWL_EVENT_FILENAME", 12, kFilename),
    layout("RWL_EVENT_COLOR", 32, kColor),
    layout("RWL_EVENT_EXTENTS", 64, kExtents),
    plain("RWL_EVENT_DISCONNECT"),
    layout("RWL_EVENT_ERROR", 16, kError),
    plain("RWL_EVENT_QUERY_WINDOWID"),
    plain("RWL_EVENT_QUERY_CSPACE"),
    plain("RWL_EVENT_QUERY_FILENAME"),
    plain("RWL_EVENT_QUERY_COLOR"),
    plain("RWL_EVENT_QUERY_EXTENTS"),
    plain("RWL_EVENT_POINTER_ON"),
    plain("RWL_EVENT_POINTER_OFF"),
    plain("RWL_EVENT_INVALIDATE_ALL"),
    layout("RWL_EVENT_INVALIDATE_RECT", 24, kRect),
    layout("RWL_EVENT_CONNECT", 12, kConnect),
    layout("RWL_EVENT_STATUS", 12, kStatus),
    layout("RWL_EVENT_QUERY_STATUS", 12, kStatus),
    layout("RWL_EVENT_POSTSCRIPT", 12, kText),
    layout("RWL_EVENT_BATCH_STRING", 12, kText),
    layout("RWL_EVENT_BATCH_FILE", 12, kBatchFile),
    plain("RWL_EVENT_SET_ZOOM_MODE"),
    plain("RWL_EVENT_SET_POINTER_MODE"),
    layout("RWL_EVENT_DRAW_DRAG_BOX", 24, kRect),
    layout("RWL_EVENT_DRAW_DRAG_CROSS", 16, kCross),
    plain("RWL_EVENT_UNDRAW_DRAG"),
    plain(nullptr),
    plain(nullptr),
};
// The table is indexed by type, so a new type needs its entry at the position of its enum value.
// With the 33 entries here, types 0 to 32 are accepted.
constexpr int kTypes = static_cast<int>(sizeof kLayouts / sizeof kLayouts[0]);

// The union member is found by byte offset, so the field has to come from the layout of the
// event's own type; another type's field would read unrelated bytes as a pointer.
char **string_at(RwlEvent *e, const Field &f) {
    return reinterpret_cast<char **>(reinterpret_cast<unsigned char *>(e) + f.member);
}
char *const *string_at(const RwlEvent *e, const Field &f) {
    return reinterpret_cast<char *const *>(reinterpret_cast<const unsigned char *>(e) + f.member);
}
// T has to match the field's kind: int32_t for I32 and double for F64.
template <class T> T *value_at(RwlEvent *e, const Field &f) {
    return reinterpret_cast<T *>(reinterpret_cast<unsigned char *>(e) + f.member);
}
template <class T> const T *value_at(const RwlEvent *e, const Field &f) {
    return reinterpret_cast<const T *>(reinterpret_cast<const unsigned char *>(e) + f.member);
}

// Writes the lowest byte first whatever the byte order of the machine: 300 becomes 44, 1, 0, 0.
void put32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
// Each byte is widened to unsigned before the shift, so a high top byte cannot run into a sign
// bit. The bytes 44, 1, 0, 0 give 44 + 256 = 300.
uint32_t get32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The double's bits are copied into an integer, so the byte order can be fixed by shifts and the
// value arrives bit for bit.
void put64(unsigned char *p, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
double get64(const unsigned char *p) {
    uint64_t v = 0;
    // Starts from the last byte, which is the highest on the wire, and shifts it up as the lower
    // ones follow.
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// The process-wide pack and receive buffers, grown to the largest event and reused.
std::vector<unsigned char> &pack_buffer() {
    static std::vector<unsigned char> b;
    return b;
}
std::vector<unsigned char> &receive_buffer() {
    static std::vector<unsigned char> b;
    return b;
}

// The buffer never shrinks, and growing keeps the bytes already there; RWL_receive_event relies on
// this for the length and type it has read. Growing can move the storage, so data() has to be
// fetched again afterwards.
bool grow(std::vector<unsigned char> &b, size_t n) {
    if (b.size() >= n)
        return true;
    try {
        b.resize(n);
    } catch (const std::bad_alloc &) {
        // The exception stops here and becomes a result, which the callers report as
        // RWL_ERR_MEMORY.
        return false;
    }
    return true;
}

// The wire length of an event of the layout with the event's strings.
int64_t wire_length(const Layout &l, const RwlEvent *e) {
    // Summed in 64 bits, so that long strings cannot wrap the total before pack compares it with
    // the limit.
    int64_t n = l.fixed;
    for (int i = 0; i < l.count; i++)
        if (l.fields[i].kind == Field::STR) {
            const char *s = *string_at(e, l.fields[i]);
            // The 5 is the 4-byte count and the closing zero. A FILENAME event with "a.img" takes
            // 12 + 5 + 5 = 22 bytes; a null string counts as an empty one.
            n += 5 + static_cast<int64_t>(s ? std::strlen(s) : 0);
        }
    return n;
}

// The event's wire form into the pack buffer; its size, or -1.
int64_t pack(const Layout &l, const RwlEvent *e) {
    const int64_t n = wire_length(l, e);
    // The length word is a signed 32-bit number, so a longer event could not be described on the
    // wire.
    if (n > INT32_MAX)
        return -1;
    std::vector<unsigned char> &b = pack_buffer();
    if (!grow(b, static_cast<size_t>(n)))
        return -1;
    unsigned char *p = b.data();
    // The buffer still holds an earlier event, so the fixed part is cleared; padding and string
    // slots then go out as zeros.
    std::memset(p, 0, static_cast<size_t>(l.fixed));
    // The length written is the one just computed, not the event's own length field, so an event
    // filled by hand need not have that field right.
    put32(p, static_cast<uint32_t>(n));
    put32(p + 4, static_cast<uint32_t>(e->type));
    // String sections follow the fixed part in the order of the field table, and unpack walks the
    // same table. Reordering the string rows therefore changes the wire format.
    size_t at = static_cast<size_t>(l.fixed);
    for (int i = 0; i < l.count; i++) {
        const Field &f = l.fields[i];
        if (f.kind == Field::I32) {
            put32(p + f.wire, static_cast<uint32_t>(*value_at<int32_t>(e, f)));
        } else if (f.kind == Field::F64) {
            put64(p + f.wire, *value_at<double>(e, f));
        } else {
            const char *s = *string_at(e, f);
            const size_t len = s ? std::strlen(s) : 0;
            put32(p + at, static_cast<uint32_t>(len));
            if (len)
                std::memcpy(p + at + 4, s, len);
            // Set by hand, as only the fixed part was cleared and an old byte may lie here.
            p[at + 4 + len] = 0;
            at += 5 + len;
        }
    }
    return n;
}

// Without a valid type there is no table to tell which members are pointers, so nothing is freed.
// Changing an event's type after filling it would make this free the wrong members.
void free_strings(RwlEvent *e) {
    if (e->type < 0 || e->type >= kTypes)
        return;
    const Layout &l = kLayouts[e->type];
    for (int i = 0; i < l.count; i++)
        if (l.fields[i].kind == Field::STR) {
            char **s = string_at(e, l.fields[i]);
            std::free(*s);
            *s = nullptr;
        }
}

// A write of all the bytes; a reader that went away leaves the error text as it was.
int write_all(int fd, const unsigned char *p, size_t n) {
    // SIGPIPE is held back for this thread while writing, and one raised by the write taken
    // back, so that a link program that went away ends the send instead of the process.
    sigset_t pipe_only, before;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // Noted before blocking: a SIGPIPE already pending belongs to someone else and must not be
    // taken back below.
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
    int rc = 0;
    size_t done = 0;
    while (done < n) {
        const ssize_t w = write(fd, p + done, n - done);
        if (w > 0) {
            // A write may take part of the bytes. If 60 of 100 are taken, done is 60 and the next
            // write offers the remaining 40.
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        // The pipe is full and the descriptor does not block. The poll waits up to 100
        // milliseconds for room, and the write is tried again whatever the poll returned.
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, 100);
            continue;
        }
        if (w < 0 && errno == EPIPE) {
            if (!was_pending) {
                // A zero time limit takes a pending signal without waiting for one.
                const timespec zero{0, 0};
                sigtimedwait(&pipe_only, nullptr, &zero);
            }
            rc = RWL_ERR_WRITE;
        } else {
            rc = RWL_setup_error(RWL_ERR_WRITE, "Error writing event");
        }
        break;
    }
    // Restored after the signal has been taken back; the other way round, unblocking would deliver
    // it and could end the process.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return rc;
}

// Reads n bytes into p, counting empty reads as the library's limit says: 0, or the error code.
int read_all(int fd, unsigned char *p, size_t n, int &empty) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = read(fd, p + got, n - got);
        if (r > 0) {
            got += static_cast<size_t>(r);
            // The limit counts empty reads in a row, so the arrival of data starts the count
            // again.
            empty = 0;
            continue;
        }
        // A pipe read gives 0 while no process has it open for writing. That is normal before a
        // peer joins, so it is tried again up to the limit. There is no pause between tries, so
        // the limit is a number of reads and not a length of time.
        if (r == 0) {
            if (empty > max_empty_reads)
                return RWL_setup_error(RWL_ERR_EMPTY_READS,
                                       "Too many zero length reads.\nMaximum is: %d",
                                       max_empty_reads);
            ++empty;
            continue;
        }
        if (errno == EINTR)
            continue;
        // A writer has the pipe open but has sent nothing yet. This does not count as an empty
        // read, so a quiet peer never reaches the limit.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Tried again at the same place once input is there.
            pollfd in{fd, POLLIN, 0};
            poll(&in, 1, 100);
            continue;
        }
        return RWL_setup_error(RWL_ERR_READ, "Error reading event");
    }
    return 0;
}

RwlEvent *new_event(int type, int32_t length) {
    // Zeroed memory is needed here: string members start as null, so free_strings works on a
    // half-filled event, and fields a sender leaves alone go out as 0.
    auto *e = static_cast<RwlEvent *>(std::calloc(1, sizeof(RwlEvent)));
    if (e) {
        e->type = type;
        e->length = length;
    }
    return e;
}

// Sends an event built by `fill`, which copies its strings (false: no memory).
template <class Fill> int send_built(RwlConnection *c, int type, Fill fill) {
    RwlEvent *e = new_event(type, 0);
    if (!e || !fill(e)) {
        // When fill fails partway, the strings it had already copied are freed and the rest are
        // still null.
        if (e) {
            free_strings(e);
            std::free(e);
        }
        return RWL_setup_error(RWL_ERR_MEMORY, "Problem mallocing event");
    }
    // Computed after fill, because the length depends on the strings.
    e->length = static_cast<int32_t>(wire_length(kLayouts[type], e));
    // The event belongs to RWL_send_event from here, which frees it whether or not the send
    // succeeds.
    return RWL_send_event(c, e);
}

// A null source becomes an empty string, so a null result means one thing, that memory ran out.
bool copy_string(char **to, const char *from) {
    *to = strdup(from ? from : "");
    return *to != nullptr;
}

// Works for types whose first field is a string; any further fields would go out as zeros. The
// callers pass types with one string and nothing else.
int send_string(RwlConnection *c, int type, const char *text) {
    return send_built(c, type, [&](RwlEvent *e) {
        return copy_string(string_at(e, kLayouts[type].fields[0]), text);
    });
}

// The type has to be one laid out by kRect, since the four numbers are stored in the rect member.
int send_rect(RwlConnection *c, int type, int x, int y, int w, int h) {
    return send_built(c, type, [&](RwlEvent *e) {
        e->u.rect = {x, y, w, h};
        return true;
    });
}

// The pipe a CONNECT names becomes the write descriptor, when it is a FIFO of this user's.
int open_peer(RwlConnection *c, const char *name) {
    // A later CONNECT replaces the earlier peer. The old descriptor is closed first, so after a
    // failure write_fd is -1 and sends are refused.
    if (c->write_fd >= 0) {
        close(c->write_fd);
        c->write_fd = -1;
    }
    std::free(c->link_pipe_name);
    c->link_pipe_name = strdup(name ? name : "");
    // Nothing but a pipe is opened (opening a device can act on it); what was opened is checked
    // again, as the name could have changed in between.
    struct stat st {};
    const bool pipe_named = name && stat(name, &st) == 0 && S_ISFIFO(st.st_mode);
    // With O_NONBLOCK the open fails at once when nobody reads the pipe, where it would otherwise
    // hang the main program. O_NOCTTY keeps the open from giving the process a controlling
    // terminal.
    const int fd = pipe_named ? open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != geteuid()) {
        // Works out a reason for the message. A refusal by the checks sets no errno of its own, so
        // the name is looked at again: something other than a FIFO gives EINVAL, another user's
        // FIFO gives EPERM, and otherwise the errno of the failed call stands. It is put back
        // after close, which may change it, because RWL_setup_error reads it.
        int reason = errno;
        if (name && stat(name, &st) == 0)
            reason = !S_ISFIFO(st.st_mode) ? EINVAL : st.st_uid != geteuid() ? EPERM : reason;
        if (fd >= 0)
            close(fd);
        errno = reason;
        return RWL_setup_error(RWL_ERR_OPEN_PEER, "open of rwl read fifo failed: '%s'",
                               name ? name : "");
    }
    // Writes wait for room in the pipe.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    c->write_fd = fd;
    return 0;
}

// The event in the receive buffer's first n bytes as a new event, or an error code.
int unpack(const unsigned char *p, int32_t n, RwlEvent **out) {
    // The caller has already checked that the type is in the table, that n covers the fixed part
    // and that n bytes have been read.
    const int type = static_cast<int>(get32(p + 4));
    const Layout &l = kLayouts[type];
    // Every string section must lie within the event before anything is allocated.
    int64_t at = l.fixed;
    for (int i = 0; i < l.count; i++)
        if (l.fields[i].kind == Field::STR) {
            // Checks that the 4-byte count itself lies within the event before reading it.
            if (at + 4 > n)
                return RWL_set_error(RWL_ERR_READ,
                                     "Error reading event: a string count past the end of a %s",
                                     l.name);
            const int64_t len = get32(p + at);
            // The sum is made in 64 bits, so even the largest 32-bit count cannot wrap. In a
            // FILENAME event of 22 bytes the section starts at 12: a count of 5 ends at 12 + 4 + 5
            // + 1 = 22 and passes, a count of 6 ends at 23 and is refused.
            if (at + 4 + len + 1 > n)
                return RWL_set_error(RWL_ERR_READ,
                                     "Error reading event: a string of %lld bytes past the end "
                                     "of a %s",
                                     static_cast<long long>(len), l.name);
            at += 5 + len;
        }
    RwlEvent *e = new_event(type, n);
    if (!e)
        return RWL_setup_error(RWL_ERR_MEMORY, "Problem mallocing event");
    // The second walk repeats the steps of the first, so its offsets and counts are already known
    // to fit.
    at = l.fixed;
    for (int i = 0; i < l.count; i++) {
        const Field &f = l.fields[i];
        if (f.kind == Field::I32) {
            *value_at<int32_t>(e, f) = static_cast<int32_t>(get32(p + f.wire));
        } else if (f.kind == Field::F64) {
            *value_at<double>(e, f) = get64(p + f.wire);
        } else {
            const size_t len = get32(p + at);
            // One byte more than the count, for a terminator set here; the closing byte on the
            // wire is not relied on.
            char *s = static_cast<char *>(std::malloc(len + 1));
            if (!s) {
                free_strings(e);
                std::free(e);
                return RWL_setup_error(RWL_ERR_MEMORY, "Problem mallocing event");
            }
            std::memcpy(s, p + at + 4, len);
            s[len] = 0;
            *string_at(e, f) = s;
            at += static_cast<int64_t>(5 + len);
        }
    }
    *out = e;
    return 0;
}

} // namespace

namespace rwl_internal {

// Null for a type outside the table. A type inside it can still have a null name, so callers check
// both.
const Layout *layout_of(int type) {
    return type >= 0 && type < kTypes ? &kLayouts[type] : nullptr;
}

int empty_read_limit() {
    return max_empty_reads;
}

// Applies to the whole process, not to one connection, from the next empty read on.
void set_empty_read_limit(int limit) {
    max_empty_reads = limit;
}

} // namespace rwl_internal

extern "C" {

// Takes over the event: it is freed on success and on failure alike, so the caller must not use or
// free it afterwards.
int RWL_send_event(RwlConnection *c, RwlEvent *e) {
    if (!e)
        return RWL_set_error(RWL_ERR_NULL_EVENT, "Cant free a null event");
    int rc = 0;
    if (!c || c->write_fd == -1) {
        rc = RWL_set_error(RWL_ERR_WRITE, "Write file descriptor is not open for writing");
    } else if (e->type < 0 || e->type >= kTypes) {
        rc = RWL_set_error(RWL_ERR_UNKNOWN_TYPE, "Cant pack event of type %d", e->type);
    } else {
        const int64_t n = pack(kLayouts[e->type], e);
        if (n < 0)
            rc = RWL_setup_error(RWL_ERR_MEMORY, "Problem mallocing event");
        else
            rc = write_all(c->write_fd, pack_buffer().data(), static_cast<size_t>(n));
    }
    RWL_free_event(e);
    return rc;
}

// Waits until a whole event has been read or an error ends the attempt. With a null event pointer
// the event still updates the connection and is then freed here.
int RWL_receive_event(RwlConnection *c, RwlEvent **event) {
    // Cleared first, so that after an early error the caller finds null and has nothing to free.
    if (event)
        *event = nullptr;
    if (!c || c->read_fd == -1)
        return RWL_set_error(RWL_ERR_READ, "Read file descriptor is not open for reading");
    std::vector<unsigned char> &b = receive_buffer();
    if (!grow(b, 8))
        return RWL_setup_error(RWL_ERR_MEMORY, "Problem mallocing event");
    int empty = 0;
    if (int rc = read_all(c->read_fd, b.data(), 4, empty))
        return rc;
    const auto length = static_cast<int32_t>(get32(b.data()));
    // The two leading words alone take 8 bytes, so no event is shorter. The upper limit is
    // 16777216 bytes and also catches a garbled length before the buffer grows to it.
    if (length < 8 || length > kLongestEvent)
        return RWL_set_error(RWL_ERR_READ, "Error reading event: a length of %d bytes", length);
    empty = 0;
    if (int rc = read_all(c->read_fd, b.data() + 4, 4, empty))
        return rc;
    const auto type = static_cast<int32_t>(get32(b.data() + 4));
    if (type < 0 || type >= kTypes)
        return RWL_set_error(RWL_ERR_READ, "Error reading event: unknown type %d", type);
    // A COLOR event needs 32 bytes, so a length of 20 is refused here; unpack could otherwise read
    // fields from beyond the event.
    if (length < kLayouts[type].fixed)
        return RWL_set_error(
            RWL_ERR_READ, "Error reading event: a length of %d bytes for a %s of %d", length,
            kLayouts[type].name ? kLayouts[type].name : "type", kLayouts[type].fixed);
    if (!grow(b, static_cast<size_t>(length)))
        return RWL_setup_error(RWL_ERR_MEMORY, "Problem mallocing event");
    std::memset(b.data() + 8, 0, static_cast<size_t>(length) - 8);
    if (int rc = read_all(c->read_fd, b.data() + 8, static_cast<size_t>(length) - 8, empty))
        return rc;
    RwlEvent *e = nullptr;
    if (int rc = unpack(b.data(), length, &e))
        return rc;
    // Handed over before the type is acted on. When the pipe of a CONNECT cannot be opened, the
    // caller therefore gets an error code and an event, and still has to free the event.
    if (event)
        *event = e;
    switch (e->type) {
    case RWL_EVENT_WINDOWID:
        c->window_id = e->u.windowid.windowid;
        c->backing_id = e->u.windowid.backing_id;
        break;
    case RWL_EVENT_EXTENTS:
        c->view_width = e->u.extents.width;
        c->view_height = e->u.extents.height;
        break;
    case RWL_EVENT_CONNECT:
        // Once this succeeds the connection can be written to; on the main program's side this is
        // what opens the way back to the link program.
        if (int rc = open_peer(c, e->u.connect.message)) {
            if (!event)
                RWL_free_event(e);
            return rc;
        }
        break;
    default:
        break;
    }
    if (!event)
        RWL_free_event(e);
    return 0;
}

// Unlike free, this treats null as an error and records a text for it.
int RWL_free_event(RwlEvent *e) {
    if (!e)
        return RWL_set_error(RWL_ERR_NULL_EVENT, "Cant free a null event");
    free_strings(e);
    std::free(e);
    return 0;
}

// Gives an empty string, never null, for a null event, a type outside the table or a type without
// a name.
const char *RWL_event_name(const RwlEvent *e) {
    const Layout *l = e ? rwl_internal::layout_of(e->type) : nullptr;
    return l && l->name ? l->name : "";
}

int RWL_print_event(FILE *out, const RwlEvent *e) {
    if (!e)
        return RWL_set_error(RWL_ERR_NULL_EVENT, "Cant free a null event");
    const Layout *l = rwl_internal::layout_of(e->type);
    // Checked before anything is printed, so a refused event leaves no partial line on the stream.
    if (!l || !l->name)
        return RWL_set_error(RWL_ERR_UNKNOWN_TYPE, "Unknown event type %d", e->type);
    // A null string is printed as empty, since passing null to %s is undefined.
    auto str = [](const char *s) { return s ? s : ""; };
    std::fprintf(out, "type: %s, length: %d", l->name, e->length);
    const auto &u = e->u;
    switch (e->type) {
    case RWL_EVENT_WINDOWID:
        std::fprintf(out, ", windowid: %d, display: %s, backing_id: %d, colormap_id: %d",
                     u.windowid.windowid, str(u.windowid.display), u.windowid.backing_id,
                     u.windowid.colormap_id);
        break;
    case RWL_EVENT_CSPACE:
        std::fprintf(out, ", coordsystype: %d, rotation: %lf, datum: %s, projection: %s, units: %s",
                     u.cspace.coordsystype, u.cspace.rotation, str(u.cspace.datum),
                     str(u.cspace.projection), str(u.cspace.units));
        break;
    case RWL_EVENT_DRAW_RECT:
    case RWL_EVENT_INVALIDATE_RECT:
    case RWL_EVENT_DRAW_DRAG_BOX:
        std::fprintf(out, ", x: %d, y: %d, w: %d, h: %d", u.rect.x, u.rect.y, u.rect.w, u.rect.h);
        break;
    case RWL_EVENT_POINTER:
        std::fprintf(out,
                     ", pointer_event_type: %d, button: %d, modifier: %d, alg point: %lf,%lf, "
                     "screen point: %d,%d",
                     u.pointer.pointer_event_type, u.pointer.button, u.pointer.modifier,
                     u.pointer.alg_x, u.pointer.alg_y, u.pointer.screen_x, u.pointer.screen_y);
        break;
    case RWL_EVENT_FILENAME:
        std::fprintf(out, ", fname: %s", str(u.filename.fname));
        break;
    case RWL_EVENT_COLOR:
        std::fprintf(out, ", rgb: %lf,%lf,%lf", u.color.red, u.color.green, u.color.blue);
        break;
    case RWL_EVENT_EXTENTS:
        std::fprintf(out, ", tlx: %lf, tly: %lf, brx: %lf, bry: %lf", u.extents.tlx, u.extents.tly,
                     u.extents.brx, u.extents.bry);
        break;
    case RWL_EVENT_ERROR:
        std::fprintf(out, ", code: %d, message: %s", u.error.code, str(u.error.message));
        break;
    case RWL_EVENT_CONNECT:
        std::fprintf(out, ", message: %s", str(u.connect.message));
        break;
    case RWL_EVENT_STATUS:
    case RWL_EVENT_QUERY_STATUS:
        std::fprintf(out, ", id: %d", u.status.id);
        break;
    case RWL_EVENT_POSTSCRIPT:
    case RWL_EVENT_BATCH_STRING:
        std::fprintf(out, ", text: %s", str(u.text.text));
        break;
    case RWL_EVENT_BATCH_FILE:
        std::fprintf(out, ", filename: %s", str(u.batch_file.filename));
        break;
    case RWL_EVENT_DRAW_DRAG_CROSS:
        std::fprintf(out, ", x: %d, y: %d", u.cross.x, u.cross.y);
        break;
    // Types without fields end here with just their name and length.
    default:
        break;
    }
    std::fputs("\n", out);
    return 0;
}

int RWL_drag_cross_size(void) {
    return 5;
}

int RWL_send_simple(RwlConnection *c, int type) {
    // A type with fields is refused, because it would go out with all of them zero. The test is on
    // the field count and not the name, so the two unnamed types can be sent.
    if (type < 0 || type >= kTypes || kLayouts[type].count != 0)
        return RWL_set_error(RWL_ERR_UNKNOWN_TYPE, "Cant pack event of type %d", type);
    return send_built(c, type, [](RwlEvent *) { return true; });
}

int RWL_send_draw_all(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_DRAW_ALL);
}
int RWL_send_disconnect(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_DISCONNECT);
}
int RWL_send_query_windowid(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_QUERY_WINDOWID);
}
int RWL_send_query_cspace(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_QUERY_CSPACE);
}
int RWL_send_query_filename(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_QUERY_FILENAME);
}
int RWL_send_query_color(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_QUERY_COLOR);
}
int RWL_send_query_extents(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_QUERY_EXTENTS);
}
int RWL_send_pointer_on(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_POINTER_ON);
}
int RWL_send_pointer_off(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_POINTER_OFF);
}
int RWL_send_invalidate_all(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_INVALIDATE_ALL);
}
int RWL_send_set_zoom_mode(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_SET_ZOOM_MODE);
}
int RWL_send_set_pointer_mode(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_SET_POINTER_MODE);
}
int RWL_send_undraw_drag(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_UNDRAW_DRAG);
}
int RWL_send_set_zoom_box_mode(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_SET_ZOOM_BOX_MODE);
}
int RWL_send_set_roam_mode(RwlConnection *c) {
    return RWL_send_simple(c, RWL_EVENT_SET_ROAM_MODE);
}

int RWL_send_windowid(RwlConnection *c, int window_id, const char *display, int backing_id,
                      int colormap_id) {
    // The display name is copied, so the caller keeps its own string. The receiver stores the
    // window and backing ids in its connection.
    return send_built(c, RWL_EVENT_WINDOWID, [&](RwlEvent *e) {
        e->u.windowid.windowid = window_id;
        e->u.windowid.backing_id = backing_id;
        e->u.windowid.colormap_id = colormap_id;
        return copy_string(&e->u.windowid.display, display);
    });
}

int RWL_send_cspace(RwlConnection *c, const CoordSpace *space) {
    return send_built(c, RWL_EVENT_CSPACE, [&](RwlEvent *e) {
        e->u.cspace.coordsystype = space ? space->coordinate_type : 0;
        e->u.cspace.rotation = space ? space->rotation : 0;
        // Stops at the first copy that fails; send_built then frees the ones already made. A null
        // space is sent as type 0, rotation 0 and three empty strings.
        return copy_string(&e->u.cspace.datum, space ? space->datum : nullptr) &&
               copy_string(&e->u.cspace.projection, space ? space->projection : nullptr) &&
               copy_string(&e->u.cspace.units, space ? space->units : nullptr);
    });
}

int RWL_send_draw_rect(RwlConnection *c, int x, int y, int w, int h) {
    return send_rect(c, RWL_EVENT_DRAW_RECT, x, y, w, h);
}
int RWL_send_invalidate_rect(RwlConnection *c, int x, int y, int w, int h) {
    return send_rect(c, RWL_EVENT_INVALIDATE_RECT, x, y, w, h);
}
int RWL_send_draw_drag_box(RwlConnection *c, int x, int y, int w, int h) {
    return send_rect(c, RWL_EVENT_DRAW_DRAG_BOX, x, y, w, h);
}

int RWL_send_pointer(RwlConnection *c, const RwlPointer *p) {
    return send_built(c, RWL_EVENT_POINTER, [&](RwlEvent *e) {
        // The 16-bit members widen to 32 bits on the wire with their values kept, so a screen_x of
        // -5 arrives as -5. A null record is sent with all fields 0.
        if (p) {
            e->u.pointer.pointer_event_type = p->event_type;
            e->u.pointer.button = p->button;
            e->u.pointer.modifier = p->modifier;
            e->u.pointer.alg_x = p->alg_x;
            e->u.pointer.alg_y = p->alg_y;
            e->u.pointer.screen_x = p->screen_x;
            e->u.pointer.screen_y = p->screen_y;
        }
        return true;
    });
}

int RWL_send_filename(RwlConnection *c, const char *name) {
    return send_string(c, RWL_EVENT_FILENAME, name);
}
int RWL_send_postscript(RwlConnection *c, const char *text) {
    return send_string(c, RWL_EVENT_POSTSCRIPT, text);
}
int RWL_send_batch_string(RwlConnection *c, const char *text) {
    return send_string(c, RWL_EVENT_BATCH_STRING, text);
}
int RWL_send_batch_file(RwlConnection *c, const char *name) {
    return send_string(c, RWL_EVENT_BATCH_FILE, name);
}
// RWL_open_client sends this with the pipe it has just opened for reading; the name has to be one
// the receiving process can open as it stands.
int RWL_send_connect(RwlConnection *c, const char *pipe_name) {
    return send_string(c, RWL_EVENT_CONNECT, pipe_name);
}

int RWL_send_color(RwlConnection *c, double red, double green, double blue) {
    return send_built(c, RWL_EVENT_COLOR, [&](RwlEvent *e) {
        e->u.color = {red, green, blue};
        return true;
    });
}

int RWL_send_extents(RwlConnection *c, double tlx, double tly, double brx, double bry, int width,
                     int height, double dpi_across, double dpi_down) {
    return send_built(c, RWL_EVENT_EXTENTS, [&](RwlEvent *e) {
        // The values are matched by position, so their order has to follow the struct's members.
        // The receiver keeps width and height as the view size of its connection.
        e->u.extents = {tlx, tly, brx, bry, width, height, dpi_across, dpi_down};
        return true;
    });
}

int RWL_send_error(RwlConnection *c, int code, const char *message) {
    return send_built(c, RWL_EVENT_ERROR, [&](RwlEvent *e) {
        e->u.error.code = code;
        return copy_string(&e->u.error.message, message);
    });
}

int RWL_send_query_status(RwlConnection *c, int id) {
    return send_built(c, RWL_EVENT_QUERY_STATUS, [&](RwlEvent *e) {
        e->u.status.id = id;
        return true;
    });
}

// Returns nothing, so the result of the send is dropped and a caller cannot tell from here whether
// it went out.
void RWL_send_status(RwlConnection *c, int id) {
    send_built(c, RWL_EVENT_STATUS, [&](RwlEvent *e) {
        e->u.status.id = id;
        return true;
    });
}

int RWL_send_draw_drag_cross(RwlConnection *c, int x, int y) {
    return send_built(c, RWL_EVENT_DRAW_DRAG_CROSS, [&](RwlEvent *e) {
        e->u.cross = {x, y};
        return true;
    });
}

} // extern "C"
