#pragma once
// Polarimetric files and polarisation signatures.
//
// A polarimetric file is a raster dataset of 16 IEEE4 bands: band 4r + c holds element K[r][c]
// of the pixel's 4 x 4 Kennaugh (Stokes scattering) matrix. The Stokes vector of orientation psi
// and ellipticity chi is g = (1, cos 2psi cos 2chi, sin 2psi cos 2chi, sin 2chi); the
// co-polarised power of K is g'Kg, the cross-polarised g'Kh with h = (1, -g1, -g2, -g3), the
// orthogonal polarisation. A signature array holds (180 / ostep + 1) rows of (90 / estep + 1)
// values: row j orientation 180 - j * ostep degrees, column i ellipticity -45 + i * estep.
// Steps that do not divide 180 and 90 are refused. Every call returns 0 on success; on failure
// it returns non-zero and leaves its arrays untouched.

extern "C" {

// Non-zero: the radar programs and front ends print their argument lists. 0 at load.
extern int radar_debug;

// The file's width in cells and height in lines (both 0 on failure).
int polsig_size(const char *file, int *cells, int *lines);
// The signatures of pixel (cell, line).
int polsig(const char *file, int cell, int line, int ostep, int estep, double *co, double *cross);
// The signatures of the mean Kennaugh matrix of the window of width x height pixels whose
// top-left pixel is (cell, line); the window must lie wholly inside the file.
int polsigw(const char *file, int cell, int line, int width, int height, int ostep, int estep,
            double *co, double *cross);
// The signatures of the 4 x 4 matrix k (row-major).
int getsig(double *co, double *cross, int ostep, int estep, const double *k);

// Reads the 16 elements of each pixel of lines [first, first + count) of a polarimetric file into
// out (count * cells * 16 doubles, pixel after pixel, element 4r + c). The programs use it.
int polsig_read_lines(const char *file, int first, int count, double *out);

} // extern "C"
