// Pair lists of map-composition items: a reader over the block text lexer and a writer over the
// generic writer.

#include "kestrum/blocktext/pair_list.h"
#include "block_state.h"
#include "kestrum/blocktext/block_format.h"
#include "kestrum/blocktext/block_writer.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"

#include <cstring>
#include <string>

using kestrum::block::Tok;
using kestrum::records::HeaderLock;

namespace {

// Both strings are copied with strsave, so the node does not depend on the caller's strings; ef_lr
// frees the two copies and then the node.
KssPair *new_pair(const std::string &key, const std::string &value) {
    auto *p = static_cast<KssPair *>(malloc_or_die(sizeof(KssPair)));
    p->next = nullptr;
    p->key = strsave(key.c_str());
    p->value = strsave(value.c_str());
    return p;
}

// Reads pairs up to the end of the input; false after a parse error (reported).
bool read_pairs(KssPair **list) {
    // tail is the link to fill next, first *list itself, so pairs keep their input order without a
    // walk. After an error the pairs read so far stay in *list for the caller to free.
    KssPair **tail = list;
    for (;;) {
        Tok t = kestrum::block::next_token();
        if (t == Tok::EndOfInput)
            return true;
        // A line end is passed over but not required between pairs: a = "1" b = "2" on one line
        // gives two.
        if (t == Tok::LineEnd)
            continue;
        kestrum::block::ParseState *s = kestrum::block::current_parse();
        if (t == Tok::Word || t == Tok::String) {
            // The key is copied now because reading the value token overwrites the parse state's
            // text.
            std::string key = t == Tok::Word ? s->text : s->value;
            if (kestrum::block::next_token() == Tok::Equals &&
                kestrum::block::next_token() == Tok::String) {
                *tail = new_pair(key, s->value);
                tail = &(*tail)->next;
                continue;
            }
        }
        rf_report_error("parse error");
        return false;
    }
}

// The wrapper gives ep_general a record to point at even when the list head is null.
struct PairList {
    const KssPair *first; // null for an empty list, which writes nothing
};

void write_pairs(const void *record) {
    for (const KssPair *p = static_cast<const PairList *>(record)->first; p != nullptr; p = p->next)
        ep_lr_struct_element(p);
}

} // namespace

extern "C" {

void ef_lr(KssPair *list) {
    while (list != nullptr) {
        // The link is read before its node is freed.
        KssPair *next = list->next;
        safe_free(list->key);
        safe_free(list->value);
        safe_free(list);
        list = next;
    }
}

int eg_lr(KssPair **list, const char *path) {
    HeaderLock lock;
    *list = nullptr;
    int own_errors = 0;
    const bool from_file = path != nullptr;
    if (from_file) {
        if (*path == '\0')
            return kss_error::null_file_spec();
        if (!KSS_init_lexer(KSS_LEX_MAPPED, &own_errors, path, nullptr))
            return kss_error::cannot_open_file(path);
    } else {
        kestrum::block::ParseState *s = kestrum::block::current_parse();
        if (s == nullptr || !s->from_buffer_pending)
            return kss_error::null_file_spec();
        // Clearing the flag makes the buffered text good for one read; another call without new
        // text gets the error above.
        s->from_buffer_pending = false;
    }
    // Comparing counts also fails a read in which an error was reported but read_pairs still
    // reached the end.
    const int errors_before = kestrum::block::parse_error_count();
    bool ok = read_pairs(list) && kestrum::block::parse_error_count() == errors_before;
    int result = 0;
    if (!ok) {
        ef_lr(*list);
        *list = nullptr;
        result = kss_error::bad_file_format(from_file ? path : "");
        // The messages are added to the error recorded just above, so that call comes first.
        append_parser_error_to_KSS_error();
    }
    if (from_file)
        KSS_finalise_lexer();
    return result;
}

int ep_lr(KssPair *list, const char *path) {
    PairList pairs{list};
    return ep_general(&pairs, path, nullptr, write_pairs);
}

void ep_lr_struct_element(const KssPair *pair) {
    if (pair == nullptr)
        return;
    const char *key = pair->key ? pair->key : "";
    std::string line = "\"";
    kestrum::records::append_escaped(line, key);
    line += '"';
    // The alignment of a member line, counted on the key as written.
    const size_t length = std::strlen(key) + 2;
    // A two-letter key has length 4 with its quotes and gets (12 - 4 + 3) / 4 = 2 tabs; from
    // length 8 on it is one tab.
    line.append(length + 4 >= 12 ? 1 : (12 - length + 3) / 4, '\t');
    line += "= \"";
    kestrum::records::append_escaped(line, pair->value ? pair->value : "");
    line += '"';
    kestrum::block::write_element_line(line.c_str());
}

} // extern "C"
