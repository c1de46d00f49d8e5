/*
 * Runs long edits on an algorithm through a common base that holds the working copy, the source
 * and the status client. A caller constructs a balancer or mosaicker, chooses the settings, starts
 * the work and then fetches the resulting algorithm from the same object. The balancer turns its
 * settings into formula strings and puts them into the layers, and keeps the balanced and the
 * colour-matched results in separate slots. Algorithms in these slots are counted, so they are
 * exchanged through hold() and not by plain assignment.
 */
#pragma once
// Classes that change a working copy of an algorithm and report progress to a status client:
// the colour balancer, which gives the raster layers of a mosaic formulae that call the formula
// language's "balance" or "wbalance" over the per-image statistics the balancing engine stores,
// clips them to the images' valid areas or seam-free clip regions and matches their colours;
// and the mosaicker, which adds datasets to and removes them from a mosaic.

#include "kestrum_ng/ksm_algorithm.h"
#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_frame.h"
#include "kestrum_ng/ksm_layer.h"
#include "kestrum_ng/ksm_string.h"

#include <vector>

enum ContrastLevel : int {
    ContrastNormal = 0,
    ContrastMedium = 1,
    ContrastHigh = 2,
    ContrastUser = 3
};
// The values are positions, not factors: BlueHaze07 is 3. Code that needs the factor asks
// GetBlueHazeMultiplier().
enum BlueHazeFilter : int {
    BlueHazeNone = 0,
    BlueHaze09 = 1,
    BlueHaze08 = 2,
    BlueHaze07 = 3,
    BlueHaze06 = 4
};
enum BalanceMethod : int {
    BalanceNone = 0,
    BalanceFunction = 1,
    BalanceClipToImage = 2,
    BalanceClipToClipRegion = 3,
};
enum ColorMatch : int { ColorMatchNone = 0, ColorMatchDataset = 1, ColorMatchEntireMosaic = 2 };
// The number in a name is not its value: StretchClip5 is 3, and StretchGaussian20 is 5. Convert by
// name, and keep the order if the numbers are stored or come from a list.
enum ContrastStretch : int {
    StretchClip1 = 0,
    StretchClip2 = 1,
    StretchClip3 = 2,
    StretchClip5 = 3,
    StretchHistogramEqualize = 4,
    StretchGaussian20 = 5,
    StretchGaussian25 = 6,
    StretchGaussian30 = 7,
};

// Base of both tools. The algorithm accessors and the status calls are virtual, so a derived class
// can redirect them; but while this class's constructor runs, a virtual call still reaches the
// version here.
class CKSMAlgorithmManipulator {
  public:
    CKSMAlgorithmManipulator();
    CKSMAlgorithmManipulator(const CKSMAlgorithm *algorithm, IKSMStatusClient *client);
    CKSMAlgorithmManipulator(const CKSMAlgorithmManipulator &other);
    CKSMAlgorithmManipulator &operator=(const CKSMAlgorithmManipulator &other);
    virtual ~CKSMAlgorithmManipulator();
    virtual bool Status(unsigned char percent, CKSMString &text);
    virtual bool Cancel();
    virtual void SetAlgorithm(const CKSMAlgorithm *algorithm);
    virtual void SetIKSMStatusClient(IKSMStatusClient *client);
    // The const and non-const forms are separate virtual functions, so a class that overrides one
    // must override the other as well, or the two can return different algorithms.
    virtual CKSMAlgorithm *GetAlgorithm();
    virtual const CKSMAlgorithm *GetAlgorithm() const;

  protected:
    // Stores `value` in `slot` with a count of its own, releasing what the slot held.
    static void hold(CKSMAlgorithm *&slot, CKSMAlgorithm *value);
    bool progress(int percent);

    // Both slots start null and are changed through hold(), which keeps the counts right; a plain
    // assignment would leak the old algorithm or release the new one too often.
    CKSMAlgorithm *m_working = nullptr;
    CKSMAlgorithm *m_source = nullptr;
    IKSMStatusClient *m_client = nullptr;
    CKSMString m_statusText;
};

class CKSMAlgorithmBalancer : public CKSMAlgorithmManipulator {
  public:
    explicit CKSMAlgorithmBalancer(const CKSMAlgorithm *algorithm = nullptr,
                                   IKSMStatusClient *client = nullptr);
    CKSMAlgorithmBalancer(const CKSMAlgorithmBalancer &other);
    CKSMAlgorithmBalancer &operator=(const CKSMAlgorithmBalancer &other);
    ~CKSMAlgorithmBalancer() override;

    // This setter and the inline ones below only store a value. They have no effect on a result
    // that already exists, so call them before PerformColorBalancing() or PerformColorMatching().
    void SetBlueHazeFilter(BlueHazeFilter filter) { m_blueHaze = filter; }
    void SetBalanceMethod(BalanceMethod method) { m_balanceMethod = method; }
    void SetColorMatch(ColorMatch match) { m_colorMatch = match; }
    void SetContrastStretch(ContrastStretch stretch) { m_contrastStretch = stretch; }
    void ShowClipRegions(bool show) { m_showClipRegions = show; }
    void SetWaterCorrect(bool correct) { m_waterCorrect = correct; }
    void SetMatchClip(bool clip) { m_matchClip = clip; }
    void SetDatasetToMatchAgainst(const CKSMString &name) { m_datasetToMatch = name; }
    void SetBaseContrastLevel(ContrastLevel level, int low, int high);
    int LowLimit() const { return m_lowLimit; }
    int HighLimit() const { return m_highLimit; }
    double GetBlueHazeMultiplier() const;
    // Returns the balancer's own pointer without adding a count. It is null until a result is
    // stored, and a caller that wants to keep the algorithm longer than the balancer must take a
    // count itself.
    CKSMAlgorithm *GetBalancedAlgorithm() { return m_balanced; }
    CKSMAlgorithm *GetColorMatchedAlgorithm() { return m_colorMatched; }
    int GetColorMatchingFilesList(std::vector<CKSMString> &names) const;

    CKSMError PerformColorBalancing();
    CKSMError PerformColorMatching(const CKSMString *datasetName);

    static int DeleteNotBalanceableLayers(CKSMLayerList &layers);
    static int GetBalanceableImageFiles(std::vector<CKSMString> &names,
                                        const CKSMLayerList &layers);
    static int ConvertAnyAlgorithmLayerFileNameToVDS(CKSMLayerList &layers);

  protected:
    // The first three strings are outputs and the flags mirror m_useBalanceFunction, m_clipToImage
    // and m_clipToClipRegion. Three bools in a row are easily swapped without a compiler error.
    void ConstructBalanceFormulae(CKSMString &chosen, CKSMString &balance, CKSMString &water,
                                  const CKSMString &region, bool useBalanceFunction,
                                  bool clipToImage, bool clipToRegion);
    void UpdateLayersWithBalancingFormula(CKSMLayerList &layers, const CKSMString &formula,
                                          double blueMultiplier, bool setTransform, int low,
                                          int high);
    int CheckStats(const std::vector<CKSMString> &names);
    int CalculateStats(const std::vector<CKSMString> &names);
    int ComputeImageClippingRegions(const std::vector<CKSMString> &names);
    CKSMLayer *CreateClipOutlineLinkLayer(const CKSMString &imageName);
    void CreateAndTurnOnClipRegionLinkLayers(CKSMLayerList &layers,
                                             const std::vector<CKSMString> &names);
    CKSMError ColorMatchingEntireMosaic();
    CKSMError ColorMatchingIndividualFiles(CKSMAlgorithm &algorithm, const CKSMString &name,
                                           CKSMAlgorithm *mosaic);
    CKSMError PrepareImageColorHistograms(CKSMAlgorithm &algorithm);
    CKSMError MatchHistograms(CKSMLayerList &layers);
    CKSMError CorrectWaterAreas(CKSMLayerList &layers);

  private:
    // A new setting has to be added here too; one that is left out would keep its default in a
    // copy and its old value after an assignment.
    void copy_settings(const CKSMAlgorithmBalancer &other);
    // Leaves its argument alone and returns the changed text, so the formula for the other bands
    // stays usable.
    CKSMString blue_formula(const CKSMString &formula) const;

    ContrastLevel m_contrastLevel = ContrastNormal;
    BlueHazeFilter m_blueHaze = BlueHazeNone;
    BalanceMethod m_balanceMethod = BalanceFunction;
    ColorMatch m_colorMatch = ColorMatchEntireMosaic;
    ContrastStretch m_contrastStretch = StretchClip1;
    int m_lowLimit = 0;
    int m_highLimit = 255;
    CKSMString m_datasetToMatch;
    bool m_waterCorrect = false;
    bool m_showClipRegions = false;
    bool m_matchClip = false;
    CKSMAlgorithm *m_colorMatched = nullptr;
    CKSMAlgorithm *m_balanced = nullptr;
    bool m_useBalanceFunction = false;
    bool m_clipToImage = false;
    bool m_clipToClipRegion = false;
    CKSMString m_balanceFormula;
    CKSMString m_waterFormula;
    CKSMString m_chosenFormula;
    // MatchHistograms receives only a layer list, so this has to be set before that call.
    CKSMAlgorithm *m_matching = nullptr; // the algorithm whose layers MatchHistograms matches
};

// Adds no fields: its state is the working copy in the base, which GetAlgorithm() hands out after
// the changes.
class CKSMAlgorithmMosaicker : public CKSMAlgorithmManipulator {
  public:
    // Takes no status client, unlike the balancer's constructor; a caller that wants progress
    // reports sets one with SetIKSMStatusClient() before adding datasets.
    explicit CKSMAlgorithmMosaicker(const CKSMAlgorithm *algorithm);
    ~CKSMAlgorithmMosaicker() override;
    CKSMError AddDataset(CKSMString &name);
    CKSMError AddDatasets(std::vector<CKSMString> &names);
    CKSMError RemoveDataset(const CKSMString &name);
    CKSMError RemoveDatasets(std::vector<CKSMString> &names);
    bool GetDatasets(std::vector<CKSMString> &names, bool unused) const;
    bool ContainsDataset(const CKSMString &name) const;
};
