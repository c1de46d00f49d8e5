/*
 * Turns the bytes a tablet sends into position records and, separately, fits the affine transform
 * from tablet to map positions. dig_build_format checks the textual type description and yields
 * the TabletFormat that the reader functions work from. For each read, tablet_reader_prepare makes
 * room for read_size bytes at wr, and once bytes are stored there tablet_reader_take counts them
 * in and decodes at most one record. TabletReader carries the state between calls: rd and wr are
 * ring offsets, and data_end marks where valid data stops before the wrap.
 */
#include "dig_tablet.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/digitizer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kPositionText =
    "Please specify a valid X position or Y position string\t\t in the type file.";

// "start,end" with 0 <= start <= end < length.
bool read_range(const char *text, int length, TabletField *field) {
    // Both ends are inclusive: "0,4" gives start 0 and width 5, "7,7" a single character. On
    // failure *field keeps its old contents.
    int start = 0, end = 0;
    if (!text || sscanf(text, "%d,%d", &start, &end) != 2)
        return false;
    if (start < 0 || end < start || end >= length)
        return false;
    field->start = start;
    field->width = end - start + 1;
    return true;
}

// The field's bytes as a string of their own: a scan never runs past the field, however many
// blanks it skips.
template <typename T> void scan_field(const char *record, const TabletField &field, T *value) {
    char text[TabletMaxLength + 1];
    memcpy(text, record + field.start, static_cast<size_t>(field.width));
    text[field.width] = '\0';
    // A field that does not scan leaves *value alone, so the record keeps its previous reading.
    T v{};
    if (sscanf(text, field.format, &v) == 1)
        *value = v;
}

// Expects a whole record at rd, so callers check record_fits and the terminator first. *start
// receives the ring offset of the record before rd moves past it.
void decode(TabletReader &r, const TabletFormat &f, TabletRecord *record, int *start) {
    const char *rec = r.ring.get() + r.rd;
    r.undecodable = 0;
    scan_field(rec, f.x, &record->x);
    scan_field(rec, f.y, &record->y);
    if (f.flag.width > 0) {
        unsigned int flag = record->flag;
        // A one-character flag is read as hexadecimal, so "A" gives 10; a wider one is decimal.
        if (f.flag.width == 1) {
            scan_field(rec, f.flag, &flag);
        } else {
            int value = static_cast<int>(flag);
            scan_field(rec, f.flag, &value);
            flag = static_cast<unsigned int>(value);
        }
        record->flag = static_cast<uint16_t>(flag & 0xFFFF);
    }
    if (f.status_offset >= 0)
        record->status = rec[f.status_offset];
    if (start)
        *start = r.rd;
    r.rd += f.length;
}

// A record examined at rd lies wholly inside the valid data.
bool record_fits(const TabletReader &r, const TabletFormat &f) {
    return r.rd >= 0 && r.rd + f.length <= r.data_end;
}

} // namespace

// Returns nullptr on success, otherwise the message to show. *format is assigned only after the
// last check, so a rejected type leaves it unchanged.
const char *dig_build_format(const DigTypeInfo *type, TabletFormat *format) {
    if (!type)
        return "Please specify a valid type file";
    TabletFormat f;
    // A read asks for seven records at once and must fit the ring.
    if (type->DigStringLength < 2 || type->DigStringLength > TabletMaxLength)
        return "Please specify a valid digitizer string length\t\t in the type file.";
    f.length = type->DigStringLength;
    if (!type->XPosition || !type->YPosition)
        return kPositionText;
    if (type->FlagPosition && !read_range(type->FlagPosition, f.length, &f.flag))
        return kPositionText;
    if (type->StatusPosition) {
        int offset = -1;
        if (sscanf(type->StatusPosition, "%d", &offset) != 1 || offset < 0 || offset >= f.length)
            return kPositionText;
        if (!type->ButtonUp || !type->ButtonUp[0])
            return "Please specify an Up character in the type file.";
        f.status_offset = offset;
        f.up = type->ButtonUp[0];
    }
    if (!read_range(type->XPosition, f.length, &f.x) ||
        !read_range(type->YPosition, f.length, &f.y))
        return kPositionText;
    // A width of 5 produces "%5lf".
    snprintf(f.x.format, sizeof f.x.format, "%%%dlf", f.x.width);
    snprintf(f.y.format, sizeof f.y.format, "%%%dlf", f.y.width);
    if (f.flag.width == 1)
        snprintf(f.flag.format, sizeof f.flag.format, "%%%dx", f.flag.width);
    else if (f.flag.width > 1)
        snprintf(f.flag.format, sizeof f.flag.format, "%%%dd", f.flag.width);
    const char *last = type->LastCharacter;
    // The names must be tried before the hexadecimal scan, which would read the C of "CR" as 12. A
    // code such as "0D" gives 13, and text that fits neither form leaves the default terminator.
    if (last && (!KSS_strcasecmp(last, "CR")))
        f.terminator = 13;
    else if (last && (!KSS_strcasecmp(last, "LF") || !KSS_strcasecmp(last, "NL")))
        f.terminator = 10;
    else if (last) {
        unsigned int code = 0;
        if (sscanf(last, "%x", &code) == 1)
            f.terminator = static_cast<int>(code & 0xFF);
    }
    f.read_size = 7 * f.length;
    *format = f;
    return nullptr;
}

void tablet_reader_reset(TabletReader &r) {
    // The zeros also serve tablet_reader_backlog, whose text ends at the first zero byte.
    memset(r.ring.get(), 0, TabletRingSize);
    r.rd = r.wr = 0;
    r.data_end = TabletRingSize;
    r.undecodable = r.failed_reads = r.got = 0;
    r.full = false;
}

// Returns true, with nothing moved, once eight failed decodes have piled up without a good record;
// decode sets that count back to zero.
bool tablet_reader_prepare(TabletReader &r, const TabletFormat &f) {
    if (r.undecodable >= 8)
        return true;
    const int L = f.length, C = f.read_size;
    // A read must land in one contiguous piece, so the writer wraps early and data_end remembers
    // where the older data stops.
    if (r.wr + C >= TabletRingSize) {
        r.data_end = r.wr;
        r.wr = 0;
    }
    if (r.rd + L > r.data_end)
        r.rd = 0;
    if (r.wr < r.rd) {
        // The coming read would overwrite unread bytes, so the oldest are given up and rd restarts
        // C bytes behind wr. With L 10, wr 100 and rd 150 the gap of 50 is below 70, and rd
        // becomes 30.
        if (r.rd - r.wr < C) {
            r.rd = r.wr - C;
            if (r.rd < 0)
                r.rd += r.data_end;
        }
    } else {
        int q = (TabletRingSize - C) / L;
        if (q * L - r.wr + r.rd < C) {
            r.rd = r.wr - C;
            if (r.rd < 0)
                r.rd += r.data_end;
        }
    }
    // The moves above can leave rd where no whole record fits before the data's end.
    if (!record_fits(r, f))
        r.rd = 0;
    return false;
}

// Returns 1 when a record was decoded, 0 when more data is needed or the bytes did not line up.
// The got bytes must already be in the ring at wr.
int tablet_reader_take(TabletReader &r, const TabletFormat &f, int got, TabletRecord *record,
                       int *start) {
    const int L = f.length;
    r.got = got;
    r.wr += got;
    r.failed_reads = 0;
    // Unread data may run over the wrap, in which case it is the stretch up to data_end plus the
    // stretch before wr.
    if (r.wr >= r.rd ? r.wr - r.rd < L : (r.data_end - r.rd) + r.wr < L)
        return 0;
    r.full = got == f.read_size;
    // A full read means the tablet is ahead of us, so older records are skipped for the newest
    // position. Two lengths are kept because a misaligned start needs up to one to find a
    // terminator and one more for the record after it.
    if (r.full)
        r.rd = r.wr - 2 * L;
    if (!record_fits(r, f))
        r.rd = 0;
    const char *ring = r.ring.get();
    // The cast matters for codes above 127, which a signed char holds as negative values.
    if (ring[r.rd + L - 1] == static_cast<char>(f.terminator)) {
        decode(r, f, record, start);
        return 1;
    }
    // Resynchronises by stepping just past the next terminator. With L 10, rd 150 and a terminator
    // at 153, the next record is 154 to 163. After a partial read that record is left for the next
    // call, with rd already aligned.
    for (int i = 0; i < L && r.rd < r.data_end; ++i) {
        char c = ring[r.rd++];
        if (c != static_cast<char>(f.terminator))
            continue;
        if (r.full && record_fits(r, f) && ring[r.rd + L - 1] == static_cast<char>(f.terminator)) {
            decode(r, f, record, start);
            return 1;
        }
        ++r.undecodable;
        return 0;
    }
    ++r.undecodable;
    return 0;
}

// Starts up to eight records before rd and stops at a zero byte or the ring's end.
std::string tablet_reader_backlog(const TabletReader &r, const TabletFormat &f) {
    int from = r.rd - 8 * f.length;
    if (from < 0)
        from = 0;
    if (from >= TabletRingSize)
        return {};
    const char *p = r.ring.get() + from;
    return std::string(p, strnlen(p, static_cast<size_t>(TabletRingSize - from)));
}

// Solves the normal equations by Cholesky factorisation, giving e = c[0] + c[1]*x + c[2]*y and n
// likewise from c[3] on. On false, c is untouched.
bool dig_fit_affine(const double x[3], const double y[3], const double e[3], const double n[3],
                    double c[6]) {
    // Positions are taken relative to the points' means: the normal equations of map
    // coordinates in the millions would lose the digits that far positions need.
    const double mx = (x[0] + x[1] + x[2]) / 3, my = (y[0] + y[1] + y[2]) / 3;
    const double me = (e[0] + e[1] + e[2]) / 3, mn = (n[0] + n[1] + n[2]) / 3;
    double m[3][3] = {}, rhs[3][2] = {};
    for (int i = 0; i < 3; ++i) {
        const double a[3] = {1.0, x[i] - mx, y[i] - my};
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k)
                m[j][k] += a[j] * a[k];
            rhs[j][0] += a[j] * (e[i] - me);
            rhs[j][1] += a[j] * (n[i] - mn);
        }
    }
    double scale = std::fmax(m[0][0], std::fmax(m[1][1], m[2][2]));
    // Pivots are judged relative to the largest diagonal entry. Points (0,0), (1,1), (2,2) give
    // p33 = 2 - 2 = 0 and are refused as collinear. The negated comparisons refuse NaN too.
    double tiny = 1e-12 * scale;
    double p11 = m[0][0];
    if (!(p11 > tiny))
        return false;
    double l11 = std::sqrt(p11);
    double l21 = m[1][0] / l11, l31 = m[2][0] / l11;
    double p22 = m[1][1] - l21 * l21;
    if (!(p22 > tiny))
        return false;
    double l22 = std::sqrt(p22);
    double l32 = (m[2][1] - l31 * l21) / l22;
    double p33 = m[2][2] - (l31 * l31 + l32 * l32);
    if (!(p33 > tiny))
        return false;
    double l33 = std::sqrt(p33);
    for (int col = 0; col < 2; ++col) {
        double y1 = rhs[0][col] / l11;
        double y2 = (rhs[1][col] - l21 * y1) / l22;
        double y3 = (rhs[2][col] - l31 * y1 - l32 * y2) / l33;
        double c3 = y3 / l33;
        double c2 = (y2 - l32 * c3) / l22;
        double c1 = (y1 - l21 * c2 - l31 * c3) / l11;
        // Undoes the centring, so the coefficients apply to plain tablet positions.
        c[3 * col] = (col == 0 ? me : mn) + c1 - c2 * mx - c3 * my;
        c[3 * col + 1] = c2;
        c[3 * col + 2] = c3;
    }
    return true;
}
