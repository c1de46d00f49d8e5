// The input cell of each output cell of a resampled line. Each position is computed afresh from
// its index (one division of whole numbers) rather than by adding the step again and again,
// whose rounding lets a position that should be whole (six thirds) fall short and take the cell
// before it; it is cut toward zero.

#include "kestrum/engine/samples_and_bands.h"

#include <cmath>

namespace {

template <class T>
void fill(T *entries, int32_t count, int32_t input_size, int32_t output_size, double start) {
    if (input_size == output_size || output_size == 0) {
        for (int32_t i = 0; i < count; ++i)
            entries[i] = static_cast<T>(std::trunc(i + start));
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const double step = static_cast<double>(i) * input_size / output_size;
        entries[i] = static_cast<T>(std::trunc(start + step));
    }
}

} // namespace

extern "C" {

void setup_sample_array(int32_t *entries, int32_t count, int32_t input_size, int32_t output_size,
                        double start) {
    fill(entries, count, input_size, output_size, start);
}

void setup_sample_array_d(double *entries, int32_t count, int32_t input_size, int32_t output_size,
                          double start) {
    fill(entries, count, input_size, output_size, start);
}

} // extern "C"
