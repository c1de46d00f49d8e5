#pragma once
// AVHRR level 1B records: the Global Area Coverage records of 409 pixels, whose 16-bit samples
// are copied as stored, and the Local Area Coverage / HRPT records of 2,048 pixels, whose 10-bit
// samples are packed three to a 32-bit word. Both give five bands a scan line.

#include <cstdint>
#include <string>

namespace kestrum::imp {

constexpr int kAvhrrBands = 5;

constexpr int kGacFirstRecord = 122;
constexpr int kGacRecord = 4540;
constexpr int kGacCells = 409;
constexpr int kGacVideo = 449;

constexpr int kLacTapeHeader = 122;
constexpr int kLacRecord = 14800;
constexpr int kLacBlock = 7400;
constexpr int kLacCells = 2048;
constexpr int kLacWords = 3412;
constexpr int kLacVideo = 448;

// The leading printable characters (codes 32 to 126, at most 96) of a GAC file's first record.
std::string gac_description(const unsigned char *record, int size);

// One GAC data record as five band lines of 409 cells of two bytes, each cell's bytes as stored.
void gac_record_to_bands(const unsigned char *record, unsigned char *bands);

// True when the video words of a LAC input are stored the other way round from this machine's
// order: the scan count of its data set header, read least significant byte first, is above
// 4,675.
bool lac_words_swapped(const unsigned char *dataset_header);

// One LAC data record as five band lines of 2,048 unsigned 16-bit cells in this machine's order.
void lac_record_to_bands(const unsigned char *record, bool swapped, uint16_t *bands);

int imp_avhrrgac_main(int argc, char **argv);
int imp_avhrrlac_main(int argc, char **argv);

} // namespace kestrum::imp
