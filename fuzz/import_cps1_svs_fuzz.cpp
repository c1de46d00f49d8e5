// CPS-1 savefiles and SVS grid files, read from a file of the input's bytes so that the readers
// bound the grids by the file's size; the first byte chooses the reader.
#include "saved_grid.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const int fd = memfd_create("saved_grid", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        close(fd);
        return 0;
    }
    FILE *in = fdopen(fd, "rb");
    if (!in) {
        close(fd);
        return 0;
    }
    kestrum::imp::SavedGrid grid;
    std::string why;
    if (data[0] & 1)
        kestrum::imp::read_svs_grid(in, &grid, &why);
    else
        kestrum::imp::read_cps1_grid(in, 1, &grid);
    std::fclose(in);
    return 0;
}
