// In-memory algorithms over a dataset header that exists only in memory (a dataset's header or
// another algorithm's output as a virtual dataset), and region algorithms that mask every layer
// with a polygon of that header.
//
// The in-memory header belongs to the algorithm. While the algorithm lives every layer of the
// display may link to it; before the record is freed only one layer keeps the link (or, with no
// layer left, the header is freed by itself), so the header is freed exactly once.
#include "kestrum_ng/ksm_algorithm.h"

#include "kestrum_ng/ksm_regions.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <numbers>

namespace {

// Clears the link in each layer that points to exactly this header; layers linked to another
// header keep theirs. The header itself is not freed, so the caller must still hold it or hand it
// on.
void unlink_header(Algorithm *record, const DatasetHeader *header) {
    for (Surface *s = record->surfaces; s != nullptr; s = s->next)
        for (Stream *layer = s->streams; layer != nullptr; layer = layer->next)
            if (layer->dshdr == header)
                layer->dshdr = nullptr;
}

} // namespace

// Builds a bare record without touching the members. The header stays the caller's until this
// succeeds, and *out is written on success only.
CKSMError CKSMAlgorithm::CreateInMemoryAlgorithmFromDatasetHeader(Algorithm **out,
                                                                  DatasetHeader *header) {
    if (out == nullptr || header == nullptr)
        return CKSMError(kss_error::null_dataset_header());
    Algorithm *record = nullptr;
    df_algorithm(&record);
    if (record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    DSCoord topLeft{}, bottomRight{};
    CKSMError error = CKSMSurface::CreateSurfaceFromDatasetHeader_BasedOnTheDefaultAlg(
        record->surfaces, topLeft, bottomRight, header);
    if (!error.Success()) {
        // Unlinking has to come before ef_algorithm, because a header still linked to a layer
        // would be freed along with the record.
        unlink_header(record, header); // the caller keeps its header
        ef_algorithm(record);
        return error;
    }
    // The two corners were filled in by the surface call, while the coordinate space is taken from
    // the header itself.
    cp_coordspace_noalloc(&record->coordspace, &header->coordspace);
    cp_dscoord(&record->TopLeftCorner, &topLeft);
    cp_dscoord(&record->BottomRightCorner, &bottomRight);
    *out = record;
    return error;
}

// The former algorithm is dropped before the new one is attempted, so a failure does not bring it
// back. m_inMemHeader is set on success only: until then the header belongs to the caller,
// afterwards the caller must not free it.
CKSMError CKSMAlgorithm::CreateInMemoryAlgorithmFromDatasetHeader(DatasetHeader *header) {
    Destroy();
    InitToDefaultValues();
    CKSMError error = CreateInMemoryAlgorithmFromDatasetHeader(&m_record, header);
    if (error.Success()) {
        m_inMemHeader = header;
        (void)GetMaxExtents(nullptr, nullptr, nullptr, nullptr, true);
        (void)m_surfaces.Create(this, true);
    }
    return error;
}

CKSMError CKSMAlgorithm::CreateInMemoryAlgorithmFromDatasetHeader(CKSMDatasetHeader &header) {
    if (header.m_header == nullptr)
        return CKSMError(kss_error::null_dataset_header());
    // A header the wrapper only borrows, or whose algorithm another holder owns, is copied: the
    // algorithm frees what it holds.
    if (!header.m_ownHeader || !header.m_ownAlgorithm) {
        DatasetHeader *copy = nullptr;
        cp_dshdr(&copy, header.m_header);
        if (copy == nullptr)
            return CKSMError(kss_error::null_dataset_header());
        // Until this call succeeds the copy has no owner but this function, which is why the error
        // path frees it.
        CKSMError error = CreateInMemoryAlgorithmFromDatasetHeader(copy);
        if (!error.Success())
            ef_dshdr(copy);
        return error;
    }
    CKSMError error = CreateInMemoryAlgorithmFromDatasetHeader(header.m_header);
    // If the flag stayed set, the wrapper and the algorithm would both free the same header.
    if (error.Success())
        header.m_ownHeader = false; // the record now belongs to the algorithm
    return error;
}

CKSMError CKSMAlgorithm::CreateInMemAlg(const CKSMAlgorithm &source) {
    CKSMDatasetHeader header;
    CKSMError error = const_cast<CKSMAlgorithm &>(source).GetDataSetHeader(header, true, true);
    if (!error.Success())
        return error;
    return CreateInMemoryAlgorithmFromDatasetHeader(header);
}

// Masks an algorithm that is already in memory, so one of the creating calls must have succeeded
// before. The view only borrows the header, which therefore outlives it together with the new
// region.
CKSMError CKSMAlgorithm::CreateInregionForInMemAlg(const char *regionName,
                                                   const std::vector<double> &x,
                                                   const std::vector<double> &y) {
    if (m_inMemHeader == nullptr)
        return CKSMError(kss_error::no_dataset());
    CKSMDatasetHeader view(m_inMemHeader, false, false);
    RegionInfo *region = view.AddNewRegion(regionName, x, y);
    if (region == nullptr)
        return CKSMError(kss_error::no_dataset());
    m_inMemRegion = region;
    if (!SetFormulaeInAllLayersAsInregion(region->RegionName))
        return CKSMError(kss_error::cannot_create_formula());
    return CKSMError(0);
}

// Gets to the same mask as CreateInregionForInMemAlg, but adds the polygon before the algorithm is
// built, so the layers are created from a header that already has the region.
CKSMError CKSMAlgorithm::CreateInMemInregionAlg(const CKSMAlgorithm &source, const char *regionName,
                                                const std::vector<double> &x,
                                                const std::vector<double> &y) {
    CKSMDatasetHeader header;
    CKSMError error = const_cast<CKSMAlgorithm &>(source).GetDataSetHeader(header, true, true);
    if (!error.Success())
        return error;
    RegionInfo *region = header.AddNewRegion(regionName, x, y);
    if (region == nullptr)
        return CKSMError(0);
    error = CreateInMemoryAlgorithmFromDatasetHeader(header);
    if (!error.Success())
        return error;
    m_inMemRegion = region;
    if (!SetFormulaeInAllLayersAsInregion(region->RegionName))
        return CKSMError(kss_error::cannot_create_formula());
    return CKSMError(0);
}

// Returns false for a missing record or an empty surface list; a skipped layer is not a failure. A
// layer needs a linked raster header to get the mask, so this must run while the layers are still
// linked.
bool CKSMAlgorithm::SetFormulaeInAllLayersAsInregion(const char *regionName) {
    if (m_record == nullptr || m_record->surfaces == nullptr)
        return false;
    for (Surface *s = m_record->surfaces; s != nullptr; s = s->next)
        for (Stream *layer = s->streams; layer != nullptr; layer = layer->next)
            if (layer->dshdr != nullptr && layer->dshdr->DataType == DataType_Raster)
                CKSMFormula::MakeInregionFormula(&layer->formula, regionName);
    return true;
}

// The region counts too: after CreateInMemAlg alone, with no polygon added yet, the answer is
// false.
bool CKSMAlgorithm::IsInMemAlg() const {
    return m_inMemHeader != nullptr && m_record != nullptr && m_inMemRegion != nullptr;
}

bool CKSMAlgorithm::ConvertWorldToCell_InDuplicatedDatasetHeader(const std::vector<double> &x,
                                                                 const std::vector<double> &y,
                                                                 std::vector<double> &cellX,
                                                                 std::vector<double> &cellY) const {
    if (m_inMemHeader == nullptr)
        return false;
    CKSMDatasetHeader view(m_inMemHeader, false, false);
    return view.ConvertCoordToCellEx(x, y, cellX, cellY, 1.0, 0.0).Success();
}

bool CKSMAlgorithm::HasIdenticalRegionPoints_InCellCoord_InDuplicatedDatasetHeader(
    const std::vector<double> &x, const std::vector<double> &y, double tolerance) const {
    if (m_inMemHeader == nullptr)
        return false;
    return CKSMRasterInfo(m_inMemHeader->rasterinfo).HasIdenticalRegionPoints(x, y, tolerance);
}

// Changes the region in place and keeps its name. The layer formulas were built from that name, so
// they need no rebuilding when the polygon moves.
bool CKSMAlgorithm::ModifyPolygonOfInregion_InDuplicatedDatasetHeader(
    const std::vector<double> &x, const std::vector<double> &y) {
    if (m_inMemHeader == nullptr || m_inMemRegion == nullptr ||
        m_inMemRegion->subregions == nullptr)
        return false;
    return CKSMRegionInfo::ModifyPolygonOfRegionInfo(m_inMemRegion, m_inMemRegion->RegionName, x, y,
                                                     Region_Polygon);
}

// Prepares the header for the release of the record. With three layers linked to it, all three
// links are cleared and the first layer gets its link back, so one link remains. The member is
// cleared at the end, which makes a second call do nothing.
void CKSMAlgorithm::RemoveAllDuplcatedCachedDatasetHeader() {
    if (m_record == nullptr || m_inMemHeader == nullptr)
        return;
    unlink_header(m_record, m_inMemHeader);
    Stream *first = m_record->surfaces != nullptr ? m_record->surfaces->streams : nullptr;
    // A first layer that still has a header after the unlinking carries one of its own, which must
    // not be overwritten.
    if (first != nullptr && first->dshdr == nullptr) {
        first->dshdr = m_inMemHeader; // freed with the record
    } else {
        ef_dshdr(m_inMemHeader); // no layer left to carry it
    }
    m_inMemHeader = nullptr;
    m_inMemRegion = nullptr;
}

bool CKSMAlgorithm::Test_CreateInMemAlg(CKSMAlgorithm &target, const char *fileName) {
    // A regular 11-gon in cell coordinates, inside any dataset of 100 by 100 cells or more.
    std::vector<double> x, y;
    // Point 0 is (90, 50) and point 5 is about (11.6, 61.3). The first point is not repeated to
    // close the polygon.
    for (int i = 0; i < 11; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / 11.0;
        x.push_back(50.0 + 40.0 * std::cos(angle));
        y.push_back(50.0 + 40.0 * std::sin(angle));
    }
    CKSMAlgorithm source;
    if (!source.Load(CKSMString(fileName)).Success())
        return false;
    return target.CreateInMemInregionAlg(source, "region", x, y).Success();
}
