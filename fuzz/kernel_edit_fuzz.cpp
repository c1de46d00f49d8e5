// The filter editor's kernel edits on arbitrary input: a ".ker" text read as a kernel, then rows,
// columns and cell entries applied as the editor applies them. Every edit stays inside the
// kernel's values (the sanitizers see to that) and leaves the counts odd and positive.
#include "kernel_edit.h"

#include "kestrum/platform/error.h"
#include "kestrum/records/kernel.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string kernel_file() {
    static const std::string path = fuzz_files::scratch_directory("kernel_edit_fuzz") + "/kernel";
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    // The kernel text up to the first NUL, then lines of edits: "r <text>", "c <text>" or
    // "<row> <column> <text>".
    const size_t split = input.find('\0');
    const std::string text = input.substr(0, split);
    const std::string edits = split == std::string::npos ? "" : input.substr(split + 1);
    FILE *f = fopen(kernel_file().c_str(), "wb");
    if (!f)
        return 0;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    Kernel *k = nullptr;
    if (eg_kernel(&k, kernel_file().c_str()) != 0 || !k) {
        if (k)
            ef_kernel(k);
        return 0;
    }
    kernel_default_values(k);
    size_t at = 0;
    while (at < edits.size()) {
        const size_t end = std::min(edits.find('\n', at), edits.size());
        const std::string line = edits.substr(at, end - at);
        at = end + 1;
        int32_t count = 0;
        if (line.size() > 2 && (line[0] == 'r' || line[0] == 'c') && line[1] == ' ') {
            if (kernel_count_entry(line.c_str() + 2, &count)) {
                if (count <= 0 || count % 2 == 0)
                    abort();
                line[0] == 'r' ? kernel_set_rows(k, count) : kernel_set_columns(k, count);
            }
            continue;
        }
        int row = 0, column = 0, used = 0;
        if (sscanf(line.c_str(), "%d %d %n", &row, &column, &used) < 2)
            continue;
        double value = 0;
        const std::string shown =
            row >= 0 && column >= 0 && row < k->Rows && column < k->Columns && k->Array
                ? kernel_cell_text(k->Array[row * k->Columns + column])
                : std::string();
        if (kernel_cell_entry(line.c_str() + used, shown.c_str(), &value) && row >= 0 &&
            column >= 0 && row < k->Rows && column < k->Columns && k->Array)
            k->Array[row * k->Columns + column] = value;
    }
    ef_kernel(k);
    return 0;
}
