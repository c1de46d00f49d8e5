// he_writetofile: copies its standard input into the file named by its one argument; 0 when
// every byte is in the file, else 1 with the system's reason. The new contents go beside the
// file and take its place only when complete: after a failure or a kill request the old file
// stays as it was and nothing new is left. Another user's symbolic link is not written through.
// As the hardcopy engine's output program, a page of a print of several pages goes to its
// numbered file (kestrum/hardcopy/output_page.h), which it names.

#include "kestrum/hardcopy/output_page.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/output_link.h"
#include "kestrum/platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kKilledStatus = 15;

void on_kill(int) {
    kestrum::end_replacements();
    _exit(kKilledStatus);
}

int fail(const char *program, const char *name, int error) {
    std::fprintf(stderr, "%s: %s: %s\n", program, name, std::strerror(error ? error : EIO));
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    const char *program = argc > 0 ? argv[0] : "he_writetofile";
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s file\n", program);
        return 1;
    }
    const kestrum::OutputPage page = kestrum::output_page();
    const std::string file = kestrum::output_page_file(argv[1], page);
    const char *name = file.c_str();
    struct stat st {};
    // A device or a pipe (standard output among them) is written through as it stands.
    if (stat(name, &st) == 0 && !S_ISREG(st.st_mode)) {
        std::FILE *out = std::fopen(name, "we");
        if (!out)
            return fail(program, name, errno);
        static char buffer[1 << 16];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
            if (std::fwrite(buffer, 1, n, out) != n)
                break;
        const bool ok = !std::ferror(stdin) && !std::ferror(out);
        const int error = errno;
        return std::fclose(out) == 0 && ok ? 0 : fail(program, name, error);
    }
    if (!kestrum::output_link_allowed(name))
        return fail(program, name, errno);
    ksm_signal(15, on_kill);
    kestrum::FileReplacement replacement;
    if (!replacement.begin(name))
        return fail(program, name, replacement.error());
    if (!replacement.copy_from(STDIN_FILENO) || !replacement.commit())
        return fail(program, name, replacement.error());
    if (page.page > 0)
        std::fprintf(stderr, "%s: Page %d of %d written to \"%s\"\n", program, page.page,
                     page.pages, name);
    return 0;
}
