// Two modes, chosen by the input's first byte.
// Text (any first byte but 0x01): reads the input as a block text file against a member table
// with every value type and nestable blocks, through a memory text and through a stream. What
// reads must write, read back and write again to the same text.
// Generated records (first byte 0x01): the rest of the input chooses a record, with reals of any
// bit pattern (not-a-number, infinities, huge and tiny values), texts of any bytes but NUL (UTF-8,
// other high bytes, control bytes), dates up to the year 9999 and nested blocks. It is written,
// must read back equal, and must write again to the same text.

#include "block_first_word.h"
#include "kestrum/blocktext/block_format.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/dates.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const KssEnum kinds[] = {{0, "None"}, {1, "RAW"}, {2, "EN"}, {2, "UTM"}, {3, "LL"}, {0, nullptr}};

const KssMember table[] = {
    {1, "Version", VTYPE_STRING, nullptr},    {2, "DataFile", VTYPE_FILENAME, nullptr},
    {3, "Created", VTYPE_DATETIME, nullptr},  {4, "Enabled", VTYPE_YN, nullptr},
    {5, "Count", VTYPE_INT, nullptr},         {6, "Scale", VTYPE_FLOAT, nullptr},
    {7, "CoordinateType", VTYPE_ENUM, kinds}, {7, "CoordinateSystem", VTYPE_ENUM, kinds},
    {8, "Values", VTYPE_LIST, nullptr},       {9, "Bands", VTYPE_BANDID, nullptr},
    {10, "Rotation", VTYPE_DMS, nullptr},     {11, "Colour", VTYPE_C24, nullptr},
    {12, "Limit", VTYPE_FLOAT, nullptr},      {13, "Label", VTYPE_STRING, nullptr},
    {14, "Weight", VTYPE_FLOAT, nullptr},     {15, "Depth", VTYPE_INT, nullptr},
    {16, "Numbers", VTYPE_LIST, nullptr},     {20, "Inner", VTYPE_BLOCK, nullptr},
    {21, "Level", VTYPE_BLOCK, nullptr},      {22, "Sample", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr}};

// Written with the numeric list writer, so that its items are number tokens.
constexpr int32_t numbers_code = 16;

struct Record;

struct Entry {
    int32_t code = 0;
    int32_t type = 0;
    int32_t i = 0;
    int64_t t = 0;
    uint8_t flag = 0;
    double d = 0;
    char *s = nullptr;
    uint8_t rgb[3] = {0, 0, 0};
    std::vector<char *> items;
    Record *block = nullptr;
};

struct Record {
    std::vector<Entry> entries;
    bool has_file_name = false;
    ~Record();
};

Record::~Record() {
    for (Entry &e : entries) {
        safe_free(e.s);
        for (char *item : e.items)
            safe_free(item);
        delete e.block;
    }
}

const char *keyword_of(int32_t code) {
    for (const KssMember *row = table; row->keyword; ++row)
        if (row->code == code)
            return row->keyword;
    return "?";
}

void read_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<Record *>(record);
    r->entries.emplace_back();
    Entry &e = r->entries.back();
    e.code = v->code;
    e.type = v->type;
    switch (v->type) {
    case VTYPE_STRING:
    case VTYPE_BANDID:
        e.s = v->v.s;
        break;
    case VTYPE_FILENAME:
        e.s = v->v.s;
        r->has_file_name = true;
        break;
    case VTYPE_LIST:
        for (KssTextNode *n = v->v.list; n; n = n->next)
            e.items.push_back(strsave(n->text));
        KSS_free_textnodes(v->v.list);
        break;
    case VTYPE_FLOAT:
    case VTYPE_DMS:
        e.d = v->v.d;
        break;
    case VTYPE_C24:
        memcpy(e.rgb, v->v.rgb, 3);
        break;
    case VTYPE_YN:
        e.flag = static_cast<uint8_t>(v->v.i);
        break;
    case VTYPE_BLOCK:
        e.block = new Record;
        eg_general(e.block, nullptr, keyword_of(e.code), table, read_member);
        r->has_file_name |= e.block->has_file_name;
        break;
    case VTYPE_DATETIME:
        e.t = v->v.t;
        break;
    default:
        e.i = v->v.i;
        break;
    }
}

void write_member(const void *record) {
    const auto *r = static_cast<const Record *>(record);
    for (const Entry &e : r->entries) {
        switch (e.type) {
        case VTYPE_STRING:
        case VTYPE_BANDID:
        case VTYPE_FILENAME:
            ep_line(&e.s, e.code, table);
            break;
        case VTYPE_LIST: {
            ep_line(nullptr, e.code, table);
            if (e.code == numbers_code) {
                std::vector<double> values;
                for (const char *item : e.items)
                    values.push_back(strtod(item, nullptr));
                ep_array(values.data(), values.empty() ? 0 : 1, static_cast<int>(values.size()));
                break;
            }
            std::vector<char *> items = e.items;
            items.push_back(nullptr);
            ep_text_array(items.data());
            break;
        }
        case VTYPE_FLOAT:
        case VTYPE_DMS:
            ep_line(&e.d, e.code, table);
            break;
        case VTYPE_C24:
            ep_line(e.rgb, e.code, table);
            break;
        case VTYPE_YN:
            ep_line(&e.flag, e.code, table);
            break;
        case VTYPE_BLOCK:
            ep_general(e.block, nullptr, keyword_of(e.code), write_member);
            break;
        case VTYPE_DATETIME:
            ep_line(&e.t, e.code, table);
            break;
        default:
            ep_line(&e.i, e.code, table);
            break;
        }
    }
}

std::string top_keyword; // the block the input is expected to open

int eg_any(void *record, const char *path) {
    return eg_general(record, path, top_keyword.c_str(), table, read_member);
}
int ep_any(const void *record, const char *path) {
    return ep_general(record, path, top_keyword.c_str(), write_member);
}

void read_as_stream(const uint8_t *data, size_t size) {
    // A name of our own in the user's private temporary directory, made once and reused.
    static const std::string path = [] {
        char *name = KSM_tempname(nullptr, "block_reader_fuzz");
        std::string made = name ? name : "";
        safe_free(name);
        return made;
    }();
    if (path.empty())
        return;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fwrite(data, 1, size, f);
    fclose(f);
    kss_mutex_on();
    int errors = 0;
    int opened = KSS_init_lexer(KSS_LEX_STREAM, &errors, path.c_str(), nullptr);
    unlink(path.c_str()); // the open stream stays readable
    if (opened) {
        rf_init_parser(top_keyword.c_str());
        // One loop reads the nested blocks too; every call but those at the end of the input
        // consumes a character, which bounds the loop.
        KssMemberValue v;
        for (size_t i = 0; i <= size + 1; ++i) {
            if (rf_get_stmeminfo(&v, table))
                kestrum::records::free_member_value(&v);
        }
        rf_finalise_parser(errors);
        KSS_finalise_lexer();
    }
    kss_mutex_off();
}

// ---- Generated records ----

double any_double(FuzzedDataProvider &in) {
    const uint64_t bits = in.ConsumeIntegral<uint64_t>();
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

// Any bytes but NUL, which ends a C string; never empty, as an empty text is not written.
char *any_text(FuzzedDataProvider &in) {
    std::string text = in.ConsumeRandomLengthString(48);
    std::string kept;
    for (char c : text)
        if (c != '\0')
            kept.push_back(c);
    if (kept.empty())
        kept = "-";
    return strsave(kept.c_str());
}

void generate(FuzzedDataProvider &in, Record &r, int depth) {
    static const int32_t codes[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20};
    const int count = in.ConsumeIntegralInRange(0, 12);
    for (int n = 0; n < count && in.remaining_bytes() > 0; ++n) {
        const int32_t code = in.PickValueInArray(codes);
        if (code == 20 && depth >= 3)
            continue;
        r.entries.emplace_back();
        Entry &e = r.entries.back();
        e.code = code;
        for (const KssMember *row = table; row->keyword; ++row)
            if (row->code == code) {
                e.type = row->type;
                break;
            }
        switch (e.type) {
        case VTYPE_STRING:
            e.s = any_text(in);
            break;
        case VTYPE_DATETIME:
            e.t = in.ConsumeIntegralInRange<int64_t>(0, KSM_LAST_HEADER_TIME);
            break;
        case VTYPE_YN:
            e.flag = in.ConsumeBool() ? 1 : 0;
            break;
        case VTYPE_INT:
            e.i = in.ConsumeIntegral<int32_t>();
            break;
        case VTYPE_FLOAT:
        case VTYPE_DMS:
            e.d = any_double(in);
            break;
        case VTYPE_ENUM:
            e.i = in.ConsumeIntegralInRange(0, 3);
            break;
        case VTYPE_LIST: {
            const int items = in.ConsumeIntegralInRange(1, 6);
            for (int i = 0; i < items; ++i) {
                if (code == numbers_code) {
                    char text[40];
                    snprintf(text, sizeof text, "%.17G", any_double(in));
                    e.items.push_back(strsave(text));
                } else {
                    e.items.push_back(any_text(in));
                }
            }
            break;
        }
        case VTYPE_BANDID: {
            const std::string bands = std::to_string(in.ConsumeIntegralInRange(1, 999)) + ":" +
                                      std::to_string(in.ConsumeIntegralInRange(1, 999));
            e.s = strsave(bands.c_str());
            break;
        }
        case VTYPE_C24:
            for (uint8_t &c : e.rgb)
                c = in.ConsumeIntegral<uint8_t>();
            break;
        case VTYPE_BLOCK:
            e.block = new Record;
            generate(in, *e.block, depth + 1);
            break;
        default:
            break;
        }
    }
}

bool same_special(double a, double b) {
    return std::isnan(a) ? std::isnan(b) && std::signbit(a) == std::signbit(b) : a == b;
}

// Equal as written and read: exact for reals, texts and dates; angles and the numeric list's
// items to the precision of their text forms (9 decimals of a second, 13 digits).
bool same_record(const Record &a, const Record &b) {
    if (a.entries.size() != b.entries.size())
        return false;
    for (size_t n = 0; n < a.entries.size(); ++n) {
        const Entry &x = a.entries[n];
        const Entry &y = b.entries[n];
        if (x.code != y.code)
            return false;
        bool same = true;
        switch (x.type) {
        case VTYPE_STRING:
        case VTYPE_BANDID:
            same = strcmp(x.s, y.s) == 0;
            break;
        case VTYPE_DATETIME:
            same = x.t == y.t;
            break;
        case VTYPE_YN:
            same = (x.flag != 0) == (y.flag != 0);
            break;
        case VTYPE_FLOAT:
            same = same_special(x.d, y.d) && (x.d != 0 || std::signbit(x.d) == std::signbit(y.d));
            break;
        case VTYPE_DMS:
            same = std::isfinite(x.d) ? std::fabs(x.d - y.d) <= 1e-9 * std::fmax(1, std::fabs(x.d))
                                      : same_special(x.d, y.d);
            break;
        case VTYPE_LIST:
            same = x.items.size() == y.items.size();
            for (size_t i = 0; same && i < x.items.size(); ++i) {
                if (x.code != numbers_code) {
                    same = strcmp(x.items[i], y.items[i]) == 0;
                    continue;
                }
                const double u = strtod(x.items[i], nullptr), v = strtod(y.items[i], nullptr);
                same = std::isfinite(u) ? std::fabs(u - v) <= 1e-12 * std::fabs(u)
                                        : same_special(u, v);
            }
            break;
        case VTYPE_C24:
            same = memcmp(x.rgb, y.rgb, 3) == 0;
            break;
        case VTYPE_BLOCK:
            same = same_record(*x.block, *y.block);
            break;
        default:
            same = x.i == y.i;
            break;
        }
        if (!same)
            return false;
    }
    return true;
}

// A finite angle reads back only to the precision of its text, which may then print one digit
// differently: such a record is not compared with its second writing.
bool has_finite_angle(const Record &r) {
    for (const Entry &e : r.entries)
        if ((e.type == VTYPE_DMS && std::isfinite(e.d)) || (e.block && has_finite_angle(*e.block)))
            return true;
    return false;
}

void generated_mode(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    top_keyword = "Sample";
    Record record;
    generate(in, record, 0);
    char *written = nullptr;
    if (ep_to_buffer(&record, ep_any, &written) != 0)
        abort();
    Record back;
    if (eg_from_buffer(written, eg_any, &back) != 0 || !same_record(record, back))
        abort();
    char *again = nullptr;
    if (ep_to_buffer(&back, ep_any, &again) != 0 ||
        (!has_finite_angle(record) && strcmp(written, again) != 0))
        abort();
    safe_free(again);
    safe_free(written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16)
        return 0;
    if (size > 0 && data[0] == 0x01) {
        generated_mode(data + 1, size - 1);
        return 0;
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    // Any top block name can be tried; a text that opens none tries the sample block.
    top_keyword = block_first_word(text).substr(0, 40);
    if (top_keyword.empty())
        top_keyword = "Sample";

    read_as_stream(data, size);

    Record first;
    if (eg_from_buffer(text.c_str(), eg_any, &first) != 0)
        return 0;
    char *written = nullptr;
    if (ep_to_buffer(&first, ep_any, &written) != 0)
        abort();
    // Every value the reader delivers has a written form that reads back.
    Record second;
    if (eg_from_buffer(written, eg_any, &second) != 0)
        abort();
    char *again = nullptr;
    if (ep_to_buffer(&second, ep_any, &again) != 0)
        abort();
    // File names depend on which files exist; everything else must be stable.
    if (!first.has_file_name && strcmp(written, again) != 0)
        abort();
    safe_free(again);
    safe_free(written);
    return 0;
}
