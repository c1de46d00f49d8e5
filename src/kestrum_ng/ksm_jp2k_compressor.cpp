// The compressor over the compression libraries: the output description (bands, bit depth, band
// names, sizes, cell increments), the output name, the opening of the input for reading and of
// the output for writing, and the end of a run.

#include "kestrum_ng/ksm_band_id.h"
#include "kestrum_ng/ksm_compressor.h"
#include "kestrum_ng/ksm_file_name.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/system_info.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Holds the output description in FileInfo and runs a compression from it. The setters change the
// colour space, band count, bit depth and sizes of FileInfo; OpenCompression picks a read path for
// the input, allocates its line buffers, then has ApplyCompressionSettings hand the description to
// the library and open the output. DoTheCompression writes, CloseTheCompressor closes, and
// OnFinished turns the expected sizes into measured ones. Band descriptions are malloc-style
// strings owned by their band array, so texts are duplicated on the way in and released with free.
// The band count and the band array can drift apart between calls; Bands() brings them together
// again.
char *copy_text(const char *text) {
    return CKSMString::StrDup(text != nullptr ? text : "");
}

// Replaces the band's own text; free accepts the null of a band not yet named. The text passed in
// must not be the band's present szDesc, which is gone before the copy is made.
void set_description(WVLFileBandInfo &band, const char *text) {
    std::free(band.szDesc);
    band.szDesc = copy_text(text);
}

} // namespace

// ---- CKSMCompressFileInfo ----

CKSMCompressFileInfo::CKSMCompressFileInfo()
    : pDatum(copy_text("RAW")), pProjection(copy_text("RAW")) {}

CKSMCompressFileInfo::~CKSMCompressFileInfo() {
    std::free(pDatum);
    std::free(pProjection);
    FreeBandInfo();
}

// Greyscale and the three-colour spaces set the count afresh, so a repeated call gives the same
// answer: RGB with alpha is 4. Any other space keeps the count already held and alpha adds one to
// it, so the number of data bands has to be stored just before the call, as SetOutputBitDepth
// does.
void CKSMCompressFileInfo::RecountBands() {
    if (eColourSpace == WVL_COLORSPACE_GREYSCALE)
        nNrOfBands = 1;
    else if (eColourSpace == WVL_COLORSPACE_YUV || eColourSpace == WVL_COLORSPACE_RGB ||
             eColourSpace == WVL_COLORSPACE_YCbCr)
        nNrOfBands = 3;
    if (bAlpha)
        ++nNrOfBands;
}

// Releases an array made by CreateBandInfo or CopyBandInfo. The count must be the one it was built
// with: a smaller one leaks descriptions, a larger one reads past the end.
void CKSMCompressFileInfo::FreeBandInfo(WVLFileBandInfo *info, int count) {
    if (info == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        std::free(info[i].szDesc);
    delete[] info;
}

// Clearing the pointer and the count together lets this run again, from the destructor for
// instance, without a second release.
void CKSMCompressFileInfo::FreeBandInfo() {
    FreeBandInfo(pBandInfo, nBandInfoCount);
    pBandInfo = nullptr;
    nBandInfoCount = 0;
}

// Builds a new array that the caller owns and gives back through FreeBandInfo. With alpha the last
// entry becomes a 1-bit unsigned opacity band whatever depth was asked for: count 4, bits 8 gives
// three 8-bit bands and "AllOpacity". Without a description the bands are numbered from 1. A count
// of zero or less gives null, not an empty array.
WVLFileBandInfo *CKSMCompressFileInfo::CreateBandInfo(int count, int bits, bool isSigned,
                                                      const char *desc, bool alpha) {
    if (count <= 0)
        return nullptr;
    // The trailing parentheses zero the entries, so szDesc starts as null rather than as a stray
    // pointer.
    auto *info = new WVLFileBandInfo[count]();
    for (int i = 0; i < count; ++i) {
        if (alpha && i == count - 1) {
            info[i].nBits = 1;
            info[i].bSigned = false;
            info[i].szDesc = copy_text("AllOpacity");
            continue;
        }
        info[i].nBits = static_cast<uint8_t>(bits);
        info[i].bSigned = isSigned;
        if (desc != nullptr) {
            info[i].szDesc = copy_text(desc);
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "Band #%d", i + 1);
            info[i].szDesc = copy_text(name);
        }
    }
    return info;
}

// Deep copy: each description is duplicated, so source and copy can be released separately. The
// source must hold at least count entries. Without a source the result is a default set of 8-bit
// unsigned bands.
WVLFileBandInfo *CKSMCompressFileInfo::CopyBandInfo(const WVLFileBandInfo *source, int count,
                                                    bool alpha) {
    if (source == nullptr)
        return CreateBandInfo(count, 8, false, nullptr, alpha);
    if (count <= 0)
        return nullptr;
    auto *info = new WVLFileBandInfo[count]();
    for (int i = 0; i < count; ++i) {
        info[i].nBits = source[i].nBits;
        info[i].bSigned = source[i].bSigned;
        info[i].szDesc = copy_text(source[i].szDesc);
    }
    return info;
}

// Returns the band array, which stays owned by this object. It is rebuilt first when its length no
// longer matches nNrOfBands, so a pointer kept from an earlier call may be dead afterwards. A
// rebuild replaces the old descriptions with numbered ones. When no array was ever built the
// answer is null; nothing is created here.
WVLFileBandInfo *CKSMCompressFileInfo::Bands() {
    if (pBandInfo != nullptr && nBandInfoCount != nNrOfBands) {
        // The count changed since the information was built: keep the first band's depth.
        const int bits = pBandInfo[0].nBits > 1 ? pBandInfo[0].nBits : 8;
        const bool sgnd = pBandInfo[0].bSigned;
        FreeBandInfo();
        pBandInfo = CreateBandInfo(nNrOfBands, bits, sgnd, nullptr, bAlpha);
        nBandInfoCount = pBandInfo != nullptr ? nNrOfBands : 0;
    }
    return pBandInfo;
}

// Each argument is optional: a null pointer leaves its field as it was. The band count is stored
// before the band information because the copy reads that many entries from the caller's array.
void CKSMCompressFileInfo::SetParameters(
    const uint32_t *cells, const uint32_t *lines, const uint16_t *bands, const uint16_t *ratio,
    const CellSizeUnits *units, const double *cellWidth, const double *cellHeight,
    const double *originX, const double *originY, const CKSMString *datum,
    const CKSMString *projection, const double *rotation, const WVLFileColorSpace *colourSpace,
    const WVLKwvCellType *cellType, const WVLFileBandInfo *bandInfo) {
    if (cells)
        nCellsPerLine = *cells;
    if (lines)
        nNrOfLines = *lines;
    if (bands)
        nNrOfBands = *bands;
    if (ratio)
        nTargetRatio = *ratio;
    if (units)
        eUnits = *units;
    if (cellWidth)
        fCellWidth = *cellWidth;
    if (cellHeight)
        fCellHeight = *cellHeight;
    if (originX)
        fTopLeftX = *originX;
    if (originY)
        fTopLeftY = *originY;
    if (datum) {
        std::free(pDatum);
        pDatum = copy_text(datum->GetCStr());
    }
    if (projection) {
        std::free(pProjection);
        pProjection = copy_text(projection->GetCStr());
    }
    if (rotation)
        fRotation = *rotation;
    if (colourSpace)
        eColourSpace = *colourSpace;
    if (cellType)
        eKwvCellType = *cellType;
    if (bandInfo) {
        // The copy is made before the old array is released, so the caller may pass this object's
        // own pBandInfo.
        WVLFileBandInfo *copy = CopyBandInfo(bandInfo, nNrOfBands, bAlpha);
        FreeBandInfo();
        pBandInfo = copy;
        nBandInfoCount = copy != nullptr ? nNrOfBands : 0;
    }
    // Runs last because the colour space may have just changed. It can override the band count
    // given above: 5 bands with a greyscale space end as 1. An array copied with the old count is
    // then rebuilt by Bands().
    RecountBands();
}

// Gives all data bands one depth and sign and keeps cell type, count and array in step. An array
// of the right length is reused, so its descriptions survive; one of another length is dropped and
// built anew. With alpha the last band stays 1-bit unsigned.
void CKSMCompressFileInfo::SetBitDepth(int bits, bool isSigned, int bandCount) {
    eKwvCellType = CKSMImageCompressor::WVLCellTypeFromBitsDepth_And_Signage(bits, isSigned);
    if (bandCount != nNrOfBands || (pBandInfo != nullptr && nBandInfoCount != bandCount)) {
        FreeBandInfo();
        nNrOfBands = static_cast<uint16_t>(bandCount);
    }
    if (pBandInfo == nullptr) {
        pBandInfo = CreateBandInfo(nNrOfBands, bits, isSigned, nullptr, bAlpha);
        nBandInfoCount = pBandInfo != nullptr ? nNrOfBands : 0;
    }
    for (int i = 0; i < nBandInfoCount; ++i) {
        WVLFileBandInfo &band = pBandInfo[i];
        if (bAlpha && i == nBandInfoCount - 1) {
            band.nBits = 1;
            band.bSigned = false;
            set_description(band, "AllOpacity");
            continue;
        }
        band.nBits = static_cast<uint8_t>(bits);
        band.bSigned = isSigned;
        if (band.szDesc == nullptr) {
            char name[32];
            std::snprintf(name, sizeof name, "Band #%d", i + 1);
            band.szDesc = copy_text(name);
        }
    }
}

// The deepest band decides, so a 1-bit opacity band does not count beside real data: depths 11, 11
// and 1 give 11. Without band information the width of the cell type stands in, 16 for a two-byte
// type.
unsigned CKSMCompressFileInfo::GetBitDepth() const {
    if (pBandInfo == nullptr || nBandInfoCount == 0)
        return 8u * static_cast<unsigned>(CKSMDatasetHeader::CellTypeSize(
                        CKSMJp2kCompressor::DatasetCellTypeFromWVLCellType(eKwvCellType)));
    unsigned bits = 0;
    for (int i = 0; i < nBandInfoCount; ++i)
        bits = std::max<unsigned>(bits, pBandInfo[i].nBits);
    return bits;
}

// Y falls from top to bottom, hence the subtraction: top 5000 with 100 lines of height 2 gives
// bottom 4800. This expects the stored height to be positive; ApplyCompressionSettings flips the
// sign only for its call to the library and then puts it back.
void CKSMCompressFileInfo::GetExtents(CKSMDSCoord &topLeft, CKSMDSCoord &bottomRight) const {
    topLeft.X() = fTopLeftX;
    topLeft.Y() = fTopLeftY;
    bottomRight.X() = fTopLeftX + nCellsPerLine * fCellWidth;
    bottomRight.Y() = fTopLeftY - nNrOfLines * fCellHeight;
}

// ---- CKSMJp2kCompressor ----

CKSMJp2kCompressor::CKSMJp2kCompressor(bool) : CKSMImageCompressor(false) {
    CKSMJp2kCompressor::SetupDefaults();
}

CKSMJp2kCompressor::~CKSMJp2kCompressor() {
    // The threads call back into this part of the object: wait for them before it goes.
    JoinThreads();
    CloseVDataset();
    FreeInputArray();
}

bool CKSMJp2kCompressor::SetupDefaults() {
    CKSMImageCompressor::SetupDefaults();
    // The array must be released before ppInputLines is cleared below, or its lines would be lost.
    FreeInputArray();
    nReadOptions = 1;
    ppInputLines = nullptr;
    nInputBands = 0;
    nInputSize = 1;
    nOutputSize = 1;
    fCompressionMBSec = 0.0;
    nCompressionSecs = 0;
    return true;
}

CKSMString CKSMJp2kCompressor::GetCompressorName() {
    static const CKSMString name("Jp2kCompressor");
    return name;
}

bool CKSMJp2kCompressor::SetCompressType(CompressFormat format) {
    return SetCompressColorSpaceType(CompressFormat_To_WVLFileColorSpace(format));
}

CompressFormat CKSMJp2kCompressor::GetCompressType() {
    return WVLFileColorSpace_To_CompressFormat(GetCompressColorSpaceType());
}

bool CKSMJp2kCompressor::SetCompressColorSpaceType(WVLFileColorSpace colourSpace) {
    if (colourSpace == WVL_COLORSPACE_MULTIBAND)
        FileInfo.nNrOfBands = static_cast<uint16_t>(NumberOfBandsInInputFile());
    FileInfo.eColourSpace = colourSpace;
    FileInfo.RecountBands();
    return true;
}

WVLFileColorSpace CKSMJp2kCompressor::GetCompressColorSpaceType() {
    return FileInfo.eColourSpace;
}

// The name is stored whatever the answer; true only says that it is longer than one character.
// Null is treated as an empty name.
bool CKSMJp2kCompressor::SetInputFilename(const char16_t *name) {
    InputFilename = CKSMString(name != nullptr ? name : u"");
    return InputFilename.GetStdWString().size() > 1;
}

// A name with neither a KWV nor a JP2 extension gets the default JPEG 2000 one, and
// OutputExtension is taken after that change so that it matches the final name. A KWV output is
// forced to 8-bit unsigned, the type OpenCompression also reads for it unless the input is real;
// the sizes follow because they depend on the depth.
void CKSMJp2kCompressor::SetOutputFilename(const char16_t *name) {
    OutputFilename = CKSMString(name != nullptr ? name : u"");
    if (!IsKwvFileExtension(OutputFilename) && !IsJp2FileExtension(OutputFilename, false))
        OutputFilename = CKSMFileName::Replace_Ext(OutputFilename, GetJpeg2kExt(0), u'.', false);
    OutputExtension = CKSMFileName::GetFileExt(OutputFilename, u'.', false);
    if (IsKwvFileExtension(OutputFilename)) {
        SetOutputBitDepth(8, false, FileInfo.eColourSpace);
        CalculateSizes();
    }
}

float CKSMJp2kCompressor::GetTargetRatio() {
    return static_cast<float>(FileInfo.nTargetRatio);
}

// The fraction is dropped, not rounded: 12.7 becomes 12, and 0.5 becomes 0, which CalculateSizes
// divides by as 1. Going through a 64-bit integer keeps larger values defined, where only the low
// 16 bits remain.
void CKSMJp2kCompressor::SetTargetRatio(float ratio) {
    const double r = std::trunc(static_cast<double>(ratio));
    FileInfo.nTargetRatio = static_cast<uint16_t>(static_cast<int64_t>(r));
}

namespace {

// `first` (already truncated) times `second` in `product`, or false when the product does not
// fit: a header may give 2^31 - 1 lines and cells, whose bytes no 64-bit size holds.
bool times_fits(double first, int64_t second, int64_t &product) {
    // Written as a negated range test so that NaN fails it too. The limits lie just inside the
    // 64-bit range of about 9.22e18, which keeps the cast below defined.
    if (!(first >= -9.2e18 && first <= 9.2e18))
        return false;
    return !__builtin_mul_overflow(static_cast<int64_t>(first), second, &product);
}

} // namespace

// Estimates the raw and the compressed size in bytes. For 1000 by 1000 cells, 3 bands, 8 bits and
// ratio 10, the input is 3000 bytes per column times 1000, or 3,000,000, and the output 300 times
// 1000, or 300,000. OnFinished later divides by these figures' measured counterparts, so
// nInputSize must be current when a run ends.
bool CKSMJp2kCompressor::CalculateSizes() {
    const double inBytes = nInputBits * 0.125;
    const double outBytes = FileInfo.GetBitDepth() * 0.125;
    // The narrower of input and output depth counts, as the extra bits of a wider cell carry no
    // data: 8-bit input in a 16-bit output is sized at one byte per cell.
    const double bytes = std::min(inBytes, outBytes);
    const int dataBands = FileInfo.nNrOfBands - (FileInfo.bAlpha ? 1 : 0);
    const int64_t cells = FileInfo.nCellsPerLine;
    const double ratio = FileInfo.nTargetRatio != 0 ? FileInfo.nTargetRatio : 1;
    // The writer spends the ratio on the data bands; the opacity band, nearly constant, costs
    // next to nothing, so counting it would overstate the file by a band's share.
    // A size beyond 64 bits is held at the largest one, and the answer is false.
    const bool fits =
        times_fits(std::trunc(dataBands * static_cast<double>(FileInfo.nNrOfLines) * bytes), cells,
                   nInputSize);
    const bool output_fits =
        times_fits(std::trunc(static_cast<double>(FileInfo.nNrOfLines) * dataBands * bytes / ratio),
                   cells, nOutputSize);
    if (!fits || !output_fits) {
        // A product that does not fit may have left a wrapped value behind, so each failed size is
        // replaced by the largest one; a size that did fit is kept.
        nInputSize = fits ? nInputSize : INT64_MAX;
        nOutputSize = output_fits ? nOutputSize : INT64_MAX;
        return false;
    }
    // At ratio 1 the estimate is scaled down once more: 3,000,000 becomes 1,714,285. A stored
    // ratio of 0 also divides by 1 above but skips this step.
    if (FileInfo.nTargetRatio == 1)
        nOutputSize = static_cast<int64_t>(static_cast<double>(nOutputSize) * 0.5714285714285714);
    return true;
}

bool CKSMJp2kCompressor::CompressAsMultibandImagery() const {
    return FileInfo.eColourSpace == WVL_COLORSPACE_MULTIBAND;
}

bool CKSMJp2kCompressor::ForceOutputBandsToBeCalledRGB() const {
    return FileInfo.eColourSpace == WVL_COLORSPACE_YUV ||
           FileInfo.eColourSpace == WVL_COLORSPACE_RGB ||
           FileInfo.eColourSpace == WVL_COLORSPACE_YCbCr;
}

// Without an algorithm there are no bands. An input algorithm that opens as packed colour counts
// as 3 bands, or 1 when it converts to greyscale, unless the output is multiband; in the other
// cases the algorithm is asked for its own count. The answer therefore depends on the colour space
// set in FileInfo at the time.
int CKSMJp2kCompressor::NumberOfBandsInInputFile() const {
    if (pAlgorithm == nullptr)
        return 0;
    if (bInputIsAlgorithm && !CompressAsMultibandImagery() && pAlgorithm->ShouldOpenAsHRGB())
        return pAlgorithm->ConvertToGreyscale() ? 1 : 3;
    unsigned count = 0;
    pAlgorithm->KsmGetAlgorithmBandInfo(&count, nullptr);
    return static_cast<int>(count);
}

void CKSMJp2kCompressor::SetNumberOfBandsInInputFile(int bands) {
    nInputBands = bands;
}
void CKSMJp2kCompressor::SetNrInputBands(uint16_t bands) {
    nInputBands = bands;
}
void CKSMJp2kCompressor::SetNumberOfBandsOutputFile(int bands) {
    FileInfo.nNrOfBands = static_cast<uint16_t>(bands);
}
void CKSMJp2kCompressor::SetNrOutputBands(uint16_t bands) {
    FileInfo.nNrOfBands = bands;
}

// Sets depth and colour space together, then names the bands. The steps depend on each other: the
// colour space steers NumberOfBandsInInputFile, that count feeds RecountBands, and the result
// sizes the band array in SetBitDepth.
void CKSMJp2kCompressor::SetOutputBitDepth(int bits, bool isSigned, WVLFileColorSpace colourSpace) {
    FileInfo.eColourSpace = colourSpace;
    FileInfo.nNrOfBands = static_cast<uint16_t>(NumberOfBandsInInputFile());
    FileInfo.RecountBands();
    FileInfo.SetBitDepth(bits, isSigned, FileInfo.nNrOfBands);
    WVLFileBandInfo *bands = FileInfo.pBandInfo;
    const int count = FileInfo.BandInfoCount();
    // Multiband output keeps the names that SetBitDepth left; the naming below also needs an input
    // header with at least one band.
    if (CompressAsMultibandImagery() || bands == nullptr || !InputHeader.HasObj() ||
        InputHeader.NrOfBands() < 1)
        return;
    const int dataBands = count - (FileInfo.bAlpha ? 1 : 0);
    if (FileInfo.bAlpha)
        set_description(bands[count - 1], "AllOpacity");
    static const char *const kColours[3] = {"Red", "Green", "Blue"};
    for (int i = 0; i < dataBands; ++i) {
        char numbered[32];
        std::snprintf(numbered, sizeof numbered, "Band #%d", i + 1);
        const char *name = numbered;
        // Colour output, or input read as packed colour, names its first three bands by position
        // and numbers the rest. Otherwise greyscale gets one fixed name, and what remains looks
        // for a colour in the input's own description.
        if (!ForceOutputBandsToBeCalledRGB() && !bReadAsRGB) {
            if (colourSpace == WVL_COLORSPACE_GREYSCALE) {
                name = "Grayscale";
            } else {
                const std::string desc = InputHeader.GetBandDescription(i).GetStdString();
                // The search is for a substring and respects case: "Red edge" gives "Red", while
                // "Infrared" matches nothing and keeps its number.
                for (const char *colour : kColours)
                    if (desc.find(colour) != std::string::npos) {
                        name = colour;
                        break;
                    }
            }
        } else if (i < 3) {
            name = kColours[i];
        }
        set_description(bands[i], name);
    }
}

void CKSMJp2kCompressor::GetOutputExtents(CKSMDSCoord &topLeft, CKSMDSCoord &bottomRight) const {
    FileInfo.GetExtents(topLeft, bottomRight);
}

// With asStored the width comes back untouched; otherwise it is multiplied by the algorithm's
// metre factor, so 10 with a factor of 0.3048 gives 3.048. Without an algorithm, or when it has no
// factor to give, the factor is 1.
double CKSMJp2kCompressor::GetCellIncrementX(bool asStored) const {
    double factor = 1.0;
    if (!asStored && pAlgorithm != nullptr && !pAlgorithm->GetMeterFactor(factor))
        factor = 1.0;
    return asStored ? FileInfo.fCellWidth : FileInfo.fCellWidth * factor;
}

double CKSMJp2kCompressor::GetCellIncrementY(bool asStored) const {
    double factor = 1.0;
    // The factor is set again after a failed call because it was passed by reference and may have
    // been changed.
    if (!asStored && pAlgorithm != nullptr && !pAlgorithm->GetMeterFactor(factor))
        factor = 1.0;
    return asStored ? FileInfo.fCellHeight : FileInfo.fCellHeight * factor;
}

CKSMDatasetHeader::E_CellType CKSMJp2kCompressor::GetOutputCellType() {
    return DatasetCellTypeFromWVLCellType(FileInfo.eKwvCellType);
}

// Types without a counterpart here, the 64-bit integers among them, become ECT_Unknown;
// read_converted refuses to produce those types.
CKSMDatasetHeader::E_CellType
CKSMJp2kCompressor::DatasetCellTypeFromWVLCellType(WVLKwvCellType type) {
    switch (type) {
    case WVL_CELL_UINT8:
        return CKSMDatasetHeader::ECT_Unsigned8BitInteger;
    case WVL_CELL_UINT16:
        return CKSMDatasetHeader::ECT_Unsigned16BitInteger;
    case WVL_CELL_UINT32:
        return CKSMDatasetHeader::ECT_Unsigned32BitInteger;
    case WVL_CELL_INT8:
        return CKSMDatasetHeader::ECT_Signed8BitInteger;
    case WVL_CELL_INT16:
        return CKSMDatasetHeader::ECT_Signed16BitInteger;
    case WVL_CELL_INT32:
        return CKSMDatasetHeader::ECT_Signed32BitInteger;
    case WVL_CELL_IEEE4:
        return CKSMDatasetHeader::ECT_IEEE4ByteReal;
    case WVL_CELL_IEEE8:
        return CKSMDatasetHeader::ECT_IEEE8ByteReal;
    default:
        return CKSMDatasetHeader::ECT_Unknown;
    }
}

// Allocates one zeroed line per input band, releasing any earlier set first. On failure nothing
// stays allocated and the answer is false.
bool CKSMJp2kCompressor::AllocInputArray(int bands, unsigned cells, int bytesPerCell) {
    FreeInputArray();
    if (bands <= 0)
        return false;
    ppInputLines = static_cast<void **>(std::calloc(static_cast<size_t>(bands), sizeof(void *)));
    if (ppInputLines == nullptr)
        return false;
    // The count is stored before the lines are allocated so that FreeInputArray can clean up a
    // half-built set; entries not yet reached are null from calloc, which free accepts.
    nInputLineCount = bands;
    for (int b = 0; b < bands; ++b) {
        // At least one byte is asked for, since calloc may answer a zero size with null and that
        // would look like a failure. Widening cells first avoids a 32-bit product: 600,000,000
        // cells of 8 bytes need 4.8e9.
        ppInputLines[b] = std::calloc(std::max<size_t>(1, size_t{cells} * bytesPerCell), 1);
        if (ppInputLines[b] == nullptr) {
            FreeInputArray();
            return false;
        }
    }
    return true;
}

// Can be called at any time, also twice in a row. The segment table goes with the lines because
// read_converted sizes it by the input band count; the next read then allocates one that fits.
void CKSMJp2kCompressor::FreeInputArray() {
    if (ppInputLines != nullptr) {
        for (int b = 0; b < nInputLineCount; ++b)
            std::free(ppInputLines[b]);
        std::free(ppInputLines);
    }
    ppInputLines = nullptr;
    nInputLineCount = 0;
    std::free(ppSegments);
    ppSegments = nullptr;
}

// Prepares a run: counts the input bands, decides how lines will be read, opens the input and then
// the output. The flags bReadAsRGB and bDirectRead set here choose the branch WriteReadLine takes
// for each line. Failures to open are passed to report() and answered with false.
bool CKSMJp2kCompressor::OpenCompression() {
    nPercentComplete = 0;
    nInputBands = NumberOfBandsInInputFile();
    if (pAlgorithm == nullptr)
        return false;
    CKSMSurfaceList &surfaces = pAlgorithm->GetSurfaces();
    // These layers are turned off also when the caller did not ask to hear of them;
    // bReportVectorLayers only adds the message, and it limits the whole step to multiband output.
    if ((!bReportVectorLayers || CompressAsMultibandImagery()) &&
        surfaces.HasLayersOfGivenType(CKSMLayer::DynamicLink, false)) {
        surfaces.TurnOffLayersOfGivenType(true, CKSMLayer::DynamicLink, false);
        if (bReportVectorLayers)
            report("Your input algorithm has vector layers (or dynamic links) in it.\r\nThe "
                   "compressor does not currently support vector \r\nor dynamic link layers on "
                   "multiband output.\r\nYour raster data will still be compressed normally.\r\n");
    }
    const bool rgb = pAlgorithm->ShouldOpenAsHRGB();
    // A packed pixel can serve a multiband output only with 1 or 3 input bands, the two cases
    // read_rgb handles there; a 4-band algorithm has to be read band by band.
    if (bInputIsAlgorithm)
        bReadAsRGB = rgb && (!CompressAsMultibandImagery() || nInputBands == 1 || nInputBands == 3);
    else
        bReadAsRGB = rgb && !CompressAsMultibandImagery();
    eReadCellType = WVLCellTypeFromBitsDepth_And_Signage(nInputBits, bInputSigned);
    // Real input comes first, so it is read as 4-byte reals even when the output name has a KWV
    // extension.
    if (bInputIsReal)
        eReadCellType = WVL_CELL_IEEE4;
    else if (IsKwvFileExtension(OutputFilename))
        eReadCellType = WVL_CELL_UINT8;
    if (bReadAsRGB) {
        pAlgorithm->_Change_Display_FromRTShade_To_PseudoMode_BeforeCompression();
        char *error = nullptr;
        (void)pAlgorithm->VdsOpenAlgRgbh(&InputVDataset, &error);
        if (!InputVDataset.HasObj()) {
            // Why the input cannot be read (an image too wide, say) is the user's to know.
            report(CKSMString(error != nullptr && *error != '\0' ? error
                                                                 : "Cannot open the input image"));
            safe_free(error);
            return false;
        }
        safe_free(error);
        std::free(pLineBuffer);
        // One 32-bit packed pixel per cell, filled by read_rgb for each line; an output of zero
        // width still gets one element.
        pLineBuffer = std::calloc(std::max(1, pAlgorithm->OutputWidth()), sizeof(uint32_t));
        if (pLineBuffer == nullptr)
            return false;
    } else {
        CKSMDatasetHeader::E_CellType readType = DatasetCellTypeFromWVLCellType(eReadCellType);
        eInputCellType = readType;
        bDirectRead = false;
        const CKSMDatasetHeader::E_CellType outType = GetOutputCellType();
        // Equal types let the engine fill the library's buffers without conversion, but only if
        // each checked band uses its full cell. An 11-bit band in a 16-bit type fails the test (11
        // against 16) and goes through read_converted.
        if (readType == outType) {
            bDirectRead = true;
            const WVLFileBandInfo *bands = FileInfo.Bands();
            for (int i = 0; bands != nullptr && i < nInputBands && i < FileInfo.BandInfoCount();
                 ++i)
                if (bands[i].nBits != 8 * CKSMDatasetHeader::CellTypeSize(readType)) {
                    bDirectRead = false;
                    break;
                }
        }
        // Real output has no conversion in read_converted, so the engine itself is asked to
        // deliver the output's type, and the lines can then be read directly.
        if (readType != outType && (outType == CKSMDatasetHeader::ECT_IEEE4ByteReal ||
                                    outType == CKSMDatasetHeader::ECT_IEEE8ByteReal)) {
            readType = outType;
            bDirectRead = true;
        }
        pAlgorithm->SetOutputCellType(readType);
        if (!InputHeader.HasObj())
            return false;
        // The header is given the read type only for opening the input; its own cell type is put
        // back once the dataset is open.
        const CKSMDatasetHeader::E_CellType remembered = InputHeader.GetCellType();
        double factor = 1.0;
        if (!pAlgorithm->GetMeterFactor(factor))
            factor = 1.0;
        InputHeader.SetRasterInfo(GetInOutSizeX(), GetInOutSizeY(), GetCellIncrementX(true),
                                  GetCellIncrementY(true), factor, true, readType,
                                  InputHeader.HasNullcells(), InputHeader.NullCell(),
                                  InputHeader.GetDatasetType());
        if (!AllocInputArray(nInputBands, GetInOutSizeX(),
                             CKSMDatasetHeader::CellTypeSize(readType)))
            return false;
        LastError = InputHeader.VdsMmOpen(&InputVDataset, 0, static_cast<int>(GetInOutSizeY()), 0,
                                          static_cast<int>(GetInOutSizeX()), nullptr, nInputBands,
                                          CKSMDatasetHeader::ECellType_To_CellType(readType));
        if (!LastError.Success()) {
            if (const CKSMString *text = LastError.GetErrorMessage(); text != nullptr)
                report(*text);
            return false;
        }
        InputHeader.SetCellType(remembered);
    }
    LastError = ApplyCompressionSettings();
    if (!LastError.Success()) {
        if (const CKSMString *text = LastError.GetErrorMessage(); text != nullptr)
            report(*text);
        return false;
    }
    return true;
}

// Describes the output to the library and opens it. Units, increments and origin are changed in
// FileInfo just long enough to fill the description and then restored, so a second run does not
// scale them twice.
CKSMError CKSMJp2kCompressor::ApplyCompressionSettings() {
    const CellSizeUnits units = FileInfo.eUnits;
    const double width = FileInfo.fCellWidth, height = FileInfo.fCellHeight;
    const double x = FileInfo.fTopLeftX, y = FileInfo.fTopLeftY;
    // Units of the OTHER kind are turned into metres: with a factor of 0.3048, a cell width of 10
    // and an origin of 1000 are passed as 3.048 and 304.8.
    if (OutputCellOption.nCellSizeUnits == CELL_UNITS_OTHER) {
        const double f = OutputCellOption.fUnitFactor;
        FileInfo.eUnits = CELL_UNITS_METERS;
        FileInfo.fTopLeftX *= f;
        FileInfo.fCellWidth *= f;
        FileInfo.fCellHeight *= f;
        FileInfo.fTopLeftY *= f;
    } else {
        FileInfo.eUnits = static_cast<CellSizeUnits>(OutputCellOption.nCellSizeUnits);
    }
    const bool raw = pAlgorithm != nullptr && pAlgorithm->IsRawProjection();
    // The sign of the height gives the direction of the lines: positive for a raw projection,
    // negative otherwise, where Y falls from line to line. Taking the absolute value first makes
    // the result independent of the stored sign.
    FileInfo.fCellHeight = raw ? std::fabs(FileInfo.fCellHeight) : -std::fabs(FileInfo.fCellHeight);
    WVLFileViewFileInfoEx info{};
    info.nSizeX = FileInfo.nCellsPerLine;
    info.nSizeY = FileInfo.nNrOfLines;
    info.nBands = FileInfo.nNrOfBands;
    info.nCompressionRate = FileInfo.nTargetRatio;
    info.eCellSizeUnits = FileInfo.eUnits;
    info.fCellIncrementX = FileInfo.fCellWidth;
    info.fCellIncrementY = FileInfo.fCellHeight;
    info.fOriginX = FileInfo.fTopLeftX;
    info.fOriginY = FileInfo.fTopLeftY;
    info.szDatum = FileInfo.pDatum;
    info.szProjection = FileInfo.pProjection;
    info.eColorSpace = FileInfo.eColourSpace;
    info.eCellType = FileInfo.eKwvCellType;
    info.pBands = FileInfo.Bands();
    const int code = SetFileInfo(info).GetErrorNum();
    // The values are put back before the code is looked at, so they are restored after a failure
    // as well.
    FileInfo.eUnits = units;
    FileInfo.fCellWidth = width;
    FileInfo.fCellHeight = height;
    FileInfo.fTopLeftX = x;
    FileInfo.fTopLeftY = y;
    CKSMError error;
    if (code != 0) {
        error = static_cast<WVLError>(code);
        return error;
    }
    // WritingFilename, when set, is the file actually written in place of the output name;
    // OnFinished measures the same one.
    const std::string name =
        WritingFilename.empty() ? OutputFilename.GetStdString() : WritingFilename;
    CWVLJP2File::SetKeySize();
    error = static_cast<WVLError>(Open(name.c_str(), false, true).GetErrorNum());
    return error;
}

// Write() drives the run from here: the library asks WriteReadLine for the lines, reports through
// WriteStatus and polls WriteCancel.
WVLError CKSMJp2kCompressor::DoTheCompression() {
    return static_cast<WVLError>(Write().GetErrorNum());
}

CKSMError CKSMJp2kCompressor::CloseTheCompressor() {
    CKSMError error;
    error = static_cast<WVLError>(Close(true).GetErrorNum());
    return error;
}

// The text is kept in a member so that the returned pointer outlives the call; it holds until the
// next call or the end of the object.
const char *CKSMJp2kCompressor::Get_WAVELET_DATASET_EXT() {
    m_narrowExtension = OutputExtension.GetStdString();
    return m_narrowExtension.c_str();
}

// Passes the input's geometry on to FileInfo. The null arguments leave ratio, rotation, colour
// space, cell type and band information as they are, and the band count still goes through
// RecountBands, so a greyscale or colour space overrides inputBands.
void CKSMJp2kCompressor::SetCompressionParameters(double originX, double originY, unsigned cells,
                                                  unsigned lines, double cellWidth,
                                                  double cellHeight, uint16_t inputBands,
                                                  const CKSMString &datum,
                                                  const CKSMString &projection,
                                                  CellSizeUnits units) {
    const uint32_t c = cells, l = lines;
    const uint16_t b = inputBands;
    FileInfo.SetParameters(&c, &l, &b, nullptr, &units, &cellWidth, &cellHeight, &originX, &originY,
                           &datum, &projection, nullptr, nullptr, nullptr, nullptr);
}

void CKSMJp2kCompressor::OnFinished() {
    bFinished = true;
    // Under -show nothing was compressed: the expected sizes stay.
    if (!bShowOnly) {
        int64_t ms = 0;
        (void)GetStatistic(WVL_STATISTIC_COMPRESSION_MS, ms);
        nCompressionSecs = static_cast<int32_t>(static_cast<double>(ms) * 0.001);
        int64_t bytes = 0;
        (void)GetStatistic(WVL_STATISTIC_OUTPUT_BYTES, bytes);
        nOutputSize = bytes;
        // The size on disk is preferred to the library's own figure, which remains only when the
        // file cannot be measured.
        const int64_t onDisk = KSS_filesize_in_bytes64(
            WritingFilename.empty() ? OutputFilename.GetCStr() : WritingFilename.c_str());
        if (onDisk != -1)
            nOutputSize = onDisk;
        fActualRatio = nOutputSize != 0 ? static_cast<float>(static_cast<double>(nInputSize) /
                                                             static_cast<double>(nOutputSize))
                                        : 0.0f;
        // Whole seconds are used, so a run under one second counts as 1 and the division below
        // never meets zero. An input of 300 MB in 2,700 ms counts as 2 seconds, hence 150 MB per
        // second.
        if (nCompressionSecs < 1)
            nCompressionSecs = 1;
        fCompressionMBSec = static_cast<double>(nInputSize) / (nCompressionSecs * 1048576.0);
    }
    if (pStatusClient != nullptr)
        pStatusClient->OnFinished();
}
