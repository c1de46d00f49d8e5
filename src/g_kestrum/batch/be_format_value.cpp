// FORMAT: a number written with a given number of decimals.
#include "be_exec.h"
#include "be_lexer.h"

#include <string>

int32_t be_to_int32(double x);
std::string be_format_text(double x, int decimals);

BeValue *be_format_value(BeValue *number, BeValue *decimals) {
    if (!number || !decimals || number->kind != BE_NUMBER || decimals->kind != BE_NUMBER)
        be_yyerror("Format values must be numbers");
    const std::string text = be_format_text(number->v.number, be_to_int32(decimals->v.number));
    be_value_free(number);
    be_value_free(decimals);
    return be_str(be_strdup(text.c_str()));
}
