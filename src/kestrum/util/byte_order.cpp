// The machine's and the data's byte order, readers of foreign numbers, and swapping.

#include "kestrum/util/byte_order.h"

#include "kestrum/platform/threads.h"
#include "kestrum/util/numbers.h"

#include <atomic>
#include <cstring>

namespace {

// 0 until fetched (machine) or set (data).
std::atomic<int> g_machine{0};
std::atomic<int> g_data{0};

// Fetches the order on first use and keeps it; later calls only load the stored value.
int machine_order() {
    int m = g_machine.load(std::memory_order_relaxed);
    if (m == 0) {
        m = byteorder();
        g_machine.store(m, std::memory_order_relaxed);
    }
    return m;
}

bool foreign() {
    return machine_order() != g_data.load(std::memory_order_relaxed);
}

// Copies through a byte array, so the source needs no alignment, and reverses the bytes before
// they become a T. A float therefore never holds the unswapped pattern. For four bytes, 00 00 00
// 01 becomes 01 00 00 00.
template <class T> T read(const void *bytes) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, bytes, sizeof(T));
    if (foreign())
        for (size_t i = 0; i < sizeof(T) / 2; ++i) {
            unsigned char t = b[i];
            b[i] = b[sizeof(T) - 1 - i];
            b[sizeof(T) - 1 - i] = t;
        }
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
}

// Items pass through an unsigned integer of their size, so floating-point data can be swapped
// without being interpreted; memcpy allows an unaligned array.
template <class T, T (*Swap)(T)> void swap_items(void *array, int64_t count) {
    auto *p = static_cast<unsigned char *>(array);
    for (int64_t i = 0; i < count; ++i, p += sizeof(T)) {
        T v;
        std::memcpy(&v, p, sizeof(T));
        v = Swap(v);
        std::memcpy(p, &v, sizeof(T));
    }
}

uint16_t swap16(uint16_t v) {
    return __builtin_bswap16(v);
}
uint32_t swap32(uint32_t v) {
    return __builtin_bswap32(v);
}
uint64_t swap64(uint64_t v) {
    return __builtin_bswap64(v);
}

} // namespace

extern "C" {

// The lock serialises writers, while readers load the atomics without it. A machine_order of 0
// makes the next machine_order() call fetch again; a data_order of 0 makes
// selected_data_byteorder() answer with the machine's order.
void set_byteorder(int machine_order, int data_order) {
    kestrum::MutexGuard lock(csect);
    g_machine.store(machine_order, std::memory_order_relaxed);
    g_data.store(data_order, std::memory_order_relaxed);
}

// Records 1 when the two values agree and 2 otherwise. The machine's order plays no part here;
// foreign() compares the two later.
int data_byteorder(int32_t value_read, int32_t value_expected) {
    kestrum::MutexGuard lock(csect);
    const int order = value_read == value_expected ? 1 : 2;
    g_data.store(order, std::memory_order_relaxed);
    return order;
}

int selected_data_byteorder(void) {
    const int order = g_data.load(std::memory_order_relaxed);
    return order != 0 ? order : machine_order();
}

float return_IEEE4(const void *bytes) {
    return read<float>(bytes);
}
double return_IEEE8(const void *bytes) {
    return read<double>(bytes);
}
int32_t return_INT32(const void *bytes) {
    return read<int32_t>(bytes);
}
uint32_t return_UINT32(const void *bytes) {
    return read<uint32_t>(bytes);
}
int16_t return_INT16(const void *bytes) {
    return read<int16_t>(bytes);
}
uint16_t return_UINT16(const void *bytes) {
    return read<uint16_t>(bytes);
}
int8_t return_INT8(const void *bytes) {
    return *static_cast<const int8_t *>(bytes);
}
uint8_t return_UINT8(const void *bytes) {
    return *static_cast<const uint8_t *>(bytes);
}

// The result tells whether the orders differ, not whether anything was swapped: a null array, a
// count of 0 or an item size other than 2, 4 or 8 still gives 1. Swapping is in place, so a second
// call undoes the first.
int smart_byteswap(void *array, int64_t count, int item_size) {
    if (!foreign())
        return 0;
    if (array != nullptr && count > 0) {
        if (item_size == 2)
            swap_items<uint16_t, swap16>(array, count);
        else if (item_size == 4)
            swap_items<uint32_t, swap32>(array, count);
        else if (item_size == 8)
            swap_items<uint64_t, swap64>(array, count);
    }
    return 1;
}

// Reverses the bits within each byte, whatever the byte orders, by exchanging nibbles, then pairs,
// then single bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
void swap_bits(unsigned char *bytes, int64_t length) {
    for (int64_t i = 0; bytes != nullptr && i < length; ++i) {
        unsigned b = bytes[i];
        b = ((b & 0xF0u) >> 4) | ((b & 0x0Fu) << 4);
        b = ((b & 0xCCu) >> 2) | ((b & 0x33u) << 2);
        b = ((b & 0xAAu) >> 1) | ((b & 0x55u) << 1);
        bytes[i] = static_cast<unsigned char>(b);
    }
}

} // extern "C"
