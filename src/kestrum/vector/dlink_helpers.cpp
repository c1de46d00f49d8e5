// The link program's command line as a record, and the helpers of link programs.

#include "kestrum/vector/dlink.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/util/printing.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A decimal real in the C locale, up to the first character that is not part of it; 0 without
// one.
float decimal(const char *text) {
    const char *p = text ? text : "";
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // from_chars skips no blanks and takes no leading plus, so both are stepped over by hand; "
    // +2.5" gives 2.5.
    if (*p == '+')
        ++p;
    double v = 0;
    std::from_chars(p, p + strlen(p), v);
    return static_cast<float>(v);
}

// A decimal integer, read in the same way as a real: "850.6" gives 850, because reading stops at
// the point, and text without digits or a null gives 0.
int32_t whole(const char *text) {
    const char *p = text ? text : "";
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '+')
        ++p;
    long long v = 0;
    std::from_chars(p, p + strlen(p), v);
    return static_cast<int32_t>(v);
}

// The format must hold exactly one %s, which text fills, since it goes to fprintf as it stands.
void print_error(const char *format, const char *text) {
    if (FILE *err = ksm_ReturnStdErr()) {
        fprintf(err, format, text);
        fflush(err);
    }
}

// A new empty file in the private temporary directory.
std::string temp_file(const char *prefix) {
    // An empty result means that no file could be made. The name's buffer is freed here, but the
    // file stays until the caller unlinks it.
    char *name = KSM_tempname(nullptr, prefix);
    std::string out = name ? name : "";
    safe_free(name);
    return out;
}

// True for a name of letters, digits and "._+-" that is neither "." nor "..". A slash is refused,
// so a name that passes names an entry of the directory it is appended to: "giftopnm" passes,
// "../giftopnm" does not.
bool bare_name(const char *name) {
    if (!name || !*name || !strcmp(name, ".") || !strcmp(name, ".."))
        return false;
    for (const char *p = name; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && !strchr("._+-", *p))
            return false;
    return true;
}

// Runs program with its arguments, its standard output going to the file; true on exit 0.
bool run_into(const std::string &program, const std::vector<std::string> &arguments,
              const std::string &output) {
    // Without O_CREAT the file must exist already, which temp_file sees to.
    int fd = open(output.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    // words owns the text and argv points into it, so words must not change once argv is being
    // filled.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ksm_pid pid = 0;
    char message[512] = "";
    // The descriptor is passed by address and the variable is tested after the call, so it is
    // closed here if it still holds one.
    int out = fd;
    bool started =
        ksm_forkexecvp(&pid, nullptr, &out, nullptr, message, sizeof message, argv.data()) == 0;
    if (out >= 0)
        close(out);
    // Starting from -1, a wait that stores no status cannot count as an exit of 0.
    int status = -1;
    return started && KSM_waitpid(pid, &status, -1) == pid && status == 0;
}

} // namespace

extern "C" {

// argc counts the program's name too, so 15 arguments make 16; further ones are ignored. On
// failure 0 is returned and args is left as it was.
int ksm_initdlinkargs(int argc, char **argv, dlinkargs *args) {
    if (argc < 16) {
        if (FILE *err = ksm_ReturnStdErr()) {
            fprintf(err, "Expected 15 arguments got %d\n", argc - 1);
            fflush(err);
        }
        return 0;
    }
    args->command = argv[1];
    args->datum = argv[2];
    args->projection = argv[3];
    args->coordsystype = argv[4];
    args->units = argv[5];
    args->rotation = argv[6];
    args->tlx = decimal(argv[7]);
    args->tly = decimal(argv[8]);
    args->brx = decimal(argv[9]);
    args->bry = decimal(argv[10]);
    args->canvas_w = whole(argv[11]);
    args->canvas_h = whole(argv[12]);
    args->xdpi = decimal(argv[13]);
    args->ydpi = decimal(argv[14]);
    args->p_fspec = argv[15];
    return 1;
}

// Copies in pieces of up to 512 bytes, flushing out after each; out stays open for the caller.
int ksm_catfile(FILE *out, const char *path) {
    FILE *in = path ? fopen(path, "re") : nullptr;
    if (!in) {
        print_error("Could Not Open File: %s for cat\n", path ? path : "");
        return 0;
    }
    char piece[512];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, in)) > 0) {
        fwrite(piece, 1, n, out);
        fflush(out);
    }
    fflush(out);
    fclose(in);
    return 1;
}

// Joins the arguments after the program's name, each followed by a blank, and cuts the result to
// fit: "a" and "b" make "a b ", of which a size of 4 keeps "a b" and the terminator.
void ksm_concatargs(char *destination, size_t size, char **argv, int argc) {
    if (!destination || size == 0)
        return;
    std::string line;
    for (int i = 1; i < argc; ++i) {
        line += argv[i] ? argv[i] : "";
        line += ' ';
    }
    size_t n = std::min(line.size(), size - 1);
    memcpy(destination, line.data(), n);
    destination[n] = '\0';
}

// The PNM image that `program` writes on its standard output, turned into a new temporary
// PostScript file by pnmtops; `shown` names the converter in messages.
static char *pnm_to_ps(const std::string &program, const std::vector<std::string> &arguments,
                       const std::string &shown, const std::string &dir) {
    std::string pnm = temp_file("ksmpnm");
    if (pnm.empty())
        return nullptr;
    if (!run_into(program, arguments, pnm)) {
        print_error("Could not execute : %s\n", shown.c_str());
        unlink(pnm.c_str());
        return nullptr;
    }
    std::string ps = temp_file("ksmps");
    // The image as it is, one point a pixel from the origin, so that its bounding box is exact:
    // by default pnmtops turns a wide image, scales it to a page and rounds the box it centres.
    bool converted =
        !ps.empty() &&
        run_into(dir + "pnmtops", {"-noturn", "-nocenter", "-equalpixels", "-dpi=72", pnm}, ps);
    // The image is not needed past this point, whether or not pnmtops succeeded.
    unlink(pnm.c_str());
    if (!converted) {
        print_error("Could not execute : %s\n", (dir + "pnmtops " + pnm).c_str());
        if (!ps.empty())
            unlink(ps.c_str());
        return nullptr;
    }
    // The caller takes over both the allocated name and the file it names.
    return strsave(ps.c_str());
}

char *ksm_converttops(const char *converter, const char *image) {
    const char *bin = getenv("KSMBIN");
    if (!bin || !*bin) {
        print_error("%s", "KSMBIN is not set in you environment\n");
        return nullptr;
    }
    std::string dir = std::string(bin) + "/ksm_pbmplus/";
    if (!bare_name(converter)) {
        print_error("Could not execute : %s\n", converter ? converter : "");
        return nullptr;
    }
    return pnm_to_ps(dir + converter, {image ? image : ""},
                     std::string(converter) + " " + (image ? image : ""), dir);
}

// Unlike ksm_converttops, this looks for the program in KSMBIN itself; pnmtops still comes from
// its ksm_pbmplus directory.
char *ksm_converttops_program(const char *program, const char *const *arguments, int count) {
    const char *bin = getenv("KSMBIN");
    if (!bin || !*bin) {
        print_error("%s", "KSMBIN is not set in you environment\n");
        return nullptr;
    }
    if (!bare_name(program)) {
        print_error("Could not execute : %s\n", program ? program : "");
        return nullptr;
    }
    std::vector<std::string> words;
    std::string shown = program;
    for (int i = 0; i < count; ++i) {
        words.emplace_back(arguments[i] ? arguments[i] : "");
        shown += " " + words.back();
    }
    return pnm_to_ps(std::string(bin) + "/" + program, words, shown,
                     std::string(bin) + "/ksm_pbmplus/");
}

// message is optional. It is set to null first, so a text in it means failure.
bool KSM_printfile(const char *path, const char * /*unused*/, char **message) {
    if (message)
        *message = nullptr;
    if (win32_print_file("Kestrum Document", path, 10))
        return true;
    if (message)
        *message = strsave("Could not print to default printer.");
    return false;
}

} // extern "C"
