#pragma once
// A decoder of HP RTL raster rows written from HP's description of the language: compression
// methods 0 (as is), 1 (run-length pairs), 2 (TIFF PackBits) and 3 (delta row against the seed
// row); rows shorter than the row are filled with zeros (methods 0 to 2). Used by the tests and
// the fuzz target to read back what the plot writer encoded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rtl_test {

// Decodes the data of one row (method 0 to 3) against `seed`, which becomes the decoded row.
// False when the data do not form whole units of the method.
inline bool decode_row(int method, const uint8_t *data, size_t n, std::vector<uint8_t> &seed) {
    const size_t size = seed.size();
    std::vector<uint8_t> row(size, 0);
    size_t o = 0;
    const auto emit = [&](uint8_t b) {
        if (o < size)
            row[o] = b;
        ++o;
    };
    size_t i = 0;
    switch (method) {
    case 0:
        for (; i < n; ++i)
            emit(data[i]);
        break;
    case 1:
        if (n % 2)
            return false;
        for (; i < n; i += 2)
            for (int k = 0; k <= data[i]; ++k)
                emit(data[i + 1]);
        break;
    case 2:
        while (i < n) {
            const int c = static_cast<int8_t>(data[i++]);
            if (c >= 0) {
                if (i + static_cast<size_t>(c) + 1 > n)
                    return false;
                for (int k = 0; k <= c; ++k)
                    emit(data[i++]);
            } else if (c != -128) {
                if (i >= n)
                    return false;
                for (int k = 0; k < 1 - c; ++k)
                    emit(data[i]);
                ++i;
            }
        }
        break;
    case 3:
        row = seed;
        while (i < n) {
            const uint8_t command = data[i++];
            const size_t count = (command >> 5) + 1u;
            size_t offset = command & 31u;
            if (offset == 31)
                for (uint8_t more = 255; more == 255;) {
                    if (i >= n)
                        return false;
                    more = data[i++];
                    offset += more;
                }
            o += offset;
            if (i + count > n)
                return false;
            for (size_t k = 0; k < count; ++k, ++o)
                if (o < size)
                    row[o] = data[i++];
                else
                    ++i;
        }
        break;
    default:
        return false;
    }
    seed = row;
    return true;
}

// The raster of a plot: from ESC "*r1A" to ESC "*rC", rows of `planes` planes of `row_size`
// bytes each (the last plane of a row ends with "W", the others with "V"). `sizes` gets the
// byte count of every plane sent.
struct Raster {
    std::vector<std::vector<uint8_t>> rows; // each planes x row_size bytes
    std::vector<size_t> sizes;
    std::vector<int> methods;
    std::string error;
};

inline Raster decode_raster(const std::string &plot, size_t row_size, int planes) {
    Raster r;
    size_t p = plot.find("\033*r1A");
    if (p == std::string::npos) {
        r.error = "no raster start";
        return r;
    }
    p += 5;
    std::vector<std::vector<uint8_t>> seeds(planes, std::vector<uint8_t>(row_size, 0));
    int method = 0, plane = 0;
    std::vector<uint8_t> row;
    while (p < plot.size()) {
        if (plot.compare(p, 5, "\n\033*rC") == 0)
            return r;
        if (plot.compare(p, 3, "\033*b") != 0) {
            r.error = "unexpected byte at " + std::to_string(p);
            return r;
        }
        p += 3;
        for (;;) {
            size_t value = 0, digits = 0;
            while (p < plot.size() && plot[p] >= '0' && plot[p] <= '9') {
                value = value * 10 + static_cast<size_t>(plot[p++] - '0');
                ++digits;
            }
            if (p >= plot.size() || digits == 0) {
                r.error = "bad parameter";
                return r;
            }
            const char letter = plot[p++];
            if (letter == 'm') {
                method = static_cast<int>(value);
                continue;
            }
            if ((letter != 'V' && letter != 'W') || p + value > plot.size() ||
                (letter == 'W') != (plane == planes - 1)) {
                r.error = "bad row command";
                return r;
            }
            if (!decode_row(method, reinterpret_cast<const uint8_t *>(plot.data()) + p, value,
                            seeds[plane])) {
                r.error = "bad row data";
                return r;
            }
            r.sizes.push_back(value);
            r.methods.push_back(method);
            row.insert(row.end(), seeds[plane].begin(), seeds[plane].end());
            p += value;
            if (++plane == planes) {
                r.rows.push_back(row);
                row.clear();
                plane = 0;
            }
            break;
        }
    }
    r.error = "no raster end";
    return r;
}

} // namespace rtl_test
