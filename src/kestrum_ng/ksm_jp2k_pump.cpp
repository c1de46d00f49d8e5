// The line pump of the compressor: the compression libraries ask for each output line in turn;
// it is read through the engine (as packed colour pixels, straight into the libraries' buffers,
// or in the read cell type and converted), and the opacity band is built from the runs of cells
// that hold data. Then the line's percentage, and whether to stop.

#include "kestrum_ng/ksm_compressor.h"

#include "kestrum/engine/rlseg.h"
#include "kestrum/platform/error_codes.h"

#include <cstdlib>
#include <span>

namespace {

// Serves the library's callbacks during a write, using the choices OpenCompression made.
// WriteReadLine checks the request and takes one of three paths: packed colour through read_rgb, a
// direct read into the library's buffers, or read_converted. The helpers leave the cause of a
// failure in LastError, and WriteReadLine turns it into a message and an error code for the
// library. WriteStatus and WriteCancel report progress and pass on a stop request.
constexpr int kLineFailed = 91;

// The band descriptions of the file; none when it has none.
std::span<const WVLFileBandInfo> described_bands(CKSMCompressFileInfo &info) {
    // Bands() must come before the count, because it may rebuild the array and change its length.
    const WVLFileBandInfo *bands = info.Bands();
    const int count = info.BandInfoCount();
    if (bands == nullptr || count < 1)
        return {};
    return {bands, static_cast<size_t>(count)};
}

} // namespace

// Reads one line of packed pixels into pLineBuffer and spreads it over the output bands. VdsRead
// is given no line number, unlike VdsMmRead, so this path relies on the lines being asked for in
// turn. The segments, which mark the cells holding data, are requested only when there is an
// opacity band to build.
bool CKSMJp2kCompressor::read_rgb(void **buffers) {
    RasterLineSeg *segments[1] = {nullptr};
    char *lines[1] = {static_cast<char *>(pLineBuffer)};
    LastError = InputVDataset.VdsRead(lines, FileInfo.bAlpha ? segments : nullptr, false);
    if (!LastError.Success())
        return false;
    const std::span<const WVLFileBandInfo> bands = described_bands(FileInfo);
    if (bands.empty())
        return true;
    // The sign bit holds no magnitude, so a signed 8-bit band has 7 bits: the shift is 1 and the
    // maximum 127. An unsigned 8-bit band gives shift 0, and an 11-bit one gives -3; in both cases
    // the maximum stays 0.
    const int magnitude = bands[0].nBits - (bands[0].bSigned ? 1 : 0);
    const int count = static_cast<int>(bands.size());
    const int shift = 8 - magnitude;
    unsigned maximum = 0;
    if (shift > 0)
        maximum = (1u << magnitude) - 1u;
    const auto *pixels = static_cast<const uint32_t *>(pLineBuffer);
    const unsigned cells = FileInfo.nCellsPerLine;
    const WVLKwvCellType type = FileInfo.eKwvCellType;
    const int dataBands = count - (FileInfo.bAlpha ? 1 : 0);
    switch (FileInfo.eColourSpace) {
    case WVL_COLORSPACE_RGB:
        if (dataBands >= 3)
            ConvertHRGBInputToRGBOutput(buffers[0], buffers[1], buffers[2], pixels, type, shift,
                                        bScaling, maximum, cells);
        if (FileInfo.bAlpha && count >= 4)
            ConvertRLSegsToAlphaOutput(type, buffers[3], segments[0], cells);
        return true;
    case WVL_COLORSPACE_GREYSCALE:
        if (dataBands >= 1)
            ConvertHRGBInputToGrayOutput(buffers, pixels, type, nInputBands, shift, bScaling,
                                         maximum, cells);
        break;
    case WVL_COLORSPACE_MULTIBAND:
        if (nInputBands == 3 && dataBands >= 3)
            ConvertHRGBInputToRGBOutput(buffers[0], buffers[1], buffers[2], pixels, type, shift,
                                        bScaling, maximum, cells);
        else if (nInputBands == 1 && dataBands >= 1)
            ConvertHRGBInputToGrayOutput(buffers, pixels, type, nInputBands, shift, bScaling,
                                         maximum, cells);
        break;
    default:
        break;
    }
    if (FileInfo.bAlpha)
        ConvertRLSegsToAlphaOutput(type, buffers[count - 1], segments[0], cells);
    return true;
}

// Reads the line for all input bands in the read cell type, then converts it band by band into the
// library's buffers.
bool CKSMJp2kCompressor::read_converted(uint32_t line, void **buffers) {
    if (nInputBands < 1 || ppInputLines == nullptr || nInputLineCount < nInputBands)
        return true;
    // Allocated on the first line and kept for the following ones; FreeInputArray releases the
    // table.
    if (ppSegments == nullptr)
        ppSegments = static_cast<RasterLineSeg **>(
            std::calloc(static_cast<size_t>(nInputBands), sizeof(RasterLineSeg *)));
    LastError =
        InputVDataset.VdsMmRead(ppInputLines, FileInfo.bAlpha ? ppSegments : nullptr,
                                static_cast<int>(line), static_cast<unsigned>(nReadOptions));
    if (!LastError.Success())
        return false;
    const std::span<const WVLFileBandInfo> bands = described_bands(FileInfo);
    if (bands.empty())
        return true;
    const int count = static_cast<int>(bands.size());
    const int dataBands = count - (FileInfo.bAlpha ? 1 : 0);
    const WVLKwvCellType type = FileInfo.eKwvCellType;
    const CKSMDatasetHeader::E_CellType readType = eInputCellType;
    if (type == WVL_CELL_UINT64 || type == WVL_CELL_INT64 || type == WVL_CELL_IEEE4 ||
        type == WVL_CELL_IEEE8) {
        // No conversion fills such a band: the line cannot be produced.
        LastError = CKSMError(KSS_ERR_DATASET_MESSAGE,
                              "The input cannot be converted into the output's cell type", __FILE__,
                              __LINE__);
        return false;
    }
    unsigned maximum = 0;
    int j = 0;
    const int inputMagnitude = nInputBits - (bInputSigned ? 1 : 0);
    for (int i = 0; i < dataBands; ++i) {
        // Input bands are reused in turn when the output has more data bands: two inputs for three
        // outputs are taken as 0, 1, 0.
        if (j == nInputBands)
            j = 0;
        int k = j;
        // A virtual input written as RGB has its first and third bands exchanged, so outputs 0, 1,
        // 2 read inputs 2, 1, 0.
        if (bInputIsVirtual && FileInfo.eColourSpace == WVL_COLORSPACE_RGB && nInputBands >= 3)
            k = j == 0 ? 2 : j == 2 ? 0 : j;
        const int magnitude = bands[i].nBits - (bands[i].bSigned ? 1 : 0);
        // A positive shift narrows: 16-bit unsigned input to 8 bits gives 8, with a maximum of
        // 255. A negative one widens, and excess input bits reduce it: 8 to 16 bits with 4 excess
        // bits gives -8 + 4 = -4.
        int shift = inputMagnitude - magnitude;
        if (nExcessInputBits > 0 && shift < 0)
            shift += nExcessInputBits;
        // A 32-bit value cannot be shifted by 32 places, so the full-width maximum is written out.
        if (shift > 0)
            maximum = magnitude >= 32 ? 0xFFFFFFFFu : (1u << magnitude) - 1u;
        ConvertInputToOutputForEachBand(type, readType, buffers, i, ppInputLines, k, shift,
                                        bScaling, maximum, magnitude, FileInfo.nCellsPerLine);
        ++j;
    }
    if (FileInfo.bAlpha) {
        if (nInputBands > 1) {
            // A cell is opaque when at least one input band has data there: runs over cells 0-99
            // and 50-149 join to 0-149. Each join yields a new list, so the previous one is
            // released only after the next has been built from it.
            RasterLineSeg *joined = KSS_or_rlsegs(ppSegments[0], ppSegments[1]);
            for (int b = 2; b < nInputBands; ++b) {
                RasterLineSeg *next = KSS_or_rlsegs(joined, ppSegments[b]);
                free_rlsegs(&joined);
                joined = next;
            }
            ConvertRLSegsToAlphaOutput(type, buffers[count - 1], joined, FileInfo.nCellsPerLine);
            free_rlsegs(&joined);
        } else {
            // With a single band its own list is used as it is; nothing was joined, so nothing is
            // released here.
            ConvertRLSegsToAlphaOutput(type, buffers[count - 1], ppSegments[0],
                                       FileInfo.nCellsPerLine);
        }
    }
    return true;
}

// Fills the library's buffers with one output line. Requests past the last line, or without an
// open input, are refused before anything is read. A failure leaves its text in MessageText and
// returns kLineFailed.
CWVLError CKSMJp2kCompressor::WriteReadLine(uint32_t line, void **buffers) {
    (void)GetFileInfo();
    auto fail_with = [&](const CKSMString &text) {
        MessageText = text;
        LastError.SetupKssError(171, MessageText);
        Message(MessageText);
        return CWVLError(static_cast<WVLError>(kLineFailed));
    };
    if (line >= GetInOutSizeY()) {
        CKSMString text;
        text.Format("Compression failed on reading line %ld (max input rows is %ld)\r\n",
                    static_cast<long>(line), static_cast<long>(GetInOutSizeY()));
        return fail_with(text);
    }
    if (!InputVDataset.HasObj())
        return fail_with("VDataset is not open, or has been closed\n");
    CWVLError answer(WVL_SUCCESS);
    bool ok = true;
    if (bReadAsRGB) {
        // Direct reading also needs equal band counts, so that each output buffer has an input
        // band of its own; otherwise the line is converted.
        ok = read_rgb(buffers);
    } else if (bDirectRead && nInputBands == FileInfo.nNrOfBands) {
        LastError = InputVDataset.VdsMmRead(buffers, nullptr, static_cast<int>(line),
                                            static_cast<unsigned>(nReadOptions));
        ok = LastError.Success();
    } else {
        ok = read_converted(line, buffers);
    }
    if (!ok || !LastError.Success()) {
        CKSMString text;
        text.Format("Compression failed on reading line %ld (max input rows is %ld)\r\n",
                    static_cast<long>(line), static_cast<long>(GetInOutSizeY()));
        // The engine's own explanation is added only when it is longer than one character.
        if (const CKSMString *own = LastError.GetErrorMessage();
            own != nullptr && own->GetStdWString().size() > 1)
            text += *own;
        MessageText = text;
        Message(MessageText);
        answer = CWVLError(static_cast<WVLError>(kLineFailed));
    }
    return answer;
}

void CKSMJp2kCompressor::WriteStatus(uint32_t line) {
    const unsigned lines = GetInOutSizeY();
    // A one-line output is done with its only line.
    const auto percent =
        static_cast<unsigned>(lines <= 1 ? 100u : uint64_t{line} * 100u / (lines - 1u));
    CompressStatus(bConsoleOutput, pStatusClient, MessageText, nPercentComplete, percent);
}

// Only reads the flag, so a stop takes effect when the library next asks, not in the middle of a
// line.
bool CKSMJp2kCompressor::WriteCancel() {
    return bStop;
}
