#pragma once
// A reader of the polygon-mode instructions (PM0 ... PM2) of an HP-GL/2 stream, written from
// HP's description of the language: pen moves from the parameters of PA, PR, PD and PU and from
// PE instructions in eight-bit mode; other instructions are skipped by their syntax
// (parameters, LB up to the label terminator that DT set, CO comments, escape sequences). Each
// block is a list of rings in absolute plotter units; a ring holds the point where it starts
// (the pen's position at PM0 or PM1) and every pen-down point after it that moves the pen (a
// move to where the pen stands adds no vertex), so that its size is what the plotter's polygon
// buffer holds of it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// A fuzz target that reads its plots back does not steer by the reader's branches.
#if defined(__clang__)
#define HPGL2_TEST_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define HPGL2_TEST_UNTRACED
#endif

namespace hpgl2_test {

struct Point {
    long x, y;
};
using Ring = std::vector<Point>;
using Block = std::vector<Ring>;

struct Blocks {
    std::vector<Block> blocks;
    std::string error; // empty when the stream reads whole
};

HPGL2_TEST_UNTRACED inline Blocks polygon_blocks(const std::string &data) {
    Blocks result;
    Block rings;
    Ring ring;
    bool in_polygon = false, relative = false;
    long x = 0, y = 0;
    unsigned char terminator = 3;
    const size_t n = data.size();
    const auto at = [&](size_t k) { return static_cast<unsigned char>(data[k]); };
    const auto move = [&](long nx, long ny, bool down) {
        x = nx;
        y = ny;
        if (!in_polygon)
            return;
        if (down) {
            if (ring.empty() || ring.back().x != x || ring.back().y != y)
                ring.push_back({x, y});
        } else {
            if (ring.size() > 1)
                rings.push_back(ring);
            ring = {{x, y}};
        }
    };
    size_t i = 0;
    while (i < n) {
        const unsigned char b = at(i);
        if (b == 0x1b) {
            for (++i; i < n && !(at(i) >= 'A' && at(i) <= 'Z') && at(i) != ';'; ++i) {
            }
            ++i;
            continue;
        }
        if (b == ' ' || b == '\n' || b == '\r' || b == '\t' || b == ';') {
            ++i;
            continue;
        }
        if (i + 2 > n) {
            result.error = "a stray byte at the end";
            return result;
        }
        const char m0 = data[i], m1 = data[i + 1];
        const auto is = [&](const char *name) { return m0 == name[0] && m1 == name[1]; };
        i += 2;
        if (is("PE")) {
            bool up = false, absolute = false;
            long numbers[2] = {0, 0}, value = 0;
            int have = 0, shift = 0;
            for (; i < n && at(i) != ';'; ++i) {
                const unsigned char c = at(i);
                if (c == '<') {
                    up = true;
                } else if (c == '=') {
                    absolute = true;
                } else if (c >= 63 && c <= 126 && shift < 48) {
                    value += static_cast<long>(c - 63) << shift;
                    shift += 6;
                } else if (c >= 191 && c <= 254 && shift < 48) {
                    value += static_cast<long>(c - 191) << shift;
                    numbers[have++] = value & 1 ? -(value >> 1) : value >> 1;
                    value = shift = 0;
                    if (have == 2) {
                        move(absolute ? numbers[0] : x + numbers[0],
                             absolute ? numbers[1] : y + numbers[1], !up);
                        have = 0;
                        up = absolute = false;
                    }
                } else {
                    result.error = "byte " + std::to_string(c) + " in a PE instruction";
                    return result;
                }
            }
            ++i;
            continue;
        }
        if (is("LB")) {
            while (i < n && at(i) != terminator)
                ++i;
            ++i;
            continue;
        }
        if (is("CO")) {
            const size_t open = data.find('"', i);
            const size_t close = open == std::string::npos ? open : data.find('"', open + 1);
            if (close == std::string::npos) {
                result.error = "an unclosed comment";
                return result;
            }
            i = close + 1;
            continue;
        }
        if (is("DT")) {
            if (i < n)
                terminator = at(i++);
            continue;
        }
        std::vector<double> params;
        const size_t start = i;
        while (i < n && ((at(i) >= '0' && at(i) <= '9') || at(i) == '.' || at(i) == '-' ||
                         at(i) == '+' || at(i) == ','))
            ++i;
        if (is("PD") || is("PU") || is("PM"))
            for (size_t p = start; p < i;) {
                size_t q = p;
                while (q < i && data[q] != ',')
                    ++q;
                if (q > p)
                    params.push_back(std::strtod(data.substr(p, q - p).c_str(), nullptr));
                p = q + 1;
            }
        if (is("PA")) {
            relative = false;
        } else if (is("PR")) {
            relative = true;
        } else if (is("PD") || is("PU")) {
            for (size_t k = 0; k + 1 < params.size(); k += 2) {
                const double nx = relative ? x + params[k] : params[k];
                const double ny = relative ? y + params[k + 1] : params[k + 1];
                move(static_cast<long>(nx), static_cast<long>(ny), is("PD"));
            }
        } else if (is("PM")) {
            const int mode = params.empty() ? 0 : static_cast<int>(params[0]);
            if (mode == 0) {
                rings.clear();
                ring = {{x, y}};
                in_polygon = true;
            } else if (in_polygon) {
                if (ring.size() > 1)
                    rings.push_back(ring);
                if (mode == 1) {
                    ring = {{x, y}};
                } else {
                    result.blocks.push_back(std::move(rings));
                    rings.clear();
                    ring.clear();
                    in_polygon = false;
                }
            }
        }
    }
    if (in_polygon)
        result.error = "a polygon left open";
    return result;
}

// The vertices a block puts in the polygon buffer.
inline size_t vertices(const Block &block) {
    size_t count = 0;
    for (const Ring &r : block)
        count += r.size();
    return count;
}

} // namespace hpgl2_test
