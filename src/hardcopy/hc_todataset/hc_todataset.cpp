#include "hc_todataset.h"

#include "hc/output.h"
#include "hc/private_dir.h"
#include "hc/switches.h"
#include "kestrum/platform/replaced_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrum::hc {

namespace {

void usage(const Io &io) {
    say(io, "\nUsage: %s [switches] [file]\n\n", io.name);
    say(io, "switches:\n");
    say(io, "  -v (verbose: prints status messages to stderr)\n\n");
    say(io, "Reads data in Kestrum raw hardcopy format from stdin.  If \"file\" is specified, an "
            "Kestrum BIL file and associated header are created, otherwise a BIL file is written "
            "to stdout.\n\n");
}

std::string header_text(int32_t width, int32_t height) {
    char text[2048];
    snprintf(
        text, sizeof text,
        "DatasetHeader Begin\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= "
        "MSBFirst\n\tCoordinateSpace Begin\n\t\tDatum\t\t= \"RAW\"\n\t\tProjection\t= "
        "\"RAW\"\n\t\tCoordinateType\t= RAW\n\t\tRotation\t= 0:0:0.0\n\tCoordinateSpace "
        "End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n\t\tCellInfo "
        "Begin\n\t\t\tXdimension\t= 1\n\t\t\tYdimension\t= 1\n\t\tCellInfo "
        "End\n\t\tNrOfLines\t= %d\n\t\tNrOfCellsPerLine\t= %d\n\t\tNrOfBands\t= 3\n\t\tBandId "
        "Begin\n\t\t\tValue\t\t= \"Red\"\n\t\tBandId End\n\t\tBandId Begin\n\t\t\tValue\t\t= "
        "\"Green\"\n\t\tBandId End\n\t\tBandId Begin\n\t\t\tValue\t\t= \"Blue\"\n\t\tBandId "
        "End\n\tRasterInfo End\nDatasetHeader End\n",
        height, width);
    return text;
}

} // namespace

int hc_todataset_main(int argc, char **argv, const Io &io) {
    bool verbose = false;
    const char *file = nullptr;
    {
        Switches sw(argc, argv, "?pv");
        for (int c; (c = sw.next()) != -1;) {
            if (c == 'v') {
                verbose = true;
                continue;
            }
            usage(io);
            return 1;
        }
        if (Switches::index() < argc)
            file = argv[Switches::index()];
    }
    std::string header_name, data_name;
    if (file) {
        header_name = take_string(KSM_replace_ext(file, ".kss"));
        data_name = take_string(KSM_strip_ext(header_name.c_str()));
        if (verbose) {
            say(io, "  Header name = %s\n", header_name.c_str());
            say(io, "Datafile name = %s\n", data_name.c_str());
        }
    }
    Header hd;
    if (const int status = start_stream(io, hd, 100000, kAnySize, HeaderText::UnableRead))
        return status;
    int out = io.out;
    if (file) {
        out = open_output(data_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) {
            say(io, "Cannot open %s for writing.\n", data_name.c_str());
            say(io, "%s: %s\n", io.name, strerror(errno));
            return 1;
        }
    }
    auto fail = [&](int status) {
        if (file) {
            close(out);
            remove_output(data_name.c_str());
        }
        return status;
    };
    if (verbose)
        say(io, "%s: Generating output image of %d width and %d height.\n", io.name, hd.width,
            hd.height);
    LineReader lines(io, hd);
    std::vector<uint8_t> bands(static_cast<size_t>(hd.width) * 3);
    const size_t w = static_cast<size_t>(hd.width);
    const int status = lines.each([&](const uint32_t *line, int32_t) {
        for (size_t x = 0; x < w; ++x) {
            const uint32_t px = line[x];
            bands[x] = red_of(px);
            bands[w + x] = green_of(px);
            bands[2 * w + x] = blue_of(px);
        }
        size_t done = 0;
        while (done < bands.size()) {
            const ssize_t n = write(out, bands.data() + done, bands.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                say(io, "%s: Problem writing %zu bytes, returned = %zd\n", io.name, bands.size(),
                    n);
                return 1;
            }
            done += static_cast<size_t>(n);
        }
        return static_cast<int>(kOk);
    });
    if (status == kShortLine)
        say(io, "%s: %s\n", io.name, strerror(errno ? errno : EIO));
    if (status != kOk)
        return fail(status);
    if (verbose) {
        const int64_t total = lines.bytes_read();
        say(io, "%s: A total of %lld bytes (%lldK) of input was processed.\n", io.name,
            static_cast<long long>(total), static_cast<long long>(total / 1024));
    }
    if (!file)
        return kOk;
    if (close(out) != 0) {
        say(io, "%s: %s: %s\n", io.name, data_name.c_str(), strerror(errno));
        remove_output(data_name.c_str());
        return 1;
    }
    const std::string text = header_text(hd.width, hd.height);
    const int hfd = open_output(header_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written =
        hfd >= 0 && write(hfd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (hfd < 0 || close(hfd) != 0 || !written) {
        say(io, "Cannot open %s for writing\n", header_name.c_str());
        remove_output(data_name.c_str());
        if (hfd >= 0)
            remove_output(header_name.c_str());
        return 1;
    }
    // Header and data take their places as a pair: when either cannot, both old files stay.
    kestrum::ReplacedFiles pair;
    pair.hold({header_name, data_name});
    if (!keep_output(data_name.c_str()) || !keep_output(header_name.c_str())) {
        say(io, "%s: %s: %s\n", io.name, data_name.c_str(), strerror(errno));
        remove_output(data_name.c_str());
        remove_output(header_name.c_str());
        pair.give_up();
        kestrum::settle_replaced_files(true);
        return 1;
    }
    if (!pair.keep()) {
        say(io, "%s: %s: %s\n", io.name, header_name.c_str(), strerror(errno));
        return 1;
    }
    return kOk;
}

} // namespace kestrum::hc
