// The statements that reach the user: printing and the output file, the status window and the
// command relay, warnings, the editor, splitting and sleeping, and the ask dialog.
#include "be_io_statements.h"
#include "batch.h"
#include "be_ask_args.h"
#include "be_container_layout.h"
#include "be_exec.h"
#include "be_host_entries.h"
#include "be_lexer.h"
#include "be_objects.h"
#include "be_requests.h"
#include "be_structure.h"
#include "be_system_command.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

#include <sys/stat.h>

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
    // A list item's array: the answer is the position of one of its listed elements.
    std::string list;
    std::vector<std::string> list_subscripts;
};
std::vector<AskTarget> ask_targets;
// The items of each wizard's page (by the wizard's name in lower case), and the wizard the
// page being built belongs to.
std::map<std::string, std::vector<AskTarget>> wizard_targets;
std::string current_wizard;

std::string lower(std::string text) {
    for (char &c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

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
        node->subscript_sum = be_name_sum(node->subscript);
        list = list ? be_subscripts_append(list, node) : node;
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
    if (!t.list.empty()) {
        // The listed element's value, with its kind.
        const size_t at = static_cast<size_t>(a.number);
        if (at >= t.list_subscripts.size())
            return;
        BeElement *subs = subscript_list({t.list_subscripts[at]});
        BeElement *e = be_array_get(t.list.c_str(), subs);
        be_subscripts_free(subs);
        if (!e)
            return;
        kind = be_value_kind_of(e->kind);
        p = e->v;
        if (kind == BE_STRING)
            p.text = be_strdup(e->v.text ? e->v.text : "");
    } else if (a.is_colour) {
        kind = BE_COLOUR;
        for (int i = 0; i < 3; i++)
            p.colour[i] = static_cast<unsigned char>(a.rgb[i]);
    } else if (a.is_number) {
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

// Posts a dialog item with the item settings in force; an item with a variable gets the number
// its answer comes back under. A one-time new line ends after it.
void post_item(const BeRequestPtr &r, const std::optional<AskTarget> &target) {
    r->position = be_dialog.item_position;
    r->labels_above = be_dialog.label_placement;
    r->justification = be_dialog.justification;
    if (target) {
        std::vector<AskTarget> &list =
            be_dialog.in_ask ? ask_targets : wizard_targets[current_wizard];
        r->target = static_cast<int>(list.size());
        list.push_back(*target);
    }
    be_post_request(r);
    be_item_placed();
}

// The hardcopy item: mode 0 the system printer, 1 hardcopy control files.
void post_hardcopy_item(bool wizard, const char *label, const BeValue *mode,
                        const BeDialogState &layout) {
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = wizard ? BE_REQ_WIZ_HARDCOPY : BE_REQ_ASK_HARDCOPY;
    r->text.emplace_back(label ? label : "");
    r->number.push_back(mode && mode->kind == BE_NUMBER ? mode->v.number : 0);
    r->position = layout.item_position;
    r->labels_above = layout.label_placement;
    r->justification = layout.justification;
    be_post_request(r);
}

// Whether an ASK or WIZARD item is shown; arguments that are not all strings abandon the script.
bool ask_item_shown(bool strings) {
    if (!strings) {
        be_container_reset();
        be_abandon();
    }
    return be_dialog.in_ask || be_dialog.in_wizard;
}

// The path a file or link item starts with: the variable's text, else the directory and the name.
std::string start_path(const AskTarget &target, const std::string &dir, const std::string &file) {
    std::string text;
    double number = 0;
    bool numeric = false;
    if (current_value(target, text, number, numeric) && !numeric && !text.empty())
        return text;
    if (!dir.empty() || !file.empty())
        return dir.empty() ? file : file.empty() ? dir : dir + "/" + file;
    return "";
}

// The text of an ASK item's prompt, which is freed; a prompt that is not a string abandons the
// script.
std::string take_prompt(BeValue *prompt) {
    if (!is_string(prompt)) {
        be_value_free(prompt);
        be_container_reset();
        be_abandon();
    }
    const std::string label = text_of(prompt);
    be_value_free(prompt);
    return label;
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
        out = p >= 0 ? format("%.*lf", value->v.number, std::min(p, BE_PRINT_MAX_DECIMALS))
                     : format("%lf", value->v.number);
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

void be_delete_status() {
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_DELETE_STATUS;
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
    // Outside an ask block the text is a label of the current wizard's container (dropped by
    // the GUI side when there is none).
    if (!post)
        return;
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = be_dialog.in_ask ? BE_REQ_ASK_SAY : BE_REQ_WIZ_SAY;
    r->text.push_back(text);
    r->position = be_dialog.item_position;
    r->justification = be_dialog.justification;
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
    be_dialog.in_ask = true;
    ask_targets.clear();
    be_filechooser_item_hook = &post_hardcopy_item;
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_ASK_BEGIN;
    be_post_request(r);
}

void be_ask_title(BeValue *title) {
    if (!is_string(title)) {
        be_container_reset();
        be_yyerror("A title must be a string");
    }
    const std::string text = text_of(title);
    be_value_free(title);
    if (!be_dialog.in_ask && !be_dialog.in_wizard)
        return;
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = be_dialog.in_ask ? BE_REQ_ASK_TITLE : BE_REQ_WIZARD_TITLE;
    r->text.push_back(text);
    be_post_request(r);
}

void be_ask_item(int kind, BeValue *prompt, char *variable, BeElement *subscripts,
                 char *goto_label) {
    AskTarget target{variable ? variable : "", subscript_texts(subscripts), "", {}};
    const std::string jump = goto_label ? goto_label : "";
    be_free(goto_label);
    be_free(variable);
    be_subscripts_free(subscripts);
    const std::string label = take_prompt(prompt);
    if (!be_dialog.in_ask && !be_dialog.in_wizard)
        return;
    std::string text;
    double number = 0;
    bool numeric = false;
    const bool has = current_value(target, text, number, numeric);
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = be_dialog.in_ask ? kind : kind + (BE_REQ_WIZ_TEXT - BE_REQ_ASK_TEXT);
    std::string start;
    if (has && kind == BE_REQ_ASK_TEXT)
        start = numeric ? format("%-12.7g", number) : text;
    else if (has && !numeric)
        number = atof(text.c_str());
    r->text = {label, kind == BE_REQ_ASK_YESNO ? jump : start};
    r->number = {has ? number : 0.0};
    post_item(r, target);
}

void be_ask_file(BeValue *label, BeValue *directory, BeValue *name, BeValue *types, char *variable,
                 BeElement *subscripts) {
    AskTarget target{variable ? variable : "", subscript_texts(subscripts), "", {}};
    be_free(variable);
    be_subscripts_free(subscripts);
    const bool strings = is_string(label) && is_string(types) &&
                         (!directory || is_string(directory)) && (!name || is_string(name));
    const std::string prompt = text_of(label), dir = text_of(directory), file = text_of(name),
                      list = text_of(types);
    for (BeValue *v : {label, directory, name, types})
        be_value_free(v);
    if (!ask_item_shown(strings))
        return;
    // The first path the chooser shows.
    const std::string start = start_path(target, dir, file);
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = be_dialog.in_ask ? BE_REQ_ASK_FILE : BE_REQ_WIZ_FILE;
    r->text = {prompt, start, list, target.name};
    r->path_mode = be_dialog.path_mode;
    post_item(r, target);
}

BeAskArg *be_ask_arg(BeValue *value, char *name, BeElement *subscripts) {
    auto *arg = static_cast<BeAskArg *>(be_alloc(sizeof(BeAskArg), 1));
    if (!arg)
        be_yyerror("Out of memory");
    arg->value = value;
    arg->name = name;
    arg->subscripts = subscripts;
    arg->next = nullptr;
    return arg;
}

BeAskArg *be_ask_args_append(BeAskArg *list, BeAskArg *arg) {
    BeAskArg *end = list;
    while (end->next)
        end = end->next;
    end->next = arg;
    return list;
}

namespace {

// The operands of an ask item read as values, but for its last (the answer's variable).
std::vector<BeValue *> ask_values(const std::vector<BeAskArg *> &args) {
    std::vector<BeValue *> values;
    for (size_t i = 0; i + 1 < args.size(); i++) {
        BeAskArg *a = args[i];
        values.push_back(a->value        ? a->value
                         : a->subscripts ? be_element_value(a->name, a->subscripts)
                                         : be_var_value(a->name));
    }
    return values;
}

std::vector<BeAskArg *> ask_list(BeAskArg *list) {
    std::vector<BeAskArg *> args;
    for (BeAskArg *a = list; a; a = a->next)
        args.push_back(a);
    return args;
}

} // namespace

void be_ask_file_args(BeAskArg *list) {
    const std::vector<BeAskArg *> args = ask_list(list);
    BeAskArg *last = args.back();
    if (args.size() < 3 || args.size() > 5 || !last->name)
        be_yyerror("syntax error");
    // Every operand but the answer's variable is read now.
    const std::vector<BeValue *> values = ask_values(args);
    BeValue *label = values.front(), *types = values.back();
    BeValue *directory = values.size() == 4 ? values[1] : nullptr;
    BeValue *name = values.size() >= 3 ? values[values.size() - 2] : nullptr;
    // The two-operand form: a label that is not a text is reported; other kinds abandon.
    if (values.size() == 2 && !is_string(label)) {
        be_value_free(label);
        be_value_free(types);
        be_container_reset();
        be_yyerror("File extention and label must be strings");
    }
    be_ask_file(label, directory, name, types, last->name, last->subscripts);
}

void be_ask_link_args(BeAskArg *list) {
    const std::vector<BeAskArg *> args = ask_list(list);
    BeAskArg *last = args.back();
    if ((args.size() != 3 && args.size() != 5) || !last->name)
        be_yyerror("syntax error");
    std::vector<BeValue *> values = ask_values(args);
    bool strings = true;
    for (BeValue *v : values)
        strings = strings && is_string(v);
    std::vector<std::string> texts;
    for (BeValue *v : values) {
        texts.emplace_back(text_of(v));
        be_value_free(v);
    }
    AskTarget target{last->name, subscript_texts(last->subscripts), "", {}};
    be_free(last->name);
    be_subscripts_free(last->subscripts);
    if (!strings) {
        be_container_reset();
        if (values.size() == 2)
            be_yyerror("File extention and label must be strings");
        be_abandon();
    }
    if (!be_dialog.in_ask && !be_dialog.in_wizard)
        return;
    const std::string dir = texts.size() == 4 ? texts[1] : "",
                      file = texts.size() == 4 ? texts[2] : "";
    const std::string start = start_path(target, dir, file);
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = be_dialog.in_ask ? BE_REQ_ASK_LINK : BE_REQ_WIZ_LINK;
    r->text = {texts.front(), start, texts.back()};
    r->path_mode = be_dialog.path_mode;
    post_item(r, target);
}

void be_ask_band_chooser_args(BeAskArg *list) {
    const std::vector<BeAskArg *> args = ask_list(list);
    if (args.size() != 4 && args.size() != 6)
        be_yyerror("syntax error");
    BeAskArg *dataset = args[2], *last = args.back();
    if (!dataset->name || dataset->subscripts || !last->name || last->subscripts)
        be_yyerror("syntax error");
    // Prompt, title and the two chooser options are values; the variables stay names.
    std::vector<BeValue *> values;
    for (size_t i = 0; i + 1 < args.size(); i++)
        if (i != 2)
            values.push_back(args[i]->value ? args[i]->value : be_var_value(args[i]->name));
    bool ok = is_string(values[0]) && is_string(values[1]);
    double options[2] = {0, 0};
    for (size_t i = 2; i < values.size(); i++) {
        ok = ok && values[i] && values[i]->kind == BE_NUMBER;
        if (values[i] && values[i]->kind == BE_NUMBER)
            options[i - 2] = static_cast<double>(be_to_int32(values[i]->v.number));
    }
    const std::string prompt = text_of(values[0]), title = text_of(values[1]);
    for (BeValue *v : values)
        be_value_free(v);
    const std::string from = dataset->name;
    AskTarget target{last->name, {}, "", {}};
    be_free(dataset->name);
    be_free(last->name);
    if (!ok) {
        be_container_reset();
        be_abandon();
    }
    if (!be_dialog.in_ask && !be_dialog.in_wizard)
        return;
    std::string text;
    double number = 0;
    bool numeric = false;
    const bool has = current_value(target, text, number, numeric) && !numeric;
    BeValue *ds = be_var_get(from.c_str());
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = be_dialog.in_ask ? BE_REQ_ASK_BAND_CHOOSER : BE_REQ_WIZ_BAND_CHOOSER;
    r->text = {prompt, has ? text : "", title,
               ds && ds->kind == BE_STRING && ds->v.text ? ds->v.text : "", from};
    r->number = {options[0], options[1]};
    post_item(r, target);
}

void be_ask_directory(BeValue *prompt, char *variable, BeElement *subscripts) {
    AskTarget target{variable ? variable : "", subscript_texts(subscripts), "", {}};
    be_free(variable);
    be_subscripts_free(subscripts);
    const std::string label = take_prompt(prompt);
    if (!be_dialog.in_ask && !be_dialog.in_wizard)
        return;
    // A variable naming something other than a directory starts the chooser at its directory,
    // and holds that directory from here on (written here, on the script's own thread).
    std::string text, start;
    double number = 0;
    bool numeric = false;
    if (current_value(target, text, number, numeric) && !numeric && !text.empty()) {
        char *full = nullptr;
        int exists = 0;
        start = KSM_build_new_abs_fspec(&full, nullptr, text.c_str(), &exists) == 0 && full ? full
                                                                                            : text;
        safe_free(full);
        struct stat st;
        if (stat(start.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            const size_t cut = start.find_last_of('/');
            start = cut == std::string::npos ? std::string(".")
                    : cut == 0               ? std::string("/")
                                             : start.substr(0, cut);
            store(target, BeAnswer{0, false, 0, start});
        }
    }
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = be_dialog.in_ask ? BE_REQ_ASK_DIRECTORY : BE_REQ_WIZ_DIRECTORY;
    r->text = {label, start};
    r->path_mode = be_dialog.path_mode;
    post_item(r, target);
}

void be_ask_chooser(int kind, BeValue *prompt, BeValue *second, char *first, char *answer) {
    const bool strings = is_string(prompt) && (!second || is_string(second));
    const std::string label = text_of(prompt), text2 = text_of(second);
    be_value_free(prompt);
    be_value_free(second);
    const std::string from = first ? first : "";
    AskTarget target{answer ? answer : (first ? first : ""), {}, "", {}};
    be_free(answer);
    be_free(first);
    if (!ask_item_shown(strings))
        return;
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = be_dialog.in_ask ? kind : kind == 2 ? 61 : kind == 3 ? 62 : kind + 23;
    std::string text;
    double number = 0;
    bool numeric = false;
    const bool has = current_value(target, text, number, numeric);
    BeValue *var = be_var_get(target.name.c_str());
    r->text = {label, has && !numeric ? text : "", text2};
    r->number = {has && numeric ? number : has ? atof(text.c_str()) : 0.0, 0, 0, 0};
    r->number[1] = has && numeric ? 1 : 0;
    switch (kind) {
    case BE_REQ_ASK_COLOUR: {
        // The colour the chooser starts from; a missing variable is made black.
        int rgb[3] = {0, 0, 0};
        if (var && var->kind == BE_COLOUR) {
            for (int i = 0; i < 3; i++)
                rgb[i] = var->v.colour[i];
        } else if (var && var->kind == BE_STRING) {
            be_system_entries().colour_values(var->v.text ? var->v.text : "", rgb);
        } else if (!var) {
            BePayload black{};
            be_var_set(target.name.c_str(), BE_COLOUR, black);
        }
        r->number = {static_cast<double>(rgb[0]), static_cast<double>(rgb[1]),
                     static_cast<double>(rgb[2])};
        break;
    }
    case BE_REQ_ASK_BAND_MENU:
    case BE_REQ_ASK_GRID_LAYER_MENU: {
        // The dataset's name from the first variable.
        BeValue *ds = be_var_get(from.c_str());
        r->text[1] = ds && ds->kind == BE_STRING && ds->v.text ? ds->v.text : "";
        r->text[2] = from;
        break;
    }
    case BE_REQ_ASK_LIST_MENU:
    case BE_REQ_ASK_LIST_EXCLUSIVE: {
        // One entry per listed element that has a label of its kind.
        target.list = from;
        BeValue *list = be_var_get(from.c_str());
        int selected = -1;
        for (BeElement *e = list && list->kind == BE_ARRAY ? list->v.elements : nullptr; e;
             e = e->next) {
            BeValue listed{};
            listed.kind = be_value_kind_of(e->kind);
            listed.v = e->v;
            std::string entry;
            if (e->kind == BE_ELEMENT_NESTED || !be_list_label(&listed, entry))
                continue;
            const bool same = be_list_same(var, &listed);
            if (same && selected < 0)
                selected = static_cast<int>(target.list_subscripts.size());
            target.list_subscripts.emplace_back(e->subscript ? e->subscript : "");
            r->text.push_back(entry);
        }
        r->number = {static_cast<double>(selected)};
        break;
    }
    default:
        break;
    }
    post_item(r, target);
}

void be_ask_end() {
    be_dialog.in_ask = false;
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

void be_wizard_begin(BeValue *name) {
    if (name && !is_string(name)) {
        be_value_free(name);
        be_container_reset();
        be_yyerror("A wizard name must be a string");
    }
    const std::string text = text_of(name);
    be_value_free(name);
    be_dialog.in_wizard = true;
    be_container_reset();
    be_filechooser_item_hook = &post_hardcopy_item;
    if (!text.empty())
        current_wizard = lower(text);
    wizard_targets[current_wizard].clear();
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_WIZARD_BEGIN;
    r->text.push_back(text);
    be_post_request(r);
}

void be_wizard_end() {
    be_dialog.in_wizard = false;
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_WIZARD_END;
    if (be_post_and_wait(r) && r->answered) {
        be_var_set_number("$KSM_ASK_STATUS_RCODE", r->status);
        auto page = wizard_targets.find(lower(r->wizard));
        if (page != wizard_targets.end())
            for (const BeAnswer &a : r->answers)
                if (a.item >= 0 && static_cast<size_t>(a.item) < page->second.size())
                    store(page->second[static_cast<size_t>(a.item)], a);
        be_var_set_string("$KSM_WIZARD_STATUS_RCODE", r->label.c_str());
    }
    if (!status_is_zero("$KSM_ASK_STATUS_RCODE"))
        throw BeStop{true};
    follow_wizard_label();
}

void be_wizard_close(BeValue *name) {
    if (name && !is_string(name)) {
        be_value_free(name);
        be_container_reset();
        be_yyerror("A wizard name must be a string");
    }
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = name ? BE_REQ_WIZARD_CLOSE : BE_REQ_WIZARD_CLOSE_ALL;
    if (name)
        r->text.push_back(text_of(name));
    be_value_free(name);
    be_post_request(r);
}

namespace {

// A refusal of a dialog statement: the name freed, the pending container forgotten, the script
// stopped with the text.
void refuse(BeValue *name, const char *text) {
    be_value_free(name);
    be_container_reset();
    be_yyerror(text);
}

// The name of a statement that only a wizard holds, a string, else the script stops.
void require_wizard_string(BeValue *name, const char *outside, const char *not_string) {
    if (!be_dialog.in_wizard)
        refuse(name, outside);
    if (!is_string(name))
        refuse(name, not_string);
}

} // namespace

void be_show_image(BeValue *name) {
    require_wizard_string(name, "Show image must be inside wizard block.",
                          "An image name must be a string");
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_WIZ_IMAGE;
    r->text.push_back(text_of(name));
    be_value_free(name);
    post_item(r, std::nullopt);
}

void be_ask_action(BeValue *name, bool jump, bool close, char *label) {
    const std::string target = label ? label : "";
    be_free(label);
    require_wizard_string(name, "Ask action must be inside wizard blocks.",
                          "A button name must be a string");
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_WIZ_ACTION;
    r->text = {text_of(name), target};
    r->number = {jump ? 1.0 : 0.0, close ? 1.0 : 0.0};
    be_value_free(name);
    post_item(r, std::nullopt);
}

void be_container_begin(BeValue *name) {
    require_wizard_string(name, "Containers must be inside wizard blocks.",
                          "A container name must be a string");
    if (!*text_of(name))
        refuse(name, "A container name cannot be an empty string");
    safe_free(be_dialog.container_name);
    be_dialog.container_name = strsave(text_of(name));
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_CONTAINER_BEGIN;
    r->text.push_back(text_of(name));
    be_value_free(name);
    be_post_request(r);
    be_dialog.in_container = true;
}

void be_container_options_statement() {
    if (!be_dialog.in_container) {
        be_container_reset();
        be_yyerror("Container parameters must be inside container blocks.");
    }
}

void be_container_end() {
    be_dialog.in_container = false;
    auto r = std::make_shared<BeGuiRequest>();
    r->kind = BE_REQ_CONTAINER_END;
    r->number = {be_dialog.width, be_dialog.height};
    for (const char *n : {be_dialog.above, be_dialog.below, be_dialog.left, be_dialog.right})
        r->text.emplace_back(n ? n : "");
    be_post_request(r);
    be_container_reset();
    be_dialog.label_placement = 1;
    be_dialog.item_position = 1;
    be_dialog.justification = 0;
}

void be_container_option(int kind, int code, BeValue *value) {
    BeValue *option = be_value_new(kind);
    if (option)
        option->v.code = code;
    if (kind == BE_CONTAINER_POSITION) {
        if (!is_string(value)) {
            be_value_free(value);
            be_value_free(option);
            be_container_error(BE_CONTAINER_POSITION);
        }
        char **slot = code == 0   ? &be_dialog.above
                      : code == 1 ? &be_dialog.below
                      : code == 2 ? &be_dialog.left
                                  : &be_dialog.right;
        safe_free(*slot);
        *slot = strsave(text_of(value));
    } else if (kind == BE_CONTAINER_SIZE) {
        if (!value || value->kind != BE_NUMBER) {
            be_value_free(value);
            be_value_free(option);
            be_container_error(BE_CONTAINER_SIZE);
        }
        const double n = value->v.number;
        be_value_free(value);
        value = nullptr;
        auto stop = [&](const char *message) {
            be_value_free(option);
            be_container_reset();
            be_yyerror(message);
        };
        if (code == 0) {
            if (n <= 0 || n > 100)
                stop("Container width percent value must be between 0 and 100 percent.");
            be_dialog.width = n * 440 / 100;
            if (be_dialog.width <= 0)
                stop("Container width pixel value must be greater than 0");
        } else if (code == 1) {
            if (n <= 0)
                stop("Container width pixel value must be greater than 0");
            be_dialog.width = n;
        } else if (code == 2) {
            if (n <= 0)
                stop("Height percent value must be greater than 0");
            be_dialog.height = n * 320 / 100;
            if (be_dialog.height <= 0)
                stop("Container height pixel value must be greater than 0");
        } else {
            if (n <= 0)
                stop("Container height pixel value must be greater than 0");
            be_dialog.height = n;
        }
    }
    be_value_free(value);
    if (option)
        be_container_param(1, 1, option); // frees the option
}

void be_dialog_state_reset() {
    be_dialog.in_ask = false;
    be_dialog.in_wizard = false;
    be_dialog.in_container = false;
    be_container_reset();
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
