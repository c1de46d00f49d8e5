// dBASE III attribute files of dBASE workspaces: reading fields through a read-only view, and
// writing the header and field descriptors. Counts and lengths from the header are checked
// against the file before any field is taken.
#include "arc_bytes.h"
#include "arc_files.h"
#include "arc_internal.h"
#include "kestrum/arcinfo/aio.h"
#include "kestrum/platform/fd_io.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

using namespace arcinfo;

// Reads and writes dBASE III tables at the byte level. A file is opened as a mapped view,
// header_of decodes the counts and lengths for each query, and a field is copied out as text after
// its range is checked against that header and the mapped size. For output, the header must be
// written first and then one descriptor per field in order, since the descriptor writer does not
// seek. The byte order follows the swap setting in both directions.
std::string arcinfo::dbase_e_format(double value) {
    char text[64];
    snprintf(text, sizeof text, "%E", value);
    std::string s = text;
    const size_t e = s.find('E');
    if (e == std::string::npos || e + 2 > s.size())
        return s; // not a finite number: as printed
    // Pads the exponent to three digits: 1500 prints as 1.500000E+03, whose digits "03" become
    // "003", giving 1.500000E+003.
    std::string digits = s.substr(e + 2);
    while (digits.size() < 3)
        digits.insert(0, "0");
    return s.substr(0, e + 2) + digits;
}

namespace {
struct DbfHeader {
    int64_t records = 0;
    int64_t header_length = 0;
    int64_t record_length = 0;
    int64_t fields = 0;
};

bool header_of(const ArcCoverFile *f, DbfHeader *h) {
    if (!f->data || f->data_size < 32)
        return false;
    const bool big = f->swap != 0;
    h->records = get_i32(f->data + 4, big);
    // The cast keeps lengths of 32768 and more from turning negative.
    h->header_length = static_cast<uint16_t>(get_i16(f->data + 8, big));
    h->record_length = static_cast<uint16_t>(get_i16(f->data + 10, big));
    // The header is 32 bytes, 32 more for each field and a closing byte, so a length of 97 means 2
    // fields. A table without records reports no fields.
    h->fields = h->records == 0 ? 0 : (h->header_length - 33) / 32;
    return true;
}

bool write_all(int fd, const uint8_t *p, size_t n) {
    return kestrum::fdio::write_full(fd, p, n);
}
} // namespace

extern "C" {

int ksmarc_open_dbf_file(ArcCoverHandle *handle, ArcCoverFile *file, int layout, const char *name,
                         int32_t *records, int32_t *fields) {
    // Cleared before any check, so a failed open leaves both counts at 0.
    if (records)
        *records = 0;
    if (fields)
        *fields = 0;
    if (!handle || !file || !name || !file->present)
        return 1;
    if (!make_full_name(handle->workspace->path, handle->name, name, handle->ext_naming))
        return 1;
    // Copied at once, as the helper only keeps the last name it made.
    const std::string path = arc_last_made_name();
    if (arc_last_made_size() <= 0)
        return 1;
    // Gives up whatever `file` held before its members are filled again.
    close_mapped_file(file);
    file->open = 1;
    file->layout = layout;
    file->swap = handle->swap;
    file->dbase = handle->dbase;
    file->buffer_size = 4096;
    file->buffer = static_cast<uint8_t *>(aio_malloc_or_die(4096));
    if (!map_whole(path, &file->data, &file->data_size, &file->data_handles) || !file->data) {
        ksmarc_close_dbf_file(file);
        return 1;
    }
    int32_t r = 0, m = 0;
    if (ksmarc_get_dbf_file_info(file, &r, &m) == 0) {
        if (records)
            *records = r;
        if (fields)
            *fields = m;
    }
    return 0;
}

int ksmarc_close_dbf_file(ArcCoverFile *file) {
    if (file)
        close_mapped_file(file);
    return 0;
}

int ksmarc_get_dbf_file_info(ArcCoverFile *file, int32_t *records, int32_t *fields) {
    DbfHeader h;
    if (!file || !header_of(file, &h))
        return 1;
    // The count is signed in the file; a negative one is reported as 0.
    if (records)
        *records = h.records < 0 ? 0 : static_cast<int32_t>(h.records);
    if (fields)
        *fields = h.fields < 0 ? 0 : static_cast<int32_t>(h.fields);
    return 0;
}

// Copies field m of record n, both counted from 1, into a new block that passes to the caller. On
// failure *text is null.
int ksmarc_dbf_get_string_field(ArcCoverFile *file, int n, int m, char **text) {
    if (text)
        *text = nullptr;
    DbfHeader h;
    if (!file || !text || !header_of(file, &h) || n < 1 || m < 1 || n > h.records || m > h.fields)
        return 1;
    // The descriptors must lie inside the header, the header inside the file.
    if (h.header_length < 33 + 32 * int64_t{m} || h.header_length > file->data_size)
        return 1;
    int64_t before = 0;
    // Descriptor k starts at byte 32 * k, right after the 32-byte header for k = 1, and holds its
    // width at byte 16.
    for (int k = 1; k < m; ++k)
        before += file->data[32 * k + 16];
    const int64_t width = file->data[32 * int64_t{m} + 16];
    // The 1 skips the deletion flag that opens each record. With a header of 97, records of 19 and
    // widths 10 and 8, field 2 of record 3 starts at 97 + 38 + 1 + 10 = 146.
    const int64_t offset = h.header_length + h.record_length * (int64_t{n} - 1) + 1 + before;
    // The field must end inside its record as well as inside the file, or it would run into the
    // next record.
    if (before + width + 1 > h.record_length || offset + width > file->data_size)
        return 1;
    auto *out = static_cast<char *>(aio_malloc_or_die(static_cast<size_t>(width) + 1));
    memcpy(out, file->data + offset, static_cast<size_t>(width));
    *text = out;
    return 0;
}

int ksmarc_dbf_write_header(int fd, int records, int fields, int record_length, int swap) {
    if (lseek(fd, 0, SEEK_SET) != 0)
        return 1;
    uint8_t head[32] = {};
    head[0] = 3;
    time_t now = time(nullptr);
    struct tm tm_now;
    // If the clock cannot be read, the date bytes stay 0 and the header is still written.
    if (now != static_cast<time_t>(-1) && localtime_r(&now, &tm_now)) {
        head[1] = static_cast<uint8_t>(tm_now.tm_year);
        head[2] = static_cast<uint8_t>(tm_now.tm_mon + 1);
        head[3] = static_cast<uint8_t>(tm_now.tm_mday);
    }
    const bool big = swap != 0;
    put_i32(head + 4, records, big);
    // The inverse of the field count in header_of: 2 fields give 97. The closing byte is counted
    // here but not written.
    put_i16(head + 8, fields * 32 + 33, big);
    put_i16(head + 10, record_length, big);
    return write_all(fd, head, sizeof head) ? 0 : 1;
}

int ksmarc_dbf_write_field_descriptor(int fd, const char *name, int width, int decimals) {
    uint8_t d[32] = {};
    // Takes at most 11 bytes; a shorter name is padded by the zeros of `d`, and a null name leaves
    // it blank.
    const size_t n = name ? strnlen(name, 11) : 0;
    if (n)
        memcpy(d, name, n);
    d[11] = 'N';
    d[16] = static_cast<uint8_t>(width);
    d[17] = static_cast<uint8_t>(decimals);
    return write_all(fd, d, sizeof d) ? 0 : 1;
}

} // extern "C"
