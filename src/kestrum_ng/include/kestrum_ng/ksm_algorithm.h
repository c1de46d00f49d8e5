/*
 * Wraps one core Algorithm record as an object that can be loaded, built, edited, saved and read
 * as an image. The surface list and the cached extents describe the record held in m_record, so a
 * change of record has to refresh them as well. An image read has a fixed order: BeginRead with a
 * size and two corners, then calls of one of the ReadLine methods, then EndRead. Record, reading
 * state and lent-out headers are raw pointers, so freeing them is the work of the methods and not
 * of member destructors.
 */
#pragma once
// The object layer's algorithm: one core Algorithm record that the object owns (copies are deep),
// one surface view per surface record (rebuilt after every change of record), the state that
// reads the algorithm as an image line by line, and a lock that keeps a reader and a destroyer
// of one object apart.
//
// Headers that SetupDshFromAlg or SetDshdrAsVirtual fill only borrow the record: they do not
// free it, and a later reload of the algorithm first detaches it from them, so no header points
// into a freed record. CreateFromVirtualDatasetHeader takes a header's record once and clears
// the header's claim on it.

#include "kestrum_ng/ksm_color.h"
#include "kestrum_ng/ksm_coords.h"
#include "kestrum_ng/ksm_dataset_header.h"
#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_frame.h"
#include "kestrum_ng/ksm_helpers.h"
#include "kestrum_ng/ksm_layer.h"
#include "kestrum_ng/ksm_string.h"
#include "kestrum_ng/ksm_surface.h"
#include "kestrum_ng/ksm_threads.h"
#include "kestrum_ng/ksm_transform.h"

#include "kestrum/records/algorithm.h"
#include "wavelet/wvl_kwv.h"

#include <vector>

// A forward declaration is enough because VDataset appears here only behind pointers; code that
// looks inside one needs the full definition.
struct VDataset;

class CKSMAlgorithm : public IKSMFile {
  public:
    // The enumerators take their values from the core library's constants, so a cast between this
    // type and the core's number keeps its meaning without a conversion table. They are unscoped,
    // so their names share the class scope with the two enums below: a second enumerator called
    // None would not compile.
    enum E_ViewMode : int {
        Planimetric2D = ViewMode_Planimetric2D,
        Planimetric3D = ViewMode_Planimetric3D,
        Perspective3D = ViewMode_Perspective3D,
        Flythrough = ViewMode_Flythrough,
        EpipolarModel = ViewMode_EpipolarModel,
    };
    enum E_ProcessVectorFlag : int {
        None = ProcessVectors_None,
        MergeWithRaster = ProcessVectors_MergeWithRaster,
        AfterRasterOkay = ProcessVectors_AfterRasterOkay,
    };
    enum E_MosaicType : int { Overlay = MosaicType_Overlay, Feather = MosaicType_Feather };

    CKSMAlgorithm();
    // Declaring copy operations and a destructor means that the compiler supplies no move
    // operations. A std::move, or the growth of a vector of these objects, therefore ends in a
    // deep copy of the whole record; pass by reference where no second record is wanted.
    CKSMAlgorithm(const CKSMAlgorithm &source);
    // Being explicit, this cannot turn a pointer into a temporary object unnoticed. Without that,
    // IsCompatibleWith(pointer) would compile by copying the whole algorithm just to compare it.
    explicit CKSMAlgorithm(const CKSMAlgorithm *source);
    CKSMAlgorithm &operator=(const CKSMAlgorithm &source);
    ~CKSMAlgorithm() override;

    void InitToDefaultValues();

    // ---- Record access ----
    Algorithm *Ptr() const { return m_record; }
    // Lets the object be passed where the core library takes an Algorithm pointer. Ownership stays
    // here, so the receiver must not free it. Even a const object yields a writable record, and a
    // change made through the pointer passes by this class: neither the surface views nor the
    // cached extents are told of it. In a condition, the conversion tests the record pointer, so
    // an object without a record counts as false.
    operator Algorithm *() const { return m_record; }
    bool IsEmpty() const { return m_record == nullptr; }
    // Gives the live list, not a copy. The views in it are rebuilt when the record changes, so a
    // pointer or reference to one of them has to be fetched again after a load.
    CKSMSurfaceList &GetSurfaces() { return m_surfaces; }
    CKSMString GetVersion() const;
    CKSMString GetFileName() const;
    CKSMString GetDescription() const;
    CKSMString GetAuthor() const;
    CKSMString GetComments() const;
    void SetAuthor(const CKSMString &text);
    void SetDescription(const CKSMString &text);
    void SetComments(const CKSMString &text);
    void GetFirstListObjPtr(Surface **out);
    void UpdateFirstPtr(CKSMSurface &surface);
    void Free(CKSMSurface &surface);
    Algorithm *GetPtr() const { return m_record; } // the owner's record, for the surface list

    // ---- Loading, building, saving ----
    CKSMError Load(const CKSMString &name);
    CKSMError LoadAlgorithmFile(const CKSMString &name);
    CKSMError LoadNonAlgorithmFile(const CKSMString &name);
    CKSMError LoadVirtualDataset(const CKSMString &name, double limitsPercent, double clipPercent);
    static CKSMError Create(CKSMAlgorithm **out, CKSMString &name);
    CKSMError CreateAlgorithmFromDatasetFile(const CKSMString &name);
    static bool IsAlgorithmFile(const CKSMString &name);
    bool IsFileFormatSupported(const CKSMString &name) const;
    CKSMError EgFromBuffer(char *text);
    CKSMError EpToBuffer(char **text);
    // A name under 2 characters is error 9 and writes nothing.
    CKSMError Save(const CKSMString &name);

    // ---- Exchange with dataset headers ----
    CKSMError GetDataSetHeader(CKSMDatasetHeader &out, bool fitCellSize, bool embedCopy);
    // Afterwards the header and this object look at the same record, so an edit made through one
    // is seen through the other, and the object has to stay alive while the header uses the
    // record.
    CKSMError SetupDshFromAlg(CKSMDatasetHeader &header);
    CKSMError SetDshdrAsVirtual(CKSMDatasetHeader &header);
    bool CreateFromVirtualDatasetHeader(CKSMDatasetHeader &header);

    // ---- Reading as an image ----
    bool IsProgressive() const override;
    bool SetCallbackClient(IKSMImageCallback *client) const override;
    // The corners are non-const references, so the call can change them; a caller that needs the
    // exact window should read them back and not rely on the values it passed. BeginRead takes its
    // corners in the same way.
    CKSMError SetView(unsigned int width, unsigned int height, CKSMDSCoord &topLeft,
                      CKSMDSCoord &bottomRight) override;
    CKSMError BeginRead(unsigned int width, unsigned int height, CKSMDSCoord &topLeft,
                        CKSMDSCoord &bottomRight, CellType cellType, bool smooth) override;
    void EndRead() const override;
    CKSMError ReadLineRGB(unsigned char *line) override;
    CKSMError ReadLineARGB(unsigned int *line, unsigned char alpha) override;
    CKSMError ReadLineBIL(unsigned char **bands) override;
    CKSMString GetDatum() override;
    CKSMString GetProjection() override;
    CKSMString GetUnits() override;
    double GetOriginX() const override;
    double GetOriginY() const override;
    double GetCellSizeX() const override;
    double GetCellSizeY() const override;
    // Not const, unlike the size and origin getters above: the cached extent fields are not
    // mutable, so only a non-const method can fill them. That is why code holding a const
    // algorithm cannot call any of the three forms.
    CKSMError GetMaxExtents(double *topLeftX, double *topLeftY, double *bottomRightX,
                            double *bottomRightY, bool recompute) override;
    unsigned int GetWidth() const override;
    unsigned int GetHeight() const override;
    // Differs from the override only in taking references for pointers, so the call site chooses:
    // GetMaxExtents(&a, &b, &c, &d, true) reaches the override, GetMaxExtents(a, b, c, d, true)
    // this one.
    CKSMError GetMaxExtents(double &topLeftX, double &topLeftY, double &bottomRightX,
                            double &bottomRightY, bool recompute);
    CKSMError GetMaxExtents(CKSMDSCoord &topLeft, CKSMDSCoord &bottomRight, bool recompute);
    bool VdsOpenAlgRgbh(CKSMVDataset *wrapper, char **errorText);
    CKSMError GoAlgorithm(int width, int height, IKSMStatusClient *client);
    void setup_alg_trans_int(double windowWidth, double windowHeight);
    void setup_vds_histograms(VDataset *handle, IKSMStatusClient *client);

    // ---- Datasets ----
    CKSMError AddDataset(CKSMString &name);
    // The name is a non-const reference, so the call can rewrite it, and a literal or a temporary
    // string does not bind. RemoveDataset, MoveDataset and ContainsDataset take const references
    // and accept both.
    CKSMError AddAlgorithmFile(CKSMString &name);
    CKSMError AddRasterImageFile(CKSMString &name);
    unsigned char AddStream(Stream *layer, char *datasetName);
    // The four flags share one type and stand side by side, so swapping two of them compiles
    // without a warning; check their order at each call. Success comes back as an unsigned char,
    // not as a CKSMError, so no error detail reaches the caller through the result.
    unsigned char _LoadDatasetIntoLayer(Stream *layer, char *directory, char *datasetName,
                                        unsigned char keepOthers, unsigned char adaptAlgorithm,
                                        unsigned char rereadHeader, unsigned char reproject);
    unsigned char _IsRegionEditOverlay(Stream *layer);
    void _ChangeAlgCspace(CoordSpace *space);
    void _ChangeAlgExtents(DSCoord *topLeft, DSCoord *bottomRight);
    unsigned char _CanChangeExtents();
    CKSMError RemoveDataset(const CKSMString &name);
    void PreprocessLayerRemoval(CKSMLayer *layer);
    CKSMError MoveDataset(const CKSMString &from, const CKSMString &to);
    bool ContainsDataset(const CKSMString &name) const;
    int GetDatasetFileNames(std::vector<CKSMString> &names, bool firstActiveOnly) const;
    int GetNumOfDatasetFiles(bool firstActiveOnly) const;
    bool IsCompatibleWith(const CKSMAlgorithm &other) const;
    bool IsCompatibleWith(Algorithm *other) const;

    // ---- In-memory and region algorithms ----
    CKSMError CreateInMemoryAlgorithmFromDatasetHeader(CKSMDatasetHeader &header);
    CKSMError CreateInMemAlg(const CKSMAlgorithm &source);
    // The polygon comes as two parallel vectors: point i is (x[i], y[i]), so both need the same
    // length. The region methods below use the same layout.
    CKSMError CreateInregionForInMemAlg(const char *regionName, const std::vector<double> &x,
                                        const std::vector<double> &y);
    CKSMError CreateInMemInregionAlg(const CKSMAlgorithm &source, const char *regionName,
                                     const std::vector<double> &x, const std::vector<double> &y);
    bool SetFormulaeInAllLayersAsInregion(const char *regionName);
    bool IsInMemAlg() const;
    bool ConvertWorldToCell_InDuplicatedDatasetHeader(const std::vector<double> &x,
                                                      const std::vector<double> &y,
                                                      std::vector<double> &cellX,
                                                      std::vector<double> &cellY) const;
    bool HasIdenticalRegionPoints_InCellCoord_InDuplicatedDatasetHeader(
        const std::vector<double> &x, const std::vector<double> &y, double tolerance) const;
    bool ModifyPolygonOfInregion_InDuplicatedDatasetHeader(const std::vector<double> &x,
                                                           const std::vector<double> &y);
    static bool Test_CreateInMemAlg(CKSMAlgorithm &target, const char *fileName);

    // ---- Properties, geometry and display settings ----
    int OutputHeight() const;
    void SetOutputHeight(int value);
    int OutputWidth() const;
    void SetOutputWidth(int value);
    int GetCanvasHeight() const;
    void SetCanvasHeight(int value);
    int GetCanvasWidth() const;
    void SetCanvasWidth(int value);
    int GetOffsetX() const;
    void SetOffsetX(int value);
    int GetOffsetY() const;
    void SetOffsetY(int value);
    double GetDpiX() const;
    void SetDpiX(double value);
    double GetDpiY() const;
    void SetDpiY(double value);
    int EnforceAspectRatio() const;
    // On a non-const object a plain read also picks this overload, and what it returns is the
    // stored int itself: an assignment through it runs no setter code. The overload with a bool
    // parameter is the setting form, and the const one gives a copy.
    int &EnforceAspectRatio();
    void EnforceAspectRatio(bool enforce);
    int CalcHistograms() const;
    void SetCalcHistograms(int value);
    int DoOptimisation() const;
    void SetDoOptimisation(int value);
    int DoCompilation() const;
    void SetDoCompilation(int value);
    int Colour24Flag() const;
    int &Colour24Flag();
    E_ViewMode GetViewMode() const;
    void SetViewMode(E_ViewMode mode);
    E_ProcessVectorFlag GetProcessVectors() const;
    void SetProcessVectors(E_ProcessVectorFlag flag);
    double GetNullValue() const;
    void SetNullValue(double value);
    CKSMDatasetHeader::E_CellType OutputCellType() const;
    void SetOutputCellType(CKSMDatasetHeader::E_CellType type);
    E_MosaicType GetMosaicType() const;
    void SetMosaicType(E_MosaicType type);
    bool ConvertToGreyscale() const;
    bool bCSpaceChangeable() const;
    void SetCSpaceChangeable(bool changeable);
    // These four getters read fields of the object, not of the record, so they work even when
    // IsEmpty() is true and then give the initial 1.0, 0.0, 0 and 255 unless the fields have been
    // set.
    double Contrast() const { return m_contrast; }
    double Brightness() const { return m_brightness; }
    int TransfLowerLimit() const { return m_lowerLimit; }
    int TransfUpperLimit() const { return m_upperLimit; }

    void SetupColor24();
    void ReverseAlgStack();
    void SetBackgroundColor(const CKSMColor &colour);
    CKSMColor GetBackgroundColor() const;
    bool IsDefault() const;
    bool IsGeodetic() const;
    bool IsRawProjection() const;
    bool HasRotation() const;
    unsigned int GetNumberLayers() const;
    unsigned int GetNumberSurfaces() const;
    CKSMCoordSpace GetCoordSpace() const;
    CKSMError SetCoordSpace(CKSMCoordSpace &space);
    CKSMError GetExtents(CKSMDSCoord &topLeft, CKSMDSCoord &bottomRight) const;
    CKSMError SetExtents(const CKSMDSCoord &topLeft, const CKSMDSCoord &bottomRight);
    CKSMError AdjustBrCoordToCorrespondBrCell();
    CKSMError AdjustForAspect(double width, double height);
    bool KsmRethinkAlgorithm(int width, int height, double dpiX, double dpiY);
    // The number of output bands and, with `bands`, a new band identifier that owns the list of
    // them (one record a band, named after it; GetPtr()[i]); the caller deletes it.
    void KsmGetAlgorithmBandInfo(unsigned int *count, CKSMBandId **bands) const;
    bool GetWorldSize(double &width, double &height) const;
    bool GetWorldSizeEx(double &width, double &height) const;
    bool GetMeterFactor(double &factor) const;
    // Here fitCellSize is an int and the two flags after it are bools, which convert into each
    // other silently, so a wrong argument order goes unnoticed. The four sizes come back through
    // references; units and meterFactor are pointers.
    CKSMError GetDefaultDimensions(unsigned int &width, unsigned int &height, double &cellWidth,
                                   double &cellHeight, int fitCellSize, bool degrees, bool metres,
                                   CellSizeUnits *units, double *meterFactor);
    bool GetNumBitsAndSignage(int &bits, bool &isSigned, double &minimum, double &maximum,
                              bool fromInputLimits, bool firstActiveOnly) const;
    bool GetNumBitsAndSignageBasedOnCellsize(int &bits, bool &isSigned) const;
    bool ShouldOpenAsHRGB() const;
    bool GetLastTransformOutputLimits(double &minimum, double &maximum, bool firstActiveOnly) const;
    bool GetFirstTransformInputLimits(double &minimum, double &maximum, bool firstActiveOnly) const;
    void DeleteOutputTransforms();
    bool RemoveTransforms();
    bool UpdateContrastBrightness(double contrast, double brightness, int lower, int upper,
                                  const CKSMTransform &key, bool currentSurfaceOnly);
    bool UpdateContrastBrightness(double contrast, double brightness, int lower, int upper,
                                  bool currentSurfaceOnly);
    CKSMSurface *GetFirstActiveSurface();
    const CKSMSurface *GetFirstActiveSurface() const;
    CKSMSurface *GetCurrentSurface();
    CKSMSurface::E_ColorMode FirstSurfaceDisplayMode();
    void SetFirstSurfaceDisplayMode(const CKSMSurface::E_ColorMode &mode);
    CKSMLayer *GetFirstActiveLayer(CKSMLayer::Type type);
    CKSMLayer *GetFirstActiveRasterLayer();
    bool IsBGR() const;
    bool IsPseudo() const;
    bool IsRealTimeSunShade() const;
    bool HasLayersOfGivenType(CKSMLayer::Type type, bool firstActiveOnly) const;
    void TurnOffLayersOfGivenType(bool off, CKSMLayer::Type type, bool firstActiveOnly);
    bool HasRasterLayers(bool onlyOn, bool firstActiveOnly) const;
    void TurnOffAllRasterLayers(bool off, bool firstActiveOnly);
    void TurnOffAllVectorLayers(bool off, bool firstActiveOnly);
    bool AnyLayerGotNullcells() const;
    void _Change_Display_FromRTShade_To_PseudoMode_BeforeCompression();

  protected:
    void Destroy();

  private:
    // Opens the private overloads below, which work on raw DatasetHeader and Algorithm pointers,
    // to CKSMDatasetHeader; other callers go through the public overload that takes the wrapper.
    friend class CKSMDatasetHeader;
    CKSMError CreateInMemoryAlgorithmFromDatasetHeader(DatasetHeader *header);
    static CKSMError CreateInMemoryAlgorithmFromDatasetHeader(Algorithm **out,
                                                              DatasetHeader *header);
    void RemoveAllDuplcatedCachedDatasetHeader();
    // Headers that borrow this object's record (SetupDshFromAlg, SetDshdrAsVirtual).
    void lend_record_to(DatasetHeader *header);
    // Has to run before the record is freed or replaced, since a header still listed in
    // m_borrowers would otherwise keep a pointer to freed memory.
    void take_back_lent_record();
    // Const so that the const EndRead() can use it; it can reach the reading fields because they
    // are mutable.
    void release_reading() const;
    void invalidate_extents();

    // Members are built in the order of declaration, so m_surfaces exists before m_record has its
    // value and cannot be initialised from it. Destruction runs the other way round: cleanup that
    // needs the lock, the borrowers or the surface views belongs in the destructor's body, while
    // all of them still exist.
    CKSMSurfaceList m_surfaces;
    CKSMTransform m_transform;
    double m_contrast = 1.0;
    double m_brightness = 0.0;
    int m_lowerLimit = 0;
    int m_upperLimit = 255;
    DatasetHeader *m_inMemHeader = nullptr;
    RegionInfo *m_inMemRegion = nullptr;
    // The one owning pointer to the record. Null means that the object is empty, so test IsEmpty()
    // before following the pointer.
    Algorithm *m_record = nullptr;
    // The reading state; EndRead is const in the interface.
    mutable VDataset *m_reading = nullptr;
    // Pixels of 32 bits, the same width as the elements ReadLineARGB writes on platforms where
    // unsigned int has 32 bits.
    mutable uint32_t *m_line = nullptr;
    unsigned int m_viewWidth = 0;
    unsigned int m_viewHeight = 0;
    mutable unsigned int m_linesRead = 0;
    // Unlike the fields around them, these four have no initial value here, and neither have the
    // four extent fields below; they must be assigned before anything reads them.
    double m_viewTopLeftX, m_viewTopLeftY, m_viewBottomRightX, m_viewBottomRightY;
    mutable IKSMImageCallback *m_callback = nullptr;
    double m_extentTopLeftX, m_extentTopLeftY, m_extentBottomRightX, m_extentBottomRightY;
    // Mutable so that const methods such as EndRead() can take the lock too.
    mutable CKSMMutex m_lock;
    // Pointers to headers that belong to others: the list serves to detach them, not to free them.
    std::vector<DatasetHeader *> m_borrowers;
};
