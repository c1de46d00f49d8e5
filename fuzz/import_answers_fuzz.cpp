// Answers of a front end or a terminal user to the import programs' questions: any bytes on
// standard input, read by each kind of reader in both modes.
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int input_fd() {
    static int fd = [] {
        // The prompts go nowhere; the answers come from a memory file refilled for each input.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, ksm_ReturnStdOutFd());
        close(null);
        return memfd_create("answers", 0);
    }();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    int fd = input_fd();
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1))
        abort();
    lseek(fd, 0, SEEK_SET);
    dup2(fd, ksm_ReturnStdInFd());
    FILE *in = ksm_ReturnStdIn();
    __fpurge(in);
    clearerr(in);
    if (data[0] & 0x80)
        ix_set_selected_gui(); // stays selected, as in a program run by a front end

    int32_t lines = -1, cells = -1, bands = -1;
    switch (data[0] % 8) {
    case 0:
        if (ix_get_answer("q") > 1)
            abort();
        break;
    case 1:
        ix_get_integer("n");
        break;
    case 2:
        ix_get_double("d");
        ix_get_float("f");
        break;
    case 3:
        safe_free(ix_get_string("s"));
        break;
    case 4: {
        char *line = ix_get_line("l");
        if (line && strlen(line) > 999)
            abort();
        safe_free(line);
        break;
    }
    case 5:
        if (ix_get_lcb_input("a", &lines, "b", &cells, "c", &bands) == 0 &&
            (lines <= 0 || cells <= 0 || bands <= 0))
            abort();
        break;
    case 6:
        tty_get_answer("y", data[0] & 0x40);
        break;
    default:
        tty_get_all_input("a", &lines, "b", &cells, "c", &bands);
        ix_get_header_offset();
        break;
    }
    return 0;
}
