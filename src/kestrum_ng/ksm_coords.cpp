/*
 * Wraps two plain C records: a point of three doubles, held by value, and a coordinate space, held
 * through a pointer that its object owns. A coordinate space is empty while that pointer is null,
 * and the queries test for this themselves or pass the null on to the library. Creating or
 * assigning frees the old record first and then fills a new one with copies of the strings, so
 * objects do not share text. Angles are degrees at the interface and radians in the record.
 */
#include "kestrum_ng/ksm_coords.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/numbers.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// A null text matches nothing, so callers can pass a projection or units that were never set.
bool equals_ci(const char *text, const char *expected) {
    return text != nullptr && KSS_strcasecmp(text, expected) == 0;
}

// Gives the record its own copy, since its strings are freed with it; a null stays null.
char *copy_or_null(const char *text) {
    return text != nullptr ? strsave(text) : nullptr;
}

// Folds any unknown code to TypeRAW. It is used both when a type is stored and when it is read, so
// a record filled elsewhere is covered as well.
CKSMCoordSpace::Type known_type(int code) {
    switch (code) {
    case CKSMCoordSpace::TypeNone:
    case CKSMCoordSpace::TypeEN:
    case CKSMCoordSpace::TypeLL:
        return static_cast<CKSMCoordSpace::Type>(code);
    default:
        return CKSMCoordSpace::TypeRAW;
    }
}

} // namespace

// ---- CKSMDSCoord ----

CKSMDSCoord::CKSMDSCoord() : m_coord{0.0, 0.0, ksm_nanval()} {}

// A point given without a height carries NaN in Z, which tells it apart from a height of 0.
CKSMDSCoord::CKSMDSCoord(double x, double y) : m_coord{x, y, ksm_nanval()} {}

CKSMDSCoord::CKSMDSCoord(double x, double y, double z) : m_coord{x, y, z} {}

CKSMDSCoord::CKSMDSCoord(const CKSMDSCoord &other) : m_coord(other.m_coord) {}

CKSMDSCoord::~CKSMDSCoord() = default;

CKSMDSCoord &CKSMDSCoord::operator=(const CKSMDSCoord &other) {
    m_coord = other.m_coord;
    return *this;
}

double CKSMDSCoord::GetX() const {
    return m_coord.x;
}
double CKSMDSCoord::GetY() const {
    return m_coord.y;
}
double CKSMDSCoord::GetZ() const {
    return m_coord.z;
}
double CKSMDSCoord::X() const {
    return m_coord.x;
}
double CKSMDSCoord::Y() const {
    return m_coord.y;
}
double CKSMDSCoord::Z() const {
    return m_coord.z;
}
double &CKSMDSCoord::X() {
    return m_coord.x;
}
double &CKSMDSCoord::Y() {
    return m_coord.y;
}
double &CKSMDSCoord::Z() {
    return m_coord.z;
}
void CKSMDSCoord::SetX(double x) {
    m_coord.x = x;
}
void CKSMDSCoord::SetY(double y) {
    m_coord.y = y;
}
void CKSMDSCoord::SetZ(double z) {
    m_coord.z = z;
}
// Leaves Z as it was, unlike the constructor with two arguments, which sets it to NaN.
void CKSMDSCoord::Set(double x, double y) {
    m_coord.x = x;
    m_coord.y = y;
}
void CKSMDSCoord::Set(double x, double y, double z) {
    m_coord = {x, y, z};
}

// Like the three operators after it, this works on X, Y and Z alike. A NaN in Z stays NaN through
// all of them.
CKSMDSCoord &CKSMDSCoord::operator+=(double value) {
    m_coord.x += value;
    m_coord.y += value;
    m_coord.z += value;
    return *this;
}
CKSMDSCoord &CKSMDSCoord::operator-=(double value) {
    m_coord.x -= value;
    m_coord.y -= value;
    m_coord.z -= value;
    return *this;
}
CKSMDSCoord &CKSMDSCoord::operator*=(double value) {
    m_coord.x *= value;
    m_coord.y *= value;
    m_coord.z *= value;
    return *this;
}
// There is no test for 0; the division then follows the floating-point rules and gives infinities
// or NaN.
CKSMDSCoord &CKSMDSCoord::operator/=(double value) {
    m_coord.x /= value;
    m_coord.y /= value;
    m_coord.z /= value;
    return *this;
}

// Measured in the plane, with Z ignored: (0, 0) and (3, 4) are 5 apart. hypot avoids overflow in
// the squares.
double CKSMDSCoord::Distance(const DSCoord &a, const DSCoord &b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Points into this object, so writing through it changes the coordinate, and it must not outlive
// the object.
CKSMDSCoord::operator DSCoord *() {
    return &m_coord;
}
CKSMDSCoord::operator const DSCoord *() const {
    return &m_coord;
}

// ---- CKSMCoordSpace ----

CKSMCoordSpace::CKSMCoordSpace() = default;

CKSMCoordSpace::CKSMCoordSpace(const CKSMString &datum, const CKSMString &projection,
                               const CKSMString &units, Type type, double rotation) {
    // Three narrow forms at once: each string keeps its own.
    Create(datum.GetCStr(), projection.GetCStr(), units.GetCStr(), type, rotation);
}

CKSMCoordSpace::CKSMCoordSpace(const char *datum, const char *projection, const char *units,
                               Type type, double rotation) {
    Create(datum, projection, units, type, rotation);
}

// Copies the record itself, so each object frees its own; an empty source gives an empty copy.
CKSMCoordSpace::CKSMCoordSpace(const CKSMCoordSpace &other) {
    if (other.m_space != nullptr)
        cp_coordspace(&m_space, other.m_space);
}

CKSMCoordSpace::~CKSMCoordSpace() {
    release();
}

// The null afterwards marks the space as empty and makes a second call do nothing.
void CKSMCoordSpace::release() {
    if (m_space != nullptr)
        ef_coordspace(m_space);
    m_space = nullptr;
}

// The old record is freed before the arguments are copied, so they must not be pointers from this
// object's own DatumName, ProjectionName or UnitsName. The result is true even for names that mean
// nothing; IsValid judges them.
bool CKSMCoordSpace::Create(const char *datum, const char *projection, const char *units, Type type,
                            double rotation) {
    release();
    ea_coordspace(&m_space);
    m_space->datum = copy_or_null(datum);
    m_space->projection = copy_or_null(projection);
    m_space->units = copy_or_null(units);
    m_space->coordinate_type = known_type(type);
    // Stored in radians: 90 degrees become about 1.5708.
    m_space->rotation = rotation * kRadiansPerDegree;
    m_space->unit_factor = get_meter_factor_from_datum_proj(datum, projection, units);
    return true;
}

// Picks units and type from the projection, ignoring case: "geodetic" gives decimal degrees with
// TypeLL, "raw" gives metres with TypeRAW. Anything else, a null included, gives "natural" with
// TypeEN.
bool CKSMCoordSpace::Create(const char *datum, const char *projection, double rotation) {
    if (equals_ci(projection, "RAW"))
        return Create(datum, projection, "METERS", TypeRAW, rotation);
    if (equals_ci(projection, "GEODETIC"))
        return Create(datum, projection, "Decimal Degrees", TypeLL, rotation);
    return Create(datum, projection, "natural", TypeEN, rotation);
}

// On success the caller owns the new object and must delete it. On failure the object is deleted
// here and *out is not written.
CKSMError CKSMCoordSpace::Create(CKSMCoordSpace **out, const CKSMString &datum,
                                 const CKSMString &projection, const CKSMString &units, Type type,
                                 double rotation) {
    auto *space = new CKSMCoordSpace(datum, projection, units, type, rotation);
    if (space->IsValid()) {
        *out = space;
        return CKSMError(0);
    }
    delete space;
    return CKSMError(KSS_ERR_INVALID_COORDINATE_SPACE, "The coordinate system is not valid.",
                     __FILE__, __LINE__);
}

CKSMCoordSpace &CKSMCoordSpace::operator=(const CKSMCoordSpace &other) {
    // Without this test, release would free the record that is about to be copied.
    if (this == &other)
        return *this;
    release();
    if (other.m_space != nullptr)
        cp_coordspace(&m_space, other.m_space);
    return *this;
}

bool CKSMCoordSpace::operator==(const CKSMCoordSpace &other) const {
    return coordspaces_equal(m_space, other.m_space) == 1;
}

bool CKSMCoordSpace::operator!=(const CKSMCoordSpace &other) const {
    return !(*this == other);
}

bool CKSMCoordSpace::IsRaw() const {
    return is_raw_cspace(m_space) == 1;
}

// An empty space is not valid; otherwise the type and the three names are judged together, not one
// by one.
bool CKSMCoordSpace::IsValid() const {
    return m_space != nullptr &&
           coordspace_and_coordsystype_valid(m_space->coordinate_type, m_space->datum,
                                             m_space->projection, m_space->units) == 1;
}

CKSMString CKSMCoordSpace::GetDatum() const {
    return CKSMString(DatumName());
}

CKSMString CKSMCoordSpace::GetProjection() const {
    return CKSMString(ProjectionName());
}

CKSMString CKSMCoordSpace::GetUnits() const {
    return CKSMString(UnitsName());
}

// The pointer belongs to the record, as with the next two: it ends with the next Create,
// assignment or destruction. GetDatum wraps the text in a CKSMString instead.
const char *CKSMCoordSpace::DatumName() const {
    return m_space != nullptr ? m_space->datum : nullptr;
}

const char *CKSMCoordSpace::ProjectionName() const {
    return m_space != nullptr ? m_space->projection : nullptr;
}

const char *CKSMCoordSpace::UnitsName() const {
    return m_space != nullptr ? m_space->units : nullptr;
}

// Undoes the conversion made in Create, so 90 comes back as 90 apart from rounding.
double CKSMCoordSpace::GetRotation() const {
    return m_space != nullptr ? m_space->rotation / kRadiansPerDegree : 0.0;
}

double CKSMCoordSpace::GetMeterFactor() const {
    return m_space != nullptr ? m_space->unit_factor : 0.0;
}

// An empty space answers TypeNone, while an unknown stored code answers TypeRAW.
CKSMCoordSpace::Type CKSMCoordSpace::GetCoordSysType() const {
    return m_space != nullptr ? known_type(m_space->coordinate_type) : TypeNone;
}

CKSMString CKSMCoordSpace::GetCoordSysTypeAsString(Type type) {
    switch (type) {
    case TypeNone:
        return CKSMString("None");
    case TypeEN:
        return CKSMString("Easting/Northing");
    case TypeLL:
        return CKSMString("Latitude/Longitude");
    default:
        return CKSMString("RAW");
    }
}

// Reverses GetCoordSysTypeAsString. The match is exact, so "none" in lower case falls through to
// TypeRAW, as does any other text.
CKSMCoordSpace::Type CKSMCoordSpace::GetCoordSysTypeFromString(const CKSMString &name) {
    const std::u16string &text = name.GetStdWString();
    if (text == u"None")
        return TypeNone;
    if (text == u"Easting/Northing")
        return TypeEN;
    if (text == u"Latitude/Longitude")
        return TypeLL;
    return TypeRAW;
}

// Looks at the projection, while the next two look at the type and the units. They are
// independent, so a space can satisfy one without the others.
bool CKSMCoordSpace::IsGeoDetic() const {
    return m_space != nullptr && equals_ci(m_space->projection, "GEODETIC");
}

bool CKSMCoordSpace::IsLatLong() const {
    return m_space != nullptr && m_space->coordinate_type == TypeLL;
}

bool CKSMCoordSpace::IsDecimalGegree() const {
    return m_space != nullptr && equals_ci(m_space->units, "Decimal Degrees");
}

// Acts when projection, type and units all say latitude and longitude in decimal degrees, and
// rewrites the last two to the "natural" and TypeEN pair. The projection stays GEODETIC and
// unit_factor is not recomputed. A second call changes nothing, because the type no longer
// matches.
void CKSMCoordSpace::CorrectCSpaceIfGeoDetic(CKSMCoordSpace &space) {
    if (space.IsGeoDetic() && space.IsLatLong() && space.IsDecimalGegree()) {
        // The old string belongs to the record, so it is freed before its replacement is stored.
        safe_free(space.m_space->units);
        space.m_space->units = strsave("natural");
        space.m_space->coordinate_type = TypeEN;
    }
}

// Lends the record without giving it up: null for an empty space, and not to be freed by the
// caller.
CKSMCoordSpace::operator CoordSpace *() {
    return m_space;
}

CKSMCoordSpace::operator const CoordSpace *() const {
    return m_space;
}
