#pragma once
// Helpers of the hardcopy filter programs. The hardcopy engine sends a filter an image strip on
// its standard input: an 8-byte header of two 32-bit integers (dots across, dots down) and then
// that many scan lines of 32-bit pixels, red in bits 16 to 23, green 8 to 15, blue 0 to 7 (all in
// the machine's order). ksmhe_filter_init and ksmhe_filter_line read the stream and dither each
// line to one byte of ink bits per dot (bit 0 red channel inked, bit 1 green, bit 2 blue: cyan,
// magenta, yellow where the channel is dark); strip_n_store, dither_scanline, buildgamma and
// flt2i16 are the pieces of a filter's own serpentine dither.

#include <cstdint>

extern "C" {

struct ksmhe_filter_state {
    int32_t width, height; // from the stream header: each 1 to 32767
    uint32_t *line;        // width pixels
    uint8_t *output;       // width bytes of ink bits
    const char *program;   // argument 0, for messages
    int32_t pattern;       // 1 to 5; 0 means 4
    int32_t dpi;           // 0 means 300
    int32_t dither_size;   // 3, 5 or 7 for patterns 2 and 3; 0 chooses by the resolution
    int32_t verbosity;
    double pixel_size; // diameter of a printed dot in dot spacings; 0 means 1.414
    int32_t line_counter;
    uint8_t *previous_bits;  // patterns 4 and 5
    int32_t *errors[3];      // per colour, width integers (patterns 4 and 5)
    int32_t *next_errors[3]; // pattern 5: the next line's, width + 2 integers
    double side_gain, corner_gain;
    uint8_t threshold[7][7]; // patterns 2 and 3
};

// The caller sets the settings (and zeroes the rest); 0, or 2 when the stream header cannot be
// read or announces a size outside 1 to 32767.
int ksmhe_filter_init(int argc, char **argv, ksmhe_filter_state *state);
// The next line into state->output: 0, or 1 when it cannot be read.
int ksmhe_filter_line(ksmhe_filter_state *state);
// Frees the buffers that ksmhe_filter_init allocated.
void ksmhe_filter_free(ksmhe_filter_state *state);

// Splits count + 1 pixels into 16-bit red, green, blue triples: type 0 through the channel's
// table, 1 through the table inverted (255 - entry), 2 inverted (255 - value), else unchanged.
int strip_n_store(const uint32_t *pixels, int16_t *out, const uint8_t *red, const uint8_t *green,
                  const uint8_t *blue, int count, int type);
// One line of a serpentine error-diffusion dither (direction 1 left to right, -1 right to left)
// over dots 1 to count of `current` (triples, with a spare entry at each end), spreading errors
// into `current` and `next`; bits into the planes, most significant bit first.
int dither_scanline(int direction, int16_t *current, int16_t *next, int count, uint8_t *plane1,
                    uint8_t *plane2, uint8_t *plane3, uint8_t *black, uint8_t *bytes,
                    int attenuation, int clamp, int black_flag, int byte_output, int threshold,
                    int jitter);
// table[0 .. length] = min(length, trunc(length * (i / length)^(1 / gamma) + 0.5)).
void buildgamma(uint8_t *table, int length, double gamma);
// Rounded to the nearest integer, halves away from zero.
int flt2i16(double x);

} // extern "C"
