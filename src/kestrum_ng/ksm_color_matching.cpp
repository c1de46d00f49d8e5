// Colour matching of a balanced mosaic: reference layers "BalanceMatch" (copies of one dataset's
// layers, or of the first dataset's layers reading the whole unbalanced mosaic) give every other
// layer of their colour a transform that maps its histogram onto theirs; then they go.

#include "kestrum_ng/ksm_balancer.h"

#include "kestrum_ng/ksm_balance.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/records/transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr char kMatchLayer[] = "BalanceMatch";
// Keeps the input inside the region 'Image' and gives NULL outside it, so cells beyond the image
// stay out of the histograms.
constexpr char kClipImage[] = "if not inregion('Image') THEN NULL ELSE INPUT1";

// A reference layer is known by its description alone, so the copies must carry exactly this text
// until MatchHistograms has erased them.
bool is_match_layer(const CKSMLayer *layer) {
    return layer != nullptr && layer->Description().GetStdString() == kMatchLayer;
}

} // namespace

// Starts from m_balanced on each call. A null name leads to the entire mosaic path even when
// m_colorMatch asks for a dataset; the first active raster dataset then serves as the reference.
// With ColorMatchNone the call succeeds and leaves m_colorMatched alone.
CKSMError CKSMAlgorithmBalancer::PerformColorMatching(const CKSMString *name) {
    hold(m_working, m_balanced);
    CKSMError result(0);
    if (m_colorMatch == ColorMatchNone)
        return result;
    if (m_colorMatch == ColorMatchEntireMosaic || name == nullptr) {
        result = ColorMatchingEntireMosaic();
    } else if (m_colorMatch == ColorMatchDataset) {
        // Matching needs a balanced algorithm to work on.
        if (m_working == nullptr ||
            m_working->GetSurfaces().GetFirstActiveSurface(false) == nullptr)
            return CKSMError(65);
        // These two settings make MatchHistograms clip the transform of the reference layers at
        // 99.0 before it matches the others to them.
        m_matchClip = true;
        m_contrastStretch = StretchClip1;
        result = ColorMatchingIndividualFiles(*m_working, *name, nullptr);
    }
    if (result.Success())
        hold(m_colorMatched, m_working);
    return result;
}

CKSMError CKSMAlgorithmBalancer::ColorMatchingEntireMosaic() {
    m_statusText = "Color matching the entire mosaic. Please wait...";
    if (m_working == nullptr)
        return CKSMError(65);
    CKSMSurface *surface = m_working->GetSurfaces().GetFirstActiveSurface(false);
    if (surface == nullptr)
        return CKSMError(65);
    // Without a source there is no unbalanced mosaic to match to, which counts as success with
    // nothing changed.
    if (m_source == nullptr)
        return CKSMError(0);
    // During the matching m_colorMatched holds a copy of the unbalanced source, which the
    // reference layers read. PerformColorMatching replaces it with m_working on success.
    hold(m_colorMatched, new CKSMAlgorithm(*m_source));
    CKSMSurface *reference = m_colorMatched->GetSurfaces().GetFirstActiveSurface(false);
    if (reference == nullptr)
        return CKSMError(65);
    DeleteNotBalanceableLayers(reference->GetLayerList());
    reference->GetLayerList().CopyDatasetHeader(surface->GetLayerList());
    progress(5);
    const CKSMString formula(m_clipToImage || m_clipToClipRegion ? kClipImage : "input1");
    UpdateLayersWithBalancingFormula(reference->GetLayerList(), formula, GetBlueHazeMultiplier(),
                                     true, m_lowLimit, m_highLimit);
    progress(10);
    // This dataset supplies the layers that are copied as references, one for each of its
    // balanceable layers; what they read is then switched to the mosaic.
    m_datasetToMatch = surface->GetLayerList().GetFileNameOfFirstActiveRasterLayer();
    if (m_datasetToMatch.GetStdString().empty())
        return CKSMError(9);
    return ColorMatchingIndividualFiles(*m_working, m_datasetToMatch, m_colorMatched);
}

CKSMError CKSMAlgorithmBalancer::ColorMatchingIndividualFiles(CKSMAlgorithm &algorithm,
                                                              const CKSMString &name,
                                                              CKSMAlgorithm *mosaic) {
    progress(100);
    m_statusText = "Performing color matching. Please wait...";
    progress(1);
    if (name.GetStdWString().empty())
        return CKSMError(9);
    CKSMSurface *surface = algorithm.GetSurfaces().GetFirstActiveSurface(false);
    if (surface == nullptr)
        return CKSMError(12);
    CKSMLayerList &layers = surface->GetLayerList();
    if (layers.FindContainsDataset(name) == nullptr)
        return CKSMError(12);
    // The limits are set before the copies are made, so the references start from the same linear
    // transform as the layers they come from.
    layers.SetLinearPropertiesOfTheLastTransformOfAllLayers(m_lowLimit, m_highLimit);
    const CKSMString formula(m_clipToImage || m_clipToClipRegion ? kClipImage : "input1");
    const CKSMString blue = blue_formula(formula);
    // The copies are collected first and inserted after the loop. Inserting them at once would
    // change the list while it is being walked.
    std::vector<CKSMLayer *> references;
    int percent = 0;
    for (CKSMLayer *layer : layers) {
        if (layer == nullptr || !KSM::IsBalanceableLayer(layer->GetPtr()) ||
            layer->CompareDatasetFileName(name) != 0)
            continue;
        auto *copy = new CKSMLayer(*layer);
        if (copy->IsEmpty()) {
            // None of the copies is in the layer list yet, so they have to be deleted here before
            // the error is returned.
            delete copy;
            for (CKSMLayer *r : references)
                delete r;
            return CKSMError(12);
        }
        copy->SetDescription(CKSMString(kMatchLayer));
        // Both tests count: with a dataset match and a null name a mosaic is passed in too, but
        // the references then keep reading the dataset's own file.
        if (m_colorMatch == ColorMatchEntireMosaic && mosaic != nullptr) {
            copy->SetAlgorithmToLayerAsVDS(*mosaic);
            copy->SetLayerFormula("input1");
        } else {
            copy->SetLayerFormula(copy->IsBlue() ? blue : formula);
        }
        references.push_back(copy);
        progress(percent += 5);
    }
    const auto first = layers.begin();
    for (CKSMLayer *r : references)
        layers.insert(first, r);
    // The algorithm has to run with the references in place, as the matching works on the
    // histograms of that run.
    CKSMError result = PrepareImageColorHistograms(algorithm);
    if (result.Success()) {
        // m_matching points to the caller's algorithm just for this call and is cleared right
        // after, so that no pointer outlives it.
        m_matching = &algorithm;
        result = MatchHistograms(layers);
        m_matching = nullptr;
        if (result.Success() && m_waterCorrect)
            result = CorrectWaterAreas(layers);
    }
    return result;
}

// Runs the algorithm at a reduced size, about 5 percent of the cells along each axis, held between
// 400 and 1000. A span of 12000 with cell size 1 gives 600, a span of 5000 gives 250 and so 400.
CKSMError CKSMAlgorithmBalancer::PrepareImageColorHistograms(CKSMAlgorithm &algorithm) {
    CKSMDSCoord topLeft, bottomRight;
    algorithm.GetMaxExtents(topLeft, bottomRight, false);
    auto size = [](double span, double cell) {
        const double n = cell != 0 ? std::fabs(span) / cell * 0.05 : 0;
        // Values that are not finite or reach 1e9 become 1000 before the conversion, since a
        // double beyond the range of int may not be cast. A cell size of 0 ends at 400.
        const int v = std::isfinite(n) && n < 1e9 ? static_cast<int>(n) : 1000;
        return std::clamp(v, 400, 1000);
    };
    const int width = size(bottomRight.GetX() - topLeft.GetX(), algorithm.GetCellSizeX());
    const int height = size(bottomRight.GetY() - topLeft.GetY(), algorithm.GetCellSizeY());
    return algorithm.GoAlgorithm(width, height, m_client);
}

CKSMError CKSMAlgorithmBalancer::MatchHistograms(CKSMLayerList &layers) {
    progress(100);
    m_statusText = "Color matching the entire mosaic---Matching histograms. Please wait...";
    // The count serves the progress display alone; the second loop makes its own choice of layers.
    int count = 0;
    for (const CKSMLayer *layer : layers) {
        if (layer == nullptr || !layer->IsRaster() || !layer->IsOn() || !is_match_layer(layer))
            continue;
        const int type = layer->GetLayerType();
        if (type != CKSMLayer::DynamicLink && type != CKSMLayer::Height &&
            type != CKSMLayer::Classification && type != CKSMLayer::ClassificationDisplay)
            ++count;
    }
    CKSMError result(0);
    int done = 0;
    // The loop head has no increment, because erase already returns the layer after the removed
    // one.
    for (auto it = layers.begin(); it != layers.end();) {
        CKSMLayer *layer = *it;
        if (layer == nullptr || !KSM::IsBalanceableLayer(layer->GetPtr()) ||
            !is_match_layer(layer)) {
            ++it;
            continue;
        }
        // The stretch shapes the reference's own transform, so it must come before the match that
        // carries this histogram over to the other layers.
        if (m_colorMatch != ColorMatchEntireMosaic && m_matchClip) {
            switch (m_contrastStretch) {
            case StretchClip1:
                layer->SetTransformClip(99.0);
                break;
            case StretchClip2:
                layer->SetTransformClip(98.0);
                break;
            case StretchClip3:
                layer->SetTransformClip(97.0);
                break;
            case StretchClip5:
                layer->SetTransformClip(95.0);
                break;
            case StretchHistogramEqualize:
                layer->SetTransformToHistogramEqualize();
                break;
            case StretchGaussian20:
                layer->SetTransformToGaussianEqualize(2.0);
                break;
            case StretchGaussian25:
                layer->SetTransformToGaussianEqualize(2.5);
                break;
            case StretchGaussian30:
                layer->SetTransformToGaussianEqualize(3.0);
                break;
            default:
                break;
            }
        }
        // The other layers of the reference's colour are those of the whole algorithm.
        result = m_matching != nullptr
                     ? CKSMError(trans_hist_match(m_matching->Ptr(), layer->GetPtr()))
                     : layer->TransHistMatch();
        it = layers.erase(it, true);
        ++done;
        // A reference layer the count missed: the progress is whole.
        progress(count > 0 ? std::min(100, 100 * done / count) : 100);
    }
    return result;
}

// Runs after the references are gone, so the formulas reach just the layers of the mosaic. With a
// blue haze multiplier above 0, blue layers get the blue form of m_chosenFormula; otherwise they
// share m_waterFormula with the rest.
CKSMError CKSMAlgorithmBalancer::CorrectWaterAreas(CKSMLayerList &layers) {
    const CKSMString blue =
        GetBlueHazeMultiplier() > 0 ? blue_formula(m_chosenFormula) : m_waterFormula;
    for (CKSMLayer *layer : layers) {
        if (layer == nullptr || !KSM::IsBalanceableLayer(layer->GetPtr()))
            continue;
        layer->SetLayerFormula(layer->IsBlue() ? blue : m_waterFormula);
    }
    return CKSMError(0);
}
