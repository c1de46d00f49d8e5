// Printing of strided matrices on the library's standard output.

#include "kestrum/platform/console.h"
#include "kestrum/rectify/matrix.h"

extern "C" {

// Prints blocks of eight columns, so ten columns come out as 0 to 7, then 8 to 9. The column count
// precedes the row count, and column numbers are 0-based and inclusive.
void printm(const double *a, int lda, int unused, int columns, int rows) {
    (void)unused;
    ksm_printf("\n");
    for (int first = 0; first < columns; first += 8) {
        int last = first + 7 < columns - 1 ? first + 7 : columns - 1;
        ksm_printf(" printing matrix columns %d to %d\n", first, last);
        for (int i = 0; i < rows; ++i) {
            for (int j = first; j <= last; ++j)
                ksm_printf(" %e", a[static_cast<long>(i) * lda + j]);
            ksm_printf("\n");
        }
    }
}

} // extern "C"
