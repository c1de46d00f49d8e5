// The KWV compressor over small images of every cell type: a header of five bytes (cell type,
// cells, lines, bands, target ratio 0 to 255), then the cells, repeated as needed. The image is
// compressed through the compress client and decoded again by OpenJPEG: no crash, and the decoded
// image has the client's size and one component a band; lossless ones hold the rounded, clamped
// cells.
#include "kwv_compress.h"

#include "kestrum/records/rasterinfo.h"
#include "wavelet/wvl_compress.h"

#include <openjpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The compressor pulls an Image through read_line, which converts one line of every band to floats
// and keeps a copy in expect. The decoded file is later compared with that copy, so the check uses
// the very values the compressor was given. The client must be opened, run, closed and freed
// before the decoder opens the file. One index picks from both kTypes and kBytes, so their entries
// must stay in step.
const int kTypes[8] = {CellType_Unsigned8BitInteger,  CellType_Signed8BitInteger,
                       CellType_Unsigned16BitInteger, CellType_Signed16BitInteger,
                       CellType_Unsigned32BitInteger, CellType_Signed32BitInteger,
                       CellType_IEEE4ByteReal,        CellType_IEEE8ByteReal};
const int kBytes[8] = {1, 1, 2, 2, 4, 4, 4, 8};

// The entry point and read_line share this through pClientData. The two buffers differ in order:
// data runs [line][band][cell], expect [band][line][cell], so that a band lies in one run like a
// decoded component.
struct Image {
    int type = 0, bytes = 1;
    uint32_t cells = 0, lines = 0, bands = 0;
    std::vector<unsigned char> data; // band-interleaved lines, repeated input bytes
    uint32_t next = 0;
    std::vector<float> expect; // [band][line][cell]
};

// Lines are handed out in sequence by next; the unnamed line argument is not consulted.
bool read_line(WVLKwvCompressClient *c, uint32_t, float **out) {
    auto *im = static_cast<Image *>(c->pClientData);
    if (im->next >= im->lines)
        abort(); // more lines pulled than the image has
    const size_t line_bytes = size_t{im->cells} * static_cast<size_t>(im->bytes);
    for (uint32_t b = 0; b < im->bands; ++b) {
        const unsigned char *cells =
            im->data.data() + (size_t{im->next} * im->bands + b) * line_bytes;
        ksswarp::convert_kwv_line(cells, im->type, static_cast<int>(im->cells), out[b]);
        std::memcpy(im->expect.data() + (size_t{b} * im->lines + im->next) * im->cells, out[b],
                    im->cells * sizeof(float));
    }
    ++im->next;
    return true;
}

// Decoder messages are dropped; failures show in the return values.
void quiet(const char *, void *) {}

// The process id keeps fuzzers running side by side from sharing a file.
std::string scratch_file() {
    static std::string path;
    if (path.empty()) {
        const char *dir = std::getenv("KSMTMP");
        path = std::string(dir && *dir ? dir : "/tmp") + "/kwv_fuzz_" +
               std::to_string(static_cast<long>(getpid())) + ".kwv";
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5)
        return 0;
    Image im;
    const int t = data[0] % 8;
    im.type = kTypes[t];
    im.bytes = kBytes[t];
    // The added 1 rules out empty images: 80 gives 1 cell, 79 gives 80.
    im.cells = 1 + data[1] % 80;
    im.lines = 1 + data[2] % 80;
    im.bands = 1 + data[3] % 5;
    const int ratio = data[4];
    const size_t total = size_t{im.cells} * im.lines * im.bands * static_cast<size_t>(im.bytes);
    im.data.resize(total);
    const size_t body = size - 5;
    // An input of just the header has body 0 and gets zero cells, which also avoids a modulo by
    // zero.
    for (size_t i = 0; i < total; ++i)
        im.data[i] = body ? data[5 + i % body] : 0;
    im.expect.assign(size_t{im.cells} * im.lines * im.bands, 0.0f);

    WVLKwvCompressClient *c = ksswarp::kwv_alloc_client();
    const std::string path = scratch_file();
    WVLFree(c->szOutputFilename);
    c->szOutputFilename = WVLStrdup(path.c_str());
    c->fTargetCompression = static_cast<float>(ratio);
    c->eCompressFormat = im.bands == 1   ? WVL_COMPRESS_GREYSCALE
                         : im.bands == 3 ? WVL_COMPRESS_RGB
                                         : WVL_COMPRESS_MULTIBAND;
    c->nInOutSizeX = im.cells;
    c->nInOutSizeY = im.lines;
    c->nInputBands = im.bands;
    c->pReadCallback = read_line;
    c->pClientData = &im;
    if (ksswarp::kwv_open_compress(c) != 0)
        abort();
    // read_line aborts on a line too many and this on a line too few, so exactly im.lines are
    // pulled.
    if (ksswarp::kwv_run_compress(c) != 0 || im.next != im.lines)
        abort();
    if (ksswarp::kwv_close_compress(c) != 0)
        abort();
    WVLFreeClient(c);

    opj_stream_t *s = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    opj_codec_t *codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    opj_image_t *img = nullptr;
    if (!s || !opj_setup_decoder(codec, &p) || !opj_read_header(s, codec, &img) ||
        !opj_decode(codec, s, img) || !opj_end_decompress(codec, s))
        abort();
    if (img->x1 - img->x0 != im.cells || img->y1 - img->y0 != im.lines || img->numcomps != im.bands)
        abort();
    // Only ratio 0 is held to exact cells; other ratios are checked for size and component count.
    if (ratio == 0)
        for (uint32_t b = 0; b < im.bands; ++b)
            for (size_t i = 0; i < size_t{im.cells} * im.lines; ++i) {
                const float v = im.expect[b * size_t{im.cells} * im.lines + i];
                // The negated test sends NaN to 0 along with negatives, and the upper bound keeps
                // infinity away from lround. Halves round up here: 12.5 gives 13.
                const long want = !(v > 0.0f) ? 0 : v >= 255.0f ? 255 : std::lround(v);
                if (img->comps[b].data[i] != want)
                    abort();
            }
    opj_image_destroy(img);
    opj_destroy_codec(codec);
    opj_stream_destroy(s);
    std::remove(path.c_str());
    return 0;
}
