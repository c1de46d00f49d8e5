// Zycor grid exchange files: the header block, history lines and the values by columns.
#include "import_fuzz.h"

#include "import_common.h"
#include "zycor_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    import_fuzz::Stream in(data, size);
    kestrum::imp::ZycorGrid g;
    if (!in.get() || !kestrum::imp::read_zycor_header(in.get(), &g) ||
        !import_fuzz::small_enough(g.rows, g.columns))
        return 0;
    kestrum::imp::GridImage image;
    const float zero = 0;
    if (!image.allocate(g.rows, g.columns, 4, &zero))
        return 0;
    int32_t row = 0, column = 0;
    kestrum::imp::read_zycor_values(in.get(), g, &image, &row, &column, nullptr);
    return 0;
}
