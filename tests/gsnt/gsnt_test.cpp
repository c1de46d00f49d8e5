// gsnt, driven through the interpreter control as the suite drives it, judged against stock
// Ghostscript: its raster files, its drawing into a window's shared bitmap, the prompt of map
// composition, and the file protection of everything it interprets.

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/shared_memory.h"
#include "kestrum/postscript/gs_control.h"
#include "kestrum/util/dib.h"
#include "test_support.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::EnvGuard;
using kestrum_test::TempDir;

// Tests that go through the control put this in GSHOME; those that need a command line of their
// own run bin/gsnt below it.
std::string gshome() {
    return kestrum_test::installed_binary("ghostscript");
}

// A page rendered by stock Ghostscript: rows from the top, red, green, blue.
struct Page {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Three bytes a cell, rows from the top: in a page 53 cells wide, cell (2, 1) starts at byte 3
    // * (53 + 2) = 165. Neither coordinate is checked against the page.
    const uint8_t *at(int x, int y) const {
        return &rgb[3 *
                    (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x))];
    }
    // Only pure white counts as bare page. Cells that a drawing paints white are therefore
    // reported as unpainted, and the comparisons expect them to look as if nothing was drawn
    // there.
    bool painted(int x, int y) const {
        const uint8_t *p = at(x, y);
        return p[0] != 255 || p[1] != 255 || p[2] != 255;
    }
};

// The reference for the pixel tests. The size is given in pixels with -g and is not affected by
// dpi, which only sets how many pixels a PostScript unit covers. Errors of the run are merged into
// its output so that a failed check can show them.
Page stock_render(const std::string &postscript, int width, int height, double dpi) {
    TempDir dir;
    kestrum_test::write_file(dir.file("in.ps"), postscript);
    char cmd[4096];
    snprintf(cmd, sizeof cmd,
             "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r%g -g%dx%d -sOutputFile=%s %s "
             "2>&1",
             dpi, width, height, kestrum_test::shell_quote(dir.file("out.ppm")).c_str(),
             kestrum_test::shell_quote(dir.file("in.ps")).c_str());
    int status = -1;
    std::string out = kestrum_test::command_output(cmd, status);
    EXPECT_EQ(status, 0) << out;
    const std::string ppm = kestrum_test::read_file(dir.file("out.ppm"));
    // "P6", width, height and 255, each followed by a line end, with comment lines between.
    std::string header;
    size_t pos = 0;
    // Stops after three lines that are not comments, such as "P6", "53 41" and "255", which leaves
    // pos on the first pixel byte. It must not look further, because pixel data may itself contain
    // a line end or a '#'.
    for (int fields = 0; fields < 3 && pos < ppm.size();) {
        const size_t nl = ppm.find('\n', pos);
        const std::string line = ppm.substr(pos, nl - pos);
        pos = nl == std::string::npos ? ppm.size() : nl + 1;
        if (!line.empty() && line[0] != '#')
            header += line + " ", ++fields;
    }
    Page page;
    int maxval = 0;
    EXPECT_EQ(sscanf(header.c_str(), "P6 %d %d %d", &page.width, &page.height, &maxval), 3);
    EXPECT_EQ(page.width, width);
    EXPECT_EQ(page.height, height);
    const size_t bytes = 3 * static_cast<size_t>(width) * static_cast<size_t>(height);
    // The rest of the file must be exactly one page of pixels; a second page or a short one
    // changes the size.
    EXPECT_EQ(ppm.size(), pos + bytes);
    page.rgb.assign(ppm.begin() + static_cast<long>(pos), ppm.end());
    return page;
}

// A record before any interpreter runs: -1 stands for no process and no stream, and the startup
// call fills these in. The display name is allocated here and freed by finish, so each record that
// starts an interpreter should end there.
KsmGsInfo window_record(long window, long backing, int width, int height, double dpi) {
    KsmGsInfo info{};
    info.pid = -1;
    info.in_fd = info.out_fd = info.err_fd = -1;
    info.display_name = strsave("0");
    info.window_id = window;
    info.backing_id = backing;
    // The area runs from 0 to width across, while its y0 holds the height, so y is counted from
    // the bottom up as in PostScript.
    info.area_x1 = width;
    info.area_y0 = height;
    info.dpi_x = info.dpi_y = dpi;
    info.width = width;
    info.height = height;
    return info;
}

// Closes the input, waits for the interpreter and gives back its exit status; what it wrote to
// its output and error streams in *output.
int finish(KsmGsInfo &info, std::string *output = nullptr) {
    // The end of its input is what tells an interpreter that got no quit to stop, so this has to
    // come before reading its output to the end.
    close(info.in_fd);
    info.in_fd = -1;
    std::string text;
    char buf[4096];
    // Both streams are read until they close before the wait, since a process that is blocked
    // writing to a full pipe does not exit. A stream that was never opened is still -1 and is
    // skipped.
    for (int fd : {info.out_fd, info.err_fd}) {
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
    }
    int status = -1;
    // Not a fatal check, so the descriptors and the name are released even when the wait fails;
    // status then stays -1 unless the call set it.
    EXPECT_EQ(KSM_waitpid(info.pid, &status, 60), info.pid);
    for (int *fd : {&info.out_fd, &info.err_fd})
        if (*fd >= 0)
            close(*fd);
    info.out_fd = info.err_fd = -1;
    safe_free(info.display_name);
    info.display_name = nullptr;
    if (output)
        *output = text;
    return status;
}

// Shapes that overlap, so painting order matters: the green box covers a corner of the red one,
// and the white box, from (17, 12) to (21, 16), lies inside both. The line, disc and text add
// slanted and curved edges. There is no showpage at the end, so that callers can choose how the
// page ends.
const char *const kDrawing =
    "1 0 0 setrgbcolor 3 4 20 12 rectfill\n"
    "0 0.6 0.2 setrgbcolor 15 10 18 20 rectfill\n"
    "1 1 1 setrgbcolor 17 12 4 4 rectfill\n"
    "0.2 0.3 0.9 setrgbcolor 2 setlinewidth 0 0 moveto 52 40 lineto stroke\n"
    "0.5 setgray 30 20 8 0 360 arc fill\n"
    "/Helvetica findfont 11 scalefont setfont 1 30 moveto (Kes) show\n";

// The same page goes to gsnt and to stock Ghostscript at 72 dpi, where a unit is one cell, and
// each cell is compared. The record is all zeros here because the output goes to a file and no
// window takes part.
TEST(Gsnt, RasterFilesHoldStockGhostscriptsPixels) {
    EnvGuard home("GSHOME", gshome().c_str());
    const int width = 53, height = 41;
    const std::string page = std::string(kDrawing) + "showpage\n";
    const Page stock = stock_render(page, width, height, 72);
    for (bool one_bit : {false, true}) {
        SCOPED_TRACE(one_bit ? "raw1" : "raw24");
        TempDir dir;
        const std::string file = dir.file("page.raw");
        KsmGsInfo info = window_record(0, 0, 0, 0, 0);
        ASSERT_EQ(ksmgs_startup_ps2rast_gs(&info, one_bit ? "raw1" : "raw24", file.c_str(), width,
                                           height),
                  0)
            << KSS_error_text();
        ASSERT_EQ(ksmgs_write(info.in_fd, page.data(), page.size()), 0);
        std::string output;
        ASSERT_EQ(finish(info, &output), 0) << output;
        const std::string raster = kestrum_test::read_file(file);
        // Rows are padded to four bytes. At one bit 53 cells need 7 bytes, padded to 8, so the
        // file has 8 * 41 = 328 bytes; at 24 bits a cell takes 4 bytes, a row 212 and the file
        // 8692.
        const size_t row = one_bit ? ((width + 7) / 8 + 3) / 4 * 4 : 4 * width;
        ASSERT_EQ(raster.size(), row * height);
        int mismatches = 0, painted = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto *r = reinterpret_cast<const uint8_t *>(raster.data()) + row * y;
                painted += stock.painted(x, y);
                if (one_bit) {
                    // The leftmost cell is the highest bit: x = 10 is in byte 1, shifted down by
                    // 5. A set bit means painted, whatever the colour, so the half grey disc must
                    // come out solid and not as a dither pattern.
                    const bool bit = (r[x / 8] >> (7 - x % 8)) & 1;
                    mismatches += bit != stock.painted(x, y);
                } else {
                    const uint8_t *s = stock.at(x, y);
                    const uint8_t *c = r + 4 * x; // unused, blue, green, red
                    mismatches += c[1] != s[2] || c[2] != s[1] || c[3] != s[0];
                }
            }
        // Guards against an empty success: if neither program drew anything, there would be no
        // mismatches either.
        EXPECT_GT(painted, 300);
        EXPECT_EQ(mismatches, 0);
    }
}

// A shared bitmap of the window layout, made by the test as the display engine makes it.
struct Bitmap {
    std::string name;
    KsmSharedObject *object = nullptr;
    uint8_t *view = nullptr;
    int width, height, bits;
    // Chooses the sign of biHeight in the header and, to match, the order in which value() looks
    // up rows.
    bool top_down;
    size_t row, offset;
    std::vector<uint8_t> palette; // the entries in use: red, green, blue each

    // At 8 bits the table holds a 6 x 6 x 6 cube in use and greys beyond the entries in use,
    // which no drawing may take; at 4 bits sixteen colours, all in use (a count of 0).
    Bitmap(const std::string &n, int w, int h, int b, bool down)
        : name(n), width(w), height(h), bits(b), top_down(down) {
        // The pixels start after the 40-byte header and a table of four bytes an entry. At 8 bits
        // the 256 entries written below end at byte 40 + 1024 = 1064.
        row = dib_row_size(w, b);
        offset = 40 + 4 * dib_num_colors(b);
        object = win32_create_shared_object(name.c_str(), static_cast<uint32_t>(offset + row * h));
        view = static_cast<uint8_t *>(win32_map_shared_object(object));
        // Filled in a local copy and written to the object last, because the number of colours in
        // use is known only after the table has been made.
        KsmBitmapInfoHeader hd{};
        hd.biSize = 40;
        hd.biWidth = w;
        // In a DIB a negative height says that the first row stored is the top one.
        hd.biHeight = down ? -h : h;
        hd.biPlanes = 1;
        hd.biBitCount = static_cast<uint16_t>(b);
        hd.biSizeImage = static_cast<uint32_t>(row * h);
        // With this compression value the table's place is taken by three channel masks, here 5
        // bits of red, 6 of green and 5 of blue.
        if (b == 16) {
            hd.biCompression = 3;
            const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
            memcpy(view + 40, masks, sizeof masks);
        }
        if (b <= 8) {
            const int entries = 1 << b;
            const int used = b == 8 ? 216 : entries;
            for (int i = 0; i < entries; ++i) {
                uint8_t c[3];
                if (b == 4) {
                    // Bits 0, 1 and 2 switch on red, green and blue; bit 3 lifts a red or green
                    // that is off to 128. Entry 8 is (128, 128, 0) and entry 9 (255, 128, 0). Some
                    // colours occur twice: entries 3 and 11 are both (255, 255, 0).
                    c[0] = static_cast<uint8_t>(i & 1 ? 255 : i & 8 ? 128 : 0);
                    c[1] = static_cast<uint8_t>(i & 2 ? 255 : i & 8 ? 128 : 0);
                    c[2] = static_cast<uint8_t>(i & 4 ? 255 : 0);
                } else if (i < used) {
                    // The index is 36 * red + 6 * green + blue with levels 0 to 5, each worth 51.
                    // Entry 100 has levels 2, 4 and 4, which gives (102, 204, 204).
                    c[0] = static_cast<uint8_t>(51 * (i / 36));
                    c[1] = static_cast<uint8_t>(51 * (i / 6 % 6));
                    c[2] = static_cast<uint8_t>(51 * (i % 6));
                } else {
                    c[0] = c[1] = c[2] = static_cast<uint8_t>(6 * (i - used));
                }
                if (i < used)
                    palette.insert(palette.end(), c, c + 3);
                uint8_t *q = view + 40 + 4 * i;
                // The table stores blue first and a zero fourth byte, while palette keeps red,
                // green, blue so that encoded() can compare it directly with a stock pixel.
                q[0] = c[2], q[1] = c[1], q[2] = c[0], q[3] = 0;
            }
            hd.biClrUsed = b == 8 ? static_cast<uint32_t>(used) : 0;
        }
        memcpy(view, &hd, sizeof hd);
        // The bytes run 11, 48, 85 and so on and stay below 251. Pure red and pure blue contain a
        // 255, so at 24 bits the composition tests cannot find them in the picture before they are
        // drawn.
        for (size_t i = 0; i < row * h; ++i) // a picture that no overlay colour matches
            view[offset + i] = static_cast<uint8_t>((i * 37 + 11) % 251);
    }
    ~Bitmap() { win32_close_shared_object(object, view); }
    // The value of a cell (y from the top) in a copy of the whole object.
    uint32_t value(const uint8_t *base, int x, int y) const {
        // In a bottom-up bitmap the top row is stored last: with 41 rows, y = 0 is row 40.
        const int r = top_down ? y : height - 1 - y;
        const uint8_t *p = base + offset + row * static_cast<size_t>(r);
        const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bits);
        // Below 8 bits the left cell is in the high bits. At 4 bits, x = 0 is shifted down by 4
        // and x = 1 by 0.
        if (bits < 8)
            return (p[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        uint32_t v = 0;
        // Reads the bytes from last to first, as the cell is stored low byte first. Blue, green,
        // red in memory thus becomes 0xRRGGBB, the form encoded() returns; at 32 bits the fourth
        // byte ends up on top, so a painted cell must have 0 there.
        for (int i = bits / 8 - 1; i >= 0; --i)
            v = v << 8 | p[bit / 8 + static_cast<size_t>(i)];
        return v;
    }
    // The value a painted cell of that colour must hold.
    uint32_t encoded(const uint8_t *rgb) const {
        switch (bits) {
        case 32:
        case 24:
            return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
        case 16: {
            // Scales to the channel's range and rounds to the nearest step: a green of 153 gives
            // (153 * 63 + 127) / 255 = 38.
            auto scale = [](int v, int top) {
                return static_cast<uint32_t>((v * top + 127) / 255);
            };
            return scale(rgb[0], 31) << 11 | scale(rgb[1], 63) << 5 | scale(rgb[2], 31);
        }
        default: {
            uint32_t best = 0;
            long best_d = -1;
            for (size_t i = 0; i < palette.size() / 3; ++i) {
                long d = 0;
                for (size_t c = 0; c < 3; ++c) {
                    // Indexed bitmaps take the entry with the smallest squared distance in red,
                    // green and blue, searched among the entries in use only.
                    const long e = long{palette[3 * i + c]} - rgb[c];
                    d += e * e;
                }
                // A strict comparison, so of two equal entries the lower index wins: at 4 bits
                // (255, 255, 0) is 3 and not 11. The drawing side has to settle ties the same way
                // for the cells to match.
                if (best_d < 0 || d < best_d)
                    best_d = d, best = static_cast<uint32_t>(i);
            }
            return best;
        }
        }
    }
};

// What the control sends for one true-colour link: prologue, colour set-up, the link, epilogue.
std::string link_stream(const KsmGsInfo &info, const std::string &link, bool quit) {
    TempDir dir;
    const std::string path = dir.file("stream.ps");
    // The control's functions write to any descriptor, so a plain file collects the same bytes a
    // pipe would carry. That lets one stream be given to both gsnt and stock Ghostscript.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(ksmgs_send_gs_preview(fd, &info), 0);
    EXPECT_EQ(ksmgs_send_link_start(fd, 1, 0, 0, 0), 0);
    EXPECT_EQ(ksmgs_write(fd, link.data(), link.size()), 0);
    EXPECT_EQ(ksmgs_send_gs_postview(fd, quit ? 1 : 0), 0);
    close(fd);
    return kestrum_test::read_file(path);
}

// Raised before each use, so every bitmap made in this process gets a new number, starting at
// 1001. Together with the process id in the name it keeps bitmaps of tests running side by side
// apart.
long g_next_backing = 1000;

TEST(Gsnt, VectorDrawingChangesExactlyTheCellsStockGhostscriptPaints) {
    EnvGuard home("GSHOME", gshome().c_str());
    // Every depth is covered, with one bottom-up bitmap and one resolution other than 72, so that
    // an error in row order or scaling shows up in its own case.
    const struct {
        int bits;
        bool top_down;
        double dpi;
    } cases[] = {{24, true, 72}, {32, true, 144}, {16, true, 72}, {8, false, 72}, {4, true, 72}};
    const int width = 53, height = 41;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.dpi << " dpi");
        // The record carries only these two numbers, so the object's name has to be built from the
        // same pair, as in DIB4242_1001, for the interpreter to find it.
        const long window = getpid(), backing = ++g_next_backing;
        Bitmap bitmap("DIB" + std::to_string(window) + "_" + std::to_string(backing), width, height,
                      c.bits, c.top_down);
        ASSERT_NE(bitmap.view, nullptr);
        // Copies the header and table as well as the pixels, because value() works on a whole
        // object and the header is compared afterwards.
        const std::vector<uint8_t> before(bitmap.view,
                                          bitmap.view + bitmap.offset + bitmap.row * height);
        KsmGsInfo info = window_record(window, backing, width, height, c.dpi);
        const std::string stream = link_stream(info, kDrawing, true);
        // The PostScript draws in cells whatever the window's resolution (its prologue carries
        // it): stock Ghostscript's cell a unit is 72 dpi.
        const Page stock = stock_render(stream, width, height, 72);

        // The 1 asks for drawing a complete stream without prompts; the map composition tests pass
        // 0. The stream was made with quit set, so the interpreter ends by itself with status 0.
        ASSERT_EQ(ksmgs_startup_gs(&info, 1), 0) << KSS_error_text();
        ASSERT_EQ(ksmgs_write(info.in_fd, stream.data(), stream.size()), 0);
        std::string output;
        ASSERT_EQ(finish(info, &output), 0) << output;

        EXPECT_EQ(memcmp(bitmap.view, before.data(), bitmap.offset), 0); // header and table
        int painted = 0, wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The cell's earlier value is expected unless stock Ghostscript painted it. This
                // catches stray cells as well as missing ones, and means that the white box in the
                // drawing must let the picture show through.
                uint32_t expected = bitmap.value(before.data(), x, y);
                if (stock.painted(x, y)) {
                    ++painted;
                    expected = bitmap.encoded(stock.at(x, y));
                }
                wrong += bitmap.value(bitmap.view, x, y) != expected;
            }
        EXPECT_GT(painted, 300);
        EXPECT_EQ(wrong, 0);
    }
}

// Reads the interpreter's output up to and including the next "KSMGS...>" prompt.
std::string answer(const KsmGsInfo &info, std::string &pending) {
    for (;;) {
        const size_t k = pending.find("KSMGS");
        // The '>' is looked for only after "KSMGS", since a prompt can have a number between them,
        // as in "KSMGS<1>", and ordinary output may contain a '>' of its own.
        const size_t end = k == std::string::npos ? k : pending.find('>', k);
        if (end != std::string::npos) {
            std::string text = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            return text;
        }
        if (!ksmgs_output_to_read(&info, 30))
            return "(no prompt) " + pending;
        char buf[512];
        const ssize_t n = read(info.out_fd, buf, sizeof buf);
        if (n <= 0)
            return "(end) " + pending;
        pending.append(buf, static_cast<size_t>(n));
    }
}

TEST(Gsnt, MapCompositionAnswersEveryStatementWithThePromptAndShowsTheDrawingAtOnce) {
    EnvGuard home("GSHOME", gshome().c_str());
    const int width = 40, height = 30;
    const long window = getpid(), backing = ++g_next_backing;
    Bitmap bitmap("DIB" + std::to_string(window) + "_" + std::to_string(backing), width, height, 24,
                  true);
    KsmGsInfo info = window_record(window, backing, width, height, 72);
    ASSERT_EQ(ksmgs_startup_gs(&info, 0), 0) << KSS_error_text();
    ASSERT_EQ(ksmgs_send_gs_preview(info.in_fd, &info), 0);
    std::string pending;
    // The prologue's own prompt has to be taken first; left in the pipe, it would be read as the
    // answer to the first statement and put every later step one behind.
    const std::string after_prologue = answer(info, pending);
    EXPECT_NE(after_prologue.find("KSMGS>"), std::string::npos) << after_prologue;

    // The number in the prompt is the count of operands left on the stack: the sum leaves one, and
    // pop brings back the bare prompt.
    const struct {
        const char *statement;
        const char *answer;
    } steps[] = {
        {"1 2 add\n", "KSMGS<1>"},
        {"pop\n", "KSMGS>"},
        {"0 0 1 setrgbcolor 0 0 10 5 rectfill\n", "KSMGS>"},
        {"(drawn) =\n", "drawn\nKSMGS>"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.statement);
        ASSERT_EQ(ksmgs_write(info.in_fd, s.statement, strlen(s.statement)), 0);
        EXPECT_EQ(answer(info, pending), s.answer);
    }
    // The prompt's flushpage put the box on the picture before any showpage: blue in the
    // bottom rows, the picture untouched beside it.
    const uint32_t blue = 0x0000ff;
    // The box covers columns 0 to 9 and the five lowest rows, 25 to 29 from the top. Two opposite
    // corners are checked, then the first cell to the right of it and the first one above.
    EXPECT_EQ(bitmap.value(bitmap.view, 0, height - 1), blue);
    EXPECT_EQ(bitmap.value(bitmap.view, 9, height - 5), blue);
    EXPECT_NE(bitmap.value(bitmap.view, 10, height - 1), blue);
    EXPECT_NE(bitmap.value(bitmap.view, 0, height - 6), blue);
    ASSERT_EQ(ksmgs_send_gs_postview(info.in_fd, 1), 0);
    EXPECT_EQ(finish(info), 0);
}

// Each flush brings what was drawn since the last one: when the window has put its picture back
// (as it does when it refills its bitmap), the next item does not stamp the earlier one again.
TEST(Gsnt, MapCompositionBringsEachItemIntoThePictureOnce) {
    EnvGuard home("GSHOME", gshome().c_str());
    const int width = 40, height = 30;
    const long window = getpid(), backing = ++g_next_backing;
    Bitmap bitmap("DIB" + std::to_string(window) + "_" + std::to_string(backing), width, height, 24,
                  true);
    const std::vector<uint8_t> picture(bitmap.view,
                                       bitmap.view + bitmap.offset + bitmap.row * height);
    KsmGsInfo info = window_record(window, backing, width, height, 72);
    ASSERT_EQ(ksmgs_startup_gs(&info, 0), 0) << KSS_error_text();
    ASSERT_EQ(ksmgs_send_gs_preview(info.in_fd, &info), 0);
    std::string pending;
    answer(info, pending);
    const char *const red = "1 0 0 setrgbcolor 0 0 10 5 rectfill flushpage\n";
    ASSERT_EQ(ksmgs_write(info.in_fd, red, strlen(red)), 0);
    EXPECT_EQ(answer(info, pending), "KSMGS>");
    EXPECT_EQ(bitmap.value(bitmap.view, 0, height - 1), 0xff0000u);
    // Plays the window refilling its bitmap: the red box is gone from the picture, though the
    // interpreter has already drawn it on its own page.
    memcpy(bitmap.view, picture.data(), picture.size());
    const char *const blue = "0 0 1 setrgbcolor 20 20 10 5 rectfill flushpage\n";
    ASSERT_EQ(ksmgs_write(info.in_fd, blue, strlen(blue)), 0);
    EXPECT_EQ(answer(info, pending), "KSMGS>");
    // The blue box spans 20 to 25 in PostScript's y, which is rows 5 to 9 from the top of 30, so
    // (20, 5) is its top left cell.
    EXPECT_EQ(bitmap.value(bitmap.view, 20, 5), 0x0000ffu);
    // The red box's corner must still hold the picture. A flush that copied the whole page again
    // would bring the red back.
    EXPECT_EQ(bitmap.value(bitmap.view, 0, height - 1),
              bitmap.value(picture.data(), 0, height - 1));
    ASSERT_EQ(ksmgs_send_gs_postview(info.in_fd, 1), 0);
    EXPECT_EQ(finish(info), 0);
}

TEST(Gsnt, MapCompositionRunsFilesOfThePrivateDirectoryAndNoOther) {
    EnvGuard home("GSHOME", gshome().c_str());
    const int width = 20, height = 10;
    const long window = getpid(), backing = ++g_next_backing;
    Bitmap bitmap("DIB" + std::to_string(window) + "_" + std::to_string(backing), width, height, 24,
                  true);
    KsmGsInfo info = window_record(window, backing, width, height, 72);
    ASSERT_EQ(ksmgs_startup_gs(&info, 0), 0) << KSS_error_text();
    ASSERT_EQ(ksmgs_send_gs_preview(info.in_fd, &info), 0);
    std::string pending;
    answer(info, pending);
    // The caller owns the returned string, so it is freed as soon as the path has been built from
    // it.
    char *dir = KSM_get_private_temp_dir();
    ASSERT_NE(dir, nullptr);
    const std::string inside = std::string(dir) + "/item.ps";
    safe_free(dir);
    kestrum_test::write_file(inside, "(item ran) =\n");
    TempDir outside_dir;
    const std::string outside = outside_dir.file("item.ps");
    kestrum_test::write_file(outside, "(outside ran) =\n");
    const std::string run_inside = "(" + inside + ") run\n";
    ASSERT_EQ(ksmgs_write(info.in_fd, run_inside.data(), run_inside.size()), 0);
    EXPECT_NE(answer(info, pending).find("item ran"), std::string::npos);
    const std::string run_outside = "(" + outside + ") run\n";
    ASSERT_EQ(ksmgs_write(info.in_fd, run_outside.data(), run_outside.size()), 0);
    // In this mode an error is reported and followed by a prompt, so the session goes on and
    // answer() returns the message. The second check shows that the file's contents were not run
    // either.
    const std::string refused = answer(info, pending);
    EXPECT_NE(refused.find("invalidfileaccess"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("outside ran"), std::string::npos);
    // The private directory is not one of the test's TempDirs, so the file placed in it is removed
    // by hand.
    unlink(inside.c_str());
    ASSERT_EQ(ksmgs_send_gs_postview(info.in_fd, 1), 0);
    // Called to collect the process and free the record; its exit status is not judged, as a
    // statement has failed on purpose.
    finish(info);
}

TEST(Gsnt, OnlyAPrivateDirectoryIsOpenedToPostScript) {
    TempDir dir;
    const std::string program = gshome() + "/bin/gsnt";
    const std::string open_dir = dir.file("open"), link = dir.file("link");
    mkdir(open_dir.c_str(), 0755);
    // The mode given to mkdir is reduced by the umask, so it is set again to make sure that others
    // can really read the directory.
    chmod(open_dir.c_str(), 0755);
    mkdir(dir.file("private").c_str(), 0700);
    // The target has mode 0700 and would qualify by itself, so a refusal here is due to the path
    // being a link.
    symlink(dir.file("private").c_str(), link.c_str());
    for (const std::string &bad : {open_dir, link, std::string("relative"), dir.file("none")}) {
        SCOPED_TRACE(bad);
        int status = -1;
        // The program is run directly, since the control builds its own switches and offers no way
        // to pass a directory of the test's choosing.
        const std::string text = kestrum_test::command_output(
            "echo quit | " + kestrum_test::shell_quote(program) +
                " -ksm_mapcomp -ksm_gs_info '0 1 2 0 0 0 0 8 8 72 72 8 8' -ksm_dib_name DIB1_2 "
                "-ksm_read_dir '" +
                bad + "' -q 2>&1",
            status);
        EXPECT_NE(status, 0);
        EXPECT_NE(text.find("refused -ksm_read_dir"), std::string::npos) << text;
    }
}

TEST(Gsnt, PostScriptOpensNoFileAndNoPipe) {
    EnvGuard home("GSHOME", gshome().c_str());
    TempDir dir;
    // The temporary directories too, which the interpreter's own protection leaves open.
    TempDir tmp_dir;
    const std::string existing = dir.file("existing.txt"), fresh = dir.file("fresh.txt");
    // A folder of the test's own in the system's temporary directory, which the interpreter's
    // temporary files would use.
    char shared_tmp[] = "/tmp/gsnt_test_XXXXXX";
    ASSERT_NE(mkdtemp(shared_tmp), nullptr);
    const std::string in_tmp = std::string(shared_tmp) + "/kept.txt";
    const std::string fresh_in_tmp = std::string(shared_tmp) + "/fresh.txt";
    kestrum_test::write_file(existing, "secret\n");
    kestrum_test::write_file(in_tmp, "secret\n");
    // Exists only if the %pipe% case managed to run its command.
    const std::string marker = dir.file("marker");
    const struct {
        std::string postscript;
        const char *error;
    } cases[] = {
        {"(" + existing + ") (r) file", "/invalidfileaccess in --file--"},
        {"(" + in_tmp + ") (r) file", "/invalidfileaccess in --file--"},
        {"(" + fresh + ") (w) file", "/invalidfileaccess in --file--"},
        {"(" + fresh_in_tmp + ") (w) file", "/invalidfileaccess in --file--"},
        {"(%pipe%touch " + marker + ") (r) file", "/invalidfileaccess in --file--"},
        {"(" + existing + ") run", "/invalidfileaccess"},
        {"(" + in_tmp + ") deletefile", "in --deletefile--"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.postscript);
        // A new interpreter for each case, because here, unlike in map composition, a failing
        // statement ends the run with a status other than 0.
        KsmGsInfo info = window_record(0, 0, 0, 0, 0);
        ASSERT_EQ(ksmgs_startup_ps2rast_gs(&info, "raw1", dir.file("page.raw").c_str(), 8, 8), 0);
        // The second line prints "reached" only if the first one went through without an error, so
        // its absence shows that the run stopped there.
        const std::string text = c.postscript + "\n(reached) =\n";
        ASSERT_EQ(ksmgs_write(info.in_fd, text.data(), text.size()), 0);
        std::string output;
        EXPECT_NE(finish(info, &output), 0);
        EXPECT_NE(output.find(c.error), std::string::npos) << output;
        EXPECT_EQ(output.find("reached"), std::string::npos);
    }
    // The messages alone do not prove that nothing happened, so the disk is checked as well: no
    // file was created, no command ran, and the file named to deletefile is still there.
    EXPECT_FALSE(access(fresh.c_str(), F_OK) == 0);
    EXPECT_FALSE(access(marker.c_str(), F_OK) == 0);
    EXPECT_FALSE(access(fresh_in_tmp.c_str(), F_OK) == 0);
    EXPECT_TRUE(access(in_tmp.c_str(), F_OK) == 0);
    std::filesystem::remove_all(shared_tmp);
}

TEST(Gsnt, SwitchesOutsideTheSuitesSetAreRefused) {
    TempDir dir;
    const std::string program = gshome() + "/bin/gsnt";
    const std::string out = dir.file("out.raw");
    // Each entry below is one step away from a usable command line: a switch too many, another
    // device, a width of 0, no final "-", or a window drawing with its record absent or cut to
    // three numbers.
    const std::string common = " -ksm_vecprint -sDEVICE=raw24 -sOUTPUTFILE=" + out + " -g8x8 ";
    for (const std::string &bad :
         {common + "-dNOSAFER -", common + "-dDELAYSAFER -", common + "-sOutputFile=/tmp/x -",
          std::string(" -ksm_vecprint -sDEVICE=ppmraw -sOUTPUTFILE=") + out + " -g8x8 -",
          common + "-g0x8 -", common, // no "-"
          std::string(" -ksm_vecdraw -ksm_dib_name DIB1_2 -"),
          std::string(" -ksm_vecdraw -ksm_gs_info \"0 1 2\" -ksm_dib_name DIB1_2 -")}) {
        SCOPED_TRACE(bad);
        int status = -1;
        const std::string text = kestrum_test::command_output(
            "echo showpage | " + kestrum_test::shell_quote(program) + bad + " 2>&1", status);
        EXPECT_NE(status, 0);
        // rfind at position 0 tests for a prefix. The output must open with gsnt's own message, so
        // nothing was printed by the interpreter before the refusal.
        EXPECT_EQ(text.rfind("gsnt: ", 0), 0u) << text;
    }
}

} // namespace
