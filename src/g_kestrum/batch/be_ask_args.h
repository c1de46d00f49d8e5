#pragma once
// The operands of ASK FILE as the grammar reads them: a value, or a variable (with its
// subscripts) not read yet. In the job's pool.

#include "be_values.h"

struct BeAskArg {
    BeValue *value;
    char *name;
    BeElement *subscripts;
    BeAskArg *next;
};

BeAskArg *be_ask_arg(BeValue *value, char *name, BeElement *subscripts);
BeAskArg *be_ask_args_append(BeAskArg *list, BeAskArg *arg);
// ASK FILE label [[directory] default] types $var [subscripts].
void be_ask_file_args(BeAskArg *list);
// ASK BANDCHOOSER prompt title $dataset [first second] $answer.
void be_ask_band_chooser_args(BeAskArg *list);
// ASK LINK label [directory default] kind $var [subscripts].
void be_ask_link_args(BeAskArg *list);
