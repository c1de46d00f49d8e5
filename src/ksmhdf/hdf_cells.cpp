// Cell types of HDF products: number types, the promotion of several bands to one type, and the
// conversion of one raw cell (bit field, offset and scale) into an output cell.

#include "ksmhdf/ksmhdf.h"

#include "kestrum/records/rasterinfo.h"

#include <cmath>
#include <cstring>

namespace {

// Maps HDF number types to cell types, folds the types of several bands into one, and carries
// single cells between buffers by way of a double. The calculate function turns a raw cell into a
// double with the band's bit field, offset and scale applied; the set function writes such a
// double as a cell of the output type. Nothing is kept between calls.
constexpr int32_t U8 = CellType_Unsigned8BitInteger, S8 = CellType_Signed8BitInteger,
                  U16 = CellType_Unsigned16BitInteger, S16 = CellType_Signed16BitInteger,
                  U32 = CellType_Unsigned32BitInteger, S32 = CellType_Signed32BitInteger,
                  R4 = CellType_IEEE4ByteReal, R8 = CellType_IEEE8ByteReal;

// Rows and columns: U8 S8 U16 S16 U32 S32 R4 R8.
const int32_t kPromotion[8][8] = {
    {U8, S16, U16, S16, U32, S32, R4, R8},  {S16, S8, S32, S16, R4, S32, R4, R8},
    {U16, S32, U16, S32, U32, S32, R4, R8}, {S16, S16, S32, S16, R4, S32, R4, R8},
    {U32, R4, U32, R4, U32, R4, R4, R8},    {S32, S32, S32, S32, R4, S32, R4, R8},
    {R4, R4, R4, R4, R4, R4, R4, R8},       {R8, R8, R8, R8, R8, R8, R8, R8}};

// The position counts cells, not bytes: position 3 of a 2-byte type reads bytes 6 and 7. Copying
// by memcpy works for buffers that are not aligned for T.
template <class T> T load(const void *buffer, int32_t position) {
    T v;
    std::memcpy(&v, static_cast<const unsigned char *>(buffer) + sizeof(T) * size_t(position),
                sizeof v);
    return v;
}

template <class T> void store(void *line, int32_t position, T v) {
    std::memcpy(static_cast<unsigned char *>(line) + sizeof(T) * size_t(position), &v, sizeof v);
}

} // namespace

namespace ksmhdf {

// The size is set on both paths; callers take a size of 0 as the sign of an unknown type.
int32_t cell_type_of_number_type(int32_t number_type, int32_t *size) {
    struct Row {
        int32_t nt, type, bytes;
    };
    static const Row kRows[] = {{3, U8, 1},   {21, U8, 1},  {4, S8, 1},   {20, S8, 1}, {23, U16, 2},
                                {22, S16, 2}, {25, U32, 4}, {24, S32, 4}, {5, R4, 4},  {6, R8, 8}};
    for (const Row &r : kRows)
        if (r.nt == number_type) {
            *size = r.bytes;
            return r.type;
        }
    *size = 0;
    return CellType_None;
}

// Folds the band types from left to right. U8 with S8 gives S16, and that with U16 gives S32. A
// null `bands` means the first `count` bands; a count of 0 gives CellType_None.
int32_t common_cell_type(const hdfinfo *info, const int32_t *bands, int32_t count) {
    int32_t type = CellType_None;
    for (int32_t k = 0; k < count; ++k) {
        const bandinfo *b = info->bands[bands ? bands[k] : k];
        // Scaling yields fractions, so one such band settles the result whatever the others are.
        if (b->scale != 1.0 || b->offset != 0.0)
            return R8;
        // The first band sets the type directly: CellType_None has no row of its own and would be
        // looked up as U8.
        if (type == CellType_None)
            type = b->cell_type;
        else
            type = kPromotion[ksm_hdf_get_celltype_state_table_array_index(type)]
                             [ksm_hdf_get_celltype_state_table_array_index(b->cell_type)];
    }
    return type;
}

// The text is a constant that must not be freed; an unknown type gives an empty one.
const char *cell_type_name(int32_t cell_type) {
    switch (cell_type) {
    case U8:
        return "CT_UINT8";
    case U16:
        return "CT_UINT16";
    case U32:
        return "CT_UINT32";
    case S8:
        return "CT_INT8";
    case S16:
        return "CT_INT16";
    case S32:
        return "CT_INT32";
    case R4:
        return "CT_IEEE4";
    case R8:
        return "CT_IEEE8";
    default:
        return "";
    }
}

} // namespace ksmhdf

extern "C" {

// The numbering must follow the order of rows and columns in kPromotion. U8 shares index 0 with
// unknown types.
int ksm_hdf_get_celltype_state_table_array_index(int32_t cell_type) {
    switch (cell_type) {
    case S8:
        return 1;
    case U16:
        return 2;
    case S16:
        return 3;
    case U32:
        return 4;
    case S32:
        return 5;
    case R4:
        return 6;
    case R8:
        return 7;
    default:
        return 0;
    }
}

double ksm_hdf_calculate_output_scanline_cell_value(const hdfinfo *info, int32_t band,
                                                    const void *buffer, int32_t cell_type,
                                                    int32_t position) {
    const bandinfo *b = info->bands[band];
    double value = 0;
    bool integer = true;
    // Integer cells are first gathered as 32 raw bits, so that one piece of code can extract bit
    // fields from all of them.
    uint32_t bits = 0;
    switch (cell_type) {
    case U8:
        bits = load<uint8_t>(buffer, position);
        break;
    case S8:
        // Widening through int32_t extends the sign: -1 becomes 32 set bits, which the cast back
        // below turns into -1 again.
        bits = static_cast<uint32_t>(int32_t{load<int8_t>(buffer, position)});
        break;
    case U16:
        bits = load<uint16_t>(buffer, position);
        break;
    case S16:
        bits = static_cast<uint32_t>(int32_t{load<int16_t>(buffer, position)});
        break;
    case U32:
        bits = load<uint32_t>(buffer, position);
        break;
    case S32:
        bits = static_cast<uint32_t>(load<int32_t>(buffer, position));
        break;
    case R4:
        integer = false;
        value = load<float>(buffer, position);
        break;
    case R8:
        integer = false;
        value = load<double>(buffer, position);
        break;
    default:
        return 0;
    }
    if (integer) {
        if (b->bit_field) {
            // The mask applies after the shift: a cell of 180 with shift 4 and mask 3 gives 11,
            // then 3. The shift count is held to 0 to 31 because a larger one would be undefined.
            // The result is unsigned even for signed cells.
            bits = (bits >> (static_cast<uint32_t>(b->bit_shift) & 31u)) &
                   static_cast<uint32_t>(b->bit_mask);
            value = bits;
        } else {
            // U32 must not pass through int32_t, where values from 2147483648 up would turn
            // negative.
            value = cell_type == U32 ? static_cast<double>(bits)
                                     : static_cast<double>(static_cast<int32_t>(bits));
        }
    }
    // The offset is taken off before scaling: a cell of 1000 with offset 200 and scale 0.01 gives
    // 8.
    return (value - b->offset) * b->scale;
}

void ksm_hdf_set_output_scanline_cell_value(void *line, int32_t cell_type, int32_t position,
                                            double value) {
    if (cell_type == R4) {
        store<float>(line, position, static_cast<float>(value));
        return;
    }
    if (cell_type == R8) {
        store<double>(line, position, value);
        return;
    }
    // Integers: truncated toward zero, the low bytes kept (no clamping). Values beyond 64 bits
    // (and NaN) store 0: the conversion would be undefined.
    int64_t v = 0;
    // The limit lies just below 2 to the power 63, the end of the int64_t range.
    if (std::isfinite(value) && std::fabs(value) < 9.2e18)
        v = static_cast<int64_t>(value);
    // As an unsigned value the narrowing below simply keeps low bytes: -1.7 becomes -1 and is
    // stored as 255 in a byte, while 300 is stored as 44. Signed and unsigned types can therefore
    // share a case.
    const uint64_t u = static_cast<uint64_t>(v);
    switch (cell_type) {
    case U8:
    case S8:
        store<uint8_t>(line, position, static_cast<uint8_t>(u));
        break;
    case U16:
    case S16:
        store<uint16_t>(line, position, static_cast<uint16_t>(u));
        break;
    case U32:
    case S32:
        store<uint32_t>(line, position, static_cast<uint32_t>(u));
        break;
    default:
        break;
    }
}

} // extern "C"
