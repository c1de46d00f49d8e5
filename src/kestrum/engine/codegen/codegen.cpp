// The template expander of generated code: a skeleton is copied to the open's source file with
// each tag "<name>" that the table knows replaced by its text or by what its writer prints.

#include "codegen.h"

#include "init_alg.h"
#include "pe_context.h"
#include "pe_state.h"

#include "kestrum/engine/funcnode.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"
#include "kestrum/platform/whole_file.h"
#include "kestrum/records/rasterinfo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <unistd.h>

extern ksm_mutex pe_mutex;

namespace {

// Guards the expansion: one source file is written at a time by this process.
std::mutex g_codegen_lock;

bool tag_char(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
           ch == '_';
}

const CgTag *find_tag(const CgTag *tags, int32_t count, const char *name, size_t length) {
    for (int32_t i = 0; i < count; ++i)
        if (tags[i].name != nullptr && std::strlen(tags[i].name) == length &&
            strncasecmp(tags[i].name, name, length) == 0)
            return &tags[i];
    return nullptr;
}

// Creates the file exclusively, readable by the user only.
FILE *create_private(const char *path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, "w");
    if (f == nullptr)
        close(fd);
    return f;
}

const char *c_type_of(int32_t cell_type) {
    switch (cell_type) {
    case CellType_Unsigned8BitInteger:
        return "unsigned char";
    case CellType_Unsigned16BitInteger:
        return "unsigned short";
    case CellType_Unsigned32BitInteger:
        return "unsigned int";
    case CellType_Signed8BitInteger:
        return "char";
    case CellType_Signed16BitInteger:
        return "short";
    case CellType_Signed32BitInteger:
        return "int";
    case CellType_IEEE4ByteReal:
        return "float";
    case CellType_IEEE8ByteReal:
        return "double";
    default:
        return nullptr;
    }
}

} // namespace

namespace kestrum::engine {

void expand_skeleton(const char *text, size_t length, const CgTag *tags, int32_t count, FILE *out) {
    size_t i = 0;
    while (i < length) {
        if (text[i] == '<') {
            size_t end = i + 1;
            while (end < length && tag_char(text[end]))
                ++end;
            if (end > i + 1 && end < length && text[end] == '>') {
                if (const CgTag *t = find_tag(tags, count, text + i + 1, end - i - 1)) {
                    if (t->kind == 1) {
                        if (t->writer != nullptr)
                            t->writer(out, t->user_data);
                    } else if (t->text != nullptr) {
                        std::fputs(t->text, out);
                    }
                    i = end + 1;
                    continue;
                }
            }
        }
        std::fputc(text[i], out);
        ++i;
    }
}

} // namespace kestrum::engine

extern "C" {

void PE_codegen_init(pe_context *c, int32_t *status) {
    c->cg_counter = 0;
    c->cg_file = nullptr;
    if (status != nullptr)
        *status = 0;
}

void PE_codegen_fini(pe_context *c) {
    if (c->cg_file != nullptr) {
        std::fclose(c->cg_file);
        c->cg_file = nullptr;
    }
}

char *gen_func_name(pe_context *c, const char *base) {
    const std::string name = std::string(base ? base : "") + "_" + std::to_string(c->cg_counter++);
    char *kept = pe_strsave(c, name.c_str());
    if (c->cg_first_name == nullptr)
        c->cg_first_name = kept;
    return kept;
}

bool codegen_names(pe_context *c) {
    if (c->cg_base != nullptr)
        return true;
    char *base = KSM_tempname(nullptr, "ksmpe");
    if (base == nullptr)
        return false;
    c->cg_base = pe_strsave(c, base);
    c->cg_source = pe_strsave(c, (std::string(base) + ".c").c_str());
    c->cg_object = pe_strsave(c, (std::string(base) + ".o").c_str());
    safe_free(base);
    return true;
}

int PE_generate_func(pe_context *c, const char *skeleton, const CgTag *tags, int32_t count,
                     char *error, int32_t length) {
    std::string path;
    ksm_mutex_begin(&pe_mutex);
    path = std::string(kestrum::engine::installation_dir()) + "/LIB/" + (skeleton ? skeleton : "");
    ksm_mutex_end(&pe_mutex);
    if (!codegen_names(c)) {
        alg_error_fatal(c, "KSS_tempnam() failed");
        return 1;
    }
    std::lock_guard<std::mutex> hold(g_codegen_lock);
    std::string text;
    if (!kestrum::read_whole_file(path.c_str(), text, 1 << 20)) {
        std::snprintf(error, static_cast<size_t>(length), "codegen: Cannot open %s", path.c_str());
        return 1;
    }
    if (c->cg_file == nullptr) {
        c->cg_file = create_private(c->cg_source);
        if (c->cg_file == nullptr) {
            std::snprintf(error, static_cast<size_t>(length), "codegen: Cannot open %s",
                          c->cg_source);
            return 1;
        }
    }
    kestrum::engine::expand_skeleton(text.data(), text.size(), tags, count, c->cg_file);
    return 0;
}

void setup_s_tag(pe_context *c, CgTag *tag, const char *name, const char *text) {
    *tag = CgTag{name, 0, pe_strsave(c, text ? text : ""), nullptr, nullptr};
}

void setup_a_tag(pe_context *c, CgTag *tag, const char *name, const void *address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    setup_s_tag(c, tag, name, text);
}

void setup_d_tag(pe_context *c, CgTag *tag, const char *name, double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17G", value);
    setup_s_tag(c, tag, name, text);
}

void setup_i_tag(pe_context *c, CgTag *tag, const char *name, int32_t value) {
    setup_s_tag(c, tag, name, std::to_string(value).c_str());
}

void setup_t_tag(pe_context *c, CgTag *tag, const char *name, int32_t cell_type) {
    const char *type = c_type_of(cell_type);
    if (type == nullptr) {
        alg_internal_error(c, "codegen", __LINE__, "Unknown cell type");
        type = "";
    }
    setup_s_tag(c, tag, name, type);
}

void setup_f_tag(pe_context *, CgTag *tag, const char *name, CgWriter writer, void *user_data) {
    *tag = CgTag{name, 1, nullptr, writer, user_data};
}

} // extern "C"
