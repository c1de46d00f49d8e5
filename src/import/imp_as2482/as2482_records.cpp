// AS2482 records, segments and fields. Offsets are from the start of a record or segment; every
// length read from the data is checked against the record that holds it.

#include "as2482.h"

#include "import_common.h"

#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/old_vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kestrum::imp {

namespace {

// The most bytes asked for in one read, and so also the longest record in the mode where each read
// is one record.
constexpr int kMaxRecord = 65536;
// A text line that reaches this size is cut here; what is left of it comes back from the next call
// as a record of its own.
constexpr int kMaxTextLine = 65532;
constexpr int kMaxAnnotation = 254;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Gives -1 when fewer than four characters are left. Callers reject everything below 5, so one
// test catches a missing, zero or negative length before it is cast to an unsigned size.
int length_field(const std::string &r, size_t at) {
    if (at + 4 > r.size())
        return -1;
    return static_cast<int>(as2482_digits(r.c_str() + at, 4));
}

} // namespace

// Scans left to right up to the width, a NUL or the first other character. A minus sign negates
// wherever it stands, so "1 2-" gives -12, and an all-blank field gives 0, the same as a written
// zero.
double as2482_digits(const char *text, int width) {
    double value = 0;
    bool negative = false;
    for (int i = 0; i < width && text[i]; ++i) {
        const char c = text[i];
        if (c == '-')
            negative = true;
        else if (c >= '0' && c <= '9')
            value = value * 10 + (c - '0');
        else if (c != ' ')
            break;
    }
    return negative ? -value : value;
}

// Adds digits from the right with a growing place value: "-0123" of width 5 gives 3 + 20 + 100 =
// 123, then the minus makes it -123. Digits must reach the right edge, as a blank in the last
// position gives 0. There is no test for a NUL, so the caller must supply width readable
// characters.
double as2482_real(const char *text, int width) {
    double value = 0, place = 1;
    int i = width - 1;
    for (; i >= 0 && text[i] >= '0' && text[i] <= '9'; --i) {
        value += (text[i] - '0') * place;
        place *= 10;
    }
    return i >= 0 && text[i] == '-' ? -value : value;
}

// Reads fixed offsets up to s[49], so the segment must be a full 50 bytes; definition() checks
// that first. The layout set here governs the feature records that follow, until another essential
// segment replaces it.
bool As2482Reader::essential(const char *s) {
    const char system = s[5];
    const int zone = static_cast<int>(as2482_digits(s + 6, 3));
    // The lengths are character counts; feature() uses them to cut each coordinate tuple into its
    // x, y and z fields.
    x_length_ = static_cast<int>(as2482_digits(s + 9, 2));
    x_offset_ = as2482_real(s + 11, 7);
    y_length_ = static_cast<int>(as2482_digits(s + 18, 2));
    y_offset_ = as2482_real(s + 20, 7);
    xy_scale_ = as2482_real(s + 27, 9);
    // The flag 'D' makes the scale a divisor: a field of 100 becomes 0.01, and raw digits 12345
    // then give 123.45 before the offset is added. A zero scale is left alone, as it cannot be
    // inverted.
    if (s[36] == 'D' && xy_scale_ != 0)
        xy_scale_ = 1 / xy_scale_;
    z_length_ = static_cast<int>(as2482_digits(s + 38, 1));
    z_offset_ = as2482_real(s + 39, 6);
    z_scale_ = as2482_real(s + 45, 4);
    if (s[49] == 'D' && z_scale_ != 0)
        z_scale_ = 1 / z_scale_;
    // Negative lengths are no lengths.
    x_length_ = std::max(x_length_, 0);
    y_length_ = std::max(y_length_, 0);
    z_length_ = std::max(z_length_, 0);
    if (verbose_ > (binary_ ? 2 : 1)) {
        ix_verbose_text("Coordinate information: x,y,z data lengths=%d,%d,%d.\n", x_length_,
                        y_length_, z_length_);
        ix_verbose_text("X offset, scale = %lf, %lf.\n", x_offset_, xy_scale_);
        ix_verbose_text("Y offset, scale = %lf, %lf.\n", y_offset_, xy_scale_);
        ix_verbose_text("Z offset, scale = %lf, %lf.\n", z_offset_, z_scale_);
    }
    // The caller looks at this flag once the whole record has been handled, copies the space and
    // clears it.
    space_changed_ = true;
    switch (system) {
    case 'A':
        space_ = {CoordSys_EN, "AGD66", ""};
        break;
    case 'G':
        space_ = {CoordSys_LL, "AGD66", ""};
        break;
    // Radian coordinates become degrees by folding the factor into the scale, so point() needs no
    // case of its own: 0.5236 radians comes out as about 30 degrees. This must follow the
    // inversion above, and the verbose lines show the scale without the factor.
    case 'R':
        space_ = {CoordSys_LL, "AGD66", ""};
        xy_scale_ *= kDegreesPerRadian;
        break;
    // This system is only warned about; the import goes on with uninterpreted coordinates.
    case 'I':
        ix_error_text("%s: Warning - ISG coordinate system not supported - setting to RAW.\n",
                      progname);
        space_ = {CoordSys_RAW, "RAW", "RAW"};
        break;
    case 'U':
        space_ = {CoordSys_RAW, "RAW", "RAW"};
        break;
    default:
        ix_error_text("%s: Bad coordinate system of '%c'\n", progname, system);
        return false;
    }
    // A nonzero zone replaces the projection chosen above: system 'A' with zone 55 gives
    // "TMAMG55". With zone 0 or a blank field, 'A' keeps its empty projection, which leaves the
    // output's projection as it was.
    if (zone != 0) {
        if (verbose_ > 0 && binary_)
            ix_verbose_text("AMG Zone is %d\n", zone);
        space_.projection = "TMAMG" + std::to_string(zone);
        space_.datum = "AGD66";
    }
    return true;
}

// Walks the segments that follow the record letter. A record of 5 bytes or fewer has no room for a
// segment and is accepted as it is, with the layout unchanged.
bool As2482Reader::definition(const std::string &r) {
    if (verbose_ > (binary_ ? 2 : 1))
        ix_verbose_text("\nDefinition record\n");
    if (r.size() <= 5)
        return true;
    size_t at = 1;
    while (at < r.size()) {
        const int length = length_field(r, at);
        // A length counts its own four digits and the type letter, so 5 is the least possible. The
        // same test guarantees that the walk moves forward and that a segment ends within its
        // record.
        if (length < 5 || at + static_cast<size_t>(length) > r.size()) {
            ix_error_text("\n%s: Bad segment length of '%d' for segment.\n", progname, length);
            // The text program keeps what earlier segments set and goes on with the next record;
            // the binary program stops the import.
            return !binary_;
        }
        ++segments_;
        const char type = r[at + 4];
        if (type == 'D') {
            if (verbose_ > (binary_ ? 3 : 1))
                ix_verbose_text("Descriptive segment of %4d bytes\n", length);
        } else if (type == 'E') {
            if (verbose_ > (binary_ ? 2 : 1))
                ix_verbose_text("Essential segment of %4d bytes\n", length);
            // Any other size has a different layout, so the rest of the record is ignored and the
            // current layout stays, which is 7 characters per axis and a scale of 1 if nothing has
            // set it yet.
            if (length != 50) {
                ix_error_text("%s: Warning - not AS2482 - 1984 - ignoring hdr.\n", progname);
                return true;
            }
            if (!essential(r.c_str() + at))
                return false;
        } else {
            ix_error_text("\n%s: Bad definition segment [%.10s...], length=%d\n", progname,
                          r.c_str() + at, length);
            return false;
        }
        at += static_cast<size_t>(length);
    }
    return true;
}

// Needs the layout from the definition records read before it, else the defaults apply. The
// feature kind is at offset 9, the number of axes at 10, and segments start at 12; each line or
// text is handed on as soon as it is decoded, so a failure can come after some elements were
// delivered.
bool As2482Reader::feature(const std::string &r, const std::function<bool(VecObj *)> &element) {
    if (verbose_ > 1 && (!binary_ || verbose_ == 3))
        ix_verbose_text("\nFeature record\n");
    // A record too short for this byte yields 0, which matches no kind and fails below instead of
    // being read past its end.
    const char kind = r.size() > 9 ? r[9] : 0;
    static const char *const kinds[] = {"\nLine Feature\n", "\nArea to Left Feature\n",
                                        "\nPoint Feature\n", "\nArea to Right Feature\n"};
    const char *name = kind == 'B'   ? kinds[0]
                       : kind == 'L' ? kinds[1]
                       : kind == 'P' ? kinds[2]
                       : kind == 'R' ? kinds[3]
                                     : nullptr;
    if (!name) {
        ix_error_text("\n%s: Bad feature [%.17s...]\n", progname, r.c_str());
        return false;
    }
    if (verbose_ > (binary_ ? 2 : 1))
        ix_verbose_text("%s", name);
    const char axes_char = r.size() > 10 ? r[10] : 0;
    if (axes_char < '1' || axes_char > '3') {
        ix_error_text("\n%s: Bad # of coord's for segment\n", progname);
        return false;
    }
    const int axes = axes_char - '0';
    // Characters in one tuple. With the default lengths of 7, one axis takes 7, two take 14 and
    // three take 21.
    const int width = x_length_ + (axes >= 2 ? y_length_ : 0) + (axes == 3 ? z_length_ : 0);
    // 17 is the segment start at 12 plus the smallest segment of 5 bytes; a shorter record holds
    // no segments and is accepted.
    if (r.size() < 17)
        return true;
    size_t at = 12;
    while (at < r.size()) {
        const int length = length_field(r, at);
        if (length < 5 || at + static_cast<size_t>(length) > r.size()) {
            ix_error_text("\n%s: Bad segment length of '%d' for segment.\n", progname, length);
            return false;
        }
        ++segments_;
        const char *s = r.c_str() + at;
        // Advanced before the segment is decoded, so that the skip below and the cases of the
        // switch all go on to the next segment.
        at += static_cast<size_t>(length);
        // Six bytes are the segment's head with no data after it. It is counted but skipped before
        // its type is examined.
        if (length == 6)
            continue;
        // Decodes the tuple at t, which must have width characters. The scale is applied before
        // the offset, y is 0 when there is only one axis, and z is worked out just for the verbose
        // message.
        const auto point = [&](const char *t, double *x, double *y) {
            *x = xy_scale_ * as2482_digits(t, x_length_) + x_offset_;
            *y = axes >= 2 ? xy_scale_ * as2482_digits(t + x_length_, y_length_) + y_offset_ : 0;
            if (verbose_ > 1 && !binary_)
                ix_verbose_text(
                    "Point X,Y,Z = %lf, %lf, %lf\n", *x, *y,
                    axes == 3
                        ? z_scale_ * as2482_digits(t + x_length_ + y_length_, z_length_) + z_offset_
                        : 0.0);
        };
        switch (s[4]) {
        case 'L': {
            // A zero width would divide by zero, so it gives no points. Bytes that do not fill a
            // tuple are ignored: a length of 50 with a width of 14 gives 44 / 14 = 3 points and
            // leaves 2 bytes unread.
            const int count = width > 0 ? (length - 6) / width : 0;
            if (verbose_ > 3)
                ix_verbose_text("Line segment of %4d bytes, %d points, %d axes\n", length, count,
                                axes);
            LineSegs line{};
            // Points at the link to fill next, which keeps the points in file order without a
            // special case for the first one.
            Point2DNode **tail = &line.first;
            for (int i = 0; i < count; ++i) {
                const char *t = s + 6 + static_cast<ptrdiff_t>(i) * width;
                // A question mark in the first position marks a bad tuple. Only that point is
                // dropped, so the line joins its neighbours directly.
                if (t[0] == '?') {
                    if (binary_ ? verbose_ > 0 : verbose_ > 1)
                        ix_error_text("%s: Warning. Ignoring a bad vector\n", progname);
                    continue;
                }
                auto *node = static_cast<Point2DNode *>(malloc_or_die(sizeof(Point2DNode)));
                node->next = nullptr;
                point(t, &node->point.x, &node->point.y);
                extremes_.add(node->point.x, node->point.y);
                *tail = node;
                tail = &node->next;
            }
            VecObj e{};
            e.type = VecObj_LineSegs;
            e.body = &line;
            // A line left without points is not passed on and counts as success.
            const bool ok = !line.first || element(&e);
            // The nodes are freed before the result is tested, so they are released on failure
            // too. The callback must therefore not keep pointers to them.
            for (Point2DNode *n = line.first; n;) {
                Point2DNode *next = n->next;
                std::free(n);
                n = next;
            }
            if (!ok)
                return false;
            break;
        }
        case 'A': {
            if (verbose_ > (binary_ ? 3 : 1))
                ix_verbose_text("Map Annotation segment of %4d bytes\n", length);
            // The fixed fields and the tuple must fit before any of them is read; with a width of
            // 14 the segment needs at least 49 bytes.
            if (length < 35 + width) {
                ix_error_text("\n%s: Bad segment length of '%d' for segment.\n", progname, length);
                return false;
            }
            const double rotation = as2482_digits(s + 6, 4);
            const double text_width = xy_scale_ * as2482_real(s + 10, 9) + x_offset_;
            const double text_height = xy_scale_ * as2482_real(s + 19, 8) + x_offset_;
            // The count the data declares; it is limited twice below, by the program's maximum and
            // by what the segment really holds.
            int chars = static_cast<int>(as2482_digits(s + 29, 4));
            if (chars <= 0) {
                ix_error_text("\n%s: Annotation has no length.\n", progname);
                return false;
            }
            if (chars > kMaxAnnotation) {
                ix_error_text("\n%s: Warning: Annotation text being truncated.\n", progname);
                chars = kMaxAnnotation;
            }
            // The text ends with its segment.
            chars = std::min(chars, length - 35 - width);
            // For example, a segment of 60 bytes with a width of 14 has 60 - 35 - 14 = 11
            // characters of text, so a declared count of 20 copies 11.
            std::string words(s + 35 + width, static_cast<size_t>(std::max(chars, 0)));
            Text text{};
            point(s + 35, &text.position.x, &text.position.y);
            extremes_.add(text.position.x, text.position.y);
            text.value1 = text_width;
            text.value2 = text_height;
            text.angle = rotation * M_PI / 180.0;
            // Points into the local string, so it is valid only until this case ends; the element
            // has to be consumed within the call below.
            text.text = words.data();
            if (verbose_ > (binary_ ? 3 : 1))
                ix_verbose_text("Map Text: W=%lf, H=%lf, R=%lf, text=%s\n", text_width, text_height,
                                rotation, words.c_str());
            VecObj e{};
            e.type = VecObj_Text;
            e.body = &text;
            if (!element(&e))
                return false;
            break;
        }
        // Name and symbol segments produce no element, and they do not fail the import.
        case 'N':
            if (verbose_ > (binary_ ? 3 : 1))
                ix_verbose_text("Name segment of %4d bytes\n", length);
            ix_error_text("\n%s: Warning: name segment not supported.\n", progname);
            break;
        case 'S':
            if (verbose_ > (binary_ ? 3 : 1))
                ix_verbose_text("Point Symbol segment of %4d bytes\n", length);
            if (!binary_ || verbose_ > 3)
                ix_error_text("\n%s: Warning: point segment not supported.\n", progname);
            break;
        default:
            ix_error_text("\n%s: Bad feature segment [%.10s...], length=%d\n", progname, s, length);
            return false;
        }
    }
    return true;
}

// Dispatches on the first letter. An empty record, such as a blank line, is accepted, while an
// unknown letter fails the import.
bool As2482Reader::record(const std::string &text, const std::function<bool(VecObj *)> &element) {
    if (text.empty())
        return true;
    switch (text[0]) {
    case 'D':
        return definition(text);
    case 'F':
        return feature(text, element);
    default:
        ix_error_text("\n%s: Bad AS2482 record starting with '%c'\n", progname, text[0]);
        return false;
    }
}

// Records of the input.

bool As2482Records::fill() {
    // Once the end or an error has been seen, the input is not read again, so later calls keep
    // reporting the end.
    if (end_)
        return false;
    // Drops the consumed bytes and keeps the unread ones in front of the new data, so the buffer
    // does not grow with the input.
    buffer_.erase(0, at_);
    at_ = 0;
    const size_t had = buffer_.size();
    buffer_.resize(had + kMaxRecord);
    int got = 0;
    // A failed read is treated as an empty one, which also ends the input; failed_ stays set so
    // that next() can tell an error from a normal end.
    if (ksm_generic_read(in_, buffer_.data() + had, kMaxRecord, &got) != 0 || got < 0) {
        failed_ = true;
        got = 0;
    }
    buffer_.resize(had + static_cast<size_t>(got));
    read_ += got;
    if (got == 0)
        end_ = true;
    return got > 0;
}

int As2482Records::get() {
    if (at_ >= buffer_.size() && !fill())
        return -1;
    // The cast keeps a byte of 0xFF as 255, distinct from the -1 that means the end.
    return static_cast<unsigned char>(buffer_[at_++]);
}

bool As2482Records::next(std::string *record, bool *failed) {
    record->clear();
    *failed = false;
    if (one_per_read_) {
        // Emptied first so that the buffer holds exactly one read, which is then the record
        // whatever its first byte is.
        buffer_.clear();
        at_ = 0;
        if (!fill()) {
            *failed = failed_;
            return false;
        }
        *record = buffer_;
        buffer_.clear();
        return true;
    }
    if (framing_ < 0) {
        const int first = get();
        if (first < 0) {
            *failed = failed_;
            return false;
        }
        // Puts the byte back for the real parse. The framing is decided once and holds for the
        // rest of the input.
        --at_;
        framing_ = first >= '0' && first <= '9' ? 1 : 0;
    }
    if (framing_ == 0) {
        int c;
        while ((c = get()) >= 0 && c != '\n') {
            record->push_back(static_cast<char>(c));
            if (record->size() == kMaxTextLine)
                break;
        }
        // A last line without a line end is still returned. If a read error cut it short, the
        // error is reported by the next call, which finds nothing more.
        if (c < 0 && record->empty()) {
            *failed = failed_;
            return false;
        }
        // The length counts the line end, as the line was read.
        if (verbose_ > 1)
            ix_verbose_text("Record len from fgets = %d\n",
                            static_cast<int>(record->size()) + (c == '\n' ? 1 : 0));
        if (verbose_ > 2)
            ix_verbose_text("%.70s\n", record->c_str());
        if (!record->empty() && record->back() == '\r')
            record->pop_back();
        return true;
    }
    for (;;) {
        char digits[5] = {0, 0, 0, 0, 0};
        // The input offset of the next byte: with 65536 bytes read and 536 still unread, it is
        // 65000.
        const int64_t start = read_ - static_cast<int64_t>(buffer_.size() - at_);
        int c = get();
        // Running out between records is a normal end unless a read failed; running out inside a
        // record, as below, is a failure.
        if (c < 0) {
            *failed = failed_;
            return false;
        }
        if (c == '^') {
            // A file separator: the next file starts at the next multiple of 2048 bytes.
            const int64_t skip = 2048 - (start + 1) % 2048;
            // A separator at offset 5000 gives 2048 - 5001 % 2048 = 1143 bytes to skip, and 5001 +
            // 1143 = 6144 is three blocks of 2048.
            for (int64_t k = 0; k < skip; ++k)
                if (get() < 0) {
                    if (verbose_)
                        ix_verbose_text("Unable to skip to next SACRS format file.\n");
                    *failed = failed_;
                    return false;
                }
            continue;
        }
        digits[0] = static_cast<char>(c);
        for (int k = 1; k < 4; ++k) {
            if ((c = get()) < 0) {
                *failed = true;
                return false;
            }
            digits[k] = static_cast<char>(c);
        }
        if (verbose_ > 1 && !one_per_read_)
            ix_verbose_text("Reading at offset : %8lx HEX\n", static_cast<unsigned long>(start));
        const int length = static_cast<int>(as2482_digits(digits, 4));
        if (verbose_ > 1)
            ix_verbose_text("Record len = [%s] (%d)\n", digits, length);
        if (length <= 0)
            return false; // a length that is not positive ends the input
        // The length includes its own four digits, so 1 to 3 cannot be right.
        if (length < 4) {
            *failed = true;
            return false;
        }
        // Starts at 4 because the digits are already consumed: "0054" is followed by 50 bytes, and
        // the record returned does not contain the length.
        for (int k = 4; k < length; ++k) {
            if ((c = get()) < 0) {
                // The record ends before the length it declares.
                *failed = true;
                return false;
            }
            record->push_back(static_cast<char>(c));
        }
        return true;
    }
}

} // namespace kestrum::imp
