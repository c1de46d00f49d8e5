#pragma once
// Runs batch scripts on the test's thread and keeps what they leave: output, failure, exit code
// and message, and the variables until the next run.
#include "batch.h"
#include "be_values.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace batch_test {

struct Run {
    int result = 0;
    std::string output;
    std::string failure;
    int exit_code = 0;
    std::string message;
    bool has_message = false;
};

inline std::string &captured() {
    static std::string text;
    return text;
}

inline void capture(const char *text) {
    captured() += text;
}

// The script text as file `name` in the directory, run with the arguments.
inline Run run_file(const std::string &path, std::vector<std::string> args = {}) {
    be_run_release();
    captured().clear();
    be_set_output_hook(&capture);
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    Run r;
    r.result = be_run_script(path.c_str(), static_cast<int>(argv.size()), argv.data());
    be_set_output_hook(nullptr);
    r.output = captured();
    r.failure = be_run_failure();
    r.exit_code = be_run_exit_code();
    r.has_message = be_run_exit_message() != nullptr;
    r.message = r.has_message ? be_run_exit_message() : "";
    return r;
}

inline Run run_text(const kestrum_test::TempDir &dir, const std::string &text,
                    std::vector<std::string> args = {}) {
    const std::string path = dir.file("script.ksb");
    kestrum_test::write_file(path, text);
    return run_file(path, std::move(args));
}

// A number as var() writes it.
inline std::string number_text(double x) {
    char buf[64];
    snprintf(buf, sizeof buf, "n:%.10g", x);
    return buf;
}

// A variable of the last run as text ("<kind>:<value>"), "none" when it is not set.
inline std::string var(const char *name) {
    BeValue *v = be_var_get(name);
    if (!v)
        return "none";
    char buf[64];
    switch (v->kind) {
    case BE_STRING:
        return std::string("s:") + (v->v.text ? v->v.text : "");
    case BE_NUMBER:
        snprintf(buf, sizeof buf, "n:%.10g", v->v.number);
        return buf;
    case BE_COLOUR:
        snprintf(buf, sizeof buf, "c:%d,%d,%d", v->v.colour[0], v->v.colour[1], v->v.colour[2]);
        return buf;
    default:
        snprintf(buf, sizeof buf, "k%d:%d", v->kind, v->v.code);
        return buf;
    }
}

} // namespace batch_test
