/*
 * Checks what a wrapped link needs, then runs the real link as a child that draws between the
 * wrapper's own lines on the same standard output. wrap_vector_link drives it: first_file finds
 * the dataset to test, run_link starts the program and waits. Nothing is written to standard
 * output until the checks in wrap_vector_link have passed.
 */
#include "dlinks/child_link.h"
#include "dlinks/dlink_common.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/process.h"
#include "kestrum/util/strings.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <cstdlib>

namespace dlinks {

bool run_link(const std::string &program, const std::vector<std::string> &words,
              std::string *message) {
    // Cleared first, because false with an empty message tells the caller that the child ran and
    // failed.
    message->clear();
    const char *bin = std::getenv("KSMBIN");
    if (bin == nullptr || *bin == '\0') {
        *message = "KSMBIN is not in your environment";
        return false;
    }
    std::vector<std::string> args = {std::string(bin) + "/" + program};
    args.insert(args.end(), words.begin(), words.end());
    // argv points into the strings of args, so args must stay unchanged until the child has been
    // started.
    std::vector<char *> argv = argument_vector(args);
    // Whatever is still buffered, such as the prologue, has to go out before the child writes to
    // the same output.
    std::fflush(stdout);
    char text[1024] = "";
    ksm_pid pid = -1;
    if (ksm_forkexecvp(&pid, nullptr, nullptr, nullptr, text, sizeof text, argv.data()) != 0) {
        *message = "Could not execute : " + args[0] + " (" + text + ")";
        return false;
    }
    // A wait that fails leaves -1, which counts as a failed child like any other status but 0.
    int status = -1;
    if (KSM_waitpid(pid, &status, -1) <= 0)
        status = -1;
    return status == 0;
}

std::string first_file(const char *parameters) {
    char *first = nullptr, *second = nullptr;
    // The whole string is the answer unless the split succeeds and yields a first part.
    std::string file = parameters != nullptr ? parameters : "";
    if (parameters != nullptr && *parameters != '\0' &&
        KSS_dlink_separate_arguments(parameters, &first, &second) == 0 && first != nullptr)
        file = first;
    safe_free(first);
    safe_free(second);
    return file;
}

int wrap_vector_link(int argc, char **argv, const char *invalid_text, const char *prologue) {
    dlinkargs args{};
    if (!ksm_initdlinkargs(argc, argv, &args))
        return 1;
    if (args.p_fspec == nullptr || *args.p_fspec == '\0') {
        std::fprintf(stderr, "Parameter FILESPEC %s\n", invalid_text);
        return 1;
    }
    // The dataset must be there; the algorithm that may follow it is the vector link's to read.
    const std::string dataset = first_file(args.p_fspec);
    if (FILE *f = std::fopen(dataset.c_str(), "re"))
        std::fclose(f);
    else {
        std::fprintf(stderr, "Could not open file : %s\n", dataset.c_str());
        return 1;
    }
    if (std::getenv("KSMBIN") == nullptr) {
        std::fprintf(stderr, "KSMBIN is not in your environment\n");
        return 1;
    }
    std::string message;
    // Entries 1 to 15, the words after the program name; argv must hold sixteen entries.
    std::vector<std::string> words(argv + 1, argv + 16);
    std::fputs(prologue, stdout);
    const bool drawn = run_link("ksmps_ksvec", words, &message);
    if (!message.empty())
        std::fprintf(stderr, "%s\n", message.c_str());
    // Written even when the child failed; the return value still reports that failure.
    std::fputs("GR\n", stdout);
    return std::fflush(stdout) == 0 && drawn ? 0 : 1;
}

} // namespace dlinks
