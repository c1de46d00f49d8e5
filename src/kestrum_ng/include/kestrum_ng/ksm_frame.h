#pragma once
// The frame of the object layer: the free functions of namespace KSM, the reference-count base
// and the three interfaces through which the layer's classes talk to each other and to their
// programs. Loading the library passes the main program's path to the processing engine's
// PE_initialise (its result is dropped: a failed start-up shows in the first engine call).

#include "kestrum_ng/ksm_coords.h"
#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_string.h"

#include "kestrum/records/rasterinfo.h"

#include <atomic>
#include <cstdint>

// The core library's cell types (0 None, 1 Unknown, 2 Unsigned8BitInteger ... 9 IEEE8ByteReal).
using CellType = CellTypeCode;

namespace KSM {
// PE_initialise with the path; the result is dropped.
void Initialise(char *path);
// '7' and '1'.
void GetVersion(char *major, char *minor);
unsigned char GetNativePathSep();
unsigned char GetNativeFileSep();
// A new unique file (created empty) in the directory, its name starting with the prefix; empty
// when none could be made.
CKSMString GetTempFileNameA(CKSMString &directory, CKSMString &prefix);
CKSMString GetTempDir();
} // namespace KSM

// A new object has count 0; downcount deletes it when the count drops to 0 (never below: a
// downcount at 0 leaves -1). Counts are atomic, so holders on several threads may share an
// object.
class CKSMRefCount {
  public:
    CKSMRefCount();
    CKSMRefCount(const CKSMRefCount &other);
    CKSMRefCount &operator=(const CKSMRefCount &other);
    virtual ~CKSMRefCount();

    void upcount();
    void downcount();
    int32_t count() const;

  private:
    std::atomic<int32_t> m_count{0};
};

class IKSMImageCallback;

// Something that can be read as an image, line by line, for a chosen view. Every implementation
// keeps the order of these operations.
class IKSMFile : public CKSMRefCount {
  public:
    ~IKSMFile() override = default;
    virtual bool IsProgressive() const = 0;
    virtual bool SetCallbackClient(IKSMImageCallback *client) const = 0;
    virtual CKSMError SetView(unsigned int width, unsigned int height, CKSMDSCoord &topLeft,
                              CKSMDSCoord &bottomRight) = 0;
    virtual CKSMError BeginRead(unsigned int width, unsigned int height, CKSMDSCoord &topLeft,
                                CKSMDSCoord &bottomRight, CellType cellType, bool smooth) = 0;
    virtual void EndRead() const = 0;
    virtual CKSMError ReadLineRGB(unsigned char *line) = 0;
    virtual CKSMError ReadLineARGB(unsigned int *line, unsigned char alpha) = 0;
    virtual CKSMError ReadLineBIL(unsigned char **bands) = 0;
    virtual CKSMString GetDatum() = 0;
    virtual CKSMString GetProjection() = 0;
    virtual CKSMString GetUnits() = 0;
    virtual double GetOriginX() const = 0;
    virtual double GetOriginY() const = 0;
    virtual double GetCellSizeX() const = 0;
    virtual double GetCellSizeY() const = 0;
    virtual CKSMError GetMaxExtents(double *topLeftX, double *topLeftY, double *bottomRightX,
                                    double *bottomRightY, bool recompute) = 0;
    virtual unsigned int GetWidth() const = 0;
    virtual unsigned int GetHeight() const = 0;
};

// The receiver of progress, messages, errors and the end of long operations; the layer does not
// act on the results.
class IKSMStatusClient : public virtual CKSMRefCount {
  public:
    virtual bool OnStatus(unsigned char percent, CKSMString &text) = 0;
    virtual bool OnMessage(CKSMString &text) = 0;
    virtual bool OnError(CKSMString &text) = 0;
    virtual bool OnFinished() { return true; }
    ~IKSMStatusClient() override = default;
};

// The receiver of notices that an image for a view is ready.
class IKSMImageCallback {
  public:
    virtual void OnImageReady(int width, int height, double topLeftX, double topLeftY,
                              double bottomRightX, double bottomRightY) = 0;

  protected:
    ~IKSMImageCallback() = default;
};
