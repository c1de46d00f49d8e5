// The compressor's input: an algorithm file loaded as it is, a dataset turned into its default
// algorithm (one layer a band for multi-band output), a virtual dataset's embedded algorithm, or
// an algorithm a caller hands over; the input's bits and sign; and the last preparation before a
// run (which transforms stay, whether the layer order is reversed).

#include "kestrum_ng/ksm_compressor.h"

namespace {

bool holds_error(CKSMError &error) {
    return !error.Success();
}

} // namespace

// Three routes fill pAlgorithm and InputHeader: an algorithm file, a virtual dataset and a plain
// dataset. They leave their outcome in LastError, which one shared test reads afterwards. The
// depth and sign are measured last, because that step depends on which route was taken.
bool CKSMImageCompressor::OpenInputFile() {
    bInputIsVirtual = false;
    bInputIsReal = false;
    set_algorithm(new CKSMAlgorithm);
    auto fail = [&]() {
        if (const CKSMString *text = LastError.GetErrorMessage(); text != nullptr)
            report(*text);
        return false;
    };
    const CKSMString &name = GetInputFilename();
    if (CKSMAlgorithm::IsAlgorithmFile(name)) {
        LastError = pAlgorithm->Load(name);
        if (holds_error(LastError))
            return fail();
        bInputIsAlgorithm = true;
        // The corner is adjusted before the header is derived from the algorithm, so that the
        // header is set up from the adjusted one. SetAlgorithm keeps the same order.
        LastError = pAlgorithm->AdjustBrCoordToCorrespondBrCell();
        if (holds_error(LastError))
            return fail();
        LastError = InputHeader.SetupDshFromAlg(pAlgorithm);
    } else {
        LastError = InputHeader.Load(name);
        if (holds_error(LastError))
            return fail();
        const CKSMDatasetHeader::E_CellType type = InputHeader.GetCellType();
        if (type == CKSMDatasetHeader::ECT_IEEE4ByteReal ||
            type == CKSMDatasetHeader::ECT_IEEE8ByteReal)
            bInputIsReal = true;
        if (InputHeader.IsVirtual()) {
            bInputIsVirtual = true;
            (void)pAlgorithm->CreateFromVirtualDatasetHeader(InputHeader);
        } else {
            // Has to be cleared first: CreateAlgFromDSH returns without loading anything while
            // this flag is set.
            bInputIsAlgorithm = false;
            (void)CreateAlgFromDSH();
        }
    }
    // Also catches a failed load inside CreateAlgFromDSH, whose return value is dropped above.
    if (holds_error(LastError))
        return fail();
    if (!pAlgorithm->GetSurfaces().HasRasterLayers(true, false)) {
        report("Your input does not have raster layers in it.\r\n");
        return false;
    }
    double minimum = 0.0, maximum = 0.0;
    // A depth above the maximum is split: with a maximum of 28, a 32-bit input would leave 4 in
    // nExcessInputBits and 28 in nInputBits. Failing to get an answer does not fail the opening.
    if (GetInputNumBitsAndSignage(nInputBits, bInputSigned, minimum, maximum, 1, false, 1.0,
                                  nullptr) &&
        nInputBits > GetMaxBitDepthSupported()) {
        nExcessInputBits = nInputBits - GetMaxBitDepthSupported();
        nInputBits = GetMaxBitDepthSupported();
    }
    return true;
}

// A failed load is left in LastError while the method returns true, so a caller has to look at
// LastError as well. False means that there is no algorithm, or that the multi-band layers could
// not be made.
bool CKSMImageCompressor::CreateAlgFromDSH() {
    if (!InputHeader.HasObj() || bInputIsAlgorithm ||
        GetInputFilename().GetStdWString().size() <= 1)
        return pAlgorithm != nullptr;
    if (pAlgorithm == nullptr)
        set_algorithm(new CKSMAlgorithm);
    LastError = pAlgorithm->LoadNonAlgorithmFile(GetInputFilename());
    if (holds_error(LastError))
        return true;
    (void)InputHeader.SetAsVirtualBasedOnAlg(pAlgorithm);
    // The output starts at the dataset's own size in cells, one output cell for each input cell.
    pAlgorithm->SetOutputWidth(InputHeader.CellsPerLine());
    pAlgorithm->SetOutputHeight(InputHeader.NrOfLines());
    pAlgorithm->SetBackgroundColor(CKSMColor(0, 0, 0, 0));
    // Multi-band output rebuilds the layers of the first active surface from the header, so the
    // colour space must be chosen before this runs.
    if (CompressAsMultibandImagery()) {
        CKSMSurface *surface = pAlgorithm->GetSurfaces().GetFirstActiveSurface(false);
        if (surface == nullptr || !surface->GetLayerList().RecreateMultiBandLayers(InputHeader))
            return false;
    }
    return true;
}

// Works on a new algorithm built from the caller's, which is const here and is not handed over.
// Null returns false and leaves the current state alone. bInputIsAlgorithm is set after both steps
// succeed.
bool CKSMImageCompressor::SetAlgorithm(const CKSMAlgorithm *algorithm) {
    if (algorithm == nullptr)
        return false;
    LastError = CKSMError(0);
    set_algorithm(new CKSMAlgorithm(algorithm));
    LastError = pAlgorithm->AdjustBrCoordToCorrespondBrCell();
    if (!holds_error(LastError))
        LastError = InputHeader.SetupDshFromAlg(pAlgorithm);
    if (holds_error(LastError)) {
        if (const CKSMString *text = LastError.GetErrorMessage(); text != nullptr)
            report(*text);
        return false;
    }
    bInputIsAlgorithm = true;
    return true;
}

// Without an algorithm this does nothing and gives no sign of it, so call it after the input is
// opened or SetAlgorithm has succeeded.
void CKSMImageCompressor::SetCropExtents(const CKSMDSCoord &topLeft,
                                         const CKSMDSCoord &bottomRight) {
    if (pAlgorithm != nullptr)
        (void)pAlgorithm->SetExtents(topLeft, bottomRight);
}

bool CKSMImageCompressor::SetAlgorithm_And_GetReady_To_Compress(const CKSMAlgorithm *algorithm,
                                                                WVLFileColorSpace colourSpace) {
    if (!SetAlgorithm(algorithm))
        return false;
    // GetReadyToCompress tests LastError but does not assign it for algorithm input, so it has to
    // start out clear.
    LastError = CKSMError(0);
    (void)SetCompressColorSpaceType(colourSpace);
    return GetReadyToCompress();
}

// The order matters: transforms are dropped first, the header is then derived from what remains,
// the layers are reversed if needed, and the sizes come last, once SetupAlgorithm has succeeded.
bool CKSMImageCompressor::GetReadyToCompress() {
    if (!bInputIsAlgorithm && pAlgorithm != nullptr) {
        // For a plain dataset the transforms stay when cells wider than one byte go to an 8-bit
        // result. Two-byte cells written to .kwv keep them; two-byte cells written as two-byte
        // cells lose them, and so do one-byte cells. A virtual dataset keeps its transforms in
        // every case.
        const bool keep = bInputIsVirtual ||
                          (InputHeader.HasObj() && InputHeader.NrOfBytesPerCellPerBand() > 1 &&
                           (IsKwvFileExtension(GetOutputFilename()) ||
                            GetOutputCellType() == CKSMDatasetHeader::ECT_Unsigned8BitInteger));
        if (!keep)
            pAlgorithm->GetSurfaces().DeleteOutputTransforms();
    }
    if (pAlgorithm == nullptr)
        return false;
    // An algorithm input had its header set up when it was loaded; for the others it must be made
    // again after the transforms changed.
    if (!bInputIsAlgorithm)
        LastError = InputHeader.SetupDshFromAlg(pAlgorithm);
    if (holds_error(LastError)) {
        if (const CKSMString *text = LastError.GetErrorMessage(); text != nullptr)
            report(*text);
        return false;
    }
    const CKSMSurface *surface = pAlgorithm->GetSurfaces().GetFirstActiveSurface(false);
    // A virtual dataset is reversed without a test, an algorithm when its first active surface
    // reports BGR, and a plain dataset not at all.
    if (bInputIsVirtual ||
        (bInputIsAlgorithm && surface != nullptr && surface->GetLayerList().IsBGR()))
        pAlgorithm->ReverseAlgStack();
    if (!SetupAlgorithm(true))
        return false;
    (void)CalculateSizes();
    return true;
}

// The answer comes from one of three places, tried in this order: fixed values for a virtual
// dataset, the algorithm itself, or the dataset's header read from disk. The parameters a, b, c
// and callback matter just for the last.
bool CKSMImageCompressor::GetInputNumBitsAndSignage(int &bits, bool &isSigned, double &minimum,
                                                    double &maximum, int a, bool b, double c,
                                                    void (*callback)()) {
    if (bInputIsVirtual) {
        const bool rgb = pAlgorithm != nullptr && pAlgorithm->ShouldOpenAsHRGB();
        bits = rgb ? 8 : 28;
        isSigned = !rgb;
        minimum = 0.0;
        // The 64-bit one keeps the shift within range; 28 bits give 2^27, or 134217728.
        maximum = static_cast<double>(int64_t{1} << (bits - 1));
        bInputIsReal = true;
        return true;
    }
    if (bInputIsAlgorithm && pAlgorithm != nullptr) {
        // Once the transforms are gone, the values measured by OpenInputFile are given back.
        // minimum and maximum are left as the caller passed them.
        if (bDeleteTransforms && bTransformsRemoved) {
            bits = nInputBits;
            isSigned = bInputSigned;
            return true;
        }
        return pAlgorithm->GetNumBitsAndSignage(bits, isSigned, minimum, maximum, bDeleteTransforms,
                                                true);
    }
    // A local header, so InputHeader is not changed by the question.
    CKSMDatasetHeader header;
    CKSMError loaded = header.Load(GetInputFilename());
    if (holds_error(loaded))
        return false;
    const bool answer =
        header.GetNumBitsAndSignage(bits, isSigned, minimum, maximum, a, b, c, callback);
    const CKSMDatasetHeader::E_CellType type = header.GetCellType();
    if (type == CKSMDatasetHeader::ECT_IEEE4ByteReal ||
        type == CKSMDatasetHeader::ECT_IEEE8ByteReal)
        bInputIsReal = true;
    return answer;
}
