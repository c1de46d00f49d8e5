#pragma once
// The chooser strings of dynamic-link parameters, without the toolkit: their kind and the words
// of a chooser program's or script's command (shared with the fuzz target).
#include <string>
#include <vector>

namespace ksmguig {

// The kind of a chooser string: 1 none, 2 file of an extension, 3 fixed value, 4 the current
// algorithm, 5 list program, 6 chooser program, 7 batch script, 8 any file.
int dlink_kind(const char *chooser);
// The text after the kind's prefix: "$$CHOOSER=" (6), "$$SCRIPT=" (7), else the whole string.
const char *dlink_command_text(const char *chooser, int kind);
// The next word of `text` from `*pos` (blank-separated; a word that begins with a double quote
// runs to the next unescaped double quote or the end, backslash escapes converted): true and the
// word, or false when only white space remains. The character that ends a word is consumed.
bool dlink_next_word(const char *text, size_t *pos, std::string *word);
// Splits the whole text; words equal to "$DEFAULT" (any case) become `value`.
std::vector<std::string> dlink_words(const char *text, const char *value);

} // namespace ksmguig
