// CCT records: the kind of each record of any bytes split by their length fields, every decoder
// of the header pass on it, and the fill of reverse-order AMIRA lines.
#include "cct_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Byte 0 sets the options of one cct::Headers, and the rest is cut into records by their own
// length fields, each sent to the decoders its code selects. The same Headers serves the whole
// input, so a later record meets the state earlier ones left, and its counts are checked once at
// the end. Records of any other kind go to amira_line instead.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    cct::Headers h;
    h.amira = data[0] & 1;
    h.verbose = data[0] & 2 ? 3 : 0;
    h.debug = data[0] & 4 ? 3 : 0;
    h.vez1 = data[0] & 32; // a VEZ-1 set is told by the program, not by its records
    size_t said = 0;
    h.say = [&](bool, const std::string &t) { said += t.size(); };
    h.warn = [] {};
    size_t at = 1;
    while (at + 12 <= size) {
        const int32_t field = cct::length_field(data + at, h.amira);
        // Holds the length between 12 and the bytes left, so the loop moves forward and no record
        // runs past the input: a field of -1 gives 12, and 500 with 100 left gives 100.
        const size_t length = field < 12 ? 12 : std::min<size_t>(size_t(field), size - at);
        const cct::Record r{data + at, int(length)};
        unsigned effect = 0;
        switch (cct::kind_of_code(data + at + 4, &effect)) {
        case cct::kVolumeDescriptor:
            (void)h.decode_volume_descriptor(r);
            break;
        case cct::kFilePointer:
            (void)h.decode_file_pointer(r, true, "fuzz");
            break;
        case cct::kText:
            h.decode_text_record(r);
            break;
        case cct::kFileDescriptor:
        case cct::kFileDescriptor13:
            h.decode_file_descriptor(r, true);
            h.decode_image_descriptor(r);
            break;
        case cct::kSceneHeader:
            h.decode_scene_header(r);
            break;
        case cct::kMapProjection:
            h.decode_map_projection(r, "", "");
            break;
        case cct::kLocation:
            h.decode_location_record(r);
            break;
        case cct::kSummary:
            h.decode_dataset_summary(r);
            break;
        default: {
            // A length of 4000 gives 0 cells, and the extra byte below still leaves the vector
            // with storage to point at.
            const int cells = int(length % 2000);
            std::vector<unsigned char> line(size_t(cells) + 1);
            (void)cct::amira_line(r, int(length % 64), cells, line.data());
            break;
        }
        }
        at += length;
    }
    (void)cct::make_sensor_name(
        std::string(reinterpret_cast<const char *>(data), std::min<size_t>(size, 16)), data[0] & 8,
        data[0] & 16);
    if (h.text_count > cct::kTextRecords || h.bands < 0 || h.bands > 9999 ||
        h.image_prefix > cct::kBufferBytes || h.volume_records > 19998)
        __builtin_trap();
    return 0;
}
