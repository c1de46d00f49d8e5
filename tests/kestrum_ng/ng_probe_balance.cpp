// The balancing commands of ng_probe:
//   balance WORD ARGS...                the words go to the engine's command line; each report
//                                       on its own lines ("error: ...", "message: ...",
//                                       "status P: ..."), then "result N"
//   mosaic FIRST OTHER... OUT.alg       FIRST loaded, the others added by a mosaicker:
//                                       "datasets N", the algorithm saved
//   balancer ALG METHOD HAZE MATCH WATER OUT.alg
//                                       balanced (and colour matched when MATCH is not 0):
//                                       "balance E", "match E", the balanced algorithm saved

#include "kestrum_ng/ksm_algorithm.h"
#include "kestrum_ng/ksm_balance.h"
#include "kestrum_ng/ksm_balancer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class PrintingClient : public IKSMStatusClient {
  public:
    bool OnStatus(unsigned char percent, CKSMString &text) override {
        std::printf("status %d: %s\n", percent, text.GetCStr());
        return true;
    }
    bool OnMessage(CKSMString &text) override {
        std::printf("message: %s\n", text.GetCStr());
        return true;
    }
    bool OnError(CKSMString &text) override {
        std::printf("error: %s\n", text.GetCStr());
        return true;
    }
};

int run_balance(int argc, char **argv) {
    PrintingClient client;
    CKSMBalanceUt engine(&client);
    // The engine sees the word as its first argument, after the program's name.
    std::vector<char *> words(argv + 1, argv + argc);
    words[0] = argv[0];
    const int result = engine.CommandLine(static_cast<int>(words.size()), words.data());
    std::printf("result %d\n", result);
    return 0;
}

int run_mosaic(int argc, char **argv) {
    if (argc < 5)
        return 2;
    CKSMAlgorithm first;
    CKSMError error = first.Load(CKSMString(argv[2]));
    if (!error.Success()) {
        std::printf("load %d\n", error.GetErrorNumber());
        return 1;
    }
    CKSMAlgorithmMosaicker mosaicker(&first);
    std::vector<CKSMString> names;
    for (int i = 3; i < argc - 1; ++i)
        names.emplace_back(argv[i]);
    error = mosaicker.AddDatasets(names);
    std::vector<CKSMString> held;
    mosaicker.GetDatasets(held, true);
    std::printf("datasets %zu\n", held.size());
    CKSMAlgorithm *result = mosaicker.GetAlgorithm();
    return error.Success() && result != nullptr &&
                   result->Save(CKSMString(argv[argc - 1])).Success()
               ? 0
               : 1;
}

int run_balancer(int argc, char **argv) {
    if (argc != 8)
        return 2;
    CKSMAlgorithm source;
    CKSMError error = source.Load(CKSMString(argv[2]));
    if (!error.Success()) {
        std::printf("load %d\n", error.GetErrorNumber());
        return 1;
    }
    PrintingClient client;
    CKSMAlgorithmBalancer balancer(&source, &client);
    balancer.SetBalanceMethod(static_cast<BalanceMethod>(std::atoi(argv[3])));
    balancer.SetBlueHazeFilter(static_cast<BlueHazeFilter>(std::atoi(argv[4])));
    balancer.SetColorMatch(static_cast<ColorMatch>(std::atoi(argv[5])));
    balancer.SetWaterCorrect(std::atoi(argv[6]) != 0);
    error = balancer.PerformColorBalancing();
    std::printf("balance %d\n", error.GetErrorNumber());
    CKSMError matched(0);
    if (std::atoi(argv[5]) != 0)
        matched = balancer.PerformColorMatching(nullptr);
    std::printf("match %d\n", matched.GetErrorNumber());
    CKSMAlgorithm *balanced = balancer.GetBalancedAlgorithm();
    if (balanced == nullptr)
        return 1;
    return balanced->Save(CKSMString(argv[7])).Success() ? 0 : 1;
}

} // namespace

// -1 when the command is not one of these.
int run_balance_command(int argc, char **argv) {
    const std::string command = argv[1];
    if (command == "balance")
        return run_balance(argc, argv);
    if (command == "mosaic")
        return run_mosaic(argc, argv);
    if (command == "balancer")
        return run_balancer(argc, argv);
    return -1;
}
