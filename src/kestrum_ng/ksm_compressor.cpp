// The image compressor's settings, its defaults, the mappings between its enumerations, the
// geodetic data path of the compression libraries, and the output geometry worked out from the
// algorithm's default dimensions and the user's request.

#include "kestrum_ng/ksm_compressor.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/registry.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// The saved path is emptied before SetGDTPathForWVLLib runs, because that method can return early
// without writing it and the destructor measures its length either way.
CKSMImageCompressor::CKSMImageCompressor(bool consoleOutput) : bConsoleOutput(consoleOutput) {
    CKSMImageCompressor::SetupDefaults();
    szSavedGDTPath[0] = '\0';
    SetGDTPathForWVLLib();
}

// Threads are joined first, so none is still running when the line buffer is freed and the
// algorithm reference is dropped.
CKSMImageCompressor::~CKSMImageCompressor() {
    JoinThreads();
    // An empty saved path means the library's path was not replaced, so there is nothing to put
    // back. Paths of one or two characters are not restored either.
    if (std::strlen(szSavedGDTPath) > 2)
        WVLSetGDTPath(szSavedGDTPath);
    CloseVDataset();
    // The buffer is released with free, so whoever fills pLineBuffer must allocate it with malloc
    // or realloc, not new. A null pointer is fine here.
    std::free(pLineBuffer);
    pLineBuffer = nullptr;
    release_algorithm();
}

// Resets the state flags and counters but leaves the algorithm reference and OutputCellOption
// alone. It overwrites pLineBuffer and the thread ids without releasing anything, so it belongs
// before a buffer or thread exists.
bool CKSMImageCompressor::SetupDefaults() {
    bInputIsAlgorithm = false;
    pStatusClient = nullptr;
    bStop = false;
    bFinished = true;
    bUseAlgDefaultDimensions = true;
    pLineBuffer = nullptr;
    bShowOnly = false;
    bNoWait = false;
    CompressThreadId = _null_thread_id;
    TickThreadId = _null_thread_id;
    eInputCellType = CKSMDatasetHeader::ECT_IEEE8ByteReal;
    fCompressionMBSec = 0.0;
    nCompressionSecs = 0;
    nInputBits = 8;
    bInputSigned = false;
    // When this runs from the constructor, the call resolves to this class's own answer of 8, so
    // the excess starts at 8 - 8 = 0. A derived class that supports another depth has to set the
    // field again once it is constructed.
    nExcessInputBits = 8 - GetMaxBitDepthSupported();
    bDeleteTransforms = false;
    bTransformsRemoved = false;
    bInputIsVirtual = false;
    bInputIsReal = false;
    bReadAsRGB = false;
    bReportVectorLayers = true;
    bScaling = false;
    return true;
}

// Gives back the one reference this object holds. Clearing the pointer makes a second call
// harmless, and null is accepted.
void CKSMImageCompressor::release_algorithm() {
    if (pAlgorithm != nullptr)
        pAlgorithm->downcount();
    pAlgorithm = nullptr;
}

void CKSMImageCompressor::set_algorithm(CKSMAlgorithm *algorithm) {
    // The new reference is taken before the old one is dropped. If the same algorithm is set again
    // with a count of 1, it goes to 2 and back to 1; in the reverse order it would reach 0 while
    // still needed.
    if (algorithm != nullptr)
        algorithm->upcount();
    release_algorithm();
    pAlgorithm = algorithm;
}

// ---- The base's own answers ----

bool CKSMImageCompressor::CreateFromXmlFile(const CKSMString &, bool) {
    return false;
}
CKSMString CKSMImageCompressor::GetCompressorName() {
    return CKSMString("ImageCompressor");
}
bool CKSMImageCompressor::OpenCompression() {
    return false;
}
bool CKSMImageCompressor::SetCompressType(CompressFormat) {
    return false;
}
CompressFormat CKSMImageCompressor::GetCompressType() {
    return CompressFormat_Colour;
}
bool CKSMImageCompressor::SetCompressColorSpaceType(WVLFileColorSpace) {
    return false;
}
WVLFileColorSpace CKSMImageCompressor::GetCompressColorSpaceType() {
    // Derived from GetCompressType instead of being stored, so the two answers cannot drift apart.
    return CompressFormat_To_WVLFileColorSpace(GetCompressType());
}
bool CKSMImageCompressor::SetInputFilename(const char16_t *) {
    return false;
}
void CKSMImageCompressor::SetOutputFilename(const char16_t *) {}
float CKSMImageCompressor::GetTargetRatio() {
    return 15.0f;
}
void CKSMImageCompressor::SetTargetRatio(float) {}
uint64_t CKSMImageCompressor::GetEstimatedOutputFileSize() {
    // The size is signed and the estimate unsigned, so a negative GetOutputSize would turn into a
    // huge number here.
    return static_cast<uint64_t>(GetOutputSize());
}
float CKSMImageCompressor::GetActualRatio() {
    // No measurement is made at this level: the target ratio is handed back as the actual one.
    return GetTargetRatio();
}
bool CKSMImageCompressor::CalculateSizes() {
    return false;
}
int64_t CKSMImageCompressor::GetInputSize() const {
    return 0;
}
int64_t CKSMImageCompressor::GetOutputSize() const {
    return 0;
}
double CKSMImageCompressor::GetCompressionSecs() const {
    return nCompressionSecs;
}
double CKSMImageCompressor::GetCompressionMBSec() const {
    return fCompressionMBSec;
}
bool CKSMImageCompressor::CompressAsMultibandImagery() const {
    return false;
}
bool CKSMImageCompressor::ForceOutputBandsToBeCalledRGB() const {
    return true;
}
int CKSMImageCompressor::NumberOfBandsInInputFile() const {
    return 1;
}
void CKSMImageCompressor::SetNumberOfBandsInInputFile(int) {}
void CKSMImageCompressor::SetNumberOfBandsOutputFile(int) {}
void CKSMImageCompressor::SetOutputBitDepth(int bits, bool isSigned, CompressFormat format) {
    // Both overloads end in the colour space version, so that is the one that has to do the work;
    // here it ignores its arguments.
    SetOutputBitDepth(bits, isSigned, CompressFormat_To_WVLFileColorSpace(format));
}
void CKSMImageCompressor::SetOutputBitDepth(int, bool, WVLFileColorSpace) {}
// Leaves both corners as the caller passed them, so they need sensible values beforehand.
void CKSMImageCompressor::GetOutputExtents(CKSMDSCoord &, CKSMDSCoord &) const {}
unsigned CKSMImageCompressor::GetInOutSizeX() const {
    return 1;
}
unsigned CKSMImageCompressor::GetInOutSizeY() const {
    return 1;
}
uint16_t CKSMImageCompressor::GetNrInputBands() const {
    return 1;
}
uint16_t CKSMImageCompressor::GetNrOutputBands() const {
    return 1;
}
double CKSMImageCompressor::GetCellIncrementX(bool) const {
    return 1.0;
}
double CKSMImageCompressor::GetCellIncrementY(bool) const {
    return 1.0;
}
unsigned CKSMImageCompressor::GetOutputBitDepth() const {
    return 8;
}
void CKSMImageCompressor::SetInOutSizeX(unsigned) {}
void CKSMImageCompressor::SetInOutSizeY(unsigned) {}
void CKSMImageCompressor::SetNrInputBands(uint16_t) {}
void CKSMImageCompressor::SetNrOutputBands(uint16_t) {}
void CKSMImageCompressor::SetCellIncrementX(double) {}
void CKSMImageCompressor::SetCellIncrementY(double) {}
void CKSMImageCompressor::SetOutputCellType(WVLKwvCellType) {}
CKSMDatasetHeader::E_CellType CKSMImageCompressor::GetOutputCellType() {
    return CKSMDatasetHeader::ECT_Unsigned8BitInteger;
}
int CKSMImageCompressor::GetMaxBitDepthSupported() const {
    return 8;
}
WVLError CKSMImageCompressor::DoTheCompression() {
    // Reports success without compressing anything, so a success code from this level does not
    // mean that output exists.
    return WVL_SUCCESS;
}
CKSMError CKSMImageCompressor::CloseTheCompressor() {
    return CKSMError(0);
}
CKSMError CKSMImageCompressor::ApplyCompressionSettings() {
    return CKSMError(0);
}
const char *CKSMImageCompressor::Get_RASTER_DATASET_EXT() {
    // There is no extension at this level, so callers must check for null before using the result
    // as a string.
    return nullptr;
}
const char *CKSMImageCompressor::Get_WAVELET_DATASET_EXT() {
    return nullptr;
}
// Receives the geometry worked out by SetupAlgorithm, which afterwards reads the sizes back
// through GetInOutSizeX and GetInOutSizeY. This body discards everything, and those getters then
// answer 1.
void CKSMImageCompressor::SetCompressionParameters(double, double, unsigned, unsigned, double,
                                                   double, uint16_t, const CKSMString &,
                                                   const CKSMString &, CellSizeUnits) {}
void CKSMImageCompressor::OnFinished() {}

bool CKSMImageCompressor::HasInputFilename() const {
    // A name needs at least two characters to count; an empty or one-character name is treated as
    // not given.
    return GetInputFilename().GetStdWString().size() > 1;
}

bool CKSMImageCompressor::HasOutputFilename() const {
    return GetOutputFilename().GetStdWString().size() > 1;
}

void CKSMImageCompressor::SetOutputImage_CellsPerLine(unsigned cells) {
    // The option is signed. A count above 2147483647 turns negative, for example 3000000000
    // becomes -1294967296, and AdjustOutputSettings reads zero or less as "not given".
    OutputCellOption.nOutSizeX = static_cast<int32_t>(cells);
}
unsigned CKSMImageCompressor::GetOutputImage_CellsPerLine() const {
    return static_cast<unsigned>(OutputCellOption.nOutSizeX);
}
void CKSMImageCompressor::SetOutputImage_NrOfLines(unsigned lines) {
    OutputCellOption.nOutSizeY = static_cast<int32_t>(lines);
}
unsigned CKSMImageCompressor::GetOutputImage_NrOfLines() const {
    return static_cast<unsigned>(OutputCellOption.nOutSizeY);
}
void CKSMImageCompressor::SetOutputImage_CellWidth(double width) {
    OutputCellOption.fCellIncrementX = width;
}
double CKSMImageCompressor::GetOutputImage_CellWidth() const {
    return OutputCellOption.fCellIncrementX;
}
void CKSMImageCompressor::SetOutputImage_CellHeight(double height) {
    OutputCellOption.fCellIncrementY = height;
}
double CKSMImageCompressor::GetOutputImage_CellHeight() const {
    return OutputCellOption.fCellIncrementY;
}

// Console output takes precedence over the status client, and bNoWait selects it as well. With
// neither a console nor a client the text is dropped.
void CKSMImageCompressor::Message(const CKSMString &text) const {
    if (bConsoleOutput || bNoWait) {
        std::fputs(text.GetCStr(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    } else if (pStatusClient != nullptr) {
        // The client is given its own string because the caller's text is const.
        CKSMString copy(text);
        pStatusClient->OnMessage(copy);
    }
}

// Keeps the text in MessageText as well as showing it, so the last failure can still be read
// afterwards.
void CKSMImageCompressor::report(const CKSMString &text) {
    MessageText = text;
    Message(MessageText);
}

CompressFormat
CKSMImageCompressor::WVLFileColorSpace_To_CompressFormat(WVLFileColorSpace colourSpace) {
    // Values 0 to 3 are taken to mean the same in both enumerations and are cast straight across.
    // RGB is mapped by name, and anything else becomes None.
    if (colourSpace <= 3)
        return static_cast<CompressFormat>(colourSpace);
    if (colourSpace == WVL_COLORSPACE_RGB)
        return CompressFormat_Colour;
    return CompressFormat_None;
}

WVLFileColorSpace CKSMImageCompressor::CompressFormat_To_WVLFileColorSpace(CompressFormat format) {
    // A plain cast with no range check, so the two enumerations must keep matching numbers;
    // renumbering either one breaks this mapping silently.
    return static_cast<WVLFileColorSpace>(format);
}

WVLKwvCellType CKSMImageCompressor::WVLCellTypeFromBitsDepth_And_Signage(int bits, bool isSigned) {
    // Dividing as a double keeps part bytes, so odd depths move up to the next cell size: 12 bits
    // is 1.5 bytes and gives a 16-bit type, while 8 bits is exactly 1 and stays 8-bit.
    const double bytes = bits * 0.125;
    if (bytes <= 1)
        return isSigned ? WVL_CELL_INT8 : WVL_CELL_UINT8;
    if (bytes <= 2)
        return isSigned ? WVL_CELL_INT16 : WVL_CELL_UINT16;
    if (bytes <= 4)
        return isSigned ? WVL_CELL_INT32 : WVL_CELL_UINT32;
    if (bytes <= 8)
        return isSigned ? WVL_CELL_INT64 : WVL_CELL_UINT64;
    if (bytes <= 16)
        return WVL_CELL_IEEE4;
    return WVL_CELL_IEEE8;
}

// Points the library at the GDT_DATA folder under the configured BASE_PATH. If the value is absent
// or not a string, the library's path stays as it was and the saved path stays empty, so the
// destructor restores nothing.
void CKSMImageCompressor::SetGDTPathForWVLLib() {
    char base[260];
    uint32_t size = sizeof base;
    uint32_t type = 0;
    if (win32_reg_get_value(nullptr, "BASE_PATH", &type, base, &size) != 0)
        return;
    if (type != KSM_REG_SZ && type != KSM_REG_EXPAND_SZ)
        return;
    // Registry strings may come back without a terminator. This line and the strnlen bound below
    // keep the read inside the buffer and within the length reported in size.
    base[sizeof base - 1] = '\0';
    // The current path must be copied before WVLSetGDTPath replaces it, or the destructor would
    // restore the new one. A path longer than the field is cut short.
    std::snprintf(szSavedGDTPath, sizeof szSavedGDTPath, "%s", WVLGetGDTPath());
    std::string path(base, strnlen(base, size));
    path += "/GDT_DATA";
    WVLSetGDTPath(path.c_str());
}

// ---- Output geometry ----

namespace {

// Adds a half and cuts off the fraction, so 2.4 gives 2 and 2.5 gives 3. This rounds to nearest
// for values of zero or more, and the result must fit in 32 bits.
int32_t round_half_up(double v) {
    return static_cast<int32_t>(v + 0.5);
}

} // namespace

// The caller passes the default dimensions in and gets the adjusted ones back through the same
// references. Dominance 1 lets the requested size decide and derives the cell size; dominance 2
// does the reverse. Any other value changes nothing and succeeds. Values filled in for the user
// are also written back to the option.
bool CKSMImageCompressor::AdjustOutputSettings(unsigned &cells, unsigned &lines, double &cellWidth,
                                               double &cellHeight, TOutputCellOption &option) {
    if (pAlgorithm == nullptr) {
        // Only stored, not shown: this path does not go through report.
        MessageText = "Null algorithm pointer.";
        return false;
    }
    double worldWidth = 0.0, worldHeight = 0.0;
    if (!pAlgorithm->GetWorldSize(worldWidth, worldHeight))
        return false;
    // Both ratios are taken from the incoming defaults before these are overwritten. With 4000
    // cells by 2000 lines the line ratio is 0.5; a zero divisor gives 0 here and 1 for the pixel
    // aspect.
    const double lineRatio = cells != 0 ? static_cast<double>(lines) / cells : 0.0;
    const double pixelAspect = cellHeight != 0.0 ? cellWidth / cellHeight : 1.0;
    // A metre factor that is not given counts as 1.
    double factor = 1.0;
    const bool haveFactor = pAlgorithm->GetMeterFactor(factor);
    if (!haveFactor || factor == 0.0)
        factor = 1.0;
    if (option.nDominance == 1) {
        if (option.nOutSizeX <= 0 && option.nOutSizeY <= 0) {
            CKSMString text;
            text.Format("Invalid output size (%d, %d)", option.nOutSizeX, option.nOutSizeY);
            report(text);
            return false;
        }
        // One missing side is filled in from the default shape. With a line ratio of 0.5, a
        // request for 500 lines gives 500 / 0.5 = 1000 cells, and a request for 1000 cells gives
        // 500 lines.
        if (option.nOutSizeX <= 0) {
            lines = static_cast<unsigned>(option.nOutSizeY);
            cells = static_cast<unsigned>(
                round_half_up(lineRatio != 0.0 ? option.nOutSizeY / lineRatio : 0.0));
            option.nOutSizeX = static_cast<int32_t>(cells);
        } else if (option.nOutSizeY <= 0) {
            cells = static_cast<unsigned>(option.nOutSizeX);
            lines = static_cast<unsigned>(round_half_up(option.nOutSizeX * lineRatio));
            option.nOutSizeY = static_cast<int32_t>(lines);
        } else {
            cells = static_cast<unsigned>(option.nOutSizeX);
            lines = static_cast<unsigned>(option.nOutSizeY);
        }
        // The world size is spread over the final counts: 5000 units over 1000 cells gives 5 per
        // cell. A count that rounded to zero falls back to 1 instead of dividing by zero.
        cellWidth = cells != 0 ? worldWidth / cells : 1.0;
        cellHeight = lines != 0 ? worldHeight / lines : 1.0;
        if (haveFactor) {
            cellWidth *= factor;
            cellHeight *= factor;
        }
        return true;
    }
    if (option.nDominance == 2) {
        if (option.fCellIncrementX > 0 && option.fCellIncrementY > 0) {
            cellWidth = option.fCellIncrementX;
            cellHeight = option.fCellIncrementY;
        } else if (option.fCellIncrementY > 0) {
            // The missing side follows the default pixel shape. With default cells of 10 by 5 the
            // aspect is 2, so a height of 3 gives a width of 6, and a width of 6 gives a height of
            // 3.
            cellWidth = pixelAspect * option.fCellIncrementY;
            option.fCellIncrementX = cellWidth;
            cellHeight = option.fCellIncrementY;
        } else if (option.fCellIncrementX > 0) {
            cellWidth = option.fCellIncrementX;
            cellHeight = option.fCellIncrementX / pixelAspect;
            option.fCellIncrementY = cellHeight;
        } else {
            CKSMString text;
            text.Format("Invalid output cell size (%d, %d)",
                        static_cast<int>(option.fCellIncrementX),
                        static_cast<int>(option.fCellIncrementY));
            report(text);
            return false;
        }
        // The counts are computed before the metre factor is applied, while cell size and world
        // size share the same units: 1000 / 6 rounds to 167. Scaling first would change the
        // counts. The option keeps the unscaled cell size.
        cells = static_cast<unsigned>(round_half_up(worldWidth / cellWidth));
        lines = static_cast<unsigned>(round_half_up(worldHeight / cellHeight));
        if (haveFactor) {
            cellWidth *= factor;
            cellHeight *= factor;
        }
        return true;
    }
    return true;
}

// Settles the output geometry, passes it to the compressor, then prepares the algorithm for
// rendering at that size. On failure it returns before SetCompressionParameters is called,
// although the band count has already been set.
bool CKSMImageCompressor::SetupAlgorithm(bool) {
    if (pAlgorithm == nullptr)
        return false;
    const int inputBands = NumberOfBandsInInputFile();
    SetNrInputBands(static_cast<uint16_t>(inputBands));
    CKSMDSCoord topLeft, bottomRight;
    (void)pAlgorithm->GetExtents(topLeft, bottomRight);

    unsigned cells = 0, lines = 0;
    double cellWidth = 1.0, cellHeight = 1.0;
    CellSizeUnits units = CELL_UNITS_METERS;
    if (bUseAlgDefaultDimensions) {
        LastError =
            pAlgorithm->GetDefaultDimensions(cells, lines, cellWidth, cellHeight, 0, true,
                                             OutputCellOption.nDominance != 0, &units, nullptr);
        if (!LastError.Success()) {
            CKSMString text("Error getting image and cell dimensions:\n");
            if (const CKSMString *own = LastError.GetErrorMessage(); own != nullptr)
                text += *own;
            report(text);
            return false;
        }
        if (OutputCellOption.nDominance != 0 &&
            !AdjustOutputSettings(cells, lines, cellWidth, cellHeight, OutputCellOption))
            return false;
        // With dominance 2 the option already holds the cell size the user asked for, so it is
        // kept. Otherwise the computed size is converted by the unit factor: 30 with a factor of 2
        // is stored as 15, and a factor of 0 counts as 1.
        if (OutputCellOption.nDominance != 2) {
            const double factor =
                OutputCellOption.fUnitFactor != 0.0 ? OutputCellOption.fUnitFactor : 1.0;
            OutputCellOption.fCellIncrementX = cellWidth / factor;
            OutputCellOption.fCellIncrementY = cellHeight / factor;
        }
    } else {
        // Without the default dimensions the option's values are used as they stand, with no check
        // or derivation, so both sizes and both cell increments must be filled in beforehand.
        cells = static_cast<unsigned>(OutputCellOption.nOutSizeX);
        lines = static_cast<unsigned>(OutputCellOption.nOutSizeY);
        units = CELL_UNITS_METERS;
    }
    // Must come before the calls below, which read the cell increment and the sizes back from the
    // compressor.
    SetCompressionParameters(topLeft.X(), topLeft.Y(), cells, lines,
                             OutputCellOption.fCellIncrementX, OutputCellOption.fCellIncrementY,
                             static_cast<uint16_t>(inputBands), pAlgorithm->GetDatum(),
                             pAlgorithm->GetProjection(), units);
    if (pAlgorithm->IsRawProjection())
        SetCellIncrementY(-std::fabs(GetCellIncrementY(false)));
    if (!CompressAsMultibandImagery())
        pAlgorithm->_Change_Display_FromRTShade_To_PseudoMode_BeforeCompression();
    // The sizes come from the compressor, not from the local cells and lines, so any change it
    // made to them in SetCompressionParameters carries over to the algorithm.
    pAlgorithm->SetOutputWidth(static_cast<int>(GetInOutSizeX()));
    pAlgorithm->SetCanvasWidth(static_cast<int>(GetInOutSizeX()));
    pAlgorithm->SetOutputHeight(static_cast<int>(GetInOutSizeY()));
    pAlgorithm->SetCanvasHeight(static_cast<int>(GetInOutSizeY()));
    pAlgorithm->SetDpiX(100.0);
    pAlgorithm->SetDpiY(100.0);
    pAlgorithm->Colour24Flag() = 1;
    pAlgorithm->SetupColor24();
    pAlgorithm->EnforceAspectRatio() = 0;
    pAlgorithm->SetDoCompilation(0);
    pAlgorithm->SetDoOptimisation(1);
    pAlgorithm->SetProcessVectors(CKSMAlgorithm::MergeWithRaster);
    pAlgorithm->SetCalcHistograms(0);
    pAlgorithm->SetViewMode(CKSMAlgorithm::Planimetric2D);
    pAlgorithm->SetNullValue(0.0);
    (void)pAlgorithm->AdjustForAspect(pAlgorithm->GetDpiX(), pAlgorithm->GetDpiY());
    // Comes last because it works from the sizes and resolution set above; the width and height
    // are read again after AdjustForAspect, so a change made there is included.
    pAlgorithm->KsmRethinkAlgorithm(pAlgorithm->OutputWidth(), pAlgorithm->OutputHeight(),
                                    pAlgorithm->GetDpiX(), pAlgorithm->GetDpiY());
    return true;
}
