// Raster data files mapped into memory, with 64-bit offsets and sizes.

#include "kestrum/algorithms/mapped_dataset.h"

#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/mapped_writes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/system_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrum::records;

namespace {

// Maps all or part of a dataset's raw data file into memory and returns a record holding the view,
// the open descriptor and the line sizes worked out from the header. The other mapping functions
// settle an offset and a size and hand them to mmap_dataset_len, which does the opening, checking
// and mapping. munmap_dataset rebuilds the page-aligned base from the record's view, offset and
// size, so these must stay unchanged while the mapping is in use.
constexpr uint64_t k32MB = 33554432;
constexpr uint64_t k10MB = 10485760;

void set_error(char **error, const std::string &text) {
    if (error != nullptr)
        *error = strsave(text.c_str());
}

// Reads errno, so it must be called before close() or anything else that can overwrite it.
std::string system_text(const char *what, const char *path) {
    return std::string(what) + " failed on " + (path ? path : "") + ": " + std::strerror(errno);
}

bool writable(const char *mode) {
    return mode != nullptr && (std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'x'));
}

} // namespace

extern "C" {

MappedDataset *mmap_dataset_len(const DatasetHeader *h, char **error, const char *mode,
                                int64_t offset, uint64_t size) {
    if (error != nullptr)
        *error = nullptr;
    if (h == nullptr || is_empty(h->DataFile)) {
        set_error(error, "No data file to map");
        return nullptr;
    }
    if (offset < 0 || size == 0) {
        set_error(error, "Nothing to map");
        return nullptr;
    }
    const bool write = writable(mode);
    int fd = open(h->DataFile, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        set_error(error, system_text("open()", h->DataFile));
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        set_error(error, system_text("stat()", h->DataFile));
        close(fd);
        return nullptr;
    }
    // A view past the end of the file would fault when touched, not fail here.
    const int64_t file_size = static_cast<int64_t>(st.st_size);
    // The offset is tested first so that the difference cannot go negative, and subtracting avoids
    // the overflow that offset + size could have. With a 1000-byte file and offset 900, a size of
    // 200 exceeds the 100 bytes left and is refused.
    if (offset > file_size || size > static_cast<uint64_t>(file_size - offset)) {
        set_error(error, std::to_string(size) + " bytes at " + std::to_string(offset) +
                             " pass the end of " + h->DataFile + " (" + std::to_string(file_size) +
                             " bytes)");
        close(fd);
        return nullptr;
    }
    const int64_t page = sysconf(_SC_PAGESIZE);
    // mmap() takes only page-aligned offsets. With 4096-byte pages, offset 10000 is mapped from
    // 8192, the span grows by 1808 bytes and the view starts 1808 bytes past the base.
    const int64_t aligned = offset / page * page;
    const uint64_t span = size + static_cast<uint64_t>(offset - aligned);
    void *base = mmap(nullptr, span, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd,
                      static_cast<off_t>(aligned));
    if (base == MAP_FAILED) {
        set_error(error, system_text("mmap()", h->DataFile));
        close(fd);
        return nullptr;
    }
    if (write)
        kestrum::platform::mapped_write_begin(base);
    auto *m = alloc_record<MappedDataset>();
    m->file = fd;
    m->mapping = 1;
    m->offset = offset;
    m->size = size;
    m->view = static_cast<char *>(base) + (offset - aligned);
    m->header_offset = h->HeaderOffset;
    m->cell_size = h->rasterinfo.CellSize;
    // Widened before the multiplication so that a long line does not overflow 32 bits.
    m->band_line_size = int64_t{h->rasterinfo.NrOfCellsPerLine} * h->rasterinfo.CellSize;
    m->line_size = m->band_line_size * h->rasterinfo.NrOfBands;
    m->file_size = file_size;
    return m;
}

MappedDataset *mmap_dataset(const DatasetHeader *h, char **error, const char *mode) {
    if (error != nullptr)
        *error = nullptr;
    if (h == nullptr || is_empty(h->DataFile)) {
        set_error(error, "No data file to map");
        return nullptr;
    }
    struct stat st {};
    if (stat(h->DataFile, &st) != 0) {
        set_error(error, std::string("stat() failed on ") + h->DataFile);
        return nullptr;
    }
    const RasterInfo &r = h->rasterinfo;
    // The first factor is widened so that the whole product is 64-bit. Three bands of 500 lines by
    // 1000 cells of 2 bytes after a 512-byte header need 3000512 bytes; a longer file passes and
    // is mapped whole, header included.
    const int64_t expected =
        int64_t{r.NrOfBands} * r.NrOfCellsPerLine * r.NrOfLines * r.CellSize + h->HeaderOffset;
    if (static_cast<int64_t>(st.st_size) < expected) {
        char text[128];
        std::snprintf(text, sizeof text, "Dataset size (%lld) < expected size (%lld).",
                      static_cast<long long>(st.st_size), static_cast<long long>(expected));
        set_error(error, text);
        return nullptr;
    }
    return mmap_dataset_len(h, error, mode, 0, static_cast<uint64_t>(st.st_size));
}

MappedDataset *mmap_dataset_1_byte(const DatasetHeader *h, char **error, const char *mode) {
    return mmap_dataset_len(h, error, mode, 0, 1);
}

MappedDataset *mmap_dataset_with_limits(const DatasetHeader *h, char **error, const char *mode,
                                        int64_t offset, uint64_t minimum, uint64_t maximum,
                                        uint64_t limit) {
    // The minimum wins over both other bounds: a minimum of 4096 with a limit of 0 still asks for
    // 4096 bytes.
    const uint64_t size = std::max(minimum, std::min(maximum, limit));
    return mmap_dataset_len(h, error, mode, offset, size);
}

// Shares half the available memory among the mappings, at most 32 MB each. With 40000000 bytes
// free and 4 mappings each gets 5000000; below 10 MB free the answer is 0.
uint64_t mmap_calculate_limit(int mappings) {
    if (mappings <= 0)
        return k32MB;
    const uint64_t free_space = ksm_availmem();
    if (free_space < k10MB)
        return 0;
    return std::min(k32MB, free_space / 2 / static_cast<uint64_t>(mappings));
}

int munmap_dataset(MappedDataset **dataset, char **error) {
    if (error != nullptr)
        *error = nullptr;
    if (dataset == nullptr || *dataset == nullptr)
        return 0;
    MappedDataset *m = *dataset;
    const int64_t page = sysconf(_SC_PAGESIZE);
    const int64_t aligned = m->offset / page * page;
    void *base = static_cast<char *>(m->view) - (m->offset - aligned);
    if (m->mapping)
        kestrum::platform::mapped_write_end(base);
    // On failure the record and its descriptor are kept, and *dataset still points to them.
    if (m->mapping && munmap(base, m->size + static_cast<uint64_t>(m->offset - aligned)) != 0) {
        set_error(error, system_text("munmap()", "the dataset"));
        return 0;
    }
    if (m->file >= 0)
        close(m->file);
    safe_free(m);
    *dataset = nullptr;
    return 1;
}

} // extern "C"
