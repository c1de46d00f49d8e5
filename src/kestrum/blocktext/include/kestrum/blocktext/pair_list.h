#pragma once
// Pair lists: the attribute text of a map-composition item, a sequence of
//   key = "value"
// pairs (a key is a word or a quoted string) and line ends, in the tokens of the block text
// format ("#" starts a comment). Reading and writing run under the header lock.

extern "C" {

struct KssPair {
    KssPair *next;
    char *key;
    char *value;
};

// Reads a pair list from the file, or with a null path from the text given to eg_from_buffer.
// 0; 1 when the file cannot be opened; 9 with neither; 7 (with the parse messages) for text that
// is no pair list. *list holds the pairs in order (null when there are none or on failure).
int eg_lr(KssPair **list, const char *path);
// Writes each pair as a line through ep_lr_struct_element.
int ep_lr(KssPair *list, const char *path);
void ef_lr(KssPair *list);
// One pair line: the key in quotes, the alignment tabs of a member line, "= " and the value in
// quotes, both escaped so that the line reads back as it was.
void ep_lr_struct_element(const KssPair *pair);

} // extern "C"
