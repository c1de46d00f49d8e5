#pragma once
// Instance record and operations of the Lambert conformal conic in series form, with one
// standard parallel ("lambert1") or two ("lambert2").

extern "C" {

struct LambertBlock {
    double false_east;
    double false_north;
    double scale_factor;
    double centre_merid;
    double centre_lat;
    double first_paral; // "lambert2" only; "lambert1" holds both as zero
    double second_paral;
    double radius;
    double eccentricity;
    double long_cut;
    // Derived by the initialise operation.
    double tolerance; // of the iterative backward operation, in projection units
    double lat0;      // the central parallel
    double n;         // sin(lat0)
    double sin2_lat0;
    double cos_lat0;
    double cos2_lat0;
    double tan_lat0;
    double tan2_lat0;
    double k0;     // the scale factor on the central parallel
    double r0;     // meridian arc per degree of latitude
    double arc[4]; // periodic part of the meridian arc, nested form
    double l[4];   // coefficients of the radius series in the arc difference
    double rho0;
    double s0;           // meridian arc of the central parallel
    double footpoint[4]; // latitude from rectifying latitude, nested form (backward's estimate)
};

int gdt_lambert1_init(void *block, const char *usgs_text);
int gdt_lambert_init(void *block, const char *usgs_text);
int gdt_lambert_forward(void *block, double lon, double lat, double *x, double *y);
int gdt_lambert_backward(void *block, double x, double y, double *lon, double *lat);
// The central parallel and scale factor from the standard parallels: 0, or 1 when a standard
// parallel lies at a pole.
int gdt_calc_zphi(LambertBlock *b, double e2);
int gdt_lambert_equation_mult(LambertBlock *b, double e2);
double gdt_eqn_s(double lat, const LambertBlock *b);
double gdt_eqn_mm(double s, double k, const double *l);
// The terms of the two series one by one, so that the difference of two evaluations can be
// taken term by term: terms[0..3] are the periodic terms of the arc at |lat| in the order of its
// coefficients and terms[4] its linear part; for the radius series k*l[i]*s^(i+3) and then k*s.
// The _diff forms return the series now minus the stored terms.
void gdt_eqn_s_terms(double lat, const LambertBlock *b, double *terms);
double gdt_eqn_s_diff(double lat, const LambertBlock *b, const double *terms);
void gdt_eqn_mm_terms(double s, double k, const double *l, double *terms);
double gdt_eqn_mm_diff(double s, double k, const double *l, const double *terms);

} // extern "C"
