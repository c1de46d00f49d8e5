#pragma once
// NRSA computer-compatible tapes: a volume directory of 360-byte records, a leader of 6,120-byte
// records and an image file of fixed-length records, one record a band of each image line
// (band interleaved by line). Header fields are text.

#include <cstdint>
#include <string>

namespace kestrum::imp {

constexpr int kNrsaVolumeRecord = 360;
constexpr int kNrsaLeaderRecord = 6120;
constexpr int kNrsaBuffer = 65536;

// A decimal integer or real within a field of a record (leading blanks skipped), 0 when the
// field holds none; the first word of a field.
int nrsa_int(const unsigned char *record, int offset, int width);
double nrsa_real(const unsigned char *record, int offset, int width);
std::string nrsa_word(const unsigned char *record, int offset, int width);

enum class NrsaOrganisation { bil, bsq, unknown };

struct NrsaVolume {
    NrsaOrganisation organisation = NrsaOrganisation::unknown;
    int pointer_records = 0;  // N
    int image_descriptor = 0; // length of the image file descriptor record
};

struct NrsaScene {
    int counts[8] = {}; // the leader's record counts C1 to C8
    double top_left_latitude = 0, top_left_longitude = 0;
    int registration_line = 0, registration_cell = 0;
    double rotation = 0;
    int bands = 0, cells = 0, lines = 0;
    double cell_x = 0, cell_y = 0;
    std::string projection, ellipsoid;
    double semi_major = 0, eccentricity = 0;
};

struct NrsaImage {
    int record_length = 0;
    int records_per_line = 0;
    int prefix = 0;
};

void nrsa_volume_descriptor(const unsigned char *record, NrsaVolume *volume);
void nrsa_file_pointer(const unsigned char *record, NrsaVolume *volume);
void nrsa_leader_descriptor(const unsigned char *record, NrsaScene *scene);
void nrsa_scene_header(const unsigned char *record, NrsaScene *scene);
void nrsa_map_projection(const unsigned char *record, NrsaScene *scene);
void nrsa_image_descriptor(const unsigned char *record, NrsaImage *image);

// Empty when an image record of the scene's sizes can be cut from records of this layout (the
// cells after the prefix within the record, one record a band), else the reason.
std::string nrsa_image_fits(const NrsaImage &image, const NrsaScene &scene);

int imp_nrsa_main(int argc, char **argv);

} // namespace kestrum::imp
