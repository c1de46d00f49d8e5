// The algorithm's settings, geometry and display queries.
#include "kestrum_ng/ksm_algorithm.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/algorithms/vds_description.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cmath>

// The plain accessors from here on read and write the record directly and do not test it, so they
// need an algorithm that has a record. The later methods that compare m_record with null can also
// be called without one.
int CKSMAlgorithm::OutputHeight() const {
    return m_record->OutputHeight;
}
void CKSMAlgorithm::SetOutputHeight(int value) {
    m_record->OutputHeight = value;
}
int CKSMAlgorithm::OutputWidth() const {
    return m_record->OutputWidth;
}
void CKSMAlgorithm::SetOutputWidth(int value) {
    m_record->OutputWidth = value;
}
int CKSMAlgorithm::GetCanvasHeight() const {
    return m_record->CanvasHeight;
}
void CKSMAlgorithm::SetCanvasHeight(int value) {
    m_record->CanvasHeight = value;
}
int CKSMAlgorithm::GetCanvasWidth() const {
    return m_record->CanvasWidth;
}
void CKSMAlgorithm::SetCanvasWidth(int value) {
    m_record->CanvasWidth = value;
}
int CKSMAlgorithm::GetOffsetX() const {
    return m_record->XOffset;
}
void CKSMAlgorithm::SetOffsetX(int value) {
    m_record->XOffset = value;
}
int CKSMAlgorithm::GetOffsetY() const {
    return m_record->YOffset;
}
void CKSMAlgorithm::SetOffsetY(int value) {
    m_record->YOffset = value;
}
double CKSMAlgorithm::GetDpiX() const {
    return m_record->DotsPerInchAcross;
}
void CKSMAlgorithm::SetDpiX(double value) {
    m_record->DotsPerInchAcross = value;
}
double CKSMAlgorithm::GetDpiY() const {
    return m_record->DotsPerInchDown;
}
void CKSMAlgorithm::SetDpiY(double value) {
    m_record->DotsPerInchDown = value;
}
int CKSMAlgorithm::EnforceAspectRatio() const {
    return m_record->EnforceAspect;
}
// Hands out a reference into the record, so an assignment changes the algorithm at once. The
// reference is valid only as long as the record is, and must not be kept across a reload or a
// release.
int &CKSMAlgorithm::EnforceAspectRatio() {
    return m_record->EnforceAspect;
}
// Unlike the two overloads above, this one ignores the call when there is no record, and it stores
// nothing but 1 or 0.
void CKSMAlgorithm::EnforceAspectRatio(bool enforce) {
    if (m_record != nullptr)
        m_record->EnforceAspect = enforce ? 1 : 0;
}
int CKSMAlgorithm::CalcHistograms() const {
    return m_record->CalcHistograms;
}
void CKSMAlgorithm::SetCalcHistograms(int value) {
    m_record->CalcHistograms = value;
}
int CKSMAlgorithm::DoOptimisation() const {
    return m_record->DoOptimisation;
}
void CKSMAlgorithm::SetDoOptimisation(int value) {
    m_record->DoOptimisation = value;
}
int CKSMAlgorithm::DoCompilation() const {
    return m_record->DoCompilation;
}
void CKSMAlgorithm::SetDoCompilation(int value) {
    m_record->DoCompilation = value;
}
int CKSMAlgorithm::Colour24Flag() const {
    return m_record->Colour24Flag;
}
// The same rule holds as for the reference from EnforceAspectRatio: it points into the record and
// ends with it.
int &CKSMAlgorithm::Colour24Flag() {
    return m_record->Colour24Flag;
}
// The stored integer is cast without a range check, so a value outside the enumeration reaches the
// caller unchanged.
CKSMAlgorithm::E_ViewMode CKSMAlgorithm::GetViewMode() const {
    return static_cast<E_ViewMode>(m_record->ViewMode);
}
void CKSMAlgorithm::SetViewMode(E_ViewMode mode) {
    m_record->ViewMode = mode;
}
CKSMAlgorithm::E_ProcessVectorFlag CKSMAlgorithm::GetProcessVectors() const {
    return static_cast<E_ProcessVectorFlag>(m_record->ProcessVectors);
}
void CKSMAlgorithm::SetProcessVectors(E_ProcessVectorFlag flag) {
    m_record->ProcessVectors = flag;
}
double CKSMAlgorithm::GetNullValue() const {
    return m_record->NullValue;
}
void CKSMAlgorithm::SetNullValue(double value) {
    m_record->NullValue = value;
}
CKSMDatasetHeader::E_CellType CKSMAlgorithm::OutputCellType() const {
    return static_cast<CKSMDatasetHeader::E_CellType>(m_record->OutputType);
}
void CKSMAlgorithm::SetOutputCellType(CKSMDatasetHeader::E_CellType type) {
    m_record->OutputType = type;
}
// Without a record the answer is Overlay, so callers need no test of their own.
CKSMAlgorithm::E_MosaicType CKSMAlgorithm::GetMosaicType() const {
    return m_record != nullptr ? static_cast<E_MosaicType>(m_record->MosaicType) : Overlay;
}
// A type other than Overlay or Feather is ignored without notice and the former setting stays.
void CKSMAlgorithm::SetMosaicType(E_MosaicType type) {
    if (m_record != nullptr && (type == Overlay || type == Feather))
        m_record->MosaicType = type;
}
bool CKSMAlgorithm::ConvertToGreyscale() const {
    return m_record != nullptr && m_record->ConvertToGreyscale != 0;
}
// The flag lives in the record's allocated field. Only the value 1 counts as changeable; any other
// value, not just 0, reads as false.
bool CKSMAlgorithm::bCSpaceChangeable() const {
    return m_record != nullptr && m_record->allocated == 1;
}
void CKSMAlgorithm::SetCSpaceChangeable(bool changeable) {
    if (m_record != nullptr)
        m_record->allocated = changeable ? 1 : 0;
}

void CKSMAlgorithm::SetupColor24() {
    if (m_record != nullptr)
        setup_color24(m_record);
}

void CKSMAlgorithm::ReverseAlgStack() {
    if (m_record != nullptr)
        reverse_alg_stack(m_record);
}

// Marks the colour as set as well as storing it. Red, green and blue are kept; a fourth component
// of the given colour is not stored, and GetBackgroundColor returns 0 in its place.
void CKSMAlgorithm::SetBackgroundColor(const CKSMColor &colour) {
    if (m_record == nullptr)
        return;
    m_record->BackGroundColourSet = 1;
    m_record->BackGroundColour[0] = colour.GetRed();
    m_record->BackGroundColour[1] = colour.GetGreen();
    m_record->BackGroundColour[2] = colour.GetBlue();
}

// Does not look at BackGroundColourSet, so the three stored components come back even if no colour
// was ever set through SetBackgroundColor.
CKSMColor CKSMAlgorithm::GetBackgroundColor() const {
    if (m_record == nullptr)
        return CKSMColor(0, 0, 0, 0);
    return CKSMColor(m_record->BackGroundColour[0], m_record->BackGroundColour[1],
                     m_record->BackGroundColour[2], 0);
}

bool CKSMAlgorithm::IsDefault() const {
    return CKSMHelper::IsDefault(m_record);
}

// Compares the projection name without regard to case, so "Geodetic" matches too. A missing record
// or projection gives false, which callers then treat like a projected space.
bool CKSMAlgorithm::IsGeodetic() const {
    return m_record != nullptr && m_record->coordspace.projection != nullptr &&
           KSS_strcasecmp(m_record->coordspace.projection, "GEODETIC") == 0;
}

bool CKSMAlgorithm::IsRawProjection() const {
    return m_record != nullptr && m_record->coordspace.projection != nullptr &&
           KSS_strcasecmp(m_record->coordspace.projection, "raw") == 0;
}

// There is no tolerance: a rotation of 0.000001 in either direction already counts, and sends
// GetWorldSize down its slower path.
bool CKSMAlgorithm::HasRotation() const {
    return m_record != nullptr && std::fabs(m_record->coordspace.rotation) > 0.0;
}

unsigned int CKSMAlgorithm::GetNumberLayers() const {
    return m_record != nullptr ? static_cast<unsigned int>(nr_streams_in_alg(m_record)) : 0;
}

// Counts the wrapper list, whereas GetNumberLayers walks the record. A change made directly to the
// record's surfaces shows up here only once m_surfaces has been built again.
unsigned int CKSMAlgorithm::GetNumberSurfaces() const {
    return m_record != nullptr ? static_cast<unsigned int>(m_surfaces.size()) : 0;
}

CKSMCoordSpace CKSMAlgorithm::GetCoordSpace() const {
    if (m_record == nullptr)
        return CKSMCoordSpace("RAW", "RAW", "natural", CKSMCoordSpace::TypeRAW, 0.0);
    const CoordSpace &cs = m_record->coordspace;
    // The type read from the record is limited to 0 to 3 before the cast; a stored 7, for example,
    // is reported as 0.
    int type = cs.coordinate_type;
    if (type < 0 || type > 3)
        type = 0;
    return CKSMCoordSpace(cs.datum, cs.projection, cs.units,
                          static_cast<CKSMCoordSpace::Type>(type), cs.rotation);
}

// Moves the whole algorithm to another coordinate space: first the corners, then each active layer
// that does not match, then the extents. Errors are returned only before the record is changed, so
// a failed call leaves the algorithm as it was.
CKSMError CKSMAlgorithm::SetCoordSpace(CKSMCoordSpace &space) {
    if (!space.IsValid())
        return CKSMError(kss_error::invalid_coordinate_space(space.DatumName()));
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    const CoordSpace *target = space;
    // The converted corners are kept in locals. Both conversions read the record's present
    // coordinate space as their source, so they have to be finished before that space is
    // overwritten.
    Dscoord topLeft{}, bottomRight{};
    if (cvt_any_coord_to_coord(&m_record->coordspace, &m_record->TopLeftCorner, target, &topLeft) !=
            0 ||
        cvt_any_coord_to_coord(&m_record->coordspace, &m_record->BottomRightCorner, target,
                               &bottomRight) != 0)
        return CKSMError(kss_error::incompatible_coordinate_systems());
    const int reproject = KSM_get_reproject_on_fly_pref(1);
    cp_coordspace_noalloc(&m_record->coordspace, target);
    for (Surface *s = m_record->surfaces; s != nullptr; s = s->next) {
        for (Stream *layer = s->streams; layer != nullptr; layer = layer->next) {
            // Layers that are turned off, and layers for which the comparison with the new space
            // gives 0, are left alone and keep their header.
            if (layer->TurnedOff != 0 ||
                check_2_regs(&m_record->coordspace, &layer->coordspace, 1) == 0)
                continue;
            layer->MultipleCoordspaces = 1;
            if (layer->dshdr != nullptr) {
                ef_dshdr(layer->dshdr);
                layer->dshdr = nullptr;
            }
            // A missing dataset name becomes an empty string, and the copy stays valid whatever
            // the setup call does to the layer's own name.
            std::string dataset = layer->Dataset != nullptr ? layer->Dataset : "";
            // A layer that cannot be set up in the new space is turned off instead of failing the
            // call, so success does not mean that every layer is still shown.
            if (setup_layer_cspace_and_extents_ex(m_record, layer, nullptr, dataset.c_str(), 1,
                                                  reproject) != 0)
                layer->TurnedOff = 1;
        }
    }
    // The corners are passed by pointer, so the members below are filled in after the call and
    // pick up any adjustment made by it.
    _ChangeAlgExtents(&topLeft, &bottomRight);
    m_extentTopLeftX = topLeft.x;
    m_extentTopLeftY = topLeft.y;
    m_extentBottomRightX = bottomRight.x;
    m_extentBottomRightY = bottomRight.y;
    return CKSMError(0);
}

// Without a record both arguments keep their former values, so the error has to be looked at
// before they are used.
CKSMError CKSMAlgorithm::GetExtents(CKSMDSCoord &topLeft, CKSMDSCoord &bottomRight) const {
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    topLeft.Set(m_record->TopLeftCorner.x, m_record->TopLeftCorner.y, m_record->TopLeftCorner.z);
    bottomRight.Set(m_record->BottomRightCorner.x, m_record->BottomRightCorner.y,
                    m_record->BottomRightCorner.z);
    return CKSMError(0);
}

// Writes the two corners of the record and nothing else. The m_extent members, which SetCoordSpace
// updates along with the corners, are not touched here.
CKSMError CKSMAlgorithm::SetExtents(const CKSMDSCoord &topLeft, const CKSMDSCoord &bottomRight) {
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    m_record->TopLeftCorner = Dscoord{topLeft.GetX(), topLeft.GetY(), topLeft.GetZ()};
    m_record->BottomRightCorner =
        Dscoord{bottomRight.GetX(), bottomRight.GetY(), bottomRight.GetZ()};
    return CKSMError(0);
}

// Recomputes the bottom right corner from the cell grid of a temporary header, so that it falls on
// a cell boundary. The header belongs to this method and is freed on each path.
CKSMError CKSMAlgorithm::AdjustBrCoordToCorrespondBrCell() {
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    DatasetHeader *header = nullptr;
    int result = KSM_get_algorithm_dsh(&header, m_record, 0, 0);
    if (result != 0 || header == nullptr) {
        // A call that reports success but yields no header is still an error here, and gets the
        // code for a missing algorithm.
        CKSMError error(result != 0 ? result : kss_error::no_algorithm());
        if (header != nullptr)
            ef_dshdr(header);
        return error;
    }
    // The cell position is one past the last cell in both directions. With 200 cells per line and
    // 100 lines the last cell is (199, 99) counted from 0, and (200, 100) is its outer corner.
    result = cvt_cell_to_coord(header, header->rasterinfo.NrOfCellsPerLine,
                               header->rasterinfo.NrOfLines, &m_record->BottomRightCorner);
    CKSMError error(result);
    ef_dshdr(header);
    return error;
}

CKSMError CKSMAlgorithm::AdjustForAspect(double width, double height) {
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    return CKSMError(adjust_for_aspect(m_record, width, height));
}

// Only a return value of 1 counts as success; any other value, 0 included, gives false.
bool CKSMAlgorithm::KsmRethinkAlgorithm(int width, int height, double dpiX, double dpiY) {
    return m_record != nullptr && ksm_rethink_alg(m_record, width, height, dpiX, dpiY) == 1;
}

namespace {

// A band identifier that owns a whole list of records.
class BandList : public CKSMBandId {
  public:
    BandList(BandId *list, int count) : CKSMBandId(list, true, false), m_count(count) {}
    // Release is called here, while the object is still a BandList. During the base destructor a
    // virtual call would no longer reach the Free below, and the count would be lost.
    ~BandList() override { Release(); }
    // Passes the count on, so that the whole list is freed and not just its first record.
    void Free(BandId *record) override { CKSMBandId::FreeBandIDs(record, m_count); }

  private:
    int m_count;
};

} // namespace

// Either argument may be null. Without bands just the count is asked for and no names are fetched.
// A list returned through bands is created with new and belongs to the caller; it is null when
// there are no bands or the list could not be created.
void CKSMAlgorithm::KsmGetAlgorithmBandInfo(unsigned int *count, CKSMBandId **bands) const {
    int32_t n = 0;
    char **names = nullptr;
    if (m_record == nullptr ||
        KSM_get_algorithm_band_info(m_record, &n, bands != nullptr ? &names : nullptr) != 0)
        n = 0;
    if (count != nullptr)
        *count = static_cast<unsigned int>(n > 0 ? n : 0);
    if (bands == nullptr)
        return;
    *bands = nullptr;
    BandId *list = nullptr;
    if (n > 0 && CKSMBandId::CreateBandIDs(&list, n) && list != nullptr) {
        for (int i = 0; i < n; ++i) {
            // The string changes owner here. Clearing the entry in names keeps the clean-up loop
            // further down from freeing a string that the list now holds.
            list[i].Value = names[i]; // the list takes the copies
            names[i] = nullptr;
        }
        *bands = new BandList(list, n);
    }
    // Frees the names that no list took over, which is the case when the list could not be
    // created, and then the array that held them.
    for (int i = 0; names != nullptr && i < n; ++i)
        safe_free(names[i]);
    safe_free(names);
}

// Without rotation the size is the difference of the corners, made positive because an axis may
// run either way: (100, 500) and (300, 350) give 200 by 150. With rotation the corners no longer
// span the sides of the image, so the work goes to GetWorldSizeEx.
bool CKSMAlgorithm::GetWorldSize(double &width, double &height) const {
    if (m_record == nullptr)
        return false;
    if (HasRotation())
        return GetWorldSizeEx(width, height);
    width = std::fabs(m_record->BottomRightCorner.x - m_record->TopLeftCorner.x);
    height = std::fabs(m_record->BottomRightCorner.y - m_record->TopLeftCorner.y);
    return true;
}

bool CKSMAlgorithm::GetWorldSizeEx(double &width, double &height) const {
    if (m_record == nullptr)
        return false;
    CKSMDatasetHeader header;
    if (!const_cast<CKSMAlgorithm *>(this)->GetDataSetHeader(header, false, false).Success())
        return false;
    // Takes three corners of the image: the origin, the end of the first line and the start of the
    // line past the last. The sides are the distances from the origin, whatever the rotation: with
    // a at (0, 0), b at (30, 40) and c at (-80, 60) the result is 50 by 100.
    DSCoord a{}, b{}, c{};
    if (!header.ConvertCellToCoord(0.0, 0.0, &a).Success() ||
        !header.ConvertCellToCoord(header.CellsPerLine(), 0.0, &b).Success() ||
        !header.ConvertCellToCoord(0.0, header.NrOfLines(), &c).Success())
        return false;
    width = std::hypot(b.x - a.x, b.y - a.y);
    height = std::hypot(c.x - a.x, c.y - a.y);
    return true;
}

// A geodetic space has no single factor to metres, so the answer is false and factor is left
// alone.
bool CKSMAlgorithm::GetMeterFactor(double &factor) const {
    if (m_record == nullptr || IsGeodetic())
        return false;
    const CoordSpace &cs = m_record->coordspace;
    char *units = get_units_from_datum_proj(cs.datum, cs.projection, "");
    if (units != nullptr) {
        factor = get_meter_factor_from_datum_proj(cs.datum, cs.projection, units);
        safe_free(units);
    }
    return true;
}

// The cell sizes are written straight into the caller's variables by the library call, while lines
// and cells go through locals so that a negative count becomes 0. For a geodetic space meterFactor
// is not written, and units only if degrees are asked for.
CKSMError CKSMAlgorithm::GetDefaultDimensions(unsigned int &width, unsigned int &height,
                                              double &cellWidth, double &cellHeight,
                                              int fitCellSize, bool degrees, bool metres,
                                              CellSizeUnits *units, double *meterFactor) {
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    int32_t lines = 0, cells = 0;
    int result = KSM_get_algorithm_default_image_and_cell_dimensions(
        m_record, &lines, &cells, &cellWidth, &cellHeight, fitCellSize);
    if (result != 0)
        return CKSMError(result);
    height = static_cast<unsigned int>(lines > 0 ? lines : 0);
    width = static_cast<unsigned int>(cells > 0 ? cells : 0);
    if (IsGeodetic()) {
        if (degrees) {
            // Converts radians to degrees by multiplying with 180 / pi; a cell of 0.001 becomes
            // about 0.0573.
            cellWidth *= 57.29577951308232;
            cellHeight *= 57.29577951308232;
            if (units != nullptr)
                *units = static_cast<CellSizeUnits>(2);
        }
        return CKSMError(0);
    }
    double factor = 0.0;
    if (GetMeterFactor(factor)) {
        if (metres) {
            cellWidth /= factor;
            cellHeight /= factor;
            if (units != nullptr) {
                // The comparison is narrow: 0.3048 differs from 0.30480061 by about 0.0000006,
                // which is more than the allowed 0.0000001, so it ends up in the last branch with
                // the value 4.
                if (factor == 1.0 || factor == 0.0)
                    *units = static_cast<CellSizeUnits>(1);
                else if (std::fabs(factor - 0.30480061) < 1e-7)
                    *units = static_cast<CellSizeUnits>(3);
                else
                    *units = static_cast<CellSizeUnits>(4);
            }
        } else if (units != nullptr) {
            *units = static_cast<CellSizeUnits>(1);
        }
        if (meterFactor != nullptr)
            *meterFactor = factor;
    }
    return CKSMError(0);
}

// Works from the limits of the first input or last output transforms, and falls back to the cell
// size if there are none. The fallback is not given minimum and maximum, so a true result does not
// promise that they were filled in.
bool CKSMAlgorithm::GetNumBitsAndSignage(int &bits, bool &isSigned, double &minimum,
                                         double &maximum, bool fromInputLimits,
                                         bool firstActiveOnly) const {
    if (m_record == nullptr)
        return false;
    const bool found =
        fromInputLimits
            ? m_surfaces.GetFirstTransformInputLimits(minimum, maximum, firstActiveOnly)
            : m_surfaces.GetLastTransformOutputLimits(minimum, maximum, firstActiveOnly);
    if (found) {
        CKSMHelper::CalcBitsAndSignage(bits, isSigned, minimum, maximum);
        return true;
    }
    return GetNumBitsAndSignageBasedOnCellsize(bits, isSigned);
}

bool CKSMAlgorithm::GetNumBitsAndSignageBasedOnCellsize(int &bits, bool &isSigned) const {
    return m_surfaces.GetNumBitsAndSignageBasedOnCellsize(bits, isSigned);
}

// Up to 8 unsigned bits decide the matter at once. Signed or wider data, such as 16 bits, depends
// on the colour mode of the first active surface, and without such a surface the answer is false.
bool CKSMAlgorithm::ShouldOpenAsHRGB() const {
    int bits = 0;
    bool isSigned = false;
    // The start values are the wrong way round on purpose of an empty range: the minimum is larger
    // than the maximum until real limits replace them.
    double minimum = 99999999.0, maximum = -999999999.0;
    if (!GetNumBitsAndSignage(bits, isSigned, minimum, maximum, false, true))
        return false;
    if (bits <= 8 && !isSigned)
        return true;
    const CKSMSurface *surface = GetFirstActiveSurface();
    if (surface == nullptr || surface->GetPtr() == nullptr)
        return false;
    const int mode = surface->GetPtr()->ColorMode;
    return mode < 0 || mode == ColorMode_RTSHADE || mode > ColorMode_DATASET;
}

bool CKSMAlgorithm::GetLastTransformOutputLimits(double &minimum, double &maximum,
                                                 bool firstActiveOnly) const {
    return m_surfaces.GetLastTransformOutputLimits(minimum, maximum, firstActiveOnly);
}

bool CKSMAlgorithm::GetFirstTransformInputLimits(double &minimum, double &maximum,
                                                 bool firstActiveOnly) const {
    return m_surfaces.GetFirstTransformInputLimits(minimum, maximum, firstActiveOnly);
}

void CKSMAlgorithm::DeleteOutputTransforms() {
    m_surfaces.DeleteOutputTransforms();
}

bool CKSMAlgorithm::RemoveTransforms() {
    return m_surfaces.RemoveTransforms();
}

// Applies the change to all surfaces or to the layers of the current one. The four members are
// stored after the result is known, so they keep the former settings when the call returns false.
bool CKSMAlgorithm::UpdateContrastBrightness(double contrast, double brightness, int lower,
                                             int upper, const CKSMTransform &key,
                                             bool currentSurfaceOnly) {
    bool result = true;
    if (!currentSurfaceOnly) {
        result = m_surfaces.UpdateContrastBrightness(contrast, brightness, lower, upper, key);
    } else {
        CKSMSurface *surface = GetCurrentSurface();
        if (surface == nullptr)
            return false;
        for (CKSMLayer *layer : surface->GetLayerList())
            if (layer != nullptr)
                result = layer->GetTransforms().UpdateContrastBrightness(contrast, brightness,
                                                                         lower, upper, key);
    }
    if (!result)
        return false;
    m_contrast = contrast;
    m_brightness = brightness;
    m_lowerLimit = lower;
    m_upperLimit = upper;
    return true;
}

// Uses m_transform as the key. The layers are handed the key in its old state and m_transform is
// updated after them; in the opposite order they would get a key that had already changed.
bool CKSMAlgorithm::UpdateContrastBrightness(double contrast, double brightness, int lower,
                                             int upper, bool currentSurfaceOnly) {
    // The other overload stores the new settings in the members as soon as it succeeds, so the old
    // ones are saved here in case the update of m_transform fails afterwards.
    const double c = m_contrast, b = m_brightness;
    const int lo = m_lowerLimit, hi = m_upperLimit;
    if (!UpdateContrastBrightness(contrast, brightness, lower, upper, m_transform,
                                  currentSurfaceOnly))
        return false;
    if (!m_transform.UpdateContrastBrightness(contrast, brightness, lower, upper)) {
        m_contrast = c;
        m_brightness = b;
        m_lowerLimit = lo;
        m_upperLimit = hi;
        return false;
    }
    return true;
}

CKSMSurface *CKSMAlgorithm::GetFirstActiveSurface() {
    return m_surfaces.GetFirstActiveSurface(false);
}

const CKSMSurface *CKSMAlgorithm::GetFirstActiveSurface() const {
    return m_surfaces.GetFirstActiveSurface(false);
}

// Finds the wrapper by comparing record pointers. If nothing is marked as current, or the marked
// surface has no wrapper, the first active surface is returned and also written to the record, so
// this getter can change the algorithm. The result is null when no surface is active.
CKSMSurface *CKSMAlgorithm::GetCurrentSurface() {
    if (m_record != nullptr && m_record->current_surface != nullptr)
        for (CKSMSurface *s : m_surfaces)
            if (s != nullptr && s->GetPtr() == m_record->current_surface)
                return s;
    CKSMSurface *first = GetFirstActiveSurface();
    if (first != nullptr && m_record != nullptr)
        m_record->current_surface = first->GetPtr();
    return first;
}

// Without an active surface the result is the mode with the value 0, which a caller cannot tell
// from a surface that really has that mode.
CKSMSurface::E_ColorMode CKSMAlgorithm::FirstSurfaceDisplayMode() {
    CKSMSurface *s = GetFirstActiveSurface();
    return s != nullptr ? s->DisplayColorMode() : static_cast<CKSMSurface::E_ColorMode>(0);
}

void CKSMAlgorithm::SetFirstSurfaceDisplayMode(const CKSMSurface::E_ColorMode &mode) {
    if (CKSMSurface *s = GetFirstActiveSurface())
        s->SetDisplayColorMode(mode);
}

CKSMLayer *CKSMAlgorithm::GetFirstActiveLayer(CKSMLayer::Type type) {
    CKSMSurface *s = GetFirstActiveSurface();
    return s != nullptr ? s->GetFirstActiveLayer(type) : nullptr;
}

CKSMLayer *CKSMAlgorithm::GetFirstActiveRasterLayer() {
    CKSMSurface *s = GetFirstActiveSurface();
    return s != nullptr ? s->GetFirstActiveRasterLayer() : nullptr;
}

bool CKSMAlgorithm::IsBGR() const {
    const CKSMSurface *s = GetFirstActiveSurface();
    return s != nullptr && s->IsBGR();
}

bool CKSMAlgorithm::IsPseudo() const {
    return m_surfaces.IsPseudo();
}

bool CKSMAlgorithm::IsRealTimeSunShade() const {
    return m_surfaces.IsRealTimeSunShade();
}

bool CKSMAlgorithm::HasLayersOfGivenType(CKSMLayer::Type type, bool firstActiveOnly) const {
    return m_surfaces.HasLayersOfGivenType(type, firstActiveOnly);
}

void CKSMAlgorithm::TurnOffLayersOfGivenType(bool off, CKSMLayer::Type type, bool firstActiveOnly) {
    m_surfaces.TurnOffLayersOfGivenType(off, type, firstActiveOnly);
}

bool CKSMAlgorithm::HasRasterLayers(bool onlyOn, bool firstActiveOnly) const {
    return m_surfaces.HasRasterLayers(onlyOn, firstActiveOnly);
}

void CKSMAlgorithm::TurnOffAllRasterLayers(bool off, bool firstActiveOnly) {
    m_surfaces.TurnOffAllRasterLayers(off, firstActiveOnly);
}

// Of the layer types only DynamicLink is switched here; layers of other types keep their state.
void CKSMAlgorithm::TurnOffAllVectorLayers(bool off, bool firstActiveOnly) {
    m_surfaces.TurnOffLayersOfGivenType(off, CKSMLayer::DynamicLink, firstActiveOnly);
}

bool CKSMAlgorithm::AnyLayerGotNullcells() const {
    return m_surfaces.AnyLayerGotNullcells(false);
}

// Replaces the real-time shade and dataset modes with one that follows from the layer types. Other
// modes are left alone. If several active layers name a mode the last one wins: red followed by
// hue ends in ColorMode_HSI.
void CKSMAlgorithm::_Change_Display_FromRTShade_To_PseudoMode_BeforeCompression() {
    if (m_record == nullptr || m_record->surfaces == nullptr)
        return;
    // This is a reference into the first surface, so each assignment below changes the record at
    // once, and the tests that follow see the new mode.
    int32_t &mode = m_record->surfaces->ColorMode;
    if (mode != ColorMode_RTSHADE && mode != ColorMode_DATASET)
        return;
    for (Surface *s = m_record->surfaces; s != nullptr; s = s->next) {
        for (Stream *layer = s->streams; layer != nullptr; layer = layer->next) {
            if (layer->TurnedOff == 0) {
                // Copies the sun position and the shading flag to the other layers of the same
                // type in this surface. The mode has left ColorMode_RTSHADE once the first layer
                // is done, so this can happen for that layer only.
                if (layer->DoStaticShade && mode == ColorMode_RTSHADE)
                    for (Stream *other = s->streams; other != nullptr; other = other->next)
                        if (other != layer && other->Type == layer->Type) {
                            other->DoStaticShade = layer->DoStaticShade;
                            other->SunAzimuth = layer->SunAzimuth;
                            other->SunAngle = layer->SunAngle;
                        }
                switch (layer->Type) {
                case Stream_Red:
                case Stream_Green:
                case Stream_Blue:
                    mode = ColorMode_RGB;
                    break;
                case Stream_Hue:
                case Stream_Saturation:
                    mode = ColorMode_HSI;
                    break;
                case Stream_Pseudo:
                    // The shading that the display mode supplied is kept as a property of the
                    // layer. The test has to come before the mode is overwritten.
                    if (mode == ColorMode_RTSHADE)
                        layer->DoStaticShade = 1;
                    mode = ColorMode_PSEUDO;
                    break;
                default:
                    break;
                }
            }
            // Reached with the old mode when the layer is turned off or its type names no mode.
            // ColorMode_PSEUDO is then the default, and a later active layer can still change it.
            if (mode == ColorMode_RTSHADE || mode == ColorMode_DATASET)
                mode = ColorMode_PSEUDO;
        }
    }
}
