// Program structure of the batch language: line ends, labels and jumps, INCLUDE, EXIT, IF, and
// assignment.
#include "be_exec.h"
#include "be_host_entries.h"
#include "be_lexer.h"

#include "kestrum/platform/files.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int32_t be_to_int32(double x);

namespace {

// Atomic so that a stop can be requested from a thread other than the one running the script.
std::atomic<int> abort_requested{0};

long current_line() {
    BeSource *s = be_source_current();
    // With no source open, the line recorded by the last jump is used.
    return s ? s->line : be_goto_line;
}

const char *text_of(const BeValue *v) {
    return v && v->kind == BE_STRING && v->v.text ? v->v.text : "";
}

} // namespace

void be_request_abort() {
    // This only raises the flag; the script stops when it next reaches be_line_end.
    abort_requested = 1;
}
bool be_abort_pending() {
    return abort_requested.load() != 0;
}
void be_clear_abort() {
    abort_requested = 0;
}

void (*be_step_observer)() = nullptr;

void be_line_end() {
    if (be_step_observer)
        be_step_observer();
    // exchange reads and clears the flag in one step, so one request stops one run and a request
    // arriving meanwhile is not lost.
    if (abort_requested.exchange(0)) {
        be_sources_close();
        throw BeStop{true};
    }
}

void be_do_goto(char *label) {
    if (be_step_observer)
        be_step_observer();
    // Taken before be_goto, so that be_goto_line holds the line of the jump even if be_goto moves
    // the source.
    const long line = current_line();
    char *pending = be_goto(label);
    // A label returned here is kept as the one being looked for, until be_skipped_label meets it.
    // It replaces any earlier one and must be separate from label, which is freed below.
    if (pending) {
        be_free(be_goto_label);
        be_goto_label = pending;
    }
    be_goto_line = line;
    be_free(label);
}

void be_skipped_label(char *label) {
    // Each label passed is defined, even when it is not the one sought. A match clears
    // be_goto_label, which ends the search.
    be_label_define(label);
    if (be_goto_label && strcmp(be_goto_label, label) == 0) {
        be_free(be_goto_label);
        be_goto_label = nullptr;
        be_goto_line = current_line();
    }
    be_free(label);
}

void be_include(BeValue *file) {
    if (!file || file->kind != BE_STRING)
        be_yyerror("Include must be a file name");
    if (!be_source_open(text_of(file), true))
        be_yyerror("Include file could not be opened");
    be_value_free(file);
}

void be_exit(BeValue *a, BeValue *b) {
    // Reset first, so a bare EXIT leaves code 0 and no message whatever an earlier one set.
    be_exit_code = 0;
    free(be_exit_message);
    be_exit_message = nullptr;
    if (a && !b) {
        if (a->kind == BE_STRING)
            be_exit_message = strdup(text_of(a));
        else if (a->kind == BE_NUMBER)
            be_exit_code = be_to_int32(a->v.number);
    } else if (a && b) {
        // Two operands must be a number and then a string; a single operand may be either.
        if (a->kind == BE_NUMBER && b->kind == BE_STRING) {
            be_exit_code = be_to_int32(a->v.number);
            be_exit_message = strdup(text_of(b));
        } else {
            // Freed ahead of the error because be_yyerror does not come back to the releases
            // below.
            be_value_free(a);
            be_value_free(b);
            be_yyerror("Not a valid exit syntax");
        }
    }
    be_value_free(a);
    be_value_free(b);
    be_exit_ran = true;
    be_sources_close();
}

namespace {

void jump(bool condition, char *then_label, char *else_label) {
    // be_do_goto frees the label it is given, so only the other one is freed here. A false
    // condition without an else label falls through to the next line.
    if (condition) {
        be_free(else_label);
        be_do_goto(then_label);
    } else {
        be_free(then_label);
        if (else_label)
            be_do_goto(else_label);
    }
}

} // namespace

void be_if(BeValue *condition, char *then_label, char *else_label) {
    // Only a number other than zero holds; a string or a missing value counts as false.
    const bool holds = condition && condition->kind == BE_NUMBER && condition->v.number != 0;
    be_value_free(condition);
    jump(holds, then_label, else_label);
}

void be_if_exists(BeValue *file, char *then_label, char *else_label) {
    if (!file || file->kind != BE_STRING)
        be_yyerror("File name must be a string");
    const bool holds = fileexists(text_of(file)) != 0;
    be_value_free(file);
    jump(holds, then_label, else_label);
}

void be_if_object(BeValue *query, char *then_label, char *else_label) {
    // The range test depends on the order of the kinds, so an object kind must lie between
    // BE_WINDOW and BE_FILTER to be recognised.
    const bool holds =
        query && query->kind >= BE_WINDOW && query->kind <= BE_FILTER && query->v.object != nullptr;
    be_value_free(query);
    jump(holds, then_label, else_label);
}

namespace {

// The payload to store for a value, or false when its kind stores nothing. A text is taken over.
bool payload_of(BeValue *v, BePayload &p) {
    if (!v)
        return false;
    const int k = v->kind;
    if (k == BE_STRING) {
        p.text = v->v.text ? v->v.text : be_strdup("");
        // Cleared so that the caller's be_value_free does not release the text now held by the
        // payload.
        v->v.text = nullptr;
        return true;
    }
    if ((k >= BE_NUMBER && k <= BE_PAGE_CONSTRAINTS) || k == BE_HARDCOPY) {
        p = v->v;
        return true;
    }
    return false;
}

} // namespace

void be_assign(char *name, BeValue *v) {
    BePayload p{};
    // A value of a kind that cannot be stored leaves the variable as it was; name and value are
    // freed either way.
    if (payload_of(v, p))
        be_var_set(name, v->kind, p);
    be_value_free(v);
    be_free(name);
}

void be_assign_element(char *name, BeElement *subscripts, BeValue *v) {
    BePayload p{};
    if (payload_of(v, p))
        be_array_set(name, subscripts, v->kind, p);
    be_value_free(v);
    be_free(name);
    be_subscripts_free(subscripts);
}

void be_setenv(BeValue *name, BeValue *value) {
    if (!name || name->kind != BE_STRING)
        be_yyerror("Environment variable name must be a string");
    std::string text;
    if (value && value->kind == BE_STRING)
        text = text_of(value);
    else if (value && value->kind == BE_NUMBER) {
        char buf[512];
        // "%lf" writes six decimals, so 2 becomes "2.000000". The buffer holds even the largest
        // double, which has 309 digits before the point.
        snprintf(buf, sizeof buf, "%lf", value->v.number);
        text = buf;
    } else
        be_yyerror("Environment variable value must be a string or number");
    // The programs the suite starts are found in KSMBIN: a script may not move it.
    if (strcmp(text_of(name), "KSMBIN") == 0)
        be_yyerror("Environment variable KSMBIN cannot be changed by a script");
    if (be_system_entries().setenv(text_of(name), text.c_str()) != 0)
        be_yyerror("Could not allocate memory for environment variable");
    be_value_free(name);
    be_value_free(value);
}
