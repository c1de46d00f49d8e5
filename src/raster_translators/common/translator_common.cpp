// Entry-point guards, the seek refusal, output sizes, the save-as dialog's block, the options
// dialogs' set-up and modal run, notices and the test for quiet runs, shared by the raster
// translator plug-ins.

#include "raster_translators/translator_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/icons.h"
#include "ksmguig/resources.h"
#include "ksmguig/saveas.h"
#include "rovuzu/rovuzu.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <strings.h>
#include <unistd.h>

namespace raster_translators {

namespace {

// The base name of the running program, or false when it cannot be read.
bool program_file_name(std::string *name) {
    char path[4096];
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
    std::string words((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char &c : words)
        if (c == '\0')
            c = ' ';
    return words;
}

void report_failure(const char *failure) {
    if (failure == nullptr)
        return;
    FILE *err = ksm_ReturnStdErr();
    std::fputs(failure, err ? err : stderr);
    std::fflush(err ? err : stderr);
}

} // namespace

int guarded_failure(const char *entry, bool out_of_memory) {
    if (out_of_memory)
        return kss_error::cannot_allocate(0);
    return kss_error::internal_error((std::string("unexpected failure in ") + entry).c_str());
}

void set_text(char **field, const char *value) {
    safe_free(*field);
    *field = value ? strsave(value) : nullptr;
}

void start_translated_header(DatasetHeader *h, const char *file) {
    set_text(&h->SourceDataset, file);
    set_text(&h->DataFile, file);
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_Translated;
    ef_algorithm(h->algorithm);
    h->algorithm = nullptr;
}

int file_attrs(DatasetHeader *header, const char *file,
               int (*build)(DatasetHeader *, const char *)) {
    DatasetHeader *scratch = nullptr;
    ea_dshdr(&scratch);
    const int rc = build(scratch, file);
    ef_dshdr(scratch);
    if (rc != 0)
        return kss_error::raster_filetype_unknown();
    TranslatorSetCaps(header, 0);
    return 0;
}

int refuse_seek(const RasterHandle *handle, const char *description) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "%s: Raster Translator (%s) does not support seek function for this format.\n",
                  handle && handle->file_name ? handle->file_name : "",
                  description ? description : "");
    return kss_error::cannot_seek_file(text);
}

int file_size(int32_t cells, int32_t lines, int32_t bytes_per_cell, int32_t bands, int64_t *size) {
    auto factor = [](int32_t v) { return v > 0 ? static_cast<int64_t>(v) : int64_t{0}; };
    if (size != nullptr)
        *size = factor(cells) * factor(lines) * factor(bytes_per_cell) * factor(bands);
    return 0;
}

int open_saveas(const g_saveas_mode *modes, int32_t cell_types) {
    g_saveas_state state{255, modes, cell_types, 0.0f, 10000, 10000, 96, 96};
    g_saveas_gui_open(&state);
    return 0;
}

bool register_dialogs(const char *bundle, int (*intern)()) {
    static std::map<std::string, bool> done; // GUI thread only
    auto it = done.find(bundle);
    if (it == done.end()) {
        g_ksmguig_init();
        intern();
        const bool ok = g_register_vr_resource(bundle, vresourceGetCompiledIn(bundle)) == 0;
        it = done.emplace(bundle, ok).first;
    }
    return it->second;
}

namespace {
bool closed(void *dialog) {
    return !vwindowIsOpen(static_cast<vdialog *>(dialog));
}
} // namespace

void run_modal(vdialog *dialog) {
    vwindowSetModal(dialog, 1);
    if (vwindow *focus = vwindowGetFocusWindow()) {
        vwindowSetLeader(dialog, focus);
        vwindowPlace(dialog, focus, vrectPLACE_CENTER, vrectPLACE_CENTER);
    }
    vdialogOpen(dialog);
    g_set_title_icon(dialog);
    while (vwindowIsOpen(dialog))
        veventProcessFor(1000, closed, dialog);
    vdialogSetData(dialog, nullptr);
    vdialogDestroy(dialog);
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
    return strcasecmp((name + ".exe").c_str(), module) == 0 ||
           strcasecmp(name.c_str(), (std::string(module) + ".exe").c_str()) == 0;
}

bool quiet_run(const char *failure) {
    return called_by_module("exp_translator", failure) ||
           command_line().find("-quiet") != std::string::npos;
}

void notify(const std::string &text, const char *failure) {
    if (!text.empty() && !quiet_run(failure))
        ksm_message_box(text.c_str(), "Kestrum", KSM_MB_OK);
}

} // namespace raster_translators
