// The line readers of the raw layouts and the byte reversal of cells. The band lines of a file
// line are read with one positioned call straight into the caller's buffers (64-bit offsets, no
// shared file position), except for AImage, whose lines interleave the bands by cell, and IFUT,
// whose 32-bit words hold their bytes in another order.

#include "block_cache.h"
#include "raster_internal.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

template <class T> void bswap_all(unsigned char *p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        T v;
        std::memcpy(&v, p + i * sizeof(T), sizeof(T));
        if constexpr (sizeof(T) == 2)
            v = __builtin_bswap16(v);
        else if constexpr (sizeof(T) == 4)
            v = __builtin_bswap32(v);
        else
            v = __builtin_bswap64(v);
        std::memcpy(p + i * sizeof(T), &v, sizeof(T));
    }
}

// Reads exactly `size` bytes at `offset`: 0, 6 for an offset that cannot be reached, 4 for a
// failed or short read.
int read_at(const RasterHandle *h, void *buffer, size_t size, int64_t offset) {
    if (offset < 0)
        return kss_error::cannot_seek_file(h->file_name ? h->file_name : "");
    if (!kestrum::fdio::pread_full(h->fd, buffer, size, uint64_t(offset)))
        return kss_error::cannot_read_file(h->file_name ? h->file_name : "");
    return 0;
}

// Lines must lie in the file; a line outside it is a failed read.
int check_lines(const RasterHandle *h, int32_t first_line, int32_t count) {
    const int64_t lines = h->dshdr ? h->dshdr->rasterinfo.NrOfLines : 0;
    if (count < 0 || first_line < 0 || int64_t{first_line} + count > lines)
        return kss_error::cannot_read_file(h->file_name ? h->file_name : "");
    return 0;
}

int64_t band_line_offset(const RasterHandle *h, int64_t line, int64_t band) {
    return h->header_offset + (int64_t{h->bands_per_line} * line + band) * h->bytes_per_band +
           int64_t{h->cellsizeof} * h->first_cell_nr;
}

void reverse_cells(const RasterHandle *h, void *line) {
    if (h->swap)
        swap_bytes(line, static_cast<size_t>(h->nr_cells), h->cellsizeof);
}

// Band k of the request: entry k of the list, or the first entry plus k.
template <bool List> int32_t file_band(const RasterHandle *h, int32_t k) {
    return List ? h->band_index[k] : h->band_index[0] + k;
}

// Reads the parts that `parts` lists, one after another in the file from `offset`, in one call
// (repeated after a short transfer): 0, or 4 for a failed or short read.
int read_parts_at(const RasterHandle *h, iovec *parts, int count, int64_t offset) {
    while (count > 0 && parts->iov_len == 0)
        ++parts, --count;
    while (count > 0) {
        const ssize_t n = preadv(h->fd, parts, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return kss_error::cannot_read_file(h->file_name ? h->file_name : "");
        offset += n;
        for (auto left = static_cast<size_t>(n); left > 0;) {
            const size_t take = std::min(left, parts->iov_len);
            parts->iov_base = static_cast<unsigned char *>(parts->iov_base) + take;
            parts->iov_len -= take;
            left -= take;
            if (parts->iov_len == 0)
                ++parts, --count;
        }
        while (count > 0 && parts->iov_len == 0)
            ++parts, --count;
    }
    return 0;
}

// The band lines of one file line that follow one another with at most this many bytes between
// the parts asked for are read with one call, the bytes between them into a scratch area.
constexpr int64_t kMaxGap = 64 * 1024;
constexpr int32_t kMaxRun = 64;

// The window's part of every band line, through the lines kept in memory.
template <bool List, bool Reverse>
int read_bil_kept(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    auto *source = static_cast<kestrum::engine::blocks::Source *>(h->block_source);
    const auto bytes = static_cast<size_t>(h->nr_bytes_rqst);
    const auto length = static_cast<size_t>(h->bytes_per_band);
    const size_t skip = size_t(h->cellsizeof) * size_t(h->first_cell_nr);
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            const int64_t start =
                h->header_offset +
                (int64_t{h->bands_per_line} * (int64_t{first_line} + i) + file_band<List>(h, k)) *
                    h->bytes_per_band;
            if (start < 0)
                return kss_error::cannot_seek_file(h->file_name ? h->file_name : "");
            auto *line = static_cast<unsigned char *>(buffers[k]) + size_t(i) * bytes;
            if (!kestrum::engine::blocks::copy_band_line(source, h->fd, start, length, skip, bytes,
                                                         line))
                return kss_error::cannot_read_file(h->file_name ? h->file_name : "");
            if constexpr (Reverse)
                swap_bytes(line, static_cast<size_t>(h->nr_cells), h->cellsizeof);
        }
    return 0;
}

// Lines read one at a time at a steady step of two or more lines lie apart in the file, where
// the system's read-ahead, which follows consecutive pages, does not go: a view shown at a
// reduction reads every so many lines from a cold file one read after the other. Once two steps
// agree, the next lines at that step, up to kAheadLines of them and kAheadBytes, are asked for
// ahead, so that the disk fetches them together while the first are being used.
constexpr int32_t kAheadLines = 64;
constexpr int64_t kAheadBytes = 8 << 20;

// The band lines of `line` read together from band k on: each follows the one before within
// kMaxGap bytes, kMaxRun of them at most. Returns the band after them; *end, if given, is where
// the last one ends.
template <bool List>
int32_t band_run(const RasterHandle *h, int64_t line, int32_t k, int64_t start,
                 int64_t *end = nullptr) {
    const auto bytes = static_cast<int64_t>(h->nr_bytes_rqst);
    int64_t last = start + bytes;
    int32_t e = k + 1;
    for (; e < h->nr_bands && e - k < kMaxRun; ++e) {
        const int64_t at = band_line_offset(h, line, file_band<List>(h, e));
        if (at < last || at - last > kMaxGap)
            break;
        last = at + bytes;
    }
    if (end != nullptr)
        *end = last;
    return e;
}

template <bool List> void ask_ahead_for_line(const RasterHandle *h, int64_t line) {
    for (int32_t k = 0; k < h->nr_bands;) {
        const int64_t start = band_line_offset(h, line, file_band<List>(h, k));
        int64_t end = 0;
        const int32_t e = band_run<List>(h, line, k, start, &end);
        if (start >= 0)
            kestrum::sys::calls.fadvise(h->fd, static_cast<off_t>(start),
                                        static_cast<off_t>(end - start), POSIX_FADV_WILLNEED);
        k = e;
    }
}

template <bool List> void read_ahead(RasterHandle *h, int32_t line) {
    const int32_t previous = h->ahead_line - 1; // ahead_line is 0 before the first read
    const int32_t step = h->ahead_line > 0 ? line - previous : 0;
    h->ahead_line = line + 1;
    const int64_t lines = h->dshdr ? h->dshdr->rasterinfo.NrOfLines : 0;
    const int64_t line_bytes = int64_t{h->nr_bytes_rqst} * std::max(h->nr_bands, 1);
    // Steps within a few pages are read ahead by the system already.
    if (step < 2 || int64_t{step} * h->bytes_per_line < 4 * 4096 || line_bytes <= 0) {
        h->ahead_step = step;
        return;
    }
    if (step != h->ahead_step) {
        h->ahead_step = step;
        h->ahead_until = line;
        return;
    }
    const int64_t window = std::clamp<int64_t>(kAheadBytes / line_bytes, 1, kAheadLines);
    const int64_t last = std::min(int64_t{line} + step * window, lines - 1);
    int64_t next = int64_t{std::max(h->ahead_until, line)} + step;
    for (; next <= last; next += step)
        ask_ahead_for_line<List>(h, next);
    h->ahead_until = static_cast<int32_t>(next - step);
}

template <bool List, bool Reverse>
int read_bil(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    if (int rc = check_lines(h, first_line, count))
        return rc;
    if (h->block_source != nullptr)
        return read_bil_kept<List, Reverse>(h, buffers, first_line, count);
    if (count == 1)
        read_ahead<List>(h, first_line);
    const auto bytes = static_cast<size_t>(h->nr_bytes_rqst);
    static thread_local std::vector<unsigned char> gap_bytes;
    iovec parts[2 * kMaxRun];
    for (int32_t i = 0; i < count; ++i) {
        const int64_t line = int64_t{first_line} + i;
        for (int32_t k = 0; k < h->nr_bands;) {
            const int64_t start = band_line_offset(h, line, file_band<List>(h, k));
            if (start < 0)
                return kss_error::cannot_seek_file(h->file_name ? h->file_name : "");
            const int32_t e = band_run<List>(h, line, k, start);
            int n = 0;
            int64_t end = start;
            for (int32_t b = k; b < e; ++b) {
                const int64_t at = band_line_offset(h, line, file_band<List>(h, b));
                const int64_t gap = at - end;
                if (gap > 0) {
                    // Made once at its largest size: the parts already listed point into it.
                    if (gap_bytes.empty())
                        gap_bytes.resize(static_cast<size_t>(kMaxGap));
                    parts[n++] = {gap_bytes.data(), static_cast<size_t>(gap)};
                }
                parts[n++] = {static_cast<unsigned char *>(buffers[b]) + size_t(i) * bytes, bytes};
                end = at + static_cast<int64_t>(bytes);
            }
            if (int rc = read_parts_at(h, parts, n, start))
                return rc;
            if constexpr (Reverse)
                for (int32_t b = k; b < e; ++b)
                    swap_bytes(static_cast<unsigned char *>(buffers[b]) + size_t(i) * bytes,
                               static_cast<size_t>(h->nr_cells), h->cellsizeof);
            k = e;
        }
    }
    return 0;
}

// IFUT: the words of the requested span (aligned to the file start) are read into the scratch
// buffer, put into cell order, and the span copied out.
int read_ifut(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    if (int rc = check_lines(h, first_line, count))
        return rc;
    const auto bytes = static_cast<size_t>(h->nr_bytes_rqst);
    auto *scratch = static_cast<unsigned char *>(h->line_buffer);
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            const int64_t start = band_line_offset(h, int64_t{first_line} + i, h->band_index[k]);
            const int64_t aligned = start & ~int64_t{3};
            const size_t lead = static_cast<size_t>(start - aligned);
            const size_t span = (lead + bytes + 3) & ~size_t{3};
            if (int rc = read_at(h, scratch, span, aligned))
                return rc;
            if (h->word_swap != nullptr)
                h->word_swap(scratch, span / 4);
            auto *line = static_cast<unsigned char *>(buffers[k]) + size_t(i) * bytes;
            std::memcpy(line, scratch + lead, bytes);
            reverse_cells(h, line);
        }
    return 0;
}

// AImage: one read of the whole file line (every cell of every band), then the selected bands'
// cells taken out of it.
int read_aimage(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    if (int rc = check_lines(h, first_line, count))
        return rc;
    const auto size = static_cast<size_t>(h->cellsizeof);
    const auto line_bytes = static_cast<size_t>(h->bytes_per_line);
    const auto *whole = static_cast<const unsigned char *>(h->line_buffer);
    for (int32_t i = 0; i < count; ++i) {
        const int64_t line = int64_t{first_line} + i;
        if (int rc =
                read_at(h, h->line_buffer, line_bytes, h->header_offset + line * h->bytes_per_line))
            return rc;
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            auto *out = static_cast<unsigned char *>(buffers[k]) +
                        size_t(i) * static_cast<size_t>(h->nr_bytes_rqst);
            const size_t step = size * static_cast<size_t>(h->bands_per_line);
            const unsigned char *from =
                whole +
                (size_t(h->bands_per_line) * size_t(h->first_cell_nr) + size_t(h->band_index[k])) *
                    size;
            for (int32_t c = 0; c < h->nr_cells; ++c)
                std::memcpy(out + size_t(c) * size, from + size_t(c) * step, size);
            reverse_cells(h, out);
        }
    }
    return 0;
}

void reverse_words(void *words, size_t count) {
    bswap_all<uint32_t>(static_cast<unsigned char *>(words), count);
}

void exchange_halves(void *words, size_t count) {
    auto *p = static_cast<unsigned char *>(words);
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, p + i * 4, 4);
        v = (v << 16) | (v >> 16);
        std::memcpy(p + i * 4, &v, 4);
    }
}

} // namespace

namespace kestrum::engine {

RasterReadLinesFn raw_reader(int32_t dataset_type, int32_t band_mode, bool swap) {
    switch (dataset_type) {
    case DataSetType_KSStorage:
    case DataSetType_GeoScanMk2: // a list of bands is read as a list here too
        if (band_mode == 1)
            return swap ? rd_kss_list_reverse : rd_kss_list;
        return swap ? rd_kss_range_reverse : rd_kss_range;
    case DataSetType_IFUT:
        return read_ifut;
    case DataSetType_AImage:
        return read_aimage;
    default:
        return nullptr;
    }
}

RasterWordSwapFn ifut_word_swap(int32_t cell_size) {
    return cell_size == 1 ? reverse_words : cell_size == 2 ? exchange_halves : nullptr;
}

} // namespace kestrum::engine

extern "C" {

int rd_kss_list(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    return read_bil<true, false>(h, buffers, first_line, count);
}
int rd_kss_list_reverse(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    return read_bil<true, true>(h, buffers, first_line, count);
}
int rd_kss_range(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    return read_bil<false, false>(h, buffers, first_line, count);
}
int rd_kss_range_reverse(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    return read_bil<false, true>(h, buffers, first_line, count);
}

int eg_raster_cells(RasterHandle *h, void **buffers, int32_t line, const int32_t *positions,
                    int32_t count, int32_t last, int32_t step) {
    const RasterReadLinesFn r = h->read_lines;
    const bool list = r == rd_kss_list || r == rd_kss_list_reverse;
    if (h->block_source == nullptr || !(list || r == rd_kss_range || r == rd_kss_range_reverse))
        return -1;
    if (last >= h->nr_cells || count < 0)
        return kss_error::cannot_read_file(h->file_name ? h->file_name : "");
    if (int rc = check_lines(h, line, 1))
        return rc;
    auto *source = static_cast<kestrum::engine::blocks::Source *>(h->block_source);
    const size_t skip = size_t(h->cellsizeof) * size_t(h->first_cell_nr);
    // The band lines of the file line, a few at a time.
    constexpr int32_t kAtOnce = 16;
    int64_t starts[kAtOnce];
    for (int32_t first = 0; first < h->nr_bands; first += kAtOnce) {
        const int32_t n = std::min(kAtOnce, h->nr_bands - first);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t band =
                list ? file_band<true>(h, first + k) : file_band<false>(h, first + k);
            starts[k] = band_line_offset(h, line, band) - int64_t(skip);
            if (starts[k] < 0)
                return kss_error::cannot_seek_file(h->file_name ? h->file_name : "");
        }
        if (!kestrum::engine::blocks::copy_line_cells(
                source, h->fd, starts, n, static_cast<size_t>(h->bytes_per_band), skip,
                static_cast<size_t>(h->cellsizeof), positions, count, last, step, buffers + first))
            return kss_error::cannot_read_file(h->file_name ? h->file_name : "");
        if (h->swap)
            for (int32_t k = first; k < first + n; ++k)
                swap_bytes(buffers[k], static_cast<size_t>(count), h->cellsizeof);
    }
    return 0;
}

int swap_bytes(void *buffer, size_t count, int32_t size) {
    auto *p = static_cast<unsigned char *>(buffer);
    switch (size) {
    case 2:
        bswap_all<uint16_t>(p, count);
        break;
    case 4:
        bswap_all<uint32_t>(p, count);
        break;
    case 8:
        bswap_all<uint64_t>(p, count);
        break;
    default:
        if (size > 1)
            for (size_t i = 0; i < count; ++i)
                std::reverse(p + i * size_t(size), p + (i + 1) * size_t(size));
        break;
    }
    return 0;
}

void swap_bytes_to_buffer(const void *source, void *destination, int32_t size) {
    const auto *s = static_cast<const unsigned char *>(source);
    auto *d = static_cast<unsigned char *>(destination);
    for (int32_t i = 0; i < size; ++i)
        d[i] = s[size - 1 - i];
}

} // extern "C"
