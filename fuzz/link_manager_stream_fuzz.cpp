// Feeds arbitrary output of the dynamic-link manager to the engine: an algorithm of a 6 x 4
// dataset and one link layer is read line by line while a stand-in manager answers with the
// input's bytes as its mask and colour stream. Every read either gives its line or ends with an
// error; nothing is read past the stream, and the manager is reaped at the close.
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "linked_algorithm.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

void write(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The scratch folder: KSMBIN with the stand-in manager, and the stream it answers with.
const std::string &prepare() {
    static const std::string dir = [] {
        const std::string d = fuzz_files::scratch_directory("linkmgr_fuzz_");
        mkdir((d + "/private").c_str(), 0755);
        const std::string manager = d + "/private/ksm_linkmgr";
        write(manager, "#!/bin/sh\ncat >/dev/null\nexec cat \"$KSM_FUZZ_LINKMGR_STREAM\"\n");
        chmod(manager.c_str(), 0755);
        setenv("KSMBIN", d.c_str(), 1);
        setenv("KSM_FUZZ_LINKMGR_STREAM", (d + "/stream").c_str(), 1);
        setenv("KSM_MACHINE_TYPE", "linux", 1);
        if (PE_initialise("link_manager_stream_fuzz") != 0)
            abort();
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const std::string &dir = prepare();
    // The first byte chooses how the link layer is merged; the rest is the stream.
    const int mode = data[0] & 1 ? ProcessVectors_MergeWithRaster : ProcessVectors_AfterRasterOkay;
    write(dir + "/stream", std::string(reinterpret_cast<const char *>(data + 1), size - 1));
    Algorithm *a = kestrum_test::link_algorithm(dir, mode);
    if (a == nullptr)
        abort();
    char *error = nullptr;
    VDataset *vds = vds_open_alg_towin(a, &error, 16, 8, 0, nullptr, nullptr);
    safe_free(error);
    if (vds != nullptr) {
        uint32_t line[6];
        void *buffers[] = {line};
        int lines = 0, rc = 0;
        while ((rc = vds_read(vds, buffers, nullptr, 0)) == 0)
            if (++lines > 4)
                __builtin_trap();
        vds_close(&vds);
    }
    ef_algorithm(a);
    return 0;
}
