// A tablet's type file and output: six lines (record length, last character, X, Y and flag
// positions, status position; "-" for an absent member), then the stream as reads of chosen
// sizes (a size byte, then up to that many bytes). Reads stay inside the ring, and every decoded
// record is a whole record inside it that ends with the terminator.
#include "dig_tablet.h"

#include "kestrum/records/digitizer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool next_line(const uint8_t *&p, const uint8_t *end, std::string *line) {
    const uint8_t *nl = static_cast<const uint8_t *>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!nl)
        return false;
    line->assign(reinterpret_cast<const char *>(p), static_cast<size_t>(nl - p));
    p = nl + 1;
    return true;
}

char *member(std::string &s) {
    return s == "-" ? nullptr : s.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint8_t *p = data, *end = data + size;
    std::string lines[6];
    for (std::string &l : lines)
        if (!next_line(p, end, &l))
            return 0;
    std::string up = "U";
    DigTypeInfo type{};
    type.DigStringLength = atoi(lines[0].c_str());
    type.LastCharacter = member(lines[1]);
    type.XPosition = member(lines[2]);
    type.YPosition = member(lines[3]);
    type.FlagPosition = member(lines[4]);
    type.StatusPosition = member(lines[5]);
    type.ButtonUp = up.data();
    TabletFormat format;
    if (dig_build_format(&type, &format))
        return 0;
    const int L = format.length;
    if (L < 2 || L > TabletMaxLength || format.read_size != 7 * L)
        abort();

    TabletReader reader;
    TabletRecord record;
    while (p < end) {
        if (tablet_reader_prepare(reader, format)) {
            (void)tablet_reader_backlog(reader, format);
            tablet_reader_reset(reader);
            continue;
        }
        if (reader.wr < 0 || reader.wr + format.read_size > TabletRingSize)
            abort();
        size_t want = *p++;
        size_t got = want < static_cast<size_t>(end - p) ? want : static_cast<size_t>(end - p);
        if (got > static_cast<size_t>(format.read_size))
            got = static_cast<size_t>(format.read_size);
        memcpy(reader.ring.get() + reader.wr, p, got);
        p += got;
        int start = -1;
        if (tablet_reader_take(reader, format, static_cast<int>(got), &record, &start) == 1) {
            if (start < 0 || start + L > TabletRingSize)
                abort();
            if (reader.ring[static_cast<size_t>(start + L - 1)] !=
                static_cast<char>(format.terminator))
                abort();
        }
    }
    return 0;
}
