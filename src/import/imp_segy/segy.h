#pragma once
// SEG-Y seismic files: one trace a line, after the file's 3,600 header bytes (the text header
// translated from EBCDIC). imp_segy copies the samples as stored; imp_segy2 turns samples of
// the two 4-byte formats into IEEE 4-byte reals in this machine's order.

#include <cstddef>
#include <cstdint>

namespace kestrum::imp {

constexpr int kSegyTextHeader = 3200;
constexpr int kSegyBinaryHeader = 400;
constexpr int kSegyTraceHeader = 240;

// What the binary header tells of the traces.
struct SegyLayout {
    int samples = 0;     // a trace
    int format = 0;      // sample format code
    int sample_size = 0; // bytes
    int32_t cell_type = 0;
    int trace_size = 0; // bytes, the trace header included
};
enum class SegyHeader { ok, not_segy, unsupported };

// The layout of the binary header's traces: not_segy when it has no samples, unsupported when
// the format is not one of the five (or, to convert, not one of the two 4-byte ones).
SegyHeader segy_layout(const unsigned char *binary_header, bool convert, SegyLayout *layout);

// The ASCII character of an EBCDIC one.
unsigned char segy_ascii(unsigned char ebcdic);

// An IBM single-precision real (the word as read most significant byte first) as the bits of
// an IEEE 4-byte real; beyond the IEEE range ±3.4028235e38, below it 0.
uint32_t segy_ibm_to_ieee(uint32_t word);

// A sign-and-magnitude fixed-point sample with the trace's gain exponent as the bits of an
// IEEE 4-byte real, bounded as segy_ibm_to_ieee.
uint32_t segy_fixed_to_ieee(uint32_t word, int gain);

// Converts the samples of one trace (after its 240-byte header) in place: most significant
// byte first in, IEEE reals in this machine's order out.
void segy_convert_trace(unsigned char *trace, int samples, int format);

int imp_segy_main(int argc, char **argv, bool convert);

} // namespace kestrum::imp
