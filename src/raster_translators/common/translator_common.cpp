// Entry-point guards, band selection, the raw span of a plug-in over band-interleaved data, the
// seek refusal, output sizes, notices and the test for quiet runs, shared by the raster
// translator plug-ins.

#include "raster_translators/translator_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>
#include <unistd.h>

namespace raster_translators {

namespace {

// The base name of the running program, or false when it cannot be read.
bool program_file_name(std::string *name) {
    char path[4096];
    // readlink writes no terminator, so one byte is held back for the '\0' stored at path[n].
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    const char *slash = std::strrchr(path, '/');
    *name = slash ? slash + 1 : path;
    return true;
}

// The command line, its words joined by blanks.
std::string command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // The kernel ends each argument with a zero byte, so the blanks put in below also leave one
    // after the last word.
    std::string words((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char &c : words)
        if (c == '\0')
            c = ' ';
    return words;
}

void report_failure(const char *failure) {
    if (failure == nullptr)
        return;
    // A null stream from the console layer falls back to the process's own stderr.
    FILE *err = ksm_ReturnStdErr();
    std::fputs(failure, err ? err : stderr);
    std::fflush(err ? err : stderr);
}

} // namespace

int guarded_failure(const char *entry, bool out_of_memory) {
    // Returns before any string is built, so reporting exhausted memory allocates nothing here.
    if (out_of_memory)
        return kss_error::cannot_allocate(0);
    return kss_error::internal_error((std::string("unexpected failure in ") + entry).c_str());
}

// The old text is freed before the new one is copied, so value must not point into the field being
// replaced.
void set_text(char **field, const char *value) {
    safe_free(*field);
    *field = value ? strsave(value) : nullptr;
}

void set_text(char **field, const std::string &value) {
    set_text(field, value.c_str());
}

void describe(RasterTranslator *record, const char *description, const char *extensions,
              const char *version, int32_t mode) {
    set_text(&record->description, description);
    set_text(&record->extensions, extensions);
    set_text(&record->version, version);
    record->mode = mode;
}

// Rotation and unit factor go back to 0 and 1, so a caller that needs other values must set them
// after this call.
void set_space(CoordSpace *space, const char *datum, const char *projection, const char *units,
               int32_t coordinate_type) {
    set_text(&space->datum, datum);
    set_text(&space->projection, projection);
    set_text(&space->units, units);
    space->coordinate_type = coordinate_type;
    space->rotation = 0;
    space->unit_factor = 1;
}

void start_translated_header(DatasetHeader *h, const char *file) {
    set_text(&h->SourceDataset, file);
    set_text(&h->DataFile, file);
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_Translated;
    // The algorithm record is freed and its pointer cleared, so the header does not keep a
    // dangling one.
    ef_algorithm(h->algorithm);
    h->algorithm = nullptr;
}

int file_attrs(DatasetHeader *header, const char *file,
               int (*build)(DatasetHeader *, const char *)) {
    DatasetHeader *scratch = nullptr;
    ea_dshdr(&scratch);
    // The file is tested by building a throwaway header; whatever code build fails with, the
    // caller gets the unknown file type error and its own header stays untouched.
    const int rc = build(scratch, file);
    ef_dshdr(scratch);
    if (rc != 0)
        return kss_error::raster_filetype_unknown();
    TranslatorSetCaps(header, 0);
    return 0;
}

int selected_band(const RasterHandle *h, int32_t k) {
    // Mode 1 looks each band up in the list; otherwise the bands run on from the first, so
    // band_index[0] = 2 and k = 1 give band 3.
    return h->band_mode == 1 ? h->band_index[k] : h->band_index[0] + k;
}

int refuse_seek(const RasterHandle *handle, const char *description) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "%s: Raster Translator (%s) does not support seek function for this format.\n",
                  handle && handle->file_name ? handle->file_name : "",
                  description ? description : "");
    return kss_error::cannot_seek_file(text);
}

// Holds the header's DataSetType at the raw storage type for the object's lifetime; the destructor
// puts the old value back on every way out of the scope.
RawSpan::RawSpan(DatasetHeader *header) : header_(header), type_(header ? header->DataSetType : 0) {
    if (header_)
        header_->DataSetType = DataSetType_KSStorage;
}

RawSpan::~RawSpan() {
    if (header_)
        header_->DataSetType = type_;
}

int write_raw_lines(RasterHandle *handle, void **buffers, int32_t count) {
    RawSpan raw(handle->dshdr);
    return ep_raster(handle, buffers, count);
}

int close_data_file(RasterHandle *handle) {
    if (handle->fd < 0)
        return 0;
    const int rc = close(handle->fd);
    // Cleared before the result is looked at, so a second call returns 0 instead of closing the
    // descriptor again, even after a failure.
    handle->fd = -1;
    return rc == 0 ? 0 : kss_error::cannot_close_file(handle->file_name ? handle->file_name : "");
}

int file_size(int32_t cells, int32_t lines, int32_t bytes_per_cell, int32_t bands, int64_t *size) {
    // Zero or negative counts become 0, which makes the whole size 0; widening comes before the
    // multiplication.
    auto factor = [](int32_t v) { return v > 0 ? static_cast<int64_t>(v) : int64_t{0}; };
    if (size != nullptr)
        *size = factor(cells) * factor(lines) * factor(bytes_per_cell) * factor(bands);
    return 0;
}

bool called_by_module(const char *module, const char *failure) {
    std::string name;
    if (!program_file_name(&name)) {
        report_failure(failure);
        return false;
    }
    if (module == nullptr)
        return false;
    if (strcasecmp(name.c_str(), module) == 0)
        return true;
    // Either side may carry the suffix: "viewer" matches "viewer.exe" and the other way round.
    return strcasecmp((name + ".exe").c_str(), module) == 0 ||
           strcasecmp(name.c_str(), (std::string(module) + ".exe").c_str()) == 0;
}

bool quiet_run(const char *failure) {
    // When the program name cannot be read, failure is reported and the command line still
    // decides.
    return called_by_module("exp_translator", failure) ||
           command_line().find("-quiet") != std::string::npos;
}

void notify(const std::string &text, const char *failure) {
    // Empty text is tested first, so it neither opens a box nor reports a failure.
    if (!text.empty() && !quiet_run(failure))
        ksm_message_box(text.c_str(), "Kestrum", KSM_MB_OK);
}

} // namespace raster_translators
