#pragma once
// A dataset header record with a clear rule of ownership. Attaching a record (constructor,
// SetKssDatasetHeader): none gives a new empty record, owned; `adopt` takes the caller's record;
// `copy` makes an owned deep copy; otherwise the wrapper borrows the record and never frees it.
// Copying a wrapper that owns its record makes a deep copy; a copy of a borrowing wrapper
// borrows. When an owned record is freed, the algorithm of a virtual dataset inside it goes with
// it only while the wrapper owns that algorithm (SetOwnAlgMem).

#include "kestrum_ng/ksm_coords.h"
#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_string.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "wavelet/wvl_kwv.h"

#include <vector>

class CKSMAffineTransform;
class CKSMAlgorithm;
class CKSMCoordSpace;
class CKSMLayer;
class CKSMVDataset;

// The dataset types of a header (None 0 ... KSStorage 2 ... Translated 7).
using DatasetType = DataSetType;

class CKSMDatasetHeader {
  public:
    // The cell types, value for value those of the core library.
    enum E_CellType {
        ECT_None = 0,
        ECT_Unknown = 1,
        ECT_Unsigned8BitInteger = 2,
        ECT_Unsigned16BitInteger = 3,
        ECT_Unsigned32BitInteger = 4,
        ECT_Signed8BitInteger = 5,
        ECT_Signed16BitInteger = 6,
        ECT_Signed32BitInteger = 7,
        ECT_IEEE4ByteReal = 8,
        ECT_IEEE8ByteReal = 9,
    };
    static CellTypeCode ECellType_To_CellType(E_CellType type);
    static E_CellType CellType_To_ECellType(CellTypeCode type);

    CKSMDatasetHeader(DatasetHeader *header = nullptr, bool adopt = false, bool copy = false);
    CKSMDatasetHeader(const CKSMDatasetHeader &other);
    CKSMDatasetHeader &operator=(const CKSMDatasetHeader &other);
    virtual ~CKSMDatasetHeader();

    void Destroy();
    void SetKssDatasetHeader(DatasetHeader *header, bool adopt, bool copy);
    bool CreateDefault();
    void FreeContents();
    void SetOwnAlgMem(bool own);
    bool &OwnTheMem();
    bool HasObj() const;

    // Reads any dataset's header; on failure the wrapper holds no record.
    CKSMError Load(const CKSMString &path);
    // Writes the world file first when the preferences ask for it on save, then the header. A
    // path under 3 characters writes a translated dataset's header beside its data file; for any
    // other dataset it is error 12 and nothing is written.
    CKSMError Save(const CKSMString &path);
    // The built-in formats and those of the raster translators, as descriptions and extensions
    // in step; both empty when no translator is installed.
    static CKSMError GetSupportedRasterFormats(std::vector<CKSMString> &descriptions,
                                               std::vector<CKSMString> &extensions);

    // Raster information (a record must be held, except where said).
    int CellsPerLine() const;
    int NrOfLines() const;
    int NrOfBands() const;
    E_CellType GetCellType() const;
    void SetCellType(E_CellType type);
    int NrOfBytesPerCellPerBand() const;
    bool HasNullcells() const; // no record: false
    double NullCell() const;
    DatasetType GetDatasetType() const;
    // Cell sizes are stored as absolute values, multiplied by the scale when useScale. False
    // without a record.
    bool SetRasterInfo(unsigned int cellsPerLine, unsigned int lines, double cellWidth,
                       double cellHeight, double scale, bool useScale, E_CellType cellType,
                       bool hasNull, double nullValue, DatasetType type);
    // The same for each value whose pointer is given (cell sizes only with both pointers).
    void SetRasterInfo(unsigned int *cellsPerLine, unsigned int *lines, double *cellWidth,
                       double *cellHeight, double *scale, bool *useScale, E_CellType *cellType,
                       bool *hasNull, double *nullValue, DatasetType *type);
    void SetRasterInfoEx(double registrationX, double registrationY, double registrationCellX,
                         double registrationCellY, unsigned int cellsPerLine, unsigned int lines,
                         double cellWidth, double cellHeight, double scale, bool useScale,
                         E_CellType cellType, bool hasNull, double nullValue, DatasetType type);
    void SetDataFileName(const char *name);
    const char *DatasetFileName() const;
    void SetCoordSpace(const CKSMCoordSpace *space);
    static int CellTypeSize(E_CellType type);
    static int NumOfBitsExcludesSign(E_CellType type);
    static bool Signed(E_CellType type);
    // Bits, signedness and range of the cells (8 x bytes, 0 to 2^bits). The algorithm of a
    // virtual dataset answers for its own header; until then such a header answers false.
    bool GetNumBitsAndSignage(int &bits, bool &isSigned, double &low, double &high, int = 0,
                              bool = false, double = 0.0, void (*)() = nullptr) const;

    // Virtual datasets (the members that take an algorithm or a virtual dataset are defined with
    // those classes).
    bool IsVirtual() const;
    CKSMError SetAsVirtualBasedOnAlg(CKSMAlgorithm *algorithm);
    CKSMError SetupDshFromAlg(CKSMAlgorithm *algorithm);
    bool VdsOpen(CKSMVDataset *vds, int firstLine, int lines, int firstCell, int cells,
                 char **bands, int bandCount, char **message);
    bool VdsVOpen(CKSMVDataset *vds, int firstLine, int lines, int firstCell, int cells, int *bands,
                  int bandCount, char **message);
    CKSMError VdsMmOpen(CKSMVDataset *vds, int firstLine, int lines, int firstCell, int cells,
                        int *bands, int bandCount, CellTypeCode cellType);

    // Cells and coordinates of the header's own space.
    CKSMError ConvertCellToCoord(double cellX, double cellY, DSCoord *out) const;
    CKSMError ConvertCellToCoordEx(double cellX, double cellY, DSCoord *out, double cosine,
                                   double sine) const;
    CKSMError ConvertCoordToCell(DSCoord *coord, double *cellX, double *cellY) const;
    CKSMError ConvertCoordToCellEx(DSCoord *coord, double *cellX, double *cellY, double cosine,
                                   double sine) const;
    // Point by point over the first min(size) pairs (outputs resized to that); the error is that
    // of point 0, converted last.
    CKSMError ConvertCoordToCellEx(const std::vector<double> &x, const std::vector<double> &y,
                                   std::vector<double> &cellX, std::vector<double> &cellY,
                                   double cosine, double sine) const;
    CKSMError ConvertCellToCoordEx(const std::vector<double> &cellX,
                                   const std::vector<double> &cellY, std::vector<double> &x,
                                   std::vector<double> &y, double cosine, double sine) const;

    // Band identifiers and the header beside a compressed image.
    CKSMString GetBandDescription(int index) const;
    bool ResetBandId(CKSMLayer *layer, int index) const; // defined with the layer class
    // Greyscale: "Grey" (and "AllOpacity" second); RGB: "Red", "Green", "Blue" (and
    // "AllOpacity" fourth); multiband: the identifiers kept, resized to the count (the last
    // "AllOpacity" with an opacity band). Error 171 without memory, the header unchanged.
    CKSMError ResetBandIDs(int bandCount, WVLFileColorSpace colorSpace, bool opacityBand);
    // Makes this header describe a compressed file (a translated dataset named from the output
    // path) and saves it beside the output with the header extension.
    CKSMError WriteCompressedHeader(const CKSMString &outputPath, WVLFileColorSpace colorSpace,
                                    int bandCount, E_CellType cellType, unsigned int cellsPerLine,
                                    unsigned int lines, bool useScale, double scale, bool hasNull,
                                    double cellWidth, double cellHeight,
                                    const char *headerExtension, const char *dataExtension,
                                    bool opacityBand);

    // World files: the affine transform of a georeferenced header (false, `out` unchanged, for
    // a RAW one), and that transform written as a world file (defined with the transform).
    bool GetAffineTransform(CKSMAffineTransform &out) const;
    bool WriteWorldFile(const CKSMString &path) const;

    // Regions (their points in cell coordinates).
    RegionInfo *FindRegion(const char *name);
    bool HasIdenticalRegionPoints_InCellCoord(const std::vector<double> &x,
                                              const std::vector<double> &y) const;
    // A polygon region under the name, or "name_1", "name_2" ... when taken, at the front of the
    // list; null when no region could be made.
    RegionInfo *AddNewRegion(const char *name, const std::vector<double> &x,
                             const std::vector<double> &y);
    RegionInfo *AddRegion_Test();

  protected:
    RasterInfo &GetRasterInfo() const;
    VectorInfo &GetVectorInfo() const;

    static void select_RGB_bands_from_dataset(const DatasetHeader *header, int *red, int *green,
                                              int *blue);
    static void setup_RGB_stream(Stream *layer, const DatasetHeader *header, StreamType type,
                                 int band, const char *datasetName);
    static int setup_extents_from_raster_dsh(DatasetHeader *header, DSCoord *topLeft,
                                             DSCoord *bottomRight);

  private:
    friend class CKSMAlgorithm;
    friend class CKSMLayer;
    friend class CKSMSurface;
    friend class CKSMVDataset;
    friend class CKSMImageCompressor;
    friend class CKSMJp2kCompressor;
    DatasetHeader *DatasetHeaderPtr();
    operator const DatasetHeader *() const;

    void attach(DatasetHeader *header, bool adopt, bool copy);
    void detach_borrowed_algorithm();

    DatasetHeader *m_header = nullptr;
    bool m_ownHeader = false;
    bool m_ownAlgorithm = true;
};
