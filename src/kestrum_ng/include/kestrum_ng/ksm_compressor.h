#pragma once
// The image compressors of the object layer. CKSMImageCompressor holds the settings of one
// compression (names, output size and cell size, colour space, bit depth, the command line's
// options), the input as an in-memory algorithm, its dataset header, the last error and message,
// the progress and the threads of a run, and fixes the order of a run's steps; what needs the
// compression libraries is left to a derived class. CKSMJp2kCompressor writes JPEG 2000 files and
// the wavelet format (".kwv", a JPEG 2000 file as well) through the compression libraries, which
// pull the output line by line from it while their Write runs.
//
// Threads: the compression thread and the console spinner are waited for by CloseCompression, by
// a failed close and by the destructor, so no thread outlives the compressor. The stop, finished
// and percentage flags are atomics shared without a lock. Compressors are not copied.

#include "kestrum_ng/ksm_algorithm.h"
#include "kestrum_ng/ksm_color.h"
#include "kestrum_ng/ksm_coords.h"
#include "kestrum_ng/ksm_dataset_header.h"
#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_frame.h"
#include "kestrum_ng/ksm_helpers.h"
#include "kestrum_ng/ksm_string.h"

#include "kestrum/platform/threads.h"
#include "wavelet/wvl_compress.h"

#include <atomic>
#include <cfenv>
#include <cstdint>

struct RasterLineSeg;

// The output's kind as the front ends name it.
enum CompressFormat : int32_t {
    CompressFormat_None = 0,
    CompressFormat_Greyscale = 1,
    CompressFormat_Colour = 2,
    CompressFormat_Multiband = 3,
};

class CKSMImageCompressor : public CKSMRefCount {
  public:
    explicit CKSMImageCompressor(bool consoleOutput = false);
    CKSMImageCompressor(const CKSMImageCompressor &) = delete;
    CKSMImageCompressor &operator=(const CKSMImageCompressor &) = delete;
    ~CKSMImageCompressor() override;

    // ---- Virtual operations, in their table order ----
    virtual bool ParseArgs(int argc, const char *const *argv);
    virtual bool SetupDefaults();
    virtual bool CreateFromXmlFile(const CKSMString &name, bool flag);
    virtual CKSMString GetCompressorName();
    virtual bool StartCompressionInASeparateThread();
    virtual bool OpenCompression();
    virtual bool CloseCompression(bool flag);
    virtual bool DoCompression();
    virtual void SetCropExtents(const CKSMDSCoord &topLeft, const CKSMDSCoord &bottomRight);
    virtual bool SetAlgorithm_And_GetReady_To_Compress(const CKSMAlgorithm *algorithm,
                                                       WVLFileColorSpace colourSpace);
    virtual bool SetCompressType(CompressFormat format);
    virtual CompressFormat GetCompressType();
    virtual bool SetCompressColorSpaceType(WVLFileColorSpace colourSpace);
    virtual WVLFileColorSpace GetCompressColorSpaceType();
    virtual bool GetReadyToCompress();
    virtual bool SetInputFilename(const char16_t *name);
    virtual const CKSMString &GetInputFilename() const = 0;
    virtual void SetOutputFilename(const char16_t *name);
    virtual const CKSMString &GetOutputFilename() const = 0;
    virtual float GetTargetRatio();
    virtual void SetTargetRatio(float ratio);
    virtual uint64_t GetEstimatedOutputFileSize();
    virtual float GetActualRatio();
    virtual bool CalculateSizes();
    virtual int64_t GetInputSize() const;
    virtual int64_t GetOutputSize() const;
    virtual double GetCompressionSecs() const;
    virtual double GetCompressionMBSec() const;
    virtual bool CompressAsMultibandImagery() const;
    virtual bool ForceOutputBandsToBeCalledRGB() const;
    virtual int NumberOfBandsInInputFile() const;
    virtual void SetNumberOfBandsInInputFile(int bands);
    virtual void SetNumberOfBandsOutputFile(int bands);
    virtual void SetOutputBitDepth(int bits, bool isSigned, CompressFormat format);
    virtual void SetOutputBitDepth(int bits, bool isSigned, WVLFileColorSpace colourSpace);
    virtual void GetOutputExtents(CKSMDSCoord &topLeft, CKSMDSCoord &bottomRight) const;
    virtual void SetGenNulls(bool generate) = 0;
    virtual bool GetGenNulls() const = 0;
    virtual unsigned GetInOutSizeX() const;
    virtual unsigned GetInOutSizeY() const;
    virtual uint16_t GetNrInputBands() const;
    virtual uint16_t GetNrOutputBands() const;
    virtual double GetCellIncrementX(bool asStored) const;
    virtual double GetCellIncrementY(bool asStored) const;
    virtual unsigned GetOutputBitDepth() const;
    virtual void SetInOutSizeX(unsigned cells);
    virtual void SetInOutSizeY(unsigned lines);
    virtual void SetNrInputBands(uint16_t bands);
    virtual void SetNrOutputBands(uint16_t bands);
    virtual void SetCellIncrementX(double size);
    virtual void SetCellIncrementY(double size);
    virtual void SetOutputCellType(WVLKwvCellType type);
    virtual CKSMDatasetHeader::E_CellType GetOutputCellType();
    virtual int GetMaxBitDepthSupported() const;

  protected:
    virtual WVLError DoTheCompression();
    virtual CKSMError CloseTheCompressor();
    virtual CKSMError ApplyCompressionSettings();
    virtual const char *Get_RASTER_DATASET_EXT();
    virtual const char *Get_WAVELET_DATASET_EXT();
    virtual void SetCompressionParameters(double originX, double originY, unsigned cells,
                                          unsigned lines, double cellWidth, double cellHeight,
                                          uint16_t inputBands, const CKSMString &datum,
                                          const CKSMString &projection, CellSizeUnits units);
    virtual void OnFinished();

  public:
    // ---- Other operations ----
    bool Finished() const { return bFinished; }
    void SetStopStatus(bool stop) { bStop = stop; }
    bool GetStopStatus() const { return bStop; }
    void SetFormat(CompressFormat format) { SetCompressType(format); }
    CompressFormat GetFormat() { return GetCompressType(); }
    void RegisterKsmStatusClient(IKSMStatusClient *client) { pStatusClient = client; }
    void SetIKSMStatusClient(IKSMStatusClient *client) { pStatusClient = client; }
    void SetConsoleOutput(bool console) { bConsoleOutput = console; }
    bool HasInputFilename() const;
    bool HasOutputFilename() const;
    CKSMDatasetHeader::E_CellType GetInputCellType() const { return eInputCellType; }
    void SetInputCellType(CKSMDatasetHeader::E_CellType type) { eInputCellType = type; }
    bool ShowStats() const { return !bNoWait; }
    bool ShowOnly() const { return bShowOnly; }
    void SetOutputCellOption(const TOutputCellOption &option) { OutputCellOption = option; }
    bool UseAlgDefaultDimensions() const { return bUseAlgDefaultDimensions; }
    void SetUseAlgDefaultDimensions(bool use) { bUseAlgDefaultDimensions = use; }
    int PercenComplete() const { return nPercentComplete; }
    void SetOutputImage_CellsPerLine(unsigned cells);
    unsigned GetOutputImage_CellsPerLine() const;
    void SetOutputImage_NrOfLines(unsigned lines);
    unsigned GetOutputImage_NrOfLines() const;
    void SetOutputImage_CellWidth(double width);
    double GetOutputImage_CellWidth() const;
    void SetOutputImage_CellHeight(double height);
    double GetOutputImage_CellHeight() const;
    // Reports a text: to the standard output with console output or -nowait, else to the
    // status client's OnMessage, else nowhere.
    void Message(const CKSMString &text) const;
    const CKSMString &GetMessageText() const { return MessageText; }
    // Why and where the output goes when it does not go where it was named (the fall-back of
    // the command line's output name); empty otherwise.
    const CKSMString &GetOutputNotice() const { return OutputNotice; }
    const CKSMError &GetLastError() const { return LastError; }
    CKSMAlgorithm *GetAlgorithm() const { return pAlgorithm; }
    const TOutputCellOption &GetOutputCellOption() const { return OutputCellOption; }
    int GetInputBits() const { return nInputBits; }
    bool GetInputSigned() const { return bInputSigned; }
    int GetExcessInputBits() const { return nExcessInputBits; }
    bool InputIsReal() const { return bInputIsReal; }

    static CompressFormat WVLFileColorSpace_To_CompressFormat(WVLFileColorSpace colourSpace);
    static WVLFileColorSpace CompressFormat_To_WVLFileColorSpace(CompressFormat format);
    static WVLKwvCellType WVLCellTypeFromBitsDepth_And_Signage(int bits, bool isSigned);

    // ---- Input (opening, algorithms) ----
    bool OpenInputFile();
    bool CreateAlgFromDSH();
    bool SetAlgorithm(const CKSMAlgorithm *algorithm);
    bool GetInputNumBitsAndSignage(int &bits, bool &isSigned, double &minimum, double &maximum,
                                   int a = 1, bool b = false, double c = 1.0,
                                   void (*callback)() = nullptr);
    // ---- Geometry ----
    bool SetupAlgorithm(bool flag);
    // ---- Run ----
    void GetFinishedTime();
    bool RemoveOutputFile();
    // Percentage reports (console, status client or nothing), once per new percentage.
    void CompressStatus(bool console, IKSMStatusClient *client, CKSMString &text,
                        std::atomic<uint8_t> &last, unsigned percent);

    // ---- Output names ----
    static bool IsKwvFileExtension(const CKSMString &name);
    static bool IsJp2FileExtension(const CKSMString &name, bool anyJpeg2000);
    static int NumOfJpeg2kExts() { return 6; }
    static CKSMString GetJpeg2kExt(int index);
    static CKSMString UsageText();

  protected:
    CKSMVDataset *GetVDataset() { return &InputVDataset; }
    void CloseVDataset();
    void SetGDTPathForWVLLib();
    bool AdjustOutputSettings(unsigned &cells, unsigned &lines, double &cellWidth,
                              double &cellHeight, TOutputCellOption &option);
    CKSMError WriteCompressedHeader(const char *rasterExtension, const char *waveletExtension);
    static void CompressThreadProc(void *compressor);
    static void TickThread(void *compressor);
    // Waits until the compression and spinner threads have ended (the spinner is first told to
    // stop).
    void JoinThreads();
    void release_algorithm();
    void set_algorithm(CKSMAlgorithm *algorithm);
    void report(const CKSMString &text);

    bool bInputIsAlgorithm = false;
    CKSMAlgorithm *pAlgorithm = nullptr;
    CKSMDatasetHeader InputHeader;
    CKSMVDataset InputVDataset;
    bool bConsoleOutput = false;
    IKSMStatusClient *pStatusClient = nullptr;
    CKSMString MessageText;
    CKSMString OutputNotice;
    std::atomic<bool> bStop{false};
    std::atomic<bool> bFinished{true};
    TOutputCellOption OutputCellOption;
    bool bUseAlgDefaultDimensions = true;
    CKSMError LastError;
    void *pLineBuffer = nullptr;
    bool bShowOnly = false;
    bool bNoWait = false;
    std::atomic<uint8_t> nPercentComplete{0};
    ksm_thread CompressThreadId{};
    ksm_thread TickThreadId{};
    CKSMDatasetHeader::E_CellType eInputCellType = CKSMDatasetHeader::ECT_IEEE8ByteReal;
    double fCompressionMBSec = 0.0;
    int32_t nCompressionSecs = 0;
    int32_t nInputBits = 8;
    bool bInputSigned = false;
    int32_t nExcessInputBits = 0;
    bool bDeleteTransforms = false;
    bool bTransformsRemoved = false;
    bool bInputIsVirtual = false;
    char szSavedGDTPath[260] = {};
    bool bInputIsReal = false;
    bool bReadAsRGB = false;
    bool bReportVectorLayers = true;
    bool bScaling = false;

  private:
    // Threads started and not yet seen to end.
    std::atomic<bool> m_compressRunning{false};
    std::atomic<bool> m_tickRunning{false};
    std::atomic<bool> m_tickStop{false};
};

// The output description handed to the compression libraries; its first fifteen members are
// those of WVLFileViewFileInfoEx. The band information is rebuilt whenever the band count
// changes, so it always holds nNrOfBands entries (or none).
class CKSMCompressFileInfo {
  public:
    CKSMCompressFileInfo();
    CKSMCompressFileInfo(const CKSMCompressFileInfo &) = delete;
    CKSMCompressFileInfo &operator=(const CKSMCompressFileInfo &) = delete;
    virtual ~CKSMCompressFileInfo();

    void RecountBands();
    void FreeBandInfo();
    static WVLFileBandInfo *CreateBandInfo(int count, int bits, bool isSigned, const char *desc,
                                           bool alpha);
    static WVLFileBandInfo *CopyBandInfo(const WVLFileBandInfo *source, int count, bool alpha);
    static void FreeBandInfo(WVLFileBandInfo *info, int count);
    void SetParameters(const uint32_t *cells, const uint32_t *lines, const uint16_t *bands,
                       const uint16_t *ratio, const CellSizeUnits *units, const double *cellWidth,
                       const double *cellHeight, const double *originX, const double *originY,
                       const CKSMString *datum, const CKSMString *projection,
                       const double *rotation, const WVLFileColorSpace *colourSpace,
                       const WVLKwvCellType *cellType, const WVLFileBandInfo *bandInfo);
    void SetBitDepth(int bits, bool isSigned, int bandCount);
    unsigned GetBitDepth() const;
    void GetExtents(CKSMDSCoord &topLeft, CKSMDSCoord &bottomRight) const;
    // The band information of nNrOfBands entries (rebuilt with 8 unsigned bits when the count
    // changed since it was built).
    WVLFileBandInfo *Bands();
    int BandInfoCount() const { return nBandInfoCount; }

    uint32_t nCellsPerLine = 1;
    uint32_t nNrOfLines = 1;
    uint16_t nNrOfBands = 3;
    uint16_t nTargetRatio = 10;
    CellSizeUnits eUnits = CELL_UNITS_METERS;
    double fCellWidth = 1.0;
    double fCellHeight = 1.0;
    double fTopLeftX = 0.0;
    double fTopLeftY = 0.0;
    char *pDatum = nullptr;
    char *pProjection = nullptr;
    double fRotation = 0.0;
    WVLFileColorSpace eColourSpace = WVL_COLORSPACE_RGB;
    WVLKwvCellType eKwvCellType = WVL_CELL_UINT8;
    WVLFileBandInfo *pBandInfo = nullptr;
    bool bAlpha = true;

  private:
    int nBandInfoCount = 0; // entries of pBandInfo
};

// Rounds reals to integers with the floating-point rounding mode it sets (and restores when it
// goes). E_Method takes the values of the processor's rounding control.
class CKSMDoubleToInt {
  public:
    enum E_Method : int { ToNearest = 0, Down = 256, Up = 512, TowardZero = 768 };
    explicit CKSMDoubleToInt(E_Method method);
    ~CKSMDoubleToInt();
    CKSMDoubleToInt(const CKSMDoubleToInt &) = default;
    CKSMDoubleToInt &operator=(const CKSMDoubleToInt &other);
    static void Dbl_To_INT8(int8_t &out, double value);
    static void Dbl_To_UINT8(uint8_t &out, double value);
    static void Dbl_To_INT16(int16_t &out, double value);
    static void Dbl_To_UINT16(uint16_t &out, double value);
    static void Dbl_To_INT32(int32_t &out, double value);
    static void Dbl_To_UINT32(uint32_t &out, double value);
    static void Dbl_To_INT8(int8_t &out, float value) { Dbl_To_INT8(out, double{value}); }
    static void Dbl_To_UINT8(uint8_t &out, float value) { Dbl_To_UINT8(out, double{value}); }
    static void Dbl_To_INT16(int16_t &out, float value) { Dbl_To_INT16(out, double{value}); }
    static void Dbl_To_UINT16(uint16_t &out, float value) { Dbl_To_UINT16(out, double{value}); }
    static void Dbl_To_INT32(int32_t &out, float value) { Dbl_To_INT32(out, double{value}); }
    static void Dbl_To_UINT32(uint32_t &out, float value) { Dbl_To_UINT32(out, double{value}); }

  private:
    int m_saved;
};

class CKSMJp2kCompressor : public CWVLFile, public CKSMImageCompressor {
  public:
    explicit CKSMJp2kCompressor(bool flag = false);
    CKSMJp2kCompressor(const CKSMJp2kCompressor &) = delete;
    CKSMJp2kCompressor &operator=(const CKSMJp2kCompressor &) = delete;
    ~CKSMJp2kCompressor() override;

    bool SetupDefaults() override;
    CKSMString GetCompressorName() override;
    bool OpenCompression() override;
    bool SetCompressType(CompressFormat format) override;
    CompressFormat GetCompressType() override;
    bool SetCompressColorSpaceType(WVLFileColorSpace colourSpace) override;
    WVLFileColorSpace GetCompressColorSpaceType() override;
    bool SetInputFilename(const char16_t *name) override;
    const CKSMString &GetInputFilename() const override { return InputFilename; }
    void SetOutputFilename(const char16_t *name) override;
    const CKSMString &GetOutputFilename() const override { return OutputFilename; }
    // The file the compression library writes, when not the output itself (a program that
    // writes beside the output and puts the file in place when whole); empty: the output.
    void SetWritingFilename(const std::string &name) { WritingFilename = name; }
    float GetTargetRatio() override;
    void SetTargetRatio(float ratio) override;
    float GetActualRatio() override { return fActualRatio; }
    bool CalculateSizes() override;
    int64_t GetInputSize() const override { return nInputSize; }
    int64_t GetOutputSize() const override { return nOutputSize; }
    bool CompressAsMultibandImagery() const override;
    bool ForceOutputBandsToBeCalledRGB() const override;
    int NumberOfBandsInInputFile() const override;
    void SetNumberOfBandsInInputFile(int bands) override;
    void SetNrInputBands(uint16_t bands) override;
    void SetNumberOfBandsOutputFile(int bands) override;
    void SetNrOutputBands(uint16_t bands) override;
    using CKSMImageCompressor::SetOutputBitDepth;
    void SetOutputBitDepth(int bits, bool isSigned, WVLFileColorSpace colourSpace) override;
    void GetOutputExtents(CKSMDSCoord &topLeft, CKSMDSCoord &bottomRight) const override;
    void SetGenNulls(bool generate) override { FileInfo.bAlpha = generate; }
    bool GetGenNulls() const override { return FileInfo.bAlpha; }
    unsigned GetInOutSizeX() const override { return FileInfo.nCellsPerLine; }
    unsigned GetInOutSizeY() const override { return FileInfo.nNrOfLines; }
    void SetInOutSizeX(unsigned cells) override { FileInfo.nCellsPerLine = cells; }
    void SetInOutSizeY(unsigned lines) override { FileInfo.nNrOfLines = lines; }
    uint16_t GetNrInputBands() const override { return static_cast<uint16_t>(nInputBands); }
    uint16_t GetNrOutputBands() const override { return FileInfo.nNrOfBands; }
    double GetCellIncrementX(bool asStored) const override;
    double GetCellIncrementY(bool asStored) const override;
    void SetCellIncrementX(double size) override { FileInfo.fCellWidth = size; }
    void SetCellIncrementY(double size) override { FileInfo.fCellHeight = size; }
    unsigned GetOutputBitDepth() const override { return FileInfo.GetBitDepth(); }
    void SetOutputCellType(WVLKwvCellType type) override { FileInfo.eKwvCellType = type; }
    CKSMDatasetHeader::E_CellType GetOutputCellType() override;
    int GetMaxBitDepthSupported() const override { return kWVLMaxBandBits; }

    const CKSMCompressFileInfo &GetCompressFileInfo() const { return FileInfo; }
    bool ReadsAsRGB() const { return bReadAsRGB; }
    bool ReadsDirectly() const { return bDirectRead; }

    static CKSMDatasetHeader::E_CellType DatasetCellTypeFromWVLCellType(WVLKwvCellType type);

    // ---- Line conversions (one line each, no state) ----
    static void ConvertInputToOutputForEachBand(WVLKwvCellType outType,
                                                CKSMDatasetHeader::E_CellType inType,
                                                void **outBuffers, int outIndex, void **inLines,
                                                int inIndex, int shift, bool scaling,
                                                unsigned maximum, int outbits, unsigned cells);
    static void ConvertHRGBInputToGrayOutput(void **outBuffers, const uint32_t *pixels,
                                             WVLKwvCellType outType, int inputBands, int shift,
                                             bool scaling, unsigned maximum, unsigned cells);
    static void ConvertHRGBInputToRGBOutput(void *red, void *green, void *blue,
                                            const uint32_t *pixels, WVLKwvCellType outType,
                                            int shift, bool scaling, unsigned maximum,
                                            unsigned cells);
    static void ConvertRLSegsToAlphaOutput(WVLKwvCellType outType, void *buffer,
                                           const RasterLineSeg *chain, unsigned cells);

    // ---- Called back by the compression libraries while Write runs ----
    CWVLError WriteReadLine(uint32_t line, void **buffers) override;
    void WriteStatus(uint32_t line) override;
    bool WriteCancel() override;

  protected:
    WVLError DoTheCompression() override;
    CKSMError CloseTheCompressor() override;
    CKSMError ApplyCompressionSettings() override;
    const char *Get_RASTER_DATASET_EXT() override { return ".kss"; }
    const char *Get_WAVELET_DATASET_EXT() override;
    void SetCompressionParameters(double originX, double originY, unsigned cells, unsigned lines,
                                  double cellWidth, double cellHeight, uint16_t inputBands,
                                  const CKSMString &datum, const CKSMString &projection,
                                  CellSizeUnits units) override;
    void OnFinished() override;

    bool AllocInputArray(int bands, unsigned cells, int bytesPerCell);
    void FreeInputArray();

  private:
    // Fills the data bands of one line read through the engine; false on a read error
    // (LastError holds it).
    bool read_converted(uint32_t line, void **buffers);
    bool read_rgb(void **buffers);

    CKSMCompressFileInfo FileInfo;
    CKSMString InputFilename;
    CKSMString OutputFilename;
    CKSMString OutputExtension;
    std::string WritingFilename;
    int32_t nReadOptions = 1;
    void **ppInputLines = nullptr;
    int32_t nInputBands = 0;
    bool bDirectRead = false;
    int64_t nInputSize = 1;
    int64_t nOutputSize = 1;
    float fActualRatio = 0.0f;
    WVLKwvCellType eReadCellType = WVL_CELL_UINT8;
    int32_t nInputLineCount = 0;          // buffers of ppInputLines
    RasterLineSeg **ppSegments = nullptr; // one chain per input band of a converted read
    std::string m_narrowExtension;
};
