// Byte streams as a link peer could send them, read event by event until the stream fails or
// ends, each event printed and freed. A closed writer ends the stream after a few empty reads.
#include "rwl/rwl.h"
#include "rwl_internal.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A pipe holds 64 KiB without a reader; longer inputs are cut there.
    if (size > 60000)
        size = 60000;
    rwl_internal::set_empty_read_limit(3);
    static FILE *sink = std::fopen("/dev/null", "w");
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    if (size > 0 && write(fds[1], data, size) != static_cast<ssize_t>(size))
        std::abort();
    close(fds[1]);
    RwlConnection *c = nullptr;
    RWL_create_connection(&c);
    c->read_fd = fds[0];
    for (int events = 0; events < 10000; events++) {
        RwlEvent *e = nullptr;
        const int rc = RWL_receive_event(c, &e);
        if (e) {
            if (e->length < 8)
                std::abort();
            RWL_event_name(e);
            RWL_print_event(sink, e);
            RWL_free_event(e);
        }
        if (rc != 0 && rc != RWL_ERR_OPEN_PEER)
            break;
    }
    RWL_close(c);
    RWL_free_connection(&c);
    return 0;
}
