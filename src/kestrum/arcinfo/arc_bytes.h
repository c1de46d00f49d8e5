/*
 * Turns runs of bytes into integers and reals and back, with the byte order chosen by a flag on
 * each call. The typed functions all pass through get_bytes and put_bytes, which work by shifts
 * and so need neither aligned pointers nor knowledge of the machine's order. Reals are carried as
 * bit patterns of the same size, copied with memcpy because a pointer cast would break the
 * aliasing rules.
 */
#pragma once
// Numbers of coverage files in an explicit byte order: workstation files are big-endian,
// dBASE-flavour files little-endian, whatever the machine's order.
#include <cstdint>
#include <cstring>

namespace arcinfo {

// n may be at most 8. The bytes 00 00 01 02 give 258 when big and 33619968 when not.
inline uint64_t get_bytes(const uint8_t *p, int n, bool big) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(p[big ? n - 1 - i : i]) << (8 * i);
    return v;
}

inline void put_bytes(uint8_t *p, uint64_t v, int n, bool big) {
    for (int i = 0; i < n; ++i)
        p[big ? n - 1 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

// The narrowing cast restores the sign: FF FE read as big gives -2.
inline int16_t get_i16(const uint8_t *p, bool big) {
    return static_cast<int16_t>(get_bytes(p, 2, big));
}
inline int32_t get_i32(const uint8_t *p, bool big) {
    return static_cast<int32_t>(get_bytes(p, 4, big));
}
inline float get_f32(const uint8_t *p, bool big) {
    uint32_t u = static_cast<uint32_t>(get_bytes(p, 4, big));
    float f;
    memcpy(&f, &u, 4);
    return f;
}
inline double get_f64(const uint8_t *p, bool big) {
    uint64_t u = get_bytes(p, 8, big);
    double d;
    memcpy(&d, &u, 8);
    return d;
}
// A real of a single- (4 bytes) or double-precision (8 bytes) file.
inline double get_real(const uint8_t *p, bool dbl, bool big) {
    return dbl ? get_f64(p, big) : static_cast<double>(get_f32(p, big));
}

inline void put_i16(uint8_t *p, int32_t v, bool big) {
    put_bytes(p, static_cast<uint16_t>(v), 2, big);
}
inline void put_i32(uint8_t *p, int32_t v, bool big) {
    put_bytes(p, static_cast<uint32_t>(v), 4, big);
}
inline void put_f32(uint8_t *p, float f, bool big) {
    uint32_t u;
    memcpy(&u, &f, 4);
    put_bytes(p, u, 4, big);
}
inline void put_f64(uint8_t *p, double d, bool big) {
    uint64_t u;
    memcpy(&u, &d, 8);
    put_bytes(p, u, 8, big);
}
inline void put_real(uint8_t *p, double d, bool dbl, bool big) {
    if (dbl)
        put_f64(p, d, big);
    else
        put_f32(p, static_cast<float>(d), big);
}

} // namespace arcinfo
