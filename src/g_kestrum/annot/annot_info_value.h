#pragma once
// The INFO values of coverage features as the attribute dialog shows, checks and stores them.
// No window is touched here.
#include <string>

struct ArcCoverage;
struct ArcInfoField;

// The attribute table of a feature kind (12 arc, 13 label point, 14 polygon) when it is present:
// its items and their count; false otherwise (texts, tics, other kinds).
bool annot_info_table(const ArcCoverage *cover, int kind, ArcInfoField **items, int *count);
// The record of a feature in its table (from 1), or -1 when it is not in the coverage.
int annot_info_record_number(const ArcCoverage *cover, int kind, const void *feature);

// One formatted text of an item's value for a record: mode 1 the label, 2 the value, 0 both.
// Items of an unknown type give an empty text.
std::string format_info_value(const ArcInfoField *item, int record, int mode);
// The text with each $NAME (or ${NAME}) replaced by that environment variable (empty when it is
// not set); nothing is run.
std::string annot_info_expand(const std::string &text);

// The result of checking a typed value: the text to show, and for a date or character value
// that is too long the warning (the stored value is then shown again by the caller).
struct AnnotInfoCheck {
    bool accepted;
    std::string shown;
    std::string warning;
};
AnnotInfoCheck annot_info_check(const ArcInfoField *item, const std::string &typed);
// Stores a typed value into the item's slot for the record (the same expanded, stripped text
// the check reads) and returns the mode-0 text of the stored value.
std::string annot_info_store(ArcInfoField *item, int record, const std::string &typed);
// The summary of a feature's record: the mode-0 texts of every item of its table, one after
// another.
std::string annot_info_summary(const ArcCoverage *cover, int kind, int record);

// The widths and decimals of a new INFO field of a type (1 to 6) from the entered width and
// precision; too_wide tells that a character field was cut to 320 characters.
struct AnnotInfoNewField {
    int width;
    int output_width;
    int decimals;
    bool too_wide;
};
AnnotInfoNewField annot_info_new_field(int type, int entered_width, int entered_precision);
// The refusal of a new field's name (empty, or longer than 16 characters), or null.
const char *annot_info_field_name_problem(const char *name);
// The texts of the field types, by type 1 to 6 (null for others).
const char *annot_info_type_text(int type);
