// The chain of children of the netpbm exports, their statuses, and the clean-up on every path:
// the temporary files always. The converter writes to a temporary file; only once it has ended
// well is its product stored in the export file by he_writetofile, which replaces the file only
// when complete: an export that did not finish leaves the old file as it was, or none.

#include "netpbm_chain.h"

#include "export_file.h"
#include "ix_export.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/records/dshdr.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace kestrum::exp {
namespace {

const struct {
    const char *role, *converter;
} kConverters[] = {
    {"exp_fits", "pgmtofits"}, {"exp_ufs", "pgmtofs"},      {"exp_gif", "ppmtogif"},
    {"exp_icr", "ppmtoicr"},   {"exp_ilbm", "ppmtoilbm"},   {"exp_lispm", "pgmtolispm"},
    {"exp_pbm", "pgmtopbm"},   {"exp_pcx", "ppmtopcx"},     {"exp_pgm", "ppmtopgm"},
    {"exp_pi1", "ppmtopi1"},   {"exp_pict", "ppmtopict"},   {"exp_pj", "ppmtopj"},
    {"exp_ps", "pnmtops"},     {"exp_puzz", "ppmtopuzz"},   {"exp_rast", "pnmtorast"},
    {"exp_rgb3", "ppmtorgb3"}, {"exp_sixel", "ppmtosixel"}, {"exp_tga", "ppmtotga"},
    {"exp_tiff", "pnmtotiff"}, {"exp_uil", "ppmtouil"},     {"exp_xpm", "ppmtoxpm"},
    {"exp_xwd", "pnmtoxwd"},   {"exp_yuv", "ppmtoyuv"},
};

// What a kill request must reach: the running children, the files to remove. Kept in fixed
// storage so that the handler only reads it.
constexpr int kPathSize = 4096;
constexpr int kRemoveSlots = 8;
volatile sig_atomic_t g_children[3] = {0, 0, 0};
char g_remove[kRemoveSlots][kPathSize];
volatile sig_atomic_t g_remove_count = 0;

extern "C" void on_kill(int) {
    for (auto pid : g_children)
        if (pid > 0)
            kill(pid, SIGTERM);
    for (int i = 0; i < g_remove_count; ++i)
        remove_partial_output(g_remove[i]);
    _exit(1);
}

void install_handler() {
    struct sigaction sa {};
    sa.sa_handler = on_kill;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Names a file to remove on a kill request and at the end of a failed run.
void remove_later(const std::string &path) {
    if (g_remove_count < kRemoveSlots && path.size() < kPathSize) {
        std::memcpy(g_remove[g_remove_count], path.c_str(), path.size() + 1);
        g_remove_count = g_remove_count + 1;
    }
}

class Chain {
  public:
    Chain(const char *program, bool quantise) : program_(program), quantise_(quantise) {}
    ~Chain() {
        g_remove_count = 0;
        for (const std::string &t : temporaries_)
            unlink(t.c_str());
    }

    int run(int argc, char **argv);

  private:
    bool make_temporary(std::string *path);
    bool start(int slot, const std::vector<std::string> &words, int *in, int *out,
               const char *failure, ksm_pid *pid);
    // The child's status; -1 when the wait itself failed (after its message).
    int wait(int slot, ksm_pid pid, const char *label);
    int converter_stage(const std::string &input, const char *converter);
    int produce(const std::vector<std::string> &producer, const char *failure, std::string *output);
    int store(const std::string &product, const std::string &target);

    const char *program_;
    bool quantise_;
    std::string export_name_;
    std::string bin_, pbmplus_;
    std::vector<std::string> temporaries_;
};

bool Chain::make_temporary(std::string *path) {
    char *dir = KSM_get_private_temp_dir();
    char *name = dir ? KSM_tempname(dir, "netpbm") : nullptr;
    safe_free(dir);
    if (!name) {
        ix_error_text("%s: Unable to create a temporary file\n", program_);
        return false;
    }
    *path = name;
    safe_free(name);
    temporaries_.push_back(*path);
    remove_later(*path);
    return true;
}

// `failure` is the message for a program that cannot be started, with one %s for the reason.
bool Chain::start(int slot, const std::vector<std::string> &words, int *in, int *out,
                  const char *failure, ksm_pid *pid) {
    std::vector<char *> argv;
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    char msg[1024] = "";
    if (ksm_forkexecvp(pid, in, out, nullptr, msg, sizeof msg, argv.data()) != 0) {
        ix_error_text(failure, msg);
        return false;
    }
    g_children[slot] = *pid;
    return true;
}

int Chain::wait(int slot, ksm_pid pid, const char *label) {
    int status = 0;
    const ksm_pid done = KSM_waitpid(pid, &status, -1);
    g_children[slot] = 0;
    if (done != pid && errno != ECHILD) {
        ix_error_text("waitpid() failed with (%d) waiting for %s\n", errno, label);
        return -1;
    }
    return status;
}

// A producer's standard output in a new temporary file (`output`): the producer's status, or -1
// when it could not be started or waited for.
int Chain::produce(const std::vector<std::string> &producer, const char *failure,
                   std::string *output) {
    if (!make_temporary(output))
        return -1;
    int out = ::open(output->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        ix_error_text("%s: Unable to write %s\n", program_, output->c_str());
        return -1;
    }
    ksm_pid pid = 0;
    const bool started = start(0, producer, nullptr, &out, failure, &pid);
    close(out);
    return started ? wait(0, pid, producer[0].c_str()) : -1;
}

// A finished product stored in `target` by he_writetofile: 0, or 1 after a message. Only a
// producer that ended well gets this far, so that one that fails (a converter refusing more than
// 256 colours) leaves the target as it was, and makes no empty file.
int Chain::store(const std::string &product, const std::string &target) {
    int in = ::open(product.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        ix_error_text("%s: Unable to write %s\n", program_, target.c_str());
        return 1;
    }
    ksm_pid writer = 0;
    const bool started = start(1, {bin_ + "/he_writetofile", target}, &in, nullptr,
                               "Error starting ksm_writetofile: %s\n", &writer);
    close(in);
    if (!started)
        return 1;
    const int written = wait(1, writer, "he_writetofile");
    if (written < 0)
        return 1;
    if (written != 0) {
        ix_error_text("%s: Unable to write %s\n", program_, target.c_str());
        return 1;
    }
    return 0;
}

int Chain::run(int argc, char **argv) {
    progname = program_;
    install_handler();
    IxExport records;
    if (const int rc = records.parse(argc, argv, 0x2007); rc >= 0)
        return rc;
    const ImportControl *control = records.control;
    const DatasetHeader *h = records.header;
    const std::string input = h && h->Name ? h->Name : "";
    if (!h || h->algorithm) {
        char *ext = KSM_get_ext(input.c_str());
        const bool alg = ext && strcasecmp(ext, ".alg") == 0;
        safe_free(ext);
        ix_error_text(alg ? "\"%s\" : Cannot export an algorithm.\nTry printing to a hardcopy "
                            "filter."
                          : "\"%s\" : Cannot export a virtual dataset.\nTry printing to a "
                            "hardcopy filter.",
                      input.c_str());
        return 1;
    }
    if (!control->file_name || !*control->file_name || input.empty()) {
        ix_error_text("Invalid arguements\n");
        ix_error_text("Usage: %s infile outfile [-t (exp_pnm args)]\n", program_);
        return 1;
    }
    export_name_ = control->file_name;
    if (!output_is_not_input(export_name_, input.c_str(), h) ||
        !output_is_a_file(export_name_, program_))
        return 1;
    const char *converter = netpbm_converter(quantise_ ? export_name_.c_str() : program_);
    char *bin = KSM_get_ksmbin_dir();
    bin_ = bin ? bin : "";
    safe_free(bin);
    if (bin_.empty()) {
        ix_error_text("%s: KSMBIN is not set: no converter can be started\n", program_);
        return 1;
    }
    pbmplus_ = bin_ + "/ksm_pbmplus";
    std::string picture;
    if (!make_temporary(&picture))
        return 1;
    std::vector<std::string> pnm{bin_ + "/exp_pnm"};
    if (ix_selected_gui())
        pnm.push_back("-x");
    if (ix_selected_debug())
        pnm.push_back("-g");
    if (ix_selected_verbose())
        pnm.push_back("-v");
    // The temporary file exists already (made so that no other process could take its name).
    pnm.insert(pnm.end(), {"-w", input, picture});
    if (ix_selected_verbose()) {
        ix_verbose_text(quantise_ ? "progname %s p_params %s %s p_infile %s p_outfile %s\n"
                                  : "export_progname %s p_params %s %s p_infile %s p_outfile %s\n",
                        program_, pnm.size() > 4 ? pnm[1].c_str() : "",
                        pnm.size() > 5 ? pnm[2].c_str() : "", input.c_str(), export_name_.c_str());
        ix_verbose_text("Starting exp_pnm\n");
    }
    ksm_pid pid = 0;
    if (!start(0, pnm, nullptr, nullptr, "Error starting exp_pnm: %s\n", &pid))
        return 1;
    const int made = wait(0, pid, "exp_pnm");
    if (made < 0)
        return 1;
    if (made != 0) {
        ix_error_text("An error has occured in exp_pnm\n");
        return 1;
    }
    if (quantise_) {
        std::string reduced;
        std::fprintf(ksm_ReturnStdErr(), "Quantising data to 256 colours.\n");
        std::fflush(ksm_ReturnStdErr());
        const int q = produce({pbmplus_ + "/ppmquant", "255", picture},
                              "Error starting ppmquant: %s\n", &reduced);
        if (q != 0)
            return q < 0 ? 1 : q;
        picture = reduced;
    }
    return converter_stage(picture, converter);
}

// The planes of ppmtorgb3 are named after its input (the input without its extension, with
// ".red", ".grn" and ".blu"): the names the export would have given them beside the export file
// ("<export>.pnm" as input). Those beside the private temporary file are moved there.
const char *const kPlanes[] = {".red", ".grn", ".blu"};

bool move_file(const std::string &from, const std::string &to) {
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    std::error_code e;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, e);
    if (e) {
        remove_partial_output(to.c_str());
        return false;
    }
    unlink(from.c_str());
    return true;
}

int Chain::converter_stage(const std::string &input, const char *converter) {
    const bool planes = std::strcmp(converter, "ppmtorgb3") == 0;
    if (planes)
        for (const char *plane : kPlanes) {
            temporaries_.push_back(input + plane);
            remove_later(input + plane);
        }
    if (ix_selected_verbose()) {
        ix_verbose_text("Starting filter %s %s \n", converter, input.c_str());
        ix_verbose_text("Starting filter %s %s\n", "he_writetofile", export_name_.c_str());
    }
    std::string product;
    const int status =
        produce({pbmplus_ + "/" + converter, input}, "Error starting filter: %s\n", &product);
    if (status < 0)
        return 1;
    if (status == 15 || status == KSM_FORCED_KILL_STATUS) {
        ix_error_text("Export terminated by signal %d\n", 15);
        return 1;
    }
    if (status != 0)
        return status;
    if (store(product, export_name_) != 0)
        return 1;
    for (size_t i = 0; planes && i < std::size(kPlanes); ++i)
        if (!move_file(input + kPlanes[i], export_name_ + kPlanes[i])) {
            ix_error_text("%s: Unable to write %s\n", program_,
                          (export_name_ + kPlanes[i]).c_str());
            // A set of planes is whole or not there.
            for (size_t j = 0; j < i; ++j)
                remove_partial_output((export_name_ + kPlanes[j]).c_str());
            return 1;
        }
    return 0;
}

} // namespace

const char *netpbm_converter(const char *name) {
    if (!name)
        name = "";
    for (const auto &c : kConverters)
        if (std::strstr(name, c.role) || strcasecmp(name, c.role) == 0)
            return c.converter;
    return "ppmtopcx";
}

int netpbm_chain_main(int argc, char **argv, bool quantise) {
    Chain chain(argc > 0 && argv[0] ? argv[0] : (quantise ? "hc_netpbm" : "exp_netpbm"), quantise);
    return chain.run(argc, argv);
}

} // namespace kestrum::exp
