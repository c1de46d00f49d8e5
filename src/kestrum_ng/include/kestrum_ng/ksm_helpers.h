#pragma once
// Static tests and conversions on core records that the algorithm class, the balancer and the
// compressor share, and the wrapper of one virtual-dataset handle of the processing engine.

#include "kestrum_ng/ksm_error.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/convtype.h"

struct VDataset;
struct MmVDataset;
class CKSMAlgorithm;
class CKSMDatasetHeader;
class CKSMLayer;

class CKSMHelper {
  public:
    static bool IsDefault(Stream *layer, StreamType type);
    static bool IsDefault(Surface *surface);
    static bool IsDefault(CoordSpace *space);
    static bool IsDefault(Algorithm *algorithm);
    static bool IsCoordSpaceCompatible(const CoordSpace *a, const CoordSpace *b, double tolerance);
    static bool IsCoordSpaceCompatible(const Algorithm *a, const Algorithm *b, double tolerance);
    static bool IsColorModeCompatible(const Algorithm *a, const Algorithm *b);
    static bool CanBeBalanced(const CKSMLayer &layer);
    static void SafeCopy(char **target, const char *source);
    // The bits a value (or the larger magnitude of a range) needs, with a sign bit for negative
    // values; 0 needs 1 bit, unsigned.
    static void CalcBitsAndSignage(int &bits, bool &isSigned, double value);
    static void CalcBitsAndSignage(int &bits, bool &isSigned, double minimum, double maximum);
};

// One engine handle. A handle that the wrapper owns is closed when the wrapper is reset or
// destroyed; copies never own (the source keeps closing its handle).
class CKSMVDataset {
  public:
    CKSMVDataset(VDataset *handle = nullptr, bool own = false);
    CKSMVDataset(const CKSMVDataset &other);
    CKSMVDataset &operator=(const CKSMVDataset &other);
    virtual ~CKSMVDataset();

    void Destroy();
    void SetKssVDataset(VDataset *handle, bool own);
    // A line reader of a dataset (vds_mmopen), owned or not.
    void SetKssMmVDataset(MmVDataset *handle, bool own);
    bool HasObj() const;
    VDataset *VDatasetPtr() const;
    operator VDataset *() const;
    MmVDataset *MmVDatasetPtr() const;
    bool &OwnTheMem();

    bool VdsOpen(CKSMDatasetHeader *header, int firstLine, int lines, int firstCell, int cells,
                 char **bands, int bandCount, char **message);
    CKSMError VdsMmOpen(CKSMDatasetHeader *header, int firstLine, int lines, int firstCell,
                        int cells, int *bands, int bandCount, CellTypeCode cellType);
    bool VdsOpenAlgRgbh(CKSMAlgorithm *algorithm, char **errorText);
    CKSMError VdsRead(char **lines, RasterLineSeg **segments, bool flag);
    CKSMError VdsMmRead(void **lines, RasterLineSeg **segments, int line, unsigned int flags);
    void VdsClose();
    void VdsMmClose();

  private:
    uint32_t m_reserved = 0;
    char *m_text = nullptr;
    VDataset *m_handle = nullptr;
    MmVDataset *m_mm = nullptr;
    bool m_own = false;
};
