/*
 * Offers numbered tape devices through a C interface, where a device is either a real drive,
 * driven by read and MTIOCTOP, or a regular file holding a tape image. Initialising builds the
 * device table, and the index into it is the number callers pass to the other calls. Opening an
 * image indexes its records; reading and spacing then only move a position within that index, and
 * closing stores the position for the next open. One mutex guards the table, the initialisation
 * count and the stored positions: the exported functions take it, directly or through
 * back_to_start, and the other helpers rely on it being held.
 */
#include "tapedev.h"

#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/le_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/mtio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The length excludes the four-byte prefix that precedes the data in the file.
struct Record {
    uint64_t offset; // of the data
    uint32_t length; // 0: a file mark
};

struct Device {
    std::string name;
    std::string path;
    // -1 while closed; open_device and tape_OpenDevice tell the state from this alone. Destroying
    // a Device does not close the descriptor, so it must be closed before the table is cleared.
    int fd = -1;
    bool image = false;
    std::vector<Record> records; // an image's records, read at open
    size_t position = 0;         // index of the next record of an image
    // Set by fail and reset only by the next open, so a later successful call leaves the old error
    // in place.
    int last_error = 0;
    std::string last_text;
};

std::mutex state_mutex;
// Initialisations not yet matched by a tape_Terminate; the table is loaded on the first and
// dropped on the last.
int init_count = 0;
std::vector<Device> devices;

// Where each tape image stood when it was last closed, as a non-rewinding drive stays where it
// stopped: an image opened again in the same process goes on from there, unless the file was
// replaced (the new reel of a multi-volume set) or rewound. Kept across the library's
// initialisations (it is never unloaded).
struct Mounted {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    // Together with the size, this detects a file rewritten in place, which would keep its device
    // and inode numbers.
    struct timespec changed {};
    size_t position = 0;
};
std::map<std::string, Mounted> mounted;

bool same_file(const Mounted &m, const struct stat &st) {
    return m.device == st.st_dev && m.inode == st.st_ino && m.size == st.st_size &&
           m.changed.tv_sec == st.st_mtim.tv_sec && m.changed.tv_nsec == st.st_mtim.tv_nsec;
}

// Records where an open image stands.
void remember(const Device &d) {
    // Needs the descriptor still open for fstat, so callers run it before close. For a drive it
    // does nothing.
    struct stat st {};
    if (!d.image || fstat(d.fd, &st) != 0)
        return;
    mounted[d.path] = Mounted{st.st_dev, st.st_ino, st.st_size, st.st_mtim, d.position};
}

// Hands the code back so that a caller can record an error and return it in one statement.
int fail(Device &d, int error, const std::string &text) {
    d.last_error = error;
    d.last_text = text;
    return error;
}

// Null both for a number out of range and for a device that is closed. The pointer is good only
// while the mutex is held, as reloading or clearing the table invalidates it.
Device *open_device(int number) {
    if (number < 0 || static_cast<size_t>(number) >= devices.size() || devices[number].fd < 0)
        return nullptr;
    return &devices[static_cast<size_t>(number)];
}

using kestrum::fdio::pread_full;

// Reads the record index of an image; false when it is not a tape image.
bool index_image(Device &d) {
    char magic[8];
    if (!pread_full(d.fd, magic, 8, 0) || memcmp(magic, TAPEDEV_IMAGE_MAGIC, 8) != 0)
        return false;
    struct stat st {};
    if (fstat(d.fd, &st) != 0)
        return false;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // Records follow the 8-byte magic, each with a four-byte length in front. A first record of
    // 512 bytes has its length at 8 and its data at 12, and the next length is at 524. A file with
    // nothing after the magic is a valid, empty tape.
    uint64_t at = 8;
    while (at < size) {
        uint8_t len[4];
        if (at + 4 > size || !pread_full(d.fd, len, 4, at))
            return false;
        uint32_t n = kestrum::le::get32(len);
        at += 4;
        // The earlier check keeps at no larger than size, so this subtraction cannot wrap, whereas
        // adding n to at first would need its own overflow check.
        if (n > size - at)
            return false; // a record cut short
        d.records.push_back(Record{at, n});
        at += n;
    }
    return true;
}

int tape_op(Device &d, short op, int count, const char *what) {
    mtop m{};
    m.mt_op = op;
    m.mt_count = count;
    if (ioctl(d.fd, MTIOCTOP, &m) == 0)
        return 0;
    // Saved before the message is built, since the string work may change errno.
    int e = errno;
    std::string text = std::string(what) + " failed on " + d.path + ": " + strerror(e);
    // Only for spacing is an I/O error taken as running into the end of the tape; for other
    // operations it counts as a hardware error.
    if (e == EIO && (op == MTBSF || op == MTFSF || op == MTBSR || op == MTFSR))
        return fail(d, TAPEDEV_ERR_UNEXPECTED_EOM, text);
    if (e == ENOMEDIUM)
        return fail(d, TAPEDEV_ERR_NOT_READY, text);
    return fail(d, TAPEDEV_ERR_HARDWARE, text);
}

// An image goes back to its first record; a drive runs `op` once.
int back_to_start(int device, short op, const char *what) {
    std::lock_guard<std::mutex> g(state_mutex);
    Device *d = open_device(device);
    if (!d)
        return TAPEDEV_ERR_ILLEGAL;
    // For an image the operation is not looked at, so load and unload both act as a rewind and
    // leave the file open.
    if (d->image) {
        d->position = 0;
        remember(*d);
        return TAPEDEV_ERR_NONE;
    }
    return tape_op(*d, op, 1, what);
}

Device make_device(const std::string &name, const std::string &path) {
    Device d;
    d.name = name;
    d.path = path;
    return d;
}

// The next field of a configuration line from p on: a run of characters up to white space, or
// one in double quotes, which may hold spaces. False at the line's end.
bool config_field(const char *&p, std::string &field) {
    // p is advanced past the field and any closing quote, so calling again yields the following
    // field. From the line "Tape 1" /dev/nst0, with the quotes as shown, the calls give Tape 1,
    // then /dev/nst0, then false.
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (*p == '\0')
        return false;
    const char *start = p;
    if (*p == '"') {
        start = ++p;
        while (*p != '\0' && *p != '"' && *p != '\n')
            ++p;
        // An unclosed quote ends at the line's end, and an empty pair of quotes gives an empty
        // field that still counts as found.
        field.assign(start, static_cast<size_t>(p - start));
        if (*p == '"')
            ++p;
        return true;
    }
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        ++p;
    field.assign(start, static_cast<size_t>(p - start));
    return true;
}

void load_config(const char *file) {
    devices.clear();
    if (file) {
        FILE *f = fopen(file, "re");
        char line[4096];
        while (f && fgets(line, sizeof line, f)) {
            if (line[0] == '#')
                continue;
            const char *p = line;
            std::string name, path;
            if (!config_field(p, name))
                continue;
            // The first field is the name and the second the path; a line with a single field uses
            // it for both.
            devices.push_back(make_device(name, config_field(p, path) ? path : name));
        }
        if (f)
            fclose(f);
    }
    // Detected drives come after the configured ones, so they do not shift the configured numbers.
    // A drive listed in the file appears again here under its /dev name. The nst nodes are the
    // ones that do not rewind on close.
    for (int i = 0; i < 16; ++i) {
        std::string p = "/dev/nst" + std::to_string(i);
        if (access(p.c_str(), F_OK) == 0)
            devices.push_back(make_device(p, p));
    }
}

} // namespace

extern "C" {

int tape_Initialize(const char *config_file) {
    std::lock_guard<std::mutex> g(state_mutex);
    // Checked before the count is raised, so a failed initialisation needs no matching
    // tape_Terminate.
    if (config_file && access(config_file, R_OK) != 0)
        return TAPEDEV_ERR_CONFIG;
    // Later nested calls keep the table from the first one; their file is tested for readability
    // but not loaded.
    if (init_count++ == 0)
        load_config(config_file);
    return TAPEDEV_ERR_NONE;
}

int tape_Terminate(void) {
    std::lock_guard<std::mutex> g(state_mutex);
    if (init_count == 0)
        return TAPEDEV_ERR_ILLEGAL;
    if (--init_count == 0) {
        // Devices left open are closed here, with image positions stored first.
        for (Device &d : devices)
            if (d.fd >= 0) {
                remember(d);
                close(d.fd);
            }
        devices.clear();
    }
    return TAPEDEV_ERR_NONE;
}

int tape_QueryDeviceName(int index, char *buffer, int size) {
    std::lock_guard<std::mutex> g(state_mutex);
    // Callers can list the devices by counting up from 0 until this code comes back.
    if (index < 0 || static_cast<size_t>(index) >= devices.size())
        return TAPEDEV_ERR_NO_DEVICE;
    // Equality is refused too, to leave room for the terminator: "/dev/nst0" has 9 characters and
    // needs a size of at least 10. The strcpy below depends on this check.
    if (!buffer || size <= 0 ||
        devices[static_cast<size_t>(index)].name.size() >= static_cast<size_t>(size))
        return TAPEDEV_ERR_ILLEGAL;
    strcpy(buffer, devices[static_cast<size_t>(index)].name.c_str());
    return TAPEDEV_ERR_NONE;
}

int tape_OpenDevice(const char *name, int *device) {
    std::lock_guard<std::mutex> g(state_mutex);
    if (!name || !device)
        return TAPEDEV_ERR_ILLEGAL;
    for (size_t i = 0; i < devices.size(); ++i) {
        Device &d = devices[i];
        // Case is ignored, and the first match decides: if it cannot be opened, later devices of
        // the same name are not tried.
        if (strcasecmp(d.name.c_str(), name) != 0)
            continue;
        if (d.fd >= 0)
            return TAPEDEV_ERR_ALREADY_OPEN;
        d.fd = open(d.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (d.fd < 0)
            return errno == EBUSY ? TAPEDEV_ERR_ALREADY_OPEN : TAPEDEV_ERR_NO_DEVICE;
        struct stat st {};
        fstat(d.fd, &st);
        // The file type alone decides: a regular file must then pass as an image, and anything
        // else is handled as a drive.
        d.image = S_ISREG(st.st_mode);
        // index_image appends, so records from an earlier open must be cleared first.
        d.records.clear();
        d.position = 0;
        d.last_error = 0;
        d.last_text.clear();
        if (d.image && !index_image(d)) {
            close(d.fd);
            d.fd = -1;
            return TAPEDEV_ERR_MEDIA;
        }
        if (d.image) {
            auto m = mounted.find(d.path);
            // An image closed at position 7 goes on from 7 if the file is unchanged and otherwise
            // starts at 0. The limit keeps the position within the new index.
            if (m != mounted.end() && same_file(m->second, st))
                d.position = std::min(m->second.position, d.records.size());
        }
        *device = static_cast<int>(i);
        return TAPEDEV_ERR_NONE;
    }
    return TAPEDEV_ERR_NO_DEVICE;
}

int tape_CloseDevice(int device) {
    std::lock_guard<std::mutex> g(state_mutex);
    Device *d = open_device(device);
    if (!d)
        return TAPEDEV_ERR_ILLEGAL;
    remember(*d);
    close(d->fd);
    d->fd = -1;
    return TAPEDEV_ERR_NONE;
}

int tape_QueryLastError(int device, int *error, char *text, int text_size, char *detail,
                        int detail_size) {
    std::lock_guard<std::mutex> g(state_mutex);
    // Looks only at the range, not at whether the device is open, so the last error can still be
    // read after a close. Results returned without fail, such as TAPEDEV_ERR_ILLEGAL, do not show
    // up here.
    if (device < 0 || static_cast<size_t>(device) >= devices.size() || !error)
        return TAPEDEV_ERR_ILLEGAL;
    const Device &d = devices[static_cast<size_t>(device)];
    *error = d.last_error;
    if (text && text_size > 0)
        snprintf(text, static_cast<size_t>(text_size), "%s", d.last_text.c_str());
    if (detail && detail_size > 0)
        snprintf(detail, static_cast<size_t>(detail_size), "device %s (%s)", d.name.c_str(),
                 d.path.c_str());
    return TAPEDEV_ERR_NONE;
}

int tape_Rewind(int device, int wait) {
    return back_to_start(device, MTREW, "rewind");
}

int tape_Load(int device, int load, int wait) {
    return back_to_start(device, load ? MTLOAD : MTUNLOAD, load ? "load" : "unload");
}

int tape_ReadBlock(int device, void *buffer, int size, int *count, int *residue) {
    std::lock_guard<std::mutex> g(state_mutex);
    Device *d = open_device(device);
    if (!d || !buffer || size < 0 || !count)
        return TAPEDEV_ERR_ILLEGAL;
    *count = 0;
    if (residue)
        *residue = 0;
    if (d->image) {
        if (d->position >= d->records.size())
            return fail(*d, TAPEDEV_ERR_BLANK_TAPE, "end of recorded data on " + d->path);
        // The position moves on before the outcome is known, so a file mark or a block too big for
        // the buffer is consumed, and the next read takes the record after it.
        const Record &r = d->records[d->position++];
        if (r.length == 0)
            return fail(*d, TAPEDEV_ERR_UNEXPECTED_FMK, "file mark read on " + d->path);
        // Nothing is copied and count stays 0. A block of 32768 bytes with a buffer of 10240 gives
        // a residue of 22528. On a drive the residue stays 0 even for an overrun.
        if (r.length > static_cast<uint32_t>(size)) {
            if (residue)
                *residue = static_cast<int>(r.length - static_cast<uint32_t>(size));
            return fail(*d, TAPEDEV_ERR_BLOCK_OVERRUN,
                        "block of " + std::to_string(r.length) + " bytes, buffer of " +
                            std::to_string(size));
        }
        if (!pread_full(d->fd, buffer, r.length, r.offset))
            return fail(*d, TAPEDEV_ERR_MEDIA, "cannot read " + d->path + ": " + strerror(errno));
        *count = static_cast<int>(r.length);
        return TAPEDEV_ERR_NONE;
    }
    for (;;) {
        ssize_t n = read(d->fd, buffer, static_cast<size_t>(size));
        if (n > 0) {
            *count = static_cast<int>(n);
            return TAPEDEV_ERR_NONE;
        }
        // The tape driver signals a file mark by a read of zero bytes.
        if (n == 0)
            return fail(*d, TAPEDEV_ERR_UNEXPECTED_FMK, "file mark read on " + d->path);
        if (errno == EINTR)
            continue;
        int e = errno;
        std::string text = "read failed on " + d->path + ": " + strerror(e);
        // ENOMEM is how the Linux tape driver reports a block larger than the buffer.
        if (e == ENOMEM || e == EOVERFLOW)
            return fail(*d, TAPEDEV_ERR_BLOCK_OVERRUN, text);
        if (e == ENOSPC)
            return fail(*d, TAPEDEV_ERR_BLANK_TAPE, text);
        if (e == ENOMEDIUM)
            return fail(*d, TAPEDEV_ERR_NOT_READY, text);
        return fail(*d, TAPEDEV_ERR_MEDIA, text);
    }
}

// The sign of count gives the direction, and done receives the distance covered with the same
// sign.
int tape_Space(int device, int kind, int count, int *done) {
    std::lock_guard<std::mutex> g(state_mutex);
    Device *d = open_device(device);
    if (!d)
        return TAPEDEV_ERR_ILLEGAL;
    if (done)
        *done = 0;
    if (kind != TAPEDEV_SPACE_FILEMARKS && kind != TAPEDEV_SPACE_BLOCKS)
        return fail(*d, TAPEDEV_ERR_NOT_SUPPORTED, "unknown spacing kind");
    if (!d->image) {
        if (count == 0)
            return TAPEDEV_ERR_NONE;
        // Direction goes into the operation and the count is passed as positive: -3 file marks
        // become MTBSF with 3, and done is then -3. If the drive fails part way, done stays 0.
        short op = kind == TAPEDEV_SPACE_FILEMARKS ? (count > 0 ? MTFSF : MTBSF)
                                                   : (count > 0 ? MTFSR : MTBSR);
        int r = tape_op(*d, op, count > 0 ? count : -count, "space");
        if (r == 0 && done)
            *done = count;
        return r;
    }
    // Forward, a file mark is passed; backward, the tape stops before it (on the side of
    // the beginning of the tape), as drives do.
    auto &recs = d->records;
    for (int n = 0; n < (count > 0 ? count : -count); ++n) {
        if (count > 0) {
            if (kind == TAPEDEV_SPACE_BLOCKS) {
                // The end of data is tested before the index is used. Five blocks forward with a
                // mark after the third end with done at 3 and the position just past the mark.
                if (d->position >= recs.size())
                    return fail(*d, TAPEDEV_ERR_UNEXPECTED_EOM, "end of data on " + d->path);
                if (recs[d->position++].length == 0)
                    return fail(*d, TAPEDEV_ERR_UNEXPECTED_FMK, "file mark on " + d->path);
            } else {
                // Skips data records up to the next mark, then steps over it; with no mark left,
                // the position stays at the end of the data.
                while (d->position < recs.size() && recs[d->position].length != 0)
                    ++d->position;
                if (d->position >= recs.size())
                    return fail(*d, TAPEDEV_ERR_UNEXPECTED_EOM, "end of data on " + d->path);
                ++d->position;
            }
        } else {
            if (kind == TAPEDEV_SPACE_BLOCKS) {
                if (d->position == 0)
                    return fail(*d, TAPEDEV_ERR_UNEXPECTED_EOM, "beginning of " + d->path);
                if (recs[--d->position].length == 0) {
                    ++d->position;
                    return fail(*d, TAPEDEV_ERR_UNEXPECTED_FMK, "file mark on " + d->path);
                }
            } else {
                // Looks at the record before the position. With data, data, mark, data and the
                // position at 4, it steps to 3, sees the mark at index 2 and ends at 2, so the
                // next read reports that mark.
                while (d->position > 0 && recs[d->position - 1].length != 0)
                    --d->position;
                if (d->position == 0)
                    return fail(*d, TAPEDEV_ERR_UNEXPECTED_EOM, "beginning of " + d->path);
                --d->position;
            }
        }
        // Updated after each completed step, so an early return still tells the caller how far the
        // spacing got.
        if (done)
            *done = count > 0 ? n + 1 : -(n + 1);
    }
    return TAPEDEV_ERR_NONE;
}

} // extern "C"
