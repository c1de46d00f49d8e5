#pragma once
// The keywords of the batch language, matched in either case.

// The token of a keyword and the code it carries; 0 when the word is no keyword.
int be_keyword_lookup(const char *word, long length, int *code);
