/*
 * Copies the input in blocks of up to 64 KiB to a file whose name is settled before it is opened.
 * The copy loop records a failure in status and leaves; sync, close and keep_output then follow in
 * that order, the last just when nothing has failed. A failure after opening ends in
 * remove_output, so status decides the file's fate.
 */
#include "hc_numfile.h"

#include "hc/output.h"
#include "kestrum/hardcopy/output_page.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrum::hc {

int hc_numfile_main(int argc, char **argv, const Io &io) {
    if (argc < 2) {
        say(io, "%s: No filename specified\n", io.name);
        return 1;
    }
    std::string path = argv[1];
    // A unique name already keeps the pages of a print apart.
    const OutputPage page = strstr(argv[0], "unique") ? OutputPage{} : output_page();
    if (page.page > 0)
        path = output_page_file(path, page);
    else if (strstr(argv[0], "unique"))
        path += "." + std::to_string(static_cast<long>(getpid()));
    const int fd = open_output(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        say(io, "%s: Could not open file \"%s\"\n", io.name, path.c_str());
        return 1;
    }
    std::vector<char> block(64 * 1024);
    int status = 0;
    for (;;) {
        const ssize_t n = read(io.in, block.data(), block.size());
        // A signal can interrupt the call before data arrives; that calls for a retry, not an
        // error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        if (n < 0) {
            say(io, "%s: Read from hardcopy engine failed\n", io.name);
            status = 1;
            break;
        }
        // A write may take part of the block: if 4096 of 65536 bytes go out, the next call offers
        // the remaining 61440.
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = write(fd, block.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            done += w;
        }
        if (done < n) {
            say(io, "%s: Write failed to file \"%s\"\n", io.name, path.c_str());
            status = 1;
            break;
        }
    }
    // Committed before the engine takes the print as done (a device or pipe cannot be synced).
    const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    // close stands first so that it runs even when the sync failed; the status test keeps an
    // earlier failure from being told twice.
    if ((close(fd) != 0 || !synced) && status == 0) {
        say(io, "%s: Write failed to file \"%s\"\n", io.name, path.c_str());
        status = 1;
    }
    if (status == 0 && !keep_output(path.c_str())) {
        say(io, "%s: Write failed to file \"%s\"\n", io.name, path.c_str());
        status = 1;
    }
    if (status != 0)
        remove_output(path.c_str());
    else if (page.page > 0)
        say(io, "%s: Page %d of %d written to \"%s\"\n", io.name, page.page, page.pages,
            path.c_str());
    return status;
}

} // namespace kestrum::hc
