#pragma once
// The process-wide pair of byte orders (the machine's and the data's), readers that give a
// number stored in the data's order in the machine's, in-place swapping of arrays and of the bits
// inside bytes. Orders are the ByteOrder codes of dataset headers: MSBFirst 1, LSBFirst 2, and 0
// for "not set" (a data order of 0 counts as different from the machine's).
//
// Setting the orders takes csect; the readers and smart_byteswap read them without it, so a
// program selects the data order before its threads read.

#include <cstddef>
#include <cstdint>

extern "C" {

void set_byteorder(int machine_order, int data_order);
// Sets the data order to MSBFirst when the two values are equal, else LSBFirst; returns it.
int data_byteorder(int32_t value_read, int32_t value_expected);
// The data order selected by set_byteorder or data_byteorder, else (none selected) the machine's.
int selected_data_byteorder(void);

float return_IEEE4(const void *bytes);
double return_IEEE8(const void *bytes);
int32_t return_INT32(const void *bytes);
uint32_t return_UINT32(const void *bytes);
int16_t return_INT16(const void *bytes);
uint16_t return_UINT16(const void *bytes);
int8_t return_INT8(const void *bytes);
uint8_t return_UINT8(const void *bytes);

// Reverses the bytes of every 2-, 4- and 8-byte item when the orders differ (1), else leaves the
// array as it is (0). Items of other sizes are never changed.
int smart_byteswap(void *array, int64_t count, int item_size);
// Reverses the order of the bits inside each byte.
void swap_bits(unsigned char *bytes, int64_t length);

} // extern "C"
