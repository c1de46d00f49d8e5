#include "hc_rotate.h"

#include "hc/switches.h"
#include "kestrum/engine/rotate.h"
#include "kestrum/platform/error.h"

#include <cstdlib>
#include <vector>

namespace kestrum::hc {

namespace {

struct Source {
    const Io *io;
    std::vector<uint32_t> line;
};

// One input line of exactly `cells` pixels, or 0 at the end of the input or on an error.
int32_t read_input_line(void *arg, void *buffer, int32_t cells) {
    auto *s = static_cast<Source *>(arg);
    return read_exact(s->io->in, buffer, static_cast<size_t>(cells) * 4) ? cells : 0;
}

} // namespace

int hc_rotate_main(int argc, char **argv, const Io &io) {
    bool verbose = false, high_memory = false;
    int tile = 1024;
    {
        Switches sw(argc, argv, "?vsh");
        for (int c; (c = sw.next()) != -1;) {
            if (c == 'v') {
                verbose = true;
            } else if (c == 'h') {
                high_memory = true;
            } else if (c == 's') {
                // The tile size is the next word; -s ends the switches.
                if (Switches::index() < argc)
                    tile = atoi(argv[Switches::index()]);
                break;
            } else {
                say(io,
                    "Usage: %s [-vsh] \n\nwhere: -v            (verbose information)\n     "
                    "  -s tile_size\n       -h            (high memory buffer)\n\n",
                    io.name);
                return 1;
            }
        }
    }
    Header hd;
    if (!read_header(io, hd)) {
        say(io, "%s: Unable to read header info.\n", io.name);
        return 1;
    }
    Source source{&io, {}};
    KsmRotate *rot = nullptr;
    if (ksm_rotate_open(&rot, hd.width, hd.height, 4, read_input_line, &source, tile, nullptr,
                        nullptr, high_memory ? 1 : 0, verbose ? 1 : 0) != 0) {
        say(io, "%s: ksm_rotate_open() failed: %s\n", io.name, KSS_error_text());
        return 1;
    }
    int status = kOk;
    const int32_t turned[2] = {hd.height, hd.width};
    if (!write_out(io, turned, sizeof turned)) {
        say(io, "%s: Unable to write header info.\n", io.name);
        status = 1;
    }
    std::vector<uint32_t> out;
    if (status == kOk)
        out.resize(static_cast<size_t>(hd.height));
    for (int32_t y = 0; y < hd.width && status == kOk; ++y) {
        if (ksm_rotate_read(rot, out.data(), hd.height) != 0) {
            say(io, "%s: ksm_rotate_read() failed: %s\n", io.name, KSS_error_text());
            status = 1;
        } else if (!write_out(io, out.data(), out.size() * 4)) {
            status = 1;
        }
    }
    ksm_rotate_close(rot);
    return status;
}

} // namespace kestrum::hc
