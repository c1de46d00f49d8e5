// Command lines split into program words.
#include "kestrum/platform/process.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Splits the input, up to any NUL byte, into words and traps when the outputs disagree with the
// return code.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string line(reinterpret_cast<const char *>(data), size);
    // Starts at -1 so that a failed call which leaves the count unset trips the check below.
    int argc = -1;
    char **argv = nullptr;
    int rc = ksm_build_args(&argc, &argv, line.c_str());
    if (rc == 0) {
        if (argc < 0 || argc > KSM_MAX_ARGS || !argv || argv[argc] != nullptr)
            __builtin_trap();
        for (int i = 0; i < argc; ++i)
            if (!argv[i])
                __builtin_trap();
    } else if (argc != 0 || argv != nullptr) {
        __builtin_trap();
    }
    ksm_free_args(argc, argv);
    return 0;
}
