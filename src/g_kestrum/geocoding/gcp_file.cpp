// The GCP text file. Point lines carry the name quoted and escaped, the two flags and the five
// coordinates; every other line the writer writes is a comment or empty, so its files read back
// to the same points. Latitude and longitude stay in radians.
#include "gcp_file.h"

#include "kestrum/platform/large_block.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/util/strings.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void add(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string &out, const char *format, ...) {
    std::va_list ap;
    va_start(ap, format);
    std::va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, ap);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(ap);
}

// The name escaped and quoted; a point without a name (or with an empty one, which a quoted
// empty name would read back as none) is its one-based position.
std::string quoted_name(const ControlPoint &p, int index) {
    std::string name;
    if (p.Point && *p.Point) {
        char *escaped = strsave_backquote_chars(p.Point);
        char *quoted = quote_string(escaped);
        name = quoted;
        safe_free(quoted);
        safe_free(escaped);
    } else {
        name = "\"" + std::to_string(index + 1) + "\"";
    }
    return name;
}

const char *warp_type_name(int type) {
    switch (type) {
    case Warp_Polynomial:
        return "Polynomial";
    case Warp_Triangulated:
        return "Triangulation";
    case Warp_Ortho:
        return "OrthoRectification";
    case Warp_OrthoAdvanced:
        return "OrthoRectification with Given Exterior orientation";
    default:
        return "Non GCP based";
    }
}

// A coordinate in the file's format; a value that is not the missing-value marker but would be
// written as the marker's text would read back as missing and its point turned off. Such a
// value gets the decimals that give it back exactly: that keeps it apart from the marker, and
// a file read and saved again holds the same text.
std::string coord_text(double value, int width, int decimals, double marker) {
    char text[512];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
    if (value == marker || std::atof(text) != marker)
        return text;
    for (int d = decimals + 1; d <= 17; ++d) {
        std::snprintf(text, sizeof text, "%*.*f", width, d, value);
        if (std::atof(text) == value)
            break;
    }
    return text;
}

bool has_missing_value(const ControlPoint &p) {
    return p.CellX == GCP_NO_CELL || p.CellY == GCP_NO_CELL || p.ToX == GCP_NO_COORD ||
           p.ToY == GCP_NO_COORD;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A new string of the characters from begin to end (which hold no NUL).
char *saved(const char *begin, const char *end) {
    const size_t length = static_cast<size_t>(end - begin);
    auto *copy = static_cast<char *>(malloc_or_die(length + 1));
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return copy;
}

// The number a token begins with, as strtod reads it. A token that is a decimal number and
// nothing else, with a finite value, is read by from_chars (the same correctly rounded value,
// several times faster); any other (a sign "+", hexadecimal, infinity, NaN, out of range, a
// trailing word) by strtod, which stops at the blank or line end after the token.
double number_of(const char *token, const char *end) {
    // A plain decimal ("-5810000.1234567") of at most 19 digits whose digits, read as a whole
    // number, are at most 2^53 and with at most 22 decimals: that whole number and the power of
    // ten are exact doubles, so their quotient is the correctly rounded value itself.
    static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char *c = token;
    const bool negative = c < end && *c == '-';
    if (negative)
        ++c;
    uint64_t digits = 0;
    int count = 0, decimals = 0;
    bool point = false;
    for (; c < end && count <= 19; ++c) {
        if (*c >= '0' && *c <= '9') {
            digits = digits * 10 + static_cast<uint64_t>(*c - '0');
            ++count;
            decimals += point ? 1 : 0;
        } else if (*c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (c == end && count > 0 && count <= 19 && digits <= (uint64_t{1} << 53) && decimals <= 22) {
        const double value = static_cast<double>(digits) / kPowers[decimals];
        return negative ? -value : value;
    }
    double value = 0.0;
    const auto [stop, error] = std::from_chars(token, end, value);
    if (error == std::errc() && stop == end && std::isfinite(value))
        return value;
    // strtod stops at the blank or line end after the token at the latest, so it reads a copy.
    char small[64];
    std::string large;
    const size_t length = static_cast<size_t>(end - token);
    const char *copy = small;
    if (length < sizeof small) {
        std::memcpy(small, token, length);
        small[length] = '\0';
    } else {
        large.assign(token, length);
        copy = large.c_str();
    }
    return std::strtod(copy, nullptr);
}

// Whether the text at s (up to end) begins with the keyword, in any case, as strncasecmp
// compares it: the keyword is lower-case letters.
bool begins_with_word(const char *s, const char *end, const char *word) {
    for (; *word; ++s, ++word)
        if (s >= end || (*s | 0x20) != *word)
            return false;
    return true;
}

} // namespace

int gcp_count_on(const WarpControl &warp) {
    int n = 0;
    for (int i = 0; i < warp.NrControlPoints; ++i)
        if (warp.ControlPoints[i].On)
            ++n;
    return n;
}

std::string gcp_file_text(const WarpControl &warp, const char *dataset_kss, int n_on,
                          const GcpRowInfo *rows, int n_rows) {
    std::string out;
    const CoordSpace &space = warp.CoordinateSpace;
    const int count = warp.ControlPoints ? warp.NrControlPoints : 0;
    add(out, "#\n");
    add(out, "# GCPs for dataset    : %s\n", dataset_kss ? dataset_kss : "");
    add(out, "#\n");
    add(out, "# Total number of GCPs: %d\n", count);
    add(out, "# Number turned on    : %d\n", n_on);
    add(out, "# Warp order          : %d\n", warp.WarpOrder);
    add(out, "# GCP CORRECTED map projection details:\n");
    add(out, "#      Map Projection : %s\n", space.projection ? space.projection : "");
    add(out, "#          Datum      : %s\n", space.datum ? space.datum : "");
    add(out, "#          Rotation   : %.3f\n", space.rotation * 180.0 / 3.141592653589793);
    add(out, "#\n");
    if (count > 0)
        add(out,
            "#      Point  On Locked      Cell-X    Cell-Y            To-X            To-Y     "
            "To-Z\n");
    for (int i = 0; i < count; ++i) {
        const ControlPoint &p = warp.ControlPoints[i];
        add(out, "%12s %3s    %3s   %s %s %s %s %9.5f\n", quoted_name(p, i).c_str(),
            p.On ? "Yes" : "No", p.Locked ? "Yes" : "No",
            coord_text(p.CellX, 9, 3, GCP_NO_CELL).c_str(),
            coord_text(p.CellY, 9, 3, GCP_NO_CELL).c_str(),
            coord_text(p.ToX, 15, 7, GCP_NO_COORD).c_str(),
            coord_text(p.ToY, 15, 7, GCP_NO_COORD).c_str(), p.ToZ);
    }
    add(out, "\n");
    add(out, "# RMS error report:\n");
    add(out, "# Warp Type - %s\n", warp_type_name(warp.WarpType));
    if (n_on > 3) {
        if (warp.WarpType == Warp_Ortho || warp.WarpType == Warp_OrthoAdvanced) {
            const GivenOrthoInfo &o =
                warp.WarpType == Warp_Ortho ? warp.calculated_orientation : warp.given_orientation;
            add(out, "#\n");
            add(out, "# Exterior Orientation Parameters:\n");
            add(out, "# Angular units are in radians\n");
            add(out, "# Attitude omega    %3.10f\n", o.AttitudeOmega);
            add(out, "# Attitude phi      %3.10f\n", o.AttitudePhi);
            add(out, "# Attitude kappa    %3.10f\n", o.AttitudeKappa);
            add(out, "# Exposure Center X %15.7f\n", o.ExposureCenterX);
            add(out, "# Exposure Center Y %15.7f\n", o.ExposureCenterY);
            add(out, "# Exposure Center Z %15.7f\n", o.ExposureCenterZ);
            add(out, "#\n");
        }
        add(out, "#                -----ACTUAL-----    ---PREDICTED---\n");
        add(out, "#       Point    Cell-X    Cell-Y    Cell-X    Cell-Y      RMS\n");
        double total = 0.0;
        for (int i = 0; i < count; ++i) {
            const ControlPoint &p = warp.ControlPoints[i];
            const GcpRowInfo none{};
            const GcpRowInfo &r = rows && i < n_rows ? rows[i] : none;
            add(out, "#%12s %9.3f %9.3f %9.3f %9.3f %8.4f %s\n", quoted_name(p, i).c_str(), p.CellX,
                p.CellY, r.predicted_x, r.predicted_y, r.rms, p.On ? "" : "OFF");
            if (p.On)
                total += r.rms;
        }
        add(out, "#\n");
        add(out, "# Average RMS error : %6.3f\n", total / n_on);
        add(out, "#   Total RMS error : %6.3f\n", total);
        if (n_on != count)
            add(out, "# Note: Total and average RMS errors do not include OFF points\n");
    }
    add(out, "# End of GCP details\n");
    return out;
}

namespace {

// Appends a point; the array grows by half its size at a time (`capacity` elements allocated),
// so that a file of n points is read in time linear in n.
void append_point(WarpControl *warp, const ControlPoint &p, size_t &capacity) {
    const size_t n = warp->ControlPoints ? static_cast<size_t>(warp->NrControlPoints) : 0;
    if (n + 1 > capacity) {
        capacity = n + 1 + (n + 1) / 2;
        warp->ControlPoints = static_cast<ControlPoint *>(
            realloc_or_die(warp->ControlPoints, sizeof(ControlPoint) * capacity));
    }
    warp->ControlPoints[n] = p;
    warp->NrControlPoints = static_cast<int>(n + 1);
}

// The point of one line (the characters up to end, or up to a NUL before it), or none.
bool parse_line(const char *line, const char *line_end, ControlPoint &out);

} // namespace

int gcp_file_read_line(const char *line, WarpControl *warp) {
    ControlPoint p{};
    if (!parse_line(line, line + std::strlen(line), p))
        return 0;
    size_t capacity = warp->ControlPoints ? static_cast<size_t>(warp->NrControlPoints) : 0;
    append_point(warp, p, capacity);
    return 1;
}

namespace {

bool parse_line(const char *line, const char *line_end, ControlPoint &out) {
    // The character at q: a NUL at the line's end.
    auto at = [line_end](const char *q) { return q < line_end ? *q : '\0'; };
    const char *s = line;
    while (is_blank(at(s)))
        ++s;
    const char *first_token = s;
    bool have_name = false;
    const char *name_begin = nullptr;
    const char *name_end = nullptr;
    bool name_is_empty = false;
    int flags = 0;
    bool flag_value[2] = {false, false};
    int numbers = 0;
    double value[5] = {0, 0, 0, 0, 0};
    while (at(s) && at(s) != '\n' && at(s) != '#') {
        const char *token = s;
        const char *end = s;
        if (at(s) == '"' && !have_name) {
            if (at(s + 1) == '"') {
                have_name = true;
                name_is_empty = true;
                end = s + 2;
            } else {
                const char *r = s + 1;
                while (at(r) && at(r) != '"' && at(r) != '\n') {
                    if (at(r) == '\\' && at(r + 1) && at(r + 1) != '\n')
                        ++r;
                    ++r;
                }
                if (at(r) != '"')
                    break; // no closing quote: the name and the rest of the line are dropped
                name_begin = s + 1;
                name_end = r;
                have_name = true;
                end = r + 1;
            }
            while (at(end) && !is_blank(at(end)) && at(end) != '\n')
                ++end;
        } else {
            while (at(end) && !is_blank(at(end)) && at(end) != '\n')
                ++end;
            const bool yes = begins_with_word(token, line_end, "yes");
            if (yes || begins_with_word(token, line_end, "no")) {
                if (flags < 2)
                    flag_value[flags] = yes;
                ++flags;
            } else {
                if (numbers < 5)
                    value[numbers] = number_of(token, end);
                ++numbers;
            }
        }
        s = end;
        while (is_blank(at(s)))
            ++s;
    }
    if (numbers > 5)
        numbers = 5;
    if (!have_name && flags == 0 && numbers == 0)
        return false;

    ControlPoint p{};
    p.CellX = GCP_NO_CELL;
    p.CellY = GCP_NO_CELL;
    p.ToX = GCP_NO_COORD;
    p.ToY = GCP_NO_COORD;
    p.ToZ = 0.0;
    switch (numbers) {
    case 1:
        p.ToY = value[0];
        break;
    case 2:
        p.ToX = value[0];
        p.ToY = value[1];
        break;
    case 3:
        p.CellY = value[0];
        p.ToX = value[1];
        p.ToY = value[2];
        break;
    case 4:
        if (have_name || flags > 0) {
            p.CellX = value[0];
            p.CellY = value[1];
            p.ToX = value[2];
            p.ToY = value[3];
        } else {
            // A leading unquoted word names the point; its own value is dropped.
            const char *e = first_token;
            while (at(e) && !is_blank(at(e)) && at(e) != '\r' && at(e) != '\n')
                ++e;
            if (e > first_token)
                p.Point = saved(first_token, e);
            p.ToX = value[1];
            p.ToY = value[2];
            p.ToZ = value[3];
        }
        break;
    case 5:
        p.CellX = value[0];
        p.CellY = value[1];
        p.ToX = value[2];
        p.ToY = value[3];
        p.ToZ = value[4];
        break;
    default:
        break;
    }
    if (have_name && !name_is_empty) {
        safe_free(p.Point);
        p.Point = convert_backquoted_chars(saved(name_begin, name_end));
    }
    if (flags > 0)
        p.On = flag_value[0];
    if (flags > 1)
        p.Locked = flag_value[1];
    if (has_missing_value(p))
        p.On = 0;
    else if (flags == 0)
        p.On = 1;

    out = p;
    return true;
}

} // namespace

namespace {

// The points of a text that may come in pieces, appended to a warp control.
class PointReader {
  public:
    // length: the whole text's, or what it is expected to be.
    PointReader(WarpControl *warp, size_t length)
        : warp_(warp), had_array_(warp->ControlPoints != nullptr),
          first_(warp->ControlPoints ? warp->NrControlPoints : 0),
          capacity_(static_cast<size_t>(first_)) {
        // Room at once for the points of a file the editor wrote (88 characters a point line at
        // least), asked for in huge pages before it is filled, without counting the lines
        // first; a file of shorter lines grows the array by half as much again each time it is
        // full.
        const size_t guess = length / 80;
        if (guess > 1 && guess <= static_cast<size_t>(INT32_MAX) - capacity_) {
            capacity_ += guess;
            const size_t bytes = sizeof(ControlPoint) * capacity_;
            warp->ControlPoints =
                static_cast<ControlPoint *>(realloc_or_die(warp->ControlPoints, bytes));
            large_block_advise(warp->ControlPoints, bytes);
        }
    }

    // Reads the lines of text that end in it, or with `last` every line; returns the characters
    // read (those of the line not yet ended are left).
    size_t lines(const char *text, size_t length, bool last) {
        size_t at = 0;
        while (at < length) {
            const void *nl = std::memchr(text + at, '\n', length - at);
            if (!nl && !last)
                break;
            const size_t end =
                nl ? static_cast<size_t>(static_cast<const char *>(nl) - text) : length;
            size_t line_end = end;
            if (line_end > at && text[line_end - 1] == '\r')
                --line_end;
            ControlPoint p{};
            if (parse_line(text + at, text + line_end, p))
                append_point(warp_, p, capacity_);
            at = end + 1;
        }
        return at < length ? at : length;
    }

    // After the last piece: a text without points leaves the warp control as it was.
    void finish() {
        if (!had_array_ && warp_->NrControlPoints == 0) {
            safe_free(warp_->ControlPoints);
            warp_->ControlPoints = nullptr;
        }
    }

    // The points read so far taken out again: the warp control as it was.
    void undo() {
        for (int i = first_; i < warp_->NrControlPoints; ++i)
            safe_free(warp_->ControlPoints[i].Point);
        warp_->NrControlPoints = first_;
        if (!had_array_) {
            safe_free(warp_->ControlPoints);
            warp_->ControlPoints = nullptr;
        }
    }

  private:
    WarpControl *warp_;
    bool had_array_;
    int first_;
    size_t capacity_;
};

} // namespace

void gcp_file_read_text(const char *text, size_t length, WarpControl *warp) {
    PointReader reader(warp, length);
    reader.lines(text, length, true);
    reader.finish();
}

bool gcp_file_read_fd(int fd, WarpControl *warp, size_t piece) {
    // The file is read a piece at a time into one buffer, each piece's lines read while it is
    // in the cache, rather than the whole text read into memory first: a large file's text is
    // not written out to memory and read back. A line longer than the buffer grows it.
    struct stat st {};
    const size_t expected =
        ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    PointReader reader(warp, expected);
    size_t room = piece > 0 ? piece : 1;
    char *buffer = static_cast<char *>(malloc_or_die(room));
    size_t kept = 0; // the characters of a line not yet ended, at the buffer's start
    bool ok = true;
    for (;;) {
        if (kept == room) {
            room += room / 2 + 1;
            buffer = static_cast<char *>(realloc_or_die(buffer, room));
        }
        const ssize_t n = ::read(fd, buffer + kept, room - kept);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        const size_t length = kept + static_cast<size_t>(n);
        const size_t used = reader.lines(buffer, length, n == 0);
        if (n == 0)
            break;
        kept = length - used;
        std::memmove(buffer, buffer + used, kept);
    }
    const int error = ok ? 0 : errno;
    safe_free(buffer);
    if (!ok) {
        reader.undo();
        errno = error;
        return false;
    }
    reader.finish();
    return true;
}

bool gcp_file_read_path(const char *path, WarpControl *warp) {
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return false;
    const bool ok = gcp_file_read_fd(fd, warp);
    const int error = errno;
    ::close(fd);
    if (!ok)
        errno = error;
    return ok;
}
