// The printer device file PRNDEV (see kestrum/hardcopy/printer_device_file.h).
#include "kestrum/hardcopy/printer_device_file.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

// The directory string belongs to this function once it is returned, so it is released after the
// path is built from it. On failure path keeps its old content.
bool printer_device_file_path(std::string &path) {
    char *dir = KSM_get_private_temp_dir();
    if (dir == nullptr)
        return false;
    path = std::string(dir) + "/PRNDEV";
    safe_free(dir);
    return true;
}

// A valid result holds at least the four size bytes, even with no device mode and no name, so
// write_printer_device_file can take an empty string as failure.
std::string format_printer_device_file(const void *device_mode, uint32_t size, const char *name) {
    if (size > kPrinterDeviceModeMax || (size > 0 && device_mode == nullptr))
        return {};
    std::string bytes(4, '\0');
    // Low byte first whatever the machine's order: a size of 300 (0x12C) becomes 2C 01 00 00.
    for (int k = 0; k < 4; ++k)
        bytes[k] = static_cast<char>((size >> (8 * k)) & 0xFF);
    if (size > 0)
        bytes.append(static_cast<const char *>(device_mode), size);
    if (name != nullptr)
        bytes.append(name, strnlen(name, kPrinterNameMax));
    return bytes;
}

bool parse_printer_device_file(const std::string &bytes, PrinterDeviceFile &out) {
    if (bytes.size() < 4)
        return false;
    uint32_t n = 0;
    // The cast through unsigned char keeps a byte of 0x80 or more from being sign-extended into
    // the higher bits of n.
    for (int k = 0; k < 4; ++k)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
    // The size is compared with what follows the header instead of adding 4 to n. The test above
    // guarantees four bytes, so the subtraction cannot wrap.
    if (n > kPrinterDeviceModeMax || n > bytes.size() - 4)
        return false;
    out.device_mode = bytes.substr(4, n);
    // When nothing follows the device mode, 4 + n equals the size of the data, which substr
    // accepts, and the name is empty.
    out.name = bytes.substr(4 + n, kPrinterNameMax);
    return true;
}

bool write_printer_device_file(const void *device_mode, uint32_t size, const char *name,
                               const char *path) {
    std::string target;
    if (path != nullptr)
        target = path;
    else if (!printer_device_file_path(target))
        return false;
    const std::string bytes = format_printer_device_file(device_mode, size, name);
    if (bytes.empty()) {
        kss_error::cannot_write_file(target.c_str());
        return false;
    }
    ReplaceOptions options;
    options.follow_links = false; // a link planted at the path is replaced, never followed
    options.refuse_read_only = false;
    options.mode = 0600;
    int error = 0;
    // The number reported by replace_file is put back into errno before the system error is
    // recorded.
    if (replace_file(target.c_str(), bytes, &error, options) != ReplaceStep::none) {
        errno = error;
        kss_syserror::cannot_write_file(target.c_str());
        return false;
    }
    return true;
}

bool read_printer_device_file(PrinterDeviceFile &out, const char *path) {
    std::string target;
    if (path != nullptr)
        target = path;
    else if (!printer_device_file_path(target))
        return false;
    // O_NOFOLLOW makes the open fail on a symbolic link in the last component, and O_NONBLOCK
    // keeps it from waiting for a writer if the path is a pipe.
    const int fd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        kss_syserror::cannot_open_file(target.c_str());
        return false;
    }
    struct stat st {};
    // The type is checked on the open descriptor, so the file that was checked is the one that is
    // read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        kss_error::invalid_file_type(target.c_str());
        return false;
    }
    // Never more than the largest file a writer makes.
    const std::size_t limit = 4 + kPrinterDeviceModeMax + kPrinterNameMax;
    std::string bytes;
    char buffer[8192];
    while (bytes.size() < limit) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            kss_syserror::cannot_read_file(target.c_str());
            return false;
        }
        if (got == 0)
            break;
        // The last block is cut so that bytes ends at 4 + 65536 + 255 = 65795 at most; the loop
        // then stops even if the file goes on.
        bytes.append(buffer,
                     std::min<std::size_t>(static_cast<std::size_t>(got), limit - bytes.size()));
    }
    close(fd);
    if (!parse_printer_device_file(bytes, out)) {
        kss_error::bad_file_format(target.c_str());
        return false;
    }
    return true;
}

} // namespace kestrum
