// DTED cells: the labels and header fields of a disk file or of tape records, then every
// profile that the input holds placed in the grid.
#include "import_fuzz.h"

#include "dted_reader.h"
#include "import_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (bool tape : {false, true}) {
        kestrum::imp::DtedCell cell;
        if (tape)
            kestrum::imp::parse_dted_tape_header(data, size, &cell);
        else
            kestrum::imp::parse_dted_header(data, size, &cell);
        if (!import_fuzz::small_enough(cell.rows, cell.columns))
            continue;
        kestrum::imp::GridImage grid;
        const int16_t zero = 0;
        if (!grid.allocate(cell.rows, cell.columns, 2, &zero))
            continue;
        for (int32_t c = 0; c < cell.columns; ++c) {
            const int64_t at = cell.data_start + c * cell.record_bytes();
            if (at + cell.record_bytes() > static_cast<int64_t>(size))
                break;
            kestrum::imp::place_dted_profile(cell, c, data + at, &grid);
        }
    }
    return 0;
}
