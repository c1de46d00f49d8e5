// dl_notimpl: answers an initialisation request with the request's own values, then says that
// the link is not implemented on this platform; always exit 1.
#include <cstdio>

int main(int argc, char **argv) {
    if (argc == 16) {
        std::printf("\"%s\" \"%s\" \"%s\" \"%s\" \"%s\" %s ", argv[1], argv[2], argv[3], argv[4],
                    argv[5], argv[6]);
        std::printf("%s %s %s %s %s %s %s %s \"%s\"\n", argv[7], argv[8], argv[9], argv[10],
                    argv[11], argv[12], argv[13], argv[14], argv[15]);
        std::fflush(stdout);
    }
    std::fprintf(stderr, "\nThe dynamic link: \"%s\" is not yet implemented for this platform\n",
                 argc > 0 ? argv[0] : "");
    return 1;
}
