#pragma once
// What the object layer sees of the compression libraries: their error values, the enumerations
// of cell types, colour spaces and cell-size units, the description of one output band, the text
// of an error and the process-wide folder of the geodetic data.

#include <cstdint>

// The libraries' error code; 0 is success, any other value a failure whose text
// WVLGetLastErrorText gives.
enum WVLError : int32_t {
    WVL_SUCCESS = 0,
    WVL_ERR_ARGUMENT = 1,  // a null or empty argument
    WVL_ERR_TABLE = 2,     // a table of the geodetic data cannot be read
    WVL_ERR_NOT_FOUND = 3, // no row of a table matches
};

enum WVLKwvCellType : int32_t {
    WVL_CELL_UINT8 = 0,
    WVL_CELL_UINT16 = 1,
    WVL_CELL_UINT32 = 2,
    WVL_CELL_UINT64 = 3,
    WVL_CELL_INT8 = 4,
    WVL_CELL_INT16 = 5,
    WVL_CELL_INT32 = 6,
    WVL_CELL_INT64 = 7,
    WVL_CELL_IEEE4 = 8,
    WVL_CELL_IEEE8 = 9,
};

enum WVLFileColorSpace : int32_t {
    WVL_COLORSPACE_NONE = 0,
    WVL_COLORSPACE_GREYSCALE = 1,
    WVL_COLORSPACE_YUV = 2,
    WVL_COLORSPACE_MULTIBAND = 3,
    WVL_COLORSPACE_RGB = 4,
    WVL_COLORSPACE_YCbCr = 5,
};

enum CellSizeUnits : int32_t {
    CELL_UNITS_METERS = 1,
    CELL_UNITS_DEGREES = 2,
    CELL_UNITS_FEET = 3, // US survey feet
    CELL_UNITS_OTHER = 4,
};

struct WVLFileBandInfo {
    uint8_t nBits;
    bool bSigned;
    char *szDesc; // the band's description
};

// The outcome of an operation of the libraries. A failure built with a text makes that text the
// last text of its code (WVLGetLastErrorText).
class CWVLError {
  public:
    CWVLError(WVLError code = WVL_SUCCESS, const char *file = "", int line = 0, int logLevel = 1,
              const char *text = nullptr);
    CWVLError(const CWVLError &other) = default;
    CWVLError &operator=(const CWVLError &other) = default;
    ~CWVLError() = default;

    int GetErrorNum() const { return m_eError; }

    WVLError m_eError;
};

// The text of the last failure recorded under `error`, or a general text naming the code; empty
// for success. The pointer stays valid on the calling thread until its next call.
const char *WVLGetLastErrorText(WVLError error);

// The folder of the geodetic data, shared by the whole process (empty until set). The pointer
// stays valid on the calling thread until its next call.
const char *WVLGetGDTPath();
void WVLSetGDTPath(const char *path);
