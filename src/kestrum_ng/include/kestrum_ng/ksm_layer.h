/*
 * Puts C++ handles over a surface's chain of C records. A layer list stands for the chain, a layer
 * for one Stream in it, and each layer carries two further lists for that Stream's transforms and
 * kernels, so bulk calls enter at the list and single edits at the layer. Lists reach the records
 * through their owner, which supplies the first record of a chain and is told when that changes.
 * Handles and records describe the same chain, so relinking records behind the handles leaves the
 * two out of step.
 */
#pragma once
// A layer of an algorithm (a Stream record) with its transform and kernel lists, the holder of a
// copy of a layer's formula, and the layers of one surface as a list with the searches, dataset
// moves and bulk switches that the algorithm class and the balancer use.
//
// Ownership: layers that a list builds view the surface's records; a layer made from a type or
// as a copy owns its record until a list links it into the surface's chain.

#include "kestrum_ng/ksm_band_id.h"
#include "kestrum_ng/ksm_coords.h"
#include "kestrum_ng/ksm_dataset_header.h"
#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_string.h"
#include "kestrum_ng/ksm_transform.h"
#include "kestrum_ng/ksm_wrappers.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/formula.h"

#include <vector>

// Declarations are enough here because both types appear just as pointers, references or a
// template argument; code that uses their members needs the full definitions.
class CKSMAlgorithm;
class CKSMSurface;

// A copy of a layer's formula, held by value.
class CKSMFormula {
  public:
    CKSMFormula();
    CKSMFormula(const CKSMFormula &other);
    CKSMFormula &operator=(const CKSMFormula &other);
    // This is the way in from a bare record: no constructor takes a Formula, so the object is made
    // first and assigned afterwards.
    CKSMFormula &operator=(const Formula &formula);
    virtual ~CKSMFormula();

    const Formula &Get() const { return m_formula; }
    // Edits through this reference change the held record in place, and the reference must not
    // outlive the object.
    Formula &Get() { return m_formula; }
    // The in-region formula over one region argument naming regionName; false when the argument
    // cannot be made.
    static bool MakeInregionFormula(Formula *target, const char *regionName);

  private:
    // The braces value-initialise the record, so a formula made without a source does not start
    // with indeterminate members.
    Formula m_formula{};
};

class CKSMLayer {
  public:
    // The values are the record's own Stream constants, so the two enumerations convert by a cast
    // without a table. With int as the fixed base, a cast can also yield a number that is not
    // listed, which a switch has to allow for.
    enum Type : int {
        Unknown = Stream_Unknown,
        Red = Stream_Red,
        Green = Stream_Green,
        Blue = Stream_Blue,
        Hue = Stream_Hue,
        Saturation = Stream_Saturation,
        Intensity = Stream_Intensity,
        Pseudo = Stream_Pseudo,
        Height = Stream_Height,
        ClassificationDisplay = Stream_ClassificationDisplay,
        Classification = Stream_Classification,
        DynamicLink = Stream_DynamicLink,
        DatasetVector = Stream_DatasetVector,
        GeneratedVector = Stream_GeneratedVector,
        DatasetBand = Stream_DatasetBand,
    };
    enum LinkType : int { Monocolour = 0, TrueColour = 1 };

    CKSMLayer();
    // Both one-argument constructors are explicit, so neither a record pointer nor a type turns
    // silently into a temporary layer whose destructor would then run at the end of the
    // expression.
    explicit CKSMLayer(Stream *record);
    explicit CKSMLayer(Type type);
    CKSMLayer(const CKSMLayer &other);
    CKSMLayer &operator=(const CKSMLayer &other);
    virtual ~CKSMLayer();
    virtual void Copy(Transform **target, Transform *source);

    void Destroy();
    void Release() { Destroy(); } // the owner's unlinking frees through it
    CKSMError Create(Stream *record);
    CKSMError Create(Type type);

    // The two overloads carry constness over to the record: a const layer hands out a const
    // Stream, although the pointer member alone would not enforce that.
    Stream *GetPtr() { return m_record; }
    const Stream *GetPtr() const { return m_record; }
    // Returns a reference so that the code linking or unlinking a record can switch ownership.
    // When several layers view one record, at most one may hold true, or the record would be freed
    // twice.
    bool &OwnTheMem() { return m_ownTheMem; }
    bool IsEmpty() const { return m_record == nullptr; }
    // Compares record addresses, not contents: two views of one Stream are equal, two empty layers
    // are equal, and a copy with its own record differs from its source.
    bool operator==(const CKSMLayer &other) const { return m_record == other.m_record; }
    bool operator==(const Stream *record) const { return m_record == record; }
    CKSMTransformList &GetTransforms() { return m_transforms; }
    CKSMKernelList &GetKernels() { return m_kernels; }
    // The next six methods are the owner's side of the two lists. They are overloaded on the
    // element type, so one layer can serve a transform chain and a kernel chain.
    void GetFirstListObjPtr(Transform **first);
    void GetFirstListObjPtr(Kernel **first);
    void UpdateFirstPtr(CKSMTransform &element);
    void UpdateFirstPtr(CKSMKernel &element);
    void Free(CKSMTransform &element);
    void Free(CKSMKernel &element);

    bool IsOn() const;
    bool IsOff() const;
    void TurnOff(bool off);
    Type GetLayerType() const;
    bool IsRed() const;
    bool IsGreen() const;
    bool IsBlue() const;
    bool IsHue() const;
    bool IsSaturation() const;
    bool IsIntensity() const;
    bool IsPseudo() const;
    bool IsHeight() const;
    bool IsClassDisplay() const;
    bool IsClassification() const;
    bool IsLink() const;
    bool IsDatasetBand() const;
    bool IsRaster() const;
    CKSMString Description() const;
    CKSMString Extension() const;
    CKSMString FilterName() const;
    CKSMString EditProgramName() const;
    void SetDescription(const CKSMString &text);
    void SetExtension(const CKSMString &text);
    void SetFilterName(const CKSMString &text);
    void SetEditProgramName(const CKSMString &text);
    void SetDatasetFileName(const CKSMString &text);
    CKSMString DatasetFileName() const;
    bool HasDatasetFileName() const;
    LinkType GetLinkType() const;
    void SetLinkType(LinkType type);
    int StaticShade() const;
    void SetStaticShade(int shade);
    double SunAzimuth() const;
    double SunAngle() const;
    void SetSunAzimuth(double azimuth);
    void SetSunAngle(double angle);
    bool Editable() const;
    void SetEditable(bool editable);
    void SetupStreamExtents(const CKSMDSCoord &topLeft, const CKSMDSCoord &bottomRight);

    bool HasTheSameDatasetHeader(const CKSMLayer &other) const;
    bool HasTheSameDataset(const CKSMLayer &other) const;
    int CompareDatasetFileName(const CKSMString &name) const;
    int CompareDatasetFileName(const char *name) const;
    CKSMError SetDatasetHeader(CKSMDatasetHeader &header, bool take);
    CKSMError GetDatasetHeader(CKSMDatasetHeader &out) const;
    CKSMError SetAlgorithmToLayerAsVDS(const CKSMAlgorithm &algorithm);
    bool GetNumBitsAndSignageBasedOnCellsize(int &bits, bool &isSigned) const;
    bool HasNullcells() const;
    bool ResetBandId(CKSMBandId &band, int index);

    CKSMTransform *GetLastTransform();
    bool AddTransform(TransformType type);
    void RemoveAllTransforms();
    void DeleteOutputTransforms();
    bool RemoveTransforms();
    // All four numbers convert into each other implicitly, so swapped arguments still compile.
    // Limits read as doubles lose their fraction here: 254.9 arrives as 254.
    bool UpdateContrastBrightness(double contrast, double brightness, int min, int max,
                                  const CKSMTransform &key);
    double GetLastTransformOutputRangeY() const;
    double GetLastTransformOutputMinY() const;
    double GetLastTransformOutputMaxY() const;
    bool GetLastTransformOutputLimits(double &min, double &max) const;
    bool GetFirstTransformInputLimits(double &min, double &max) const;
    bool SetTransformClip(double percent);
    bool SetTransformToGaussianEqualize(double deviation);
    bool SetTransformToHistogramEqualize();
    CKSMError TransHistMatch();

    void GetFormula(CKSMFormula &out) const;
    CKSMError SetFormula(const CKSMFormula *formula);
    CKSMError SetLayerFormula(const CKSMString &text);
    CKSMError SetLayerFormula(const char *text);

  private:
    void rebuild_lists();
    bool make_first_transform_linear();

    // True from the start, even while the record is null; a layer that merely views a surface's
    // record has to clear it.
    bool m_ownTheMem = true;
    Stream *m_record = nullptr;
    // Both lists are declared after the record pointer, so they are still alive in the
    // destructor's body and are destroyed before the pointer member.
    CKSMTransformList m_transforms;
    CKSMKernelList m_kernels;
};

// Adds no data members to the base list, so searches and walks keep their place in the caller's
// iterator.
class CKSMLayerList : public CKSMPtrList<CKSMLayer, CKSMSurface, Stream> {
  public:
    explicit CKSMLayerList(CKSMSurface *owner = nullptr);

    CKSMLayer *GetFirstActiveLayer(CKSMLayer::Type type);
    CKSMLayer *GetFirstActiveRasterLayer();
    CKSMString GetFileNameOfFirstActiveRasterLayer() const;
    Iterator ContainsDataset(const CKSMString &name);
    const CKSMLayer *FindContainsDataset(const CKSMString &name) const;
    int GetDatasetFileNames(std::vector<CKSMString> &names) const;
    int GetNumOfDatasetFiles() const;
    CKSMError RemoveDataset(const CKSMString &name, CKSMAlgorithm *algorithm);
    CKSMError MoveDataset(const CKSMString &name, const CKSMString &after,
                          CKSMAlgorithm *algorithm);
    void DeleteOutputTransforms();
    bool RemoveTransforms();
    bool UpdateContrastBrightness(double contrast, double brightness, int min, int max,
                                  const CKSMTransform &key);
    void SetLinearPropertiesOfTheLastTransformOfAllLayers(int min, int max);
    bool GetLastTransformOutputLimits(double &min, double &max) const;
    bool GetFirstTransformInputLimits(double &min, double &max) const;
    bool GetNumBitsAndSignageBasedOnCellsize(int &bits, bool &isSigned) const;
    bool IsBGR() const;
    // The position is a non-const reference, so the call can move the caller's iterator even
    // though the list is const; pass a copy to keep the old place.
    bool CheckNextLayerType(Const_iterator &position, CKSMLayer::Type type) const;
    bool IsPseudo() const;
    bool HasLayersOfGivenType(CKSMLayer::Type type, bool onlyOn) const;
    // The flag comes first here but last in HasLayersOfGivenType. Swapped arguments do not
    // compile, because a bool does not convert implicitly to Type.
    void TurnOffLayersOfGivenType(bool off, CKSMLayer::Type type);
    void TurnOffAllVectorLayers(bool off);
    bool HasRasterLayers(bool onlyOn) const;
    void TurnOffAllRasterLayers(bool off);
    bool AnyLayerGotNullcells() const;
    CKSMLayer *AddNewLayer(CKSMLayer::Type type);
    CKSMLayer *AddDuplicatedObject(const CKSMLayer &layer);
    CKSMLayer *GetLayerWithGivenTypeAndDatasetFileName(CKSMLayer::Type type,
                                                       const CKSMString &name);
    void CopyDatasetHeader(const CKSMLayerList &other);
    bool RecreateMultiBandLayers(CKSMDatasetHeader &header);
    // Start a walk with the First call and continue with the Next call on the same position while
    // the result is true.
    bool GetFirstDataset(Const_iterator &position) const;
    bool GetNextDataset(Const_iterator &position) const;
    bool GetFirstLayerOfDataset(Iterator &position, const CKSMString &name);
    // Takes no name, so the walk depends on the position left by GetFirstLayerOfDataset; do not
    // remove that layer between calls.
    bool GetNextLayerOfDataset(Iterator &position);

  private:
    CKSMLayer *append_owned(CKSMLayer *layer);
};
