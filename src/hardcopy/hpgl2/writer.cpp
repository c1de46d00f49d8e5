// The HP-GL/2 half of the plot writer: the output buffer, numbers, pen movement, plots, pages and
// labels. Pen movement stays inside one open PE (polyline encoded) instruction; every other
// instruction closes it with ";" first.

#include "writer_state.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kestrum::hpgl2::HPGL2_VARIANT {

// One object holds the whole state of a plot, so a variant serves one stream at a time. Opening
// another stream replaces it through reset, along with any bytes still buffered.
Writer g;

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

// A plotter-unit value from a product that may lie beyond 32 bits (outside input): saturated.
long to_units(double v) {
    // Only NaN differs from itself. It becomes 0 here, because converting it to an integer is
    // undefined, as is converting a value beyond the integer's range.
    if (!(v == v))
        return 0;
    v = std::trunc(v);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<long>(v);
}

// Does nothing when no PE is open, so callers need not check first. The pen position and
// absolute_next stay as they are, so the next move can open a new PE and go on with differences.
void pe_close() {
    if (g.pe_open) {
        put(';');
        g.pe_open = false;
    }
}

namespace {

void put_decimal(long value) {
    char text[24];
    snprintf(text, sizeof text, "%ld", value);
    put_text(text);
}

// Writes a number with no terminator, so the caller supplies the comma or the next instruction.
// Decimals appear only when they are not zero: 12.5 gives "12.5000" and 3 gives "3".
void put_real_open(double value) {
    if (value < 0) {
        put('-');
        value = -value;
    }
    // The negated test also catches NaN, which becomes 0; larger values are held at 2e9.
    if (!(value < 2e9))
        value = value == value ? 2e9 : 0;
    long i = static_cast<long>(value);
    long f = static_cast<long>((value - static_cast<float>(i)) * 10000 + 0.5);
    // Rounding can carry into the whole part: 1.99996 gives i = 1 and f = 10000, which becomes 2
    // with no decimals.
    if (f >= 10000) {
        ++i;
        f = 0;
    }
    put_decimal(i);
    if (f != 0) {
        char text[8];
        snprintf(text, sizeof text, ".%04ld", f);
        put_text(text);
    }
}

// Encodes one PE number in base 64, lowest digit first, with the sign in the lowest bit. Digits
// before the last use bytes from 63 and the last uses bytes from 191, which marks the end. For
// example 100 becomes 200 = 3 * 64 + 8, sent as 71 and 194; -5 becomes 11, sent as 202.
void put_pe(long value) {
    unsigned long u = value >= 0 ? 2ul * static_cast<unsigned long>(value)
                                 : 1ul + 2ul * static_cast<unsigned long>(-value);
    while (u >= 64) {
        put(static_cast<uint8_t>(63 + u % 64));
        u /= 64;
    }
    put(static_cast<uint8_t>(191 + u));
}

// Brings an angle into one positive turn: -90 gives -90 + 360 = 270.
double reduce_degrees(double d) {
    return d - 360 * std::floor(d / 360);
}

// Clears everything but the job resolution, which is set before a stream is opened.
void reset(const hc::Io &io, int fd, int ownership, int symbol_set, int units) {
    const int resolution = g.job_resolution;
    g = Writer{};
    g.job_resolution = resolution;
    g.io = io;
    g.fd = fd;
    g.ownership = ownership;
    g.default_symbol_set = symbol_set < 0 ? 0 : symbol_set;
    // Plotter units per input unit: a negative argument gives the number itself, so -500 means
    // 500, while 0, 1 and 2 choose a preset and larger values give 1.
    g.units = units < 0    ? static_cast<int16_t>(-units)
              : units == 0 ? 1016
              : units == 1 ? 400
              : units == 2 ? 40
                           : 1;
    g.scale = g.units;
}

// Starts a plot with no page size, no scaling, and no media or quality instruction.
void begin_defaults() {
    hpb_begin_plot(-1, -1, 0, 0, 0, 0, 0, 0, -1, 0, 0);
}

} // namespace

void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(g.io.err, format, args);
    va_end(args);
    fflush(g.io.err);
}

void write_buffer() {
    // After a failed write the rest of the plot is dropped: the failure has been told once.
    if (g.fill > 0 && g.fd >= 0 && !g.failed &&
        !hc::write_bytes(g.io, g.fd, g.buffer, static_cast<size_t>(g.fill)))
        g.failed = true;
    // Emptied even when there is no descriptor or a write has failed; otherwise put would run past
    // the end of the buffer.
    g.fill = 0;
}

void put(uint8_t byte) {
    g.buffer[g.fill++] = byte;
    // Flushing as soon as the block is full keeps buffer[fill] a valid slot for the next byte.
    if (g.fill == kBlock)
        write_buffer();
}

void put_text(const char *text) {
    for (; *text; ++text)
        put(static_cast<uint8_t>(*text));
}

void hpb_open_stdout(const hc::Io &io, int symbol_set, int units) {
    reset(io, io.out, 2, symbol_set, units);
    begin_defaults();
}

// A negative descriptor leaves the rest of the state alone and writes no header. The io must be
// stored before say, which prints to its error stream; with fd at -1, write_buffer discards
// whatever is put later.
void hpb_open_stream(const hc::Io &io, int fd, int symbol_set, int units) {
    if (fd < 0) {
        g.io = io;
        g.fd = -1;
        say("ERROR:  Passed a null pointer for a file pointer.\n");
        return;
    }
    reset(io, fd, 1, symbol_set, units);
    begin_defaults();
}

void hpb_open_stream(const hc::Io &io, int fd) {
    hpb_open_stream(io, fd, 0, 0);
}

// Has to be called before the stream is opened, since opening writes the job header with this
// value at once.
void hpb_set_job_resolution(int dpi) {
    g.job_resolution = dpi;
}

// Covers only bytes already handed to write_buffer, so flush before asking. Once set, the flag
// stays until the next open.
bool hpb_write_failed() {
    return g.failed;
}

// Writes the header if one is due, then the page setup, and puts the per-plot state back to its
// start values. The cutter mode is not among them and carries over from plot to plot.
void hpb_begin_plot(double length, double width, int scaled, double x_min, double y_min,
                    double x_max, double y_max, int media_type, int quality, int rotation,
                    int transparency) {
    // The job variant writes its header once, the plain one for each plot. The rotation is stored
    // in the same block, so in the job variant it keeps the value given with the header.
    if (!kJob || g.first_plot) {
        if (kJob) {
            put_text("\033%-12345X@PJL JOB NAME = \"Kestrum PRINT\"\n"
                     "\033%-12345X@PJL SET MIRROR = OFF\n"
                     "@PJL SET PALETTESOURCE = SOFTWARE\n"
                     "@PJL SET RENDERMODE = COLOR\n"
                     "@PJL SET PRINTAREA = INKEDAREA\n"
                     "@PJL SET RESOLUTION = ");
            put_decimal(g.job_resolution);
            put_text("\n@PJL SET ORIENTATION = PORTRAIT\n"
                     "@PJL SET MARGINS = NORMAL\n"
                     "@PJL ENTER LANGUAGE = HPGL2\n"
                     "\033E\n");
            put_text(rotation >= 0 ? "\033%1BBP5,1;INAD1,531DT" : "\033%-1BBPINAD1,531DT");
        } else {
            put_text(rotation >= 0 ? "\033%0B;BP5,1;INAD1,531DT" : "\033%-1BBPINAD1,531DT");
        }
        // Completes the DT instruction: byte 3 becomes the label terminator, which hpb_label
        // relies on to end its text.
        put(3);
        if (!kJob)
            put_text("\nCO\"This HP-GL/2 file was created with the C Version"
                     " of TLQP2 Version 1.1 by Kestrum 5.1\";\n");
        // The sign of the rotation picks the mode and its size the angle: -90 turns raster off and
        // stores 90.
        g.raster_allowed = rotation >= 0;
        g.stored_rotation = rotation < 0 ? -rotation : rotation;
    }

    // Used for the scale below when neither a length nor a width is given.
    long page_length = 50000;
    if (length > 0 || width > 0) {
        const auto size = [](double units, double v) {
            return v > 0 ? std::min<long>(to_units(units * v), 609600) : 0;
        };
        page_length = size(g.units, length);
        const long page_width = size(g.units, width);
        put_text("SP1PS");
        put_decimal(page_length);
        if (page_width > 0) {
            put(',');
            put_decimal(page_width);
        }
    } else {
        put_text("SP1");
    }
    put_text("NP256");
    g.factor = 1;
    g.world_units_x = g.world_units_y = 1;
    g.world_min_x = g.world_min_y = 0;
    g.pe_open = false;
    // The position left from an earlier plot means nothing on a new page, so the first move must
    // be absolute.
    g.absolute_next = true;
    g.copies = 1;
    g.label_origin = 1;

    // Needs a window at least 1 wide and 1 high, which also keeps the divisions below away from
    // zero. With a page length of 50000 and a window of 100 by 50, the candidates are 500 and 800;
    // 800 wins and gives SC0,80000,0,40000,1.
    if (scaled != 0 && x_min + 1 <= x_max && y_min + 1 <= y_max) {
        const float dx = static_cast<float>(x_max - x_min), dy = static_cast<float>(y_max - y_min);
        g.scale = std::max(static_cast<float>(page_length) / dx, 40000.0f / dy);
        put_text("SC0,");
        put_real_open(g.scale * dx);
        put_text(",0,");
        put_real_open(g.scale * dy);
        put_text(",1");
        g.scaled_mode = true;
        g.window_width = dx;
        g.window_height = dy;
        put_text("WU1");
    } else {
        g.scale = g.units;
        g.scaled_mode = false;
    }
    // Shifts the window's lower corner to zero: with x_min 10 and scale 800 the origin is -8000,
    // so a move to x = 10 lands on 0. The scale must be settled before this.
    g.origin_x = static_cast<float>(-g.scale * x_min);
    g.origin_y = static_cast<float>(-g.scale * y_min);
    put_text("AC");
    put_decimal(to_units(g.origin_x));
    put(',');
    put_decimal(to_units(g.origin_y));

    if (media_type >= 1 && media_type <= 5) {
        put_text("MT");
        put_decimal(media_type);
    }
    if (quality >= 0) {
        put_text("QL");
        put_decimal(std::min(quality, 100));
    }
    if (g.stored_rotation == 90 || g.stored_rotation == 180 || g.stored_rotation == 270) {
        put_text("RO");
        put_decimal(g.stored_rotation);
    }
    // The job variant ignores the argument; in the plain one, values other than 0 and 1 write
    // neither instruction.
    if (kJob || transparency == 1)
        put_text("TR0MC0");
    else if (transparency == 0)
        put_text("TR1MC1");

    if (kJob && g.first_plot)
        for (const char *item :
             {"\033%0A", "\033*v1N", "\033*v1O", "\033&a1N", "\033*p0x0Y", "\033*l2400"})
            hpb_raw(item);
    if (g.default_symbol_set != 0) {
        put_text("SD1,");
        put_decimal(g.default_symbol_set);
    }
    g.polygon_mode = 1;
    g.current_pen = 1;
    g.tracking = true;
    // A written size of zero makes hpb_label send the size again for the first label that asks for
    // one.
    g.size_requested[0] = g.size_requested[1] = g.size_written[0] = g.size_written[1] = 0;
    g.direction_requested = g.direction_written = 0;
    g.text_end_set = false;
    g.marker_font = false;
    g.polygon_pen = -1;
    // Cleared last, because the steps above still test it.
    g.first_plot = false;
}

// The old page must end first: hpb_begin_plot puts the copy count back to 1, and hpb_end_page
// still needs it.
void hpb_new_plot(double length, double width, int scaled, double x_min, double y_min, double x_max,
                  double y_max, int media_type, int quality, int rotation, int transparency) {
    hpb_end_page();
    hpb_begin_plot(length, width, scaled, x_min, y_min, x_max, y_max, media_type, quality, rotation,
                   transparency);
}

void hpb_end_page() {
    pe_close();
    write_buffer();
    if (g.cutter == 0)
        put_text("EC1");
    else if (g.cutter == 1)
        put_text("EC");
    if (g.copies < 2) {
        put_text("PUSP0PG;");
    } else {
        // RP counts the extra copies, so 3 copies are written as RP2.
        put_text("PUSP0PGRP");
        put_decimal(g.copies - 1);
        put(';');
    }
    write_buffer();
}

// Acts only on standard output. For a caller's stream, hpb_end_page or hpb_flush is what sends the
// last bytes.
void hpb_close() {
    // The descriptor belongs to the program (its standard output closes when it ends); the
    // writer only lets go of it.
    if (g.ownership == 2) {
        write_buffer();
        g.fd = -1;
        g.ownership = 0;
    }
}

// Decodes the pen code: 2 draws and other digits move with the pen up, 10 or more means world
// coordinates, and a negative code makes the target the new origin. So 12 draws to a world point,
// and -3 moves there and sets the origin.
void hpb_plot(double x, double y, int pen) {
    int code = static_cast<int16_t>(pen);
    const bool new_origin = code < 0;
    if (new_origin)
        code = -code;
    // Tested before the world case, which 999 would also match. 999 ends the page and closes; -999
    // ends it and starts a default plot.
    if (code == 999) {
        hpb_end_page();
        if (new_origin)
            begin_defaults();
        else
            hpb_close();
        return;
    }
    if (code >= 10) {
        // With a world minimum of 100 and 50 units, x = 200 becomes (200 - 100) / 50 = 2.
        x = (x - g.world_min_x) / g.world_units_x;
        y = (y - g.world_min_y) / g.world_units_y;
        code %= 10;
    }
    hpb_move(x, y, code == 2, 0);
    // Shifted only after the move, because x and y are measured from the old origin.
    if (new_origin) {
        g.origin_x += static_cast<float>(x * g.factor * g.scale);
        g.origin_y += static_cast<float>(y * g.factor * g.scale);
    }
}

// Writes one coordinate pair in plotter units. pen_x and pen_y follow the absolute position, so
// that after one absolute pair the rest can go out as short differences: from 1000 to 1200 sends
// 200.
void hpb_move_units(int x, int y, int down, int relative) {
    if (!g.pe_open) {
        put_text("PE");
        g.pe_open = true;
    }
    // The pen-up flag covers just the pair that follows, so it is repeated for each such move.
    if (!down)
        put('<');
    // A relative step ignores the origin but still updates the position, or the next difference
    // would start from the wrong place.
    if (relative) {
        g.pen_x = static_cast<int32_t>(to_units(static_cast<double>(g.pen_x) + x));
        g.pen_y = static_cast<int32_t>(to_units(static_cast<double>(g.pen_y) + y));
        put_pe(x);
        put_pe(y);
        return;
    }
    // The origin is truncated by itself before the sum; hpb_where undoes exactly this. Saturating
    // the sum lets it fit the 32-bit position.
    const long ax = to_units(static_cast<double>(x) + to_units(g.origin_x));
    const long ay = to_units(static_cast<double>(y) + to_units(g.origin_y));
    if (g.absolute_next) {
        put('=');
        g.absolute_next = false;
        put_pe(ax);
        put_pe(ay);
    } else {
        put_pe(ax - g.pen_x);
        put_pe(ay - g.pen_y);
    }
    g.pen_x = static_cast<int32_t>(ax);
    g.pen_y = static_cast<int32_t>(ay);
}

void hpb_move(double x, double y, int down, int relative) {
    const double m = static_cast<double>(g.factor) * static_cast<double>(g.scale);
    hpb_move_units(static_cast<int>(to_units(x * m)), static_cast<int>(to_units(y * m)), down,
                   relative);
}

// The first point is reached with the pen up; a count of zero or less writes nothing.
void hpb_polyline(const float *x, const float *y, int count) {
    for (int i = 0; i < count; ++i)
        hpb_move(x[i], y[i], i > 0, 0);
}

// Ignores pens outside 0 to 256 and the pen already in use.
void hpb_select_pen(int pen) {
    if (pen < 0 || pen > 256 || pen == g.current_pen)
        return;
    pe_close();
    put_text("PUSP");
    put_decimal(pen);
    g.current_pen = pen;
}

// Arguments outside their accepted values leave that attribute out. Size and direction are only
// stored here; hpb_label sends them when they have changed.
void hpb_font(int symbol_set, int spacing, double width, double height, int posture,
              int stroke_weight, int typeface, double slant, double direction, int label_origin) {
    pe_close();
    put_text("SD1,");
    put_decimal(symbol_set >= 0 ? symbol_set : g.default_symbol_set);
    if (spacing == 0 || spacing == 1) {
        put_text(",2,");
        put_decimal(spacing);
    }
    if (posture == 0 || posture == 1) {
        put_text(",5,");
        put_decimal(posture);
    }
    if (stroke_weight == -7 || stroke_weight == -3 || stroke_weight == 0 || stroke_weight == 3 ||
        stroke_weight == 7 || stroke_weight == 9999) {
        put_text(",6,");
        put_decimal(stroke_weight);
    }
    if (typeface >= 0) {
        put_text(",7,");
        put_decimal(typeface);
    }
    put(';');
    if (width > 0.00001 && height > 0.00001) {
        // Percent of the window for SR in scaled mode, otherwise centimetres for SI at 400 plotter
        // units each: a width of 0.5 at scale 1016 and factor 1 gives 1.27.
        if (g.scaled_mode) {
            g.size_requested[0] = static_cast<float>(width * 100 / g.window_width * g.factor);
            g.size_requested[1] = static_cast<float>(height * 100 / g.window_height * g.factor);
        } else {
            g.size_requested[0] = static_cast<float>(width * g.scale * g.factor / 400);
            g.size_requested[1] = static_cast<float>(height * g.scale * g.factor / 400);
        }
    }
    // SL takes a tangent, which grows without bound at 90 degrees, so angles at or beyond that are
    // skipped.
    if (slant > -89.99999 && slant < 89.99999) {
        put_text("SL");
        put_real_open(std::tan(reduce_degrees(slant) * kPi / 180));
    }
    if (direction > -360 && direction < 360)
        g.direction_requested = reduce_degrees(direction) * kPi / 180;
    const int origin = label_origin == 0 ? 1 : label_origin;
    if (origin >= 1 && origin <= 19) {
        put_text("LO");
        put_decimal(origin);
        g.label_origin = origin;
    }
    // Decides whether hpb_where may use the stored end of a text.
    g.tracking = (symbol_set > 0 || g.default_symbol_set != 0) && spacing != 1 && posture != 1 &&
                 (typeface < 0 || typeface == 48) && (label_origin < 0 || label_origin == 1);
}

// Sends direction and size if needed, moves to the start with the pen up, then writes the text.
void hpb_label(double x, double y, const char *text) {
    pe_close();
    if (std::fabs(g.direction_requested - g.direction_written) > 0.00001) {
        put_text("DI");
        put_real_open(static_cast<float>(std::cos(g.direction_requested)));
        put(',');
        put_real_open(static_cast<float>(std::sin(g.direction_requested)));
        g.direction_written = g.direction_requested;
    }
    const char *size_command = g.scaled_mode ? "SR" : "SI";
    // Without a usable size, a bare SR or SI restores the plotter's default, and the written size
    // is cleared so that a later request is sent again.
    if (g.size_requested[0] > 0.00001 && g.size_requested[1] > 0.00001) {
        if (g.size_written[0] < 0.00001 || g.size_written[1] < 0.00001 ||
            std::fabs(g.size_requested[0] - g.size_written[0]) > 0.00001 ||
            std::fabs(g.size_requested[1] - g.size_written[1]) > 0.00001) {
            put_text(size_command);
            put_real_open(g.size_requested[0]);
            put(',');
            put_real_open(g.size_requested[1]);
            g.size_written[0] = g.size_requested[0];
            g.size_written[1] = g.size_requested[1];
        }
    } else {
        g.size_written[0] = g.size_written[1] = 0;
        put_text(size_command);
    }
    hpb_move(x, y, 0, 0);
    // Inside an open PE the letters of LB would be read as coordinates.
    pe_close();
    // Keeps a label that fits the buffer in a single write: with 400 bytes waiting and 120
    // characters to come, the 400 go out first. Longer texts are still split by put.
    if (g.fill + static_cast<long>(strlen(text)) > 505)
        write_buffer();
    put_text("LB");
    for (const char *c = text; *c; ++c) {
        const auto b = static_cast<uint8_t>(*c);
        // A byte 3 inside the text would end the label early, so it is dropped with the other
        // control codes and bytes above 127.
        if (b == 8 || b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 127))
            put(b);
    }
    put(3);
    // The plotter moves the pen by its own character widths, which are not tracked here, so the
    // next move must be absolute.
    g.absolute_next = true;
}

void hpb_factor(double factor) {
    g.factor = factor > 0 ? static_cast<float>(factor) : 1.0f;
}

// The units are divisors in hpb_plot, so tiny, zero or negative ones become 1.
void hpb_world(double x_min, double x_units, double y_min, double y_units) {
    g.world_min_x = static_cast<float>(x_min);
    g.world_min_y = static_cast<float>(y_min);
    g.world_units_x = x_units > 0.00001 ? static_cast<float>(x_units) : 1.0f;
    g.world_units_y = y_units > 0.00001 ? static_cast<float>(y_units) : 1.0f;
}

// Reverses hpb_move: with origin -8000, scale 800 and factor 1, pen position 0 reads back as 10.
void hpb_where(double *x, double *y, double *factor) {
    pe_close();
    *factor = g.factor;
    const auto position = [](int32_t pen, float origin) {
        return ((pen - std::trunc(static_cast<double>(origin))) / g.scale) / g.factor;
    };
    if (!g.absolute_next || (g.tracking && g.text_end_set)) {
        *x = position(g.pen_x, g.origin_x);
        *y = position(g.pen_y, g.origin_y);
        // After a label the stored position is still its start, so the text's extent is added.
        if (g.absolute_next) {
            *x += g.text_end_x;
            *y += g.text_end_y;
        }
        return;
    }
    // The position is unknown here, so the pen is sent to the origin to make the answer true.
    hpb_move(0, 0, 0, 0);
    *x = *y = 0;
}

// Call it after the plot has begun, which sets the count to 1, and before the page ends.
void hpb_set_copies(int copies) {
    g.copies = copies > 1 ? copies : 1;
}

void hpb_set_cutter(int mode) {
    g.cutter = mode == 1 ? 1 : mode != 0 ? -1 : 0;
}

// The text goes out unchanged, and none of the tracked state follows what it does to the pen.
void hpb_raw(const char *text) {
    pe_close();
    put_text(text);
}

void hpb_put_byte(int byte) {
    pe_close();
    put(static_cast<uint8_t>(byte));
}

void hpb_put_int(long value) {
    pe_close();
    put_decimal(value);
}

void hpb_put_real(double value) {
    pe_close();
    put_real_open(value);
}

// Unlike its neighbours it leaves PE open, as the number belongs inside one; the tracked position
// does not change.
void hpb_put_pe_number(long value) {
    put_pe(value);
}

// Accepts the range put_pe uses for digits before the last, 63 to 126.
void hpb_pech(int code) {
    if (code >= 63 && code <= 126)
        put(static_cast<uint8_t>(code));
    else
        say("ERROR: hpb_pech - value out of range.\n");
}

void hpb_pe_begin() {
    if (!g.pe_open) {
        put_text("PE");
        g.pe_open = true;
    }
}

void hpb_pe_end() {
    pe_close();
}

void hpb_flush() {
    write_buffer();
}

} // namespace kestrum::hpgl2::HPGL2_VARIANT
