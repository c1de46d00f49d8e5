#pragma once
// A surface of an algorithm (a Surface record) with its layer list, and the surfaces of an
// algorithm as a list with the queries and switches the algorithm class forwards to it.
//
// Ownership: surfaces that a list builds view the algorithm's records; a copy made by
// assignment or copy construction owns a deep copy of the record, so no two wrappers free one.

#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_layer.h"
#include "kestrum_ng/ksm_string.h"
#include "kestrum_ng/ksm_wrappers.h"

#include "kestrum/records/algorithm.h"

#include <vector>

class CKSMAlgorithm;

class CKSMSurface {
  public:
    enum E_ColorMode : int {
        Unknown = ColorMode_Unknown,
        RGB = ColorMode_RGB,
        HSI = ColorMode_HSI,
        PSEUDO = ColorMode_PSEUDO,
        RTSHADE = ColorMode_RTSHADE,
        DATASET = ColorMode_DATASET,
    };

    CKSMSurface();
    explicit CKSMSurface(Surface *record);
    CKSMSurface(const CKSMSurface &other); // a deep copy, owned
    CKSMSurface &operator=(const CKSMSurface &other);
    virtual ~CKSMSurface();

    void Destroy();
    void Release() { Destroy(); } // the owner's unlinking frees through it
    CKSMError Create(Surface *record);

    Surface *GetPtr() { return m_record; }
    const Surface *GetPtr() const { return m_record; }
    bool &OwnTheMem() { return m_ownTheMem; }
    bool IsEmpty() const { return m_record == nullptr; }
    bool operator==(const Surface *record) const { return m_record == record; }
    CKSMLayerList &GetLayerList() { return m_layers; }
    const CKSMLayerList &GetLayerList() const { return m_layers; }
    CKSMLayerList *GetLayerListPtr() { return &m_layers; }
    void GetFirstListObjPtr(Stream **first);
    void Free(CKSMLayer &layer);
    void UpdateFirstPtr(CKSMLayer &layer);
    int GetLayerCount() const;

    bool IsOff() const;
    void SetOn(bool on);
    CKSMString Name() const;
    void SetName(const CKSMString &name);
    CKSMString LutName() const;
    void SetLutName(const CKSMString &name);
    double Zscale() const;
    void SetZscale(double scale);
    double Zoffset() const;
    void SetZoffset(double offset);
    double Transparency() const;
    void SetTransparency(double transparency);
    E_ColorMode DisplayColorMode() const;
    void SetDisplayColorMode(const E_ColorMode &mode);
    bool IsPseudo() const;
    bool IsRealTimeSunShade() const;

    CKSMLayer *GetFirstActiveLayer(CKSMLayer::Type type);
    CKSMLayer *GetFirstActiveRasterLayer();
    int GetDatasetFileNames(std::vector<CKSMString> &names) const;
    int GetNumOfDatasetFiles() const;
    const CKSMLayer *FindContainsDataset(const CKSMString &name) const;
    CKSMError RemoveDataset(const CKSMString &name, CKSMAlgorithm *algorithm);
    CKSMError MoveDataset(const CKSMString &name, const CKSMString &after,
                          CKSMAlgorithm *algorithm);
    void DeleteOutputTransforms();
    bool UpdateContrastBrightness(double contrast, double brightness, int min, int max,
                                  const CKSMTransform &key);
    bool GetLastTransformOutputLimits(double &min, double &max) const;
    bool GetFirstTransformInputLimits(double &min, double &max) const;
    bool RemoveTransforms();
    bool GetNumBitsAndSignageBasedOnCellsize(int &bits, bool &isSigned) const;
    bool IsBGR() const;
    bool AnyLayerGotNullcells() const;
    bool HasLayersOfGivenType(CKSMLayer::Type type, bool onlyOn) const;
    void TurnOffLayersOfGivenType(bool off, CKSMLayer::Type type);
    void TurnOffAllVectorLayers(bool off);
    bool HasRasterLayers(bool onlyOn) const;
    void TurnOffAllRasterLayers(bool off);

    // Turns the single layer of a default algorithm's surface into a display of the header:
    // greyscale for one or two bands, red, green and blue layers for more. The layers refer to
    // the caller's header (no copy).
    static CKSMError CreateSurfaceFromDatasetHeader_BasedOnTheDefaultAlg(Surface *surface,
                                                                         DSCoord &topLeft,
                                                                         DSCoord &bottomRight,
                                                                         DatasetHeader *header);

  private:
    bool m_ownTheMem = true;
    Surface *m_record = nullptr;
    CKSMLayerList m_layers;
};

class CKSMSurfaceList : public CKSMPtrList<CKSMSurface, CKSMAlgorithm, Surface> {
  public:
    explicit CKSMSurfaceList(CKSMAlgorithm *owner = nullptr);

    CKSMError Create(CKSMAlgorithm *algorithm, bool freeRecords);
    CKSMSurface *GetFirstActiveSurface(bool withRasterLayers);
    const CKSMSurface *GetFirstActiveSurface(bool withRasterLayers) const;
    const CKSMLayer *ContainsDataset(const CKSMString &name) const;
    int GetDatasetFileNames(std::vector<CKSMString> &names, bool firstActiveOnly) const;
    int GetNumOfDatasetFiles(bool firstActiveOnly) const;
    CKSMError RemoveDataset(const CKSMString &name);
    CKSMError MoveDataset(const CKSMString &name, const CKSMString &after);
    void DeleteOutputTransforms();
    bool UpdateContrastBrightness(double contrast, double brightness, int min, int max,
                                  const CKSMTransform &key);
    bool GetLastTransformOutputLimits(double &min, double &max, bool firstActiveOnly) const;
    bool GetFirstTransformInputLimits(double &min, double &max, bool firstActiveOnly) const;
    bool RemoveTransforms();
    bool GetNumBitsAndSignageBasedOnCellsize(int &bits, bool &isSigned) const;
    bool HasLayersOfGivenType(CKSMLayer::Type type, bool firstActiveOnly) const;
    void TurnOffLayersOfGivenType(bool off, CKSMLayer::Type type, bool firstActiveOnly);
    void TurnOffAllVectorLayers(bool off, bool firstActiveOnly);
    bool HasRasterLayers(bool onlyOn, bool firstActiveOnly) const;
    void TurnOffAllRasterLayers(bool off, bool firstActiveOnly);
    bool AnyLayerGotNullcells(bool firstActiveOnly) const;
    bool IsBGR() const;
    bool IsPseudo() const;
    bool IsRealTimeSunShade() const;

  private:
    template <class Fn> void each(bool firstActiveOnly, Fn fn);
    template <class Fn> void each(bool firstActiveOnly, Fn fn) const;
};
