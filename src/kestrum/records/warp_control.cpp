// Rectification control of a raster (block WarpControl) with its corrections (block Correction)
// and polynomial coefficient blocks, which are read but never written.

#include "kestrum/records/warp_control.h"
#include "control_points.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/util/numbers.h"

#include <initializer_list>

using namespace kestrum::records;

namespace {

enum {
    WARP_CONTROL_COORDSPACE = 0,
    WARP_CONTROL_POINTS = 2,
    WARP_CONTROL_LINEAR = 3,
    WARP_CONTROL_QUADRATIC = 4,
    WARP_CONTROL_CUBIC = 5,
    WARP_CONTROL_TYPE = 6,
    WARP_CONTROL_ORDER = 7,
    WARP_CONTROL_SAMPLING = 8,
    WARP_CONTROL_DEMFILE = 9,
    WARP_CONTROL_DEMBAND = 10,
    WARP_CONTROL_CORRECTION = 11,
    WARP_CONTROL_ORTHO = 12,
    WARP_CONTROL_ROTATION = 13,
    WARP_CONTROL_USEAVERAGE = 14,
    WARP_CONTROL_AVERAGE = 15,
    WARP_CONTROL_FROMDIGITIZER = 16,
    WARP_CONTROL_FROMIMAGE = 17,
    WARP_CONTROL_CHOSENFROM = 18,
    WARP_CONTROL_OUTPUTFILE = 19,
    WARP_CONTROL_MAPTOMAP = 20,
    WARP_CONTROL_BACKGROUND = 21,
    WARP_CONTROL_CELLSIZEX = 22,
    WARP_CONTROL_CELLSIZEY = 23,
    WARP_CONTROL_HASNULLS = 24,
    WARP_CONTROL_NULLVALUE = 25,
    WARP_CONTROL_EXTENTS = 26,
    WARP_CONTROL_DEMFACTOR = 27,
    WARP_CONTROL_EXTENTSUSED = 28,
};

const KssEnum warp_types[] = {
    {1, "Polynomial"},    {2, "Triangulated"},           {3, "Rotation"}, {4, "Map"}, {5, "Ortho"},
    {6, "OrthoAdvanced"}, {7, "KnownPointRegistration"}, {0, nullptr},
};
const KssEnum samplings[] = {{1, "Nearest"}, {2, "Bilinear"}, {3, "Cubic"}, {0, nullptr}};
const KssEnum extents_used[] = {{0, "Maximum"}, {1, "Optimum"}, {2, "Custom"}, {0, nullptr}};

const KssMember warp_table[] = {
    {WARP_CONTROL_COORDSPACE, "CoordinateSpace", VTYPE_BLOCK, nullptr},
    {WARP_CONTROL_POINTS, "ControlPoints", VTYPE_LIST, nullptr},
    {WARP_CONTROL_LINEAR, "WarpPolynomialLinear", VTYPE_BLOCK, nullptr},
    {WARP_CONTROL_QUADRATIC, "WarpPolynomialQuadratic", VTYPE_BLOCK, nullptr},
    {WARP_CONTROL_CUBIC, "WarpPolynomialCubic", VTYPE_BLOCK, nullptr},
    {WARP_CONTROL_TYPE, "WarpType", VTYPE_ENUM, warp_types},
    {WARP_CONTROL_ORDER, "WarpOrder", VTYPE_INT, nullptr},
    {WARP_CONTROL_SAMPLING, "WarpSampling", VTYPE_ENUM, samplings},
    {WARP_CONTROL_DEMFILE, "DemFile", VTYPE_FILENAME, nullptr},
    {WARP_CONTROL_DEMBAND, "DemBandNr", VTYPE_INT, nullptr},
    {WARP_CONTROL_CORRECTION, "Correction", VTYPE_BLOCK, nullptr},
    {WARP_CONTROL_ROTATION, "Rotation", VTYPE_FLOAT, nullptr},
    {WARP_CONTROL_USEAVERAGE, "UseAverageHeight", VTYPE_YN, nullptr},
    {WARP_CONTROL_AVERAGE, "AverageHeight", VTYPE_FLOAT, nullptr},
    {WARP_CONTROL_ORTHO, "GivenOrthoInfo", VTYPE_BLOCK, nullptr},
    {WARP_CONTROL_CHOSENFROM, "GcpsChosenFrom", VTYPE_FILENAME, nullptr},
    {WARP_CONTROL_OUTPUTFILE, "OutputFile", VTYPE_FILENAME, nullptr},
    {WARP_CONTROL_MAPTOMAP, "MapToMapInfo", VTYPE_BLOCK, nullptr},
    {WARP_CONTROL_FROMDIGITIZER, "ChooseGcpsFromDigitizer", VTYPE_YN, nullptr},
    {WARP_CONTROL_FROMIMAGE, "ChooseGcpsFromImage", VTYPE_YN, nullptr},
    {WARP_CONTROL_BACKGROUND, "DoBackGround", VTYPE_YN, nullptr},
    {WARP_CONTROL_CELLSIZEX, "OutputCellSizeX", VTYPE_FLOAT, nullptr},
    {WARP_CONTROL_CELLSIZEY, "OutputCellSizeY", VTYPE_FLOAT, nullptr},
    {WARP_CONTROL_HASNULLS, "OutputHasNullCells", VTYPE_YN, nullptr},
    {WARP_CONTROL_NULLVALUE, "OutputNullCellValue", VTYPE_FLOAT, nullptr},
    {WARP_CONTROL_EXTENTS, "Extents", VTYPE_BLOCK, nullptr},
    {WARP_CONTROL_DEMFACTOR, "DemMeterFactor", VTYPE_FLOAT, nullptr},
    {WARP_CONTROL_EXTENTSUSED, "ExtentsUsed", VTYPE_ENUM, extents_used},
    {0, nullptr, VTYPE_NONE, nullptr},
};

const KssMember correction_table[] = {
    {0, "RadialLens", VTYPE_YN, nullptr},  {1, "PolyLens", VTYPE_YN, nullptr},
    {2, "Atmospheric", VTYPE_YN, nullptr}, {3, "EarthCurvature", VTYPE_YN, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Coefficient names by position; the linear group uses the first three of each half.
const char *const u_terms[10] = {"U_Const",   "U_XCoeff",   "U_YCoeff",   "U_XYCoeff", "U_X2Coeff",
                                 "U_Y2Coeff", "U_X2YCoeff", "U_XY2Coeff", "U_X3Coeff", "U_Y3Coeff"};
const char *const v_terms[10] = {"V_Const",   "V_XCoeff",   "V_YCoeff",   "V_XYCoeff", "V_X2Coeff",
                                 "V_Y2Coeff", "V_X2YCoeff", "V_XY2Coeff", "V_X3Coeff", "V_Y3Coeff"};

// Member table of a coefficient group of 2 * terms coefficients (U terms, then V terms).
struct PolynomialTable {
    KssMember rows[21];
    explicit PolynomialTable(int terms) : rows{} {
        for (int i = 0; i < terms; ++i) {
            rows[i] = {i, u_terms[i], VTYPE_FLOAT, nullptr};
            rows[terms + i] = {terms + i, v_terms[i], VTYPE_FLOAT, nullptr};
        }
    }
};
const PolynomialTable linear_table(3);
const PolynomialTable quadratic_table(6);
const PolynomialTable cubic_table(10);

struct CoefficientRead {
    double *values;
    int count;
};

void read_coefficient(void *record, KssMemberValue *v) {
    auto *r = static_cast<CoefficientRead *>(record);
    if (v->code >= 0 && v->code < r->count)
        r->values[v->code] = v->v.d;
}

void read_coefficients(double *values, int count, const PolynomialTable &table) {
    CoefficientRead r{values, count};
    eg_general(&r, nullptr, nullptr, table.rows, read_coefficient);
}

void read_correction_member(void *record, KssMemberValue *v) {
    auto *c = static_cast<Correction *>(record);
    uint8_t *fields[] = {&c->RadialLens, &c->PolyLens, &c->Atmospheric, &c->EarthCurvature};
    if (v->code >= 0 && v->code <= 3)
        *fields[v->code] = v->v.i != 0;
}

void write_correction_members(const void *record) {
    const auto *c = static_cast<const Correction *>(record);
    const uint8_t *fields[] = {&c->RadialLens, &c->PolyLens, &c->Atmospheric, &c->EarthCurvature};
    for (int code = 0; code <= 3; ++code)
        ep_line(fields[code], code, correction_table);
}

void read_warp_control_member(void *record, KssMemberValue *v) {
    auto *w = static_cast<WarpControl *>(record);
    switch (v->code) {
    case WARP_CONTROL_COORDSPACE:
        read_nested_coordspace(&w->CoordinateSpace);
        break;
    case WARP_CONTROL_POINTS:
        read_control_points(w, v->v.list);
        break;
    case WARP_CONTROL_LINEAR:
        read_coefficients(w->WarpPolynomialLinear, 6, linear_table);
        break;
    case WARP_CONTROL_QUADRATIC:
        read_coefficients(w->WarpPolynomialQuadratic, 12, quadratic_table);
        break;
    case WARP_CONTROL_CUBIC:
        read_coefficients(w->WarpPolynomialCubic, 20, cubic_table);
        break;
    case WARP_CONTROL_TYPE:
        w->WarpType = v->v.i;
        break;
    case WARP_CONTROL_ORDER:
        w->WarpOrder = v->v.i;
        break;
    case WARP_CONTROL_SAMPLING:
        w->WarpSampling = v->v.i;
        break;
    case WARP_CONTROL_DEMFILE:
        take_string(&w->DemFile, v->v.s);
        break;
    case WARP_CONTROL_DEMBAND:
        w->DemBandNr = v->v.i;
        break;
    case WARP_CONTROL_CORRECTION:
        eg_general(&w->correction, nullptr, "Correction", correction_table, read_correction_member);
        break;
    case WARP_CONTROL_ROTATION:
        w->Rotation = v->v.d;
        break;
    case WARP_CONTROL_USEAVERAGE:
        w->UseAverageHeight = v->v.i != 0;
        break;
    case WARP_CONTROL_AVERAGE:
        w->AverageHeight = v->v.d;
        break;
    case WARP_CONTROL_ORTHO:
        eg_orthoinfo_spec_noalloc(&w->given_orientation, nullptr);
        break;
    case WARP_CONTROL_CHOSENFROM:
        take_string(&w->GcpsChosenFrom, v->v.s);
        break;
    case WARP_CONTROL_OUTPUTFILE: {
        // The output usually does not exist yet, so the reader could not resolve it.
        char *name = v->v.s;
        const char *parent = KSS_get_parent_path();
        char *absolute = nullptr;
        if (name != nullptr && *name != '\0' && !KSM_path_is_abs(name) && !KSM_path_is_url(name) &&
            parent != nullptr && KSM_concat_filepath(&absolute, parent, name) == 0 &&
            absolute != nullptr) {
            safe_free(name);
            name = absolute;
        }
        take_string(&w->OutputFile, name);
        break;
    }
    case WARP_CONTROL_MAPTOMAP:
        ef_map_to_map_info(w->map_to_map_info);
        w->map_to_map_info = nullptr;
        eg_map_to_map_info_spec(&w->map_to_map_info, nullptr);
        break;
    case WARP_CONTROL_FROMDIGITIZER:
        w->ChooseGcpsFromDigitizer = v->v.i != 0;
        break;
    case WARP_CONTROL_FROMIMAGE:
        w->ChooseGcpsFromImage = v->v.i != 0;
        break;
    case WARP_CONTROL_BACKGROUND:
        w->DoBackGround = v->v.i != 0;
        break;
    case WARP_CONTROL_CELLSIZEX:
        w->OutputCellSizeX = v->v.d;
        break;
    case WARP_CONTROL_CELLSIZEY:
        w->OutputCellSizeY = v->v.d;
        break;
    case WARP_CONTROL_HASNULLS:
        w->OutputHasNullCells = v->v.i != 0;
        break;
    case WARP_CONTROL_NULLVALUE:
        w->OutputNullCellValue = v->v.d;
        break;
    case WARP_CONTROL_EXTENTS:
        eg_extents_spec_noalloc_internal(&w->extents, nullptr, &w->CoordinateSpace, "Extents");
        break;
    case WARP_CONTROL_DEMFACTOR:
        w->DemMeterFactor = v->v.d;
        break;
    case WARP_CONTROL_EXTENTSUSED:
        w->ExtentsUsed = v->v.i;
        break;
    default:
        break;
    }
}

void write_double(const double *value, int code) {
    if (*value != KSS_UNSET_DOUBLE)
        ep_line(value, code, warp_table);
}

void write_warp_control_members(const void *record) {
    auto *w = static_cast<WarpControl *>(const_cast<void *>(record));
    if (w->WarpType != 0)
        ep_line(&w->WarpType, WARP_CONTROL_TYPE, warp_table);
    if (w->WarpOrder > 0)
        ep_line(&w->WarpOrder, WARP_CONTROL_ORDER, warp_table);
    if (w->DoBackGround)
        ep_line(&w->DoBackGround, WARP_CONTROL_BACKGROUND, warp_table);
    if (w->WarpSampling != 0)
        ep_line(&w->WarpSampling, WARP_CONTROL_SAMPLING, warp_table);
    write_double(&w->Rotation, WARP_CONTROL_ROTATION);
    if (!is_empty(w->DemFile)) {
        ep_line(&w->DemFile, WARP_CONTROL_DEMFILE, warp_table);
        ep_line(&w->DemBandNr, WARP_CONTROL_DEMBAND, warp_table);
    }
    write_double(&w->DemMeterFactor, WARP_CONTROL_DEMFACTOR);
    ep_line(&w->ChooseGcpsFromDigitizer, WARP_CONTROL_FROMDIGITIZER, warp_table);
    ep_line(&w->ChooseGcpsFromImage, WARP_CONTROL_FROMIMAGE, warp_table);
    ep_line(&w->GcpsChosenFrom, WARP_CONTROL_CHOSENFROM, warp_table);
    ep_line(&w->OutputFile, WARP_CONTROL_OUTPUTFILE, warp_table);
    ep_line(&w->UseAverageHeight, WARP_CONTROL_USEAVERAGE, warp_table);
    write_double(&w->AverageHeight, WARP_CONTROL_AVERAGE);
    if (w->OutputCellSizeX != 0.0)
        write_double(&w->OutputCellSizeX, WARP_CONTROL_CELLSIZEX);
    if (w->OutputCellSizeY != 0.0)
        write_double(&w->OutputCellSizeY, WARP_CONTROL_CELLSIZEY);
    ep_line(&w->OutputHasNullCells, WARP_CONTROL_HASNULLS, warp_table);
    write_double(&w->OutputNullCellValue, WARP_CONTROL_NULLVALUE);
    ep_correction(&w->correction, nullptr);
    ep_orthoinfo_spec(&w->given_orientation, nullptr);
    ep_coordspace(&w->CoordinateSpace, nullptr);
    if (w->map_to_map_info != nullptr)
        ep_map_to_map_info_spec(w->map_to_map_info, nullptr);
    ep_line(&w->ExtentsUsed, WARP_CONTROL_EXTENTSUSED, warp_table);
    ep_extents_spec_internal(&w->extents, nullptr, &w->CoordinateSpace, "Extents");
    if (w->NrControlPoints > 0 && w->ControlPoints != nullptr) {
        int marker = 0;
        ep_line(&marker, WARP_CONTROL_POINTS, warp_table);
        ep_control_points(w->ControlPoints, w->NrControlPoints, &w->CoordinateSpace);
    }
}

void point_coefficients_at_groups(WarpControl *w) {
    w->coefficients[0] = w->WarpPolynomialLinear;
    w->coefficients[1] = w->WarpPolynomialQuadratic;
    w->coefficients[2] = w->WarpPolynomialCubic;
}

} // namespace

extern "C" {

int ea_correction(Correction **correction) {
    *correction = alloc_record<Correction>();
    return 0;
}

int ep_correction(Correction *correction, const char *path) {
    return ep_general(correction, path, "Correction", write_correction_members);
}

int ea_warp_control(WarpControl **warp) {
    *warp = alloc_record<WarpControl>();
    WarpControl *w = *warp;
    df_coordspace_noalloc(&w->CoordinateSpace);
    df_coordspace_noalloc(&w->given_orientation.CoordinateSpace);
    w->calculated_orientation.CoordinateSpace.unit_factor = 1.0;
    point_coefficients_at_groups(w);
    w->DemMeterFactor = 1.0;
    w->extents.TopLeftCorner.z = ksm_nanval();
    w->extents.BottomRightCorner.z = ksm_nanval();
    return 0;
}

int ef_warp_control(WarpControl *warp) {
    if (warp == nullptr)
        return 0;
    free_control_points(warp);
    ef_coordspace_contents(&warp->CoordinateSpace);
    ef_coordspace_contents(&warp->calculated_orientation.CoordinateSpace);
    ef_coordspace_contents(&warp->given_orientation.CoordinateSpace);
    safe_free(warp->GcpsChosenFrom);
    safe_free(warp->OutputFile);
    safe_free(warp->DemFile);
    ef_map_to_map_info(warp->map_to_map_info);
    safe_free(warp);
    return 0;
}

int eg_warp_control_noalloc(WarpControl *warp, const char *path) {
    HeaderLock lock;
    return eg_general(warp, path, "WarpControl", warp_table, read_warp_control_member);
}

int eg_warp_control(WarpControl **warp, const char *path) {
    ea_warp_control(warp);
    return eg_warp_control_noalloc(*warp, path);
}

int ep_warp_control(WarpControl *warp, const char *path) {
    return ep_general(warp, path, "WarpControl", write_warp_control_members);
}

int ep_warp_control_spec(WarpControl *warp, const char *path) {
    return ep_warp_control(warp, path);
}

int cp_warp_control(WarpControl **out, const WarpControl *source) {
    if (out == nullptr)
        return 0;
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    auto *w = alloc_record<WarpControl>();
    *w = *source;
    point_coefficients_at_groups(w);
    w->ControlPoints = nullptr;
    w->NrControlPoints = 0;
    if (source->ControlPoints != nullptr && source->NrControlPoints > 0) {
        w->NrControlPoints = source->NrControlPoints;
        w->ControlPoints = alloc_array<ControlPoint>(static_cast<size_t>(w->NrControlPoints));
        for (int32_t i = 0; i < w->NrControlPoints; ++i) {
            w->ControlPoints[i] = source->ControlPoints[i];
            w->ControlPoints[i].Point =
                source->ControlPoints[i].Point ? strsave(source->ControlPoints[i].Point) : nullptr;
        }
    }
    for (CoordSpace *cs : {&w->CoordinateSpace, &w->calculated_orientation.CoordinateSpace,
                           &w->given_orientation.CoordinateSpace})
        *cs = CoordSpace{nullptr, nullptr, 0, nullptr, 0.0, 1.0};
    cp_coordspace_noalloc(&w->CoordinateSpace, &source->CoordinateSpace);
    cp_coordspace_noalloc(&w->calculated_orientation.CoordinateSpace,
                          &source->calculated_orientation.CoordinateSpace);
    cp_coordspace_noalloc(&w->given_orientation.CoordinateSpace,
                          &source->given_orientation.CoordinateSpace);
    w->GcpsChosenFrom = dup_or_empty(source->GcpsChosenFrom);
    w->OutputFile = dup_or_empty(source->OutputFile);
    w->DemFile = dup_or_empty(source->DemFile);
    w->map_to_map_info = nullptr;
    if (source->map_to_map_info != nullptr) {
        ea_map_to_map_info(&w->map_to_map_info);
        cp_map_to_map_info_noalloc(w->map_to_map_info, source->map_to_map_info);
    }
    *out = w;
    return 0;
}

} // extern "C"
