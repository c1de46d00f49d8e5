// NRSA tapes: the text fields of the volume directory, leader and image file descriptor records,
// each read from the input where it is long enough, and the check of the image layout.
#include "nrsa.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    // Each record from the input's start, the missing rest blank.
    std::vector<unsigned char> record(kNrsaLeaderRecord, ' ');
    std::memcpy(record.data(), data, size < record.size() ? size : record.size());
    NrsaVolume volume;
    nrsa_volume_descriptor(record.data(), &volume);
    nrsa_file_pointer(record.data(), &volume);
    NrsaScene scene;
    nrsa_leader_descriptor(record.data(), &scene);
    nrsa_scene_header(record.data(), &scene);
    nrsa_map_projection(record.data(), &scene);
    NrsaImage image;
    nrsa_image_descriptor(record.data(), &image);
    (void)nrsa_image_fits(image, scene);
    return 0;
}
