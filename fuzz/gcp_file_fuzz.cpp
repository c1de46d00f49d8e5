// Any bytes read as a GCP text file, written, read into an empty list and written again: the two
// written files are identical and hold the same number of points. The same bytes read from a
// file as the editor reads one, in pieces of a size the input picks, give the same points.
#include "gcp_file.h"

#include "kestrum/records/warp_control.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string round_trip(const char *text, size_t size, WarpControl &warp) {
    gcp_file_read_text(text, size, &warp);
    return gcp_file_text(warp, "in.kss", gcp_count_on(warp), nullptr, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    WarpControl first{}, second{};
    first.WarpOrder = 1;
    first.WarpType = Warp_Polynomial;
    second.WarpOrder = 1;
    second.WarpType = Warp_Polynomial;
    const std::string a = round_trip(reinterpret_cast<const char *>(data), size, first);
    const std::string b = round_trip(a.data(), a.size(), second);
    if (a != b || first.NrControlPoints != second.NrControlPoints) {
        std::fprintf(stderr, "first written:\n%s\nsecond written:\n%s\n", a.c_str(), b.c_str());
        std::abort();
    }
    const int fd = memfd_create("gcp", MFD_CLOEXEC);
    if (fd >= 0) {
        WarpControl pieces{};
        pieces.WarpOrder = 1;
        pieces.WarpType = Warp_Polynomial;
        const size_t piece = 1 + (size > 0 ? data[0] % 97 : 0);
        const bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size) &&
                        ::lseek(fd, 0, SEEK_SET) == 0 && gcp_file_read_fd(fd, &pieces, piece);
        ::close(fd);
        const std::string c =
            ok ? gcp_file_text(pieces, "in.kss", gcp_count_on(pieces), nullptr, 0) : a;
        if (c != a) {
            std::fprintf(stderr, "read whole:\n%s\nread in pieces of %zu:\n%s\n", a.c_str(), piece,
                         c.c_str());
            std::abort();
        }
        kestrum::records::free_control_points(&pieces);
    }
    kestrum::records::free_control_points(&first);
    kestrum::records::free_control_points(&second);
    return 0;
}
