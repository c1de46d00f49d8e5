// Helpers that several node kinds share: band-number order, the reserved-colour table, null
// filling of 8-bit lines and the processor-time stamp.

#include "kestrum/engine/pe_init.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The number at the start of the text, as atoi reads it but clamped instead of overflowing.
long leading_number(const char *text) {
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v;
}

} // namespace

extern "C" {

int bandnumber_cmp(const char *first, const char *second) {
    const char *a = first ? first : "";
    const char *b = second ? second : "";
    while (*a != '\0' || *b != '\0') {
        long x = leading_number(a), y = leading_number(b);
        if (x != y)
            return x < y ? -1 : 1;
        const char *na = std::strchr(a, ':');
        const char *nb = std::strchr(b, ':');
        a = na ? na + 1 : a + std::strlen(a);
        b = nb ? nb + 1 : b + std::strlen(b);
    }
    return 0;
}

void setup_rclut(uint8_t *table, int32_t reserved_count, const uint8_t *reserved) {
    const int32_t n = reserved && reserved_count > 0 ? reserved_count : 0;
    for (int32_t i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i * (256 - (n > 256 ? 256 : n)) / 256);
    int32_t offset = 0;
    for (int32_t i = 0; i < 256;) {
        const auto candidate = static_cast<uint8_t>(table[i] + offset);
        bool taken = false;
        for (int32_t r = 0; r < n && !taken; ++r)
            taken = reserved[r] == candidate;
        // With every index reserved no free one exists: the entry keeps the last candidate.
        if (taken && offset < 256) {
            ++offset;
            continue;
        }
        table[i++] = candidate;
    }
}

void convnulls(const RasterLineSeg *segments, uint8_t *line, int32_t cells, uint8_t fill) {
    int32_t next = 0;
    for (const RasterLineSeg *s = segments; s != nullptr && next < cells; s = s->next) {
        if (s->start_cell > next)
            std::memset(
                line + next, fill,
                static_cast<size_t>((s->start_cell < cells ? s->start_cell : cells) - next));
        if (s->end_cell + 1 > next)
            next = s->end_cell + 1;
    }
    if (next < cells)
        std::memset(line + next, fill, static_cast<size_t>(cells - next));
}

int64_t process_timestamp(void) {
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) == 0)
        return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
    return static_cast<int64_t>(std::clock()) / (CLOCKS_PER_SEC / 1000000);
}

int PE_check_dataset_size(const DatasetHeader *header, const char *name) {
    if (header == nullptr || header->DataType != DataType_Raster)
        return 0;
    const RasterInfo &r = header->rasterinfo;
    if (r.NrOfLines <= 0)
        return kss_error::error_message_f("The Dataset \"%s\" has zero height.", name);
    if (r.NrOfCellsPerLine <= 0)
        return kss_error::error_message_f("The Dataset \"%s\" has zero width.", name);
    // A line of doubles in one pool block, which holds at most 4 GiB.
    constexpr int64_t most = (int64_t{UINT32_MAX} - 4096) / int64_t{sizeof(double)};
    if (r.NrOfCellsPerLine > most)
        return kss_error::error_message_f(
            "The Dataset \"%s\" has %d cells per line, more than the %lld the processing engine "
            "can read.",
            name, static_cast<int>(r.NrOfCellsPerLine), static_cast<long long>(most));
    return 0;
}

} // extern "C"
