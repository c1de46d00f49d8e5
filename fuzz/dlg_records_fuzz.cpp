// Feeds arbitrary DLG input to the record and field readers. The first byte chooses the record
// length and which numeric reader follows each record; the rest is the input.
#include "kestrum/vector/dlg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const int fd = memfd_create("dlg_records", 0);
    if (fd < 0)
        abort();
    if (write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1))
        abort();
    lseek(fd, 0, SEEK_SET);
    const int lengths[] = {80, 144, 12, 1};
    const int length = lengths[data[0] & 3];
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    DlgInfo state;
    memset(&state, 0, sizeof state);
    state.A1 = 1;
    state.std_transform[0] = 1;
    if (dlg_gets(buffer.data(), 0, fd)) {
        if (haveSTD < 0 || haveSTD > 2)
            __builtin_trap();
        for (int n = 0; n < 4096 && dlg_gets(buffer.data(), length, fd); ++n) {
            if (strlen(buffer.data()) > static_cast<size_t>(length))
                __builtin_trap();
            int32_t ints[40];
            double reals[40];
            switch ((data[0] >> 2) & 3) {
            case 1:
                read_int(fd, 1 + n % 30, ints, length);
                break;
            case 2:
                read_doubles(fd, 2 + 2 * (n % 15), reals, &state, length);
                break;
            case 3:
                read_std_int(fd, 2 + 2 * (n % 15), reals, &state);
                break;
            default:
                break;
            }
        }
    }
    close(fd);
    return 0;
}
