// The balancing engine's command line on arbitrary words and list files: read_commandline with
// the words of the input's first part (split at blanks, after the program's name) and, as the
// list file that the second word names, the input's second part. Input: words, a NUL byte, the
// list file's text.

#include "kestrum_ng/ksm_balance.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class Quiet : public IKSMStatusClient {
  public:
    bool OnStatus(unsigned char, CKSMString &) override { return true; }
    bool OnMessage(CKSMString &) override { return true; }
    bool OnError(CKSMString &text) override { return text.GetStdString().size() < (1u << 20); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t nul = input.find('\0');
    const std::string words = input.substr(0, nul);
    const std::string list = nul == std::string::npos ? "" : input.substr(nul + 1);
    static const std::string path = fuzz_files::scratch_directory("ng_balance_list_") + "/list.txt";
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(list.data(), 1, list.size(), f);
        std::fclose(f);
    }
    std::vector<std::string> args{"ng_balance"};
    std::istringstream split(words);
    for (std::string w; split >> w && args.size() < 8;)
        args.push_back(w == "LIST" ? path : w);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Quiet client;
    CKSMBalanceUt engine(&client);
    if (engine.read_commandline(static_cast<int>(args.size()), argv.data())) {
        size_t total = 0;
        for (size_t i = 0; i < engine.Files().size(); ++i)
            total += engine.Files()[i]->name != nullptr ? 1 : 0;
        if (total != engine.Files().size() || engine.Command() < 1 || engine.Command() > 4)
            __builtin_trap();
    }
    (void)engine.read_commandline(0, nullptr);
    return 0;
}
