#pragma once
// Points (CKSMDSCoord) and coordinate spaces (CKSMCoordSpace) over the core library's records.
// A coordinate space takes and gives its rotation in degrees; the core record keeps radians.

#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_string.h"

#include "kestrum/records/coordspace.h"

// The core library's point record: x, y and a height.
using DSCoord = Dscoord;

class CKSMDSCoord {
  public:
    CKSMDSCoord(); // (0, 0), height the library's null value
    CKSMDSCoord(double x, double y);
    CKSMDSCoord(double x, double y, double z);
    CKSMDSCoord(const CKSMDSCoord &other);
    virtual ~CKSMDSCoord();
    CKSMDSCoord &operator=(const CKSMDSCoord &other);

    double GetX() const;
    double GetY() const;
    double GetZ() const;
    double X() const;
    double Y() const;
    double Z() const;
    double &X();
    double &Y();
    double &Z();
    void SetX(double x);
    void SetY(double y);
    void SetZ(double z);
    void Set(double x, double y); // the height stays
    void Set(double x, double y, double z);

    // The same number applied to x, y and the height.
    CKSMDSCoord &operator+=(double value);
    CKSMDSCoord &operator-=(double value);
    CKSMDSCoord &operator*=(double value);
    CKSMDSCoord &operator/=(double value);

    // The planar distance; heights are not used.
    static double Distance(const DSCoord &a, const DSCoord &b);

  private:
    friend class CKSMDatasetHeader;
    friend class CKSMAlgorithm;
    operator DSCoord *();
    operator const DSCoord *() const;

    DSCoord m_coord;
};

class CKSMCoordSpace {
  public:
    // The coordinate system types, with the core library's codes.
    enum Type : int { TypeNone = 0, TypeRAW = 1, TypeEN = 2, TypeLL = 3 };

    CKSMCoordSpace(); // no record
    CKSMCoordSpace(const CKSMString &datum, const CKSMString &projection, const CKSMString &units,
                   Type type, double rotation);
    CKSMCoordSpace(const char *datum, const char *projection, const char *units, Type type,
                   double rotation);
    CKSMCoordSpace(const CKSMCoordSpace &other);
    virtual ~CKSMCoordSpace();

    // A new record with copies of the texts; a type other than 0, 2 and 3 counts as RAW; the unit
    // factor from the geodetic tables. Always true: IsValid says whether the result is usable.
    bool Create(const char *datum, const char *projection, const char *units, Type type,
                double rotation);
    // Type and units from the projection: "RAW" gives RAW and "METERS", "GEODETIC" gives
    // latitude/longitude and "Decimal Degrees", any other Easting/Northing and "natural".
    bool Create(const char *datum, const char *projection, double rotation);
    // A new valid space in *out (the caller owns it), or error 30 with *out unchanged.
    static CKSMError Create(CKSMCoordSpace **out, const CKSMString &datum,
                            const CKSMString &projection, const CKSMString &units, Type type,
                            double rotation);

    CKSMCoordSpace &operator=(const CKSMCoordSpace &other);
    bool operator==(const CKSMCoordSpace &other) const;
    bool operator!=(const CKSMCoordSpace &other) const;

    bool IsRaw() const;
    bool IsValid() const;
    CKSMString GetDatum() const;
    CKSMString GetProjection() const;
    CKSMString GetUnits() const;
    const char *DatumName() const;
    const char *ProjectionName() const;
    const char *UnitsName() const;
    double GetRotation() const; // degrees
    double GetMeterFactor() const;
    Type GetCoordSysType() const;
    static CKSMString GetCoordSysTypeAsString(Type type);
    static Type GetCoordSysTypeFromString(const CKSMString &name);
    bool IsGeoDetic() const;
    bool IsLatLong() const;
    bool IsDecimalGegree() const;
    // A geodetic latitude/longitude space in decimal degrees becomes Easting/Northing in
    // "natural" units.
    static void CorrectCSpaceIfGeoDetic(CKSMCoordSpace &space);

    operator CoordSpace *();
    operator const CoordSpace *() const;

  private:
    void release();

    CoordSpace *m_space = nullptr;
};
