// Table-driven writer of block text files. A top-level write replaces its target through the
// platform's file replacement, only when the whole write succeeded; any failure inside the
// record's callback unwinds to the top-level write, which abandons the replacement.

#include "kestrum/blocktext/block_writer.h"

#include "block_directory.h"
#include "kestrum/blocktext/record_support.h"

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/angles.h"
#include "kestrum/util/dates.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/strings.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using kestrum::records::append_escaped;
using kestrum::records::HeaderLock;
using kestrum::records::is_empty;

// Thrown by a failing write; caught only by the top-level ep_general.
struct WriteAbort {
    int code;
};

struct Output {
    bool active = false;
    FILE *file = nullptr; // the standard output
    kestrum::FileReplacement *replacement = nullptr;
    std::string name; // the file being saved, for messages
    std::string *memory = nullptr;
    int level = 0;
};

Output out; // the write under way
bool next_to_memory = false;
std::string memory_text;
bool memory_written = false;

// Restores the enclosing write's output when a top-level write ends, however it ends.
class OutputScope {
  public:
    explicit OutputScope(Output next) : saved_(out) { out = std::move(next); }
    ~OutputScope() { out = std::move(saved_); }
    OutputScope(const OutputScope &) = delete;
    OutputScope &operator=(const OutputScope &) = delete;

  private:
    Output saved_;
};

class ParentPathScope {
  public:
    explicit ParentPathScope(const std::string &dir) : dir_(dir) {
        KSS_push_parent_path(dir_.c_str());
    }
    ~ParentPathScope() { KSS_pop_parent_path(dir_.c_str()); }
    ParentPathScope(const ParentPathScope &) = delete;
    ParentPathScope &operator=(const ParentPathScope &) = delete;

  private:
    std::string dir_;
};

// A write that failed: the file's name, and the system's reason when there is one (a full
// disk's "No space left on device").
int cannot_write(const kestrum::FileReplacement &r, const char *path) {
    if (r.error() == 0)
        return kss_error::cannot_write_file(path);
    errno = r.error();
    return kss_syserror::cannot_write_file(path);
}

[[noreturn]] void fail(int code) {
    throw WriteAbort{code};
}

void emit(const std::string &line) {
    if (out.memory) {
        out.memory->append(line);
        return;
    }
    if (out.replacement) {
        if (!out.replacement->write(line)) {
            cannot_write(*out.replacement, out.name.c_str());
            fail(5);
        }
        return;
    }
    if (fwrite(line.data(), 1, line.size(), out.file) != line.size()) {
        kss_error::cannot_write_file("standard output");
        fail(5);
    }
}

std::string indentation() {
    return std::string(static_cast<size_t>(out.level), '\t');
}

const KssMember *row_for_code(const KssMember *table, int32_t code) {
    for (const KssMember *row = table; row && row->keyword; ++row)
        if (row->code == code)
            return row;
    kss_error::internal_error("Bad structure member code");
    fail(12);
}

// Keyword, then tabs so that "=" lines up at column 12 for keywords shorter than 8.
std::string member_start(const KssMember &row) {
    std::string line = indentation();
    line += row.keyword;
    size_t length = strlen(row.keyword);
    size_t tabs = length + 4 >= 12 ? 1 : (12 - length + 3) / 4;
    line.append(tabs, '\t');
    line += "= ";
    return line;
}

// The name relative to the directory being written unless absolute names are forced, with the
// stored-path separator, escaped as a string so that the line reads back. A name that holds a
// "$" is written as it stands: readers expand the variables of a relative name, so the name
// would come back changed.
void append_stored_file_name(std::string &line, const char *name) {
    char *relative = nullptr;
    if (!KSM_get_fspecs_abs() && std::strchr(name, '$') == nullptr &&
        KSM_build_rel_fspec(&relative, KSS_get_parent_path(), name) == 0 && relative) {
        KSM_convert_to_english_sep(relative);
    } else {
        safe_free(relative);
        relative = strsave(name);
    }
    append_escaped(line, relative);
    safe_free(relative);
}

bool write_inactive() {
    if (out.active)
        return false;
    kss_error::null_file_spec();
    return true;
}

void write_block(const void *record, const char *keyword, KSS_ep_callback callback) {
    if (keyword)
        emit(indentation() + keyword + " Begin\n");
    if (keyword)
        ++out.level;
    if (callback)
        callback(record);
    if (keyword) {
        --out.level;
        emit(indentation() + keyword + " End\n");
    }
}

int write_to_memory(const void *record, const char *keyword, KSS_ep_callback callback) {
    if (!record)
        return kss_error::internal_error("Null structure pointer");
    Output o;
    o.active = true;
    o.memory = &memory_text;
    OutputScope scope(std::move(o));
    memory_written = true;
    try {
        write_block(record, keyword, callback);
    } catch (const WriteAbort &a) {
        return a.code;
    }
    return 0;
}

// The error of a file replacement that failed, recorded for the target `path`: the temporary
// file is gone by then, and the user knows the file being saved.
int replacement_error(const kestrum::FileReplacement &r, const char *path) {
    using kestrum::ReplaceStep;
    switch (r.step()) {
    case ReplaceStep::directory:
        return kss_error::directory_not_writable(
            kestrum::block::absolute_directory_of(r.destination().c_str()).c_str());
    case ReplaceStep::create:
        return kss_error::cannot_open_file(path);
    case ReplaceStep::rename:
        KSS_error_vprintf("KSSLIB: %s\n", strerror(r.error()));
        return kss_error::cannot_rename_file(path);
    default: // a file that may not be written, a failed write or synchronisation
        return cannot_write(r, path);
    }
}

int write_to_file(const void *record, const char *path, const char *keyword,
                  KSS_ep_callback callback) {
    if (!*path)
        return kss_error::null_file_spec();
    const bool to_stdout = strcmp(path, "-") == 0;
    ParentPathScope parent(kestrum::block::absolute_directory_of(to_stdout ? "./-" : path));
    if (!record)
        return kss_error::internal_error("Null structure pointer");

    Output o;
    o.active = true;
    kestrum::FileReplacement replacement;
    if (to_stdout) {
        o.file = ksm_ReturnStdOut() ? ksm_ReturnStdOut() : stdout;
    } else {
        if (!replacement.begin(path))
            return replacement_error(replacement, path);
        o.replacement = &replacement;
        o.name = path;
    }

    int result = 0;
    {
        OutputScope scope(std::move(o));
        try {
            write_block(record, keyword, callback);
        } catch (const WriteAbort &a) {
            result = a.code;
        }
    }

    if (to_stdout) {
        FILE *file = ksm_ReturnStdOut() ? ksm_ReturnStdOut() : stdout;
        if (fflush(file) != 0 && result == 0)
            result = kss_error::cannot_write_file("standard output");
        return result;
    }
    if (result != 0)
        return result; // the replacement is abandoned: the target stays as it was
    if (!replacement.commit())
        return replacement_error(replacement, path);
    return 0;
}

void write_member_value(std::string &line, const KssMember &row, const void *value) {
    char buffer[KSM_FLOAT_TEXT_SIZE];
    switch (row.type) {
    case VTYPE_DATETIME:
        wdate(*static_cast<const int64_t *>(value), buffer);
        line += buffer;
        break;
    case VTYPE_YN:
        line += *static_cast<const uint8_t *>(value) ? "Yes" : "No";
        break;
    case VTYPE_STRING:
        line += '"';
        append_escaped(line, *static_cast<const char *const *>(value));
        line += '"';
        break;
    case VTYPE_INT:
        snprintf(buffer, sizeof buffer, "%" PRId32, *static_cast<const int32_t *>(value));
        line += buffer;
        break;
    case VTYPE_FLOAT:
        snprintf(buffer, sizeof buffer, "%.17G", *static_cast<const double *>(value));
        line += buffer;
        break;
    case VTYPE_ENUM: {
        int32_t v = *static_cast<const int32_t *>(value);
        const KssEnum *e = row.enumeration;
        while (e && e->name && e->value != v)
            ++e;
        if (!e || !e->name) {
            kss_error::internal_error("Bad structure member enum value");
            fail(12);
        }
        line += e->name;
        break;
    }
    case VTYPE_LIST:
        line += '{';
        break;
    case VTYPE_BANDID: {
        // Written bare: a control character (a line feed above all) would end the member and
        // start text of its own, so such an identifier is refused.
        const char *text = *static_cast<const char *const *>(value);
        for (const char *p = text; *p; ++p)
            if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) {
                kss_error::internal_error("Bad band identifier");
                fail(12);
            }
        line += text;
        break;
    }
    case VTYPE_DMS: {
        // An angle that is not a number or infinite has no degrees, minutes and seconds: it is
        // written as a real, which the reader takes back for an angle.
        const double angle = *static_cast<const double *>(value);
        if (std::isfinite(angle))
            d_to_dmsstr(buffer, sizeof buffer, angle);
        else
            snprintf(buffer, sizeof buffer, "%.17G", angle);
        line += buffer;
        break;
    }
    case VTYPE_C24: {
        const auto *rgb = static_cast<const uint8_t *>(value);
        snprintf(buffer, sizeof buffer, "%u,%u,%u", rgb[0], rgb[1], rgb[2]);
        line += buffer;
        break;
    }
    case VTYPE_FILENAME:
        line += '"';
        append_stored_file_name(line, *static_cast<const char *const *>(value));
        line += '"';
        break;
    default:
        break;
    }
}

void element_line(const std::string &text) {
    emit(indentation() + text + "\n");
}
void list_end() {
    emit(indentation() + "}\n");
}

// One element line per item, each formatted by `format` from the item's components.
template <typename T, int N> void write_items(const T *items, int count, const char *format) {
    HeaderLock lock;
    if (write_inactive())
        return;
    char buffer[128];
    for (int i = 0; items && i < count; ++i) {
        const T *c = items + static_cast<size_t>(i) * N;
        if constexpr (N == 1)
            snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(c[0]));
        else
            snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(c[0]),
                     static_cast<unsigned>(c[1]), static_cast<unsigned>(c[2]));
        element_line(buffer);
    }
    list_end();
}

} // namespace

namespace kestrum::block {
void write_element_line(const char *text) {
    if (!write_inactive())
        element_line(text ? text : "");
}
void write_list_end() {
    if (!write_inactive())
        list_end();
}
void abort_write(int code) {
    if (out.active)
        fail(code);
}
} // namespace kestrum::block

extern "C" {

int ep_general(const void *record, const char *path, const char *keyword,
               KSS_ep_callback callback) {
    HeaderLock lock;
    if (path)
        return write_to_file(record, path, keyword, callback);
    // A text requested by ep_to_buffer takes the next top-level write, even one started from
    // inside another write.
    if (next_to_memory) {
        next_to_memory = false;
        return write_to_memory(record, keyword, callback);
    }
    if (!out.active)
        return kss_error::null_file_spec();
    if (record)
        write_block(record, keyword, callback);
    return 0;
}

int ep_to_buffer(const void *record, KSS_ep_writer writer, char **text_out) {
    HeaderLock lock;
    if (text_out)
        *text_out = nullptr;
    if (!writer)
        return kss_error::null_file_spec();
    // A memory write started from inside another one keeps the outer text intact.
    std::string outer_text;
    outer_text.swap(memory_text);
    const bool outer_written = memory_written, outer_next = next_to_memory;
    next_to_memory = true;
    memory_written = false;
    int result = writer(record, nullptr);
    if (memory_written && text_out)
        *text_out = strsave(memory_text.c_str());
    memory_text.swap(outer_text);
    memory_written = outer_written;
    next_to_memory = outer_next;
    return result;
}

void ep_line(const void *value, int32_t code, const KssMember *table) {
    HeaderLock lock;
    if (write_inactive())
        return;
    const KssMember &row = *row_for_code(table, code);
    if (row.type == VTYPE_BLOCK || (!value && row.type != VTYPE_LIST))
        return;
    if ((row.type == VTYPE_STRING || row.type == VTYPE_FILENAME || row.type == VTYPE_BANDID) &&
        is_empty(*static_cast<const char *const *>(value)))
        return;
    std::string line = member_start(row);
    write_member_value(line, row, value);
    line += '\n';
    emit(line);
}

void ep_bandwidth(double value, int32_t code, const KssMember *table) {
    HeaderLock lock;
    if (write_inactive())
        return;
    const KssMember &row = *row_for_code(table, code);
    char buffer[KSM_FLOAT_TEXT_SIZE];
    format_float2(buffer, value, 4);
    emit(member_start(row) + buffer + "\n");
}

void ep_array(const double *values, int rows, int columns) {
    HeaderLock lock;
    if (write_inactive())
        return;
    char buffer[64];
    for (int r = 0; values && r < rows; ++r) {
        std::string text;
        for (int c = 0; c < columns; ++c) {
            snprintf(buffer, sizeof buffer, "\t%.13G",
                     values[static_cast<size_t>(r) * static_cast<size_t>(columns) + c]);
            text += buffer;
        }
        element_line(text);
    }
    list_end();
}

void ep_text_array(char *const *strings) {
    HeaderLock lock;
    if (write_inactive())
        return;
    for (char *const *p = strings; p && *p; ++p) {
        std::string text = "\t\"";
        append_escaped(text, *p);
        text += '"';
        element_line(text);
    }
    list_end();
}

void ep_rgb_colours(const uint16_t *rgb, int count) {
    write_items<uint16_t, 3>(rgb, count, "\t%5u %5u %5u");
}
void ep_c24_colours(const uint8_t *rgb, int count) {
    write_items<uint8_t, 3>(rgb, count, "\t%3u %3u %3u");
}
void ep_c8_colours(const uint8_t *colours, int count) {
    write_items<uint8_t, 1>(colours, count, "\t%3u");
}
void ep_rescol_entries(const uint8_t *colours, int count) {
    write_items<uint8_t, 1>(colours, count, "\t%u");
}
void ep_rescol24_entries(const uint8_t *rgb, int count) {
    write_items<uint8_t, 3>(rgb, count, "\t%u %u %u");
}

void ep_trxyval_entries(const double *xy, int count) {
    HeaderLock lock;
    if (write_inactive())
        return;
    char buffer[2 * KSM_FLOAT_TEXT_SIZE];
    for (int i = 0; xy && i < count; ++i) {
        snprintf(buffer, sizeof buffer, "\t%f\t%f\t", xy[2 * i], xy[2 * i + 1]);
        element_line(buffer);
    }
    list_end();
}

void ep_hist_entries(const int32_t *counts, int count) {
    HeaderLock lock;
    if (write_inactive())
        return;
    char buffer[16];
    std::string text = "\t";
    for (int i = 0; counts && i < count; ++i) {
        snprintf(buffer, sizeof buffer, "%" PRId32 "\t", counts[i]);
        text += buffer;
        if ((i + 1) % 10 == 0) {
            element_line(text);
            text.assign(1, '\t');
        }
    }
    element_line(text);
    list_end();
}

} // extern "C"
