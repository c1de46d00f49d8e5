/*
 * Wraps C surface records in objects that either own a record or only view it, and answers
 * questions about a whole set of surfaces. When a surface gets another record, its list of layer
 * wrappers is rebuilt to match, and questions about layers are passed on to that list. The surface
 * list asks its surfaces in turn, or just the first active one, and combines the answers. A
 * separate routine sets up a surface from a dataset header and splits its first layer into three
 * when there are enough bands.
 */
#include "kestrum_ng/ksm_surface.h"

#include "kestrum_ng/ksm_algorithm.h"
#include "kestrum_ng/ksm_dataset_header.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

namespace {

// Frees the old value before copying the new one, so text must not point into member. Null is
// stored as an empty string.
void replace_text(char *&member, const char *text) {
    safe_free(member);
    member = strsave(text != nullptr ? text : "");
}

constexpr double kMaxDouble = 1.7976931348623157e308;

} // namespace

// ---- CKSMSurface ----

CKSMSurface::CKSMSurface() {
    ea_surface(&m_record);
    if (m_record != nullptr) {
        m_record->previous = nullptr;
        m_record->next = nullptr;
    }
    // This object asked for the record itself, so Destroy has to free it.
    m_ownTheMem = true;
    m_layers.Rebuild(this, false); // new layers join this record's chain
}

CKSMSurface::CKSMSurface(Surface *record) {
    // Create begins with Destroy, which reads m_record, so the pointer must be null before that
    // call.
    m_record = nullptr;
    Create(record);
}

CKSMSurface::CKSMSurface(const CKSMSurface &other) {
    m_record = nullptr;
    *this = other;
}

// Gives this object its own record made by cp_surface, so the two can be freed separately. If both
// wrap the same record nothing is done, since Destroy could free the very record that is to be
// copied. A source without a record leaves this object empty too.
CKSMSurface &CKSMSurface::operator=(const CKSMSurface &other) {
    if (this == &other || m_record == other.m_record)
        return *this;
    Destroy();
    Surface *copy = nullptr;
    if (other.m_record != nullptr && cp_surface(&copy, other.m_record) == 0 && copy != nullptr) {
        // The copy is not part of the source's chain, so it must not keep links to the neighbours
        // there.
        copy->previous = nullptr;
        copy->next = nullptr;
    }
    m_record = copy;
    m_ownTheMem = true;
    m_layers.Rebuild(this, false);
    return *this;
}

CKSMSurface::~CKSMSurface() {
    Destroy();
}

void CKSMSurface::Destroy() {
    m_layers.Rebuild(nullptr, false); // the layer wrappers only view records of this surface
    if (m_ownTheMem && m_record != nullptr)
        ef_surface(m_record);
    // Makes a repeated call free nothing, which matters because Create, assignment and the
    // destructor all come through Destroy.
    m_record = nullptr;
}

// Takes a view of a record that someone else frees: m_ownTheMem is false, so Destroy merely
// forgets it. A record owned before is freed first, so that same record must not be passed in.
CKSMError CKSMSurface::Create(Surface *record) {
    Destroy();
    m_record = record;
    m_ownTheMem = false;
    m_layers.Rebuild(this, false);
    return CKSMError(0);
}

// Without a record *first is left untouched, so the caller should set it beforehand.
void CKSMSurface::GetFirstListObjPtr(Stream **first) {
    if (m_record != nullptr)
        *first = m_record->streams;
}

void CKSMSurface::Free(CKSMLayer &layer) {
    if (m_record != nullptr)
        kestrum_ng::unlink_and_free(m_record->streams, layer);
}

// Sets only the head pointer; the links between the layer records must be put right elsewhere.
void CKSMSurface::UpdateFirstPtr(CKSMLayer &layer) {
    if (m_record != nullptr && layer.GetPtr() != nullptr)
        m_record->streams = layer.GetPtr();
}

int CKSMSurface::GetLayerCount() const {
    return m_record != nullptr ? nr_streams_in_surface(m_record) : 0;
}

bool CKSMSurface::IsOff() const {
    return m_record != nullptr && m_record->TurnedOff == 1;
}
void CKSMSurface::SetOn(bool on) {
    if (m_record != nullptr)
        m_record->TurnedOff = on ? 0 : 1;
}
CKSMString CKSMSurface::Name() const {
    return CKSMString(m_record->Name != nullptr ? m_record->Name : "");
}
void CKSMSurface::SetName(const CKSMString &name) {
    replace_text(m_record->Name, name.GetStdString().c_str());
}
CKSMString CKSMSurface::LutName() const {
    if (m_record == nullptr || m_record->LookupTable == nullptr)
        return CKSMString("");
    return CKSMString(m_record->LookupTable);
}
void CKSMSurface::SetLutName(const CKSMString &name) {
    if (m_record != nullptr)
        replace_text(m_record->LookupTable, name.GetStdString().c_str());
}
double CKSMSurface::Zscale() const {
    return m_record != nullptr ? m_record->ZScale : 1.0;
}
void CKSMSurface::SetZscale(double scale) {
    if (m_record != nullptr)
        m_record->ZScale = scale;
}
double CKSMSurface::Zoffset() const {
    return m_record != nullptr ? m_record->ZOffset : 0.0;
}
void CKSMSurface::SetZoffset(double offset) {
    if (m_record != nullptr)
        m_record->ZOffset = offset;
}
double CKSMSurface::Transparency() const {
    return m_record != nullptr ? m_record->Transparency : 0.0;
}
void CKSMSurface::SetTransparency(double transparency) {
    if (m_record != nullptr)
        m_record->Transparency = transparency;
}
// With no record the mode with value 0 is returned, which cannot be told apart from a record that
// holds 0.
CKSMSurface::E_ColorMode CKSMSurface::DisplayColorMode() const {
    return m_record != nullptr ? static_cast<E_ColorMode>(m_record->ColorMode)
                               : static_cast<E_ColorMode>(0);
}
void CKSMSurface::SetDisplayColorMode(const E_ColorMode &mode) {
    if (m_record != nullptr)
        m_record->ColorMode = mode;
}
bool CKSMSurface::IsPseudo() const {
    return m_record != nullptr && m_record->ColorMode == PSEUDO;
}
bool CKSMSurface::IsRealTimeSunShade() const {
    return m_record != nullptr && m_record->ColorMode == RTSHADE;
}

// From here to TurnOffAllRasterLayers the surface adds nothing of its own: m_layers does the work
// and its results are returned unchanged.
CKSMLayer *CKSMSurface::GetFirstActiveLayer(CKSMLayer::Type type) {
    return m_layers.GetFirstActiveLayer(type);
}
CKSMLayer *CKSMSurface::GetFirstActiveRasterLayer() {
    return m_layers.GetFirstActiveRasterLayer();
}
int CKSMSurface::GetDatasetFileNames(std::vector<CKSMString> &names) const {
    return m_layers.GetDatasetFileNames(names);
}
int CKSMSurface::GetNumOfDatasetFiles() const {
    return m_layers.GetNumOfDatasetFiles();
}
const CKSMLayer *CKSMSurface::FindContainsDataset(const CKSMString &name) const {
    return m_layers.FindContainsDataset(name);
}
CKSMError CKSMSurface::RemoveDataset(const CKSMString &name, CKSMAlgorithm *algorithm) {
    return m_layers.RemoveDataset(name, algorithm);
}
CKSMError CKSMSurface::MoveDataset(const CKSMString &name, const CKSMString &after,
                                   CKSMAlgorithm *algorithm) {
    return m_layers.MoveDataset(name, after, algorithm);
}
void CKSMSurface::DeleteOutputTransforms() {
    m_layers.DeleteOutputTransforms();
}
bool CKSMSurface::UpdateContrastBrightness(double contrast, double brightness, int min, int max,
                                           const CKSMTransform &key) {
    return m_layers.UpdateContrastBrightness(contrast, brightness, min, max, key);
}
bool CKSMSurface::GetLastTransformOutputLimits(double &min, double &max) const {
    return m_layers.GetLastTransformOutputLimits(min, max);
}
bool CKSMSurface::GetFirstTransformInputLimits(double &min, double &max) const {
    return m_layers.GetFirstTransformInputLimits(min, max);
}
bool CKSMSurface::RemoveTransforms() {
    return m_layers.RemoveTransforms();
}
bool CKSMSurface::GetNumBitsAndSignageBasedOnCellsize(int &bits, bool &isSigned) const {
    return m_layers.GetNumBitsAndSignageBasedOnCellsize(bits, isSigned);
}
bool CKSMSurface::IsBGR() const {
    return m_layers.IsBGR();
}
bool CKSMSurface::AnyLayerGotNullcells() const {
    return m_layers.AnyLayerGotNullcells();
}
bool CKSMSurface::HasLayersOfGivenType(CKSMLayer::Type type, bool onlyOn) const {
    return m_layers.HasLayersOfGivenType(type, onlyOn);
}
void CKSMSurface::TurnOffLayersOfGivenType(bool off, CKSMLayer::Type type) {
    m_layers.TurnOffLayersOfGivenType(off, type);
}
void CKSMSurface::TurnOffAllVectorLayers(bool off) {
    m_layers.TurnOffAllVectorLayers(off);
}
bool CKSMSurface::HasRasterLayers(bool onlyOn) const {
    return m_layers.HasRasterLayers(onlyOn);
}
void CKSMSurface::TurnOffAllRasterLayers(bool off) {
    m_layers.TurnOffAllRasterLayers(off);
}

// Points the first layer at the header, gives it the header's coordinate space and, for raster
// data, the two corners; with three or more bands it then becomes a red, a green and a blue layer.
// A null surface, or one without layers, counts as nothing to do and returns code 0. The header is
// shared by pointer, not copied. An error found on the way does not undo earlier steps, such as
// setting the greyscale table.
CKSMError CKSMSurface::CreateSurfaceFromDatasetHeader_BasedOnTheDefaultAlg(Surface *surface,
                                                                           DSCoord &topLeft,
                                                                           DSCoord &bottomRight,
                                                                           DatasetHeader *header) {
    if (surface == nullptr)
        return CKSMError(0);
    replace_text(surface->LookupTable, "greyscale");
    Stream *first = surface->streams;
    if (first == nullptr)
        return CKSMError(0);
    first->TurnedOff = 0;
    if (header == nullptr)
        return CKSMError(kss_error::null_dataset_header());
    // Both corners are passed by address for this call to fill, and the caller sees them too
    // because they are references.
    int result = CKSMDatasetHeader::setup_extents_from_raster_dsh(header, &topLeft, &bottomRight);
    if (result != 0)
        return CKSMError(result);
    first->dshdr = header;
    cp_coordspace_noalloc(&first->coordspace, &header->coordspace);
    // Changes only the layer's coordinate space; the header keeps its CoordSys_LL type.
    if (first->coordspace.coordinate_type == CoordSys_LL)
        first->coordspace.coordinate_type = CoordSys_EN;
    if (header->DataType == DataType_Raster) {
        cp_dscoord(&first->TopLeftCorner, &topLeft);
        cp_dscoord(&first->BottomRightCorner, &bottomRight);
    }
    // One or two bands stay a single layer with the greyscale table; three or more give an RGB
    // surface.
    if (header->rasterinfo.NrOfBands > 2) {
        surface->ColorMode = ColorMode_RGB;
        int r = 0, g = 0, b = 0;
        CKSMDatasetHeader::select_RGB_bands_from_dataset(header, &r, &g, &b);
        first->dshdr = nullptr; // the copies refer to the header; they do not copy it
        Stream *green = nullptr, *blue = nullptr;
        cp_stream(&green, first);
        cp_stream(&blue, first);
        // Restored before the null checks, so the first layer still has its header if copying
        // failed.
        first->dshdr = header;
        // If just one copy succeeded it is freed here, since it is not linked into the chain yet
        // and nothing else would free it.
        if (green == nullptr || blue == nullptr) {
            if (green != nullptr)
                ef_stream(green);
            if (blue != nullptr)
                ef_stream(blue);
            return CKSMError(kss_error::null_stream());
        }
        // A chain of first, X turns into first, green, blue, X, linked in both directions. The
        // successor has to be read before first->next is overwritten.
        Stream *successor = first->next; // former successors follow the three layers
        green->previous = first;
        green->next = blue;
        blue->previous = green;
        blue->next = successor;
        if (successor != nullptr)
            successor->previous = blue;
        first->next = green;
        green->dshdr = header;
        blue->dshdr = header;
        CKSMDatasetHeader::setup_RGB_stream(first, header, Stream_Red, r, "Red Layer");
        CKSMDatasetHeader::setup_RGB_stream(green, header, Stream_Green, g, "Green Layer");
        CKSMDatasetHeader::setup_RGB_stream(blue, header, Stream_Blue, b, "Blue Layer");
    }
    return CKSMError(0);
}

// ---- CKSMSurfaceList ----

CKSMSurfaceList::CKSMSurfaceList(CKSMAlgorithm *owner) : CKSMPtrList(owner) {}

// A null algorithm leaves the list as it was, but one without a record is noticed only after
// clear, so the old entries are gone by then.
CKSMError CKSMSurfaceList::Create(CKSMAlgorithm *algorithm, bool freeRecords) {
    if (algorithm == nullptr)
        return CKSMError(kss_error::no_algorithm());
    clear(freeRecords);
    if (algorithm->Ptr() == nullptr)
        return CKSMError(kss_error::cannot_load_algorithm());
    build(algorithm);
    return CKSMError(0);
}

namespace {
// A surface without a record counts as inactive, so callers may use GetPtr() on a search result
// without a further check.
bool is_active(const CKSMSurface *s) {
    return s != nullptr && s->GetPtr() != nullptr && s->GetPtr()->TurnedOff != 1;
}
} // namespace

// Returns the first surface in list order that is on, or null. With withRasterLayers set, a
// surface must also report raster layers when asked with onlyOn.
CKSMSurface *CKSMSurfaceList::GetFirstActiveSurface(bool withRasterLayers) {
    for (CKSMSurface *s : m_items)
        if (is_active(s) && (!withRasterLayers || s->HasRasterLayers(true)))
            return s;
    return nullptr;
}

const CKSMSurface *CKSMSurfaceList::GetFirstActiveSurface(bool withRasterLayers) const {
    return const_cast<CKSMSurfaceList *>(this)->GetFirstActiveSurface(withRasterLayers);
}

// Common walk behind many of the methods below. In first-active mode fn runs at most once, and not
// at all if no surface is on, so counts stay 0 and flags stay false. Otherwise it also runs for
// surfaces that are turned off; only null entries are skipped.
template <class Fn> void CKSMSurfaceList::each(bool firstActiveOnly, Fn fn) {
    if (firstActiveOnly) {
        if (CKSMSurface *s = GetFirstActiveSurface(false))
            fn(*s);
        return;
    }
    for (CKSMSurface *s : m_items)
        if (s != nullptr)
            fn(*s);
}

// Casts const away to reuse the walk above, so fn must not change the surface; the callers here
// take it by const reference.
template <class Fn> void CKSMSurfaceList::each(bool firstActiveOnly, Fn fn) const {
    const_cast<CKSMSurfaceList *>(this)->each(firstActiveOnly, [&](CKSMSurface &s) { fn(s); });
}

// Stops at the first match, so a dataset used in several surfaces gives a layer of the earliest
// one.
const CKSMLayer *CKSMSurfaceList::ContainsDataset(const CKSMString &name) const {
    for (const CKSMSurface *s : m_items)
        if (s != nullptr)
            if (const CKSMLayer *layer = s->FindContainsDataset(name))
                return layer;
    return nullptr;
}

// Returns the length of names after the walk, not the number added, and does not clear the vector
// itself.
int CKSMSurfaceList::GetDatasetFileNames(std::vector<CKSMString> &names,
                                         bool firstActiveOnly) const {
    each(firstActiveOnly, [&](const CKSMSurface &s) { s.GetDatasetFileNames(names); });
    return static_cast<int>(names.size());
}

int CKSMSurfaceList::GetNumOfDatasetFiles(bool firstActiveOnly) const {
    int count = 0;
    each(firstActiveOnly, [&](const CKSMSurface &s) { count += s.GetNumOfDatasetFiles(); });
    return count;
}

// Goes on after a success, because the dataset may be in several surfaces. One success is enough
// for code 0; the error with the name is returned only if none succeeded.
CKSMError CKSMSurfaceList::RemoveDataset(const CKSMString &name) {
    bool any = false;
    for (CKSMSurface *s : m_items)
        if (s != nullptr && s->RemoveDataset(name, m_owner).Success())
            any = true;
    return any ? CKSMError(0) : CKSMError(kss_error::message(name.GetCStr()));
}

CKSMError CKSMSurfaceList::MoveDataset(const CKSMString &name, const CKSMString &after) {
    bool any = false;
    for (CKSMSurface *s : m_items)
        if (s != nullptr && s->MoveDataset(name, after, m_owner).Success())
            any = true;
    return any ? CKSMError(0) : CKSMError(kss_error::message(name.GetCStr()));
}

void CKSMSurfaceList::DeleteOutputTransforms() {
    each(false, [](CKSMSurface &s) { s.DeleteOutputTransforms(); });
}

bool CKSMSurfaceList::UpdateContrastBrightness(double contrast, double brightness, int min, int max,
                                               const CKSMTransform &key) {
    each(false,
         [&](CKSMSurface &s) { s.UpdateContrastBrightness(contrast, brightness, min, max, key); });
    return true;
}

bool CKSMSurfaceList::GetLastTransformOutputLimits(double &min, double &max,
                                                   bool firstActiveOnly) const {
    if (firstActiveOnly) {
        const CKSMSurface *s = GetFirstActiveSurface(false);
        return s != nullptr && s->GetLastTransformOutputLimits(min, max);
    }
    bool answer = false;
    for (const CKSMSurface *s : m_items) {
        if (s == nullptr)
            continue;
        answer = s->GetLastTransformOutputLimits(min, max);
        if (answer) {
            // Written as a negation so that NaN is caught too: both NaN and positive infinity
            // become the largest finite double. A plain min > kMaxDouble would let NaN through.
            if (!(min <= kMaxDouble))
                min = kMaxDouble;
            if (max < -kMaxDouble)
                max = -kMaxDouble;
        }
    }
    return answer;
}

bool CKSMSurfaceList::GetFirstTransformInputLimits(double &min, double &max,
                                                   bool firstActiveOnly) const {
    if (firstActiveOnly) {
        const CKSMSurface *s = GetFirstActiveSurface(false);
        return s != nullptr && s->GetFirstTransformInputLimits(min, max);
    }
    bool answer = false;
    for (const CKSMSurface *s : m_items) {
        if (s == nullptr)
            continue;
        answer = s->GetFirstTransformInputLimits(min, max);
        if (answer) {
            if (!(min <= kMaxDouble))
                min = kMaxDouble;
            if (max < -kMaxDouble)
                max = -kMaxDouble;
        }
    }
    return answer;
}

// Stops at the first surface that fails: those before it have already been processed, and those
// after it are not tried.
bool CKSMSurfaceList::RemoveTransforms() {
    for (CKSMSurface *s : m_items)
        if (s != nullptr && !s->RemoveTransforms())
            return false;
    return true;
}

bool CKSMSurfaceList::GetNumBitsAndSignageBasedOnCellsize(int &bits, bool &isSigned) const {
    const CKSMSurface *s = GetFirstActiveSurface(false);
    return s != nullptr && s->GetNumBitsAndSignageBasedOnCellsize(bits, isSigned);
}

// Once any is true, the || keeps later surfaces from being asked. The layer query gets true for
// onlyOn, whereas HasRasterLayers lets its caller choose.
bool CKSMSurfaceList::HasLayersOfGivenType(CKSMLayer::Type type, bool firstActiveOnly) const {
    bool any = false;
    each(firstActiveOnly,
         [&](const CKSMSurface &s) { any = any || s.HasLayersOfGivenType(type, true); });
    return any;
}

void CKSMSurfaceList::TurnOffLayersOfGivenType(bool off, CKSMLayer::Type type,
                                               bool firstActiveOnly) {
    each(firstActiveOnly, [&](CKSMSurface &s) { s.TurnOffLayersOfGivenType(off, type); });
}

// Vector layers are taken to be those of type DynamicLink.
void CKSMSurfaceList::TurnOffAllVectorLayers(bool off, bool firstActiveOnly) {
    TurnOffLayersOfGivenType(off, CKSMLayer::DynamicLink, firstActiveOnly);
}

bool CKSMSurfaceList::HasRasterLayers(bool onlyOn, bool firstActiveOnly) const {
    bool any = false;
    each(firstActiveOnly, [&](const CKSMSurface &s) { any = any || s.HasRasterLayers(onlyOn); });
    return any;
}

void CKSMSurfaceList::TurnOffAllRasterLayers(bool off, bool firstActiveOnly) {
    each(firstActiveOnly, [&](CKSMSurface &s) { s.TurnOffAllRasterLayers(off); });
}

bool CKSMSurfaceList::AnyLayerGotNullcells(bool firstActiveOnly) const {
    bool any = false;
    each(firstActiveOnly, [&](const CKSMSurface &s) { any = any || s.AnyLayerGotNullcells(); });
    return any;
}

bool CKSMSurfaceList::IsBGR() const {
    const CKSMSurface *s = GetFirstActiveSurface(false);
    return s != nullptr && s->IsBGR();
}

// Judges only the first surface that is on and has raster layers, and ignores those after it. Its
// Transparency must be practically zero: 0.0 passes, 0.01 does not. GetPtr() needs no null check
// because is_active has made one.
bool CKSMSurfaceList::IsPseudo() const {
    const CKSMSurface *s = GetFirstActiveSurface(true);
    return s != nullptr && s->GetPtr()->ColorMode == ColorMode_PSEUDO &&
           s->GetPtr()->Transparency <= 2.220446049250313e-16;
}

bool CKSMSurfaceList::IsRealTimeSunShade() const {
    const CKSMSurface *s = GetFirstActiveSurface(true);
    return s != nullptr && s->GetPtr()->ColorMode == ColorMode_RTSHADE &&
           s->GetPtr()->Transparency <= 2.220446049250313e-16;
}
