#pragma once
// USGS Digital Ortho Quad files: the version test, the fixed-format (version 1) header records,
// the keyword (version 2) header, the dataset header of either, and the line readers of images
// interleaved by line or by pixel. The DOQ translator exports these; the DOQ import links them.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct DatasetHeader;
struct RasterHandle;

namespace doq {

enum FieldKind { kText, kInteger, kReal };

// A field of the version 1 records: its keyword in the header listing, the record (1 to 4), its
// first byte (from 1), the width of each value, its kind and the number of values. A date has
// three integers of the widths in `widths`.
struct FieldSpec {
    const char *keyword;
    int record;
    int start;
    int width;
    FieldKind kind;
    int count;
    int widths[3]; // nonzero for values of different widths
};

// The fields in record order.
// clang-format off
enum Field {
    QUADNAME, QUADRANT, NATIONS, STATES, ST1COS, ST2COS, ST3COS, ST4COS, FILLER, PRODUCER,
    DATORDER, NLNS, BANDTYPS, ELEVSTOR, BESTORE, VERTDAT, PRHORDAT, SDHORDAT, ANGLE, GRID, ZONE,
    XYUNITS, PRQCORSW, PRQCORNW, PRQCORNE, PRQCORSE,
    PRXFORMA, PRXFORMB, PRXFORMC, PRXFORMD, PRXFORME, PRXFORMF, PRXFORMX, PRXFORMY, SDQCORSW,
    SDQCORNW, SDQCORNE, SDQCORSE,
    SDXFORMA, SDXFORMB, SDXFORMC, SDXFORMD, SDXFORME, SDXFORMF, SDXFORMX, SDXFORMY, PRQCLSSW,
    PRQCLSNW, PRQCLSNE, PRQCLSSE, SDQCLSSW, SDQCLSNW, SDQCLSNE, SDQCLSSE, X1Y1P, X1Y1S,
    ELEVUNIT, MINELEV, MAXELEV, XGRNDRES, YGRNDRES, ZGRNDRES, XPIXRES, YPIXRES, ZPIXRES, MAXCONIN,
    MAXCONUN, MINCONIN, MINCONUN, SUSAREAC, HORIZACC, VERTACC, NUMHORTP, PIXPROAL, PRODSYST,
    PRODDATE, FILMTYPE, PHOTOID, MOSCODE, LOFFFLAG, PHOTODAT, FOCALLEN, FLYHGT, SCANTYPE, XYSCRES,
    XYSSRES, RADRES, RESMPRES, COMPFLAG, COMPSIZE, COMPSFTW, COMPLOSS, COMPQUAL,
    kFieldCount
};
// clang-format on
extern const FieldSpec kFields[kFieldCount];

constexpr int kRecordBytesRead = 400;

// The values of a version 1 header.
struct Value {
    std::vector<std::string> texts; // text fields (blank-padded as read)
    std::vector<double> numbers;    // integer and real fields
};
struct Header {
    Value values[kFieldCount];
    int64_t record_length = 0; // bytes of each header record (one image line)

    std::string text(Field f) const;
    int integer(Field f, int k = 0) const;
    double real(Field f, int k = 0) const;
    int bands() const;     // from BANDTYPS
    int cell_size() const; // from RADRES: 2, else 1
};

// 2 for a keyword header, 1 for a fixed-format header, 0 otherwise (the first 80 bytes).
int version(const unsigned char *first, size_t size);

// Fills the header from the four records that begin at the file's current position. The flag
// says whether the bytes read hold a control character or a lower-case letter. False when the
// records cannot be read (the file is shorter, or a record shorter than the bytes read).
bool read_version_1(FILE *f, Header *h, bool *unusual);
// The same from the bytes of the file.
bool parse_version_1(const unsigned char *data, size_t size, Header *h, bool *unusual);

// A dataset header from a version 1 file: 0, or 171 with its text.
int version_1_dataset(DatasetHeader *h, FILE *f);
// A dataset header from the bytes of a version 2 file (the whole file or its first part) and
// the file's size: 0, or 171 with its text.
int version_2_dataset(DatasetHeader *h, std::string_view text, int64_t file_size);

// The open image of a DOQ file, kept in a raster handle's translator state.
struct Image {
    FILE *file = nullptr;
    std::string name;
    bool by_pixel = false;
    int bands = 1;
    int cell_size = 1;
    int32_t cells = 0;
    int64_t header_offset = 0;
    std::vector<unsigned char> run;
    ~Image();
};
// Opens the image a dataset header describes: 0, 1 when the file cannot be opened.
int open_image(const DatasetHeader *h, Image *image);

} // namespace doq

extern "C" {
int determine_doq_version(const char *first80);
// read_version_1 with the flag as 0 or 1: 0, or 1 when the records cannot be read.
int headin(doq::Header *header, FILE *file, int *unusual);
// version_1_dataset.
int extract_version_1_header_info(DatasetHeader *header, FILE *file);
int rd_bil_range(RasterHandle *h, void **buffers, int32_t first_line, int32_t lines, int32_t swap);
int rd_bil_list(RasterHandle *h, void **buffers, int32_t first_line, int32_t lines, int32_t swap);
int rd_bip_range(RasterHandle *h, void **buffers, int32_t first_line, int32_t lines, int32_t swap);
int rd_bip_list(RasterHandle *h, void **buffers, int32_t first_line, int32_t lines, int32_t swap);
}
