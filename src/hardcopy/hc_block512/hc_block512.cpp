#include "hc_block512.h"

#include "hc/output.h"
#include "hc/switches.h"
#include "kestrum/hardcopy/output_page.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrum::hc {

int hc_block512_main(int argc, char **argv, const Io &io) {
    int debug = 0;
    const char *device = nullptr;
    {
        Switches sw(argc, argv, "d");
        for (int c; (c = sw.next()) != -1;) {
            if (c == 'd') {
                ++debug;
                continue;
            }
            say(io,
                "%s: Usage: %s [-d] [output_device]\nOutputs data in record lengths of multiples "
                "of 512.\nThis filter is often used to output data to 1/4 inch streaming "
                "tape.\n-d is debug. Output_device is optional.  If not present, stdout is used\n",
                io.name, io.name);
            return 1;
        }
        if (Switches::index() < argc)
            device = argv[Switches::index()];
    }
    // A page of a print of several pages goes to its numbered file; a device takes them all.
    const OutputPage page = output_page();
    std::string numbered;
    if (device && page.page > 0) {
        numbered = output_page_file(device, page);
        device = numbered.c_str();
    }
    constexpr size_t kInput = 1048576, kRecord = 64512; // 126 x 512
    std::vector<char> input(kInput), record(kRecord);
    int out = io.out;
    if (device) {
        out = open_output(device, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0) {
            say(io, "%s: %s: %s\n", io.name, device, strerror(errno));
            return 1;
        }
    }
    if (debug)
        say(io, "%s: Output will be to device %s\n", io.name, device ? device : "STDOUT");
    auto put = [&](size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = write(out, record.data() + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    say(io, "%s: Tried to write %zu bytes, return=%zd\n", io.name, size, done);
                else
                    say(io, "%s: %s\n", io.name, strerror(errno));
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    };
    size_t filled = 0;
    int status = kOk;
    bool wrote_all = true;
    for (;;) {
        const ssize_t n = read(io.in, input.data(), input.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            status = n < 0 ? 1 : kOk;
            break;
        }
        if (debug > 1)
            say(io, "\r%s: Read %zd bytes from STDIN\n", io.name, n);
        size_t taken = 0;
        while (taken < static_cast<size_t>(n)) {
            const size_t k = std::min(static_cast<size_t>(n) - taken, kRecord - filled);
            if (debug > 1)
                say(io, " Packing %zu bytes to output\n", k);
            memcpy(record.data() + filled, input.data() + taken, k);
            filled += k;
            taken += k;
            if (filled == kRecord) {
                wrote_all = put(kRecord) && wrote_all;
                filled = 0;
            }
        }
    }
    if (filled) {
        const size_t padded = (filled + 511) / 512 * 512;
        if (debug)
            say(io, "%s: Final block length is %zu with %zu zero pad bytes\n", io.name, padded,
                padded - filled);
        memset(record.data() + filled, 0, padded - filled);
        wrote_all = put(padded) && wrote_all;
    }
    if (device && close(out) != 0)
        wrote_all = false;
    // A record that could not be written leaves the copy incomplete: a file named keeps its old
    // contents.
    if (device && status == kOk && wrote_all && !keep_output(device)) {
        say(io, "%s: %s: %s\n", io.name, device, strerror(errno));
        wrote_all = false;
    }
    if (device && (status != kOk || !wrote_all))
        remove_output(device);
    else if (!numbered.empty())
        say(io, "%s: Page %d of %d written to \"%s\"\n", io.name, page.page, page.pages, device);
    return status == kOk && !wrote_all ? 1 : status;
}

} // namespace kestrum::hc
