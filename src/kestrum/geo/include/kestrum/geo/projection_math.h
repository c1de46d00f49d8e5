#pragma once
// Mathematical helpers shared by the base projections: eccentricity series of Snyder's
// "Map Projections: A Working Manual" (the names carry its equation numbers) in nested form,
// the authalic-latitude iteration, angle normalisation, guarded inverse functions and complex
// arithmetic that tests every step for overflow. Angles are radians.

#include <cstdint>

extern "C" {

// Coefficient arrays: GDT_SERIES_4 doubles for the sine series (3-5, 3-18, 3-26, 3-35, 3-37);
// GDT_SERIES_5 for the cosine series (3-39) and for the meridian distance (3-21), whose fifth
// element is the coefficient of the linear term. Term arrays hold up to GDT_TERMS_MAX doubles.
enum { GDT_SERIES_4 = 4, GDT_SERIES_5 = 5, GDT_TERMS_MAX = 6 };

struct gdt_complex {
    double re;
    double im;
    int32_t overflow; // 0 valid, 1 some step overflowed (parts not computed are DBL_MAX)
};

double gdt_snyder_eqn_9_13(double x, double e);
double gdt_snyder_eqn_3_1(double x, double e);
double gdt_snyder_eqn_3_12(double sinphi, double sin2phi, double e, double e2);
// latitude: first guess in, result out (unchanged on failure); 0, or -2 without convergence.
int gdt_snyder_eqn_3_16(double *latitude, double q, double e, double e2);
double gdt_snyder_eqn_3_24(double e);

void gdt_proj_factors_35(double a, double b, double c, double d, double *coeffs);
double gdt_snyder_eqn_3_35(double x, const double *coeffs);
void gdt_snyder_eqn_3_35_terms(double x, const double *coeffs, double *terms);
double gdt_snyder_eqn_3_35_diff(double x, const double *coeffs, const double *terms);

void gdt_snyder_init_3_5(double e, double *coeffs);
void gdt_snyder_init_3_18(double e, double *coeffs);
double gdt_snyder_eqn_3_18(double x, const double *coeffs);
void gdt_snyder_eqn_3_18_terms(double x, const double *coeffs, double *terms);
double gdt_snyder_eqn_3_18_diff(double x, const double *coeffs, const double *terms);

void gdt_snyder_init_3_21(double e, double a, double *coeffs);
double gdt_snyder_eqn_3_21(double phi, const double *coeffs);
void gdt_snyder_eqn_3_21_terms(double phi, const double *coeffs, double *terms);
double gdt_snyder_eqn_3_21_diff(double phi, const double *coeffs, const double *terms);

void gdt_snyder_init_3_26(double e, double *coeffs);

void gdt_proj_factors_37(double a, double b, double c, double d, double *coeffs);
double gdt_snyder_eqn_3_37(double x, const double *coeffs);
void gdt_snyder_eqn_3_37_terms(double x, const double *coeffs, double *terms);
double gdt_snyder_eqn_3_37_diff(double x, const double *coeffs, const double *terms);

void gdt_proj_factors_39(double a, double b, double c, double d, double e, double *coeffs);
double gdt_snyder_eqn_3_39(double x, const double *coeffs);
void gdt_snyder_eqn_3_39_terms(double x, const double *coeffs, double *terms);
double gdt_snyder_eqn_3_39_diff(double x, const double *coeffs, const double *terms);

double gdt_normal_pi(double angle);
double gdt_asin(double x);
double gdt_acos(double x);
double gdt_acosh(double x);
double gdt_atanh(double x);

// 1 when a op b would overflow (for division: is unsafe), else 0.
int gdt_check_add(double a, double b);
int gdt_check_subtract(double a, double b);
int gdt_check_multiply(double a, double b);
int gdt_check_divide(double a, double b);

gdt_complex gdt_complex_add(gdt_complex a, gdt_complex b);
gdt_complex gdt_complex_subtract(gdt_complex a, gdt_complex b);
gdt_complex gdt_complex_multiply(gdt_complex a, gdt_complex b);
gdt_complex gdt_complex_divide(gdt_complex a, gdt_complex b);
gdt_complex gdt_complex_power(gdt_complex z, double p);

} // extern "C"
