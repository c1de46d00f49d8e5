#pragma once
// C source written from a skeleton file with tags: all generated functions of one open go into
// one source file in the private temporary directory, which the build of generated code turns
// into one shared library.

#include <cstdint>
#include <cstdio>

struct pe_context;

extern "C" {

// One entry of the tag table: kind 0 replaces the tag with `text`, kind 1 calls `writer`.
typedef void (*CgWriter)(FILE *out, void *user_data);
struct CgTag {
    const char *name; // matched without regard to case
    int32_t kind;
    const char *text;
    CgWriter writer;
    void *user_data;
};

void PE_codegen_init(pe_context *context, int32_t *status);
// Closes the open source file, when there is one.
void PE_codegen_fini(pe_context *context);
// "<base>_<n>" with the open's counter, which then advances; the first name made is kept.
char *gen_func_name(pe_context *context, const char *base);
// Copies the skeleton `LIB/<skeleton>` of the installation to the open's source file, replacing
// the tags of the table. 0, or 1 with the message in `error`.
int PE_generate_func(pe_context *context, const char *skeleton, const CgTag *tags, int32_t count,
                     char *error, int32_t length);
// Makes the open's temporary base name and the source and object names when it has none yet;
// false when no temporary name could be had.
bool codegen_names(pe_context *context);

// Tag makers: the replacement lives on the context's pool.
void setup_s_tag(pe_context *context, CgTag *tag, const char *name, const char *text);
void setup_a_tag(pe_context *context, CgTag *tag, const char *name, const void *address);
void setup_d_tag(pe_context *context, CgTag *tag, const char *name, double value);
void setup_i_tag(pe_context *context, CgTag *tag, const char *name, int32_t value);
// The C type of a cell type; an unknown one is the internal error "Unknown cell type".
void setup_t_tag(pe_context *context, CgTag *tag, const char *name, int32_t cell_type);
void setup_f_tag(pe_context *context, CgTag *tag, const char *name, CgWriter writer,
                 void *user_data);

} // extern "C"

namespace kestrum::engine {

// The expansion of a skeleton text (no files): used by PE_generate_func and by its tests.
void expand_skeleton(const char *skeleton, size_t length, const CgTag *tags, int32_t count,
                     FILE *out);

} // namespace kestrum::engine
