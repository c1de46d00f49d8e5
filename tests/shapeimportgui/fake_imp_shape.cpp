// Stands in for imp_shape in a test installation: appends its arguments, one a line, to the file
// FAKE_IMP_SHAPE_LOG, writes FAKE_IMP_SHAPE_FLOOD bytes to each output stream, and ends with the
// status FAKE_IMP_SHAPE_STATUS (0 when unset), saying so on its error stream when it is not 0.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (const char *log = std::getenv("FAKE_IMP_SHAPE_LOG")) {
        if (FILE *f = std::fopen(log, "a")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fprintf(f, "--\n");
            std::fclose(f);
        }
    }
    const char *flood = std::getenv("FAKE_IMP_SHAPE_FLOOD");
    const std::string block(1024, 'x');
    for (long n = flood ? std::atol(flood) : 0; n > 0; n -= long(block.size())) {
        std::fwrite(block.data(), 1, block.size(), stdout);
        std::fwrite(block.data(), 1, block.size(), stderr);
    }
    const char *status = std::getenv("FAKE_IMP_SHAPE_STATUS");
    const int code = status ? std::atoi(status) : 0;
    if (code != 0)
        std::fprintf(stderr, "imp_shape: stopped with %d\n", code);
    return code;
}
