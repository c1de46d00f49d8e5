#pragma once
// The compressor behind a ".kwv" output, as the writer drives it on a thread of its own. The
// compressor pulls the output lines in order through the pull function; the writer hands each
// strip over line by line. The compressor in use is the compression libraries' (kwv_compress.h).

#include <cstdint>

namespace ksswarp {

struct WarpRun;

// Copies the next output line of every band (out_cells cells of the input's cell type) into the
// given buffers; 0 when the line was delivered, non-zero when the writer has stopped.
using KwvPullLine = int (*)(void *writer, unsigned char **band_lines);

struct KwvCompressor {
    // A client for the output of the run, or null with the reason in the library error state.
    void *(*alloc_client)(WarpRun &run);
    // 0, or an error code of the compression library.
    int (*open)(void *client, WarpRun &run, KwvPullLine pull, void *writer);
    // Pulls every output line; 0 or an error code (53: stopped before the file was begun).
    int (*run)(void *client);
    int (*close)(void *client);
    // The compression library's text for an error code.
    const char *(*error_text)(int code);
    // Frees a client whose run was stopped without closing it (null: nothing to free).
    void (*release)(void *client) = nullptr;
};

// The compressor in use; a test may put its own in place (null restores the library's).
const KwvCompressor &kwv_compressor();
void set_kwv_compressor(const KwvCompressor *compressor);

} // namespace ksswarp
