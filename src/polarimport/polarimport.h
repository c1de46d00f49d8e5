#pragma once
// Power synthesis of a polarimetric file (16 IEEE4 bands of Kennaugh matrix elements).

struct PolarSettings {
    int type = 1; // -g: 1 power, 2 radar cross-section (4 pi times the power), 3 total power
    double transmit_ellipticity = 0, transmit_orientation = 0; // -e, -o (degrees)
    double receive_ellipticity = 0, receive_orientation = 0;   // -E, -O (degrees)
};

// The 16 weights w of the synthesis: a pixel's value is the sum of w[e] * K[e].
void polarimport_weights(const PolarSettings &s, double w[16]);
// Writes the output dataset; 0, or the driver's or the reader's failure.
int polarimport_run(const PolarSettings &s, const char *input, const char *output);
// The synthesis of `pixels` pixels of 16 elements each into out.
void polarimport_synthesise(const double w[16], const double *k, long pixels, float *out);
