#pragma once
// The records of a CEOS CD-ROM scene as the agencies RESTEC and NASDA lay them out: the volume
// descriptor and file pointers of "vold.dat", the cell depth in the leader file and the image
// descriptor. Each reader takes the bytes of one record and reads nothing beyond them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ceos {

constexpr size_t kVolumeRecordBytes = 360;
// The leader's record with the cell depth begins here; the depth is at 1492 in it.
constexpr int64_t kLeaderRecordOffset = 4320;
constexpr int64_t kLeaderDepthOffset = kLeaderRecordOffset + 1492;
constexpr int64_t kLeaderMinimumBytes = kLeaderDepthOffset + 4;
// Cells begin this far into an image record.
constexpr int64_t kImagePrefixBytes = 32;

enum Layout { kBandInterleaved = 0, kBandSequential = 1, kNoLayout = 2 };

struct Volume {
    std::string platform; // "LANDSAT", "SPOT", "JERS", "EERS", "MOS"; empty when not known
    std::string sensor;   // "TM", "MSS", "PAN", "XS", "VNIR", "SWIR", "SAR", "AIM", ...
    Layout layout = kNoLayout;
};

// The volume descriptor: false unless the agency begins with "NASDA" and the system with
// "EOC-HMCS" (any case).
bool read_volume_descriptor(const unsigned char *record, size_t size, Volume *volume);
// A file pointer record: true when it points at the imagery ("IM" beginning at a byte from 36 to
// 62), with the lengths of the image file's first record and of its image records.
bool read_file_pointer(const unsigned char *record, size_t size, int64_t *first_record,
                       int64_t *image_record);
// Cell type code and bytes of the leader's depth field (the 4 bytes at kLeaderDepthOffset).
int32_t cell_type_of_depth(const unsigned char *field, size_t size, int *bytes);
// Lines (the number at 239) and cells per line (the token of at most 4 characters at 252) of
// the image descriptor; false when either is missing or not positive.
bool read_image_descriptor(const unsigned char *record, size_t size, int32_t *lines,
                           int32_t *cells);

// The prefix of the image files of a platform and sensor that is read ("imgy", "imop"); null
// when the scene is not read.
const char *image_prefix(const Volume &volume);
// 7 for LANDSAT TM, 3 for SPOT XS and JERS, else 1.
int band_count(const Volume &volume);

// A decimal number at an offset of a record (leading blanks skipped, at most `width`
// characters); -1 when there is no digit.
int64_t decimal_at(const unsigned char *record, size_t size, size_t offset, size_t width);

} // namespace ceos
