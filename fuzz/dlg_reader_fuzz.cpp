// Feeds arbitrary DLG files to the record splitter and the header and data readers, whichever
// layout the splitter finds (standard, optional in fixed records, optional with line ends), and
// converts every node and line.
#include "kestrum/platform/console.h"
#include "kestrum/vector/dlg.h"
#include "kestrum/vector/vector_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *quiet = [] {
        // The readers' messages go nowhere.
        FILE *null = fopen("/dev/null", "we");
        if (null) {
            dup2(fileno(null), ksm_ReturnStdOutFd());
            dup2(fileno(null), ksm_ReturnStdErrFd());
        }
        return null;
    }();
    (void)quiet;
    int fd = memfd_create("dlg", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return 0;
    }
    char record[145];
    if (dlg_gets(record, 0, fd)) {
        DlgInfo state;
        init_dlg(&state);
        int header = haveSTD == 1 ? read_std_dlg_head(fd, &state) : read_dlg_head(fd, &state);
        for (int records = 0; header == 0 && records < 100000; ++records) {
            int kind =
                haveSTD == 1 ? read_std_ascii_dlg(fd, &state, 2) : read_ascii_dlg(fd, &state, 2);
            if (kind == 0)
                break;
            if (state.n_line_pairs > DLG_MAX_LINE_PAIRS)
                __builtin_trap();
            VectorObject *o = nullptr;
            if (kind == 1)
                convert_node2point(&o, &state, 0);
            else if (kind == 3)
                convert_line2poly(&o, &state, 0);
            if (o)
                vf_obj(o);
        }
        free_dlg(&state);
    }
    close(fd);
    return 0;
}
