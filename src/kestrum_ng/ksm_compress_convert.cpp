// The line conversions of the compressor: input lines of one cell type into output bands of
// another with the bit shift, scaling and clamping of the output's depth; packed colour pixels
// into a grey band or three colour bands; the opacity band from the runs of cells that hold data;
// and rounding of reals under a chosen rounding mode. The rule, shift and scaling are chosen once
// a line, outside the loop over its cells. Values are cut to an output width in two's complement.

#include "kestrum_ng/ksm_compressor.h"

#include "kestrum/engine/rlseg.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

using ECT = CKSMDatasetHeader::E_CellType;

// Shifts that stay defined for any count.
uint64_t shl(uint64_t v, int k) {
    // C++ leaves a shift by 64 or more, or by a negative count, undefined; here both give 0.
    return k >= 64 || k < 0 ? 0 : v << k;
}
uint64_t shr(uint64_t v, int k) {
    // A negative count leaves the value as it is, unlike in shl, and 64 or more gives 0.
    return k >= 64 || k < 0 ? (k < 0 ? v : 0) : v >> k;
}
int64_t sar(int64_t v, int k) {
    if (k <= 0)
        return v;
    // From 63 places on just the sign is left: -1 for negative values, 0 for the others.
    return k >= 63 ? (v < 0 ? -1 : 0) : v >> k;
}
int64_t pow2(int e) {
    // 2 to the power of e, or 0 outside 0 to 62, since 2 to the power of 63 does not fit an
    // int64_t.
    return e < 0 || e > 62 ? 0 : int64_t{1} << e;
}

template <class Out> Out cut(int64_t v) {
    return static_cast<Out>(v); // two's complement: the low bits that fit
}
// The pair of overloads takes signed and unsigned 64-bit values alike. An 8-bit output keeps 44 of
// 300, so callers that want clamping must do it before the cut.
template <class Out> Out cut(uint64_t v) {
    return static_cast<Out>(v);
}

// Sets the rounding mode to nearest for one line and puts the old one back.
struct NearestRounding {
    // The member initialiser runs before the constructor body, so the caller's mode is saved
    // before it is changed.
    int saved = std::fegetround();
    NearestRounding() { std::fesetround(FE_TONEAREST); }
    ~NearestRounding() { std::fesetround(saved); }
};

// Converts one line by a rule chosen from the signedness of input and output. With scaling, a
// positive shift moves values down and a negative one moves them up. Without scaling, a positive
// shift clamps to maximum and a negative one just changes the type. The buffers must not overlap,
// as __restrict promises. Real input ignores shift, scaling and maximum.
template <class In, class Out>
void convert_line(const In *__restrict in, Out *__restrict out, unsigned cells, int shift,
                  bool scaling, unsigned maximum, int outbits) {
    constexpr bool inSigned = std::is_signed_v<In>;
    constexpr bool outSigned = std::is_signed_v<Out>;
    if constexpr (std::is_floating_point_v<In>) {
        // Reals: rounded to nearest (ties to even) under the line's rounding mode; beyond the
        // range of the integer they are rounded to (32 bits for 8- and 32-bit bands, the band's
        // type for 16-bit bands), clamped to it.
        NearestRounding nearest;
        // The limits are doubles because a float cannot hold 4294967295 or 2147483647 exactly.
        double low, high;
        if constexpr (sizeof(Out) == 2) {
            low = static_cast<double>(std::numeric_limits<Out>::min());
            high = static_cast<double>(std::numeric_limits<Out>::max());
        } else if constexpr (sizeof(Out) == 4 && !outSigned) {
            low = 0.0;
            high = 4294967295.0;
        } else {
            low = -2147483648.0;
            high = 2147483647.0;
        }
        for (unsigned i = 0; i < cells; ++i) {
            double v = static_cast<double>(in[i]);
            // NaN is the one value that differs from itself, and it becomes 0. The clamp must
            // precede llrint, whose result is unspecified for values it cannot represent.
            v = v != v ? 0.0 : v < low ? low : v > high ? high : v;
            // Ties go to the even number: 2.5 gives 2 and 3.5 gives 4. An 8-bit band then keeps
            // the low 8 bits of the rounded integer.
            out[i] = cut<Out>(static_cast<int64_t>(std::llrint(v)));
        }
        return;
    } else if constexpr (!inSigned) {
        // Rules U (unsigned band) and US (signed band).
        if (shift == 0 || (!scaling && shift < 0)) {
            if constexpr (std::is_same_v<In, Out>) {
                std::memcpy(out, in, sizeof(In) * cells);
            } else {
                for (unsigned i = 0; i < cells; ++i)
                    out[i] = cut<Out>(static_cast<uint64_t>(in[i]));
            }
        } else if (scaling && shift > 0) {
            if constexpr (outSigned) {
                // Shifting one place less leaves room for the sign, and the offset moves the
                // middle of the input to 0. With shift 9 and outbits 7, 65535 becomes 255 - 128 =
                // 127 and 0 becomes -128.
                const int64_t offset = pow2(outbits);
                for (unsigned i = 0; i < cells; ++i)
                    out[i] = cut<Out>(static_cast<int64_t>(shr(in[i], shift - 1)) - offset);
            } else {
                for (unsigned i = 0; i < cells; ++i)
                    out[i] = cut<Out>(shr(in[i], shift));
            }
        } else if (scaling) {
            // The value is cut to the output type first and shifted up afterwards: 200 with shift
            // -4 gives 3200 in a 16-bit band.
            for (unsigned i = 0; i < cells; ++i)
                out[i] = cut<Out>(shl(static_cast<uint64_t>(cut<Out>(uint64_t{in[i]})), -shift));
        } else {
            // Values that fit stay unscaled and larger ones stop at the maximum: with 4095, an
            // input of 5000 gives 4095 and 300 stays 300.
            const uint64_t m = maximum;
            for (unsigned i = 0; i < cells; ++i) {
                const uint64_t v = in[i];
                out[i] = cut<Out>(v < m ? v : m);
            }
        }
    } else if constexpr (!outSigned) {
        // Rule SU.
        const int s = shift + 1;
        const int64_t half = static_cast<int64_t>(static_cast<In>(pow2(shift + outbits - 1)));
        // As s is shift + 1, shift -1 adds half and nothing more, and lower shifts with scaling
        // also move the sum up by -s. Shift 0 falls to the branches below: with scaling it keeps
        // values from 0 up, without it they are clamped to maximum.
        if (s == 0 || (!scaling && s < 0)) {
            for (unsigned i = 0; i < cells; ++i) {
                // The sum is formed in 64 bits, so a 32-bit input cannot overflow it. A sum below
                // 0 becomes 0, because the cut would turn it into a large unsigned value.
                const int64_t v = int64_t{in[i]} + half;
                out[i] = cut<Out>(v > 0 ? v : int64_t{0});
            }
        } else if (scaling && s < 0) {
            for (unsigned i = 0; i < cells; ++i) {
                // The shift is done on the unsigned form, since shifting a negative number left is
                // not defined in older C++ standards. The sign is tested after the shift.
                const auto v =
                    static_cast<int64_t>(shl(static_cast<uint64_t>(int64_t{in[i]} + half), -s));
                out[i] = cut<Out>(v > 0 ? v : int64_t{0});
            }
        } else if (scaling) {
            // Negatives to 0, the others shifted down as an unsigned input would be.
            for (unsigned i = 0; i < cells; ++i) {
                const int64_t v = in[i];
                // With shift 2, 1000 gives 250 and -5 gives 0.
                out[i] = v < 0 ? Out{0} : cut<Out>(shr(static_cast<uint64_t>(v), shift));
            }
        } else {
            const auto m = static_cast<int64_t>(maximum);
            for (unsigned i = 0; i < cells; ++i) {
                const int64_t v = in[i];
                out[i] = cut<Out>(v < 0 ? int64_t{0} : v > m ? m : v);
            }
        }
    } else {
        // Rule S.
        if (shift == 0 || (!scaling && shift < 0)) {
            if constexpr (std::is_same_v<In, Out>) {
                std::memcpy(out, in, sizeof(In) * cells);
            } else {
                for (unsigned i = 0; i < cells; ++i)
                    out[i] = cut<Out>(int64_t{in[i]});
            }
        } else if (scaling && shift > 0) {
            // The shift keeps the sign and rounds towards minus infinity: -5 shifted by 1 gives
            // -3, not -2.
            for (unsigned i = 0; i < cells; ++i)
                out[i] = cut<Out>(sar(in[i], shift));
        } else if (scaling) {
            // The cut value is widened with its sign and shifted as unsigned, which keeps the
            // two's complement bits: -3 with shift -4 gives -48.
            for (unsigned i = 0; i < cells; ++i)
                out[i] =
                    cut<Out>(shl(static_cast<uint64_t>(int64_t{cut<Out>(int64_t{in[i]})}), -shift));
        } else {
            // The range is symmetric, so with maximum 127 an input of -128 becomes -127.
            const auto m = static_cast<int64_t>(maximum);
            for (unsigned i = 0; i < cells; ++i) {
                const int64_t v = in[i];
                out[i] = cut<Out>(v < -m ? -m : v > m ? m : v);
            }
        }
    }
}

// Picks the input type for convert_line, while the output type is already fixed by the caller.
// inType must describe how the line is really stored, because the pointer is cast without a check.
// For other cell types the output line stays as it was.
template <class Out>
void convert_from(ECT inType, const void *in, Out *out, unsigned cells, int shift, bool scaling,
                  unsigned maximum, int outbits) {
    switch (inType) {
    case CKSMDatasetHeader::ECT_Unsigned8BitInteger:
        return convert_line(static_cast<const uint8_t *>(in), out, cells, shift, scaling, maximum,
                            outbits);
    case CKSMDatasetHeader::ECT_Unsigned16BitInteger:
        return convert_line(static_cast<const uint16_t *>(in), out, cells, shift, scaling, maximum,
                            outbits);
    case CKSMDatasetHeader::ECT_Unsigned32BitInteger:
        return convert_line(static_cast<const uint32_t *>(in), out, cells, shift, scaling, maximum,
                            outbits);
    case CKSMDatasetHeader::ECT_Signed8BitInteger:
        return convert_line(static_cast<const int8_t *>(in), out, cells, shift, scaling, maximum,
                            outbits);
    case CKSMDatasetHeader::ECT_Signed16BitInteger:
        return convert_line(static_cast<const int16_t *>(in), out, cells, shift, scaling, maximum,
                            outbits);
    case CKSMDatasetHeader::ECT_Signed32BitInteger:
        return convert_line(static_cast<const int32_t *>(in), out, cells, shift, scaling, maximum,
                            outbits);
    case CKSMDatasetHeader::ECT_IEEE4ByteReal:
        return convert_line(static_cast<const float *>(in), out, cells, shift, scaling, maximum,
                            outbits);
    case CKSMDatasetHeader::ECT_IEEE8ByteReal:
        return convert_line(static_cast<const double *>(in), out, cells, shift, scaling, maximum,
                            outbits);
    default:
        return;
    }
}

// One unsigned value of a grey or colour channel into an integer band.
template <class Out>
void put_channel_line(Out *out, const uint32_t *pixels, unsigned cells, int bitShift, int shift,
                      bool scaling, unsigned maximum) {
    // The channel is a byte between 0 and 255, selected by bitShift. It fits even the narrowest
    // output, so no branch here has to cut it before shifting.
    auto channel = [&](unsigned i) -> uint64_t { return (pixels[i] >> bitShift) & 0xFFu; };
    if (shift == 0 || (!scaling && shift < 0)) {
        for (unsigned i = 0; i < cells; ++i)
            out[i] = cut<Out>(channel(i));
    } else if (scaling && shift > 0) {
        for (unsigned i = 0; i < cells; ++i)
            out[i] = cut<Out>(shr(channel(i), shift));
    } else if (scaling) {
        // Channel value 200 with shift -2 gives 800 in a 16-bit band.
        for (unsigned i = 0; i < cells; ++i)
            out[i] = cut<Out>(shl(channel(i), -shift));
    } else {
        const uint64_t m = maximum;
        for (unsigned i = 0; i < cells; ++i) {
            const uint64_t v = channel(i);
            out[i] = cut<Out>(v < m ? v : m);
        }
    }
}

template <class Out>
void put_channel(WVLKwvCellType type, void *buffer, const uint32_t *pixels, unsigned cells,
                 int bitShift, int shift, bool scaling, unsigned maximum) {
    put_channel_line(static_cast<Out *>(buffer), pixels, cells, bitShift, shift, scaling, maximum);
    (void)type;
}

void put_channel_any(WVLKwvCellType type, void *buffer, const uint32_t *pixels, unsigned cells,
                     int bitShift, int shift, bool scaling, unsigned maximum) {
    // Signed and unsigned bands of one width share the unsigned code, as the cut stores the same
    // low bits for both.
    switch (type) {
    case WVL_CELL_UINT8:
    case WVL_CELL_INT8:
        return put_channel<uint8_t>(type, buffer, pixels, cells, bitShift, shift, scaling, maximum);
    case WVL_CELL_UINT16:
    case WVL_CELL_INT16:
        return put_channel<uint16_t>(type, buffer, pixels, cells, bitShift, shift, scaling,
                                     maximum);
    case WVL_CELL_UINT32:
    case WVL_CELL_INT32:
        return put_channel<uint32_t>(type, buffer, pixels, cells, bitShift, shift, scaling,
                                     maximum);
    case WVL_CELL_UINT64:
    case WVL_CELL_INT64:
        // The value in the low half, 0 in the high half.
        return put_channel<uint64_t>(type, buffer, pixels, cells, bitShift, shift, scaling,
                                     maximum);
    default:
        return; // reals: nothing
    }
}

// The grey value of a packed pixel, from the three weights nearest 0.299, 0.587 and 0.114 in
// single precision, in double arithmetic.
double grey_of(uint32_t pixel, int inputBands) {
    // With a band count other than 3 the lowest byte already is the grey value, and the upper
    // bytes are ignored.
    if (inputBands != 3)
        return static_cast<double>(pixel & 0xFFu);
    // Red 200, green 100 and blue 50 give about 59.8 + 58.7 + 5.7 = 124.2.
    const double r = (pixel >> 16) & 0xFFu, g = (pixel >> 8) & 0xFFu, b = pixel & 0xFFu;
    return double{0.299f} * r + double{0.587f} * g + double{0.114f} * b;
}

template <class Out>
void grey_line(Out *out, const uint32_t *pixels, int inputBands, int shift, bool scaling,
               unsigned maximum, unsigned cells) {
    // Real bands receive the grey value with its fraction; shift, scaling and maximum have no
    // effect on them.
    if constexpr (std::is_floating_point_v<Out>) {
        for (unsigned i = 0; i < cells; ++i)
            out[i] = static_cast<Out>(grey_of(pixels[i], inputBands));
        return;
    } else {
        // The fraction is dropped, not rounded, so 124.2 gives 124. White still reaches 255,
        // because the three single precision weights add up to slightly more than 1.
        auto grey = [&](unsigned i) {
            return static_cast<uint64_t>(static_cast<int64_t>(grey_of(pixels[i], inputBands)));
        };
        if (shift == 0 || (!scaling && shift < 0)) {
            for (unsigned i = 0; i < cells; ++i)
                out[i] = cut<Out>(grey(i));
        } else if (scaling && shift > 0) {
            // The unsigned grey is shifted before it is cut (a signed byte would turn grey
            // values from 128 up negative).
            for (unsigned i = 0; i < cells; ++i)
                out[i] = cut<Out>(shr(grey(i), shift));
        } else if (scaling) {
            // The grey is cut to the band's type before it is shifted up, in the same order as in
            // convert_line.
            for (unsigned i = 0; i < cells; ++i)
                out[i] = cut<Out>(shl(static_cast<uint64_t>(cut<Out>(grey(i))), -shift));
        } else {
            const uint64_t m = maximum;
            for (unsigned i = 0; i < cells; ++i) {
                // For a signed byte band a grey of 200 is negative after the cut and turns into a
                // huge unsigned number, so the comparison still brings it down to maximum.
                const uint64_t v = cut<Out>(grey(i));
                out[i] = cut<Out>(v < m ? v : m);
            }
        }
    }
}

// Both ends belong to the run, so first equal to last writes one cell. The range must already lie
// within the buffer; fill_cells sees to that.
template <class T> void fill_run(void *buffer, int32_t first, int32_t last, T value) {
    T *out = static_cast<T *>(buffer);
    for (int32_t i = first; i <= last; ++i)
        out[i] = value;
}

// Cuts the run to the line before writing: in a line of 100 cells a run from 90 to 120 fills 90 to
// 99, and a run wholly outside fills nothing. Signed integer bands use the unsigned type of the
// same width.
void fill_cells(WVLKwvCellType type, void *buffer, int32_t first, int32_t last, unsigned cells,
                int value) {
    if (first < 0)
        first = 0;
    if (last >= static_cast<int32_t>(cells))
        last = static_cast<int32_t>(cells) - 1;
    if (first > last)
        return;
    switch (type) {
    case WVL_CELL_UINT8:
    case WVL_CELL_INT8:
        return fill_run<uint8_t>(buffer, first, last, static_cast<uint8_t>(value));
    case WVL_CELL_UINT16:
    case WVL_CELL_INT16:
        return fill_run<uint16_t>(buffer, first, last, static_cast<uint16_t>(value));
    case WVL_CELL_UINT32:
    case WVL_CELL_INT32:
        return fill_run<uint32_t>(buffer, first, last, static_cast<uint32_t>(value));
    case WVL_CELL_UINT64:
    case WVL_CELL_INT64:
        return fill_run<uint64_t>(buffer, first, last, static_cast<uint64_t>(value));
    case WVL_CELL_IEEE4:
        return fill_run<float>(buffer, first, last, static_cast<float>(value));
    case WVL_CELL_IEEE8:
        return fill_run<double>(buffer, first, last, static_cast<double>(value));
    default:
        return;
    }
}

} // namespace

// Converts one input line into one output band. The two indexes are separate, so input and output
// bands may be in a different order. They are tested for being negative but not against the array
// lengths, which the caller must respect. A null array or line leaves the output untouched.
void CKSMJp2kCompressor::ConvertInputToOutputForEachBand(WVLKwvCellType outType, ECT inType,
                                                         void **outBuffers, int outIndex,
                                                         void **inLines, int inIndex, int shift,
                                                         bool scaling, unsigned maximum,
                                                         int outbits, unsigned cells) {
    // The arrays and indexes are tested before the element access below, which would otherwise
    // read through a null array or in front of it.
    if (outBuffers == nullptr || inLines == nullptr || outIndex < 0 || inIndex < 0)
        return;
    void *out = outBuffers[outIndex];
    const void *in = inLines[inIndex];
    if (out == nullptr || in == nullptr)
        return;
    switch (outType) {
    case WVL_CELL_UINT8:
        return convert_from(inType, in, static_cast<uint8_t *>(out), cells, shift, scaling, maximum,
                            outbits);
    case WVL_CELL_UINT16:
        return convert_from(inType, in, static_cast<uint16_t *>(out), cells, shift, scaling,
                            maximum, outbits);
    case WVL_CELL_UINT32:
        return convert_from(inType, in, static_cast<uint32_t *>(out), cells, shift, scaling,
                            maximum, outbits);
    case WVL_CELL_INT8:
        return convert_from(inType, in, static_cast<int8_t *>(out), cells, shift, scaling, maximum,
                            outbits);
    case WVL_CELL_INT16:
        return convert_from(inType, in, static_cast<int16_t *>(out), cells, shift, scaling, maximum,
                            outbits);
    case WVL_CELL_INT32:
        return convert_from(inType, in, static_cast<int32_t *>(out), cells, shift, scaling, maximum,
                            outbits);
    default:
        return; // 64-bit and real bands are not converted into
    }
}

// Writes a single grey band, the first of outBuffers. With inputBands 3 the pixel is weighted from
// its three colours; otherwise its low byte is taken.
void CKSMJp2kCompressor::ConvertHRGBInputToGrayOutput(void **outBuffers, const uint32_t *pixels,
                                                      WVLKwvCellType outType, int inputBands,
                                                      int shift, bool scaling, unsigned maximum,
                                                      unsigned cells) {
    if (outBuffers == nullptr || outBuffers[0] == nullptr || pixels == nullptr)
        return;
    void *out = outBuffers[0];
    switch (outType) {
    case WVL_CELL_UINT8:
        return grey_line(static_cast<uint8_t *>(out), pixels, inputBands, shift, scaling, maximum,
                         cells);
    case WVL_CELL_UINT16:
        return grey_line(static_cast<uint16_t *>(out), pixels, inputBands, shift, scaling, maximum,
                         cells);
    case WVL_CELL_UINT32:
        return grey_line(static_cast<uint32_t *>(out), pixels, inputBands, shift, scaling, maximum,
                         cells);
    case WVL_CELL_UINT64:
        return grey_line(static_cast<uint64_t *>(out), pixels, inputBands, shift, scaling, maximum,
                         cells);
    case WVL_CELL_INT8:
        return grey_line(static_cast<int8_t *>(out), pixels, inputBands, shift, scaling, maximum,
                         cells);
    case WVL_CELL_INT16:
        return grey_line(static_cast<int16_t *>(out), pixels, inputBands, shift, scaling, maximum,
                         cells);
    case WVL_CELL_INT32:
        return grey_line(static_cast<int32_t *>(out), pixels, inputBands, shift, scaling, maximum,
                         cells);
    case WVL_CELL_INT64:
        // The grey is not negative, so the unsigned type stores the same bits that a signed 64-bit
        // band would hold.
        return grey_line(static_cast<uint64_t *>(out), pixels, inputBands, shift, scaling, maximum,
                         cells);
    case WVL_CELL_IEEE4:
        return grey_line(static_cast<float *>(out), pixels, inputBands, shift, scaling, maximum,
                         cells);
    case WVL_CELL_IEEE8:
        return grey_line(static_cast<double *>(out), pixels, inputBands, shift, scaling, maximum,
                         cells);
    default:
        return;
    }
}

void CKSMJp2kCompressor::ConvertHRGBInputToRGBOutput(void *red, void *green, void *blue,
                                                     const uint32_t *pixels, WVLKwvCellType outType,
                                                     int shift, bool scaling, unsigned maximum,
                                                     unsigned cells) {
    // One missing band stops the whole call, so the three outputs are either written together or
    // not at all.
    if (pixels == nullptr || red == nullptr || green == nullptr || blue == nullptr)
        return;
    // Red lies in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is ignored.
    // 0x00102030 gives red 16, green 32 and blue 48. Real output types are left unwritten by
    // put_channel_any.
    put_channel_any(outType, red, pixels, cells, 16, shift, scaling, maximum);
    put_channel_any(outType, green, pixels, cells, 8, shift, scaling, maximum);
    put_channel_any(outType, blue, pixels, cells, 0, shift, scaling, maximum);
}

// Writes 1 into the cells that the chain covers and 0 into the rest. The buffer need not be
// cleared beforehand, because the gaps are written too. The chain itself stays with the caller.
void CKSMJp2kCompressor::ConvertRLSegsToAlphaOutput(WVLKwvCellType outType, void *buffer,
                                                    const RasterLineSeg *chain, unsigned cells) {
    // The type test is a range test and so relies on the enum order from WVL_CELL_UINT8 to
    // WVL_CELL_IEEE8. A line of 0 cells must stop here, since its last cell would be -1.
    if (buffer == nullptr || cells == 0 || outType < WVL_CELL_UINT8 || outType > WVL_CELL_IEEE8)
        return;
    RasterLineSeg whole{nullptr, 0, static_cast<int32_t>(cells) - 1};
    // The difference between the whole line and the chain gives the gaps: with 10 cells and a run
    // from 2 to 4 they are 0 to 1 and 5 to 9.
    RasterLineSeg *empty = KSS_rlseg_diff(&whole, chain);
    for (const RasterLineSeg *s = chain; s != nullptr; s = s->next)
        fill_cells(outType, buffer, s->start_cell, s->end_cell, cells, 1);
    for (const RasterLineSeg *s = empty; s != nullptr; s = s->next)
        fill_cells(outType, buffer, s->start_cell, s->end_cell, cells, 0);
    // The list of gaps was made for this call and is freed here, after the last loop that reads
    // it.
    free_rlsegs(&empty);
}

// ---- CKSMDoubleToInt ----

namespace {

int to_fenv(CKSMDoubleToInt::E_Method method) {
    switch (method) {
    case CKSMDoubleToInt::Down:
        return FE_DOWNWARD;
    case CKSMDoubleToInt::Up:
        return FE_UPWARD;
    case CKSMDoubleToInt::TowardZero:
        return FE_TOWARDZERO;
    // Methods other than the three above round to nearest, with ties to even.
    default:
        return FE_TONEAREST;
    }
}

} // namespace

// Changes the rounding mode of the current thread for as long as the object lives. The old mode is
// saved in the initialiser, before the body sets the new one. Nested objects must end in reverse
// order, or a wrong mode is put back.
CKSMDoubleToInt::CKSMDoubleToInt(E_Method method) : m_saved(std::fegetround()) {
    std::fesetround(to_fenv(method));
}

CKSMDoubleToInt::~CKSMDoubleToInt() {
    std::fesetround(m_saved);
}

CKSMDoubleToInt &CKSMDoubleToInt::operator=(const CKSMDoubleToInt &other) {
    m_saved = other.m_saved;
    return *this;
}

namespace {

// Rounds under the mode in force to a 32-bit integer (reals beyond it are clamped to it).
int32_t round32(double v) {
    // NaN fails both comparisons below and would reach lrint, so it is turned into 0 first.
    if (v != v)
        return 0;
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    // The limits are tested before rounding, so lrint receives values whose result fits 32 bits in
    // any rounding mode, even where long has just 32 bits.
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    // The result follows the mode that the object has set: 2.5 gives 2 with Down, 3 with Up and 2
    // with rounding to nearest.
    return static_cast<int32_t>(std::lrint(v));
}

// Works like round32 but clamps to the signed 16-bit range, so 40000.0 gives 32767 and does not
// wrap.
int16_t round16(double v) {
    if (v != v)
        return 0;
    if (v <= -32768.0)
        return std::numeric_limits<int16_t>::min();
    if (v >= 32767.0)
        return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(std::lrint(v));
}

} // namespace

// The value is rounded and clamped at 32 bits, then cut to its low 8 bits: 300.0 gives 44. Callers
// that need saturation must limit the value to -128 to 127 beforehand.
void CKSMDoubleToInt::Dbl_To_INT8(int8_t &out, double value) {
    out = static_cast<int8_t>(round32(value));
}
void CKSMDoubleToInt::Dbl_To_UINT8(uint8_t &out, double value) {
    out = static_cast<uint8_t>(round32(value));
}
void CKSMDoubleToInt::Dbl_To_INT16(int16_t &out, double value) {
    out = round16(value);
}
void CKSMDoubleToInt::Dbl_To_UINT16(uint16_t &out, double value) {
    out = static_cast<uint16_t>(round16(value));
}
void CKSMDoubleToInt::Dbl_To_INT32(int32_t &out, double value) {
    out = round32(value);
}
void CKSMDoubleToInt::Dbl_To_UINT32(uint32_t &out, double value) {
    out = static_cast<uint32_t>(round32(value));
}
