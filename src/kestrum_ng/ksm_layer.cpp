#include "kestrum_ng/ksm_layer.h"
#include "ksm_record_text.h"

#include "kestrum_ng/ksm_algorithm.h"
#include "kestrum_ng/ksm_surface.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/engine/transforms.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/strings.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

void replace_text(char *&member, const char *text) {
    safe_free(member);
    member = strsave(text != nullptr ? text : "");
}

bool same_text(const char *a, const char *b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

} // namespace

// ---- CKSMFormula ----

CKSMFormula::CKSMFormula() = default;

CKSMFormula::CKSMFormula(const CKSMFormula &other) {
    cp_formula_noalloc(&m_formula, &other.m_formula);
}

CKSMFormula &CKSMFormula::operator=(const CKSMFormula &other) {
    if (this != &other)
        *this = other.m_formula;
    return *this;
}

CKSMFormula &CKSMFormula::operator=(const Formula &formula) {
    if (&formula == &m_formula)
        return *this;
    ef_formula_contents(&m_formula);
    m_formula = Formula{};
    cp_formula_noalloc(&m_formula, &formula);
    return *this;
}

CKSMFormula::~CKSMFormula() {
    ef_formula_contents(&m_formula);
}

bool CKSMFormula::MakeInregionFormula(Formula *target, const char *regionName) {
    if (target == nullptr)
        return false;
    auto *arg = static_cast<RegionArg *>(std::calloc(1, sizeof(RegionArg)));
    if (arg == nullptr)
        return false;
    replace_text(target->Name, "inregion");
    replace_text(target->Description, "TRUE if in region");
    replace_text(target->text, "IF (INREGION(r1)) THEN Input1 ELSE NULL");
    replace_text(target->Comments, "manually created inregion formula from CKSMFormula class.");
    if (target->region_args != nullptr) {
        for (int i = 0; i < target->nr_region_args; ++i)
            safe_free(target->region_args[i].RegionName);
        safe_free(target->region_args);
    }
    arg->RegionNumber = 1;
    arg->RegionName = strsave(regionName != nullptr ? regionName : "");
    target->region_args = arg;
    target->nr_region_args = 1;
    return true;
}

// ---- CKSMLayer: life and record access ----

CKSMLayer::CKSMLayer() {
    ea_stream(&m_record);
    if (m_record != nullptr) {
        m_record->previous = nullptr;
        m_record->next = nullptr;
    }
    m_ownTheMem = true;
    rebuild_lists(); // the lists relink this record's chains from the start
}

CKSMLayer::CKSMLayer(Stream *record) {
    m_record = nullptr;
    Create(record);
}

CKSMLayer::CKSMLayer(Type type) {
    m_ownTheMem = true;
    (void)Create(type);
}

CKSMLayer::CKSMLayer(const CKSMLayer &other) {
    *this = other;
}

CKSMLayer &CKSMLayer::operator=(const CKSMLayer &other) {
    if (this == &other || m_record == other.m_record)
        return *this;
    Destroy();
    Stream *copy = nullptr;
    if (other.m_record != nullptr && cp_stream(&copy, other.m_record) == 0 && copy != nullptr) {
        copy->previous = nullptr;
        copy->next = nullptr;
    }
    m_record = copy;
    m_ownTheMem = true;
    rebuild_lists();
    return *this;
}

CKSMLayer::~CKSMLayer() {
    Destroy();
}

void CKSMLayer::Copy(Transform **target, Transform *source) {
    cp_transform(target, source);
}

void CKSMLayer::rebuild_lists() {
    m_transforms.Rebuild(this, false);
    m_kernels.Rebuild(this, false);
}

void CKSMLayer::Destroy() {
    // The wrappers of the lists only view records of this layer (or of the layer's owner).
    m_transforms.Rebuild(nullptr, false);
    m_kernels.Rebuild(nullptr, false);
    if (m_ownTheMem && m_record != nullptr)
        ef_stream(m_record);
    m_record = nullptr;
}

CKSMError CKSMLayer::Create(Stream *record) {
    Destroy();
    m_record = record;
    m_ownTheMem = false;
    rebuild_lists();
    return CKSMError(0);
}

CKSMError CKSMLayer::Create(Type type) {
    Stream *record = nullptr;
    int result = df_stream(&record, type);
    if (result != 0 || record == nullptr) {
        if (record != nullptr)
            ef_stream(record);
        return CKSMError(result != 0 ? result : kss_error::invalid_stream_type());
    }
    record->previous = nullptr;
    record->next = nullptr;
    Create(record);
    m_ownTheMem = true;
    return CKSMError(0);
}

void CKSMLayer::GetFirstListObjPtr(Transform **first) {
    if (m_record != nullptr)
        *first = m_record->transforms;
}

void CKSMLayer::GetFirstListObjPtr(Kernel **first) {
    if (m_record != nullptr)
        *first = m_record->kernels;
}

void CKSMLayer::UpdateFirstPtr(CKSMTransform &element) {
    if (m_record != nullptr && element.GetPtr() != nullptr)
        m_record->transforms = element.GetPtr();
}

void CKSMLayer::UpdateFirstPtr(CKSMKernel &element) {
    if (m_record != nullptr && element.GetPtr() != nullptr)
        m_record->kernels = element.GetPtr();
}

void CKSMLayer::Free(CKSMTransform &element) {
    if (m_record != nullptr)
        kestrum_ng::unlink_and_free(m_record->transforms, element);
}

void CKSMLayer::Free(CKSMKernel &element) {
    if (m_record != nullptr)
        kestrum_ng::unlink_and_free(m_record->kernels, element);
}

// ---- CKSMLayer: record members ----

bool CKSMLayer::IsOn() const {
    return m_record == nullptr || m_record->TurnedOff == 0;
}
bool CKSMLayer::IsOff() const {
    return m_record != nullptr && m_record->TurnedOff != 0;
}
void CKSMLayer::TurnOff(bool off) {
    if (m_record != nullptr)
        m_record->TurnedOff = off ? 1 : 0;
}
CKSMLayer::Type CKSMLayer::GetLayerType() const {
    return m_record != nullptr ? static_cast<Type>(m_record->Type) : static_cast<Type>(0);
}
bool CKSMLayer::IsRed() const {
    return m_record != nullptr && m_record->Type == Red;
}
bool CKSMLayer::IsGreen() const {
    return m_record != nullptr && m_record->Type == Green;
}
bool CKSMLayer::IsBlue() const {
    return m_record != nullptr && m_record->Type == Blue;
}
bool CKSMLayer::IsHue() const {
    return m_record != nullptr && m_record->Type == Hue;
}
bool CKSMLayer::IsSaturation() const {
    return m_record != nullptr && m_record->Type == Saturation;
}
bool CKSMLayer::IsIntensity() const {
    return m_record != nullptr && m_record->Type == Intensity;
}
bool CKSMLayer::IsPseudo() const {
    return m_record != nullptr && m_record->Type == Pseudo;
}
bool CKSMLayer::IsHeight() const {
    return m_record != nullptr && m_record->Type == Height;
}
bool CKSMLayer::IsClassDisplay() const {
    return m_record != nullptr && m_record->Type == ClassificationDisplay;
}
bool CKSMLayer::IsClassification() const {
    return m_record != nullptr && m_record->Type == Classification;
}
bool CKSMLayer::IsLink() const {
    return m_record != nullptr && m_record->Type == DynamicLink;
}
bool CKSMLayer::IsDatasetBand() const {
    return m_record != nullptr && m_record->Type == DatasetBand;
}
bool CKSMLayer::IsRaster() const {
    return m_record != nullptr && m_record->dshdr != nullptr && m_record->Type != DynamicLink &&
           m_record->dshdr->DataType == DataType_Raster;
}

CKSMString CKSMLayer::Description() const {
    return kestrum_ng::record_text(m_record, &Stream::Description);
}
CKSMString CKSMLayer::Extension() const {
    return kestrum_ng::record_text(m_record, &Stream::FileExtent);
}
CKSMString CKSMLayer::FilterName() const {
    return kestrum_ng::record_text(m_record, &Stream::FilterProgramName);
}
CKSMString CKSMLayer::EditProgramName() const {
    return kestrum_ng::record_text(m_record, &Stream::EditProgram);
}
void CKSMLayer::SetDescription(const CKSMString &text) {
    if (m_record != nullptr)
        replace_text(m_record->Description, text.GetCStr());
}
void CKSMLayer::SetExtension(const CKSMString &text) {
    if (m_record != nullptr)
        replace_text(m_record->FileExtent, text.GetCStr());
}
void CKSMLayer::SetFilterName(const CKSMString &text) {
    if (m_record != nullptr)
        replace_text(m_record->FilterProgramName, text.GetCStr());
}
void CKSMLayer::SetEditProgramName(const CKSMString &text) {
    if (m_record != nullptr)
        replace_text(m_record->EditProgram, text.GetCStr());
}
void CKSMLayer::SetDatasetFileName(const CKSMString &text) {
    if (m_record != nullptr)
        replace_text(m_record->Dataset, text.GetCStr());
}

CKSMString CKSMLayer::DatasetFileName() const {
    if (m_record == nullptr)
        return CKSMString("");
    if (m_record->Dataset != nullptr && m_record->Dataset[0] != '\0')
        return CKSMString(m_record->Dataset);
    if (m_record->dshdr != nullptr && m_record->dshdr->DataFile != nullptr)
        return CKSMString(m_record->dshdr->DataFile);
    return CKSMString("");
}

bool CKSMLayer::HasDatasetFileName() const {
    if (m_record == nullptr)
        return false;
    if (m_record->Dataset != nullptr && m_record->Dataset[0] != '\0')
        return true;
    return m_record->dshdr != nullptr && m_record->dshdr->DataFile != nullptr &&
           m_record->dshdr->DataFile[0] != '\0';
}

CKSMLayer::LinkType CKSMLayer::GetLinkType() const {
    return static_cast<LinkType>(m_record->LinkType);
}
void CKSMLayer::SetLinkType(LinkType type) {
    m_record->LinkType = type;
}
int CKSMLayer::StaticShade() const {
    return m_record->DoStaticShade;
}
void CKSMLayer::SetStaticShade(int shade) {
    m_record->DoStaticShade = shade;
}
double CKSMLayer::SunAzimuth() const {
    return m_record->SunAzimuth;
}
double CKSMLayer::SunAngle() const {
    return m_record->SunAngle;
}
void CKSMLayer::SetSunAzimuth(double azimuth) {
    m_record->SunAzimuth = azimuth;
}
void CKSMLayer::SetSunAngle(double angle) {
    m_record->SunAngle = angle;
}
bool CKSMLayer::Editable() const {
    return m_record != nullptr && m_record->CanEdit != 0;
}
void CKSMLayer::SetEditable(bool editable) {
    if (m_record != nullptr)
        m_record->CanEdit = editable ? 1 : 0;
}

void CKSMLayer::SetupStreamExtents(const CKSMDSCoord &topLeft, const CKSMDSCoord &bottomRight) {
    if (m_record == nullptr)
        return;
    m_record->TopLeftCorner.x = topLeft.GetX();
    m_record->TopLeftCorner.y = topLeft.GetY();
    m_record->TopLeftCorner.z = topLeft.GetZ();
    m_record->BottomRightCorner.x = bottomRight.GetX();
    m_record->BottomRightCorner.y = bottomRight.GetY();
    m_record->BottomRightCorner.z = bottomRight.GetZ();
}

// ---- CKSMLayer: dataset ----

bool CKSMLayer::HasTheSameDatasetHeader(const CKSMLayer &other) const {
    return m_record != nullptr && other.m_record != nullptr &&
           m_record->dshdr == other.m_record->dshdr;
}

bool CKSMLayer::HasTheSameDataset(const CKSMLayer &other) const {
    return m_record != nullptr && other.m_record != nullptr &&
           same_text(m_record->Dataset, other.m_record->Dataset);
}

int CKSMLayer::CompareDatasetFileName(const CKSMString &name) const {
    return CompareDatasetFileName(name.GetCStr());
}

int CKSMLayer::CompareDatasetFileName(const char *name) const {
    if (m_record == nullptr || m_record->Dataset == nullptr || name == nullptr)
        return 1;
    if (KSS_strcasecmp(m_record->Dataset, name) == 0)
        return 0;
    if (m_record->dshdr != nullptr && m_record->dshdr->DataFile != nullptr &&
        KSS_strcasecmp(m_record->dshdr->DataFile, name) == 0)
        return 0;
    return 1;
}

CKSMError CKSMLayer::SetDatasetHeader(CKSMDatasetHeader &header, bool take) {
    if (m_record == nullptr)
        return CKSMError(kss_error::null_stream());
    if (header.m_header != nullptr && m_record->dshdr == header.m_header)
        return CKSMError(0);
    if (m_record->dshdr != nullptr) {
        ef_dshdr(m_record->dshdr);
        m_record->dshdr = nullptr;
    }
    if (header.m_header == nullptr)
        return CKSMError(kss_error::null_dataset_header());
    // A header whose algorithm another holder owns is copied: the layer frees what it holds.
    if (take && header.m_ownHeader && header.m_ownAlgorithm) {
        m_record->dshdr = header.m_header;
        header.m_ownHeader = false;
    } else {
        cp_dshdr(&m_record->dshdr, header.m_header);
    }
    cp_coordspace_noalloc(&m_record->coordspace, &m_record->dshdr->coordspace);
    Dscoord topLeft{}, bottomRight{};
    int result = setup_extents_from_dsh(m_record->dshdr, &topLeft, &bottomRight);
    if (result == 0)
        SetupStreamExtents(CKSMDSCoord(topLeft.x, topLeft.y, topLeft.z),
                           CKSMDSCoord(bottomRight.x, bottomRight.y, bottomRight.z));
    return CKSMError(result);
}

CKSMError CKSMLayer::GetDatasetHeader(CKSMDatasetHeader &out) const {
    if (m_record == nullptr)
        return CKSMError(kss_error::null_stream());
    if (m_record->dshdr == nullptr)
        return CKSMError(kss_error::no_dataset());
    out.SetKssDatasetHeader(m_record->dshdr, false, true);
    return CKSMError(0);
}

CKSMError CKSMLayer::SetAlgorithmToLayerAsVDS(const CKSMAlgorithm &algorithm) {
    CKSMDatasetHeader header;
    CKSMError error = const_cast<CKSMAlgorithm &>(algorithm).GetDataSetHeader(header, true, true);
    if (!error.Success())
        return error;
    SetDatasetFileName(CKSMString(""));
    return SetDatasetHeader(header, true);
}

bool CKSMLayer::GetNumBitsAndSignageBasedOnCellsize(int &bits, bool &isSigned) const {
    if (!IsRaster())
        return false;
    const auto type =
        static_cast<CKSMDatasetHeader::E_CellType>(m_record->dshdr->rasterinfo.CellType);
    isSigned = CKSMDatasetHeader::Signed(type);
    bits = std::max(bits, 8 * CKSMDatasetHeader::CellTypeSize(type));
    return true;
}

bool CKSMLayer::HasNullcells() const {
    return m_record != nullptr && m_record->dshdr != nullptr &&
           m_record->dshdr->rasterinfo.null_value_set != 0;
}

bool CKSMLayer::ResetBandId(CKSMBandId &band, int index) {
    if (m_record == nullptr)
        return false;
    SetDescription(band.GetDescription());
    if (m_record->formula.args == nullptr || m_record->formula.nr_args < 1)
        return false;
    CKSMFormulaArg arg(&m_record->formula.args[0], false, false);
    return arg.SetBandId(band, index);
}

bool CKSMDatasetHeader::ResetBandId(CKSMLayer *layer, int index) const {
    if (layer == nullptr || m_header == nullptr || index < 0 ||
        index >= m_header->rasterinfo.NrOfBands)
        return false;
    // A header that names none of its bands still has them: each reads as a blank identifier,
    // and the layer is bound to its band by number.
    BandId blank{};
    BandId *record =
        m_header->rasterinfo.bandids != nullptr ? &m_header->rasterinfo.bandids[index] : &blank;
    CKSMBandId band(record, false, false);
    return layer->ResetBandId(band, index + 1);
}

// ---- CKSMLayer: transforms ----

CKSMTransform *CKSMLayer::GetLastTransform() {
    return m_transforms.empty() ? nullptr : *std::prev(m_transforms.end());
}

bool CKSMLayer::AddTransform(TransformType type) {
    if (m_record == nullptr)
        return false;
    Transform *record = nullptr;
    if (df_transform(&record, type) != 0 || record == nullptr) {
        if (record != nullptr)
            ef_transform(record);
        return false;
    }
    record->prev = nullptr;
    record->next = nullptr;
    auto *t = new CKSMTransform;
    t->Create(record);
    t->OwnTheMem() = true;
    m_transforms.insert(m_transforms.end(), t); // linked at the chain's end, or made its first
    return true;
}

void CKSMLayer::RemoveAllTransforms() {
    while (!m_transforms.empty())
        m_transforms.erase(m_transforms.begin(), true);
}

void CKSMLayer::DeleteOutputTransforms() {
    RemoveAllTransforms();
}

bool CKSMLayer::RemoveTransforms() {
    RemoveAllTransforms();
    return m_transforms.empty();
}

bool CKSMLayer::UpdateContrastBrightness(double contrast, double brightness, int min, int max,
                                         const CKSMTransform &key) {
    return m_transforms.UpdateContrastBrightness(contrast, brightness, min, max, key);
}

double CKSMLayer::GetLastTransformOutputRangeY() const {
    return m_transforms.GetLastTransformOutputRangeY();
}
double CKSMLayer::GetLastTransformOutputMinY() const {
    return m_transforms.GetLastTransformOutputMinY();
}
double CKSMLayer::GetLastTransformOutputMaxY() const {
    return m_transforms.GetLastTransformOutputMaxY();
}
bool CKSMLayer::GetLastTransformOutputLimits(double &min, double &max) const {
    return m_transforms.GetLastTransformOutputLimits(min, max);
}
bool CKSMLayer::GetFirstTransformInputLimits(double &min, double &max) const {
    return m_transforms.GetFirstTransformInputLimits(min, max);
}

bool CKSMLayer::make_first_transform_linear() {
    if (m_record == nullptr || m_record->transforms == nullptr)
        return false;
    Transform *first = m_record->transforms;
    if (first->Type != Transform_Linear)
        df_transform_noalloc(first, Transform_Linear, 1, 1, 1);
    return true;
}

bool CKSMLayer::SetTransformClip(double percent) {
    if (!make_first_transform_linear())
        return false;
    const double p = percent >= 0.0 && percent <= 100.0 ? percent : 99.0;
    autoclip_trans(m_record->transforms, 100.0 - p);
    return true;
}

bool CKSMLayer::SetTransformToGaussianEqualize(double deviation) {
    if (!make_first_transform_linear())
        return false;
    const double d = deviation >= 0.0 && deviation <= 100.0 ? deviation : 3.0;
    gaussian_equalise(m_record->transforms, 128, 1, 0.5, 1.0 / (2.0 * d));
    return true;
}

bool CKSMLayer::SetTransformToHistogramEqualize() {
    if (!make_first_transform_linear())
        return false;
    histogram_equalise(m_record->transforms, 128, 1);
    return true;
}

CKSMError CKSMLayer::TransHistMatch() {
    if (m_record == nullptr)
        return CKSMError(kss_error::null_stream());
    return CKSMError(trans_hist_match(nullptr, m_record));
}

// ---- CKSMLayer: formula ----

void CKSMLayer::GetFormula(CKSMFormula &out) const {
    if (m_record != nullptr)
        out = m_record->formula;
}

CKSMError CKSMLayer::SetFormula(const CKSMFormula *formula) {
    if (formula == nullptr)
        return CKSMError(kss_error::null_formula());
    if (m_record == nullptr)
        return CKSMError(kss_error::null_stream());
    cp_formula_noalloc(&m_record->formula, &formula->Get());
    return CKSMError(0);
}

CKSMError CKSMLayer::SetLayerFormula(const CKSMString &text) {
    return SetLayerFormula(text.GetCStr());
}

CKSMError CKSMLayer::SetLayerFormula(const char *text) {
    if (m_record == nullptr)
        return CKSMError(kss_error::null_stream());
    if (text == nullptr)
        return CKSMError(kss_error::formula_syntax_error("Generic formula is NULL"));
    int result = new_generic_formula(m_record, text);
    if (result != 0)
        return CKSMError(result);
    Formula &formula = m_record->formula;
    if (formula.args != nullptr && formula.nr_args > 0 && m_record->dshdr != nullptr) {
        const char *label = nullptr;
        switch (m_record->Type) {
        case Red:
            label = "Red Layer";
            break;
        case Green:
            label = "Green Layer";
            break;
        case Blue:
            label = "Blue Layer";
            break;
        case Pseudo:
            label = "Pseudo Layer";
            break;
        default:
            break;
        }
        if (label != nullptr)
            replace_text(formula.args[0].bandid.Value, label);
        return CKSMError(KSS_merge_new_d_with_f(&formula, m_record->dshdr));
    }
    return CKSMError(0);
}

// ---- CKSMKernelList ----

CKSMKernelList::CKSMKernelList(CKSMLayer *owner) : CKSMPtrList(owner) {}

// ---- CKSMLayerList ----

CKSMLayerList::CKSMLayerList(CKSMSurface *owner) : CKSMPtrList(owner) {}

CKSMLayer *CKSMLayerList::GetFirstActiveLayer(CKSMLayer::Type type) {
    for (CKSMLayer *layer : m_items)
        if (layer != nullptr && !layer->IsEmpty() && layer->IsOn() && layer->GetLayerType() == type)
            return layer;
    return nullptr;
}

CKSMLayer *CKSMLayerList::GetFirstActiveRasterLayer() {
    for (CKSMLayer *layer : m_items)
        if (layer != nullptr && layer->IsRaster())
            return layer;
    return nullptr;
}

CKSMString CKSMLayerList::GetFileNameOfFirstActiveRasterLayer() const {
    for (const CKSMLayer *layer : m_items)
        if (layer != nullptr && layer->IsRaster() && layer->HasDatasetFileName())
            return layer->DatasetFileName();
    return CKSMString("");
}

CKSMLayerList::Iterator CKSMLayerList::ContainsDataset(const CKSMString &name) {
    for (Iterator it = m_items.begin(); it != m_items.end(); ++it)
        if (*it != nullptr && (*it)->CompareDatasetFileName(name) == 0)
            return it;
    return m_items.end();
}

const CKSMLayer *CKSMLayerList::FindContainsDataset(const CKSMString &name) const {
    for (const CKSMLayer *layer : m_items)
        if (layer != nullptr && layer->CompareDatasetFileName(name) == 0)
            return layer;
    return nullptr;
}

int CKSMLayerList::GetDatasetFileNames(std::vector<CKSMString> &names) const {
    for (const CKSMLayer *layer : m_items) {
        if (layer == nullptr || !layer->HasDatasetFileName() || !layer->IsRaster())
            continue;
        CKSMString name = layer->DatasetFileName();
        const bool known = std::any_of(names.begin(), names.end(), [&](const CKSMString &n) {
            return n.GetStdWString() == name.GetStdWString();
        });
        if (!known)
            names.push_back(name);
    }
    return static_cast<int>(names.size());
}

int CKSMLayerList::GetNumOfDatasetFiles() const {
    std::vector<CKSMString> names;
    return GetDatasetFileNames(names);
}

CKSMError CKSMLayerList::RemoveDataset(const CKSMString &name, CKSMAlgorithm *algorithm) {
    bool removed = false;
    for (Iterator it = m_items.begin(); it != m_items.end();) {
        if (*it != nullptr && (*it)->CompareDatasetFileName(name) == 0) {
            if (algorithm != nullptr)
                algorithm->PreprocessLayerRemoval(*it);
            it = erase(it, true);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed ? CKSMError(0) : CKSMError(kss_error::message(name.GetCStr()));
}

CKSMError CKSMLayerList::MoveDataset(const CKSMString &name, const CKSMString &after,
                                     CKSMAlgorithm *) {
    Iterator first = m_items.end(), last = m_items.end(), anchor = m_items.end();
    for (Iterator it = m_items.begin(); it != m_items.end(); ++it) {
        if (*it == nullptr)
            continue;
        if ((*it)->CompareDatasetFileName(name) == 0) {
            if (first == m_items.end())
                first = it;
            last = it;
        }
        if ((*it)->CompareDatasetFileName(after) == 0)
            anchor = it;
    }
    if (first == m_items.end())
        return CKSMError(kss_error::message(name.GetCStr()));
    const Iterator blockEnd = std::next(last);
    auto in_block = [&](Iterator position) {
        for (Iterator it = first; it != blockEnd; ++it)
            if (it == position)
                return true;
        return false;
    };
    // A dataset moved after one of its own layers (or after itself) stays where it is.
    if (anchor != m_items.end() && in_block(anchor))
        return CKSMError(0);
    Stream *firstRecord = (*first)->GetPtr();
    Stream *lastRecord = (*last)->GetPtr();
    Stream *anchorRecord = anchor != m_items.end() ? (*anchor)->GetPtr() : nullptr;
    Stream *target = nullptr;
    if (anchorRecord == nullptr) {
        for (Iterator it = m_items.begin(); it != m_items.end(); ++it)
            if (*it != nullptr && (*it)->GetPtr() != nullptr && !in_block(it)) {
                target = (*it)->GetPtr();
                break;
            }
        if (target == nullptr)
            return CKSMError(kss_error::message(name.GetCStr()));
    }
    if (firstRecord == nullptr || lastRecord == nullptr)
        return CKSMError(kss_error::message(name.GetCStr()));
    // Cut the block out of the chain.
    Stream *before = firstRecord->previous;
    Stream *behind = lastRecord->next;
    if (before != nullptr)
        before->next = behind;
    if (behind != nullptr)
        behind->previous = before;
    if (anchorRecord != nullptr) {
        Stream *successor = anchorRecord->next;
        firstRecord->previous = anchorRecord;
        lastRecord->next = successor;
        if (successor != nullptr)
            successor->previous = lastRecord;
        anchorRecord->next = firstRecord;
    } else {
        Stream *targetBefore = target->previous;
        firstRecord->previous = targetBefore;
        if (targetBefore != nullptr)
            targetBefore->next = firstRecord;
        lastRecord->next = target;
        target->previous = lastRecord;
    }
    const Iterator position = anchor != m_items.end() ? std::next(anchor) : m_items.begin();
    if (position != first)
        m_items.splice(position, m_items, first, blockEnd);
    if (m_owner != nullptr && m_owner->GetPtr() != nullptr && !m_items.empty() &&
        m_items.front() != nullptr && m_items.front()->GetPtr() != nullptr)
        m_owner->GetPtr()->streams = m_items.front()->GetPtr();
    return CKSMError(0);
}

void CKSMLayerList::DeleteOutputTransforms() {
    for (CKSMLayer *layer : m_items)
        if (layer != nullptr)
            layer->RemoveAllTransforms();
}

bool CKSMLayerList::RemoveTransforms() {
    bool all = true;
    for (CKSMLayer *layer : m_items)
        if (layer != nullptr && !layer->RemoveTransforms())
            all = false;
    return all;
}

bool CKSMLayerList::UpdateContrastBrightness(double contrast, double brightness, int min, int max,
                                             const CKSMTransform &key) {
    bool result = true;
    for (CKSMLayer *layer : m_items)
        if (layer != nullptr)
            result = layer->UpdateContrastBrightness(contrast, brightness, min, max, key);
    return result;
}

void CKSMLayerList::SetLinearPropertiesOfTheLastTransformOfAllLayers(int min, int max) {
    for (CKSMLayer *layer : m_items) {
        if (layer == nullptr)
            continue;
        if (layer->GetTransforms().empty())
            layer->AddTransform(Transform_Linear);
        if (CKSMTransform *last = layer->GetLastTransform())
            last->SetTransformProperties(Transform_Linear, min, max);
    }
}

namespace {

// Widens [min, max] by the limits each layer reports through `limits`; true when any reported.
template <class Layers>
bool widen_by_layers(const Layers &layers, bool (CKSMLayer::*limits)(double &, double &) const,
                     double &min, double &max) {
    bool any = false;
    for (const CKSMLayer *layer : layers) {
        double lo = 0.0, hi = 0.0;
        if (layer == nullptr || !(layer->*limits)(lo, hi))
            continue;
        if (!(lo >= min))
            min = lo;
        if (hi > max)
            max = hi;
        any = true;
    }
    return any;
}

} // namespace

bool CKSMLayerList::GetLastTransformOutputLimits(double &min, double &max) const {
    return widen_by_layers(m_items, &CKSMLayer::GetLastTransformOutputLimits, min, max);
}

bool CKSMLayerList::GetFirstTransformInputLimits(double &min, double &max) const {
    return widen_by_layers(m_items, &CKSMLayer::GetFirstTransformInputLimits, min, max);
}

bool CKSMLayerList::GetNumBitsAndSignageBasedOnCellsize(int &bits, bool &isSigned) const {
    bool any = false;
    for (const CKSMLayer *layer : m_items)
        if (layer != nullptr && layer->GetNumBitsAndSignageBasedOnCellsize(bits, isSigned))
            any = true;
    return any;
}

bool CKSMLayerList::IsBGR() const {
    static const CKSMLayer::Type order[3] = {CKSMLayer::Blue, CKSMLayer::Green, CKSMLayer::Red};
    int seen = 0;
    for (const CKSMLayer *layer : m_items) {
        if (layer == nullptr || !layer->IsOn())
            continue;
        if (layer->GetLayerType() != order[seen])
            return false;
        if (++seen == 3)
            return true;
    }
    return false;
}

bool CKSMLayerList::CheckNextLayerType(Const_iterator &position, CKSMLayer::Type type) const {
    while (position != m_items.end() &&
           (*position == nullptr || (*position)->IsEmpty() || !(*position)->IsOn()))
        ++position;
    if (position == m_items.end())
        return false;
    return (*position)->GetLayerType() == type;
}

bool CKSMLayerList::IsPseudo() const {
    bool found = false;
    for (const CKSMLayer *layer : m_items) {
        if (layer == nullptr || !layer->IsOn() || !layer->IsRaster())
            continue;
        if (!found) {
            if (layer->IsPseudo())
                found = true;
            continue;
        }
        if (!layer->IsPseudo())
            return false;
    }
    return found;
}

bool CKSMLayerList::HasLayersOfGivenType(CKSMLayer::Type type, bool onlyOn) const {
    for (const CKSMLayer *layer : m_items)
        if (layer != nullptr && !layer->IsEmpty() && layer->GetLayerType() == type &&
            (!onlyOn || layer->IsOn()))
            return true;
    return false;
}

void CKSMLayerList::TurnOffLayersOfGivenType(bool off, CKSMLayer::Type type) {
    for (CKSMLayer *layer : m_items)
        if (layer != nullptr && !layer->IsEmpty() && layer->GetLayerType() == type)
            layer->TurnOff(off);
}

void CKSMLayerList::TurnOffAllVectorLayers(bool off) {
    TurnOffLayersOfGivenType(off, CKSMLayer::DynamicLink);
}

bool CKSMLayerList::HasRasterLayers(bool onlyOn) const {
    for (const CKSMLayer *layer : m_items)
        if (layer != nullptr && layer->IsRaster() && (!onlyOn || layer->IsOn()))
            return true;
    return false;
}

void CKSMLayerList::TurnOffAllRasterLayers(bool off) {
    for (CKSMLayer *layer : m_items)
        if (layer != nullptr && layer->IsRaster())
            layer->TurnOff(off);
}

bool CKSMLayerList::AnyLayerGotNullcells() const {
    for (const CKSMLayer *layer : m_items)
        if (layer != nullptr && layer->IsRaster() && layer->IsOn() && layer->HasNullcells())
            return true;
    return false;
}

CKSMLayer *CKSMLayerList::append_owned(CKSMLayer *layer) {
    if (layer == nullptr || layer->IsEmpty()) {
        delete layer;
        return nullptr;
    }
    // Linked after the chain's last record; the first layer of an empty list becomes the
    // surface's first. Without a surface record the wrapper keeps owning its record.
    insert(m_items.end(), layer);
    return layer;
}

CKSMLayer *CKSMLayerList::AddNewLayer(CKSMLayer::Type type) {
    return append_owned(new CKSMLayer(type));
}

CKSMLayer *CKSMLayerList::AddDuplicatedObject(const CKSMLayer &layer) {
    return append_owned(new CKSMLayer(layer));
}

CKSMLayer *CKSMLayerList::GetLayerWithGivenTypeAndDatasetFileName(CKSMLayer::Type type,
                                                                  const CKSMString &name) {
    for (CKSMLayer *layer : m_items)
        if (layer != nullptr && layer->GetLayerType() == type && layer->HasDatasetFileName() &&
            layer->CompareDatasetFileName(name) == 0)
            return layer;
    return nullptr;
}

void CKSMLayerList::CopyDatasetHeader(const CKSMLayerList &other) {
    for (CKSMLayer *mine : m_items) {
        if (mine == nullptr || !mine->HasDatasetFileName())
            continue;
        for (const CKSMLayer *theirs : other.m_items) {
            if (theirs == nullptr || !theirs->HasDatasetFileName() ||
                mine->CompareDatasetFileName(theirs->DatasetFileName()) != 0)
                continue;
            CKSMDatasetHeader copy;
            if (theirs->GetDatasetHeader(copy).Success())
                mine->SetDatasetHeader(copy, true);
        }
    }
}

bool CKSMLayerList::RecreateMultiBandLayers(CKSMDatasetHeader &header) {
    const int count = header.NrOfBands();
    if (count < 2)
        return false;
    while (m_items.size() > 1)
        erase(std::next(m_items.begin()), true);
    if (m_items.empty() || m_items.front() == nullptr)
        return false;
    CKSMLayer *current = m_items.front();
    std::vector<std::string> names;
    for (int i = 0; i < count && current != nullptr; ++i) {
        header.ResetBandId(current, i);
        // The layers make the output's bands by their names, so a band without a description, or
        // with one an earlier band has, takes its number as the importers name a band; else those
        // bands would merge into one.
        std::string name = current->Description().GetStdString();
        if (name.empty() || std::any_of(names.begin(), names.end(), [&name](const std::string &n) {
                return KSS_strcasecmp(n.c_str(), name.c_str()) == 0;
            })) {
            name = "band " + std::to_string(i + 1);
            current->SetDescription(CKSMString(name.c_str()));
        }
        names.push_back(name);
        if (i + 1 < count)
            current = AddDuplicatedObject(*current);
    }
    return true;
}

bool CKSMLayerList::GetFirstDataset(Const_iterator &position) const {
    for (position = m_items.begin(); position != m_items.end(); ++position)
        if (*position != nullptr && !(*position)->IsEmpty())
            return true;
    return false;
}

bool CKSMLayerList::GetNextDataset(Const_iterator &position) const {
    if (position == m_items.end())
        return false;
    Const_iterator before = position;
    for (++position; position != m_items.end(); before = position, ++position) {
        const CKSMLayer *a = *before;
        const CKSMLayer *b = *position;
        if (a == nullptr || b == nullptr || a->GetPtr() == nullptr || b->GetPtr() == nullptr ||
            !same_text(a->GetPtr()->Dataset, b->GetPtr()->Dataset))
            return true;
    }
    return false;
}

bool CKSMLayerList::GetFirstLayerOfDataset(Iterator &position, const CKSMString &name) {
    for (position = m_items.begin(); position != m_items.end(); ++position)
        if (*position != nullptr && (*position)->HasDatasetFileName() &&
            (*position)->CompareDatasetFileName(name) == 0)
            return true;
    return false;
}

bool CKSMLayerList::GetNextLayerOfDataset(Iterator &position) {
    if (position == m_items.end() || *position == nullptr || (*position)->GetPtr() == nullptr)
        return false;
    const char *dataset = (*position)->GetPtr()->Dataset;
    for (Iterator it = std::next(position); it != m_items.end(); ++it)
        if (*it != nullptr && (*it)->GetPtr() != nullptr &&
            same_text((*it)->GetPtr()->Dataset, dataset)) {
            position = it;
            return true;
        }
    return false;
}
