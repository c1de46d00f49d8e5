// The algorithm window's structure commands on arbitrary algorithms: the main program's shell
// starts offscreen with its algorithm window open, each input's algorithm text is opened into the
// image window, and the rest of the input chooses rows and runs the window's commands on them
// (add, delete, duplicate, move, drop, copy, paste, retype, add surfaces, turn on and off).
// After every command each surface still holds a layer; at the end the algorithm is written,
// read back and written again, and both texts are the same.
//
// Input: the first byte n counts the command bytes at the end of the input (two a command); the
// bytes between are the algorithm text. Layers lose their datasets before they are opened, and
// KSMBIN names an empty directory, so that no dataset is read and no program is started.
#include "alg_window.h"
#include "algtree.h"
#include "algtree_drag.h"
#include "algtree_interaction.h"
#include "current_window.h"
#include "loadalg.h"
#include "records.h"
#include "startup.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <sys/stat.h>

extern "C" int LLVMFuzzerRunDriver(int *argc, char ***argv,
                                   int (*callback)(const uint8_t *data, size_t size));
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int fuzz_argc = 0;
char **fuzz_argv = nullptr;
int drop_answer = 1;

const std::string &scratch() {
    return fuzz_files::scratch_directory("alg_structure_fuzz");
}

std::string read_file(const std::string &path) {
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    // Less the date and the name (an algorithm read takes its file's name).
    return std::regex_replace(text, std::regex("\n\t(LastUpdated|Name)\t+= [^\n]*"), "");
}

void write_file(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

Algorithm *algorithm() {
    return current_dest ? current_dest->algorithm : nullptr;
}

// Whether the algorithm has surfaces and each holds a layer.
bool every_surface_has_a_layer(const Algorithm *a) {
    if (!a || !a->surfaces)
        return false;
    for (const Surface *s = a->surfaces; s; s = s->next)
        if (!s->streams)
            return false;
    return true;
}

void answer(vwindow *, const char *, g_answer_func callback, void *data) {
    callback(drop_answer, data);
}

void run_command(const char *command) {
    if (vdialog *w = alg_window_dialog())
        vcommandIssueNamed(w, vnameInternGlobal(command));
    veventFlushProcessing();
}

const char *const kAddCommands[] = {
    "new_red",       "new_green",  "new_blue",   "new_hue",           "new_saturation",
    "new_intensity", "new_pseudo", "new_height", "new_class_display", "new_classification"};
const char *const kTypeCommands[] = {
    "algtree_psuedo",        "algtree_red",           "algtree_green",     "algtree_blue",
    "algtree_hue",           "algtree_saturation",    "algtree_intensity", "algtree_height",
    "algtree_class_display", "algtree_classification"};

void run(uint8_t kind, uint8_t arg) {
    vlistview *view = algtree_view();
    AlgTreeList *list = algtree_view_list(view);
    const int rows = list ? static_cast<int>(list->rows.size()) : 0;
    switch (kind % 15) {
    case 0: // a click on a row: current and alone selected
        if (rows) {
            vlistviewClearSelection(view);
            algtree_make_row_current(view, list->rows[arg % rows]);
            if (AlgTreeList *now = algtree_view_list(view);
                now && arg % rows < static_cast<int>(now->rows.size()))
                vlistviewSelectRow(view, arg % rows, 1);
            vdialogItemNotifyCode(view, nullptr, vnotifySELECT);
        }
        break;
    case 1: // a row joins the selection
        if (rows) {
            vlistviewSelectRow(view, arg % rows, 1);
            vdialogItemNotifyCode(view, nullptr, vnotifySELECT);
        }
        break;
    case 2:
        run_command(kAddCommands[arg % 10]);
        break;
    case 3:
        run_command("alg_toolbar_cut");
        break;
    case 4:
        run_command("alg_toolbar_duplicate");
        break;
    case 5:
        run_command("alg_toolbar_move_up");
        break;
    case 6:
        run_command("alg_toolbar_move_down");
        break;
    case 7: // a row dragged onto another, the question answered by the command byte
        if (rows) {
            drop_answer = (arg >> 7) & 1;
            algtree_drop_row(list->rows[(arg & 7) % rows], list->rows[((arg >> 3) & 7) % rows],
                             (arg >> 6) & 1);
            veventFlushProcessing();
        }
        break;
    case 8:
        run_command("alg_toolbar_copy");
        break;
    case 9:
        run_command("alg_toolbar_paste");
        break;
    case 10:
        run_command(kTypeCommands[arg % 10]);
        break;
    case 11:
        run_command("alg_toolbar_new_surface");
        break;
    case 12:
        run_command("alg_toolbar_on_off");
        break;
    case 13:
        if (rows)
            algtree_toggle_expanded(view, arg % rows);
        break;
    default:
        run_command("alg_toolbar_refresh");
        break;
    }
}

void start_fuzzing() {
    edit_alg_cb(nullptr);
    veventFlushProcessing();
    algtree_ask = &answer;
    exit(LLVMFuzzerRunDriver(&fuzz_argc, &fuzz_argv, &LLVMFuzzerTestOneInput));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || !current_dest)
        return 0;
    const size_t commands = std::min<size_t>(static_cast<size_t>(data[0]) * 2, size - 1);
    const size_t text = size - 1 - commands;
    const std::string input = scratch() + "/input.alg";
    write_file(input, data + 1, text);
    Algorithm *a = nullptr;
    const int read = eg_algorithm(&a, input.c_str());
    const bool usable = read == 0 && every_surface_has_a_layer(a);
    if (usable)
        for (Surface *s = a->surfaces; s; s = s->next)
            for (Stream *l = s->streams; l; l = l->next)
                safe_free(l->Dataset), l->Dataset = nullptr;
    const std::string opened = scratch() + "/opened.alg";
    const bool written = usable && ep_algorithm(a, opened.c_str()) == 0;
    ef_algorithm(a);
    if (!written)
        return 0;
    load_file_into_window(nullptr, opened.c_str(), 1, 0);
    veventFlushProcessing();
    if (!every_surface_has_a_layer(algorithm()))
        return 0; // the window kept its earlier algorithm
    for (size_t i = size - commands; i + 1 < size; i += 2) {
        run(data[i], data[i + 1]);
        if (!every_surface_has_a_layer(algorithm()))
            __builtin_trap();
    }
    const std::string written_path = scratch() + "/written.alg";
    if (ep_algorithm(algorithm(), written_path.c_str()) != 0)
        __builtin_trap();
    const std::string first = read_file(written_path);
    Algorithm *again = nullptr;
    if (eg_algorithm(&again, written_path.c_str()) != 0 || !again ||
        ep_algorithm(again, written_path.c_str()) != 0)
        __builtin_trap();
    ef_algorithm(again);
    if (read_file(written_path) != first) {
        FILE *f = std::fopen((written_path + ".first").c_str(), "wb");
        std::fwrite(first.data(), 1, first.size(), f);
        std::fclose(f);
        __builtin_trap();
    }
    return 0;
}

int main(int argc, char **argv) {
    fuzz_argc = argc;
    fuzz_argv = argv;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No program is started: KSMBIN names an empty directory.
    const std::string bin = scratch() + "/bin";
    if (mkdir(bin.c_str(), 0700) != 0)
        abort();
    setenv("KSMBIN", bin.c_str(), 1);
    ShellOptions options;
    options.probe = true;
    options.after_startup = &start_fuzzing;
    char *shell_argv[] = {argv[0], nullptr};
    return shell_main(1, shell_argv, options);
}
