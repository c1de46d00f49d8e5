// The algorithm manipulator, the colour balancer's formulae and layer updates, and the
// mosaicker.

#include "kestrum_ng/ksm_balancer.h"

#include "kestrum_ng/ksm_balance.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Keeps a working and a source copy of an algorithm, and builds colour balancing and mosaic
// editing on top of them. A balancing run starts again from the source copy, makes sure statistics
// and clip regions are there, builds formula text from the chosen method and writes it with
// contrast limits into the balanceable layers. The finished result is kept as a separate snapshot,
// from which the list of files for colour matching is later read. Algorithms are shared by
// reference count, and the count changes in one helper. The mosaic part edits the working copy
// directly.
std::string one_decimal(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

} // namespace

// ---- The manipulator ----

void CKSMAlgorithmManipulator::hold(CKSMAlgorithm *&slot, CKSMAlgorithm *value) {
    // The new value is counted up before the old one is counted down, so storing the object
    // already held cannot release it in between. Passing null just empties the slot.
    if (value != nullptr)
        value->upcount();
    if (slot != nullptr)
        slot->downcount();
    slot = value;
}

CKSMAlgorithmManipulator::CKSMAlgorithmManipulator() : CKSMAlgorithmManipulator(nullptr, nullptr) {}

CKSMAlgorithmManipulator::CKSMAlgorithmManipulator(const CKSMAlgorithm *algorithm,
                                                   IKSMStatusClient *client) {
    // The qualified name makes plain that no override in a derived class runs during construction.
    CKSMAlgorithmManipulator::SetAlgorithm(algorithm);
    m_client = client;
}

// Takes references to the other object's two algorithms and does not duplicate them. Both
// manipulators therefore see changes to the working one until either of them replaces its own.
CKSMAlgorithmManipulator::CKSMAlgorithmManipulator(const CKSMAlgorithmManipulator &other)
    : m_client(other.m_client), m_statusText(other.m_statusText) {
    hold(m_working, other.m_working);
    hold(m_source, other.m_source);
}

CKSMAlgorithmManipulator &
CKSMAlgorithmManipulator::operator=(const CKSMAlgorithmManipulator &other) {
    if (this != &other) {
        hold(m_working, other.m_working);
        hold(m_source, other.m_source);
        m_client = other.m_client;
        m_statusText = other.m_statusText;
    }
    return *this;
}

CKSMAlgorithmManipulator::~CKSMAlgorithmManipulator() {
    hold(m_source, nullptr);
    hold(m_working, nullptr);
}

// Passes on the client's answer, or false when there is no client, so callers need not check for
// one.
bool CKSMAlgorithmManipulator::Status(unsigned char percent, CKSMString &text) {
    return m_client != nullptr ? m_client->OnStatus(percent, text) : false;
}

bool CKSMAlgorithmManipulator::progress(int percent) {
    return Status(static_cast<unsigned char>(percent), m_statusText);
}

bool CKSMAlgorithmManipulator::Cancel() {
    return false;
}

// Makes two independent copies: the working one is open to change, while the source one stays as
// the starting point for each balancing run. The caller's object is not kept.
void CKSMAlgorithmManipulator::SetAlgorithm(const CKSMAlgorithm *algorithm) {
    hold(m_working, new CKSMAlgorithm(algorithm));
    hold(m_source, new CKSMAlgorithm(algorithm));
}

void CKSMAlgorithmManipulator::SetIKSMStatusClient(IKSMStatusClient *client) {
    m_client = client;
}

// The pointer is returned without raising the count. A later SetAlgorithm or balancing run puts
// another object in its place, so a caller that keeps it longer needs its own reference.
CKSMAlgorithm *CKSMAlgorithmManipulator::GetAlgorithm() {
    return m_working;
}

const CKSMAlgorithm *CKSMAlgorithmManipulator::GetAlgorithm() const {
    return m_working;
}

// ---- The balancer ----

CKSMAlgorithmBalancer::CKSMAlgorithmBalancer(const CKSMAlgorithm *algorithm,
                                             IKSMStatusClient *client)
    : CKSMAlgorithmManipulator(algorithm, client) {}

CKSMAlgorithmBalancer::CKSMAlgorithmBalancer(const CKSMAlgorithmBalancer &other)
    : CKSMAlgorithmManipulator(other) {
    copy_settings(other);
}

CKSMAlgorithmBalancer &CKSMAlgorithmBalancer::operator=(const CKSMAlgorithmBalancer &other) {
    if (this != &other) {
        CKSMAlgorithmManipulator::operator=(other);
        copy_settings(other);
    }
    return *this;
}

// Both the copy constructor and the assignment rely on this list, so a new setting has to be added
// here or copies will lose it. The two algorithms go through hold to keep their counts right.
void CKSMAlgorithmBalancer::copy_settings(const CKSMAlgorithmBalancer &o) {
    m_contrastLevel = o.m_contrastLevel;
    m_blueHaze = o.m_blueHaze;
    m_balanceMethod = o.m_balanceMethod;
    m_colorMatch = o.m_colorMatch;
    m_contrastStretch = o.m_contrastStretch;
    m_lowLimit = o.m_lowLimit;
    m_highLimit = o.m_highLimit;
    m_datasetToMatch = o.m_datasetToMatch;
    m_waterCorrect = o.m_waterCorrect;
    m_showClipRegions = o.m_showClipRegions;
    m_matchClip = o.m_matchClip;
    hold(m_colorMatched, o.m_colorMatched);
    hold(m_balanced, o.m_balanced);
    m_useBalanceFunction = o.m_useBalanceFunction;
    m_clipToImage = o.m_clipToImage;
    m_clipToClipRegion = o.m_clipToClipRegion;
    m_balanceFormula = o.m_balanceFormula;
    m_waterFormula = o.m_waterFormula;
    m_chosenFormula = o.m_chosenFormula;
}

// Releases only the two results that belong to the balancer; the base destructor then releases the
// working and source algorithms.
CKSMAlgorithmBalancer::~CKSMAlgorithmBalancer() {
    hold(m_balanced, nullptr);
    hold(m_colorMatched, nullptr);
}

// The low and high arguments matter only for ContrastUser, and only when low is below high; 10 and
// 10 fall back to 0 and 255. An unknown level is stored but leaves the limits unchanged. The
// limits reach the layers at the next balancing run.
void CKSMAlgorithmBalancer::SetBaseContrastLevel(ContrastLevel level, int low, int high) {
    m_contrastLevel = level;
    switch (level) {
    case ContrastNormal:
        m_lowLimit = 0, m_highLimit = 255;
        break;
    case ContrastMedium:
        m_lowLimit = -25, m_highLimit = 280;
        break;
    case ContrastHigh:
        m_lowLimit = -50, m_highLimit = 305;
        break;
    case ContrastUser:
        if (low < high)
            m_lowLimit = low, m_highLimit = high;
        else
            m_lowLimit = 0, m_highLimit = 255;
        break;
    default:
        break;
    }
}

double CKSMAlgorithmBalancer::GetBlueHazeMultiplier() const {
    switch (m_blueHaze) {
    case BlueHaze09:
        return 0.9;
    case BlueHaze08:
        return 0.8;
    case BlueHaze07:
        return 0.7;
    case BlueHaze06:
        return 0.6;
    default:
        // Zero means that no haze factor applies. Callers test for a value above 0 and never
        // multiply by it.
        return 0.0;
    }
}

// Reads from the balanced snapshot, so the list is empty until a balancing run has succeeded.
int CKSMAlgorithmBalancer::GetColorMatchingFilesList(std::vector<CKSMString> &names) const {
    names.clear();
    if (m_balanced != nullptr)
        m_balanced->GetDatasetFileNames(names, true);
    return static_cast<int>(names.size());
}

CKSMString CKSMAlgorithmBalancer::blue_formula(const CKSMString &formula) const {
    const double m = GetBlueHazeMultiplier();
    if (m <= 0)
        return formula;
    // The factor is appended as text: "input1" with 0.9 becomes "input1*0.9".
    return CKSMString((formula.GetStdString() + "*" + one_decimal(m)).c_str());
}

// Builds both the balance and the water variant and copies one to chosen according to
// m_waterCorrect. With the balance function on and only clipToImage set, balance becomes "if not
// inregion('Image') THEN NULL ELSE balance(i1,cellx(),celly())". Without the balance function both
// variants use plain "input1".
void CKSMAlgorithmBalancer::ConstructBalanceFormulae(CKSMString &chosen, CKSMString &balance,
                                                     CKSMString &water, const CKSMString &region,
                                                     bool useBalanceFunction, bool clipToImage,
                                                     bool clipToRegion) {
    std::string b = "input1", w = "input1";
    if (useBalanceFunction) {
        b = "balance(i1,cellx(),celly())";
        w = "wbalance(i1,cellx(),celly()," + one_decimal(0.3) + ")";
    }
    std::string prefix;
    // The named region takes precedence when both clip flags are set, so a formula carries one
    // clip test at most.
    if (clipToRegion)
        prefix = "if not inregion('" + region.GetStdString() + "') THEN NULL ELSE ";
    else if (clipToImage)
        prefix = "if not inregion('Image') THEN NULL ELSE ";
    balance = (prefix + b).c_str();
    water = (prefix + w).c_str();
    // Has to come last, as it copies one of the two strings assigned just above.
    chosen = m_waterCorrect ? water : balance;
}

// Writes the formula to each balanceable layer and, if setTransform is set, makes its last
// transform linear with the given limits. Without setTransform the existing transforms stay and
// low and high are ignored.
void CKSMAlgorithmBalancer::UpdateLayersWithBalancingFormula(CKSMLayerList &layers,
                                                             const CKSMString &formula,
                                                             double blueMultiplier,
                                                             bool setTransform, int low, int high) {
    const CKSMString blue =
        blueMultiplier > 0
            ? CKSMString((formula.GetStdString() + "*" + one_decimal(blueMultiplier)).c_str())
            : formula;
    for (CKSMLayer *layer : layers) {
        if (layer == nullptr || !KSM::IsBalanceableLayer(layer->GetPtr()))
            continue;
        layer->SetLayerFormula(formula);
        // Blue layers get the formula with the haze factor in place of the one just set; without a
        // factor the two texts are equal.
        if (layer->IsBlue())
            layer->SetLayerFormula(blue);
        if (!setTransform)
            continue;
        CKSMTransform *last = layer->GetLastTransform();
        // A layer without transforms gets one first, so that there is something to carry the
        // limits.
        if (last == nullptr) {
            layer->AddTransform(Transform_Linear);
            last = layer->GetLastTransform();
        }
        if (last != nullptr)
            last->SetTransformProperties(Transform_Linear, low, high);
    }
}

// Returns error 12 when there is no usable surface, no active raster layer or no statistics, and 0
// on success. After an error the working algorithm has already been reset, while m_balanced still
// holds the result of the last successful run.
CKSMError CKSMAlgorithmBalancer::PerformColorBalancing() {
    m_statusText = "Performing color balancing. Please wait...";
    // Starting from the source each time keeps formulae and haze factors of an earlier run from
    // piling up.
    hold(m_working, new CKSMAlgorithm(*m_source));
    CKSMSurface *surface = m_working->GetNumberSurfaces() > 0
                               ? m_working->GetSurfaces().GetFirstActiveSurface(false)
                               : nullptr;
    if (surface == nullptr || surface->GetLayerCount() < 1)
        return CKSMError(12);
    progress(2);
    CKSMLayerList &layers = surface->GetLayerList();
    if (layers.GetFirstActiveRasterLayer() == nullptr)
        return CKSMError(12);
    {
        CKSMBalanceUt check(m_client);
        // Statistics are calculated only when the check returns a count above zero.
        if (check.CheckStats(&layers) > 0) {
            CKSMBalanceUt calculate(m_client);
            if (calculate.CalculateStats(&layers) != 0)
                return CKSMError(12);
        }
    }
    {
        CKSMBalanceUt clips(m_client);
        clips.CalculateClips(&layers);
    }
    m_useBalanceFunction = m_balanceMethod != BalanceNone;
    // Both clip methods set this flag, so a single layer under BalanceClipToClipRegion, which
    // fails the two-layer test below, is still clipped to 'Image'.
    m_clipToImage = m_balanceMethod != BalanceNone && m_balanceMethod != BalanceFunction;
    m_clipToClipRegion =
        m_balanceMethod == BalanceClipToClipRegion && surface->GetLayerCount() >= 2;
    ConstructBalanceFormulae(m_chosenFormula, m_balanceFormula, m_waterFormula,
                             CKSMString("Image Clip"), m_useBalanceFunction, m_clipToImage,
                             m_clipToClipRegion);
    progress(20);
    UpdateLayersWithBalancingFormula(layers, m_chosenFormula, GetBlueHazeMultiplier(), true,
                                     m_lowLimit, m_highLimit);
    progress(30);
    // Feathering goes with the clip region formula; the other cases use a plain overlay.
    m_working->SetMosaicType(m_clipToClipRegion ? CKSMAlgorithm::Feather : CKSMAlgorithm::Overlay);
    // This second pass exchanges only the formula. Because setTransform is false, the contrast
    // limits from the first pass stay in place and 0 and 255 have no effect.
    if (m_waterCorrect)
        UpdateLayersWithBalancingFormula(layers, m_balanceFormula, GetBlueHazeMultiplier(), false,
                                         0, 255);
    progress(100);
    // A copy is stored, so later edits to the working algorithm do not alter the balanced result.
    hold(m_balanced, new CKSMAlgorithm(*m_working));
    return CKSMError(0);
}

int CKSMAlgorithmBalancer::CheckStats(const std::vector<CKSMString> &names) {
    CKSMBalanceUt engine(m_client);
    return engine.CheckStats(names);
}

int CKSMAlgorithmBalancer::CalculateStats(const std::vector<CKSMString> &names) {
    CKSMBalanceUt engine(m_client);
    return engine.CalculateStats(names);
}

int CKSMAlgorithmBalancer::ComputeImageClippingRegions(const std::vector<CKSMString> &names) {
    CKSMBalanceUt engine(m_client);
    return engine.CalculateClips(names);
}

// Returns how many layers were removed. Null entries are kept.
int CKSMAlgorithmBalancer::DeleteNotBalanceableLayers(CKSMLayerList &layers) {
    int removed = 0;
    for (auto it = layers.begin(); it != layers.end();) {
        if (*it == nullptr || KSM::IsBalanceableLayer((*it)->GetPtr())) {
            ++it;
            continue;
        }
        // The iterator returned by erase already stands on the next layer, so the loop advances by
        // itself only when a layer is kept.
        it = layers.erase(it, true);
        ++removed;
    }
    return removed;
}

// Adds to names without clearing it, and entries already there count both as duplicates and in the
// result. If names holds "a.kss" and the layers use "a.kss" and "b.kss", one name is added and 2
// is returned.
int CKSMAlgorithmBalancer::GetBalanceableImageFiles(std::vector<CKSMString> &names,
                                                    const CKSMLayerList &layers) {
    for (const CKSMLayer *layer : layers) {
        if (layer == nullptr || !KSM::IsBalanceableLayer(layer->GetPtr()) ||
            !layer->HasDatasetFileName())
            continue;
        const CKSMString name = layer->DatasetFileName();
        bool known = false;
        for (const CKSMString &n : names)
            known = known || n.GetStdWString() == name.GetStdWString();
        if (!known)
            names.push_back(name);
    }
    return static_cast<int>(names.size());
}

int CKSMAlgorithmBalancer::ConvertAnyAlgorithmLayerFileNameToVDS(CKSMLayerList &layers) {
    int count = 0;
    for (CKSMLayer *layer : layers) {
        if (layer == nullptr || layer->IsHeight() || layer->IsClassification() ||
            layer->IsClassDisplay() || !layer->HasDatasetFileName())
            continue;
        std::string name = layer->DatasetFileName().GetStdString();
        size_t at = std::string::npos;
        // Only these three spellings are recognised, tried in this order, and the last occurrence
        // in the name is taken.
        for (const char *ext : {".alg", ".ALG", ".Alg"})
            if ((at = name.rfind(ext)) != std::string::npos)
                break;
        if (at == std::string::npos)
            continue;
        // For "mosaic.alg" the extension starts at 6 and four characters remain, so the name
        // becomes "mosaic_vds.kss".
        name.replace(at, std::min<size_t>(8, name.size() - at), "_vds.kss");
        layer->SetDatasetFileName(CKSMString(name.c_str()));
        ++count;
    }
    return count;
}

// Returns a new layer that the caller must take over, already switched on, or null if the layer
// comes out empty.
CKSMLayer *CKSMAlgorithmBalancer::CreateClipOutlineLinkLayer(const CKSMString &imageName) {
    auto *layer = new CKSMLayer(CKSMLayer::DynamicLink);
    if (layer->IsEmpty()) {
        delete layer;
        return nullptr;
    }
    layer->SetDescription(CKSMString("Region Layer (Outline)"));
    layer->SetExtension(CKSMString(".kss"));
    layer->SetFilterName(CKSMString("ksmps_region_outline"));
    layer->SetDatasetFileName(imageName);
    layer->SetEditProgramName(CKSMString("ksm_vec"));
    layer->TurnOff(false);
    layer->SetLinkType(CKSMLayer::TrueColour);
    layer->SetEditable(true);
    return layer;
}

// Switches on the existing link layer for each name and creates one where none is found.
void CKSMAlgorithmBalancer::CreateAndTurnOnClipRegionLinkLayers(
    CKSMLayerList &layers, const std::vector<CKSMString> &names) {
    std::vector<CKSMLayer *> made;
    for (const CKSMString &name : names) {
        if (CKSMLayer *l =
                layers.GetLayerWithGivenTypeAndDatasetFileName(CKSMLayer::DynamicLink, name)) {
            l->TurnOff(false);
            continue;
        }
        if (CKSMLayer *l = CreateClipOutlineLinkLayer(name)) {
            l->OwnTheMem() = false;
            made.push_back(l);
        }
    }
    // New layers are added after the search is finished, so the list does not change while it is
    // being looked through.
    for (CKSMLayer *l : made)
        layers.insert(layers.end(), l);
}

// ---- The mosaicker ----

CKSMAlgorithmMosaicker::CKSMAlgorithmMosaicker(const CKSMAlgorithm *algorithm)
    : CKSMAlgorithmManipulator(algorithm, nullptr) {}

CKSMAlgorithmMosaicker::~CKSMAlgorithmMosaicker() = default;

CKSMError CKSMAlgorithmMosaicker::AddDataset(CKSMString &name) {
    if (m_working == nullptr)
        return CKSMError(65);
    return m_working->AddDataset(name);
}

// The results for single names are dropped: a name that fails does not stop the others, and the
// call still returns 0. Error 65 means there is no working algorithm.
CKSMError CKSMAlgorithmMosaicker::AddDatasets(std::vector<CKSMString> &names) {
    if (m_working == nullptr)
        return CKSMError(65);
    for (CKSMString &name : names)
        AddDataset(name);
    return CKSMError(0);
}

CKSMError CKSMAlgorithmMosaicker::RemoveDataset(const CKSMString &name) {
    if (m_working == nullptr)
        return CKSMError(65);
    return m_working->RemoveDataset(name);
}

// Handles failures as AddDatasets does, so 0 does not prove that every name was removed.
CKSMError CKSMAlgorithmMosaicker::RemoveDatasets(std::vector<CKSMString> &names) {
    if (m_working == nullptr)
        return CKSMError(65);
    for (const CKSMString &name : names)
        RemoveDataset(name);
    return CKSMError(0);
}

// The unnamed flag has no effect. The result is false both without a working algorithm and when no
// names are found.
bool CKSMAlgorithmMosaicker::GetDatasets(std::vector<CKSMString> &names, bool) const {
    if (m_working == nullptr)
        return false;
    return m_working->GetDatasetFileNames(names, true) > 0;
}

bool CKSMAlgorithmMosaicker::ContainsDataset(const CKSMString &name) const {
    return m_working != nullptr && m_working->ContainsDataset(name);
}
