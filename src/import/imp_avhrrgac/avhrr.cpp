// Decoding of AVHRR GAC and LAC/HRPT scan line records.

#include "avhrr.h"

#include <cstring>

namespace kestrum::imp {

std::string gac_description(const unsigned char *record, int size) {
    std::string text;
    for (int i = 0; i < size && i < 96 && record[i] >= 32 && record[i] <= 126; ++i)
        text += static_cast<char>(record[i]);
    return text;
}

// The samples lie pixel by pixel, five bands together. Pixel 1 of band 2 (from 0) is sample 7, so
// video bytes 14 and 15 go to bytes 2 and 3 of the third band line.
void gac_record_to_bands(const unsigned char *record, unsigned char *bands) {
    const unsigned char *video = record + kGacVideo;
    for (int c = 0; c < kAvhrrBands; ++c) {
        unsigned char *line = bands + c * kGacCells * 2;
        for (int i = 0; i < kGacCells; ++i) {
            const int k = i * kAvhrrBands + c;
            line[2 * i] = video[2 * k];
            line[2 * i + 1] = video[2 * k + 1];
        }
    }
}

bool lac_words_swapped(const unsigned char *dataset_header) {
    // The bytes 03 E8 read as 59,395 and mean swapped; E8 03 reads as 1,000 and does not.
    const int scans = dataset_header[8] | dataset_header[9] << 8;
    return scans > 4675;
}

void lac_record_to_bands(const unsigned char *record, bool swapped, uint16_t *bands) {
    // The words hold 3,412 x 3 = 10,236 samples, four fewer than 2,048 x 5 = 10,240, so the last
    // cell of the last four bands keeps this zero.
    std::memset(bands, 0, sizeof(uint16_t) * kAvhrrBands * kLacCells);
    const unsigned char *video = record + kLacVideo;
    for (int w = 0; w < kLacWords; ++w) {
        uint32_t word;
        // Copied because the bytes need not be aligned for a 32-bit read.
        std::memcpy(&word, video + 4 * w, 4);
        if (swapped)
            word = __builtin_bswap32(word);
        const uint16_t samples[3] = {static_cast<uint16_t>(word >> 20 & 0x3FF),
                                     static_cast<uint16_t>(word >> 10 & 0x3FF),
                                     static_cast<uint16_t>(word & 0x3FF)};
        for (int s = 0; s < 3; ++s) {
            const int k = 3 * w + s;
            const int pixel = k / kAvhrrBands, channel = k % kAvhrrBands;
            if (pixel < kLacCells)
                bands[channel * kLacCells + pixel] = samples[s];
        }
    }
}

} // namespace kestrum::imp
