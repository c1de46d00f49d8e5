// A generic reader of raw band-structured images: each selected band line of each line of the
// window is read (band-interleaved by line, band-sequential or band-interleaved by pixel), brought
// to the machine's byte order, handed to the caller's callback and written to the band's output.
//
// A band line is read as records of the input record size, each with its own bytes before and
// after (tape-style files); by default a band line is one record of cells x cell size bytes.

#include "kestrum/algorithms/mapped_dataset.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/byte_order.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

bool sane(const process_image_info &j) {
    auto range = [](int32_t first, int32_t last, int32_t count) {
        return first >= 1 && first <= last && last <= count;
    };
    return j.lines > 0 && j.cells > 0 && j.bands > 0 && j.cell_size > 0 &&
           range(j.first_line, j.last_line, j.lines) && range(j.first_cell, j.last_cell, j.cells) &&
           range(j.first_band, j.last_band, j.bands) && j.in_record_size > 0 &&
           j.out_record_size > 0 && j.record_before >= 0 && j.record_after >= 0 &&
           j.last_record_missing >= 0 && j.file_skip >= 0 && j.line_skip >= 0;
}

bool selected(const process_image_info &j, int32_t band) {
    if (j.selected_bands == nullptr)
        return true;
    for (int32_t i = 0; i < j.nr_selected_bands; ++i)
        if (j.selected_bands[i] == band)
            return true;
    return false;
}

bool read_at(int fd, int64_t position, uint8_t *buffer, size_t size) {
    return kestrum::fdio::pread_full(fd, buffer, size, static_cast<uint64_t>(position));
}

bool write_all(int fd, const uint8_t *buffer, size_t size) {
    return kestrum::fdio::write_full(fd, buffer, size);
}

bool skip(int fd, int32_t bytes) {
    return bytes == 0 || lseek(fd, bytes, SEEK_CUR) >= 0;
}

// Where band b (from 0) of line l (from 1) starts in the file.
int64_t band_line_position(const process_image_info &j, int32_t l, int32_t b) {
    const int64_t L = j.band_line_bytes;
    switch (j.interleave) {
    case 2: // band-sequential
        return (L * j.lines + j.line_skip) * b + int64_t{l - 1} * L + j.file_skip + j.line_skip;
    case 3: // by pixel: the line of every band, band b's first cell
        return int64_t{l - 1} * L * j.bands + int64_t{b} * j.cell_size + j.line_skip + j.file_skip;
    default: // by line
        return (int64_t{l - 1} * j.bands + b) * L + j.line_skip + j.file_skip;
    }
}

// Reads band b's line l into buffer (cells x cell size bytes).
bool read_band_line(const process_image_info &j, int32_t l, int32_t b, uint8_t *buffer,
                    std::vector<uint8_t> &scratch) {
    const int fd = j.in_fds[b];
    const size_t line_bytes = static_cast<size_t>(j.cells) * static_cast<size_t>(j.cell_size);
    if (j.interleave == 3) {
        // The pixel-interleaved line of all bands, then every bands-th cell from band b's.
        const size_t all = line_bytes * static_cast<size_t>(j.bands);
        scratch.resize(all);
        const int64_t start = band_line_position(j, l, 0);
        if (!read_at(fd, start, scratch.data(), all))
            return false;
        const size_t cs = static_cast<size_t>(j.cell_size);
        for (size_t c = 0; c < static_cast<size_t>(j.cells); ++c)
            std::memcpy(buffer + c * cs, scratch.data() + (c * j.bands + b) * cs, cs);
        return true;
    }
    int64_t at = band_line_position(j, l, b);
    size_t filled = 0;
    for (int32_t r = 0; r < j.records_per_line && filled < line_bytes; ++r) {
        at += j.record_before;
        size_t size = static_cast<size_t>(j.in_record_size);
        if (r == j.records_per_line - 1)
            size -= static_cast<size_t>(j.last_record_missing);
        size = std::min(size, line_bytes - filled);
        if (!read_at(fd, at, buffer + filled, size))
            return false;
        filled += size;
        at += j.in_record_size + j.record_after;
    }
    return filled == line_bytes;
}

// The window's cells of a band line to the band's output, in output records with their skips.
bool write_band_line(const process_image_info &j, int32_t b, const uint8_t *buffer) {
    const int fd = j.out_fds[b];
    const size_t cs = static_cast<size_t>(j.out_cell_size > 0 ? j.out_cell_size : j.cell_size);
    const uint8_t *from = buffer + static_cast<size_t>(j.first_cell - 1) * cs;
    size_t left = static_cast<size_t>(j.last_cell - j.first_cell + 1) * cs;
    while (left > 0) {
        const size_t size = std::min(left, static_cast<size_t>(j.out_record_size));
        if (!skip(fd, j.out_record_before) || !write_all(fd, from, size) ||
            !skip(fd, j.out_record_after))
            return false;
        from += size;
        left -= size;
    }
    return skip(fd, j.out_line_after);
}

} // namespace

extern "C" {

int process_image(process_image_info *job) {
    process_image_info &j = *job;
    if (!sane(j) || j.in_fds == nullptr || j.out_fds == nullptr) {
        std::fputs("Error:  process_image() Sanity Check FAILURE\n", ksm_ReturnStdErr());
        return 1;
    }
    const auto bands = static_cast<size_t>(j.bands);
    if (j.in_positions == nullptr)
        j.in_positions = static_cast<int32_t *>(malloc_or_die(4096));
    if (j.out_positions == nullptr)
        j.out_positions = static_cast<int32_t *>(malloc_or_die(4096));
    const size_t line_bytes = static_cast<size_t>(j.cells) * static_cast<size_t>(j.cell_size);
    if (j.in_buffers == nullptr) {
        j.in_buffers = static_cast<uint8_t **>(
            malloc_or_die(static_cast<uint32_t>(bands * sizeof(uint8_t *))));
        for (size_t b = 0; b < bands; ++b)
            j.in_buffers[b] =
                static_cast<uint8_t *>(malloc_or_die(static_cast<uint32_t>(line_bytes)));
    }
    // Records per line, and the bytes a band line spans in the file.
    const int64_t record = j.in_record_size;
    j.records_per_line = static_cast<int32_t>(line_bytes / record + (line_bytes % record ? 1 : 0));
    j.band_line_bytes =
        j.records_per_line * (j.record_before + j.record_after + record) -
        (j.last_record_missing != 0 ? j.record_after + j.last_record_missing : j.record_after);
    std::vector<uint8_t> scratch;
    for (int32_t l = j.first_line; l <= j.last_line; ++l) {
        j.line = l;
        for (int32_t band = j.first_band; band <= j.last_band; ++band) {
            if (!selected(j, band))
                continue;
            j.band = band;
            const int32_t b = band - 1;
            uint8_t *buffer = j.in_buffers[b];
            if (!read_band_line(j, l, b, buffer, scratch))
                return -1;
            smart_byteswap(buffer, j.cells, j.cell_size);
            const uint8_t *out = buffer;
            if (j.callback != nullptr) {
                j.callback(job);
                if (j.out_buffers != nullptr && j.out_buffers[b] != nullptr)
                    out = j.out_buffers[b];
            }
            if (j.mode == 1 && !write_band_line(j, b, out))
                return -1;
            if (j.gui)
                ksm_printf("COMPLETE: %d\r", static_cast<int>(int64_t{l} * 100 / j.lines));
            else if (j.verbose)
                ksm_printf("\rProcessing line %d of %d", l, j.lines);
        }
    }
    return 0;
}

void process_image_release(process_image_info *job) {
    if (job->in_buffers != nullptr)
        for (int32_t b = 0; b < job->bands; ++b)
            safe_free(job->in_buffers[b]);
    safe_free(job->in_buffers);
    safe_free(job->in_positions);
    safe_free(job->out_positions);
    job->in_buffers = nullptr;
    job->in_positions = job->out_positions = nullptr;
}

} // extern "C"
