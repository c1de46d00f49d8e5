#pragma once
// The compressor of the compression libraries: a KWV image is written from a compress client that
// names the output, its size, bands, target ratio, georeference and the callbacks through which
// the compressor pulls the image line by line from the top. A KWV file is a JPEG 2000 image in the
// JP2 container (so JPEG 2000 readers decode it), encoded in tiles of the client's block size, each
// row of tiles as soon as its lines have arrived, with the georeference in a box of its own after
// the code stream. Samples are 8 bits: the pulled single-precision values are rounded and clamped
// to 0..255.

#include "wavelet/wvl_kwv.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Error codes of the compressor (beside those of wvl_kwv.h).
enum : int32_t {
    WVL_ERR_FILE_CREATE = 10,  // the output file cannot be created
    WVL_ERR_FILE_WRITE = 11,   // the output file cannot be written (the disk is full, a limit)
    WVL_ERR_ENCODER = 12,      // the encoder refused the image or a tile
    WVL_ERR_MEMORY = 13,       // memory is short
    WVL_ERR_FILE_INFO = 14,    // the file information does not describe an image
    WVL_ERR_NOT_OPEN = 47,     // the file or client was never opened
    WVL_ERR_READ_STOPPED = 53, // the read callback stopped delivering lines; the file is abandoned
    WVL_ERR_CANCELLED = 54,    // WriteCancel asked for the end; the file is abandoned
};

// The statistics of a pulled file (GetStatistic with a 64-bit value).
enum : int {
    WVL_STATISTIC_COMPRESSION_MS = 80, // milliseconds that Write took
    WVL_STATISTIC_OUTPUT_BYTES = 81,   // bytes of the closed file
};

// The deepest band of a pulled file: OpenJPEG's reversible path is exact up to 24-bit samples.
constexpr int kWVLMaxBandBits = 24;

// Colour formats of a client.
enum WVLCompressFormat : int32_t {
    WVL_COMPRESS_GREYSCALE = 1, // one band
    WVL_COMPRESS_YUV = 2,
    WVL_COMPRESS_MULTIBAND = 3, // any number of bands, each a component of its own
    WVL_COMPRESS_RGB = 4,       // three bands in the RGB colour space
};

enum WVLCompressHint : int32_t {
    WVL_HINT_FASTEST = 1,
    WVL_HINT_INTERNET = 2,
    WVL_HINT_BEST = 3,
};

struct WVLKwvCompressClient;

// The read callback: fills one line of every band (ppBandLines[b][0..width-1]); false when no line
// can be delivered, which ends the compression with WVL_ERR_READ_STOPPED.
using WVLReadCallback = bool (*)(WVLKwvCompressClient *client, uint32_t nNextLine,
                                 float **ppBandLines);
// The status callback: the lines compressed so far.
using WVLStatusCallback = void (*)(WVLKwvCompressClient *client, uint32_t nCurrentLine);
// The cancel callback: true ends the compression with WVL_ERR_READ_STOPPED.
using WVLCancelCallback = bool (*)(WVLKwvCompressClient *client);

// The compress client. Strings are the client's own (WVLMalloc'd or WVLStrdup'd; WVLFreeClient
// frees them with the record).
struct WVLKwvCompressClient {
    char *szInputFilename;
    char *szOutputFilename;
    float fTargetCompression; // ratio of raw to compressed size; 0 is lossless
    int32_t eCompressFormat;  // WVLCompressFormat
    int32_t eCompressHint;    // WVLCompressHint
    uint32_t nBlockSizeX, nBlockSizeY;
    uint32_t nInOutSizeX, nInOutSizeY;
    uint32_t nInputBands;
    uint32_t nOutputBands;
    double fCellIncrementX, fCellIncrementY;
    double fOriginX, fOriginY;
    int32_t eCellSizeUnits; // CellSizeUnits
    char *szDatum;
    char *szProjection;
    WVLReadCallback pReadCallback;
    WVLStatusCallback pStatusCallback;
    WVLCancelCallback pCancelCallback;
    void *pClientData;
    void *pTask; // the open file object
    uint64_t nInputSize;
    // Statistics of a finished compression.
    double fActualCompression;
    double fCompressionSeconds;
    uint64_t nOutputSize;
};

// The file information of a file object to be written.
struct WVLFileViewFileInfoEx {
    uint32_t nSizeX, nSizeY;
    uint16_t nBands;
    uint16_t nCompressionRate;
    int32_t eCellSizeUnits;
    double fCellIncrementX, fCellIncrementY;
    double fOriginX, fOriginY;
    const char *szDatum;
    const char *szProjection;
    int32_t eColorSpace;     // WVLCompressFormat of the client
    int32_t eCellType;       // WVLKwvCellType of the values pulled
    WVLFileBandInfo *pBands; // null: no band descriptions
};

// Statistics of a file view.
enum WVLStatistic : int32_t {
    WVL_STAT_ACTUAL_COMPRESSION = 0, // raw size over the file's size
    WVL_STAT_COMPRESSION_SECONDS = 1,
    WVL_STAT_LINES_DONE = 2,
};

class CWVLJP2File {
  public:
    // Sets up the encoder's keys for the files written after it (safe to call more than once).
    static void SetKeySize();
};

class CWVLJP2FileView {
  public:
    CWVLJP2FileView();
    virtual ~CWVLJP2FileView();
    CWVLJP2FileView(const CWVLJP2FileView &) = delete;
    CWVLJP2FileView &operator=(const CWVLJP2FileView &) = delete;

    // The client whose callbacks feed the next compression.
    void SetCompressClient(WVLKwvCompressClient *client);
    // A statistic of the file view (0 when not known).
    double GetStatistic(WVLStatistic which) const;

    // Geodetic look-ups (wvl_geodetic.h).
    static CWVLError SetGDTPath(const char *folder);
    static CWVLError GetProjectionAndDatum(int epsg, char **projection, char **datum);
    static CWVLError GetEPSGCode(const char *projection, const char *datum, int *epsg);

  protected:
    struct Encoder;
    WVLKwvCompressClient *m_pClient = nullptr;
    Encoder *m_pEncoder = nullptr;
    double m_fActualCompression = 0;
    double m_fCompressionSeconds = 0;
    uint32_t m_nLinesDone = 0;
};

// A file object of a KWV image being written.
class CWVLFile : public CWVLJP2FileView {
  public:
    CWVLFile();
    ~CWVLFile() override;

    // Creates the file for writing (bWrite true) with the file information set before; bProgressive
    // is not used. Reading is not provided: WVL_ERR_ARGUMENT.
    virtual CWVLError Open(const char *szFilename, bool bProgressive, bool bWrite);
    // Finishes (bFreeCache: and frees) the file: the code stream's end and the georeference box.
    // After a failed or stopped compression the partial file is left as it is.
    virtual CWVLError Close(bool bFreeCache);
    virtual CWVLError SetFileInfo(const WVLFileViewFileInfoEx &info);
    // Pulls every line through the client's read callback (or, without a client, through
    // WriteReadLine) and encodes the image.
    virtual CWVLError Write();

    // PULLED FILES. Without a client the file information's pBands give each band's bits (1 to
    // 24) and sign; a last band of 1 bit after the colour bands of an RGB or greyscale image is
    // its opacity band. The target ratio applies to the data bands: 1 or less is lossless (the
    // reversible 5/3 wavelet), any other ratio the irreversible 9/7 at that rate. The image is
    // encoded in tiles of the full width and a strip of lines, so memory holds one strip (two
    // for each coding thread where the strips are coded apart, each by a codec of its own; the
    // bytes are the same). A projected georeference whose names have an EPSG code (GetEPSGCode)
    // is written as a GMLJP2 box after the code stream.
    //
    // The file information of this moment (as SetFileInfo took it).
    virtual const WVLFileViewFileInfoEx &GetFileInfo() const { return m_info; }
    // Fills buffer b (of nSizeX cells of eCellType) with line `line` of band b; any code but 0
    // ends the compression with that code.
    virtual CWVLError WriteReadLine(uint32_t line, void **buffers);
    // The line just delivered.
    virtual void WriteStatus(uint32_t line);
    // True ends the compression with WVL_ERR_CANCELLED.
    virtual bool WriteCancel();
    // WVL_STATISTIC_COMPRESSION_MS or WVL_STATISTIC_OUTPUT_BYTES of the last pulled file.
    CWVLError GetStatistic(int statistic, int64_t &value) const;
    using CWVLJP2FileView::GetStatistic;

  private:
    CWVLError write_pulled();
    CWVLError open_pulled(const char *szFilename);

    WVLFileViewFileInfoEx m_info{};
    std::vector<WVLFileBandInfo> m_bands; // bits and sign of each band (no descriptions)
    int64_t m_nCompressionMs = 0;
    int64_t m_nOutputBytes = 0;
    char *m_szDatum = nullptr;
    char *m_szProjection = nullptr;
    char *m_szFilename = nullptr;
    bool m_bInfoSet = false;
};

// Memory of the libraries (freed with WVLFree).
extern "C" void *WVLMalloc(size_t size, bool bClear);
extern "C" char *WVLStrdup(const char *text);
extern "C" void WVLFree(void *block);
// Frees a client and its strings.
void WVLFreeClient(WVLKwvCompressClient *client);

// A configuration value of the compressor: key 0 is the most threads the encoder codes with (0,
// the default: one for each processor the process may run on, or the count OpenJPEG's variable
// OPJ_NUM_THREADS gives when it is set).
enum WVLConfigKey : int32_t { WVL_CONFIG_ENCODER_THREADS = 0 };
void WVLkwvSetConfig(int key, int value);

// The size of a file in bytes (0 when it does not exist).
uint64_t WVLFileSizeBytes(const char *szFilename);
// A byte count as a short size text of three significant digits: "512 bytes", "1.50 KB",
// "12.3 MB", "205 GB" (units of 1024). Writes at most `size` bytes with the end; returns `text`.
char *WVLFormatSizeText(uint64_t bytes, char *text, std::size_t size);
// The text of an error code of the libraries.
const char *WVLGetErrorText(int code);

// The georeference box of a KWV file: a 'uuid' box of this identifier whose text holds one
// "name=value" line each of OriginX, OriginY, CellIncrementX, CellIncrementY, CellSizeUnits, Datum
// and Projection.
extern const unsigned char kWVLGeorefUuid[16];
