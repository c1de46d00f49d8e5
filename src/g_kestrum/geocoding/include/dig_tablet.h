#pragma once
// The digitizing tablet's output without the toolkit: the record layout a type file describes,
// the ring buffer that a serial line's reads fill and the cutting of it into records, and the
// affine transform from tablet to map coordinates through three control points.

#include <cstdint>
#include <memory>
#include <string>

struct DigTypeInfo;

constexpr int TabletRingSize = 10240;
// A read asks for seven records; the longest record whose read still fits the ring.
constexpr int TabletMaxLength = TabletRingSize / 7;

struct TabletField {
    int start = 0;
    int width = 0; // 0: the record has no such field
    char format[16] = "";
};

struct TabletFormat {
    int length = 0;     // L, bytes of one record
    int terminator = 0; // code of the record's last byte
    TabletField x, y, flag;
    int status_offset = -1; // -1: no status field
    char up = 0;            // status character of a lifted pen
    int read_size = 0;      // C = 7 x L
};

struct TabletRecord {
    double x = 0;
    double y = 0;
    uint16_t flag = 0;
    char status = 0;
};

struct TabletReader {
    std::unique_ptr<char[]> ring{new char[TabletRingSize]()};
    int rd = 0;
    int wr = 0;
    int data_end = TabletRingSize;
    int undecodable = 0;
    int failed_reads = 0;
    int got = 0;
    bool full = false;
};

// Builds the format from a type record; returns null, or the message that refuses the record.
const char *dig_build_format(const DigTypeInfo *type, TabletFormat *format);

void tablet_reader_reset(TabletReader &reader);

// Before a read: true when the line is broken (eight records in a row could not be decoded);
// otherwise moves the positions so that a read of format.read_size bytes at ring + wr is safe.
bool tablet_reader_prepare(TabletReader &reader, const TabletFormat &format);

// After a read of got bytes at ring + wr: 1 when a record was decoded into record (its first
// byte was at *start), 0 otherwise.
int tablet_reader_take(TabletReader &reader, const TabletFormat &format, int got,
                       TabletRecord *record, int *start = nullptr);

// The buffer's bytes from eight records before rd, as the closing message quotes them.
std::string tablet_reader_backlog(const TabletReader &reader, const TabletFormat &format);

// E = c[1] X + c[2] Y + c[0], N = c[4] X + c[5] Y + c[3] through three control points
// (tablet x, y and map e, n); false when the points are collinear (c unchanged).
bool dig_fit_affine(const double x[3], const double y[3], const double e[3], const double n[3],
                    double c[6]);

inline void dig_apply_affine(const double c[6], double x, double y, double *e, double *n) {
    *e = c[1] * x + c[2] * y + c[0];
    *n = c[4] * x + c[5] * y + c[3];
}
