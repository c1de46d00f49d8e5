#include "dlinks/child_link.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/process.h"
#include "kestrum/util/strings.h"

#include <cstdio>
#include <cstdlib>

namespace dlinks {

bool run_link(const std::string &program, const std::vector<std::string> &words,
              std::string *message) {
    message->clear();
    const char *bin = std::getenv("KSMBIN");
    if (bin == nullptr || *bin == '\0') {
        *message = "KSMBIN is not in your environment";
        return false;
    }
    std::vector<std::string> args = {std::string(bin) + "/" + program};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    char text[1024] = "";
    ksm_pid pid = -1;
    if (ksm_forkexecvp(&pid, nullptr, nullptr, nullptr, text, sizeof text, argv.data()) != 0) {
        *message = "Could not execute : " + args[0] + " (" + text + ")";
        return false;
    }
    int status = -1;
    if (KSM_waitpid(pid, &status, -1) <= 0)
        status = -1;
    return status == 0;
}

std::string first_file(const char *parameters) {
    char *first = nullptr, *second = nullptr;
    std::string file = parameters != nullptr ? parameters : "";
    if (parameters != nullptr && *parameters != '\0' &&
        KSS_dlink_separate_arguments(parameters, &first, &second) == 0 && first != nullptr)
        file = first;
    safe_free(first);
    safe_free(second);
    return file;
}

} // namespace dlinks
