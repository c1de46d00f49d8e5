// Batch script text through the lexer, the parser and the statements, with no display: the
// environment is a map of the target's own, DELETE removes nothing, SYSTEM starts nothing, INCLUDE
// reads only the target's batch directory, LISTDIR lists a fixed small tree, SAVE AS DATASET
// checks and writes nothing, and every run has a budget of line ends and jumps, so that endless
// loops end.
#include "batch.h"
#include "be_exec.h"
#include "be_host_entries.h"
#include "be_lexer.h"
#include "be_save_as_dataset.h"
#include "be_system_command.h"
#include "scratch_directory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::map<std::string, std::string> environment;
long steps;

const char *fake_getenv(const char *name) {
    const auto it = environment.find(name ? name : "");
    return it == environment.end() ? nullptr : it->second.c_str();
}

int fake_setenv(const char *name, const char *value) {
    environment[name ? name : ""] = value ? value : "";
    return 0;
}

std::string fake_remove(const char *) {
    return "Could not remove file";
}

// SYSTEM starts nothing: its words are split as the statement splits them, and the results are
// those of a program that could not be started.
void fake_system(const char *command) {
    std::string copy = command ? command : "";
    char *words[BE_SYSTEM_MAX_WORDS + 1];
    if (be_system_words(copy.data(), words) < 0)
        be_yyerror("Command argument does not have a matching quote");
    be_var_set_string("$SYS_STDOUT", "");
    be_var_set_string("$SYS_STDERR", "not started");
    be_var_set_number("$SYS_RCODE", 1);
}

// Every directory holds "a.kss" and "sub"; the walk ends at its fourth level.
std::vector<std::string> fake_list(const char *directory, const char *, bool directories_only) {
    int depth = 0;
    for (const char *c = directory ? directory : ""; *c; c++)
        depth += *c == '/';
    if (directories_only)
        return depth < 4 ? std::vector<std::string>{"sub"} : std::vector<std::string>{};
    return {"a.kss"};
}

// The output checks of a save, and no file.
int fake_write(BeSaveInfo *info) {
    return be_save_check_output_file(info->file, info->algorithm) ||
           be_save_check_null(info->null_value, info->cell_type);
}

void budget() {
    if (++steps > 2000)
        be_yyerror("fuzz budget spent");
}

void quiet(const char *) {}

std::string directory() {
    static std::string dir = [] {
        const std::string d = fuzz_files::scratch_directory("batch_script_fuzz.");
        // Two scripts to include; one includes the other.
        FILE *f = fopen((d + "/inc.ksb").c_str(), "w");
        if (f) {
            fputs("$from_include = 1\nback:\nINCLUDE \"leaf\"\n", f);
            fclose(f);
        }
        f = fopen((d + "/leaf.ksb").c_str(), "w");
        if (f) {
            fputs("$leaf = \"x\" + 1 / 3\n", f);
            fclose(f);
        }
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string dir = directory();
    be_system_entries().getenv = &fake_getenv;
    be_system_entries().setenv = &fake_setenv;
    be_system_entries().remove = &fake_remove;
    be_system_entries().system = &fake_system;
    be_system_entries().list_directory = &fake_list;
    be_system_entries().write_dataset = &fake_write;
    be_set_script_root(dir.c_str());
    be_step_observer = &budget;
    be_set_output_hook(&quiet);
    environment.clear();
    steps = 0;
    const std::string path = dir + "/script.ksb";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    char name[] = "script";
    char *argv[] = {name, nullptr};
    be_run_script(path.c_str(), 1, argv);
    be_run_release();
    return 0;
}
