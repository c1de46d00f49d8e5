// dl_init15: answers a layer's set-up with its own arguments as received, multi-extent.
#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 16) {
        std::fprintf(stderr, "Expected 15 arguments got %d\n", argc - 1);
        return 1;
    }
    for (int i = 1; i <= 5; ++i)
        std::printf("\"%s\" ", argv[i]);
    std::printf("%s %s %s %s %s %s %s MULTI", argv[6], argv[7], argv[8], argv[9], argv[10],
                argv[13], argv[14]);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
