// The compressor's line conversions on lines, cell types, shifts, scalings, maxima and run chains
// chosen by the fuzzer: the per-band conversion, packed pixels to grey and to colour bands, and
// the opacity band from a chain of runs. Input: ten parameter bytes (output type, input type,
// shift, scaling, maximum, output bits, cells, input bands, chain length), then the line's bytes,
// then the chain's run lengths (gaps and runs alternately).

#include "kestrum_ng/ksm_compressor.h"

#include "kestrum/util/convtype.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 10)
        return 0;
    const auto outType = static_cast<WVLKwvCellType>(data[0] % 12);
    const auto inType = static_cast<CKSMDatasetHeader::E_CellType>(data[1] % 11);
    const int shift = static_cast<int8_t>(data[2]) % 70;
    const bool scaling = (data[3] & 1) != 0;
    const unsigned maximum = (static_cast<unsigned>(data[4]) << 24) | (data[5] << 8) | data[5];
    const int outbits = data[6] % 66;
    const unsigned cells = 1 + data[7] % 64;
    const int inputBands = 1 + data[8] % 4;
    const size_t runs = data[9] % 16;
    data += 10;
    size -= 10;

    // The input line: 8 bytes a cell, whatever the type reads of them.
    std::vector<unsigned char> in(cells * 8, 0);
    const size_t lineBytes = size < in.size() ? size : in.size();
    std::memcpy(in.data(), data, lineBytes);
    data += lineBytes;
    size -= lineBytes;
    std::vector<unsigned char> out(cells * 8, 0);
    void *outs[1] = {out.data()};
    void *ins[1] = {in.data()};
    CKSMJp2kCompressor::ConvertInputToOutputForEachBand(outType, inType, outs, 0, ins, 0, shift,
                                                        scaling, maximum, outbits, cells);

    std::vector<uint32_t> pixels(cells);
    std::memcpy(pixels.data(), in.data(), cells * sizeof(uint32_t));
    CKSMJp2kCompressor::ConvertHRGBInputToGrayOutput(outs, pixels.data(), outType, inputBands,
                                                     shift, scaling, maximum, cells);
    std::vector<unsigned char> green(cells * 8), blue(cells * 8);
    CKSMJp2kCompressor::ConvertHRGBInputToRGBOutput(out.data(), green.data(), blue.data(),
                                                    pixels.data(), outType, shift, scaling, maximum,
                                                    cells);

    // A sorted chain of runs, as the engine makes them; it may reach past the line.
    std::vector<RasterLineSeg> chain;
    int32_t at = 0;
    for (size_t r = 0; r < runs && size >= 2; ++r, data += 2, size -= 2) {
        const int32_t start = at + data[0] % 20;
        const int32_t end = start + data[1] % 20;
        chain.push_back(RasterLineSeg{nullptr, start, end});
        at = end + 2;
    }
    for (size_t r = 0; r + 1 < chain.size(); ++r)
        chain[r].next = &chain[r + 1];
    CKSMJp2kCompressor::ConvertRLSegsToAlphaOutput(outType, out.data(),
                                                   chain.empty() ? nullptr : chain.data(), cells);
    return 0;
}
