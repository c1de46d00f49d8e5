#pragma once
// LGSOWG computer compatible tape records: the kind of a record by its four code bytes, the
// fields of a record (every field read inside the record; past its end a field reads as
// blanks), and the header state of a tape set with the decoders of its volume descriptor, file
// pointers, file descriptors, scene header, map projection, location, data set summary and text
// records for the product variants of the ground stations.

#include <cstdint>
#include <functional>
#include <string>

namespace cct {

constexpr int kBufferBytes = 65536; // the record buffer; a tape block this long is refused
constexpr int kAmiraFill = 400;     // fill bytes around each line of a reverse-order AMIRA tape
constexpr int kTextRecords = 20;

enum Kind : int {
    kEnd = -1,
    kUnknown = 0,
    kVolumeDescriptor = 1,
    kFilePointer = 2,
    kText = 3,
    kFileDescriptor = 5,
    kSceneHeader = 6,
    kMapProjection = 9,
    kLocation = 10,
    kFileDescriptor13 = 13,
    kImageDescriptor = 14,
    kImageLine = 15,
    kTrailer = 16,
    kNullVolume = 17,
    kLengthMismatch = 18,
    kSummary = 19,
    kIoError = 28,
};

// What a code sets besides the kind.
enum CodeEffect : unsigned { kSetsNothing = 0, kSetsSpot = 1, kSetsMeridian = 2, kSetsCcrs = 4 };

// The kind of a record by its code bytes (offsets 4 to 7); 0 for a code of no kind.
int kind_of_code(const unsigned char *code, unsigned *effect);

// A record: its bytes with the 12-byte prefix, and how many there are.
struct Record {
    const unsigned char *data = nullptr;
    int length = 0;
    // The field's characters (blanks where it passes the record's end), cut at its width.
    std::string raw(int offset, int width) const;
    // The same, right-trimmed of blanks.
    std::string text(int offset, int width) const;
    int integer(int offset, int width) const; // get_int over the field
    double real(int offset, int width) const; // as by "%lf"; 0 when it is no number
    // A 32-bit binary integer, 0 past the record's end.
    int32_t binary(int offset, bool little_endian) const;
};

// The 32-bit length field of a prefix: big-endian, or little-endian on a reverse-order AMIRA
// set; the little-endian value when the big-endian one is negative.
int32_t length_field(const unsigned char *prefix, bool amira);
// The length bytes of a reverse-order AMIRA record (68 01 00 00).
bool is_amira_prefix(const unsigned char *prefix);

// The sensor name made from the 16 characters of a volume descriptor's sensor text.
std::string make_sensor_name(const std::string &text, bool irs_p6, bool meridian);

struct FilePointer {
    int records = 0, first_length = 0, max_length = 0;
    int first_volume = 0, last_volume = 0, first_record = 0, last_record = 0;
};
enum FileClass { kLeaderClass = 0, kImageClass = 1, kTrailerClass = 2 };

struct TextFeature {
    double upper = 0, lower = 0;
    std::string band;
};

// The header state of a tape set and its decoders. Messages go through `say` (error: standard
// error); `warn` counts a warning.
struct Headers {
    std::function<void(bool error, const std::string &text)> say;
    std::function<void()> warn;
    int verbose = 0, debug = 0;

    // Variant flags.
    bool irs_p6 = false, jers_sar = false, jers_ops = false, mos_messr = false, mos_vtir = false;
    bool radarsat = false, scansar = false, ccrs_tm = false, spot = false, meridian = false;
    bool acres = false, thailand = false, indonesia = false, esa = false, ccrs_spot = false;
    bool vez1 = false, vez1_pri = false, amira = false;
    bool bsq = false, interleave_decided = false, irs_bsq = false, irs_bil = false;

    // Volume descriptor.
    std::string document, sensor_text, sensor_name, creation_date, country, agency, facility;
    int reels = 0, reel = 0, file_pointers = 0, volume_records = 0;
    // File pointers by class and band (0 band interleaved, else the file's band digit).
    FilePointer pointers[3][10];
    int bsq_bands = 0; // image file pointers counted
    TextFeature texts[kTextRecords];
    int text_count = 0;
    int quadrant = 0;
    // File descriptors.
    int leader_band = 0, trailer_band = 0;
    // Image file descriptor.
    int image_lines = 0, image_lines_alt = 0, image_pixels = 0, image_pixels_alt = 0;
    int image_prefix = 0, image_bytes = 0;
    // Scene header.
    int bands = 0, pixels = 0, lines = 0, bytes_per_value = 1, level = 0;
    double centre_line = 0, centre_pixel = 0, latitude = 0, longitude = 0;
    double scene_northing = 0, scene_easting = 0, scene_spacing_x = 0, scene_spacing_y = 0;
    double orientation = 0, extra_angle = 0, hemisphere = 0;
    std::string projection_code, datum_code, scene_time;
    bool irs_level01 = false;
    // Map projection record.
    double spacing_x = 0, spacing_y = 0, northing = 0, easting = 0, map_orientation = 0;
    double map_hemisphere = 0;
    std::string projection_text, datum_text, irs_datum, irs_projection;
    int zone = 0;
    bool map_counts_taken = false, map_first_seen = false;
    // Location record.
    double location_latitude = 0, location_longitude = 0, location_line = 0, location_pixel = 0;
    // Data set summary.
    double line_spacing = 0, pixel_spacing = 0;
    int summary_lines = 0, summary_cells = 0;

    // False when the product is refused (RADARSAT raw or single-look complex).
    bool decode_volume_descriptor(const Record &r);
    // The file class of a file pointer, stored; -1 for an unknown class (after its warning).
    int decode_file_pointer(const Record &r, bool all_classes, const char *program);
    void decode_file_descriptor(const Record &r, bool leader);
    void decode_image_descriptor(const Record &r);
    void decode_scene_header(const Record &r);
    void decode_map_projection(const Record &r, const std::string &import_datum,
                               const std::string &import_projection);
    void decode_location_record(const Record &r);
    void decode_dataset_summary(const Record &r);
    void decode_text_record(const Record &r);

    bool level_variant() const { return jers_ops || mos_messr || mos_vtir || acres; }

  private:
    void print(const std::string &text) const {
        if (say)
            say(false, text);
    }
    void decide_interleaving(const Record &r);
};

// Rebuilds a reverse-order AMIRA line: left-fill zero bytes, the input cells - 400 bytes from the
// record at `from`, then zeros to the input cells. False when the fills do not add up to 400.
bool amira_line(const Record &r, int from, int cells, unsigned char *out);

} // namespace cct
