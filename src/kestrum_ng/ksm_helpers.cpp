/*
 * Answers questions about layers, algorithms and coordinate spaces, and wraps the engine's virtual
 * datasets. CKSMVDataset holds either a plain or a multi-type handle together with a flag that
 * tells whether to close it. Its open methods pass the work to a dataset header or an algorithm;
 * the header's openings at the end call the engine and give the new handle back to the wrapper
 * with ownership. Reads then go through the wrapper and turn engine results into CKSMError.
 */
#include "kestrum_ng/ksm_helpers.h"

#include "kestrum_ng/ksm_algorithm.h"
#include "kestrum_ng/ksm_dataset_header.h"
#include "kestrum_ng/ksm_layer.h"

#include "kestrum/engine/mmvds.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// ---- CKSMHelper ----

bool CKSMHelper::IsDefault(Stream *layer, StreamType) {
    // A stream without a dataset header counts as default; the stream type has no influence.
    return layer != nullptr && layer->dshdr == nullptr;
}

bool CKSMHelper::IsDefault(Surface *surface) {
    // Just the stream that surface->streams points at is examined.
    return surface != nullptr && IsDefault(surface->streams, Stream_Unknown);
}

bool CKSMHelper::IsDefault(CoordSpace *space) {
    return space != nullptr && space->datum != nullptr && space->projection != nullptr &&
           std::strcmp(space->datum, "RAW") == 0 && space->coordinate_type == CoordSys_RAW &&
           std::strcmp(space->projection, "RAW") == 0;
}

bool CKSMHelper::IsDefault(Algorithm *algorithm) {
    return algorithm != nullptr && IsDefault(algorithm->surfaces) &&
           IsDefault(&algorithm->coordspace);
}

bool CKSMHelper::IsCoordSpaceCompatible(const CoordSpace *a, const CoordSpace *b,
                                        double tolerance) {
    // Datum and projection must be present in both and equal by name; the null tests come first
    // because strcmp needs valid strings. The rotations may then differ by the tolerance, limit
    // included.
    if (a == nullptr || b == nullptr || a->projection == nullptr || b->projection == nullptr ||
        std::strcmp(a->projection, b->projection) != 0 || a->datum == nullptr ||
        b->datum == nullptr || std::strcmp(a->datum, b->datum) != 0)
        return false;
    return std::fabs(a->rotation - b->rotation) <= tolerance;
}

bool CKSMHelper::IsCoordSpaceCompatible(const Algorithm *a, const Algorithm *b, double tolerance) {
    return a != nullptr && b != nullptr &&
           IsCoordSpaceCompatible(&a->coordspace, &b->coordspace, tolerance);
}

bool CKSMHelper::IsColorModeCompatible(const Algorithm *a, const Algorithm *b) {
    // An algorithm without a surface has no colour mode to match.
    return a != nullptr && b != nullptr && a->surfaces != nullptr && b->surfaces != nullptr &&
           a->surfaces->ColorMode == b->surfaces->ColorMode;
}

// Requires a raster dataset on a layer that is turned on; the stream types listed below are
// refused even then.
bool CKSMHelper::CanBeBalanced(const CKSMLayer &layer) {
    const Stream *record = layer.GetPtr();
    if (record == nullptr || record->dshdr == nullptr ||
        record->dshdr->DataType != DataType_Raster || record->TurnedOff != 0)
        return false;
    switch (record->Type) {
    case Stream_DynamicLink:
    case Stream_Height:
    case Stream_Classification:
    case Stream_ClassificationDisplay:
        return false;
    default:
        return true;
    }
}

// Replaces an owned string. The old one is freed before the source is copied, so `source` must not
// point into it, and *target must be null or come from the matching allocator.
void CKSMHelper::SafeCopy(char **target, const char *source) {
    if (target == nullptr)
        return;
    if (*target != nullptr)
        safe_free(*target);
    *target = KSM_strsave(source);
}

void CKSMHelper::CalcBitsAndSignage(int &bits, bool &isSigned, double value) {
    // log2 has no finite result for these values, so they are given one unsigned bit.
    if (value == 0.0 || !std::isfinite(value)) {
        bits = 1;
        isSigned = false;
        return;
    }
    // Counts the binary digits of the magnitude: 255 gives 7.99 + 1, cut to 8, and 256 gives 9. A
    // negative value gets one more bit for the sign.
    bits = static_cast<int>(std::log2(std::fabs(value)) + 1.0);
    isSigned = value < 0.0;
    if (isSigned)
        bits += 1;
}

void CKSMHelper::CalcBitsAndSignage(int &bits, bool &isSigned, double minimum, double maximum) {
    // Adding 0.5 before taking the magnitude fits the lopsided signed range: -128 to 127 gives 127
    // on both sides, hence 7 bits plus sign, 8 in all. A range of 0 to 255 gives 255 and 8
    // unsigned bits.
    const double a = std::trunc(std::fabs(minimum + 0.5));
    const double b = std::trunc(std::fabs(maximum + 0.5));
    double m = a > b ? a : b;
    // The sign is put back on the larger magnitude so that the call below adds the sign bit.
    if (minimum < 0.0 || maximum < 0.0)
        m = -m;
    CalcBitsAndSignage(bits, isSigned, m);
}

// ---- CKSMVDataset ----

CKSMVDataset::CKSMVDataset(VDataset *handle, bool own) {
    SetKssVDataset(handle, own);
}

CKSMVDataset::CKSMVDataset(const CKSMVDataset &other) {
    *this = other;
}

// The copy borrows the handles, so it must not be used after the source has closed them. m_text is
// not copied.
CKSMVDataset &CKSMVDataset::operator=(const CKSMVDataset &other) {
    if (this == &other)
        return *this;
    Destroy();
    m_reserved = other.m_reserved;
    m_handle = other.m_handle;
    m_mm = other.m_mm;
    m_own = false; // the source keeps closing its handle
    return *this;
}

CKSMVDataset::~CKSMVDataset() {
    Destroy();
}

void CKSMVDataset::Destroy() {
    // Borrowed handles are merely forgotten; owned ones are closed before the pointers are
    // cleared.
    if ((m_handle != nullptr || m_mm != nullptr) && m_own)
        VdsClose();
    m_handle = nullptr;
    m_mm = nullptr;
    m_reserved = 0;
    safe_free(m_text);
    m_text = nullptr;
}

// Empties the wrapper first, even when the new handle is null, so at most one of the two handles
// is set. An owning wrapper must not be given the handle it already holds, because that would be
// closed here.
void CKSMVDataset::SetKssVDataset(VDataset *handle, bool own) {
    Destroy();
    if (handle != nullptr) {
        m_handle = handle;
        m_own = own;
    }
}

void CKSMVDataset::SetKssMmVDataset(MmVDataset *handle, bool own) {
    Destroy();
    if (handle != nullptr) {
        m_mm = handle;
        m_own = own;
    }
}

bool CKSMVDataset::HasObj() const {
    return m_handle != nullptr || m_mm != nullptr;
}

VDataset *CKSMVDataset::VDatasetPtr() const {
    return m_handle;
}

CKSMVDataset::operator VDataset *() const {
    return m_handle;
}

MmVDataset *CKSMVDataset::MmVDatasetPtr() const {
    return m_mm;
}

// Returns a reference, so a caller can take over or hand back the duty to close.
bool &CKSMVDataset::OwnTheMem() {
    return m_own;
}

bool CKSMVDataset::VdsOpen(CKSMDatasetHeader *header, int firstLine, int lines, int firstCell,
                           int cells, char **bands, int bandCount, char **message) {
    return header != nullptr &&
           header->VdsOpen(this, firstLine, lines, firstCell, cells, bands, bandCount, message);
}

CKSMError CKSMVDataset::VdsMmOpen(CKSMDatasetHeader *header, int firstLine, int lines,
                                  int firstCell, int cells, int *bands, int bandCount,
                                  CellTypeCode cellType) {
    if (header == nullptr)
        return CKSMError(kss_error::null_dataset_header());
    return header->VdsMmOpen(this, firstLine, lines, firstCell, cells, bands, bandCount, cellType);
}

bool CKSMVDataset::VdsOpenAlgRgbh(CKSMAlgorithm *algorithm, char **errorText) {
    return algorithm != nullptr && algorithm->VdsOpenAlgRgbh(this, errorText);
}

CKSMError CKSMVDataset::VdsRead(char **lines, RasterLineSeg **segments, bool flag) {
    if (m_handle == nullptr)
        return CKSMError(kss_error::dataset_message("No virtual dataset is open"));
    int result = vds_read(m_handle, reinterpret_cast<void **>(lines), segments, flag ? 1 : 0);
    // The value 1 is the one treated as failure; its text is fetched from the handle, which must
    // still be open.
    if (result == 1)
        return CKSMError(kss_error::dataset_message(vds_error_text(m_handle)));
    return CKSMError(0);
}

CKSMError CKSMVDataset::VdsMmRead(void **lines, RasterLineSeg **segments, int line,
                                  unsigned int flags) {
    if (m_mm == nullptr)
        return CKSMError(kss_error::dataset_message("No virtual dataset is open"));
    // The result becomes the error number as it is; for a nonzero one the CKSMError constructor
    // fetches the core's text.
    return CKSMError(vds_mmread(m_mm, lines, segments, line, static_cast<int32_t>(flags)));
}

// Closes whichever handle is set without looking at m_own; that decision is made in Destroy.
void CKSMVDataset::VdsClose() {
    if (m_mm != nullptr)
        VdsMmClose();
    else if (m_handle != nullptr)
        vds_close(&m_handle);
}

void CKSMVDataset::VdsMmClose() {
    if (m_mm != nullptr)
        vds_mmclose(&m_mm);
}

// ---- The dataset header's openings (they hand their handles to the wrapper) ----

bool CKSMDatasetHeader::VdsOpen(CKSMVDataset *vds, int firstLine, int lines, int firstCell,
                                int cells, char **bands, int bandCount, char **message) {
    if (m_header == nullptr || vds == nullptr)
        return false;
    // The new dataset is opened before SetKssVDataset closes the one held so far. When opening
    // fails, the null handle still empties the wrapper, and HasObj reports false.
    vds->SetKssVDataset(
        vds_open(m_header, firstLine, lines, firstCell, cells, bands, bandCount, message), true);
    return vds->HasObj();
}

bool CKSMDatasetHeader::VdsVOpen(CKSMVDataset *vds, int firstLine, int lines, int firstCell,
                                 int cells, int *bands, int bandCount, char **message) {
    if (m_header == nullptr || vds == nullptr)
        return false;
    vds->SetKssVDataset(
        vds_vopen(m_header, firstLine, lines, firstCell, cells, bands, bandCount, message), true);
    return vds->HasObj();
}

CKSMError CKSMDatasetHeader::VdsMmOpen(CKSMVDataset *vds, int firstLine, int lines, int firstCell,
                                       int cells, int *bands, int bandCount,
                                       CellTypeCode cellType) {
    if (m_header == nullptr || vds == nullptr)
        return CKSMError(kss_error::null_dataset_header());
    MmVDataset *handle = nullptr;
    int result = vds_mmopen(&handle, m_header, firstLine, lines, firstCell, cells, bands, bandCount,
                            cellType);
    // The wrapper is changed on success alone; a failed opening leaves its present dataset in
    // place. A handle that comes back together with an error is closed here, since nobody else
    // would own it.
    if (result == 0 && handle != nullptr)
        vds->SetKssMmVDataset(handle, true);
    else if (handle != nullptr)
        vds_mmclose(&handle);
    return CKSMError(result);
}
