// Legend rules and map items' attribute texts from outside: the rule reader (through a file, as
// rules arrive), the pair-list reader and the item reader, with what they read written back
// (and a rule once read back written to the same text again).
#include "kestrum/blocktext/block_format.h"
#include "kestrum/blocktext/pair_list.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/legendrule.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string &scratch_rule() {
    static const std::string path = fuzz_files::scratch_directory("legendrule_fuzz") + "/fuzz.ldd";
    return path;
}

// The rule written into memory (empty when the write fails).
std::string rewritten(LegendRule *rule) {
    char *text = nullptr;
    std::string out;
    if (kestrum::ep_to_buffer_of<ep_legendrule>(rule, &text) == 0 && text != nullptr)
        out = text;
    safe_free(text);
    return out;
}

// A written rule read back and written again (empty when either fails).
std::string rewritten(const std::string &text) {
    LegendRule *rule = nullptr;
    std::string out;
    if (kestrum::eg_from_buffer_of<eg_legendrule>(text.c_str(), &rule) == 0)
        out = rewritten(rule);
    ef_legendrule(rule);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string &path = scratch_rule();
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    LegendRule *rule = nullptr;
    if (eg_legendrule(&rule, path.c_str()) == 0) {
        char *written = nullptr;
        if (kestrum::ep_to_buffer_of<ep_legendrule>(rule, &written) == 0) {
            LegendRule *again = nullptr;
            const int rc =
                kestrum::eg_from_buffer_of<eg_legendrule>(written ? written : "", &again);
            if (rc == 7)
                __builtin_trap();
            // Read and written once more, the rule gives the same text.
            if (rc == 0) {
                const std::string second = rewritten(again), third = rewritten(second);
                if (third != second)
                    __builtin_trap();
            }
            ef_legendrule(again);
        }
        safe_free(written);
        LegendRule *copy = nullptr;
        cp_legendrule(&copy, rule);
        ef_legendrule(copy);
    }
    ef_legendrule(rule);

    // The same bytes as an item's attribute text.
    const std::string item = text.c_str();
    KssPair *pairs = nullptr;
    if (kestrum::eg_from_buffer_of<eg_lr>(item.c_str(), &pairs) == 0) {
        char *written = nullptr;
        if (kestrum::ep_to_buffer_of<ep_lr>(pairs, &written) == 0) {
            KssPair *back = nullptr;
            if (kestrum::eg_from_buffer_of<eg_lr>(written ? written : "", &back) != 0)
                __builtin_trap();
            // Keys and values come back as they were.
            const KssPair *p = pairs, *q = back;
            for (; p != nullptr && q != nullptr; p = p->next, q = q->next)
                if (std::string(p->key) != q->key || std::string(p->value) != q->value)
                    __builtin_trap();
            if (p != nullptr || q != nullptr)
                __builtin_trap();
            ef_lr(back);
        }
        safe_free(written);
    }
    ef_lr(pairs);
    LegendRule *item_rule = nullptr, *loaded = nullptr;
    KSS_create_legend_item_w_orig(&item_rule, &loaded, item.c_str());
    char *attributes = nullptr;
    KSS_create_attributes_from_legend_item_w_orig(&attributes, item_rule, loaded);
    safe_free(attributes);
    ef_legendrule(item_rule);
    ef_legendrule(loaded);
    return 0;
}
