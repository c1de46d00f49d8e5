// The statements that reach the user: printing and the output file, the status window and the
// command relay, warnings, the editor, splitting and sleeping, and the ask dialog.
#include "be_io_statements.h"
#include "batch.h"
#include "be_exec.h"
#include "be_lexer.h"
#include "be_objects.h"
#include "be_requests.h"
#include "be_structure.h"
#include "be_system.h"
#include "be_system_command.h"

#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool is_string(const BeValue *v) {
    return v && v->kind == BE_STRING;
}

const char *text_of(const BeValue *v) {
    return is_string(v) && v->v.text ? v->v.text : "";
}

std::string format(const char *fmt, double number, int precision = -1) {
    const int n = precision >= 0 ? snprintf(nullptr, 0, fmt, precision, number)
                                 : snprintf(nullptr, 0, fmt, number);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) {
        if (precision >= 0)
            snprintf(out.data(), out.size() + 1, fmt, precision, number);
        else
            snprintf(out.data(), out.size() + 1, fmt, number);
    }
    return out;
}

// The items of the ask dialog being built, in posting order: where each answer goes. Kept in
// plain memory: the dialog state outlives the job whose pool would hold it.
struct AskTarget {
    std::string name;
    std::vector<std::string> subscripts; // empty for a plain variable
};
std::vector<AskTarget> ask_targets;
bool in_ask = false;

std::vector<std::string> subscript_texts(const BeElement *list) {
    std::vector<std::string> out;
    for (const BeElement *s = list; s; s = s->next)
        out.push_back(s->subscript ? s->subscript : "");
    return out;
}

BeElement *subscript_list(const std::vector<std::string> &texts) {
    BeElement *list = nullptr;
    for (const std::string &t : texts) {
        BeElement *node = be_element_alloc();
        if (!node)
            break;
        node->subscript = be_strdup(t.c_str());
        list = be_subscripts_append(list, node);
    }
    return list;
}

// The value an item starts from: the variable's (or element's) text or number.
bool current_value(const AskTarget &t, std::string &text, double &number, bool &numeric) {
    int32_t kind;
    const BePayload *p;
    if (!t.subscripts.empty()) {
        BeElement *subs = subscript_list(t.subscripts);
        BeElement *e = be_array_get(t.name.c_str(), subs);
        be_subscripts_free(subs);
        if (!e)
            return false;
        kind = e->kind == be_element_kind_of(BE_NUMBER)   ? BE_NUMBER
               : e->kind == be_element_kind_of(BE_STRING) ? BE_STRING
                                                          : 0;
        p = &e->v;
    } else {
        BeValue *v = be_var_get(t.name.c_str());
        if (!v)
            return false;
        kind = v->kind;
        p = &v->v;
    }
    numeric = kind == BE_NUMBER;
    if (numeric)
        number = p->number;
    else if (kind == BE_STRING)
        text = p->text ? p->text : "";
    else
        return false;
    return true;
}

void store(const AskTarget &t, const BeAnswer &a) {
    BePayload p{};
    int32_t kind;
    if (a.is_number) {
        kind = BE_NUMBER;
        p.number = a.number;
    } else {
        kind = BE_STRING;
        p.text = be_strdup(a.text.c_str());
    }
    if (!t.subscripts.empty()) {
        BeElement *subs = subscript_list(t.subscripts);
        be_array_set(t.name.c_str(), subs, kind, p);
        be_subscripts_free(subs);
    } else {
        be_var_set(t.name.c_str(), kind, p);
    }
}

// Reads a status variable as an integer; false when it is missing or not a number.
bool status_is_zero(const char *name) {
    BeValue *v = be_var_get(name);
    return v && v->kind == BE_NUMBER && static_cast<long>(v->v.number) == 0;
}

// $KSM_WIZARD_STATUS_RCODE naming a label: the script continues there.
void follow_wizard_label() {
    BeValue *v = be_var_get("$KSM_WIZARD_STATUS_RCODE");
    if (!v || v->kind != BE_STRING || !v->v.text || !*v->v.text)
        return;
    char *label = be_strdup(v->v.text);
    be_var_set_string("$KSM_WIZARD_STATUS_RCODE", "");
    be_do_goto(label);
}

} // namespace

void be_print_statement(bool line, BeValue *precision, BeValue *value) {
    int p = -1;
    if (precision) {
        if (precision->kind == BE_NUMBER)
            p = be_to_int32(precision->v.number);
        be_value_free(precision);
    }
    if (!value) {
        if (line)
            be_output("\n");
        return;
    }
    std::string out;
    bool print = true;
    if (value->kind == BE_STRING) {
        out = text_of(value);
        if (p >= 0 && out.size() > static_cast<size_t>(p))
            out.resize(static_cast<size_t>(p));
    } else if (value->kind == BE_NUMBER) {
        out = p >= 0 ? format("%.*lf", value->v.number, p) : format("%lf", value->v.number);
    } else if (value->kind == BE_ARRAY) {
        be_print_value(p > 0 ? p : 0, value->v.elements);
        print = false;
    } else {
        print = false;
    }
    if (print) {
        if (line)
            out += '\n';
        if (!out.empty())
            be_output(out.c_str());
    }
    be_value_free(value);
}

void be_set_output_to(BeValue *file) {
    if (!is_string(file))
        be_yyerror("Resetting output argument must be a file name");
    const std::string name = text_of(file);
    be_value_free(file);
    if (be_output_file_open(name.c_str()) != 0)
        be_yyerror("Failed to open output file\n");
}

void be_set_output_window() {
    be_output_file_close();
}

void be_system_status(BeValue *command, BeValue *title) {
    if (!is_string(command))
        be_yyerror("System command must be a string");
    if (title && !is_string(title))
        be_yyerror("A title must be a string");
    const std::string line = text_of(command);
    const std::string heading = title ? text_of(title) : "";
    be_value_free(command);
    be_value_free(title);
    if (line.empty())
        return;
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_SYSTEM_STATUS;
    r->text = {line, heading};
    r->number = {title ? 1.0 : 0.0};
    if (be_post_and_wait(r) && r->answered) {
        be_var_set_string("$SYS_STDOUT", r->out.c_str());
        be_var_set_string("$SYS_STDERR", r->err.c_str());
        be_var_set_number("$SYS_RCODE", r->status);
    }
    follow_wizard_label();
}

void be_open_status(BeValue *title) {
    if (title && !is_string(title))
        be_yyerror("A title must be a string");
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_OPEN_STATUS;
    if (title)
        r->text.push_back(text_of(title));
    be_value_free(title);
    be_post_request(r);
}

void be_say_status(BeValue *a, BeValue *b) {
    for (BeValue *v : {a, b}) {
        if (!v)
            continue;
        auto r = std::make_shared<BeGuiRequest>();
        if (v->kind == BE_STRING) {
            r->kind = BE_REQ_STATUS_TEXT;
            r->text.push_back(text_of(v));
            be_post_request(r);
        } else if (v->kind == BE_NUMBER) {
            r->kind = BE_REQ_STATUS_GAUGE;
            r->number.push_back(v->v.number);
            be_post_request(r);
        }
        be_value_free(v);
    }
}

void be_say_warning(BeValue *text) {
    if (!is_string(text))
        be_yyerror("Say warning must be followed by text");
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_SAY_WARNING;
    r->text.push_back(text_of(text));
    be_value_free(text);
    be_post_and_wait(r);
}

void be_say(BeValue *value) {
    std::string text;
    bool post = true;
    if (value && value->kind == BE_STRING)
        text = text_of(value);
    else if (value && value->kind == BE_NUMBER)
        text = format("%lf\n", value->v.number);
    else
        post = false;
    be_value_free(value);
    // Outside an ask block the text would be a label of a wizard's container.
    if (!post || !in_ask)
        return;
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_ASK_SAY;
    r->text.push_back(text);
    be_post_request(r);
}

void be_edit_statement(BeValue *file) {
    // EDIT LINK: the word LINK reads as the dynamic-link layer type value.
    if (file && file->kind == BE_LAYER_TYPE && file->v.code == 12) {
        be_value_free(file);
        be_edit_link();
        return;
    }
    if (!is_string(file))
        be_yyerror("Filename must be a string");
    const std::string name = text_of(file);
    be_value_free(file);
    const char *editor = be_system_entries().getenv("KSMEDIT");
    bool ok;
    if (editor && *editor) {
        // The editor's own words, then the file name as one more word whatever it holds.
        std::string words = editor;
        char *argv[BE_SYSTEM_MAX_WORDS + 2];
        bool quoted[BE_SYSTEM_MAX_WORDS + 1] = {};
        const int n = be_system_words(words.data(), argv, quoted);
        if (n <= 0)
            be_yyerror("Command argument does not have a matching quote");
        std::string copy = name;
        argv[n] = copy.data();
        argv[n + 1] = nullptr;
        be_system_argv(argv);
        ok = status_is_zero("$SYS_RCODE");
    } else {
        auto r = std::make_shared<BeGuiRequest>();
        r->kind = BE_REQ_EDIT;
        r->text.push_back(name);
        const bool answered = be_post_and_wait(r) && r->answered;
        if (answered)
            be_var_set_number("$KSM_EDIT_STATUS_RCODE", r->status);
        ok = status_is_zero("$KSM_EDIT_STATUS_RCODE");
    }
    if (!ok)
        throw BeStop{true};
}

void be_split(char *name, BeValue *text, BeValue *separator) {
    if (!is_string(text))
        be_yyerror("Split only works on strings.");
    if (!is_string(separator))
        be_yyerror("A Split token must be a string");
    std::string work;
    for (const char *c = text_of(text); *c; c++)
        if (*c != '\r')
            work += *c;
    const std::string sep = text_of(separator);
    std::vector<std::string> parts;
    if (sep.empty()) {
        for (char c : work)
            parts.emplace_back(1, c);
    } else {
        size_t at = 0;
        for (;;) {
            if (work.compare(at, sep.size(), sep) == 0 && at < work.size()) {
                at += sep.size();
                continue;
            }
            const size_t next = work.find(sep, at);
            if (next == std::string::npos) {
                parts.push_back(work.substr(at));
                break;
            }
            parts.push_back(work.substr(at, next - at));
            at = next + sep.size();
        }
    }
    parts.emplace_back();
    for (size_t i = 0; i < parts.size(); i++) {
        BeElement *sub = be_element_alloc();
        const std::string index = std::to_string(i + 1);
        sub->subscript = be_strdup(index.c_str());
        BePayload p{};
        p.text = be_strdup(parts[i].c_str());
        be_array_set(name, sub, BE_STRING, p);
        be_subscripts_free(sub);
    }
    be_free(name);
    be_value_free(text);
    be_value_free(separator);
}

void be_sleep_statement(BeValue *seconds) {
    if (!seconds || seconds->kind != BE_NUMBER)
        be_yyerror("A Sleep value must be a number");
    const int n = be_to_int32(seconds->v.number);
    be_value_free(seconds);
    if (n > 0)
        ksm_sleep(n);
}

void be_ask_begin() {
    in_ask = true;
    ask_targets.clear();
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_ASK_BEGIN;
    be_post_request(r);
}

void be_ask_title(BeValue *title) {
    if (!is_string(title))
        be_yyerror("A title must be a string");
    const std::string text = text_of(title);
    be_value_free(title);
    if (!in_ask)
        return;
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_ASK_TITLE;
    r->text.push_back(text);
    be_post_request(r);
}

void be_ask_item(int kind, BeValue *prompt, char *variable, BeElement *subscripts,
                 char *goto_label) {
    // A YESNO's GOTO label belongs to wizard pages; an ask dialog has no use for it.
    be_free(goto_label);
    AskTarget target{variable ? variable : "", subscript_texts(subscripts)};
    be_free(variable);
    be_subscripts_free(subscripts);
    if (!is_string(prompt)) {
        be_value_free(prompt);
        be_abandon();
    }
    const std::string label = text_of(prompt);
    be_value_free(prompt);
    if (!in_ask)
        return;
    std::string text;
    double number = 0;
    bool numeric = false;
    const bool has = current_value(target, text, number, numeric);
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = kind;
    std::string start;
    if (has && kind == BE_REQ_ASK_TEXT)
        start = numeric ? format("%-12.7g", number) : text;
    else if (has && !numeric)
        number = atof(text.c_str());
    r->text = {label, start};
    r->number = {has ? number : 0.0};
    ask_targets.push_back(target);
    be_post_request(r);
}

void be_ask_end() {
    in_ask = false;
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_ASK_END;
    if (be_post_and_wait(r) && r->answered) {
        be_var_set_number("$KSM_ASK_STATUS_RCODE", r->status);
        if (r->status == 0)
            for (const BeAnswer &a : r->answers)
                if (a.item >= 0 && static_cast<size_t>(a.item) < ask_targets.size())
                    store(ask_targets[static_cast<size_t>(a.item)], a);
    }
    ask_targets.clear();
    if (!status_is_zero("$KSM_ASK_STATUS_RCODE"))
        throw BeStop{true};
}

void be_dialog_state_reset() {
    in_ask = false;
    ask_targets.clear();
}

void be_post_close_windows() {
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_CLOSE_WINDOWS;
    be_post_request(r);
}

void be_open_window(int which) {
    if (be_gui_request)
        be_gui_request(14, which, 0);
}

void be_zoom(int command) {
    if (be_gui_request && be_current.window)
        be_gui_request(15, command, reinterpret_cast<long>(be_current.window));
}

void be_pointer_mode(int mode) {
    if (be_gui_request)
        be_gui_request(29, mode, 0);
}

void be_geolink_mode(BeValue *window, int command) {
    if (!window || window->kind != BE_WINDOW) {
        be_value_free(window);
        be_yyerror("Cannot set GeoLink mode on a non-Window object");
    }
    void *target = window->v.object;
    be_value_free(window);
    if (be_gui_request && target)
        be_gui_request(24, command, reinterpret_cast<long>(target));
}

void be_edit_link() {
    be_var_set_number("$ERROR", 0);
    if (be_gui_request && be_gui_request(34, 0, 0) != 0)
        return;
    be_var_set_number("$ERROR", 0);
    be_var_set_string("$ERROR_TEXT", "Edit Link failed");
}

void be_convert_separators(char *name, bool native) {
    BeValue *var = be_var_get(name);
    if (!var) {
        const std::string message = std::string("undefined variable \"") + name + "\" accessed";
        be_free(name);
        be_yyerror(message.c_str());
    }
    be_free(name);
    if (var->kind != BE_STRING)
        be_yyerror("Separator conversion type must be a string");
    if (native)
        KSM_convert_to_native_sep(var->v.text);
    else
        KSM_convert_to_english_sep(var->v.text);
}
