#pragma once
// EOSAT Fast Format headers (revisions A, B and C): the revision of a first record, the decoded
// fields of the records, and the reader of records that carry a 4-byte length in front, as some
// tape copies hold them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fast {

constexpr int kRecordBytes = 1536;

struct Header {
    char revision = 0; // 'A', 'B' or 'C'
    int year = 0, month = 0, day = 0;
    bool liss3 = false;
    char satellite[2] = {' ', ' '}; // letter and digit (revisions A and B)
    int start_line = 0, lines = 0, cells = 0;
    std::vector<int> bands; // band numbers present, in field order (at most 7)
    double pixel_size = 0, angle = 0;
    std::string ellipsoid;  // at most 20 characters
    std::string projection; // at most 6 characters
    int zone = 0;
    double longitude = 0, latitude = 0; // of the upper-left point, degrees (west, south < 0)
    double easting = 0, northing = 0;
    char hemisphere = ' ';
    int blocking = 0, record_length = 0;
};

// The revision of a first record: 'A', 'B', 'C', or 0 for none.
char revision_of(const unsigned char *record);
// Decodes the records (one for revisions A and B, three for C, kRecordBytes each).
void decode(const unsigned char *records, Header *h);
// The acquisition date text "Sun Aug 15 12:00:00 GMT 1998"; empty when the month is not 1 to 12.
std::string date_text(const Header &h);
// The datum of an ellipsoid name; null when the table has none.
const char *datum_of_ellipsoid(const std::string &ellipsoid);

// Records that each carry a 4-byte big-endian length in front, read in blocks of 65536 bytes
// through `read` (which gives the bytes read, 0 at a file mark, negative on error).
class PrefixedRecords {
  public:
    using Read = std::function<int(unsigned char *buffer, int size)>;
    explicit PrefixedRecords(Read read) : read_(std::move(read)) {}
    // The next record's data into out (at most `size` bytes): its length; 0 at the end of the
    // input; negative on a read error, or -2 for a record longer than `size`.
    int next(unsigned char *out, int size);

  private:
    bool fill();
    Read read_;
    std::vector<unsigned char> block_;
    size_t at_ = 0;
};

} // namespace fast
